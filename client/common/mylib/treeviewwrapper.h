// CTreeViewWrapper: a tree with check boxes (TVS_CHECKBOXES) in which a click
// on an item's box sets the whole subtree below it to the item's new state
// (the parent does not change; there is no mixed state), and whose items are
// coloured by their item data, a 32-bit signed number the filling code
// chooses: text RGB(0, 128, 64) above 0, RGB(128, 128, 255) for -2,
// RGB(128, 0, 128) for -1; background RGB(255, 150, 150) when checked. The
// hand cursor shows over items whose data is not 0.
//
// The owning dialog attaches it with SubclassWindow and reflects its
// notifications (custom draw). User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "atlwtl/controls.h"
#include "atlwtl/customdraw.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/windowimpl.h"

class CTreeViewWrapper : public CWindowImpl<CTreeViewWrapper, CTreeViewCtrl>,
                         public CCustomDraw<CTreeViewWrapper> {
 public:
  BEGIN_MSG_MAP_EX(CTreeViewWrapper)
    MSG_WM_MOUSEMOVE(OnMouseMove)
    MSG_WM_LBUTTONDOWN(OnLButtonDown)
    CHAIN_MSG_MAP_ALT(CCustomDraw<CTreeViewWrapper>, 1)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  UINT m_uHitFlags = 0;  // of the last hit test
  HCURSOR m_hCursor;     // the system's hand cursor (shared, not destroyed)

  CTreeViewWrapper() : m_hCursor(::LoadCursor(nullptr, IDC_HAND)) {}

  // Sets the item's box (unless null) and every box below it; with a null
  // item, every box of the tree.
  void SetCheckRecursive(HTREEITEM item, bool checked);

  DWORD OnPrePaint(int id, LPNMCUSTOMDRAW cd);
  DWORD OnItemPrePaint(int id, LPNMCUSTOMDRAW cd);

 private:
  void OnMouseMove(UINT keys, POINT pt);
  void OnLButtonDown(UINT keys, POINT pt);
};
