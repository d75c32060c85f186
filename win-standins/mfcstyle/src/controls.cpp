/*
 * Carries out control calls by filling the Win32 structure for each and sending it to the
 * control's window, and implements the owning GDI and image list wrappers. The control methods
 * keep no state of their own: texts, images and item data live in the control. The wrappers hold
 * one handle each, and attaching or creating anew goes through their delete method first so that
 * the old handle is released.
 */
#include "mfcstyle/controls.h"

#include <vector>

#include "mfcstyle/gdi.h"

std::string CComboBox::GetLBText(int index) const {
  const LRESULT n = ::SendMessageA(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // CB_ERR is -1, so without this check the buffer below would have size 0 with nothing to point
  // at.
  if (n == CB_ERR) return std::string();
  // One extra byte for the terminator, which the length leaves out.
  std::vector<char> buf(static_cast<std::size_t>(n) + 1, '\0');
  ::SendMessageA(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
  return buf.data();
}

int CListCtrl::InsertItem(int index, const std::string& text, int image) {
  LVITEMA item{};
  // With a negative image the flag stays off and the control ignores iImage.
  item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
  item.iItem = index;
  item.pszText = const_cast<char*>(text.c_str());
  item.iImage = image;
  return static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

int CListCtrl::InsertColumn(int index, const std::string& title, int format, int width) {
  LVCOLUMNA col{};
  // As with the image above, a negative width is left out and the control uses its own default.
  col.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
  col.fmt = format;
  col.cx = width;
  col.pszText = const_cast<char*>(title.c_str());
  return static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col)));
}

// This message takes the row from wParam, so iItem and the mask stay unset.
BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text) {
  LVITEMA it{};
  it.iSubItem = subItem;
  it.pszText = const_cast<char*>(text.c_str());
  return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
  // Text is cut to 1023 characters plus the terminator. The zero fill makes a failed read come
  // back as an empty string.
  std::vector<char> buf(1024, '\0');
  LVITEMA it{};
  it.iSubItem = subItem;
  it.pszText = buf.data();
  it.cchTextMax = static_cast<int>(buf.size());
  ::SendMessageA(m_hWnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  return buf.data();
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  it.lParam = static_cast<LPARAM>(data);
  return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  // A failed read returns 0, which looks the same as an item whose stored value is 0.
  if (!::SendMessageA(m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return 0;
  return static_cast<DWORD_PTR>(it.lParam);
}

BOOL CListCtrl::SetItemImage(int item, int image) {
  LVITEMA it{};
  it.mask = LVIF_IMAGE;
  it.iItem = item;
  it.iImage = image;
  return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
}

// The search begins after `start`, so -1 covers the whole list, and passing the last hit finds the
// next one. Returns -1 when nothing matches.
int CListCtrl::FindItemByData(DWORD_PTR data, int start) const {
  LVFINDINFOA find{};
  find.flags = LVFI_PARAM;
  find.lParam = static_cast<LPARAM>(data);
  return static_cast<int>(::SendMessageA(m_hWnd, LVM_FINDITEMA, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&find)));
}

BOOL CListCtrl::GetItemRect(int item, LPRECT r, UINT code) const {
  // The rectangle is input too: the control reads from `left` which part of the item is wanted,
  // then overwrites it with the result.
  r->left = static_cast<LONG>(code);
  return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(r)));
}

// Returns the raw handle of the list set before; a null `list` removes the current one.
HIMAGELIST CListCtrl::SetImageList(CImageList* list, int which) {
  return reinterpret_cast<HIMAGELIST>(::SendMessage(m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                                                    reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
}

BOOL CListCtrl::GetCheck(int item) const {
  const LRESULT state = ::SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK);
  // The state image index sits in bits 12 to 15: 0x1000 is index 1, unchecked, and gives 0; 0x2000
  // is index 2, checked, and gives 1.
  return ((static_cast<UINT>(state) >> 12) - 1) != 0;
}

// A range of 0 to -1 selects all the text.
void CRichEditCtrl::SetSel(long start, long end) {
  CHARRANGE range{start, end};
  ::SendMessage(m_hWnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

// ---- GDI ----

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  const BOOL ok = ::DeleteObject(m_hObject);
  // Cleared even when the delete fails, so a second call does nothing.
  m_hObject = nullptr;
  return ok;
}

BOOL CGdiObject::Attach(HGDIOBJ h) {
  // Tested before the old object is released, so a failed creation keeps it.
  if (h == nullptr) return FALSE;
  DeleteObject();
  m_hObject = h;
  return TRUE;
}

// Ownership passes to the caller, and the destructor then has nothing to delete.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // Unlike CGdiObject::Attach, the old list goes first, so a failed creation leaves none.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
  if (m_hImageList == nullptr || bitmap == nullptr) return -1;
  return ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(bitmap->m_hObject), mask);
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  const BOOL ok = ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  return ok;
}

BOOL CDC::FillSolidRect(const RECT& r, COLORREF c) {
  const COLORREF old = ::SetBkColor(m_hDC, c);
  // With ETO_OPAQUE and no text, this fills the rectangle with the background colour, so no brush
  // is needed; the old colour is then put back.
  const BOOL ok = ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
  return ok;
}
