// Dialogs with message maps: CDialogImplBaseT, CDialogImpl, CAxDialogImpl
// and CSimpleDialog. Templates come from the module's resource instance
// (_Module.GetResourceInstance()). User-interface thread only.
//
// The dialog procedure is virtual (GetDialogProc), so a derived template can
// put its own in place; the one here passes every message to the message map
// and, after WM_NCDESTROY, clears m_hWnd and calls OnFinalMessage. A window
// destroyed inside one of its own messages is marked destroyed
// (WINSTATE_DESTROYED) and gets OnFinalMessage only once the outermost of
// its messages has returned, so an object that deletes itself there is never
// written to by a frame still on the stack.
#pragma once

#include <windows.h>

#include "atlwtl/appmodule.h"
#include "atlwtl/axhost.h"
#include "atlwtl/windowimpl.h"

template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
 public:
  virtual DLGPROC GetDialogProc() { return DialogProc; }
  // Called after the window is gone (m_hWnd already null) and the outermost
  // of its messages has returned; may delete this.
  virtual void OnFinalMessage(HWND) {}

  BOOL MapDialogRect(LPRECT rc) { return ::MapDialogRect(this->m_hWnd, rc); }

  // The object of a dialog window created by this layer, or null.
  static CDialogImplBaseT* FromHandle(HWND hWnd) {
    return static_cast<CDialogImplBaseT*>(::GetProp(hWnd, atlwtl::kWindowObjectProp));
  }

  // How a dialog procedure hands a handled message's result to the system.
  static INT_PTR DialogResult(HWND hWnd, UINT uMsg, LRESULT result) {
    switch (uMsg) {
      case WM_COMPAREITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_INITDIALOG:
      case WM_QUERYDRAGICON: case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return static_cast<INT_PTR>(result);
      default:
        ::SetWindowLongPtr(hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
  }

  static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImplBaseT*>(atlwtl::TakeCreatingObject());
    if (self == nullptr) return FALSE;
    ::SetProp(hWnd, atlwtl::kWindowObjectProp, self);
    self->m_hWnd = hWnd;
    DLGPROC proc = self->GetDialogProc();
    ::SetWindowLongPtr(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    return proc(hWnd, uMsg, wParam, lParam);
  }

  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CDialogImplBaseT* self = FromHandle(hWnd);
    if (self == nullptr) return FALSE;
    if (uMsg == WM_INITDIALOG) self->OnBeforeInitDialog();
    MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
    const MSG* outer = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, result, 0);
    self->m_pCurrentMsg = outer;
    if (uMsg == WM_NCDESTROY) self->DetachDestroyed(hWnd);
    const INT_PTR answer = handled && uMsg != WM_NCDESTROY ? DialogResult(hWnd, uMsg, result) : FALSE;
    // Last: OnFinalMessage may delete the object.
    if (outer == nullptr) self->RunFinalMessageIfDestroyed(hWnd);
    return answer;
  }

 protected:
  // Runs on WM_INITDIALOG before the message map (CAxDialogImpl's hook).
  virtual void OnBeforeInitDialog() {}

  // After WM_NCDESTROY: the window is forgotten and marked destroyed until
  // its outermost message has returned.
  void DetachDestroyed(HWND hWnd) {
    ::RemoveProp(hWnd, atlwtl::kWindowObjectProp);
    this->m_hWnd = nullptr;
    this->m_dwState |= CWindowImplRoot<TBase>::WINSTATE_DESTROYED;
  }
  // At the return of an outermost message: OnFinalMessage when the window
  // went during it. Nothing of the object may be used after the call.
  void RunFinalMessageIfDestroyed(HWND hWnd) {
    if ((this->m_dwState & CWindowImplRoot<TBase>::WINSTATE_DESTROYED) == 0) return;
    this->m_dwState &= ~static_cast<DWORD>(CWindowImplRoot<TBase>::WINSTATE_DESTROYED);
    OnFinalMessage(hWnd);
  }

  HWND CreateFromTemplate(UINT idd, HWND parent, LPARAM init) {
    if (this->m_hWnd != nullptr) return nullptr;
    atlwtl::SetCreatingObject(this);
    HWND h = ::CreateDialogParam(_Module.GetResourceInstance(), MAKEINTRESOURCE(idd), parent,
                                 StartDialogProc, init);
    atlwtl::TakeCreatingObject();
    return h;
  }

  INT_PTR ModalFromTemplate(UINT idd, HWND parent, LPARAM init) {
    if (this->m_hWnd != nullptr) return -1;
    atlwtl::SetCreatingObject(this);
    INT_PTR r = ::DialogBoxParam(_Module.GetResourceInstance(), MAKEINTRESOURCE(idd), parent,
                                 StartDialogProc, init);
    atlwtl::TakeCreatingObject();
    return r;
  }
};

// A dialog from template T::IDD, modeless (Create) or modal (DoModal).
template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
 public:
  HWND Create(HWND parent, LPARAM init = 0) {
    return this->CreateFromTemplate(T::IDD, parent, init);
  }
  INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM init = 0) {
    return this->ModalFromTemplate(T::IDD, parent, init);
  }
  BOOL EndDialog(int result) { return ::EndDialog(this->m_hWnd, result); }
};

// A dialog able to host ActiveX controls. The controls of the template are
// host windows ("AtlAxWin", axhost.h) that create their control themselves;
// this base registers that class before the dialog is created and adds the
// hook CreateActiveXControls, called on WM_INITDIALOG before the message map,
// for controls the dialog creates on its own.
template <class T, class TBase = CWindow>
class CAxDialogImpl : public CDialogImpl<T, TBase> {
 public:
  HWND Create(HWND parent, LPARAM init = 0) {
    if (!AtlAxWinInit()) return nullptr;
    return CDialogImpl<T, TBase>::Create(parent, init);
  }
  INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM init = 0) {
    if (!AtlAxWinInit()) return -1;
    return CDialogImpl<T, TBase>::DoModal(parent, init);
  }

  // TRUE when every control could be created; the default creates none.
  virtual BOOL CreateActiveXControls(UINT /*resourceId*/) { return TRUE; }

 protected:
  void OnBeforeInitDialog() override { CreateActiveXControls(T::IDD); }
};

// A modal dialog that only shows its template: any of the buttons IDOK to
// IDNO ends it with that id.
template <WORD t_wDlgTemplateID, BOOL t_bCenter = TRUE>
class CSimpleDialog : public CDialogImplBaseT<CWindow> {
 public:
  enum { IDD = t_wDlgTemplateID };

  INT_PTR DoModal(HWND parent = ::GetActiveWindow()) {
    return this->ModalFromTemplate(IDD, parent, 0);
  }

  BEGIN_MSG_MAP(CSimpleDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(IDOK, IDNO, OnCloseCmd)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    if (t_bCenter) CenterWindow(GetParent());
    return TRUE;
  }
  LRESULT OnCloseCmd(WORD, WORD id, HWND, BOOL&) {
    ::EndDialog(m_hWnd, id);
    return 0;
  }
};
