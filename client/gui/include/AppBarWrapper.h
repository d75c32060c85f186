// CAppBarWrapper<T>: makes the window of T a desktop application bar that
// docks at a screen edge, can auto-hide leaving a 2-pixel strip, and is
// dragged between edges with a halftone frame. T derives from it and chains
// its map after its own: CHAIN_MSG_MAP(CAppBarWrapper<T>). The geometry is
// in AppBarGeometry.h; the shell is reached through ShellSeam.h.
//
// Threads: the thread that owns the window of T only.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "AppBarGeometry.h"
#include "ShellSeam.h"
#include "atlwtl/msgmap.h"

// The message through which the shell notifies the bar.
#define WM_APPBAR_NOTIFY 2236

// Turns window messages into docking, hiding and dragging of T's window. A left press records the
// start, mouse moves draw a frame, and the release calls Dock, which asks the shell for a place
// and moves the window. On an auto-hide bar one timer slides it out once it is left alone, and
// another brings it back under the cursor. Moving the window re-enters OnWindowPosChanged, so
// m_edge and m_hidden must be set in the right order around each move. Init must come before Dock,
// on an existing window.
template <class T>
class CAppBarWrapper {
 public:
  // Ids in the window's own timer space: T must not use 1 or 2 for other timers.
  enum : UINT { kHideTimer = 1, kShowTimer = 2 };
  static const UINT kHideTimerMs = 200;
  static const UINT kShowTimerMs = 50;
  static const BYTE kDragAlpha = 204;

  CAppBarWrapper() = default;
  virtual ~CAppBarWrapper() = default;
  CAppBarWrapper(const CAppBarWrapper&) = delete;
  CAppBarWrapper& operator=(const CAppBarWrapper&) = delete;

