// CWebPage: the page of a browser control as the wrapper (iewrapper.h)
// reaches it: navigation, the document, its elements and its script object.
// CBrowserPage is the page of a real browser (IWebBrowser2); tests put a
// recording page in its place (client/testing/recordingpage.h), since no
// document exists where no HTML engine is installed.
// User-interface thread only (the browser's apartment).
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>

#include <string>

#include "atlwtl/comptr.h"

class CWebPage {
 public:
  virtual ~CWebPage() = default;
  // True when the browser accepted the request (it does not wait for the page).
  virtual bool Navigate(const std::wstring& url) = 0;
  // The current document; false when there is none.
  virtual bool GetDocument(IHTMLDocument2** out) = 0;
  // The first element whose id or name is `id`; false when none.
  virtual bool GetElement(const std::wstring& id, IHTMLElement** out) = 0;
  // The object through which the page's global functions are called.
  virtual bool GetScript(IDispatch** out) = 0;
};

class CBrowserPage : public CWebPage {
 public:
  explicit CBrowserPage(IWebBrowser2* web) : m_web(web) {}

  bool Navigate(const std::wstring& url) override;
  bool GetDocument(IHTMLDocument2** out) override;
  bool GetElement(const std::wstring& id, IHTMLElement** out) override;
  bool GetScript(IDispatch** out) override;

 private:
  CComPtr<IWebBrowser2> m_web;
};
