// Handle classes of the standard and common controls: each is a CWindow (or
// another base) with the control's messages as members. Like CWindow they own
// nothing (CImageList excepted: see there). User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <cstring>
#include <string>

#include "atlwtl/window.h"

// Wraps the messages of the standard and common controls in typed members, so callers need no
// casts or packed parameters. The window wrappers take their base class as a parameter and work on
// its m_hWnd, which has to be attached by constructor, assignment or a Create before a call is
// useful. Several classes route messages through a private Send that narrows the answer to int;
// results that are handles or pointer-sized data go to SendMessage directly, because narrowing
// would cut them in a 64-bit process. CImageList stands apart: it wraps an image list through
// library functions and has no window.
template <class TBase>
class CButtonT : public TBase {
 public:
  CButtonT(HWND h = nullptr) : TBase(h) {}
  CButtonT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_BUTTON; }
  int GetCheck() const { return static_cast<int>(::SendMessage(this->m_hWnd, BM_GETCHECK, 0, 0)); }
  // Changes the mark without a BN_CLICKED notification to the parent, unlike Click, which acts
  // like a user's click.
  void SetCheck(int check) { ::SendMessage(this->m_hWnd, BM_SETCHECK, check, 0); }
  void Click() { ::SendMessage(this->m_hWnd, BM_CLICK, 0, 0); }
};
using CButton = CButtonT<CWindow>;

// Adds the icon message to a static control; the control needs the SS_ICON style to show an icon.
template <class TBase>
class CStaticT : public TBase {
 public:
  CStaticT(HWND h = nullptr) : TBase(h) {}
  CStaticT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_STATIC; }
  // Returns the icon shown before, or null if there was none, so that the caller can free it if it
  // owns it.
  HICON SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(::SendMessage(this->m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
  }
};
using CStatic = CStaticT<CWindow>;

// Text positions here count characters from 0, and a selection runs from start up to, but not
// including, end.
template <class TBase>
class CEditT : public TBase {
 public:
  CEditT(HWND h = nullptr) : TBase(h) {}
  CEditT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_EDIT; }
  // Limits what the user can enter; text already present or set by the program is not shortened.
  void SetLimitText(UINT max) { ::SendMessage(this->m_hWnd, EM_LIMITTEXT, max, 0); }
  // Fetches both ends through pointers because the message's return value packs them into 16 bits
  // each, too small for positions above 65535.
  void GetSel(int& start, int& end) const {
    DWORD s = 0, e = 0;
    ::SendMessage(this->m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
  }
  // SetSel(0, -1) selects the whole text and a start of -1 removes the selection.
  void SetSel(int start, int end, BOOL noScroll = FALSE) {
    ::SendMessage(this->m_hWnd, EM_SETSEL, start, end);
    // EM_SETSEL does not scroll by itself, so the caret would otherwise stay out of view in a long
    // text.
    if (!noScroll) ::SendMessage(this->m_hWnd, EM_SCROLLCARET, 0, 0);
  }
  // Replaces the selection, or inserts at the caret when nothing is selected. It also works on a
  // read-only edit, since that style stops the user and not the program.
  void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE) {
    ::SendMessage(this->m_hWnd, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
  }
  // Places an empty selection at the end and replaces it: with 5 characters present, SetSel(5, 5)
  // puts the new text after the fifth. The user's own selection is lost in the process.
  void AppendText(LPCTSTR text, BOOL canUndo = FALSE) {
    int len = ::GetWindowTextLength(this->m_hWnd);
    SetSel(len, len);
    ReplaceSel(text, canUndo);
  }
  BOOL SetReadOnly(BOOL readOnly = TRUE) {
    return static_cast<BOOL>(::SendMessage(this->m_hWnd, EM_SETREADONLY, readOnly, 0));
  }
  int GetLineCount() const { return static_cast<int>(::SendMessage(this->m_hWnd, EM_GETLINECOUNT, 0, 0)); }
  // The caller fills the structure, including its cbStruct size, before the call.
  BOOL ShowBalloonTip(PEDITBALLOONTIP tip) {
    return static_cast<BOOL>(::SendMessage(this->m_hWnd, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(tip)));
  }
};
using CEdit = CEditT<CWindow>;

