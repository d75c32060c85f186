// CCheckComboCtrl: a drop-down list whose items carry check boxes (its
// implementation CCheckComboImpl). The check state of an item is its item
// data (1 checked, 0 not); the closed field shows the texts of the checked
// items joined by ", " (an item of 64 or more characters ends that list, as
// does a total of 400). In the open list a click in the check-box column (as
// wide as an item is high) or the space key on the caret item turns that
// item's check over and keeps the list open; a space in the closed field
// opens the list.
//
// Attached to a combo box of a dialog template that is a drop-down list,
// owner-drawn with fixed height and holding strings (CBS_DROPDOWNLIST |
// CBS_OWNERDRAWFIXED | CBS_HASSTRINGS); the owning dialog reflects its
// notifications (owner draw). User-interface thread only.
#pragma once

#include <windows.h>

#include <cassert>
#include <cstring>

#include "atlwtl/controls.h"
#include "atlwtl/customdraw.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/windowimpl.h"
#include "Utility.h"

template <class T, class TBase = CComboBox, class TWinTraits = CControlWinTraits>
class CCheckComboImpl : public CWindowImpl<T, TBase, TWinTraits> {
 public:
  DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())

  enum {
    kCloseOnKey = 0x1,      // a toggle by key closes the list; a box click also passes on
    kFieldHeight = 0x2,     // Init sets the selection field to the item height
    kMaxFieldText = 400,    // characters of the closed field's text
    kMaxItemText = 63,      // characters drawn of one item
  };

  CContainedWindowT<CListBox> m_wndList;  // the drop-down list, alternate map 1
  DWORD m_dwExtStyle = 0;

  CCheckComboImpl() : m_wndList(this, 1) {}

  BEGIN_MSG_MAP(CCheckComboImpl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_CTLCOLORLISTBOX, OnCtlColorListBox)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    // The owner-draw map of T (a COwnerDraw<T>) for the reflected messages.
    if (static_cast<T*>(this)->COwnerDraw<T>::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 1))
      return TRUE;
    DEFAULT_REFLECTION_HANDLER()
  ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnListBoxLButtonDown)
    MESSAGE_HANDLER(WM_CHAR, OnListBoxChar)
  END_MSG_MAP()

  // Attaches to a combo box of a dialog template, then runs Init.
  bool SubclassWindow(HWND hWnd) {
    if (!CWindowImpl<T, TBase, TWinTraits>::SubclassWindow(hWnd)) return false;
    Init();
    return true;
  }

  void Init() {
    assert((this->GetStyle() & 0x0F) == 0x0003L);
    assert((this->GetStyle() & 0x0010L) != 0);
    assert((this->GetStyle() & 0x0200L) != 0);
    if (m_dwExtStyle & kFieldHeight) {
      MEASUREITEMSTRUCT mi{};
      static_cast<T*>(this)->MeasureItem(&mi);
      TBase::SetItemHeight(-1, mi.itemHeight);
    }
    this->Invalidate();
  }

  int AddString(LPCTSTR text, bool checked) {
    int index = TBase::AddString(text);
    if (index >= 0) TBase::SetItemData(index, checked ? 1 : 0);
    return index;
  }
  int SetCheck(int index, bool checked) {
    int r = TBase::SetItemData(index, checked ? 1 : 0);
    this->Invalidate();
    return r;
  }
  bool GetCheck(int index) const { return TBase::GetItemData(index) != 0; }
  // A check combo has no current selection.
  int GetCurSel() const {
    assert(false && "a check combo has no current selection");
    return -1;
  }

  // The closed field's text into `buf`: the checked items in order, joined
  // by ", ". Answers its length.
  int FormatCheckedText(TCHAR (&buf)[kMaxFieldText]) const {
    int total = 0, used = 0;
    buf[0] = 0;
    int count = TBase::GetCount();
    for (int i = 0; i < count; ++i) {
      if (!GetCheck(i)) continue;
      int n = TBase::GetLBTextLen(i);
      if (n < 0 || n >= kMaxItemText + 1) break;
      total += n + (total > 0 ? 3 : 0);
      if (total >= kMaxFieldText) break;
      if (total > n) {
        std::memcpy(buf + used, ", ", 2 * sizeof(TCHAR));
        used += 2;
      }
      TCHAR item[kMaxItemText + 1] = {};
      int got = TBase::GetLBText(i, item);
      if (got < 0 || got > n) break;  // changed under us: stop rather than overrun
      std::memcpy(buf + used, item, static_cast<size_t>(got) * sizeof(TCHAR));
      used += got;
      buf[used] = 0;
    }
    return used;
  }

  void MeasureItem(LPMEASUREITEMSTRUCT mi) {
    HDC dc = ::GetDC(this->m_hWnd);
    if (dc == nullptr) return;
    HGDIOBJ old = ::SelectObject(dc, this->GetFont());
    TEXTMETRIC tm{};
    ::GetTextMetrics(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(this->m_hWnd, dc);
    mi->itemHeight = static_cast<UINT>(tm.tmHeight + 1);
  }

  void DrawItem(LPDRAWITEMSTRUCT di) {
    HDC dc = di->hDC;
    RECT rc = di->rcItem;
    if (di->itemState & ODS_COMBOBOXEDIT) {
      TCHAR text[kMaxFieldText];
      int n = FormatCheckedText(text);
      bool selected = (di->itemState & ODS_SELECTED) != 0;
      ::FillRect(dc, &rc, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      ::DrawText(dc, text, n, &rc, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
      return;
    }
    if (static_cast<int>(di->itemID) < 0) return;
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_WINDOW));
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkMode(dc, TRANSPARENT);
    rc.left += 2;
    int side = rc.bottom - rc.top;
    RECT box{rc.left, rc.top + 1, rc.left + side, rc.bottom - 1};
    ::DrawFrameControl(dc, &box, DFC_BUTTON,
                       DFCS_BUTTONCHECK | DFCS_FLAT | (di->itemData != 0 ? DFCS_CHECKED : 0));
    rc.left = box.right + 2;
    // Read by its length, drawn cut to 63 characters.
    auto text = TBase::GetLBText(static_cast<int>(di->itemID));
    int shown = static_cast<int>(FitAnsi(text.c_str(), text.size(), kMaxItemText));
    ::DrawText(dc, text.c_str(), shown, &rc, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    if (di->itemState & ODS_FOCUS) {
      RECT focus = rc;
      ::DrawText(dc, text.c_str(), shown, &focus, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
      focus.bottom += 1;
      ::InflateRect(&focus, 2, 0);
      ::DrawFocusRect(dc, &focus);
    }
  }

 protected:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    LRESULT r = this->DefWindowProc();
    Init();
    return r;
  }

  LRESULT OnCtlColorListBox(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    if (m_wndList.m_hWnd == nullptr) m_wndList.SubclassWindow(reinterpret_cast<HWND>(lParam));
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnChar(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (wParam == VK_SPACE && (m_wndList.m_hWnd == nullptr || !m_wndList.IsWindowVisible())) {
      this->ShowDropDown(TRUE);
      return 0;
    }
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnListBoxChar(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (wParam != VK_SPACE) {
      bHandled = FALSE;
      return 0;
    }
    Toggle(m_wndList.GetCaretIndex());
    if (m_dwExtStyle & kCloseOnKey) this->ShowDropDown(FALSE);
    return 0;
  }

  LRESULT OnListBoxLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    int h = m_wndList.GetItemHeight(0);
    int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    if (h <= 0 || x > h || y < 0) {
      bHandled = FALSE;
      return 0;
    }
    Toggle(y / h + m_wndList.GetTopIndex());
    if (m_dwExtStyle & kCloseOnKey) bHandled = FALSE;
    return 0;
  }

 private:
  void Toggle(int index) {
    if (index < 0 || index >= TBase::GetCount()) return;
    SetCheck(index, !GetCheck(index));
    m_wndList.Invalidate();
  }
};

class CCheckComboCtrl
    : public CCheckComboImpl<CCheckComboCtrl, CComboBoxT<CWindow>,
                             CWinTraitsOR<CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS>>,
      public COwnerDraw<CCheckComboCtrl> {
 public:
  using Impl = CCheckComboImpl<CCheckComboCtrl, CComboBoxT<CWindow>,
                               CWinTraitsOR<CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS>>;
  using Impl::DrawItem;
  using Impl::GetCurSel;
  using Impl::MeasureItem;
  using Impl::ProcessWindowMessage;
};
