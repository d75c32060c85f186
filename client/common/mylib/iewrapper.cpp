/*
 * Carries calls from the page to the dialog and converts text between the two. A script call is
 * looked up in the dispatch table and reaches one of the On... methods, which passes its event
 * code to Raise; Raise wraps the element in a WebCtrlEvent and sends it to the control's parent.
 */
#include "iewrapper.h"

std::wstring ToPageText(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures. The length is passed explicitly, so the count holds no
  // terminator and zeros inside the text are kept.
  int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::string FromPageText(const wchar_t* text) {
  if (text == nullptr || *text == 0) return std::string();
  // With length -1 the count includes the terminator: "abc" gives 4, and 1 means that there is no
  // text.
  int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], n, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(n - 1));  // without the terminator
  return narrow;
}

// The pointer is handed out without AddRef: the count is fixed at 1 and the dialog decides the
// lifetime. A refused interface sets `*out` to null.
HRESULT STDMETHODCALLTYPE CWebCtrlWrapper::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

const DispDynEntry<CWebCtrlWrapper>* CWebCtrlWrapper::GetDispDynTable() {
  // The row with the null name ends the table. The declared argument counts matter: the mouse
  // handlers read args[0], while OnInitialize takes nothing.
  static const DispDynEntry<CWebCtrlWrapper> table[] = {
      {L"OnClick", -1, VT_EMPTY, 1, nullptr, VT_DISPATCH, &CWebCtrlWrapper::OnClick},
      {L"OnMouseOver", -1, VT_EMPTY, 1, nullptr, VT_DISPATCH, &CWebCtrlWrapper::OnMouseOver},
      {L"OnMouseOut", -1, VT_EMPTY, 1, nullptr, VT_DISPATCH, &CWebCtrlWrapper::OnMouseOut},
      {L"OnMouseMove", -1, VT_EMPTY, 1, nullptr, VT_DISPATCH, &CWebCtrlWrapper::OnMouseMove},
      {L"OnInitialize", -1, VT_EMPTY, 0, nullptr, VT_EMPTY, &CWebCtrlWrapper::OnInitialize},
      {nullptr, 0, VT_EMPTY, 0, nullptr, VT_EMPTY, nullptr},
  };
  return table;
}

HRESULT CWebCtrlWrapper::OnClick(VARIANT* args, VARIANT*) { return Raise(WEBCTRL_CLICK, args[0].pdispVal); }
HRESULT CWebCtrlWrapper::OnMouseOver(VARIANT* args, VARIANT*) { return Raise(WEBCTRL_MOUSEOVER, args[0].pdispVal); }
HRESULT CWebCtrlWrapper::OnMouseOut(VARIANT* args, VARIANT*) { return Raise(WEBCTRL_MOUSEOUT, args[0].pdispVal); }
HRESULT CWebCtrlWrapper::OnMouseMove(VARIANT* args, VARIANT*) { return Raise(WEBCTRL_MOUSEMOVE, args[0].pdispVal); }
HRESULT CWebCtrlWrapper::OnInitialize(VARIANT*, VARIANT*) { return Raise(WEBCTRL_INITIALIZE, nullptr); }

HRESULT CWebCtrlWrapper::Raise(int32_t code, IDispatch* from) {
  CComPtr<IHTMLElement> element;
  // An object that is no HTML element does not stop the event; it is sent with a null element.
  if (from != nullptr && FAILED(from->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element))))
    element.Release();
  HWND control = m_hWnd;
  // The event borrows the element from the local smart pointer, which lets go when Raise returns.
  // A handler that keeps the element longer must take its own reference.
  WebCtrlEvent event{control, static_cast<UINT>(::GetDlgCtrlID(control)), code, 0, element, {0, 0}};
  // The handler may close the dialog that owns this object: nothing of the
  // object is touched after the send.
  ::SendMessage(::GetParent(control), WM_WEBCTRL_EVENT, event.idFrom, reinterpret_cast<LPARAM>(&event));
  // The page gets success whatever the dialog's handler answered.
  return S_OK;
}
