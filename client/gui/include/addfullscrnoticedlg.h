// CAddFullScrNoticeDlg: the full-screen notice editor (template 257). A GM
// ticks servers, sets one start time and the text, and publishes one
// full-screen notice (128/5, sent once) per server; the plain plan list
// shows the waiting full-screen notices, newest reply row on top, and
// deletes them.
//
// Threads: the row handler runs on the command client's dispatch thread: it
// queues a copy of the notice and posts to the window, which inserts the
// rows on the user-interface thread. Everything else runs on that thread.
// The editor withdraws its row target before it is deleted.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editwrapper.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "noticeplan.h"
#include "resource.h"
#include "servertree.h"
#include "templatedlg.h"

class CAddFullScrNoticeDlg : public CModlessDlg<CAddFullScrNoticeDlg> {
 public:
  enum { IDD = IDD_ADDFULLSCRNOTICE };
  static const int kMaxContentBytes = 248;

  explicit CAddFullScrNoticeDlg(int gameId);
  ~CAddFullScrNoticeDlg() override;

  BEGIN_MSG_MAP(CAddFullScrNoticeDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_NOTICE_ROWS, OnRowsArrived)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_NOTICE_WAITING, OnGetNoticePlan)
    COMMAND_ID_HANDLER(IDC_NOTICE_PREVIEW, OnPreview)
    COMMAND_ID_HANDLER(IDC_NOTICE_DELETEALL, OnDeleteAll)
    COMMAND_ID_HANDLER(IDC_NOTICE_DELETE, OnDeleteSelected)
    COMMAND_ID_HANDLER(IDC_NOTICE_TEMPLATES, OnShowTemplates)
    NOTIFY_CODE_HANDLER(DTN_DATETIMECHANGE, OnDateTimeChange)
    CHAIN_MSG_MAP(CModlessDlg<CAddFullScrNoticeDlg>)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

  // Validates servers, start and content; false after its message.
  bool CheckInput();
  // Dispatch thread: queues one reply row for the window.
  bool OnNoticeRow(const Notice& notice);
  void RemoveSelected(const std::vector<int>& rows);
  std::string BuildConfirmation();
  CListCtrlWrapper& PlanList() { return m_planList; }
  CServerTree& ServerTree() { return m_serverTree; }

  const int m_gameId;
  std::vector<int> m_servers;
  std::string m_content;
  time_t m_startTime = 0;

 private:
  // The row target with the rows that wait for the window.
  struct Rows : NoticeRowTarget {
    std::deque<Notice> pending;  // guarded by lock
  };

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnRowsArrived(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnGetNoticePlan(WORD, WORD, HWND, BOOL&);
  LRESULT OnPreview(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteAll(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteSelected(WORD, WORD, HWND, BOOL&);
  LRESULT OnShowTemplates(WORD, WORD, HWND, BOOL&);
  LRESULT OnDateTimeChange(int, LPNMHDR hdr, BOOL& handled);

  void InitPlanList();
  void Message(const std::string& text);

  CServerTree m_serverTree;
  CEditWrapper m_content_edit;
  NoticeTemplatePicker m_templatePicker;
  CListCtrlWrapper m_planList;
  HIMAGELIST m_images = nullptr;  // owned
  std::shared_ptr<Rows> m_rows;
  int m_updating = 0;  // >0 while the editor changes its own controls
};
