// A page to put in place of a browser's document in tests, where no HTML
// engine exists (CWebCtrlWrapper::SetPage):
//   auto page = std::make_unique<RecordingPage>();
//   RecordingPage* rec = page.get();            // not owned once handed over
//   rec->DefineFunction("preview", "ok");       // a global script function
//   rec->AddElement(TestElementCreate(L"ban"));  // testelement.h
//   dlg->m_webCtrl.SetPage(std::move(page));
// It records navigations and script calls (name and text arguments, in the
// order the function receives them); a defined function answers its scripted
// text, an undefined one does not exist (the call fails). Elements are found
// by id; SetElementVisible changes their style (TestElementDisplay).
// One thread (the test's user-interface thread).
#pragma once

#include <windows.h>
#include <mshtml.h>

#include <map>
#include <string>
#include <vector>

#include "atlwtl/comptr.h"
#include "iewrapper.h"
#include "webpage.h"

namespace kestro {
namespace testing {

class RecordingPage : public CWebPage {
 public:
  struct ScriptCall {
    std::string name;
    std::vector<std::string> args;  // client code page (GBK)
  };

  RecordingPage();
  ~RecordingPage() override;
  RecordingPage(const RecordingPage&) = delete;
  RecordingPage& operator=(const RecordingPage&) = delete;

  // `result` is the text the function answers; defining it again changes
  // that text.
  void DefineFunction(const std::string& name, const std::string& result = std::string());
  // Takes over the caller's reference.
  void AddElement(IHTMLElement* element);

  bool Navigate(const std::wstring& url) override;
  bool GetDocument(IHTMLDocument2** out) override;  // none: there is no document
  bool GetElement(const std::wstring& id, IHTMLElement** out) override;
  bool GetScript(IDispatch** out) override;

  std::vector<std::string> navigations;  // client code page
  std::vector<ScriptCall> calls;

 private:
  class Script;
  Script* m_script;  // owned (its count never reaches 0 while the page lives)
  std::map<std::wstring, CComPtr<IHTMLElement>> m_elements;  // by id
};

// What a page's script does through window.external: OnClick with a new
// element whose id is `id`, or OnInitialize() when `id` is null. The
// wrapper's answer (the owner's handlers have run when it returns).
HRESULT PageCallsExternal(CWebCtrlWrapper& external, const wchar_t* id);

}  // namespace testing
}  // namespace kestro
