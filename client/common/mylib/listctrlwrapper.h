// CListCtrlWrapper: the report-style list view of every table of the client.
// Rows are filled by column title; a double-click copies a row to the
// clipboard; the right-click menu (CRightMenuHandler) copies, inverts or
// deletes the selection or asks the owning dialog for its own action
// (WM_LIST_PARENT_CMD); a balloon tip titled with the cell's text follows the
// mouse over the last column; a header click sorts by that column's text.
//
// The list is a control of a dialog template: the owning dialog attaches the
// wrapper with SubclassWindow in its initialisation and reflects its
// notifications (REFLECT_NOTIFICATIONS). Derived lists colour rows by
// overriding OnItemPrePaint. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "atlwtl/controls.h"
#include "atlwtl/customdraw.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/sortlistview.h"
#include "atlwtl/windowimpl.h"
#include "ids/controls.h"

// Sent to the list's parent (both parameters 0) by the menu command
// ID_LIST_PARENTCMD.
#define WM_LIST_PARENT_CMD 2023

// The right-menu commands of a list T (T has InvertSelection, CopyRows,
// DeleteRows and GetSelectedItems).
template <class T>
class CRightMenuHandler {
 public:
  enum {
    kInvert = ID_LIST_INVERT,
    kCopy = ID_LIST_COPY,
    kDelete = ID_LIST_DELETE,
    kParentCmd = ID_LIST_PARENTCMD,
  };

  BEGIN_MSG_MAP(CRightMenuHandler)
    COMMAND_RANGE_HANDLER(kCopy, kParentCmd, OnMenuCommand)
  END_MSG_MAP()

  LRESULT OnMenuCommand(WORD, WORD id, HWND, BOOL&) {
    T* list = static_cast<T*>(this);
    switch (id) {
      case kInvert: list->InvertSelection(); break;
      case kCopy: list->CopyRows(ToSet(list->GetSelectedItems())); break;
      case kDelete: list->DeleteRows(ToSet(list->GetSelectedItems())); break;
      case kParentCmd: ::SendMessage(list->GetParent(), WM_LIST_PARENT_CMD, 0, 0); break;
      default: break;
    }
    return 0;
  }

 private:
  static std::set<int> ToSet(const std::vector<int>& rows) { return std::set<int>(rows.begin(), rows.end()); }
};

using CListCtrlWrapperTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | LVS_REPORT |
                                              LVS_SHOWSELALWAYS,
                                          WS_EX_CLIENTEDGE>;

// Texts of a row by column title.
using CellMap = std::map<std::string, std::string>;

class CListCtrlWrapper
    : public CSortListViewCtrlImpl<CListCtrlWrapper, CListViewCtrl, CListCtrlWrapperTraits>,
      public CCustomDraw<CListCtrlWrapper>,
      public CRightMenuHandler<CListCtrlWrapper> {
 public:
  using SortBase = CSortListViewCtrlImpl<CListCtrlWrapper, CListViewCtrl, CListCtrlWrapperTraits>;

  BEGIN_MSG_MAP_EX(CListCtrlWrapper)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    REFLECTED_NOTIFY_CODE_HANDLER(NM_CLICK, OnClick)
    REFLECTED_NOTIFY_CODE_HANDLER(NM_RCLICK, OnRClick)
    REFLECTED_NOTIFY_CODE_HANDLER(NM_DBLCLK, OnDblClick)
    REFLECTED_NOTIFY_CODE_HANDLER(NM_RDBLCLK, OnRDblClick)
    CHAIN_MSG_MAP_ALT(CCustomDraw<CListCtrlWrapper>, 1)
    CHAIN_MSG_MAP(CRightMenuHandler<CListCtrlWrapper>)
    CHAIN_MSG_MAP(SortBase)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  UINT m_nMenuId = 0;  // context menu of the resource library; 0: none
  CHeaderCtrl m_header;
  CToolTipCtrl m_tip;  // the balloon; a popup that goes with the dialog
  bool m_bInfoTip = true;
  bool m_bTrackSelect = false;
  bool m_bGridLines = true;
  bool m_bSingleSel = false;
  bool m_bFullRowSelect = true;

  CListCtrlWrapper() = default;
  ~CListCtrlWrapper() override = default;

  // Subclasses the list, takes its header and applies the options. False
  // when the list cannot be subclassed.
  bool SubclassWindow(HWND list);

  // Inserts the columns in this order in front of any existing ones, each as
  // wide as its title plus 15 pixels; with `autoSize` then as wide as the
  // larger of its title and its contents.
  virtual void SetColumns(const std::vector<std::string>& titles, bool autoSize);
  // Inserts a row at the top or after the last row and fills the columns
  // whose header text equals a title of the map (other titles are dropped).
  // Column 0's cell also gets `param` as the row's item data; every cell set
  // gets `image` unless it is -1. Answers the row's index, or -1.
  virtual int AddRow(const std::map<std::string, std::string>& cells, LPARAM param, bool atTop, int image,
                     bool autoSize);
  // The same with text i going to column i.
  virtual int AddRow(const std::vector<std::string>& cells, LPARAM param, bool atTop, int image, bool autoSize);
  // All rows at once when the set covers every row; otherwise one by one
  // from the highest index down.
  virtual void DeleteRows(const std::set<int>& rows);

  virtual DWORD OnPrePaint(int id, LPNMCUSTOMDRAW cd);
  virtual DWORD OnItemPrePaint(int id, LPNMCUSTOMDRAW cd);

  // The cell's whole text; empty when no column has that title.
  std::string GetCellText(const std::string& title, int row) const;
  std::vector<int> GetSelectedItems() const;
  bool SetItemImage(int image, int row, int column);
  // Rows (ascending, negative indexes skipped), each cell followed by three
  // spaces, each row by "\n"; one row without line feed. False when there is
  // nothing to copy or the clipboard does not take the text.
  bool CopyRows(const std::set<int>& rows);
  bool CopyRow(int row);
  void InvertSelection();

  void SetFullRowSelect(bool on);
  void SetGridLines(bool on);
  void SetTrackSelect(bool on);
  void SetSingleSel(bool on);
  void SetInfoTip(bool on);

  int GetColumnCount() const { return m_header.GetItemCount(); }
  // Index of the column whose header text is `title`, or -1.
  int FindColumn(const std::string& title) const;

 protected:
  // Sizes a column to its contents, at least to its title.
  void AutoSizeColumn(int column, bool atLeastTitle);

 private:
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL& bHandled);
  LRESULT OnClick(int, LPNMHDR hdr, BOOL&);
  LRESULT OnRClick(int, LPNMHDR, BOOL&);
  LRESULT OnDblClick(int, LPNMHDR hdr, BOOL&);
  LRESULT OnRDblClick(int, LPNMHDR, BOOL&) { return 0; }

  void SetExStyleOption(DWORD flag, bool on);
  void CreateTip();
  using Cells = std::vector<std::pair<int, const std::string*>>;  // column, text (not owned)
  int InsertRow(const Cells& cells, LPARAM param, bool atTop, int image, bool autoSize);
  std::string RowText(int row) const;
  bool PutOnClipboard(const std::string& text);
};
