// Window classes with message maps: CWindowImplRoot, CWindowImplBaseT,
// CWindowImpl, CContainedWindowT, and the window traits.
//
// No thunks: a window finds its object through a window property set when the
// object takes the window over (creation through a thread-local "object being
// created", or SubclassWindow) and removed after WM_NCDESTROY.
// Everything here runs on the thread that owns the window.
#pragma once

#include <windows.h>

#include "atlwtl/msgmap.h"
#include "atlwtl/window.h"

namespace atlwtl {

// Property names under which a window's object is kept.
extern const TCHAR kWindowObjectProp[];
extern const TCHAR kContainedObjectProp[];

// The object whose window this thread is creating right now (consumed by the
// first message the new window receives).
void SetCreatingObject(void* object);
void* TakeCreatingObject();

inline bool IsReflectable(UINT msg) {
  switch (msg) {
    case WM_COMMAND: case WM_NOTIFY: case WM_PARENTNOTIFY: case WM_DRAWITEM:
    case WM_MEASUREITEM: case WM_COMPAREITEM: case WM_DELETEITEM: case WM_VKEYTOITEM:
    case WM_CHARTOITEM: case WM_HSCROLL: case WM_VSCROLL: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

}  // namespace atlwtl

// Window traits: default styles for windows a class creates itself.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
 public:
  static DWORD GetWndStyle(DWORD style) { return style == 0 ? t_dwStyle : style; }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? t_dwExStyle : exStyle; }
};

using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;
using CFrameWinTraits = CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                   WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>;

// Adds styles to those of another traits class.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0, class TWinTraits = CControlWinTraits>
class CWinTraitsOR {
 public:
  static DWORD GetWndStyle(DWORD style) { return style | t_dwStyle | TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) {
    return exStyle | t_dwExStyle | TWinTraits::GetWndExStyle(exStyle);
  }
};

// The window class a CWindowImpl registers (DECLARE_WND_CLASS) or derives
// from an existing class (DECLARE_WND_SUPERCLASS).
struct CWndClassInfo {
  WNDCLASSEX m_wc;
  LPCTSTR m_lpszOrigName;  // class to derive from, or null
  WNDPROC pWndProc;        // that class's procedure
  ATOM m_atom;
  TCHAR m_szAutoName[48];
  // Registers once; `start` becomes the class procedure. Returns 0 on failure.
  ATOM Register(WNDPROC start, WNDPROC* superProc);
};

#define DECLARE_WND_CLASS(WndClassName)                                                  \
  static CWndClassInfo& GetWndClassInfo() {                                              \
    static CWndClassInfo wc = {{sizeof(WNDCLASSEX), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, \
                                nullptr, 0, 0, nullptr, nullptr, nullptr,                 \
                                reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr,      \
                                WndClassName, nullptr},                                   \
                               nullptr, nullptr, 0, {}};                                  \
    return wc;                                                                           \
  }

#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                            \
  static CWndClassInfo& GetWndClassInfo() {                                              \
    static CWndClassInfo wc = {{sizeof(WNDCLASSEX), 0, nullptr, 0, 0, nullptr, nullptr,  \
                                nullptr, nullptr, nullptr, WndClassName, nullptr},        \
                               OrigWndClassName, nullptr, 0, {}};                         \
    return wc;                                                                           \
  }

// Common part of every window object with a message map.
template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
 public:
  enum { WINSTATE_DESTROYED = 0x00000001 };

  // The message being processed (null outside any message of this window).
  const MSG* m_pCurrentMsg = nullptr;
  DWORD m_dwState = 0;

  CWindowImplRoot() : TBase(nullptr) {}
  CWindowImplRoot(const CWindowImplRoot&) = delete;
  CWindowImplRoot& operator=(const CWindowImplRoot&) = delete;

  const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

  // Sends a control's notification back to the control as OCM_*.
  LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    HWND child = nullptr;
    switch (uMsg) {
      case WM_COMMAND:
        if (lParam != 0) child = reinterpret_cast<HWND>(lParam);
        break;
      case WM_NOTIFY:
        child = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
        break;
      case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
          child = reinterpret_cast<HWND>(lParam);
        else
          child = ::GetDlgItem(this->m_hWnd, HIWORD(wParam));
        break;
      case WM_DRAWITEM:
        if (wParam) child = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
        break;
      case WM_MEASUREITEM:
        if (wParam) child = ::GetDlgItem(this->m_hWnd, reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID);
        break;
      case WM_COMPAREITEM:
        if (wParam) child = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem;
        break;
      case WM_DELETEITEM:
        if (wParam) child = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem;
        break;
      case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_HSCROLL: case WM_VSCROLL:
      case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORMSGBOX: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        child = reinterpret_cast<HWND>(lParam);
        break;
      default:
        break;
    }
    if (child == nullptr) {
      bHandled = FALSE;
      return 1;
    }
    return ::SendMessage(child, OCM__BASE + uMsg, wParam, lParam);
  }

  // Default processing of a reflected message that the control did not handle.
  static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& lResult) {
    if (uMsg < OCM__BASE || !atlwtl::IsReflectable(uMsg - OCM__BASE)) return FALSE;
    lResult = ::DefWindowProc(hWnd, uMsg - OCM__BASE, wParam, lParam);
    return TRUE;
  }

  // Passes a notification message on to the parent window.
  LRESULT ForwardNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (!atlwtl::IsReflectable(uMsg)) {
      bHandled = FALSE;
      return 0;
    }
    return ::SendMessage(::GetParent(this->m_hWnd), uMsg, wParam, lParam);
  }
};

