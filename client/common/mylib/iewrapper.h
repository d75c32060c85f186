// CWebWnd<T> and CWebCtrlWrapper: a web-browser control in a dialog, and the
// object its page reaches as `window.external`.
//
// The wrapper is a member of the dialog that holds the control; the dialog
// attaches it in WM_INITDIALOG (Attach(GetDlgItem(id), -1)), then navigates.
// Page to program: the page calls window.external.OnClick(this) (or
// OnMouseOver, OnMouseOut, OnMouseMove with an element, OnInitialize()), and
// the wrapper sends WM_WEBCTRL_EVENT synchronously to the control's parent:
// the dialog's handler runs before the page's call returns. Program to page:
// CallJScript calls a global script function with text arguments,
// SetElementVisible shows or hides an element by id.
//
// Texts are the client's code page (GBK); the page's are wide.
// User-interface thread only: the browser calls the wrapper during message
// dispatch on that thread.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <shlguid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "atlwtl/appmodule.h"
#include "atlwtl/axhost.h"
#include "atlwtl/comptr.h"
#include "atlwtl/dispdynimpl.h"
#include "webpage.h"

// A page event for the dialog that holds the browser control: wParam is the
// control id, lParam a WebCtrlEvent*.
#define WM_WEBCTRL_EVENT 3006

// Event codes of WebCtrlEvent.
enum : int32_t {
  WEBCTRL_CLICK = -2,
  WEBCTRL_MOUSEOVER = -103,
  WEBCTRL_MOUSEOUT = -102,
  WEBCTRL_MOUSEMOVE = -13,
  WEBCTRL_INITIALIZE = -106,
};

// Lives on the sender's stack during the send. The window and the element
// are pointer-sized, so 64-bit handles and pointers arrive whole.
struct WebCtrlEvent {
  HWND hwndFrom;          // the browser control's window
  UINT idFrom;            // its dialog item id
  int32_t code;           // WEBCTRL_*
  int32_t value;          // always 0
  IHTMLElement* element;  // not owned: valid while the message is handled; null when none
  int32_t reserved[2];    // always 0
};

// Text conversions between the client's code page and the page's wide text.
std::wstring ToPageText(const std::string& text);
std::string FromPageText(const wchar_t* text);

