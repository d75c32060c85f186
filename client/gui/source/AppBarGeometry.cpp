/*
 * Works out where a bar docked to a desktop edge lies, how it slides away and which parts of its
 * frame react to the mouse. The functions keep no state: each takes rectangles, points and an edge
 * code and returns a new value, so the caller does the moving and drawing. A drag would go through
 * HitTestEdge for the edge, then GetEdgeRect or CentreOnCursor for the rectangle.
 */
#include "AppBarGeometry.h"

#include <shellapi.h>

#include <cstdlib>

namespace appbar {

namespace {

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

}  // namespace

UINT EdgeToAbe(UINT edge) {
  switch (edge) {
    case kLeft: return ABE_LEFT;
    case kRight: return ABE_RIGHT;
    case kTop: return ABE_TOP;
    default: return ABE_BOTTOM;
  }
}

UINT HitTestEdge(const RECT& desktop, POINT pt, UINT allowed) {
  UINT edge = kFloat;
  if (pt.x - desktop.left < kDockDistance) edge = kLeft;
  else if (pt.y - desktop.top < kDockDistance) edge = kTop;
  // Tested after left and top, so right and bottom win: a point near both left and bottom gives
  // kBottom, while top-left gives kLeft.
  if (desktop.right - pt.x < kDockDistance) edge = kRight;
  else if (desktop.bottom - pt.y < kDockDistance) edge = kBottom;
  return (edge & allowed) != 0 ? edge : kFloat;
}

// The docked side stays put and the opposite one moves: with rc from 0 to 1920 and a floating
// width of 200, kRight gives left 1720.
RECT KeepFloatSize(RECT rc, const RECT& floating, UINT edge) {
  switch (edge) {
    case kLeft: rc.right = rc.left + Width(floating); break;
    case kRight: rc.left = rc.right - Width(floating); break;
    case kTop: rc.bottom = rc.top + Height(floating); break;
    case kBottom: rc.top = rc.bottom - Height(floating); break;
    default: break;
  }
  return rc;
}

RECT GetEdgeRect(const RECT& desktop, const RECT& floating, UINT edge) {
  return KeepFloatSize(desktop, floating, edge);
}

RECT CentreOnCursor(RECT rc, POINT cursor, UINT edge, const RECT& floating) {
  if (edge == kLeft || edge == kRight) {
    const int height = Height(floating);
    rc.top = cursor.y - height / 2;
    rc.bottom = rc.top + height;
  } else if (edge == kTop || edge == kBottom) {
    const int width = Width(floating);
    rc.left = cursor.x - width / 2;
    rc.right = rc.left + width;
  }
  return rc;
}

POINT SlideOffset(const RECT& window, UINT edge, bool show) {
  POINT d{0, 0};
  switch (edge) {
    case kLeft: d.x = kHiddenStrip - Width(window); break;
    case kTop: d.y = kHiddenStrip - Height(window); break;
    case kRight: d.x = Width(window) - kHiddenStrip; break;
    case kBottom: d.y = Height(window) - kHiddenStrip; break;
    default: break;
  }
  // The offsets above hide the window and leave kHiddenStrip pixels in view; showing is the exact
  // reverse.
  if (show) {
    d.x = -d.x;
    d.y = -d.y;
  }
  return d;
}

LRESULT DockedHitCode(LRESULT code, UINT edge) {
  bool client = false;
  switch (code) {
    case HTCAPTION:
    case HTBORDER: client = true; break;
    // Only the side facing the desktop keeps its resize code: docked left, HTRIGHT survives.
    case HTLEFT: client = edge == kTop || edge == kBottom || edge == kLeft; break;
    case HTRIGHT: client = edge == kTop || edge == kBottom || edge == kRight; break;
    case HTTOP: client = edge == kTop || edge == kLeft || edge == kRight; break;
    case HTBOTTOM: client = edge == kBottom || edge == kLeft || edge == kRight; break;
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT: client = edge != kFloat; break;
    default: break;
  }
  return client ? HTCLIENT : code;
}

RECT ClampTopLeft(RECT rc) {
  if (rc.left < 0) rc.left = 0;
  if (rc.top < 0) rc.top = 0;
  return rc;
}

std::array<RECT, 4> TrackerBars(RECT rc) {
  rc = ClampTopLeft(rc);
  // The side bars start and end t inside, so corners belong to the top and bottom bars alone.
  const int t = 3;
  return {{
      {rc.left, rc.top, rc.right, rc.top + t},
      {rc.left, rc.bottom - t, rc.right, rc.bottom},
      {rc.left, rc.top + t, rc.left + t, rc.bottom - t},
      {rc.right - t, rc.top + t, rc.right, rc.bottom - t},
  }};
}

}  // namespace appbar
