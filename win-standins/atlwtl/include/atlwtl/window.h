// CWindow: a thin, copyable handle wrapper. It owns nothing; copies name the
// same window. Call it on the thread that created the window (sending
// messages from other threads is the usual Win32 cross-thread send).
#pragma once

#include <windows.h>
#include <string>

#include "atlwtl/messagebox.h"

// Forwards calls to the Win32 function for one stored handle, so most results and failures are
// those of the system call. The handle is the wrapper's sole state: attaching, detaching,
// assigning or copying changes which window is named and leaves the window itself alone. Code
// starts with a null or given handle, and dialog-item calls start from it to reach a child by id.
// Three paths add logic: style changes share one read-modify-write helper, whole-text reads size
// their own buffer, and centring works out a position kept within a monitor's work area.
class CWindow {
 public:
  HWND m_hWnd;  // not owned

  // Not explicit, and paired with operator HWND, so raw handles and wrappers can stand in for each
  // other in calls and null comparisons.
  CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
  CWindow& operator=(HWND hWnd) { m_hWnd = hWnd; return *this; }
  operator HWND() const { return m_hWnd; }

  void Attach(HWND hWnd) { m_hWnd = hWnd; }
  HWND Detach() { HWND h = m_hWnd; m_hWnd = nullptr; return h; }

  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  // Clears m_hWnd after the window is gone: not for an object that deletes
  // itself when its window is destroyed (use ::DestroyWindow there).
  BOOL DestroyWindow() {
    // On failure the handle is kept, so the wrapper still names the living window.
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
  }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    // Returns before the message is handled, so anything lParam points to must outlive this call.
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
  }

  // Style
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0) {
    return ModifyLong(GWL_STYLE, remove, add, swpFlags);
  }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0) {
    return ModifyLong(GWL_EXSTYLE, remove, add, swpFlags);
  }
  LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtr(m_hWnd, index); }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtr(m_hWnd, index, value); }

  // Text
  BOOL SetWindowText(LPCTSTR text) { return ::SetWindowText(m_hWnd, text); }
  int GetWindowText(LPTSTR buf, int max) const { return ::GetWindowText(m_hWnd, buf, max); }
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  // The whole text, any length.
  std::basic_string<TCHAR> GetWindowText() const {
    // One extra character holds the terminator: a length of 5 gives a buffer of 6, and empty text
    // still gives a buffer of 1, so &s[0] is writable.
    std::basic_string<TCHAR> s(static_cast<size_t>(GetWindowTextLength()) + 1, TCHAR(0));
    int n = ::GetWindowText(m_hWnd, &s[0], static_cast<int>(s.size()));
    // Cuts to the count really copied, which drops the terminator; the reported length can exceed
    // the actual text. A failed read gives an empty string.
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
  }
  void SetFont(HFONT font, BOOL redraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(redraw, 0));
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  HICON SetIcon(HICON icon, BOOL big = TRUE) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                               reinterpret_cast<LPARAM>(icon)));
  }

  // Dialog items
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  BOOL SetDlgItemText(int id, LPCTSTR text) { return ::SetDlgItemText(m_hWnd, id, text); }
  UINT GetDlgItemText(int id, LPTSTR buf, int max) const { return ::GetDlgItemText(m_hWnd, id, buf, max); }
  // An id with no control gives a null handle and so an empty string, the same as a control
  // without text.
  std::basic_string<TCHAR> GetDlgItemText(int id) const { return CWindow(GetDlgItem(id)).GetWindowText(); }
  // Zero is both a valid value and the failure result; pass `translated` to tell them apart.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
  }
  BOOL SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) {
    return ::SetDlgItemInt(m_hWnd, id, value, isSigned);
  }
  BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessage(m_hWnd, id, msg, wParam, lParam);
  }

  // Showing, geometry
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  BOOL GetClientRect(LPRECT rc) const { return ::GetClientRect(m_hWnd, rc); }
  BOOL GetWindowRect(LPRECT rc) const { return ::GetWindowRect(m_hWnd, rc); }
  BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
  }
  BOOL MoveWindow(LPCRECT rc, BOOL repaint = TRUE) {
    // The rectangle holds edges, while the system call wants a width and height: left 10 and right
    // 110 become a width of 100.
    return ::MoveWindow(m_hWnd, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
  }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL ScreenToClient(LPPOINT pt) const { return ::ScreenToClient(m_hWnd, pt); }
  BOOL ScreenToClient(LPRECT rc) const {
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners in place.
    return ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rc), 2) != 0 || ::GetLastError() == 0;
  }
  BOOL ClientToScreen(LPPOINT pt) const { return ::ClientToScreen(m_hWnd, pt); }
  // Centres the window on `center` (its owner, or its parent, when null).
  BOOL CenterWindow(HWND center = nullptr);

  // Painting
  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL InvalidateRect(LPCRECT rc, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, rc, erase); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT rc = nullptr, HRGN rgn = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, rc, rgn, flags);
  }
  void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw); }

  // Timers
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
    // With a null proc the ticks arrive as WM_TIMER; reusing a live id on this window replaces
    // that timer.
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  // Message boxes go through the process's message-box seam (messagebox.h).
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK) {
    return ShowMessageBox(m_hWnd, text, caption, type);
  }

 private:
  BOOL ModifyLong(int index, DWORD remove, DWORD add, UINT swpFlags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, index));
    // Removal comes first, so a bit in both masks ends up set: style 3, remove 1, add 4 gives 6.
    DWORD changed = (style & ~remove) | add;
    // FALSE here means nothing needed changing; no position call is made either, even when
    // swpFlags is given.
    if (style == changed) return FALSE;
    ::SetWindowLongPtr(m_hWnd, index, static_cast<LONG_PTR>(changed));
    // Callers pass SWP_FRAMECHANGED to make a new border or caption style take effect. The other
    // flags make the zero position and size ignored.
    if (swpFlags != 0)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
  }
};