  // Fixes the options, takes the window's rectangle as the floating one and
  // makes the window layered and fully opaque.
  void Init(UINT allowedEdges, bool autoHide, bool followCursor) {
    m_allowed = allowedEdges;
    m_autoHide = autoHide;
    m_followCursor = followCursor;
    HWND h = Wnd();
    ::GetWindowRect(h, &m_floatRect);
    ::SetWindowLongPtrA(h, GWL_EXSTYLE, ::GetWindowLongPtrA(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(h, 0, 255, LWA_ALPHA);
  }

  // Docks at an edge, or with 0 returns to floating.
  void Dock(UINT edge) {
    HWND h = Wnd();
    if (edge == appbar::kFloat) {
      Register(false);
      m_edge = appbar::kFloat;
      MoveTo(m_floatRect);
      return;
    }
    if (!m_registered) Register(true);
    // Only from floating: a docked window's rectangle is the bar's, and would overwrite the size
    // to return to.
    if (m_edge == appbar::kFloat) ::GetWindowRect(h, &m_floatRect);
    APPBARDATA abd = Record(edge);
    abd.lParam = m_autoHide ? 1 : 0;
    GetShellSeam().AppBarMessage(ABM_SETAUTOHIDEBAR, &abd);
    RECT rc = QuerySetPos(edge);
    // Set before MoveTo: with m_edge still 0, OnWindowPosChanged would store the docked rectangle
    // as the floating one.
    m_edge = edge;
    if (m_autoHide && m_followCursor) rc = GetDockRectAtCursor(edge);
    MoveTo(rc);
    if (m_autoHide) ::SetTimer(h, kHideTimer, kHideTimerMs, nullptr);
  }

  UINT GetEdge() const { return m_edge; }
  bool IsHidden() const { return m_hidden; }
  bool IsRegistered() const { return m_registered; }
  bool IsDragging() const { return m_dragging; }
  RECT GetFloatRect() const { return m_floatRect; }

  BEGIN_MSG_MAP(CAppBarWrapper)
    MESSAGE_HANDLER(WM_WINDOWPOSCHANGED, OnWindowPosChanged)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_APPBAR_NOTIFY, OnAppBarNotify)
  END_MSG_MAP()

  LRESULT OnWindowPosChanged(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    // The default handling comes first because it sends WM_SIZE and WM_MOVE, which the return of 0
    // would otherwise suppress.
    HWND h = Wnd();
    ::DefWindowProcA(h, msg, wParam, lParam);
    RECT rc{};
    ::GetWindowRect(h, &rc);
    if (m_edge == appbar::kFloat) {
      m_floatRect = rc;
    } else if (!m_hidden) {
      // A resized docked bar passes its new thickness to the floating rectangle, from which Record
      // computes the next position. Docked left at 240 wide, a floating 100..300 becomes 100..340.
      if (m_edge == appbar::kLeft || m_edge == appbar::kRight)
        m_floatRect.right = m_floatRect.left + (rc.right - rc.left);
      else
        m_floatRect.bottom = m_floatRect.top + (rc.bottom - rc.top);
      QuerySetPos(m_edge);
    }
    if (m_registered && m_edge != appbar::kFloat) {
      APPBARDATA abd = Record(m_edge);
      GetShellSeam().AppBarMessage(ABM_WINDOWPOSCHANGED, &abd);
    }
    return 0;
  }

  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    Register(false);
    // The window's own handlers see WM_DESTROY too.
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    APPBARDATA abd = Record(m_edge);
    abd.lParam = 0;
    GetShellSeam().AppBarMessage(ABM_ACTIVATE, &abd);
    const WORD state = LOWORD(wParam);
    // Shows the bar even when the cursor is elsewhere, as after a keyboard switch; the hide timer
    // then waits until it is no longer the foreground window.
    if ((state == WA_ACTIVE || state == WA_CLICKACTIVE) && m_edge != appbar::kFloat && m_hidden && m_autoHide) {
      Show();
      ::SetTimer(Wnd(), kHideTimer, kHideTimerMs, nullptr);
    }
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    HWND h = Wnd();
    ::SetLayeredWindowAttributes(h, 0, kDragAlpha, LWA_ALPHA);
    ::SetCapture(h);
    ::GetCursorPos(&m_downPoint);
    if (m_edge == appbar::kFloat) {
      ::GetWindowRect(h, &m_dragStart);
    } else {
      // A docked bar is dragged at its floating size with its corner at the cursor: floating 300
      // by 200, pressed at (500, 4), the frame is 500,4 to 800,204.
      m_dragStart = RECT{m_downPoint.x, m_downPoint.y, m_downPoint.x + (m_floatRect.right - m_floatRect.left),
                         m_downPoint.y + (m_floatRect.bottom - m_floatRect.top)};
    }
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    POINT pt{0, 0};
    ::GetCursorPos(&pt);
    const POINT d{pt.x - m_downPoint.x, pt.y - m_downPoint.y};
    if (::GetCapture() == Wnd() && !m_dragging &&
        (std::abs(d.x) > appbar::kDragThreshold || std::abs(d.y) > appbar::kDragThreshold)) {
      m_dragging = true;
      DrawTracker(m_dragStart);
      m_trackRect = m_dragStart;
    }
    if (!m_dragging) return 0;
    // Drawing inverts pixels, so this second draw at the old place erases the frame before it
    // moves.
    DrawTracker(m_trackRect);
    RECT rc = m_dragStart;
    ::OffsetRect(&rc, d.x, d.y);
    m_trackRect = appbar::ClampTopLeft(rc);
    const UINT edge = appbar::HitTestEdge(Desktop(), pt, m_allowed);
    if (edge != appbar::kFloat) m_trackRect = appbar::ClampTopLeft(GetDockRectAtCursor(edge));
    DrawTracker(m_trackRect);
    return 0;
  }

  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    ::SetLayeredWindowAttributes(Wnd(), 0, 255, LWA_ALPHA);
    ::ReleaseCapture();
    if (!m_dragging) return 0;
    m_trackRect = appbar::ClampTopLeft(m_trackRect);
    m_dragging = false;
    // Erases the last frame; the rectangle must equal the one drawn last or traces stay on the
    // desktop.
    DrawTracker(m_trackRect);
    POINT pt{0, 0};
    ::GetCursorPos(&pt);
    const UINT edge = appbar::HitTestEdge(Desktop(), pt, m_allowed);
    Dock(edge);
    // Dock(0) has put the window back at its old floating place; the drop point wins, and
    // OnWindowPosChanged stores it.
    if (edge == appbar::kFloat) MoveTo(m_trackRect);
    return 0;
  }

  LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    HWND h = Wnd();
    // Each hit test restarts the 50 ms, and OnTimer checks that the cursor is still there, so
    // merely crossing the strip does not open the bar.
    if (m_autoHide && m_hidden) ::SetTimer(h, kShowTimer, kShowTimerMs, nullptr);
    return appbar::DockedHitCode(::DefWindowProcA(h, msg, wParam, lParam), m_edge);
  }

  LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    HWND h = Wnd();
    if (wParam == kHideTimer) {
      if (m_edge == appbar::kFloat || !m_autoHide) {
        ::KillTimer(h, kHideTimer);
        return 0;
      }
      POINT pt{0, 0};
      ::GetCursorPos(&pt);
      RECT rc{};
      ::GetWindowRect(h, &rc);
      HWND fore = ::GetForegroundWindow();
      // Returning without killing the timer repeats the test every 200 ms while the bar or a
      // window it owns is in use, or no window is in the foreground.
      if (::PtInRect(&rc, pt) || fore == h || fore == nullptr || ::GetWindow(fore, GW_OWNER) == h) return 0;
      ::KillTimer(h, kHideTimer);
      Hide();
    } else if (wParam == kShowTimer) {
      ::KillTimer(h, kShowTimer);
      POINT pt{0, 0};
      ::GetCursorPos(&pt);
      RECT rc{};
      ::GetWindowRect(h, &rc);
      if (m_autoHide && m_hidden && m_edge != appbar::kFloat && ::PtInRect(&rc, pt)) {
        Show();
        ::SetTimer(h, kHideTimer, kHideTimerMs, nullptr);
      }
    }
    return 0;
  }

  LRESULT OnAppBarNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = FALSE;
    HWND h = Wnd();
    switch (wParam) {
      case ABN_STATECHANGE: {
        APPBARDATA abd = Record(m_edge);
        const UINT_PTR state = GetShellSeam().AppBarMessage(ABM_GETSTATE, &abd);
        ::SetWindowPos(h, (state & ABS_ALWAYSONTOP) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
      }
      case ABN_POSCHANGED:
        // Another bar or the taskbar moved, so the place is negotiated anew.
        if (m_edge != appbar::kFloat) MoveTo(QuerySetPos(m_edge));
        break;
      // Comes twice: with nonzero lParam before windows are tiled or cascaded, and with zero
      // after, so the bar stays out of the arrangement.
      case ABN_WINDOWARRANGE:
        ::ShowWindow(h, lParam != 0 ? SW_HIDE : SW_SHOW);
        break;
      default:
        break;
    }
    return 0;
  }

  // Moves an auto-hide bar out of the screen (2 pixels stay) or back.
  void Hide() {
    if (m_hidden) return;
    // Set before the slide, and in Show cleared after it, so that OnWindowPosChanged sees the bar
    // as hidden both times and does not renegotiate its place.
    m_hidden = true;
    Slide(false);
  }
  void Show() {
    if (!m_hidden) return;
    Slide(true);
    m_hidden = false;
  }

 protected:
  // The shell's record of this bar: window, callback message, shell edge
  // and the edge's rectangle.
  APPBARDATA Record(UINT edge) const {
    APPBARDATA abd{};
    abd.cbSize = sizeof(abd);
    abd.hWnd = const_cast<CAppBarWrapper*>(this)->Wnd();
    abd.uCallbackMessage = WM_APPBAR_NOTIFY;
    abd.uEdge = appbar::EdgeToAbe(edge);
    abd.rc = appbar::GetEdgeRect(Desktop(), m_floatRect, edge);
    return abd;
  }

  void Register(bool on) {
    if (on) {
      // An auto-hide bar claims its edge through ABM_SETAUTOHIDEBAR in Dock and reserves no
      // desktop space, so it sends no ABM_NEW.
      if (!m_autoHide) {
        APPBARDATA abd = Record(m_edge);
        GetShellSeam().AppBarMessage(ABM_NEW, &abd);
      }
      m_registered = true;
    } else if (m_registered) {
      APPBARDATA abd = Record(m_edge);
      GetShellSeam().AppBarMessage(ABM_REMOVE, &abd);
      m_registered = false;
    }
  }

  // The shell may push the proposed edge inward, squeezing the bar, so the thickness is restored
  // before the place is claimed. With a height of 60 and a top taskbar of 40, 0..60 comes back as
  // 40..60 and is claimed as 40..100.
  RECT QuerySetPos(UINT edge) {
    APPBARDATA abd = Record(edge);
    GetShellSeam().AppBarMessage(ABM_QUERYPOS, &abd);
    abd.rc = appbar::KeepFloatSize(abd.rc, m_floatRect, edge);
    GetShellSeam().AppBarMessage(ABM_SETPOS, &abd);
    return abd.rc;
  }

  // Queries without ABM_SETPOS, so the drag can preview an edge without claiming it.
  RECT GetDockRectAtCursor(UINT edge) {
    APPBARDATA abd = Record(edge);
    GetShellSeam().AppBarMessage(ABM_QUERYPOS, &abd);
    RECT rc = appbar::KeepFloatSize(abd.rc, m_floatRect, edge);
    if (m_autoHide && m_followCursor) {
      POINT pt{0, 0};
      ::GetCursorPos(&pt);
      rc = appbar::CentreOnCursor(rc, pt, edge, m_floatRect);
    }
    return rc;
  }

  void Slide(bool show) {
    HWND h = Wnd();
    RECT rc{};
    ::GetWindowRect(h, &rc);
    const POINT d = appbar::SlideOffset(rc, m_edge, show);
    ::SetWindowPos(h, nullptr, rc.left + d.x, rc.top + d.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  // Draws (or, drawn twice, erases) the drag frame on the desktop.
  void DrawTracker(const RECT& rc) {
    static const WORD kHalftone[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, kHalftone);
    if (pattern == nullptr) return;
    HBRUSH brush = ::CreatePatternBrush(pattern);
    ::DeleteObject(pattern);
    if (brush == nullptr) return;
    HWND desktop = ::GetDesktopWindow();
    HDC dc = ::GetDCEx(desktop, nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    if (dc != nullptr) {
      // The old brush is kept to go back in afterwards, because a brush still selected into a
      // device context must not be deleted.
      HGDIOBJ old = ::SelectObject(dc, brush);
      for (const RECT& bar : appbar::TrackerBars(rc))
        ::PatBlt(dc, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, PATINVERT);
      ::SelectObject(dc, old);
      ::ReleaseDC(desktop, dc);
    }
    ::DeleteObject(brush);
  }

  RECT Desktop() const {
    RECT rc{};
    ::GetWindowRect(::GetDesktopWindow(), &rc);
    return rc;
  }

  void MoveTo(const RECT& rc) {
    ::MoveWindow(Wnd(), rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
  }

  HWND Wnd() { return static_cast<T*>(this)->m_hWnd; }

  // The size and place to float at; its width or height is also the thickness when docked.
  RECT m_floatRect{};
  RECT m_dragStart{};
  // Where the frame was last drawn, needed to erase it.
  RECT m_trackRect{};
  POINT m_downPoint{0, 0};
  bool m_dragging = false;
  UINT m_allowed = 0;
  UINT m_edge = appbar::kFloat;
  bool m_registered = false;
  bool m_autoHide = false;
  bool m_hidden = false;
  bool m_followCursor = false;
};
