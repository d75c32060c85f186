// CMonitorListCtrl: the list of the live monitors. With its colouring switch
// on, each row is painted in the text and background colours that the two
// tables hold for the row's key (its item data, e.g. a chat channel); a key
// missing from a table leaves that colour as the list draws it. The owner
// writes the switch and the tables directly, then redraws the rows.
// Everything else is CListCtrlWrapper's. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>

#include "listctrlwrapper.h"

class CMonitorListCtrl : public CListCtrlWrapper {
 public:
  bool m_bColorOn = false;                  // the colouring switch
  std::map<DWORD, COLORREF> m_mapBkColor;   // row key -> background
  std::map<DWORD, COLORREF> m_mapTextColor;  // row key -> text

  ~CMonitorListCtrl() override = default;

  DWORD OnItemPrePaint(int id, LPNMCUSTOMDRAW cd) override;
};
