/*
 * Adds columns addressed by title, row building, clipboard copying, a cell tip and click handling
 * to a list view. SubclassWindow has to come first: it fetches the header that FindColumn and
 * AutoSizeColumn read, and applies the options stored in the members. Both AddRow forms turn their
 * cells into column and text pairs for InsertRow. Copying goes through RowText to PutOnClipboard,
 * and the mouse handlers work on the same rows and columns.
 */
#include "listctrlwrapper.h"

#include <algorithm>
#include <cstring>

#include "Utility.h"
#include "contextmenu.h"

namespace {

// Follows every cell in copied text, the last one included.
const char kCellEnd[] = "   ";
const int kTitlePadding = 15;
const size_t kMaxTipTitle = 254;

// The global block of a clipboard text, freed unless handed over.
class GlobalText {
 public:
  // One byte more than the text, for its terminator. The clipboard requires movable memory, hence
  // GMEM_MOVEABLE and the lock around the copy.
  explicit GlobalText(const std::string& text) : m_mem(::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1)) {
    if (m_mem == nullptr) return;
    void* p = ::GlobalLock(m_mem);
    if (p == nullptr) {
      ::GlobalFree(m_mem);
      m_mem = nullptr;
      return;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    ::GlobalUnlock(m_mem);
  }
  ~GlobalText() {
    if (m_mem != nullptr) ::GlobalFree(m_mem);
  }
  // A copy would free the same block twice.
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  HGLOBAL Get() const { return m_mem; }
  void Release() { m_mem = nullptr; }

 private:
  HGLOBAL m_mem;
};

}  // namespace

bool CListCtrlWrapper::SubclassWindow(HWND list) {
  if (!SortBase::SubclassWindow(list)) return false;
  m_header = GetHeader();
  // Options set before the window existed are only remembered in the members; passing each member
  // back to its setter now applies it to the control.
  SetTrackSelect(m_bTrackSelect);
  SetFullRowSelect(m_bFullRowSelect);
  SetInfoTip(m_bInfoTip);
  SetGridLines(m_bGridLines);
  SetSingleSel(m_bSingleSel);
  if (m_bInfoTip) CreateTip();
  return true;
}

void CListCtrlWrapper::CreateTip() {
  if (m_tip.m_hWnd != nullptr) return;
  if (m_tip.Create(m_hWnd, TTS_NOPREFIX | TTS_BALLOON) == nullptr) return;
  m_tip.SetMaxTipWidth(100);
  TOOLINFO ti{};
  ti.cbSize = sizeof(ti);
  // With TTF_IDISHWND the tool is the whole list window, so uId carries its handle. TTF_SUBCLASS
  // lets the tip watch the list's mouse messages itself.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = m_hWnd;
  ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  // The text is not stored; the tip asks for it by notification when it is about to show.
  ti.lpszText = LPSTR_TEXTCALLBACK;
  m_tip.AddTool(&ti);
  m_tip.SetTipTextColor(RGB(255, 0, 0));
  m_tip.Activate(TRUE);
  SetToolTips(m_tip);
}

void CListCtrlWrapper::SetExStyleOption(DWORD flag, bool on) {
  // The second argument is the mask: only `flag` changes and the other extended styles stay.
  if (m_hWnd != nullptr) SetExtendedListViewStyle(on ? flag : 0, flag);
}

void CListCtrlWrapper::SetFullRowSelect(bool on) {
  m_bFullRowSelect = on;
  SetExStyleOption(LVS_EX_FULLROWSELECT, on);
}

void CListCtrlWrapper::SetGridLines(bool on) {
  m_bGridLines = on;
  SetExStyleOption(LVS_EX_GRIDLINES, on);
}

void CListCtrlWrapper::SetTrackSelect(bool on) {
  m_bTrackSelect = on;
  SetExStyleOption(LVS_EX_TRACKSELECT, on);
}

void CListCtrlWrapper::SetInfoTip(bool on) {
  m_bInfoTip = on;
  SetExStyleOption(LVS_EX_INFOTIP, on);
}

void CListCtrlWrapper::SetSingleSel(bool on) {
  m_bSingleSel = on;
  // Single selection is an ordinary window style, not an extended one, so it does not go through
  // SetExStyleOption.
  if (m_hWnd != nullptr) ModifyStyle(on ? 0 : LVS_SINGLESEL, on ? LVS_SINGLESEL : 0);
}

// The match is exact, and of several columns with the same title the leftmost wins. -1 means that
// there is none.
int CListCtrlWrapper::FindColumn(const std::string& title) const {
  int n = m_header.GetItemCount();
  for (int i = 0; i < n; ++i)
    if (m_header.GetItemText(i) == title) return i;
  return -1;
}

