/*
 * Hit testing decides what the mouse does in this tree, and custom draw reads each item's data and
 * check state anew at every painting, so a change of either needs no colour bookkeeping.
 */
#include "treeviewwrapper.h"

namespace {
// On the icon, the label or the check box.
const UINT kOnItem = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;

// Only the low 32 bits count, so 0xFFFFFFFF reads as -1 whether or not the sign was extended.
int ItemData(LPARAM data) { return static_cast<int>(static_cast<INT32>(data)); }
}  // namespace

void CTreeViewWrapper::SetCheckRecursive(HTREEITEM item, bool checked) {
  if (item != nullptr) SetCheckState(item, checked);
  for (HTREEITEM child = item ? GetChildItem(item) : GetRootItem(); child != nullptr;
       child = GetNextSiblingItem(child))
    SetCheckRecursive(child, checked);
}

// Without this answer the control would not ask about single items, and OnItemPrePaint would not
// run.
DWORD CTreeViewWrapper::OnPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_NOTIFYITEMDRAW; }

DWORD CTreeViewWrapper::OnItemPrePaint(int, LPNMCUSTOMDRAW cd) {
  auto* tcd = reinterpret_cast<LPNMTVCUSTOMDRAW>(cd);
  int data = ItemData(cd->lItemlParam);
  if (data > 0)
    tcd->clrText = RGB(0, 128, 64);
  else if (data == -2)
    tcd->clrText = RGB(128, 128, 255);
  else if (data == -1)
    tcd->clrText = RGB(128, 0, 128);
  if (GetCheckState(reinterpret_cast<HTREEITEM>(cd->dwItemSpec))) tcd->clrTextBk = RGB(255, 150, 150);
  return CDRF_DODEFAULT;
}

void CTreeViewWrapper::OnMouseMove(UINT, POINT pt) {
  HTREEITEM item = HitTest(pt, &m_uHitFlags);
  if (item != nullptr && (m_uHitFlags & kOnItem) && ItemData(GetItemData(item)) != 0) ::SetCursor(m_hCursor);
}

void CTreeViewWrapper::OnLButtonDown(UINT, POINT pt) {
  HTREEITEM item = HitTest(pt, &m_uHitFlags);
  if (item != nullptr && (m_uHitFlags & TVHT_ONITEMSTATEICON)) {
    SetCheckRecursive(item, !GetCheckState(item));
    return;
  }
  // Clicks elsewhere go on to the control, which selects and expands.
  SetMsgHandled(FALSE);
}
