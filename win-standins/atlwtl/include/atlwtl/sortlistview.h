// Sortable list view: CSortListViewImpl<T> sorts the rows of T's list view
// by the text of a column; CSortListViewCtrlImpl subclasses a list view so
// that a left click on a column header sorts by that column (ascending on
// the first click, reversed on each further click of the same column).
// A derived map may handle the header click itself first and so replace the
// sort. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "atlwtl/controls.h"
#include "atlwtl/windowimpl.h"

template <class T>
class CSortListViewImpl {
 public:
  int GetSortColumn() const { return m_iSortColumn; }
  bool IsSortDescending() const { return m_bSortDescending; }

  // Sorts by the texts of `column` (lstrcmp order) and remembers the column.
  BOOL DoSortItems(int column, bool descending) {
    T* self = static_cast<T*>(this);
    if (column < 0) return FALSE;
    Context ctx{self->m_hWnd, column, descending};
    BOOL ok = static_cast<BOOL>(::SendMessage(self->m_hWnd, LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(&ctx),
                                              reinterpret_cast<LPARAM>(CompareTexts)));
    if (ok) {
      m_iSortColumn = column;
      m_bSortDescending = descending;
    }
    return ok;
  }

  // A header click: the same column again reverses, another starts ascending.
  BOOL SortByHeaderClick(int column) {
    bool descending = column == m_iSortColumn && !m_bSortDescending;
    return DoSortItems(column, descending);
  }

 protected:
  int m_iSortColumn = -1;
  bool m_bSortDescending = false;

 private:
  struct Context {
    HWND list;
    int column;
    bool descending;
  };
  static std::basic_string<TCHAR> Text(HWND list, int row, int column) {
    return CListViewCtrl(list).GetItemText(row, column);
  }
  static int CALLBACK CompareTexts(LPARAM a, LPARAM b, LPARAM param) {
    auto* ctx = reinterpret_cast<Context*>(param);
    int r = ::lstrcmp(Text(ctx->list, static_cast<int>(a), ctx->column).c_str(),
                      Text(ctx->list, static_cast<int>(b), ctx->column).c_str());
    return ctx->descending ? -r : r;
  }
};

template <class T, class TBase = CListViewCtrl, class TWinTraits = CWinTraitsOR<LVS_REPORT | LVS_SHOWSELALWAYS>>
class CSortListViewCtrlImpl : public CWindowImpl<T, TBase, TWinTraits>, public CSortListViewImpl<T> {
 public:
  DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())

  BEGIN_MSG_MAP(CSortListViewCtrlImpl)
    MESSAGE_HANDLER(WM_NOTIFY, OnHeaderNotify)
  END_MSG_MAP()

  LRESULT OnHeaderNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    auto* hdr = reinterpret_cast<LPNMHEADER>(lParam);
    bHandled = FALSE;  // the list view still tells its parent (LVN_COLUMNCLICK)
    if ((hdr->hdr.code == HDN_ITEMCLICKA || hdr->hdr.code == HDN_ITEMCLICKW) && hdr->iButton == 0 &&
        hdr->hdr.hwndFrom == this->GetHeader())
      this->SortByHeaderClick(hdr->iItem);
    return 0;
  }
};

class CSortListViewCtrl : public CSortListViewCtrlImpl<CSortListViewCtrl> {
 public:
  BEGIN_MSG_MAP(CSortListViewCtrl)
    CHAIN_MSG_MAP(CSortListViewCtrlImpl<CSortListViewCtrl>)
  END_MSG_MAP()
};
