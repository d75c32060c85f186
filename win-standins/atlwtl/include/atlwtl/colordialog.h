// The system's colour dialog with a message map: CColorDialogImpl<T> runs
// ChooseColor modally and hands the dialog's messages (WM_INITDIALOG first)
// to T's map through the dialog hook. User-interface thread only.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "atlwtl/windowimpl.h"

// Fills a CHOOSECOLOR once in the constructor, passes it to the system in DoModal and leaves the
// chosen colour in it for GetColor. The structure carries this object's address in lCustData;
// HookProc picks it up at WM_INITDIALOG, stores it as a window property and finds the object there
// for later messages. The object must therefore stay in place while the dialog is open.
template <class T>
class CColorDialogImpl : public CWindowImplRoot<CWindow> {
 public:
  CHOOSECOLOR m_cc{};

  explicit CColorDialogImpl(COLORREF initial = 0, DWORD flags = 0, HWND parent = nullptr) {
    m_cc.lStructSize = sizeof(m_cc);
    m_cc.hwndOwner = parent;
    m_cc.rgbResult = initial;
    m_cc.lpCustColors = m_custom;
    m_cc.Flags = flags | CC_ENABLEHOOK | (initial != 0 ? CC_RGBINIT : 0);
    m_cc.lCustData = reinterpret_cast<LPARAM>(this);
    m_cc.lpfnHook = HookProc;
    for (COLORREF& c : m_custom) c = RGB(255, 255, 255);
  }

  // IDOK when a colour was chosen, IDCANCEL otherwise.
  INT_PTR DoModal(HWND parent = ::GetActiveWindow()) {
    m_cc.hwndOwner = parent;
    // Set regardless of the constructor's test, so an initial colour of 0 (black) is preselected
    // too.
    m_cc.Flags |= CC_RGBINIT;
    BOOL ok = ::ChooseColor(&m_cc);
    this->m_hWnd = nullptr;
    return ok ? IDOK : IDCANCEL;
  }
  COLORREF GetColor() const { return m_cc.rgbResult; }
  virtual void OnFinalMessage(HWND) {}

  static UINT_PTR CALLBACK HookProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
      auto* cc = reinterpret_cast<CHOOSECOLOR*>(lParam);
      auto* self = reinterpret_cast<CColorDialogImpl*>(cc->lCustData);
      ::SetProp(hWnd, atlwtl::kWindowObjectProp, self);
      self->m_hWnd = hWnd;
    }
    auto* self = static_cast<CColorDialogImpl*>(::GetProp(hWnd, atlwtl::kWindowObjectProp));
    // Messages that arrive before WM_INITDIALOG have no object yet; 0 leaves them to the dialog.
    if (self == nullptr) return 0;
    MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
    // Handling a message can cause another one to be sent, so the outer message is put back
    // afterwards.
    const MSG* outer = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, result, 0);
    self->m_pCurrentMsg = outer;
    if (uMsg == WM_NCDESTROY) {
      ::RemoveProp(hWnd, atlwtl::kWindowObjectProp);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
    }
    return handled ? static_cast<UINT_PTR>(result) : 0;
  }

 private:
  // ChooseColor requires exactly 16 entries and writes the user's custom colours back here.
  COLORREF m_custom[16];
};

class CColorDialog : public CColorDialogImpl<CColorDialog> {
 public:
  using CColorDialogImpl<CColorDialog>::CColorDialogImpl;
  BEGIN_MSG_MAP(CColorDialog)
  END_MSG_MAP()
};
