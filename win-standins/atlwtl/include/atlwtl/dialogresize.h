// CDialogResize<T>: moves and sizes a dialog's controls with the dialog, as
// T's resize map says:
//   BEGIN_DLGRESIZE_MAP(T)
//     DLGRESIZE_CONTROL(IDC_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
//     DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
//   END_DLGRESIZE_MAP()
// T calls DlgResize_Init in WM_INITDIALOG and chains its map
// (CHAIN_MSG_MAP(CDialogResize<T>)). Every control keeps the distance of its
// moving or sizing edges to the dialog's right and bottom edges.
// User-interface thread only.
#pragma once

#include <windows.h>
#include <vector>

#include "atlwtl/msgmap.h"

#define DLSZ_SIZE_X 0x00000001
#define DLSZ_SIZE_Y 0x00000002
#define DLSZ_MOVE_X 0x00000004
#define DLSZ_MOVE_Y 0x00000008
#define DLSZ_REPAINT 0x00000010

struct DlgResizeEntry {
  int m_nCtlID;  // -1 ends the map
  DWORD m_dwResizeFlags;
};

#define BEGIN_DLGRESIZE_MAP(thisClass)              \
  static const DlgResizeEntry* GetDlgResizeMap() { \
    static const DlgResizeEntry theMap[] = {
#define DLGRESIZE_CONTROL(id, flags) {(id), (flags)},
#define END_DLGRESIZE_MAP() \
  { -1, 0 }                 \
  }                         \
  ;                         \
  return theMap;            \
  }

template <class T>
class CDialogResize {
 public:
  BEGIN_MSG_MAP(CDialogResize<T>)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
  END_MSG_MAP()

  // Records the client size and every mapped control's rectangle.
  void DlgResize_Init(bool addGripper = true, bool useMinTrackSize = true,
                      DWORD forceStyle = WS_CLIPCHILDREN) {
    T* self = static_cast<T*>(this);
    HWND dlg = self->m_hWnd;
    DWORD style = static_cast<DWORD>(::GetWindowLongPtr(dlg, GWL_STYLE));
    if ((style & forceStyle) != forceStyle)
      ::SetWindowLongPtr(dlg, GWL_STYLE, static_cast<LONG_PTR>(style | forceStyle));
    RECT rc{};
    ::GetClientRect(dlg, &rc);
    m_sizeDialog = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    RECT wr{};
    ::GetWindowRect(dlg, &wr);
    m_minTrack = useMinTrackSize ? POINT{wr.right - wr.left, wr.bottom - wr.top} : POINT{-1, -1};
    m_items.clear();
    if (m_gripper != nullptr) {
      ::DestroyWindow(m_gripper);
      m_gripper = nullptr;
    }
    if (addGripper) {
      int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
      m_gripper = ::CreateWindowEx(0, TEXT("SCROLLBAR"), nullptr,
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP,
                                   rc.right - cx, rc.bottom - cy, cx, cy, dlg, nullptr,
                                   ::GetModuleHandle(nullptr), nullptr);
    }
    for (const DlgResizeEntry* e = T::GetDlgResizeMap(); e->m_nCtlID != -1; ++e) {
      HWND ctl = ::GetDlgItem(dlg, e->m_nCtlID);
      if (ctl == nullptr) continue;
      Item item{e->m_nCtlID, e->m_dwResizeFlags, {}};
      ::GetWindowRect(ctl, &item.rect);
      ::MapWindowPoints(nullptr, dlg, reinterpret_cast<LPPOINT>(&item.rect), 2);
      m_items.push_back(item);
    }
    m_initialized = true;
  }

  // Places the controls for a client area of cx by cy.
  void DlgResize_UpdateLayout(int cx, int cy) {
    if (!m_initialized) return;
    T* self = static_cast<T*>(this);
    HWND dlg = self->m_hWnd;
    int dx = cx - m_sizeDialog.cx, dy = cy - m_sizeDialog.cy;
    for (const Item& item : m_items) {
      HWND ctl = ::GetDlgItem(dlg, item.id);
      if (ctl == nullptr) continue;
      RECT r = item.rect;
      if (item.flags & DLSZ_SIZE_X) r.right += dx;
      if (item.flags & DLSZ_MOVE_X) { r.left += dx; r.right += dx; }
      if (item.flags & DLSZ_SIZE_Y) r.bottom += dy;
      if (item.flags & DLSZ_MOVE_Y) { r.top += dy; r.bottom += dy; }
      ::SetWindowPos(ctl, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      if (item.flags & DLSZ_REPAINT) ::InvalidateRect(ctl, nullptr, TRUE);
    }
    if (m_gripper != nullptr) {
      RECT g{};
      ::GetWindowRect(m_gripper, &g);
      int gx = g.right - g.left, gy = g.bottom - g.top;
      ::SetWindowPos(m_gripper, nullptr, cx - gx, cy - gy, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    }
  }

  LRESULT OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (wParam != SIZE_MINIMIZED) DlgResize_UpdateLayout(LOWORD(lParam), HIWORD(lParam));
    bHandled = FALSE;  // the dialog may act on the new size too
    return 0;
  }

  LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    if (m_minTrack.x == -1) {
      bHandled = FALSE;
      return 0;
    }
    reinterpret_cast<LPMINMAXINFO>(lParam)->ptMinTrackSize = m_minTrack;
    return 0;
  }

 private:
  struct Item {
    int id;
    DWORD flags;
    RECT rect;  // at DlgResize_Init, in the dialog's client coordinates
  };
  std::vector<Item> m_items;
  SIZE m_sizeDialog{0, 0};
  POINT m_minTrack{-1, -1};
  HWND m_gripper = nullptr;  // child of the dialog, destroyed with it
  bool m_initialized = false;
};
