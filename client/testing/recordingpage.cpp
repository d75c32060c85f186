/*
 * Stands in for a web page and its script, with no HTML engine behind either. A name defined on
 * the page becomes a dispatch id in GetIDsOfNames; Invoke takes that id, appends the call to the
 * page's `calls` and answers the stored text. Elements wait in a map by id and go out with a
 * reference added. PageCallsExternal plays the opposite direction, the script calling into the
 * wrapper. The script object keeps a reference to its page, so the page must outlive its callers.
 */
#include "recordingpage.h"

#include <utility>

#include "atlwtl/dispdynimpl.h"
#include "iewrapper.h"
#include "testelement.h"

namespace kestro {
namespace testing {

// The page's script object: one dispatch id per defined function.
class RecordingPage::Script final : public IDispatchNoTypeInfo {
 public:
  explicit Script(RecordingPage& page) : m_page(page) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = (iid == IID_IUnknown || iid == IID_IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }  // the page deletes it
  // An id is the function's position plus one: the first defined function gets 1, the second 2.
  // Functions are appended or changed in place, so an id already handed out keeps its meaning. One
  // unknown name fails the whole call, but the remaining names are still looked up.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (size_t f = 0; f < m_functions.size(); ++f)
        if (m_functions[f].first == FromPageText(names[i])) ids[i] = static_cast<DISPID>(f + 1);
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (id < 1 || static_cast<size_t>(id) > m_functions.size()) return DISP_E_MEMBERNOTFOUND;
    if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    ScriptCall call{m_functions[id - 1].first, {}};
    const UINT n = params ? params->cArgs : 0;
    for (UINT i = 0; i < n; ++i) {  // the function's first argument comes last
      // For f("a", "b") rgvarg[0] is "b" and rgvarg[1] is "a", so i = 0 reads index 1.
      const VARIANT& v = params->rgvarg[n - 1 - i];
      // Returning here drops the local `call`, so a call with a number or an object among its
      // arguments leaves no record.
      if (v.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      call.args.push_back(FromPageText(v.bstrVal));
    }
    m_page.calls.push_back(std::move(call));
    if (result != nullptr) {
      result->vt = VT_BSTR;
      // The caller owns this string and frees it with the variant.
      result->bstrVal = ::SysAllocString(ToPageText(m_functions[id - 1].second).c_str());
    }
    return S_OK;
  }

  std::vector<std::pair<std::string, std::string>> m_functions;  // name, result text

 private:
  RecordingPage& m_page;
  ULONG m_refs = 1;
};

RecordingPage::RecordingPage() : m_script(new Script(*this)) {}
RecordingPage::~RecordingPage() { delete m_script; }

void RecordingPage::DefineFunction(const std::string& name, const std::string& result) {
  for (auto& f : m_script->m_functions)
    if (f.first == name) {
      f.second = result;
      return;
    }
  m_script->m_functions.emplace_back(name, result);
}

void RecordingPage::AddElement(IHTMLElement* element) {
  if (element == nullptr) return;
  CComBSTR id;
  element->get_id(&id);
  // An element without an id is filed under the empty text. A second element with the same id
  // replaces the first in the map.
  m_elements[id.m_str ? id.m_str : L""] = element;
  element->Release();  // the map's copy holds the caller's reference now
}

bool RecordingPage::Navigate(const std::wstring& url) {
  navigations.push_back(FromPageText(url.c_str()));
  return true;
}

bool RecordingPage::GetDocument(IHTMLDocument2** out) {
  if (out) *out = nullptr;
  return false;
}

bool RecordingPage::GetElement(const std::wstring& id, IHTMLElement** out) {
  if (out == nullptr) return false;
  // Looked up with find, since operator[] would add an empty entry for an unknown id.
  auto it = m_elements.find(id);
  *out = it == m_elements.end() ? nullptr : static_cast<IHTMLElement*>(it->second);
  if (*out == nullptr) return false;
  (*out)->AddRef();
  return true;
}

bool RecordingPage::GetScript(IDispatch** out) {
  if (out == nullptr) return false;
  *out = m_script;
  m_script->AddRef();
  return true;
}

HRESULT PageCallsExternal(CWebCtrlWrapper& external, const wchar_t* id) {
  std::wstring method = id != nullptr ? L"OnClick" : L"OnInitialize";
  LPOLESTR names[] = {&method[0]};
  DISPID dispid = DISPID_UNKNOWN;
  HRESULT hr = external.GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid);
  if (FAILED(hr)) return hr;
  VARIANT arg;
  ::VariantInit(&arg);
  if (id != nullptr) {
    arg.vt = VT_DISPATCH;
    // The element starts with a count of 1, which VariantClear gives back below. A handler that
    // wants to keep the element must add its own reference.
    arg.pdispVal = TestElementCreate(id);  // the variant's reference
  }
  DISPPARAMS params{id != nullptr ? &arg : nullptr, nullptr, id != nullptr ? 1u : 0u, 0};
  hr = external.Invoke(dispid, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  ::VariantClear(&arg);
  return hr;
}

}  // namespace testing
}  // namespace kestro