// Failures come back as the message's own negative codes, such as LB_ERR (-1), so check an index
// before using it.
template <class TBase>
class CListBoxT : public TBase {
 public:
  CListBoxT(HWND h = nullptr) : TBase(h) {}
  CListBoxT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_LISTBOX; }
  // Returns the index the string got, which in a sorted list (LBS_SORT) need not be the last one.
  int AddString(LPCTSTR s) { return Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)); }
  int GetCount() const { return Send(LB_GETCOUNT); }
  int GetCaretIndex() const { return Send(LB_GETCARETINDEX); }
  int GetTopIndex() const { return Send(LB_GETTOPINDEX); }
  int GetItemHeight(int index) const { return Send(LB_GETITEMHEIGHT, index); }
  int GetItemRect(int index, LPRECT rc) const { return Send(LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(rc)); }
  int GetCurSel() const { return Send(LB_GETCURSEL); }
  // An index of -1 clears the selection; the answer is then LB_ERR although nothing went wrong.
  int SetCurSel(int index) { return Send(LB_SETCURSEL, index); }

 private:
  int Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
    return static_cast<int>(::SendMessage(this->m_hWnd, m, w, l));
  }
};
using CListBox = CListBoxT<CWindow>;

// As with the list box, indexes start at 0 and CB_ERR (-1) reports a failure or no selection.
template <class TBase>
class CComboBoxT : public TBase {
 public:
  CComboBoxT(HWND h = nullptr) : TBase(h) {}
  CComboBoxT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_COMBOBOX; }
  int AddString(LPCTSTR s) { return Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)); }
  // An index of -1 appends. Unlike AddString, this keeps the given place even in a combo box with
  // CBS_SORT.
  int InsertString(int index, LPCTSTR s) { return Send(CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(s)); }
  int DeleteString(int index) { return Send(CB_DELETESTRING, index); }
  void ResetContent() { Send(CB_RESETCONTENT); }
  int GetCount() const { return Send(CB_GETCOUNT); }
  int GetCurSel() const { return Send(CB_GETCURSEL); }
  int SetCurSel(int index) { return Send(CB_SETCURSEL, index); }
  // The search begins after `start` and wraps round, so -1 covers the list from its top. The whole
  // string has to match, ignoring case; SelectString is content with a matching beginning.
  int FindStringExact(int start, LPCTSTR s) const { return Send(CB_FINDSTRINGEXACT, start, reinterpret_cast<LPARAM>(s)); }
  int SelectString(int start, LPCTSTR s) { return Send(CB_SELECTSTRING, start, reinterpret_cast<LPARAM>(s)); }
  // Bypasses Send because item data may hold a pointer, which an int cannot carry in a 64-bit
  // process.
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(::SendMessage(this->m_hWnd, CB_GETITEMDATA, index, 0));
  }
  int SetItemData(int index, DWORD_PTR data) { return Send(CB_SETITEMDATA, index, static_cast<LPARAM>(data)); }
  int GetLBTextLen(int index) const { return Send(CB_GETLBTEXTLEN, index); }
  // Copies without a length limit: `buf` needs room for GetLBTextLen(index) characters plus the
  // terminator.
  int GetLBText(int index, LPTSTR buf) const { return Send(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buf)); }
  std::basic_string<TCHAR> GetLBText(int index) const {
    int n = GetLBTextLen(index);
    // CB_ERR for a bad index is -1; without this test it would turn into a wrong buffer size
    // below.
    if (n < 0) return {};
    // One more than the length, for the terminator the control writes: "abc" gives n = 3 and a
    // buffer of 4.
    std::basic_string<TCHAR> s(static_cast<size_t>(n) + 1, TCHAR(0));
    n = GetLBText(index, &s[0]);
    // Cuts to the number really copied, since the length announced beforehand may be larger than
    // the text. This also drops the terminator, and an error leaves an empty string.
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
  }
  BOOL ShowDropDown(BOOL show = TRUE) { return Send(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() const { return Send(CB_GETDROPPEDSTATE); }
  int GetItemHeight(int index) const { return Send(CB_GETITEMHEIGHT, index); }
  // Index -1 addresses the selection field; 0 and up address list items.
  int SetItemHeight(int index, UINT height) { return Send(CB_SETITEMHEIGHT, index, height); }
  // The caller must set info->cbSize first, or the system call fails.
  BOOL GetComboBoxInfo(PCOMBOBOXINFO info) const { return ::GetComboBoxInfo(this->m_hWnd, info); }

 private:
  int Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
    return static_cast<int>(::SendMessage(this->m_hWnd, m, w, l));
  }
};
using CComboBox = CComboBoxT<CWindow>;

