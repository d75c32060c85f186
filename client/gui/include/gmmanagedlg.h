// CGmManageDlg: the GM account page (template 269). A link to the GM
// account web application ("user_manage_url" of config.xml; no target when
// that is empty) and two buttons that tell every connected client to reload
// GM rights (128/28) or GM attributes (128/29). One per process; Cancel and
// the close box only hide it.
//
// Threads: the user-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include "atlwtl/hyperlink.h"
#include "gamecommands.h"
#include "modlessdlg.h"
#include "resource.h"

class CGmManageDlg : public CModlessDlg<CGmManageDlg> {
 public:
  enum { IDD = IDD_GMMANAGE };

  explicit CGmManageDlg(int gameId);
  ~CGmManageDlg() override;

  // The process's page (created with `gameId` when there is none), shown
  // and switched to `gameId`; null when its window cannot be created.
  static CGmManageDlg* Open(int gameId);
  static CGmManageDlg* Instance() { return s_instance; }

  BEGIN_MSG_MAP(CGmManageDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDC_GMMANAGE_RELOADPRIV, OnReloadPrivileges)
    COMMAND_ID_HANDLER(IDC_GMMANAGE_RELOADATTR, OnReloadAttributes)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    CHAIN_MSG_MAP(CModlessDlg<CGmManageDlg>)
  END_MSG_MAP()

  void SetGameId(int gameId) { m_gameId = gameId; }
  int GetGameId() const { return m_gameId; }
  // Where the notices go; empty (the default): the current game's command
  // connection at the time of the press.
  void SetSender(CmdSender sender) { m_send = std::move(sender); }
  // The link of control 1208 (its target is the configured address).
  const CHyperLink& Link() const { return m_link; }

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnReloadPrivileges(WORD, WORD, HWND, BOOL&);
  LRESULT OnReloadAttributes(WORD, WORD, HWND, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  // Sends a bare header; a failed send is not reported.
  void SendNotice(const void* cmd, std::size_t length);

  static CGmManageDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  int m_gameId;
  CmdSender m_send;
  CHyperLink m_link;
};
