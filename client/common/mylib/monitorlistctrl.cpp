/*
 * Looks up a row's item data in two separate colour tables as the row is painted, so either colour
 * can change alone.
 */
#include "monitorlistctrl.h"

DWORD CMonitorListCtrl::OnItemPrePaint(int, LPNMCUSTOMDRAW cd) {
  if (!m_bColorOn) return CDRF_NOTIFYSUBITEMDRAW;
  auto* lcd = reinterpret_cast<LPNMLVCUSTOMDRAW>(cd);
  // Cut to 32 bits, the tables' key type.
  DWORD key = static_cast<DWORD>(GetItemData(static_cast<int>(cd->dwItemSpec)));
  auto bk = m_mapBkColor.find(key);
  if (bk != m_mapBkColor.end()) lcd->clrTextBk = bk->second;
  auto text = m_mapTextColor.find(key);
  if (text != m_mapTextColor.end()) lcd->clrText = text->second;
  return CDRF_NOTIFYSUBITEMDRAW;
}