// Used for a stand-alone header or for the one inside a list view, whose handle
// CListViewCtrlT::GetHeader returns.
template <class TBase>
class CHeaderCtrlT : public TBase {
 public:
  CHeaderCtrlT(HWND h = nullptr) : TBase(h) {}
  CHeaderCtrlT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_HEADER; }
  int GetItemCount() const { return static_cast<int>(::SendMessage(this->m_hWnd, HDM_GETITEMCOUNT, 0, 0)); }
  BOOL GetItem(int index, LPHDITEM item) const {
    return static_cast<BOOL>(::SendMessage(this->m_hWnd, HDM_GETITEM, index, reinterpret_cast<LPARAM>(item)));
  }
  // The item's whole text, any length; empty when there is no such item.
  std::basic_string<TCHAR> GetItemText(int index) const {
    std::basic_string<TCHAR> s;
    // The message does not report the text's length, so the buffer grows fourfold until the text
    // clearly fits: 64, 256, 1024 and so on.
    for (int size = 64;; size *= 4) {
      s.assign(static_cast<size_t>(size), TCHAR(0));
      HDITEM it{};
      it.mask = HDI_TEXT;
      it.pszText = &s[0];
      it.cchTextMax = size;
      if (!GetItem(index, &it)) return {};
      size_t n = std::char_traits<TCHAR>::length(s.c_str());
      // A text that just fills the buffer may have been cut, so it counts as whole only with a
      // character to spare: 62 characters pass at size 64, while 63 lead to another round at 256.
      if (n + 1 < static_cast<size_t>(size)) {
        s.resize(n);
        return s;
      }
    }
  }
  BOOL GetItemRect(int index, LPRECT rc) const {
    return static_cast<BOOL>(::SendMessage(this->m_hWnd, HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(rc)));
  }
};
using CHeaderCtrl = CHeaderCtrlT<CWindow>;

