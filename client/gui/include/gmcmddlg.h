// CGmCmdDlg: the GM command console (template 275). The GM types a command,
// ticks servers and runs the command on each (128/15); each server's answer
// (128/7) becomes a line of the result list. Command templates live in
// CmdTemp.ini. One per process; closing only hides it.
//
// Threads: everything on the user-interface thread except the reply handler,
// which the game's GmCmdManager calls on the command client's dispatch
// thread: it only queues the line in the shared ReplySink and posts to the
// window, so it never waits for the user-interface thread. The console
// withdraws its handler when it is deleted, when that is still the one set.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GmNetClient.h"
#include "dialogsink.h"
#include "gamecommands.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "resource.h"
#include "servertree.h"

class CGmCmdDlg : public CModlessDlg<CGmCmdDlg> {
 public:
  enum { IDD = IDD_GMCMD };
  // Posted by the reply handler: lines wait in the sink.
  static const UINT WM_GMCMD_LINES = WM_APP + 0x3B0;
  static const int kResultTop = 305;    // pixels from the client area's top
  static const int kResultMargin = 7;   // left, right and bottom
  static const int kSplitBottom = 300;  // tree and templates above the results
  static const int kFullBottom = 455;   // tree and templates without results

  explicit CGmCmdDlg(int gameId);
  ~CGmCmdDlg() override;

  // The process's console (created with `gameId` when there is none), shown
  // and switched to `gameId`; null when its window cannot be created.
  static CGmCmdDlg* Open(int gameId);
  static CGmCmdDlg* Instance() { return s_instance; }

  BEGIN_MSG_MAP(CGmCmdDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    MESSAGE_HANDLER(WM_GMCMD_LINES, OnLines)
    COMMAND_ID_HANDLER(IDOK, OnExecute)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    COMMAND_ID_HANDLER(IDC_GMCMD_ADDTEMPLATE, OnAddTemplate)
    COMMAND_ID_HANDLER(IDC_GMCMD_DELTEMPLATE, OnDeleteTemplate)
    NOTIFY_HANDLER(IDC_GMCMD_TEMPLATES, NM_CLICK, OnTemplateClick)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CGmCmdDlg>)
  END_MSG_MAP()

  // Serves `gameId` from now on: caption, connection, names and records; a
  // different game's servers replace the tree's.
  void SetGameId(int gameId);
  // Collects the ticked servers and the trimmed command; false (after its
  // message) when either is missing.
  bool CheckInput();
  // The reply handler's work (dispatch thread): true when the line is shown.
  bool OnLogReply(const CmdPtr& cmd);

  // Where the commands go from now on, whatever the game.
  void SetSender(CmdSender sender) {
    m_send = std::move(sender);
    m_ownSender = false;
  }
  CServerTree& ServerTree() { return *m_serverTree; }
  int GetGameId() const { return m_gameId; }

  std::string m_command;       // the last validated command
  std::vector<int> m_servers;  // the picked zone numbers

 private:
  static CGmCmdDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  // What the reply handler reaches.
  struct ReplySink : DialogSink<CGmCmdDlg> {
    int gameId = 0;                 // guarded by lock
    std::deque<std::string> lines;  // guarded by lock
  };

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowWindow(UINT, WPARAM show, LPARAM, BOOL& handled);
  LRESULT OnLines(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnExecute(WORD, WORD, HWND, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  LRESULT OnAddTemplate(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteTemplate(WORD, WORD, HWND, BOOL&);
  LRESULT OnTemplateClick(int, LPNMHDR hdr, BOOL&);

  void SetCaption();
  void AttachTree();
  // Moves the bottom edge of the tree and the template list to `bottom`.
  void SetListBottom(int bottom);
  void WriteTemplates();
  std::string TemplateFile() const;

  int m_gameId;
  std::string m_baseTitle;
  std::unique_ptr<CServerTree> m_serverTree;
  CListCtrlWrapper m_templates;
  std::shared_ptr<ReplySink> m_sink;
  CmdSender m_send;
  bool m_ownSender = true;  // m_send follows the game
};
