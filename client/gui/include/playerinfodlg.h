// CPlayerInfoDlg: the roles of a game account with their servers and online
// states (template 276). One per process, created on first use; Cancel and
// WM_CLOSE hide it.
//
// Threads: the window on the user-interface thread. The query manager calls
// the role handler on the command client's dispatch thread: it queues the
// row in the shared sink and posts to the window, which inserts the rows. A
// destroyed dialog withdraws the role handler while it is still its own.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <memory>
#include <set>
#include <string>

#include "atlwtl/dialogresize.h"
#include "dialogsink.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "resource.h"

class CPlayerInfoDlg : public CModlessDlg<CPlayerInfoDlg>, public CDialogResize<CPlayerInfoDlg> {
 public:
  enum { IDD = IDD_PLAYERINFO };
  // Posted by the role handler: rows wait in the sink.
  static constexpr UINT WM_PLAYERINFO_ROWS = WM_APP + 0x3D0;

  explicit CPlayerInfoDlg(int gameId);
  ~CPlayerInfoDlg() override;

  // The process's dialog (created with `gameId` when there is none), shown
  // and switched to `gameId`; null when its window cannot be created.
  static CPlayerInfoDlg* Open(int gameId);
  static CPlayerInfoDlg* Instance() { return s_instance; }

  BEGIN_MSG_MAP(CPlayerInfoDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_PLAYERINFO_ROWS, OnRows)
    COMMAND_ID_HANDLER(IDC_PLAYERINFO_QUERY, OnQuery)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    CHAIN_MSG_MAP(CDialogResize<CPlayerInfoDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CPlayerInfoDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CPlayerInfoDlg)
    DLGRESIZE_CONTROL(IDC_PLAYERINFO_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
  END_DLGRESIZE_MAP()

  // Later queries go to this game; the title keeps the first game's name.
  void SetGameId(int gameId) { m_gameId = gameId; }
  int GetGameId() const { return m_gameId; }
  // The role handler's work (dispatch thread, the sink's lock held): queues
  // a row for the top of the list.
  void AddRole(bool online, const std::string& server, const std::string& role);

 private:
  struct Role {
    bool online;
    std::string server, role;
  };
  struct Sink : DialogSink<CPlayerInfoDlg> {
    std::deque<Role> rows;  // guarded by lock
  };

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnRows(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnQuery(WORD, WORD, HWND, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  // Withdraws the role handler from the games it was given to, where still ours.
  void WithdrawHandlers();

  static CPlayerInfoDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  int m_gameId;
  std::set<int> m_handlerGames;  // the games whose query manager got our handler
  CListCtrlWrapper m_list;
  std::shared_ptr<Sink> m_sink;
};