// A tool is described by a TOOLINFO, in which the caller sets cbSize and the window and id that
// identify the tool in later calls.
template <class TBase>
class CToolTipCtrlT : public TBase {
 public:
  CToolTipCtrlT(HWND h = nullptr) : TBase(h) {}
  CToolTipCtrlT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return TOOLTIPS_CLASS; }
  // A pop-up tip window owned by `parent`.
  HWND Create(HWND parent, DWORD style = TTS_NOPREFIX) {
    // WS_POPUP makes `parent` the owner and not a containing window, so the tip can extend beyond
    // it; WS_EX_TOPMOST keeps it above other windows.
    this->m_hWnd = ::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | style,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    parent, nullptr, ::GetModuleHandle(nullptr), nullptr);
    return this->m_hWnd;
  }
  BOOL AddTool(LPTOOLINFO info) {
    return static_cast<BOOL>(::SendMessage(this->m_hWnd, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(info)));
  }
  void UpdateTipText(LPTOOLINFO info) {
    ::SendMessage(this->m_hWnd, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(info));
  }
  // Setting a width also lets the tip break its text into several lines; -1 removes the limit.
  // Returns the previous width.
  int SetMaxTipWidth(int width) {
    return static_cast<int>(::SendMessage(this->m_hWnd, TTM_SETMAXTIPWIDTH, 0, width));
  }
  int GetToolCount() const { return static_cast<int>(::SendMessage(this->m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
  void Activate(BOOL active) { ::SendMessage(this->m_hWnd, TTM_ACTIVATE, active, 0); }
  // `icon` is TTI_NONE, TTI_INFO, TTI_WARNING or TTI_ERROR.
  BOOL SetTitle(UINT icon, LPCTSTR title) {
    return static_cast<BOOL>(::SendMessage(this->m_hWnd, TTM_SETTITLE, icon, reinterpret_cast<LPARAM>(title)));
  }
  void SetTipTextColor(COLORREF color) { ::SendMessage(this->m_hWnd, TTM_SETTIPTEXTCOLOR, color, 0); }
  void Popup() { ::SendMessage(this->m_hWnd, TTM_POPUP, 0, 0); }
  void Update() { ::SendMessage(this->m_hWnd, TTM_UPDATE, 0, 0); }
};
using CToolTipCtrl = CToolTipCtrlT<CWindow>;

// Owns its image list when created through it (Create); Destroy frees it.
class CImageList {
 public:
  // Copies of this object share the handle and no destructor frees it, so exactly one holder
  // should call Destroy, once the list is no longer in use.
  HIMAGELIST m_hImageList = nullptr;
  CImageList(HIMAGELIST h = nullptr) : m_hImageList(h) {}
  operator HIMAGELIST() const { return m_hImageList; }
  // Overwrites the stored handle, so a list held before must be destroyed or handed on first.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
  }
  BOOL Destroy() {
    BOOL ok = m_hImageList != nullptr && ::ImageList_Destroy(m_hImageList);
    // Clearing the handle makes a second Destroy return FALSE instead of freeing the list again.
    m_hImageList = nullptr;
    return ok;
  }
  // The list keeps a copy of the image, so the caller still owns `icon`. Returns the new image's
  // index, or -1 on failure.
  int AddIcon(HICON icon) { return ::ImageList_AddIcon(m_hImageList, icon); }
  int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
};

// Items and columns are numbered from 0, and subitem 0 is the item's own text in the first column.
template <class TBase>
class CListViewCtrlT : public TBase {
 public:
  CListViewCtrlT(HWND h = nullptr) : TBase(h) {}
  CListViewCtrlT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_LISTVIEW; }

  // A width or subItem of -1 means not given: its mask bit stays clear and the control ignores the
  // member. Returns the new column's index or -1.
  int InsertColumn(int index, LPCTSTR title, int format = LVCFMT_LEFT, int width = -1, int subItem = -1) {
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_FMT;
    // The structure is shared with calls that write text, so its pointer is not const; inserting
    // only reads it.
    col.pszText = const_cast<LPTSTR>(title);
    col.fmt = format;
    if (width != -1) { col.mask |= LVCF_WIDTH; col.cx = width; }
    if (subItem != -1) { col.mask |= LVCF_SUBITEM; col.iSubItem = subItem; }
    return Send(LVM_INSERTCOLUMN, index, reinterpret_cast<LPARAM>(&col));
  }
  BOOL DeleteColumn(int index) { return Send(LVM_DELETECOLUMN, index); }
  BOOL GetColumn(int index, LVCOLUMN* col) const { return Send(LVM_GETCOLUMN, index, reinterpret_cast<LPARAM>(col)); }
  int GetColumnWidth(int index) const { return Send(LVM_GETCOLUMNWIDTH, index); }
  BOOL SetColumnWidth(int index, int cx) { return Send(LVM_SETCOLUMNWIDTH, index, MAKELPARAM(cx, 0)); }
  HWND GetHeader() const { return reinterpret_cast<HWND>(::SendMessage(this->m_hWnd, LVM_GETHEADER, 0, 0)); }
  // Width in pixels of a text in the list's font.
  int GetStringWidth(LPCTSTR text) const { return Send(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text)); }
  // Makes `tip` the list's tool-tip control; returns the previous one.
  HWND SetToolTips(HWND tip) {
    return reinterpret_cast<HWND>(::SendMessage(this->m_hWnd, LVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(tip), 0));
  }

  // Returns the index the item really got, which can differ from `index` in a list that sorts
  // itself. The other columns are filled afterwards with SetItemText on that returned index.
  int InsertItem(int index, LPCTSTR text, int image = -1) {
    LVITEM it{};
    it.mask = LVIF_TEXT;
    it.iItem = index;
    it.pszText = const_cast<LPTSTR>(text);
    if (image != -1) { it.mask |= LVIF_IMAGE; it.iImage = image; }
    return Send(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
  }
  int InsertItem(const LVITEM* item) { return Send(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)); }
  BOOL SetItem(const LVITEM* item) { return Send(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)); }
  BOOL GetItem(LVITEM* item) const { return Send(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)); }
  // No mask is needed: this message takes the item from its first parameter and reads just the
  // subitem and text.
  BOOL SetItemText(int item, int subItem, LPCTSTR text) {
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = const_cast<LPTSTR>(text);
    return Send(LVM_SETITEMTEXT, item, reinterpret_cast<LPARAM>(&it));
  }
  // The cell's whole text, any length.
  std::basic_string<TCHAR> GetItemText(int item, int subItem) const {
    std::basic_string<TCHAR> s;
    // Doubles the buffer until the answer is clearly shorter than it.
    for (int size = 256;; size *= 2) {
      s.assign(static_cast<size_t>(size), TCHAR(0));
      LVITEM it{};
      it.iSubItem = subItem;
      it.pszText = &s[0];
      it.cchTextMax = size;
      int n = Send(LVM_GETITEMTEXT, item, reinterpret_cast<LPARAM>(&it));
      // A text cut to the buffer may end a byte short of it (a double-byte
      // character that did not fit): only a shorter one is whole.
      if (n < size - 2) {
        s.resize(static_cast<size_t>(n));
        return s;
      }
    }
  }
  BOOL DeleteItem(int item) { return Send(LVM_DELETEITEM, item); }
  BOOL DeleteAllItems() { return Send(LVM_DELETEALLITEMS); }
  int GetItemCount() const { return Send(LVM_GETITEMCOUNT); }
  // In a virtual list (LVS_OWNERDATA) this sets how many items exist, with LVSICF_* flags for
  // redrawing and scrolling; in an ordinary list it merely reserves room.
  BOOL SetItemCountEx(int count, DWORD flags) { return Send(LVM_SETITEMCOUNT, count, flags); }
  BOOL SetItemCount(int count) { return Send(LVM_SETITEMCOUNT, count, 0); }
  BOOL SetItemData(int item, DWORD_PTR data) {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    it.lParam = static_cast<LPARAM>(data);
    return SetItem(&it);
  }
  // Returns 0 for a missing item as well as for stored data of 0, so the two cannot be told apart
  // by the result.
  DWORD_PTR GetItemData(int item) const {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
  }
  // Only bits in `mask` change: state 0 with mask LVIS_SELECTED deselects. Item -1 applies the
  // change to all items.
  BOOL SetItemState(int item, UINT state, UINT mask) {
    LVITEM it{};
    it.state = state;
    it.stateMask = mask;
    return Send(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  }
  UINT GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(::SendMessage(this->m_hWnd, LVM_GETITEMSTATE, item, mask));
  }
  // The search starts after `item`, which is itself left out, so pass -1 to begin at the top.
  // Feeding each result back in walks, for example, all LVNI_SELECTED items until -1 ends the
  // loop.
  int GetNextItem(int item, int flags) const { return Send(LVM_GETNEXTITEM, static_cast<WPARAM>(item), MAKELPARAM(flags, 0)); }
  UINT GetSelectedCount() const { return static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT)); }
  DWORD GetExtendedListViewStyle() const { return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // With a mask of 0 the whole set of extended styles becomes `style`; otherwise just the masked
  // bits change. Returns the previous set.
  DWORD SetExtendedListViewStyle(DWORD style, DWORD mask = 0) {
    return static_cast<DWORD>(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, mask, style));
  }
  // `which` is one of LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE. The previous list is returned and
  // is not freed by this call.
  HIMAGELIST SetImageList(HIMAGELIST list, int which) {
    return reinterpret_cast<HIMAGELIST>(::SendMessage(this->m_hWnd, LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list)));
  }
  BOOL EnsureVisible(int item, BOOL partialOK) { return Send(LVM_ENSUREVISIBLE, item, partialOK); }
  int GetTopIndex() const { return Send(LVM_GETTOPINDEX); }
  int GetCountPerPage() const { return Send(LVM_GETCOUNTPERPAGE); }
  // The caller sets info->pt in client coordinates; the control fills in the rest. The answer is
  // the item's index, or -1 when the point is on none.
  int HitTest(LVHITTESTINFO* info) const { return Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)); }
  int SubItemHitTest(LVHITTESTINFO* info) const { return Send(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)); }
  BOOL GetItemRect(int item, LPRECT rc, UINT code) const {
    // The message reads the wanted part (LVIR_BOUNDS, LVIR_LABEL and so on) from `left` before it
    // overwrites the rectangle, so this has to come before the send.
    rc->left = static_cast<LONG>(code);
    return Send(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(rc));
  }
  // Marks the items from first to last, both included, for repainting; they are drawn with the
  // next paint message.
  BOOL RedrawItems(int first, int last) { return Send(LVM_REDRAWITEMS, first, last); }

 private:
  int Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
    return static_cast<int>(::SendMessage(this->m_hWnd, m, w, l));
  }
};
using CListViewCtrl = CListViewCtrlT<CWindow>;

