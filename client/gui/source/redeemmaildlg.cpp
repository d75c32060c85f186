/*
 * Sends one redeem mail text to each server checked in a tree. OnSend collects the servers, checks
 * the input and then sends one command per zone through m_send. Closing only hides the window.
 */
#include "redeemmaildlg.h"

#include <cstring>

#include "KestroCommand.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "processdialog.h"

CRedeemMailDlg::CRedeemMailDlg(int gameId)
    : m_gameId(gameId), m_serverTree(gameId), m_send(GameCommandSender(gameId)) {}

CRedeemMailDlg* CRedeemMailDlg::s_instance = nullptr;

CRedeemMailDlg::~CRedeemMailDlg() = default;

CRedeemMailDlg* CRedeemMailDlg::Open(int gameId) { return ShowProcessDialog(s_instance, gameId); }

LRESULT CRedeemMailDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  AttachCheckTree(m_serverTree, GetDlgItem(IDC_REDEEM_SERVERS));
  CenterWindow(GetParent());
  return TRUE;
}

LRESULT CRedeemMailDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CRedeemMailDlg::OnSend(WORD, WORD, HWND, BOOL&) {
  // Filled anew on each send, so servers unchecked since the last one are not kept.
  m_servers.clear();
  m_serverTree.GetCheckedServers(m_serverTree.Tree().GetRootItem(), m_serverTree.CollectingVisitor(&m_servers));
  if (m_servers.empty()) {
    ShowMessageBox(m_hWnd, "请选择发送服务器.", "", MB_OK);
    return 0;
  }
  const std::string text = GetDlgItemText(IDC_REDEEM_TEXT);
  // The limit counts bytes, not characters, and must not exceed the size of cmd.content, because
  // the memcpy below has no check of its own.
  if (text.size() > kMaxTextBytes) {
    ShowMessageBox(m_hWnd, "信息内容太长", "", MB_OK);
    return 0;
  }
  Cmd::Kestro::t_ZoneRedeem_Kestro cmd;
  CopyTextToField(cmd.gmName, sizeof cmd.gmName, GameGmName(m_gameId));
  std::memcpy(cmd.content, text.data(), text.size());  // fits: at most 1023 bytes, the rest is zero
  // Name and text are the same for all servers; only the zone changes between sends, so one
  // command is reused.
  for (int zone : m_servers) {
    cmd.zone = GameZoneByNumber(m_gameId, zone);
    if (m_send) m_send(&cmd, sizeof cmd);  // a failed send is not reported; the others still go
  }
  return 0;
}