// The browser control's window (a host window, axhost.h) and the browser.
// T is the object the page reaches as window.external.
template <class T>
class CWebWnd : public CAxWindowT<CWindow> {
 public:
  CWebWnd() = default;
  CWebWnd(const CWebWnd&) = delete;
  CWebWnd& operator=(const CWebWnd&) = delete;
  ~CWebWnd() {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) SetExternalDispatch(nullptr);
  }

  // Binds to the control window and prepares the browser: no context menu,
  // dialog-like page without border or scroll bars, not a registered browser
  // nor drop target, no address bar, offline. A positive `startPage` is then
  // navigated to (NavigateResource); -1 loads nothing.
  bool Attach(HWND control, int startPage) {
    if (!::IsWindow(control) || m_spWeb != nullptr) return false;
    m_hWnd = control;
    CComPtr<IUnknown> unknown;
    if (FAILED(QueryControl(IID_IUnknown, reinterpret_cast<void**>(&unknown))) || unknown == nullptr)
      return false;
    CComPtr<IServiceProvider> provider;
    if (FAILED(unknown.QueryInterface(&provider)) || provider == nullptr) return false;
    // Where the browser offers no such service, the control is the browser.
    if (FAILED(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&m_spWeb))) ||
        m_spWeb == nullptr) {
      m_spWeb.Release();
      if (FAILED(unknown.QueryInterface(&m_spWeb)) || m_spWeb == nullptr) return false;
    }
    // Settings the page can live without: their results are not fatal.
    SetAllowContextMenu(false);
    SetDocHostFlags(DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_NO3DBORDER |
                    DOCHOSTUIFLAG_SCROLL_NO);
    m_spWeb->put_RegisterAsBrowser(VARIANT_FALSE);
    m_spWeb->put_RegisterAsDropTarget(VARIANT_FALSE);
    m_spWeb->put_AddressBar(VARIANT_FALSE);
    m_spWeb->put_Offline(VARIANT_TRUE);
    SetExternalDispatch(static_cast<T*>(this));
    if (m_page == nullptr) m_page = std::make_unique<CBrowserPage>(m_spWeb);
    return startPage > 0 ? NavigateResource(startPage) : true;
  }

  // A page address or a file path; true when the browser accepted it.
  bool Navigate(const std::string& url) { return m_page != nullptr && m_page->Navigate(ToPageText(url)); }

  // The page `id` of the resource library ("res://<library path>/<id>").
  bool NavigateResource(int id) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(_Module.GetResourceInstance(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    return m_page != nullptr && m_page->Navigate(L"res://" + std::wstring(path) + L"/" + std::to_wstring(id));
  }

  bool GetDocument(IHTMLDocument2** out) { return m_page != nullptr && m_page->GetDocument(out); }

  bool GetElement(const std::string& id, IHTMLElement** out) {
    return m_page != nullptr && m_page->GetElement(ToPageText(id), out);
  }

  // Calls the page's global function `name` with text arguments; the
  // function's result goes into `result` (initialised by the caller) when
  // given. False when there is no page, no such function or the call fails.
  bool CallJScript(const std::string& name, const std::vector<std::string>& args, VARIANT* result) {
    CComPtr<IDispatch> script;
    if (m_page == nullptr || !m_page->GetScript(&script) || script == nullptr) return false;
    std::wstring wide = ToPageText(name);
    LPOLESTR names[] = {&wide[0]};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) return false;
    const UINT n = static_cast<UINT>(args.size());
    std::vector<VARIANT> argv(n);
    bool built = true;
    for (UINT i = 0; i < n; ++i) {  // last argument first
      argv[i].vt = VT_BSTR;
      argv[i].bstrVal = ::SysAllocString(ToPageText(args[n - 1 - i]).c_str());
      built = built && argv[i].bstrVal != nullptr;
    }
    HRESULT hr = E_OUTOFMEMORY;
    VARIANT out;
    ::VariantInit(&out);
    if (built) {
      DISPPARAMS params{argv.empty() ? nullptr : argv.data(), nullptr, n, 0};
      EXCEPINFO error{};
      UINT argError = static_cast<UINT>(-1);
      hr = script->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &out, &error, &argError);
      ::SysFreeString(error.bstrSource);
      ::SysFreeString(error.bstrDescription);
      ::SysFreeString(error.bstrHelpFile);
    }
    for (VARIANT& v : argv) ::VariantClear(&v);
    if (SUCCEEDED(hr) && result != nullptr) hr = ::VariantCopy(result, &out);
    ::VariantClear(&out);
    return SUCCEEDED(hr);
  }

  // Shows (display "block") or hides (display "none") the element with the
  // id; an id without element is passed over.
  void SetElementVisible(const std::pair<std::string, bool>& idAndVisible) {
    CComPtr<IHTMLElement> element;
    if (!GetElement(idAndVisible.first, &element) || element == nullptr) return;
    CComPtr<IHTMLStyle> style;
    if (FAILED(element->get_style(&style)) || style == nullptr) return;
    CComBSTR display(idAndVisible.second ? L"block" : L"none");
    style->put_display(display);
  }

  // Puts another page in place of the browser's (tests: a recording page).
  void SetPage(std::unique_ptr<CWebPage> page) { m_page = std::move(page); }

  CComPtr<IWebBrowser2> m_spWeb;  // empty until Attach succeeds

 private:
  std::unique_ptr<CWebPage> m_page;  // the browser's page after Attach, or a replacement
};

// The wrapper the dialogs hold. Not reference counted: it lives exactly as
// long as its dialog, and AddRef and Release always answer 1.
class CWebCtrlWrapper : public CWebWnd<CWebCtrlWrapper>,
                        public IDispDynImpl<CWebCtrlWrapper, &GUID_NULL> {
 public:
  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // What the page may call: OnClick, OnMouseOver, OnMouseOut, OnMouseMove
  // (one element each) and OnInitialize (none), dispatch ids 1 to 5.
  static const DispDynEntry<CWebCtrlWrapper>* GetDispDynTable();

  HRESULT OnClick(VARIANT* args, VARIANT* result);
  HRESULT OnMouseOver(VARIANT* args, VARIANT* result);
  HRESULT OnMouseOut(VARIANT* args, VARIANT* result);
  HRESULT OnMouseMove(VARIANT* args, VARIANT* result);
  HRESULT OnInitialize(VARIANT* args, VARIANT* result);

 private:
  // Sends the event to the control's parent; `from` may be any object.
  HRESULT Raise(int32_t code, IDispatch* from);
};
