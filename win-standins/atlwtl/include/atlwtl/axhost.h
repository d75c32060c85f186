// Hosting of ActiveX controls: the host window class "AtlAxWin" and
// CAxWindowT, the handle class over such a window.
//
// A host window creates the control named by its window text (a ProgID such
// as "Shell.Explorer.2" or a CLSID in braces) when it is created, so a dialog
// template can list a control as
//   CONTROL "Shell.Explorer.2", 1002, "AtlAxWin", WS_CHILD | WS_VISIBLE, ...
// and CAxDialogImpl registers the class before it creates the dialog. The
// host is the control's client site and in-place frame; it sizes the control
// with its window and offers the page an object as `window.external`
// (SetExternalDispatch). The page's context menu can be turned off and the
// document-host flags (DOCHOSTUIFLAG_*) set. WM_FORWARDMSG (lParam a MSG*)
// sent to a host window offers the message to the control's in-place active
// object; the answer is 1 when the control took it, else 0. The host window's
// thread must have initialised COM (single-threaded apartment); everything
// runs on that thread.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "atlwtl/window.h"

#ifndef WM_FORWARDMSG
#define WM_FORWARDMSG 0x037F
#endif

// Registers the host window class once per process; FALSE on failure.
BOOL AtlAxWinInit();

namespace atlwtl {
// The operations of a host window (null or failure when `host` is none).
HRESULT AxCreateControl(HWND host, LPCOLESTR name);
HRESULT AxAttachControl(HWND host, IUnknown* control);
HRESULT AxQueryControl(HWND host, REFIID iid, void** out);
HRESULT AxSetExternalDispatch(HWND host, IDispatch* external);
HRESULT AxQueryHost(HWND host, REFIID iid, void** out);
HRESULT AxSetAllowContextMenu(HWND host, bool allow);
HRESULT AxSetDocHostFlags(HWND host, DWORD flags);
}  // namespace atlwtl

template <class TBase = CWindow>
class CAxWindowT : public TBase {
 public:
  CAxWindowT(HWND h = nullptr) : TBase(h) {}
  CAxWindowT& operator=(HWND h) {
    this->m_hWnd = h;
    return *this;
  }
  static LPCTSTR GetWndClassName() { return TEXT("AtlAxWin"); }

  // A host window; `name` is the control to create in it (may be null).
  HWND Create(HWND parent, const RECT& rc, LPCTSTR name = nullptr,
              DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, DWORD exStyle = 0,
              UINT_PTR id = 0) {
    if (!AtlAxWinInit()) return nullptr;
    this->m_hWnd = ::CreateWindowEx(exStyle, GetWndClassName(), name, style, rc.left, rc.top,
                                    rc.right - rc.left, rc.bottom - rc.top, parent,
                                    reinterpret_cast<HMENU>(id), ::GetModuleHandle(nullptr), nullptr);
    return this->m_hWnd;
  }

  HRESULT CreateControl(LPCOLESTR name) { return atlwtl::AxCreateControl(this->m_hWnd, name); }
  HRESULT AttachControl(IUnknown* control) { return atlwtl::AxAttachControl(this->m_hWnd, control); }
  HRESULT QueryControl(REFIID iid, void** out) { return atlwtl::AxQueryControl(this->m_hWnd, iid, out); }
  template <class Q>
  HRESULT QueryControl(Q** out) {
    return QueryControl(__uuidof(Q), reinterpret_cast<void**>(out));
  }
  HRESULT QueryHost(REFIID iid, void** out) { return atlwtl::AxQueryHost(this->m_hWnd, iid, out); }
  // The object the hosted page reaches as window.external (null: none).
  HRESULT SetExternalDispatch(IDispatch* external) {
    return atlwtl::AxSetExternalDispatch(this->m_hWnd, external);
  }
  // Whether the page may show its context menu (on by default).
  HRESULT SetAllowContextMenu(bool allow) { return atlwtl::AxSetAllowContextMenu(this->m_hWnd, allow); }
  // The DOCHOSTUIFLAG_* bits the host reports to the page (0 by default).
  HRESULT SetDocHostFlags(DWORD flags) { return atlwtl::AxSetDocHostFlags(this->m_hWnd, flags); }
};

using CAxWindow = CAxWindowT<CWindow>;
