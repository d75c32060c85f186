// The geometry of an application bar as plain functions of the desktop
// rectangle, the bar's floating rectangle and the cursor. Edges are the
// flags 1 left, 2 right, 4 top, 8 bottom (0: floating). Any thread.
#pragma once

#include <windows.h>

#include <array>

namespace appbar {

enum Edge : UINT { kFloat = 0, kLeft = 1, kRight = 2, kTop = 4, kBottom = 8, kAllEdges = 15 };

// How close to a desktop border (pixels) the cursor docks at it.
const int kDockDistance = 10;
// What a hidden bar leaves on the screen.
const int kHiddenStrip = 2;
// Movement that starts a drag: more than this in x or in y.
const int kDragThreshold = 2;

// 1 ABE_LEFT, 2 ABE_RIGHT, 4 ABE_TOP, anything else ABE_BOTTOM.
UINT EdgeToAbe(UINT edge);
// The edge near `pt` (right wins over the others near a corner, bottom over
// left and top) when it is among `allowed`, else 0.
UINT HitTestEdge(const RECT& desktop, POINT pt, UINT allowed);
// The desktop cut to the floating width or height along the edge.
RECT GetEdgeRect(const RECT& desktop, const RECT& floating, UINT edge);
// Puts the floating size back on the inner side of a rectangle the shell
// adjusted.
RECT KeepFloatSize(RECT rc, const RECT& floating, UINT edge);
// Centres the bar, of the floating rectangle's size along the edge, on the
// cursor (halves truncated).
RECT CentreOnCursor(RECT rc, POINT cursor, UINT edge, const RECT& floating);
// The offset by which Slide moves a bar of this rectangle out of the screen
// (show false) or back (show true).
POINT SlideOffset(const RECT& window, UINT edge, bool show);
// The non-client hit code a bar docked at `edge` reports for the default
// code `code`: HTCLIENT where the bar may not be moved or resized.
LRESULT DockedHitCode(LRESULT code, UINT edge);
// The four 3-pixel bars of the drag frame (top, bottom, left, right) after
// raising a negative left and top to 0.
std::array<RECT, 4> TrackerBars(RECT rc);
// Left and top raised to 0 when negative.
RECT ClampTopLeft(RECT rc);

}  // namespace appbar