// Items are named by HTREEITEM handles instead of indexes, and a null handle means no such item.
template <class TBase>
class CTreeViewCtrlT : public TBase {
 public:
  CTreeViewCtrlT(HWND h = nullptr) : TBase(h) {}
  CTreeViewCtrlT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_TREEVIEW; }

  // `after` may be a sibling or one of TVI_FIRST, TVI_LAST and TVI_SORT; a `parent` of TVI_ROOT or
  // null makes a top-level item.
  HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCT ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPTSTR>(text);
    return InsertItem(&ins);
  }
  HTREEITEM InsertItem(LPTVINSERTSTRUCT ins) {
    return reinterpret_cast<HTREEITEM>(::SendMessage(this->m_hWnd, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(ins)));
  }
  // Deletes the item together with everything below it; handles to those items are invalid
  // afterwards.
  BOOL DeleteItem(HTREEITEM item) { return Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)); }
  BOOL DeleteAllItems() { return Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); }
  UINT GetCount() const { return static_cast<UINT>(Send(TVM_GETCOUNT)); }
  // The one step behind the navigation members below: `code` picks the relation and null reports
  // that there is none. To visit an item's children, call GetChildItem once and then
  // GetNextSiblingItem until null.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(::SendMessage(this->m_hWnd, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  BOOL SelectItem(HTREEITEM item) { return Send(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)); }
  BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND) { return Send(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)); }
  BOOL GetItem(LPTVITEM item) const { return Send(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)); }
  BOOL SetItem(LPTVITEM item) { return Send(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)); }
  DWORD_PTR GetItemData(HTREEITEM item) const {
    TVITEM it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
  }
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
    TVITEM it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    it.lParam = static_cast<LPARAM>(data);
    return SetItem(&it);
  }
  std::basic_string<TCHAR> GetItemText(HTREEITEM item) const {
    // A fixed buffer, so at most 1023 characters are returned, the last place being the
    // terminator.
    TCHAR buf[1024] = {};
    TVITEM it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = sizeof(buf) / sizeof(buf[0]);
    return GetItem(&it) ? std::basic_string<TCHAR>(buf) : std::basic_string<TCHAR>();
  }
  UINT GetItemState(HTREEITEM item, UINT mask) const {
    return static_cast<UINT>(::SendMessage(this->m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
  }
  // Only the bits in `mask` change; the item's other states stay as they are.
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask) {
    TVITEM it{};
    it.mask = TVIF_STATE;
    it.hItem = item;
    it.state = state;
    it.stateMask = mask;
    return SetItem(&it);
  }
  // Check boxes (TVS_CHECKBOXES): state image 2 is checked, 1 unchecked.
  BOOL GetCheckState(HTREEITEM item) const { return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2; }
  BOOL SetCheckState(HTREEITEM item, BOOL check) {
    // The macro shifts the image number to its place, so 2 becomes 0x2000 and 1 becomes 0x1000.
    // The mask keeps selection and expansion untouched.
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
  }
  // `pt` is in the tree's client coordinates. `flags` may be null; otherwise it receives the
  // TVHT_* bits telling which part was hit.
  HTREEITEM HitTest(POINT pt, UINT* flags) const {
    TVHITTESTINFO hti{};
    hti.pt = pt;
    auto h = reinterpret_cast<HTREEITEM>(::SendMessage(this->m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hti)));
    if (flags) *flags = hti.flags;
    return h;
  }
  BOOL GetItemRect(HTREEITEM item, LPRECT rc, BOOL textOnly) const {
    // Copied as bytes because a handle is 8 bytes in a 64-bit process, covering both `left` and
    // `top`. The answer then overwrites it; FALSE means the item is not visible and the rectangle
    // holds no result.
    std::memcpy(rc, &item, sizeof(item));  // the message takes the item in the rectangle
    return Send(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rc));
  }

 private:
  int Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
    return static_cast<int>(::SendMessage(this->m_hWnd, m, w, l));
  }
};
using CTreeViewCtrl = CTreeViewCtrlT<CWindow>;

