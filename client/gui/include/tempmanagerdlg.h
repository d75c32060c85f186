// CTempManagerDlg: the template manager (template 253). One window per
// "templatemanage" command in which the GM maintains one game's template
// lists and the two monitors' sensitive-word settings, each on its own tab:
// "公告模板", "监控模板", "处罚模板", "聊天模板", "玩家举报模板",
// "在线答疑模板". The pages are members (delete state 0) and children of the
// manager; the manager deletes itself after its window is destroyed (OK,
// Cancel, the close box or the close-all message).
//
// User-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include "chatsetdlg.h"
#include "modlessdlg.h"
#include "resource.h"
#include "tabctrlwrapper.h"
#include "templatedlg.h"

class CTempManagerDlg : public CModlessDlg<CTempManagerDlg> {
 public:
  enum { IDD = IDD_TEMPMANAGER };

  explicit CTempManagerDlg(int gameId);

  BEGIN_MSG_MAP_EX(CTempManagerDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    CHAIN_MSG_MAP(CModlessDlg<CTempManagerDlg>)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

  // For the tests: the tabs and the pages.
  CTabCtrlWrapper& Tabs() { return m_tab; }
  CNoticeTmpDlg& NoticePage() { return m_noticePage; }
  CChatTmpDlg& ChatPage() { return m_chatPage; }
  CBatReplyTmpDlg& BatchReplyPage() { return m_batchReplyPage; }
  CChatSetDlg& MonitorSetPage() { return m_monitorSetPage; }
  CChatSetDlg& ReportSetPage() { return m_reportSetPage; }
  CPunishTmpDlg& PunishPage() { return m_punishPage; }

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(WORD, WORD, HWND, BOOL&);
  // Creates a page as a child of the manager without its OK and Cancel;
  // `showSave` shows control 1192.
  void AttachPage(CWindow page, bool showSave);

  CTabCtrlWrapper m_tab;
  CNoticeTmpDlg m_noticePage;
  CChatTmpDlg m_chatPage;
  CBatReplyTmpDlg m_batchReplyPage;
  CChatSetDlg m_monitorSetPage;
  CChatSetDlg m_reportSetPage;
  CPunishTmpDlg m_punishPage;
};
