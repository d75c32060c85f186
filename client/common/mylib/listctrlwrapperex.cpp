#include "listctrlwrapperex.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Utility.h"

void CListCtrlWrapperEx::StartRefreshTimer(UINT periodMs) {
  if (m_nTimerId == 0) m_nTimerId = SetTimer(kRefreshTimer, periodMs);
}

void CListCtrlWrapperEx::StopRefreshTimer() {
  if (m_nTimerId != 0) KillTimer(m_nTimerId);
  m_nTimerId = 0;
}

LRESULT CListCtrlWrapperEx::OnGetDispInfo(int, LPNMHDR hdr, BOOL&) {
  LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(hdr)->item;
  if (m_pData == nullptr || item.iItem < 0 || item.iSubItem < 0 || item.iItem >= m_pData->GetRowCount() ||
      item.iSubItem >= m_pData->GetColCount())
    return 0;
  if (item.iSubItem == 0 && (item.mask & LVIF_IMAGE)) item.iImage = 0;
  if ((item.mask & LVIF_TEXT) && item.pszText != nullptr && item.cchTextMax > 0) {
    std::string cell = m_pData->GetCell(item.iItem, item.iSubItem);
    size_t n = FitAnsi(cell.c_str(), cell.size(), static_cast<size_t>(item.cchTextMax) - 1);
    std::memcpy(item.pszText, cell.c_str(), n);
    item.pszText[n] = '\0';
  }
  return 0;
}

LRESULT CListCtrlWrapperEx::OnHeaderNotify(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  auto* hdr = reinterpret_cast<LPNMHEADER>(lParam);
  if ((hdr->hdr.code != HDN_ITEMCLICKA && hdr->hdr.code != HDN_ITEMCLICKW) || hdr->iButton != 0 ||
      hdr->hdr.hwndFrom != m_header.m_hWnd) {
    bHandled = FALSE;
    return 0;
  }
  int column = hdr->iItem;
  bool ascending = column == m_iSortColumn && m_bSortDescending;
  DeleteAllItems();
  StopRefreshTimer();
  if (m_pData != nullptr) m_pData->Sort(column, ascending);
  StartRefreshTimer(kRefreshMs);
  m_iSortColumn = column;
  m_bSortDescending = !ascending;
  // The list view still tells its parent (LVN_COLUMNCLICK).
  return DefWindowProc(uMsg, wParam, lParam);
}

LRESULT CListCtrlWrapperEx::OnTimer(UINT, WPARAM id, LPARAM, BOOL&) {
  if (id == kRefreshTimer) Refresh();
  return 0;
}

void CListCtrlWrapperEx::Refresh() {
  if (m_pData == nullptr) return;
  int rows = m_pData->GetRowCount();
  if (rows == GetItemCount()) return;
  SetItemCount(rows);
  SizeColumnsToShownRows();
}

// The control's own sizing to contents asks for every cell of every row,
// which for a large source freezes the window on each refresh; the rows on
// show decide instead. A column stays as wide as its title, and the first
// one holds the row image too: a narrower cell shows only "...".
void CListCtrlWrapperEx::SizeColumnsToShownRows() {
  int rows = GetItemCount();
  if (rows == 0) return;
  int first = std::max(0, GetTopIndex());
  int last = std::min(rows, first + GetCountPerPage() + 1);
  int image = 0;
  if (HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL, 0))) {
    int cx = 0, cy = 0;
    if (ImageList_GetIconSize(images, &cx, &cy)) image = cx;
  }
  for (int c = 0, n = GetColumnCount(); c < n; ++c) {
    int width = 0;
    for (int r = first; r < last; ++r) width = std::max(width, GetStringWidth(m_pData->GetCell(r, c).c_str()));
    width += kCellMargin + (c == 0 ? image : 0);
    SetColumnWidth(c, std::max(width, GetStringWidth(m_header.GetItemText(c).c_str()) + kCellMargin));
  }
}
