/*
 * Shows a small window with a link to the user management page and two buttons that ask the server
 * to reload GM privileges or GM attributes. Both buttons build an empty notice and pass it to
 * SendNotice(). Closing hides the window.
 */
#include "gmmanagedlg.h"

#include <string>

#include "GameAppManager.h"
#include "KestroCommand.h"
#include "dialogsetup.h"
#include "processdialog.h"

CGmManageDlg* CGmManageDlg::s_instance = nullptr;

CGmManageDlg::CGmManageDlg(int gameId) : m_gameId(gameId) {}

CGmManageDlg::~CGmManageDlg() = default;

CGmManageDlg* CGmManageDlg::Open(int gameId) { return ShowProcessDialogForGame(s_instance, gameId); }

LRESULT CGmManageDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  m_link.SubclassWindow(GetDlgItem(IDC_GMMANAGE_LINK));
  std::string url;
  // Without a config the address stays empty.
  if (auto config = GameAppManager::Instance().GetConfig()) config->GetUserManageUrl(url);
  m_link.SetHyperLink(url.c_str());  // empty: a link without a target
  return TRUE;
}

void CGmManageDlg::SendNotice(const void* cmd, std::size_t length) {
  // A sender set in m_send takes precedence; otherwise one is made for the game at each call. Its
  // result is not used.
  CmdSender send = m_send ? m_send : GameCommandSender(m_gameId);
  send(cmd, length);
}

LRESULT CGmManageDlg::OnReloadPrivileges(WORD, WORD, HWND, BOOL&) {
  const Cmd::Kestro::t_NoticeReloadPrivGM cmd;
  SendNotice(&cmd, sizeof cmd);
  return 0;
}

LRESULT CGmManageDlg::OnReloadAttributes(WORD, WORD, HWND, BOOL&) {
  const Cmd::Kestro::t_NoticeReloadAttrGM cmd;
  SendNotice(&cmd, sizeof cmd);
  return 0;
}

LRESULT CGmManageDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}
