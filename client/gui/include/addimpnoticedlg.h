// CAddImpNoticeDlg: the important notice editor (template 241). A GM ticks
// servers, sets the start time and a valid time in minutes (kept in step
// with the stop picker) and the text, and publishes one important notice
// (128/21, in pieces of 250 bytes for long texts) per server; the plan list
// shows the waiting or running important notices and deletes them.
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

class CAddImpNoticeDlg : public CModlessDlg<CAddImpNoticeDlg>, public CDialogResize<CAddImpNoticeDlg> {
 public:
  enum { IDD = IDD_ADDIMPNOTICE };
  static const int kMaxContentBytes = 799;

  explicit CAddImpNoticeDlg(int gameId);
  ~CAddImpNoticeDlg() override;

  BEGIN_MSG_MAP(CAddImpNoticeDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_NOTICE_FILTER, OnApplyFilter)
    MESSAGE_HANDLER(WM_LIST_PARENT_CMD, OnShowFilter)
    MESSAGE_HANDLER(WM_NOTICE_ROWS, OnRowsArrived)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_NOTICE_WAITING, OnGetNoticePlan)
    COMMAND_ID_HANDLER(IDC_NOTICE_PREVIEW, OnPreview)
    COMMAND_ID_HANDLER(IDC_IMPNOTICE_RUNNING, OnGetRunningNotices)
    COMMAND_ID_HANDLER(IDC_NOTICE_DELETEALL, OnDeleteAll)
    COMMAND_ID_HANDLER(IDC_NOTICE_DELETE, OnDeleteSelected)
    COMMAND_ID_HANDLER(IDC_NOTICE_TEMPLATES, OnShowTemplates)
    COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChange)
    NOTIFY_CODE_HANDLER(DTN_DATETIMECHANGE, OnDateTimeChange)
    NOTIFY_CODE_HANDLER(NM_DBLCLK, OnPlanDblClick)
    CHAIN_MSG_MAP(CDialogResize<CAddImpNoticeDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CAddImpNoticeDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CAddImpNoticeDlg)
    DLGRESIZE_CONTROL(IDC_NOTICE_PLANS, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_WAITING, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_IMPNOTICE_RUNNING, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_DELETE, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_DELETEALL, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_NOTICE_PREVIEW, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  // Validates servers, content, start and valid time; false after its message.
  bool CheckInput();
  // Dispatch thread: one row of a plan reply (an empty notice ends an empty
  // reply). True when a row was added.
  bool OnNoticeRow(const Notice& notice);
  // Removes the notices of these list rows, then the rows.
  void RemoveSelected(const std::vector<int>& rows);
  std::string BuildConfirmation();
  NoticePlan& Plan() { return m_plan; }
  CServerTree& ServerTree() { return m_serverTree; }

  const int m_gameId;
  std::vector<int> m_servers;
  std::string m_content;
  time_t m_startTime = 0;
  time_t m_stopTime = 0;
  int m_validTime = 0;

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
  LRESULT OnEditChange(WORD, WORD id, HWND, BOOL& handled);
  LRESULT OnDateTimeChange(int, LPNMHDR hdr, BOOL& handled);
  LRESULT OnPlanDblClick(int, LPNMHDR hdr, BOOL& handled);

  void RunPlanQuery(int state);
  void Message(const std::string& text);
  void ReadPickers();
  void SetPicker(int id, time_t t);

  CServerTree m_serverTree;
  CEditWrapper m_content_edit;
  NoticeTemplatePicker m_templatePicker;
  NoticePlan m_plan;
  int m_updating = 0;  // >0 while the editor changes its own controls
};
