// CRedeemMailDlg: the redeem mail dialog (template 279). The GM ticks
// servers and sends one zone redeem command (128/43) with a text of up to
// 1023 bytes to each. One per process; it keeps the game it was made for,
// and closing only hides it.
//
// Threads: the user-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "gamecommands.h"
#include "modlessdlg.h"
#include "resource.h"
#include "servertree.h"

class CRedeemMailDlg : public CModlessDlg<CRedeemMailDlg> {
 public:
  enum { IDD = IDD_REDEEMMAIL };
  static const std::size_t kMaxTextBytes = 1023;

  explicit CRedeemMailDlg(int gameId);
  ~CRedeemMailDlg() override;

  // The process's dialog, shown; created with `gameId` when there is none
  // and kept on that game. Null when its window cannot be created.
  static CRedeemMailDlg* Open(int gameId);
  static CRedeemMailDlg* Instance() { return s_instance; }

  BEGIN_MSG_MAP(CRedeemMailDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_CREATE, OnIgnored)
    MESSAGE_HANDLER(WM_SIZE, OnIgnored)
    COMMAND_ID_HANDLER(IDOK, OnSend)
    CHAIN_MSG_MAP(CModlessDlg<CRedeemMailDlg>)
  END_MSG_MAP()

  // Where the commands go; the game's command connection by default.
  void SetSender(CmdSender sender) { m_send = std::move(sender); }
  CServerTree& ServerTree() { return m_serverTree; }

  const int m_gameId;
  std::vector<int> m_servers;  // the picked zone numbers of the last send

 private:
  static CRedeemMailDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnIgnored(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
  LRESULT OnSend(WORD, WORD, HWND, BOOL&);

  CServerTree m_serverTree;
  CmdSender m_send;
};