// Tabs are only labels here: showing the page that belongs to a tab is left to the caller.
template <class TBase>
class CTabCtrlT : public TBase {
 public:
  CTabCtrlT(HWND h = nullptr) : TBase(h) {}
  CTabCtrlT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return WC_TABCONTROL; }
  int InsertItem(int index, LPCTSTR text) {
    TCITEM it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPTSTR>(text);
    return Send(TCM_INSERTITEM, index, reinterpret_cast<LPARAM>(&it));
  }
  BOOL DeleteItem(int index) { return Send(TCM_DELETEITEM, index); }
  BOOL DeleteAllItems() { return Send(TCM_DELETEALLITEMS); }
  int GetItemCount() const { return Send(TCM_GETITEMCOUNT); }
  int GetCurSel() const { return Send(TCM_GETCURSEL); }
  // Returns the previously selected index, or -1. The parent gets no TCN_SELCHANGE for this call,
  // so the caller has to switch the page itself.
  int SetCurSel(int index) { return Send(TCM_SETCURSEL, index); }
  // With `larger` FALSE a window rectangle becomes the area left for the page; with TRUE a page
  // area becomes the window size needed around it.
  void AdjustRect(BOOL larger, LPRECT rc) { ::SendMessage(this->m_hWnd, TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rc)); }
  BOOL GetItemRect(int index, LPRECT rc) const { return Send(TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(rc)); }

 private:
  int Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
    return static_cast<int>(::SendMessage(this->m_hWnd, m, w, l));
  }
};
using CTabCtrl = CTabCtrlT<CWindow>;