void CListCtrlWrapper::AutoSizeColumn(int column, bool atLeastTitle) {
  SetColumnWidth(column, LVSCW_AUTOSIZE);
  if (!atLeastTitle) return;
  // LVSCW_AUTOSIZE looks at the cells only, so the title is measured here. A title 40 wide needs
  // 55: a column fitted to 30 is widened to 55, one fitted to 80 stays.
  int title = GetStringWidth(m_header.GetItemText(column).c_str()) + kTitlePadding;
  if (GetColumnWidth(column) < title) SetColumnWidth(column, title);
}

void CListCtrlWrapper::SetColumns(const std::vector<std::string>& titles, bool autoSize) {
  for (size_t i = 0; i < titles.size(); ++i) {
    int index = static_cast<int>(i);
    InsertColumn(index, titles[i].c_str(), LVCFMT_LEFT, GetStringWidth(titles[i].c_str()) + kTitlePadding);
    if (autoSize) AutoSizeColumn(index, true);
  }
}

int CListCtrlWrapper::AddRow(const std::map<std::string, std::string>& cells, LPARAM param, bool atTop, int image,
                             bool autoSize) {
  // Holds pointers to the caller's strings, which is enough because InsertRow uses them before
  // this call returns. A title without a column is passed over.
  Cells placed;
  for (const auto& cell : cells) {
    int column = FindColumn(cell.first);
    if (column >= 0) placed.emplace_back(column, &cell.second);
  }
  return InsertRow(placed, param, atTop, image, autoSize);
}

int CListCtrlWrapper::AddRow(const std::vector<std::string>& cells, LPARAM param, bool atTop, int image,
                             bool autoSize) {
  Cells placed;
  for (size_t c = 0; c < cells.size(); ++c) placed.emplace_back(static_cast<int>(c), &cells[c]);
  return InsertRow(placed, param, atTop, image, autoSize);
}

int CListCtrlWrapper::InsertRow(const Cells& cells, LPARAM param, bool atTop, int image, bool autoSize) {
  LVITEM it{};
  it.mask = LVIF_TEXT;
  it.iItem = atTop ? 0 : GetItemCount();
  it.pszText = const_cast<LPTSTR>("");
  // The row is inserted empty and filled below. The returned index is used from here on, since a
  // sorting list view may place the row elsewhere than asked.
  int row = InsertItem(&it);
  if (row < 0) return -1;
  for (const auto& cell : cells) {
    LVITEM set{};
    // lParam belongs to the whole item, so it goes only with column 0; `param` therefore reaches
    // the row only when `cells` has an entry for that column. An image other than -1 is set on
    // each cell given.
    set.mask = LVIF_TEXT | (image != -1 ? LVIF_IMAGE : 0) | (cell.first == 0 ? LVIF_PARAM : 0);
    set.iItem = row;
    set.iSubItem = cell.first;
    set.pszText = const_cast<LPTSTR>(cell.second->c_str());
    set.iImage = image;
    set.lParam = param;
    SetItem(&set);
  }
  if (autoSize)
    for (int c = 0, n = GetColumnCount(); c < n; ++c) AutoSizeColumn(c, false);
  return row;
}

void CListCtrlWrapper::DeleteRows(const std::set<int>& rows) {
  // This also keeps the begin and rbegin reads below off an empty set when the list is empty too.
  if (rows.empty()) return;
  // All at once only when the set names every row (distinct indexes, all in range).
  const int count = GetItemCount();
  if (static_cast<int>(rows.size()) == count && *rows.begin() >= 0 && *rows.rbegin() < count) {
    DeleteAllItems();
    return;
  }
  // Highest index first, because each deletion moves the later rows up. For {1, 3}, deleting 1
  // first would move row 3 to 2 and the next call would hit the wrong row.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteItem(*it);
}

// Asks the control for a notification per item; without this answer OnItemPrePaint would not be
// reached.
DWORD CListCtrlWrapper::OnPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_NOTIFYITEMDRAW; }
DWORD CListCtrlWrapper::OnItemPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }

// An unknown title gives the same empty text as an empty cell.
std::string CListCtrlWrapper::GetCellText(const std::string& title, int row) const {
  int column = FindColumn(title);
  return column < 0 ? std::string() : GetItemText(row, column);
}

std::vector<int> CListCtrlWrapper::GetSelectedItems() const {
  std::vector<int> rows;
  // The search starts after the given index, so -1 includes row 0. The result is in ascending
  // order.
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) rows.push_back(i);
  return rows;
}

bool CListCtrlWrapper::SetItemImage(int image, int row, int column) {
  LVITEM it{};
  it.mask = LVIF_IMAGE;
  it.iItem = row;
  it.iSubItem = column;
  it.iImage = image;
  return SetItem(&it) != FALSE;
}