inline BOOL CWindow::CenterWindow(HWND center) {
  if (center == nullptr) {
    bool child = (GetStyle() & WS_CHILD) != 0;
    // A top-level window may have no owner; center then stays null and the work area is used
    // below.
    center = child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  }
  RECT dlg{}, area{};
  ::GetWindowRect(m_hWnd, &dlg);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  // The monitor comes from the centring target, so a dialog follows its owner to another screen.
  HMONITOR mon = ::MonitorFromWindow(center ? center : m_hWnd, MONITOR_DEFAULTTONEAREST);
  ::GetMonitorInfo(mon, &mi);
  RECT work = mi.rcWork;
  // A hidden or minimised target has no useful on-screen rectangle, so the window is centred on
  // the monitor's work area instead.
  if (center != nullptr && ::IsWindowVisible(center) && !::IsIconic(center))
    ::GetWindowRect(center, &area);
  else
    area = work;
  int w = dlg.right - dlg.left, h = dlg.bottom - dlg.top;
  // The midpoint less half the width: an area from 100 to 900 and w = 300 give x = 350, with 250
  // free on each side.
  int x = (area.left + area.right - w) / 2;
  int y = (area.top + area.bottom - h) / 2;
  // The right edge is fitted before the left, so the left wins when the window is too wide: for
  // work 0 to 1000 and w = 1200, x goes from -100 to -200, then to 0. The vertical pair likewise
  // keeps the top visible.
  if (x + w > work.right) x = work.right - w;
  if (x < work.left) x = work.left;
  if (y + h > work.bottom) y = work.bottom - h;
  if (y < work.top) y = work.top;
  // So far x and y are screen coordinates, but a child is positioned relative to its parent's
  // client area.
  if (GetStyle() & WS_CHILD) {
    POINT pt{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &pt);
    x = pt.x;
    y = pt.y;
  }
  return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