template <class TBase>
class CDateTimePickerCtrlT : public TBase {
 public:
  CDateTimePickerCtrlT(HWND h = nullptr) : TBase(h) {}
  CDateTimePickerCtrlT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return DATETIMEPICK_CLASS; }
  BOOL SetFormat(LPCTSTR format) { return static_cast<BOOL>(::SendMessage(this->m_hWnd, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(format))); }
  // GDT_VALID, or GDT_NONE when unchecked.
  DWORD GetSystemTime(LPSYSTEMTIME t) const { return static_cast<DWORD>(::SendMessage(this->m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(t))); }
  // GDT_VALID sets the time from `t`; GDT_NONE unchecks the control, which needs the DTS_SHOWNONE
  // style.
  BOOL SetSystemTime(DWORD flag, const SYSTEMTIME* t) {
    return static_cast<BOOL>(::SendMessage(this->m_hWnd, DTM_SETSYSTEMTIME, flag, reinterpret_cast<LPARAM>(t)));
  }
};
using CDateTimePickerCtrl = CDateTimePickerCtrlT<CWindow>;

template <class TBase>
class CHotKeyCtrlT : public TBase {
 public:
  CHotKeyCtrlT(HWND h = nullptr) : TBase(h) {}
  CHotKeyCtrlT& operator=(HWND h) { this->m_hWnd = h; return *this; }
  static LPCTSTR GetWndClassName() { return HOTKEY_CLASS; }
  // Low byte the virtual key, high byte the HOTKEYF_* modifiers.
  DWORD GetHotKey() const { return static_cast<DWORD>(::SendMessage(this->m_hWnd, HKM_GETHOTKEY, 0, 0)); }
  // Packs both values the way GetHotKey returns them: key 0x41 (A) with HOTKEYF_CONTROL (0x02)
  // gives 0x0241.
  void SetHotKey(WORD vk, WORD modifiers) { ::SendMessage(this->m_hWnd, HKM_SETHOTKEY, MAKEWORD(vk, modifiers), 0); }
};
using CHotKeyCtrl = CHotKeyCtrlT<CWindow>;