// A window whose messages go through the object's message map first.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
 public:
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProc;

  ~CWindowImplBaseT() override {
    // A control that outlives its wrapper gets its own procedure back.
    if (this->m_hWnd != nullptr && ::IsWindow(this->m_hWnd) &&
        ::GetProp(this->m_hWnd, atlwtl::kWindowObjectProp) == this)
      UnsubclassWindow(TRUE);
  }

  static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) { return TWinTraits::GetWndExStyle(exStyle); }

  virtual WNDPROC GetWindowProc() { return WindowProc; }
  // Called after the window is gone (m_hWnd already null); may delete this.
  virtual void OnFinalMessage(HWND) {}

  LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProc(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
  }
  // Default processing of the message being handled.
  LRESULT DefWindowProc() {
    const MSG* m = this->m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
  }

  // Takes over an existing window (a control of a dialog template). False when
  // this object has a window already or the window is not valid or taken.
  BOOL SubclassWindow(HWND hWnd) {
    if (this->m_hWnd != nullptr || !::IsWindow(hWnd)) return FALSE;
    if (::GetProp(hWnd, atlwtl::kWindowObjectProp) != nullptr) return FALSE;
    if (!::SetProp(hWnd, atlwtl::kWindowObjectProp, this)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetWindowProc())));
    if (old == nullptr) {
      ::RemoveProp(hWnd, atlwtl::kWindowObjectProp);
      return FALSE;
    }
    m_pfnSuperWindowProc = old;
    this->m_hWnd = hWnd;
    return TRUE;
  }

  // Gives the window its previous procedure back. Without `force` it fails
  // when someone subclassed the window after us.
  HWND UnsubclassWindow(BOOL force = FALSE) {
    HWND h = this->m_hWnd;
    if (h == nullptr) return nullptr;
    auto ours = reinterpret_cast<LONG_PTR>(GetWindowProc());
    if (::GetWindowLongPtr(h, GWLP_WNDPROC) != ours) {
      if (!force) return nullptr;
    } else {
      ::SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    }
    ::RemoveProp(h, atlwtl::kWindowObjectProp);
    m_pfnSuperWindowProc = ::DefWindowProc;
    this->m_hWnd = nullptr;
    return h;
  }

  static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(atlwtl::TakeCreatingObject());
    if (self == nullptr) return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
    ::SetProp(hWnd, atlwtl::kWindowObjectProp, self);
    self->m_hWnd = hWnd;
    ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->GetWindowProc()));
    return self->GetWindowProc()(hWnd, uMsg, wParam, lParam);
  }

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBaseT*>(::GetProp(hWnd, atlwtl::kWindowObjectProp));
    if (self == nullptr) return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
    MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
    const MSG* outer = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, result, 0);
    self->m_pCurrentMsg = outer;
    if (!handled) result = self->DefWindowProc(uMsg, wParam, lParam);
    if (uMsg == WM_NCDESTROY) {
      if (::GetWindowLongPtr(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(self->GetWindowProc()))
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_pfnSuperWindowProc));
      ::RemoveProp(hWnd, atlwtl::kWindowObjectProp);
      self->m_dwState |= CWindowImplRoot<TBase>::WINSTATE_DESTROYED;
    }
    if ((self->m_dwState & CWindowImplRoot<TBase>::WINSTATE_DESTROYED) && outer == nullptr) {
      self->m_hWnd = nullptr;
      self->m_dwState &= ~static_cast<DWORD>(CWindowImplRoot<TBase>::WINSTATE_DESTROYED);
      self->m_pfnSuperWindowProc = ::DefWindowProc;
      self->OnFinalMessage(hWnd);
    }
    return result;
  }

 protected:
  HWND CreateWithClass(ATOM atom, HWND parent, const RECT& rc, LPCTSTR name, DWORD style,
                       DWORD exStyle, UINT_PTR id, LPVOID param) {
    if (atom == 0 || this->m_hWnd != nullptr) return nullptr;
    atlwtl::SetCreatingObject(this);
    HWND h = ::CreateWindowEx(exStyle, MAKEINTATOM(atom), name, style, rc.left, rc.top,
                              rc.right - rc.left, rc.bottom - rc.top, parent,
                              reinterpret_cast<HMENU>(id), ::GetModuleHandle(nullptr), param);
    atlwtl::TakeCreatingObject();  // cleared also when creation failed early
    return h;
  }
};

