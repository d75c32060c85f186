// CAddNoticeDlg: the ordinary notice editor (template 211). A GM ticks
// servers and countries, sets start and stop time, count and interval and
// the text, and publishes one ordinary notice (128/5) per server and country;
// the plan list shows the waiting or running ordinary notices of the game
// and deletes them.
//
// Threads: everything on the user-interface thread except OnNoticeRow, which
// the game's query manager calls on the command client's dispatch thread; it
// appends to the data model (its own lock) and posts to the window. The
// editor withdraws its row handler when it is deleted, and a reply already
// on its way finds only the plan's emptied row target, never the editor.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Notice.h"
#include "QueryCondition.h"
#include "atlwtl/dialogresize.h"
#include "comboboxwrapper.h"
#include "editwrapper.h"
#include "listctrlwrapperex.h"
#include "listviewdata.h"
#include "modlessdlg.h"
#include "noticeplan.h"
#include "querynoticedlg.h"
#include "resource.h"
#include "servertree.h"
#include "templatedlg.h"

class CAddNoticeDlg : public CModlessDlg<CAddNoticeDlg>, public CDialogResize<CAddNoticeDlg> {
 public:
  enum { IDD = IDD_ADDNOTICE };
  static const int kMaxContentBytes = 248;
  static const char* const kPlanColumns[10];

  explicit CAddNoticeDlg(int gameId);
  ~CAddNoticeDlg() override;

  BEGIN_MSG_MAP(CAddNoticeDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_NOTICE_FILTER, OnApplyFilter)
    MESSAGE_HANDLER(WM_LIST_PARENT_CMD, OnShowFilter)
    MESSAGE_HANDLER(WM_NOTICE_ROWS, OnRowsArrived)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_NOTICE_WAITING, OnGetNoticePlan)
    COMMAND_ID_HANDLER(IDC_NOTICE_PREVIEW, OnPreview)
    COMMAND_ID_HANDLER(IDC_NOTICE_RUNNING, OnGetRunningNotices)
    COMMAND_ID_HANDLER(IDC_NOTICE_DELETEALL, OnDeleteAll)
    COMMAND_ID_HANDLER(IDC_NOTICE_DELETE, OnDeleteSelected)
    COMMAND_ID_HANDLER(IDC_NOTICE_TEMPLATES, OnShowTemplates)
    COMMAND_ID_HANDLER(IDC_NOTICE_ALLCOUNTRIES, OnSelectAllCountries)
    COMMAND_CODE_HANDLER(BN_CLICKED, OnButtonClicked)
    COMMAND_CODE_HANDLER(CBN_SELCHANGE, OnComboSelChange)
    COMMAND_CODE_HANDLER(CBN_EDITCHANGE, OnComboEditChange)
    NOTIFY_CODE_HANDLER(DTN_DATETIMECHANGE, OnDateTimeChange)
    NOTIFY_CODE_HANDLER(NM_DBLCLK, OnPlanDblClick)
    CHAIN_MSG_MAP(CDialogResize<CAddNoticeDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CAddNoticeDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CAddNoticeDlg)
    DLGRESIZE_CONTROL(IDC_NOTICE_PLANS, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_WAITING, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_RUNNING, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_DELETE, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_DELETEALL, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_PREVIEW, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  // Validates the form and stores servers, content, times, countries, count
  // and interval; false (after its message) at the first failure.
  bool CheckInput();
  // Dispatch thread: one row of a plan reply (an empty notice ends an empty
  // reply). True when a row was added.
  bool OnNoticeRow(const Notice& notice);
  // Removes the notices of these list rows, then the rows.
  void RemoveSelected(const std::vector<int>& rows);
  // The visitor of the server tree's walk.
  void CollectCheckedServer(HTREEITEM item);

  // The confirmation text of a publication of the stored form.
  std::string BuildConfirmation();
  // The data model behind the plan list (tests read it).
  CListViewData& PlanData() { return m_plan.Data(); }
  CServerTree& ServerTree() { return m_serverTree; }

  // The stored form (filled by CheckInput and the pickers).
  const int m_gameId;
  int m_count = 0;
  int m_interval = 0;
  std::vector<int> m_servers;
  std::string m_content;
  time_t m_startTime = 0;
  time_t m_stopTime = 0;
  std::vector<int> m_countries;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnApplyFilter(UINT, WPARAM, LPARAM lParam, BOOL&);
  LRESULT OnShowFilter(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnRowsArrived(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnGetNoticePlan(WORD, WORD, HWND, BOOL&);
  LRESULT OnPreview(WORD, WORD, HWND, BOOL&);
  LRESULT OnGetRunningNotices(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteAll(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteSelected(WORD, WORD, HWND, BOOL&);
  LRESULT OnShowTemplates(WORD, WORD, HWND, BOOL&);
  LRESULT OnSelectAllCountries(WORD, WORD, HWND, BOOL&);
  LRESULT OnButtonClicked(WORD, WORD id, HWND, BOOL& handled);
  LRESULT OnComboSelChange(WORD, WORD id, HWND, BOOL& handled);
  LRESULT OnComboEditChange(WORD, WORD id, HWND, BOOL& handled);
  LRESULT OnDateTimeChange(int, LPNMHDR hdr, BOOL& handled);
  LRESULT OnPlanDblClick(int, LPNMHDR hdr, BOOL& handled);

  bool CreateCountryBoxes();
  void RunPlanQuery(int state);
  void Message(const std::string& text);
  std::string CountryName(int id) const;
  std::string ZoneName(int zone) const;
  // The model's cell of the row by column title.
  std::string PlanCell(int row, const std::string& title) { return m_plan.Cell(row, title); }
  int GetRowNoticeId(int row) { return m_plan.NoticeId(row); }

  // Count and interval.
  unsigned Minutes() const;
  void ReadPickers();
  void OnPickerChanged();  // the table's rows for a changed picker
  void CountModeUpdate();
  void IntervalModeUpdate();
  // A count above M: the box shows (or with `select` selects) M, or selects
  // 1 when M is 0; the count that holds.
  unsigned FitCount(unsigned c, unsigned m, bool select);
  // The count box for interval i: M / i + 1, or "1" selected when i is 0.
  void ShowCountFor(unsigned i, unsigned m);
  int ComboNumber(int id);
  void ShowNumber(int id, long long value);
  void SelectValue(int id, long long value);
  time_t PickerTime(int id);
  void SetPickerTime(int id, time_t t);
  bool IsCountMode() { return IsDlgButtonChecked(IDC_NOTICE_COUNT_MODE) == BST_CHECKED; }

  CServerTree m_serverTree;
  CEditWrapper m_content_edit;
  NoticeTemplatePicker m_templatePicker;
  NoticePlan m_plan;
  CComboBoxWrapper m_intervalBox;
  CComboBoxWrapper m_countBox;
  std::map<int, std::string> m_countryNames;  // the game's countries, read at opening
  HFONT m_countryFont = nullptr;              // owned
  int m_updating = 0;                         // >0 while the editor changes its own controls
};
