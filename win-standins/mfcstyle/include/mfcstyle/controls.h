// Control classes: CWnd wrappers with the calls of the familiar names.
// Attach one with SubclassDlgItem (messages through its map) or Attach
// (plain wrapper). User-interface thread.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <string>

#include "mfcstyle/wnd.h"

// A declaration is enough because SetImageList takes just a pointer.
class CImageList;

class CButton : public CWnd {
 public:
  int GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
  void SetCheck(int check) { ::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
};

// Adds nothing to CWnd; it gives static controls a type of their own.
class CStatic : public CWnd {};

class CEdit : public CWnd {
 public:
  // Start 0 with end -1 selects the whole text; start -1 removes the selection.
  void SetSel(int start, int end) { ::SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end); }
  // With nothing selected the text is inserted at the caret. The A form of the call passes bytes
  // in the ANSI code page whatever the build's character set, and the text ends at its first zero
  // byte.
  void ReplaceSel(const std::string& text, BOOL canUndo = FALSE) {
    ::SendMessageA(m_hWnd, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Limits what the user can enter; text set by the program may be longer.
  void SetLimitText(UINT max) { ::SendMessage(m_hWnd, EM_SETLIMITTEXT, max, 0); }
  void SetReadOnly(BOOL readOnly = TRUE) { ::SendMessage(m_hWnd, EM_SETREADONLY, readOnly, 0); }
};

class CComboBox : public CWnd {
 public:
  // Gives the index of the new entry, which in a sorted box need not be the last, or a negative
  // value on failure.
  int AddString(const std::string& text) {
    return static_cast<int>(::SendMessageA(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  int GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)); }
  // Index -1 clears the selection and also returns -1, so that result is no failure there. The
  // parent gets no selection-change notification.
  int SetCurSel(int index) { return static_cast<int>(::SendMessage(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0)); }
  std::string GetLBText(int index) const;
  void ResetContent() { ::SendMessage(m_hWnd, CB_RESETCONTENT, 0, 0); }
};

// Items are addressed by position, and positions shift when an item before them is deleted. Use
// the item data to recognise an item later; FindItemByData leads back to its current index.
class CListCtrl : public CWnd {
 public:
  int GetItemCount() const { return static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }
  int InsertItem(int index, const std::string& text, int image = -1);
  int InsertColumn(int index, const std::string& title, int format = LVCFMT_LEFT, int width = -1);
  BOOL SetItemText(int item, int subItem, const std::string& text);
  std::string GetItemText(int item, int subItem) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemImage(int item, int image);
  BOOL DeleteItem(int item) { return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_DELETEITEM, static_cast<WPARAM>(item), 0)); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_DELETEALLITEMS, 0, 0)); }
  // The first item after `start` (-1: from the start) whose data is `data`, or -1.
  int FindItemByData(DWORD_PTR data, int start = -1) const;
  // This message takes a pointer to full 32-bit coordinates. The address of the parameter is good
  // enough because SendMessage returns after the control has handled it.
  BOOL SetItemPosition(int item, POINT pt) {
    return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_SETITEMPOSITION32, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&pt)));
  }
  BOOL GetItemPosition(int item, LPPOINT pt) const {
    return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETITEMPOSITION, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(pt)));
  }
  BOOL GetItemRect(int item, LPRECT r, UINT code) const;
  HIMAGELIST SetImageList(CImageList* list, int which);
  // The zero mask makes the control replace its extended styles as a whole, so pass the complete
  // set and not just the one to add.
  DWORD SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(::SendMessage(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
  }
  // The search begins after start, so -1 includes the first item; -1 comes back when nothing
  // matches.
  int GetNextItem(int start, int flags) const {
    return static_cast<int>(::SendMessage(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
  }
  BOOL GetCheck(int item) const;
  BOOL SetTextColor(COLORREF c) { return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_SETTEXTCOLOR, 0, c)); }
  // Marks the items from first to last, both included; they are painted with the next WM_PAINT.
  BOOL RedrawItems(int first, int last) {
    return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
  }
};

// The version 2 rich edit (AfxInitRichEdit2 first).
class CRichEditCtrl : public CWnd {
 public:
  long GetTextLength() const { return static_cast<long>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }
  void SetSel(long start, long end);
  void ReplaceSel(const std::string& text, BOOL canUndo = FALSE) {
    ::SendMessageA(m_hWnd, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Rich edit sends most notifications just when their bit is set here. The old mask is returned,
  // so it can be put back.
  DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(::SendMessage(m_hWnd, EM_SETEVENTMASK, 0, mask)); }
  COLORREF SetBackgroundColor(BOOL sysColor, COLORREF c) {
    return static_cast<COLORREF>(::SendMessage(m_hWnd, EM_SETBKGNDCOLOR, sysColor, c));
  }
  // The size tells the control which version of the structure it gets, so it is filled in here.
  // The caller sets dwMask to say which members count.
  BOOL SetSelectionCharFormat(CHARFORMAT2A& cf) {
    cf.cbSize = sizeof(cf);
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
  }
  BOOL SetDefaultCharFormat(CHARFORMAT2A& cf) {
    cf.cbSize = sizeof(cf);
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
  }
  void LimitText(long max) { ::SendMessage(m_hWnd, EM_EXLIMITTEXT, 0, max); }
  // Positive values scroll down, negative ones up; the horizontal part is zero.
  BOOL LineScroll(int lines) { return static_cast<BOOL>(::SendMessage(m_hWnd, EM_LINESCROLL, 0, lines)); }
  int GetLineCount() const { return static_cast<int>(::SendMessage(m_hWnd, EM_GETLINECOUNT, 0, 0)); }
};