// A window class of its own (DECLARE_WND_CLASS), or one derived from an
// existing class (DECLARE_WND_SUPERCLASS), created with Create.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  DECLARE_WND_CLASS(nullptr)

  HWND Create(HWND parent, RECT rc = RECT{0, 0, 0, 0}, LPCTSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, UINT_PTR id = 0, LPVOID param = nullptr) {
    ATOM atom = T::GetWndClassInfo().Register(this->StartWindowProc, &this->m_pfnSuperWindowProc);
    style = T::GetWndStyle(style);
    exStyle = T::GetWndExStyle(exStyle);
    return this->CreateWithClass(atom, parent, rc, name, style, exStyle, id, param);
  }
};

// A window (usually a child control) whose messages go to an alternate map
// of another object, e.g. the drop-down list of a combo box. The object is
// anything with a ProcessWindowMessage (a CMessageMap, a dialog, ...).
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CContainedWindowT : public TBase {
 public:
  DWORD m_dwMsgMapID;
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProc;
  const MSG* m_pCurrentMsg = nullptr;

  template <class TObject>
  explicit CContainedWindowT(TObject* object, DWORD msgMapID = 0)
      : TBase(nullptr), m_dwMsgMapID(msgMapID), m_object(object), m_dispatch(&Dispatch<TObject>) {}
  CContainedWindowT(const CContainedWindowT&) = delete;
  CContainedWindowT& operator=(const CContainedWindowT&) = delete;
  ~CContainedWindowT() {
    if (this->m_hWnd != nullptr && ::IsWindow(this->m_hWnd)) UnsubclassWindow(TRUE);
  }

  void SwitchMessageMap(DWORD msgMapID) { m_dwMsgMapID = msgMapID; }

  LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProc(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
  }
  LRESULT DefWindowProc() {
    const MSG* m = m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
  }

  BOOL SubclassWindow(HWND hWnd) {
    if (this->m_hWnd != nullptr || m_object == nullptr || !::IsWindow(hWnd)) return FALSE;
    if (::GetProp(hWnd, atlwtl::kContainedObjectProp) != nullptr) return FALSE;
    if (!::SetProp(hWnd, atlwtl::kContainedObjectProp, this)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc)));
    if (old == nullptr) {
      ::RemoveProp(hWnd, atlwtl::kContainedObjectProp);
      return FALSE;
    }
    m_pfnSuperWindowProc = old;
    this->m_hWnd = hWnd;
    return TRUE;
  }

  HWND UnsubclassWindow(BOOL force = FALSE) {
    HWND h = this->m_hWnd;
    if (h == nullptr) return nullptr;
    if (::GetWindowLongPtr(h, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(WindowProc)) {
      if (!force) return nullptr;
    } else {
      ::SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    }
    ::RemoveProp(h, atlwtl::kContainedObjectProp);
    m_pfnSuperWindowProc = ::DefWindowProc;
    this->m_hWnd = nullptr;
    return h;
  }

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CContainedWindowT*>(::GetProp(hWnd, atlwtl::kContainedObjectProp));
    if (self == nullptr) return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
    MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
    const MSG* outer = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    BOOL handled = self->m_dispatch(self->m_object, hWnd, uMsg, wParam, lParam, result, self->m_dwMsgMapID);
    self->m_pCurrentMsg = outer;
    if (!handled || uMsg == WM_NCDESTROY) {
      if (!handled) result = self->DefWindowProc(uMsg, wParam, lParam);
      if (uMsg == WM_NCDESTROY) self->UnsubclassWindow(TRUE);
    }
    return result;
  }

 private:
  using DispatchFn = BOOL (*)(void*, HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD);
  template <class TObject>
  static BOOL Dispatch(void* object, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                       DWORD msgMapID) {
    return static_cast<TObject*>(object)->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID);
  }

  void* m_object;  // not owned; outlives the window
  DispatchFn m_dispatch;
};

using CContainedWindow = CContainedWindowT<CWindow>;
