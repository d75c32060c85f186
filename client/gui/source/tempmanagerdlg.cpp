/*
 * Gathers six template pages of one game under a single tab control. Each page is created as a
 * window of its own, turned into a borderless child by AttachPage and then added as a tab, in a
 * different order from that of creation. A page that could not be created is logged and gets no
 * tab, so the manager still opens with the others.
 */
#include "tempmanagerdlg.h"

#include "TxtLog.h"
#include "dialogsetup.h"

CTempManagerDlg::CTempManagerDlg(int gameId)
    : m_noticePage(gameId),
      m_chatPage(gameId),
      m_batchReplyPage(gameId),
      m_monitorSetPage(gameId),
      m_reportSetPage(gameId),
      m_punishPage(gameId) {
  // The pages are parts of the manager: their windows going deletes nothing.
  for (int32_t* state : {&m_noticePage.m_deleteState, &m_chatPage.m_deleteState, &m_batchReplyPage.m_deleteState,
                         &m_monitorSetPage.m_deleteState, &m_reportSetPage.m_deleteState, &m_punishPage.m_deleteState})
    *state = 0;
  m_reportSetPage.SetReportMode(true);
}

void CTempManagerDlg::AttachPage(CWindow page, bool showSave) {
  if (page.m_hWnd == nullptr) {
    TxtLogBase::Logf(6, "template manager: a page could not be created (%lu)\n",
                     static_cast<unsigned long>(::GetLastError()));
    return;
  }
  // A page has no frame of its own: the tab control frames it.
  page.ModifyStyle(WS_POPUP | WS_VISIBLE | WS_BORDER | WS_SYSMENU | WS_THICKFRAME, WS_CHILD, SWP_FRAMECHANGED);
  ::SetParent(page, m_hWnd);
  // Inside the manager a page shows neither its own OK nor Cancel; pages attached with showSave
  // get their apply button shown.
  CWindow(page.GetDlgItem(IDOK)).ShowWindow(SW_HIDE);
  CWindow(page.GetDlgItem(IDCANCEL)).ShowWindow(SW_HIDE);
  if (showSave) CWindow(page.GetDlgItem(IDC_CHATSET_APPLY)).ShowWindow(SW_SHOW);
}

LRESULT CTempManagerDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd, false);
  m_tab.SubclassWindow(GetDlgItem(IDC_TEMPMANAGER_TAB));
  ::SetParent(m_tab, m_hWnd);
  AttachPage(m_noticePage.Create(m_hWnd), false);
  AttachPage(m_chatPage.Create(m_hWnd), false);
  AttachPage(m_batchReplyPage.Create(m_hWnd), false);
  AttachPage(m_monitorSetPage.Create(m_hWnd), true);
  AttachPage(m_reportSetPage.Create(m_hWnd), true);
  AttachPage(m_punishPage.Create(m_hWnd), true);
  // The pages lie on the tab control: it draws beneath them.
  m_tab.SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const struct {
    const char* title;
    HWND page;
  } tabs[] = {{"公告模板", m_noticePage}, {"监控模板", m_monitorSetPage}, {"处罚模板", m_punishPage},
              {"聊天模板", m_chatPage},   {"玩家举报模板", m_reportSetPage}, {"在线答疑模板", m_batchReplyPage}};
  // Stays true until a tab is really added: if the notice page is missing, the monitor page is the
  // one added with true, so one tab still gets the flag.
  bool first = true;
  for (const auto& tab : tabs) {
    if (tab.page == nullptr) continue;
    m_tab.AddTab(tab.title, tab.page, first);
    first = false;
  }
  return TRUE;
}

LRESULT CTempManagerDlg::OnClose(WORD, WORD, HWND, BOOL&) {
  CloseDialog(0);
  return 0;
}
