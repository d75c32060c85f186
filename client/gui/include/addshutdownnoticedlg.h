// CAddShutdownNoticeDlg: the shutdown notice editor (template 242). A GM
// ticks servers, sets the shutdown time (game 35 also an end time, some
// games a send time) and the text, and publishes one shutdown notice
// (128/21, type 1) per server unless a server already has one listed; the
// plan list shows the pending shutdown notices and deletes them.
//
// Threads: as the ordinary notice editor (addnoticedlg.h): only the row
// handler runs on the dispatch thread, appending to the plan's model.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <ctime>
#include <string>
#include <vector>

#include "atlwtl/dialogresize.h"
#include "editwrapper.h"
#include "modlessdlg.h"
#include "noticeplan.h"
#include "querynoticedlg.h"
#include "resource.h"
#include "servertree.h"
#include "templatedlg.h"

class CAddShutdownNoticeDlg : public CModlessDlg<CAddShutdownNoticeDlg>,
                              public CDialogResize<CAddShutdownNoticeDlg> {
 public:
  enum { IDD = IDD_ADDSHUTDOWNNOTICE };
  static const int kMaxContentBytes = 248;
  // The game whose shutdown notices have an end time.
  static const int kEndTimeGame = 35;
  // Whether the game's shutdown notices have a send time.
  static bool HasSendTime(int gameId);

  explicit CAddShutdownNoticeDlg(int gameId);
  ~CAddShutdownNoticeDlg() override;

  BEGIN_MSG_MAP(CAddShutdownNoticeDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_NOTICE_FILTER, OnApplyFilter)
    MESSAGE_HANDLER(WM_LIST_PARENT_CMD, OnShowFilter)
    MESSAGE_HANDLER(WM_NOTICE_ROWS, OnRowsArrived)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_SHUTDOWN_QUERY, OnGetNoticePlan)
    COMMAND_ID_HANDLER(IDC_NOTICE_PREVIEW, OnPreview)
    COMMAND_ID_HANDLER(IDC_NOTICE_DELETEALL, OnDeleteAll)
    COMMAND_ID_HANDLER(IDC_NOTICE_DELETE, OnDeleteSelected)
    COMMAND_ID_HANDLER(IDC_NOTICE_TEMPLATES, OnShowTemplates)
    NOTIFY_CODE_HANDLER(DTN_DATETIMECHANGE, OnDateTimeChange)
    NOTIFY_CODE_HANDLER(NM_DBLCLK, OnPlanDblClick)
    CHAIN_MSG_MAP(CDialogResize<CAddShutdownNoticeDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CAddShutdownNoticeDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CAddShutdownNoticeDlg)
    DLGRESIZE_CONTROL(IDC_NOTICE_PLANS, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_SHUTDOWN_QUERY, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_DELETE, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_DELETEALL, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_PREVIEW, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  // Validates servers, content, times and duplicates; false after its message.
  bool CheckInput();
  // Dispatch thread: one row of a plan reply (an empty notice ends an empty
  // reply). True when a row was added.
  bool OnNoticeRow(const Notice& notice);
  void RemoveSelected(const std::vector<int>& rows);
  std::string BuildConfirmation();
  NoticePlan& Plan() { return m_plan; }
  CServerTree& ServerTree() { return m_serverTree; }

  const int m_gameId;
  std::vector<int> m_servers;
  std::string m_content;
  time_t m_shutdownTime = 0;
  time_t m_endTime = 0;  // game 35 only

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
  LRESULT OnDeleteAll(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteSelected(WORD, WORD, HWND, BOOL&);
  LRESULT OnShowTemplates(WORD, WORD, HWND, BOOL&);
  LRESULT OnDateTimeChange(int, LPNMHDR hdr, BOOL& handled);
  LRESULT OnPlanDblClick(int, LPNMHDR hdr, BOOL& handled);

  void Message(const std::string& text);
  void SetPicker(int id, time_t t);

  CServerTree m_serverTree;
  CEditWrapper m_content_edit;
  NoticeTemplatePicker m_templatePicker;
  NoticePlan m_plan;
  int m_updating = 0;  // >0 while the editor changes its own controls
};
