// CListCtrlWrapperEx: a virtual list (LVS_OWNERDATA in its dialog template)
// that reads its cells from an IDataMatrix. The data source is filled by
// other threads; the list learns of new rows only through its refresh timer
// (1982), which sets the control's item count to the source's row count when
// they differ and sizes the columns to the rows on show, so the window is
// touched on the user-interface thread only.
// A header click sorts the source: descending on the first click of a
// column, reversed on each further click of it. Context menu 258.
//
// SetDataSource after SubclassWindow, then StartRefreshTimer(800) whenever
// the owner refills the data. User-interface thread only (the data source
// itself may be filled from any thread).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "listctrlwrapper.h"
#include "listviewdata.h"

class CListCtrlWrapperEx : public CListCtrlWrapper {
 public:
  enum {
    kRefreshTimer = 1982,
    kRefreshMs = 800,
    kCellMargin = 16,  // pixels beside a cell's text: more than the control's own padding
  };

  BEGIN_MSG_MAP_EX(CListCtrlWrapperEx)
    REFLECTED_NOTIFY_CODE_HANDLER(LVN_GETDISPINFOA, OnGetDispInfo)
    MESSAGE_HANDLER(WM_NOTIFY, OnHeaderNotify)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    CHAIN_MSG_MAP(CListCtrlWrapper)
  END_MSG_MAP()

  CListCtrlWrapperEx() { m_nMenuId = IDR_LIST_MENU; }

  void SetDataSource(IDataMatrix* data) { m_pData = data; }
  // Starts timer 1982 unless it runs.
  void StartRefreshTimer(UINT periodMs);
  void StopRefreshTimer();

 private:
  LRESULT OnGetDispInfo(int, LPNMHDR hdr, BOOL&);
  LRESULT OnHeaderNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled);
  LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL&);
  void Refresh();
  // Sizes every column to the widest text of the rows on show.
  void SizeColumnsToShownRows();

  IDataMatrix* m_pData = nullptr;  // not owned; outlives the window
  UINT_PTR m_nTimerId = 0;         // 0: no timer runs
};