std::string CListCtrlWrapper::RowText(int row) const {
  std::string text;
  for (int c = 0, n = GetColumnCount(); c < n; ++c) text += GetItemText(row, c) + kCellEnd;
  return text;
}

bool CListCtrlWrapper::CopyRows(const std::set<int>& rows) {
  std::string text;
  // The set gives the rows in ascending order and without duplicates. A row with cells "a" and "b"
  // becomes "a   b   " and a line feed; negative indexes are skipped, and if nothing remains
  // PutOnClipboard returns false.
  for (int row : rows)
    if (row >= 0) text += RowText(row) + "\n";
  return PutOnClipboard(text);
}

bool CListCtrlWrapper::CopyRow(int row) {
  return row >= 0 && PutOnClipboard(RowText(row));
}

bool CListCtrlWrapper::PutOnClipboard(const std::string& text) {
  if (text.empty()) return false;
  // Built before the clipboard is opened, so a failed allocation leaves the old clipboard content
  // in place.
  GlobalText block(text);
  if (block.Get() == nullptr || !::OpenClipboard(m_hWnd)) return false;
  // A successful SetClipboardData hands the block to the system, which must then be the only one
  // to free it. On failure `block` still owns the memory and its destructor frees it.
  bool placed = ::EmptyClipboard() && ::SetClipboardData(CF_TEXT, block.Get()) != nullptr;
  if (placed) block.Release();  // the clipboard owns it now
  bool closed = ::CloseClipboard() != FALSE;
  return placed && closed;
}

void CListCtrlWrapper::InvertSelection() {
  // The old selection must be read before the next line selects everything (-1 addresses all
  // rows). Of four rows with 1 and 2 selected, 0 and 3 end up selected.
  std::vector<int> selected = GetSelectedItems();
  SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
  for (int row : selected) SetItemState(row, 0, LVIS_SELECTED);
}

LRESULT CListCtrlWrapper::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;  // the list view tracks the mouse too
  if (!m_bInfoTip || m_tip.m_hWnd == nullptr) return 0;
  LVHITTESTINFO hit{};
  // The casts to short keep the sign: coordinates left of or above the client area are negative
  // and would otherwise become large positive numbers.
  hit.pt = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  SubItemHitTest(&hit);
  int columns = GetColumnCount();
  // Only the last column shows its cell in the tip. Anywhere else the title is cleared, so that
  // the text of an earlier cell does not linger.
  if (hit.iItem >= 0 && columns > 0 && hit.iSubItem == columns - 1) {
    std::string cell = GetItemText(hit.iItem, hit.iSubItem);
    cell.resize(FitAnsi(cell.c_str(), cell.size(), kMaxTipTitle));
    if (!cell.empty()) {
      m_tip.SetTitle(TTI_INFO, cell.c_str());
      m_tip.Popup();
    }
  } else {
    m_tip.SetTitle(TTI_NONE, "");
  }
  m_tip.Update();
  return 0;
}

// In a list with check boxes, a click elsewhere on a row toggles its box as well.
LRESULT CListCtrlWrapper::OnClick(int, LPNMHDR hdr, BOOL&) {
  if (!(GetExtendedListViewStyle() & LVS_EX_CHECKBOXES)) return 0;
  auto* act = reinterpret_cast<LPNMITEMACTIVATE>(hdr);
  if (act->iItem < 0) return 0;
  // A click on the box itself was toggled by the control already.
  LVHITTESTINFO hit{};
  hit.pt = act->ptAction;
  // Toggling again here would undo what the control just did.
  if (HitTest(&hit) == act->iItem && (hit.flags & LVHT_ONITEMSTATEICON)) return 0;
  // The state image index sits in bits 12 to 15, where 1 is the empty box and 2 the checked one:
  // 0x2000 shifted by 12 gives 2.
  bool checked = (GetItemState(act->iItem, LVIS_STATEIMAGEMASK) >> 12) == 2;
  SetItemState(act->iItem, INDEXTOSTATEIMAGEMASK(checked ? 1 : 2), LVIS_STATEIMAGEMASK);
  return 0;
}

LRESULT CListCtrlWrapper::OnRClick(int, LPNMHDR, BOOL&) {
  // A menu id of 0 means no context menu. The list window is the owner, so the chosen command
  // arrives at the list and not directly at the dialog.
  if (m_nMenuId != 0) PopupContextMenu(m_nMenuId, m_hWnd);
  return 0;
}

LRESULT CListCtrlWrapper::OnDblClick(int, LPNMHDR hdr, BOOL&) {
  int row = reinterpret_cast<LPNMITEMACTIVATE>(hdr)->iItem;
  // A double click outside the rows reports item -1 and leaves the clipboard alone.
  if (row >= 0) CopyRow(row);
  return 0;
}
