// The notice log query CQueryNoticeLogDlg and the notice editors' filter
// CQueryNoticeFilterDlg, on one template (244): times, country, server, GM
// and content make a NoticeCondition. The log dialog sends it as a log
// query (the answer goes to the spreadsheet, sheet "公告日志" or
// "已删除公告"); the filter dialog hands it to the editor that opened it
// last with WM_NOTICE_FILTER, sent.
//
// User-interface thread only. The log dialog is new per use and deletes
// itself when closed; each editor kind keeps one filter dialog for the
// process, which only hides and is destroyed by the close-all message.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include "QueryCondition.h"
#include "modlessdlg.h"
#include "resource.h"

// Sent (SendMessage) by the notice filter dialog: lParam a NoticeCondition*
// valid during the call.
#define WM_NOTICE_FILTER 2022

class CQueryNoticeFilterDlg : public CModlessDlg<CQueryNoticeFilterDlg> {
 public:
  enum { IDD = IDD_QUERYNOTICE };
  // The editor kinds, each with a filter dialog of its own.
  enum Kind { kOrdinary = 0, kImportant = 1, kShutdown = 2, kKinds = 3 };

  explicit CQueryNoticeFilterDlg(int gameId);
  ~CQueryNoticeFilterDlg() override;

  // The kind's filter dialog (created on first use with this game id) takes
  // `notify` as its receiver and is shown. False when it cannot be shown.
  static bool ShowFor(int kind, int gameId, HWND notify);
  // The kind's filter dialog; null before its first use or after close-all.
  static CQueryNoticeFilterDlg* Of(int kind);

  BEGIN_MSG_MAP(CQueryNoticeFilterDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CModlessDlg<CQueryNoticeFilterDlg>)
  END_MSG_MAP()

  HWND m_notify = nullptr;  // not owned: the editor that opened it last
  const int m_gameId;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  int m_kind = -1;  // the slot that holds it
};

class CQueryNoticeLogDlg : public CModlessDlg<CQueryNoticeLogDlg> {
 public:
  enum { IDD = IDD_QUERYNOTICE };

  explicit CQueryNoticeLogDlg(int gameId);

  BEGIN_MSG_MAP(CQueryNoticeLogDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_RANGE_HANDLER(IDC_QNOTICE_NORMAL, IDC_QNOTICE_SHUTDOWN, OnKindClicked)
    CHAIN_MSG_MAP(CModlessDlg<CQueryNoticeLogDlg>)
  END_MSG_MAP()

  const int m_gameId;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnKindClicked(WORD, WORD id, HWND, BOOL&);

  std::string m_baseTitle;
  int m_lastKind = IDC_QNOTICE_NORMAL;  // the kind option last clicked
};
