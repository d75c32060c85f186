// The online monitor: CPlayerOnlineMonitorDlg (template 248) watches up to
// ten players by name, asks for their online state every ten minutes while
// monitoring and announces a player who comes online in one of its ten
// CPlayerOnlinePopDlg pop-ups (template 247), stacked above the task bar.
// One monitor per process, created on first use; Cancel and WM_CLOSE hide it.
//
// Threads: the windows on the user-interface thread. The query manager calls
// the online handler on the command client's dispatch thread; it reaches the
// monitor through the shared sink, whose lock is the monitor's lock (it
// guards the watch table, the queued icon changes and the taking of
// pop-ups). The handler only posts: the text to a pop-up (message 2134), the
// icon changes to the monitor. The user-interface thread holds the lock only
// around the table, never across a box, a modal dialog or a send. A destroyed
// monitor withdraws the online handler while it is still its own.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SlideBehavior.h"
#include "atlwtl/dialogresize.h"
#include "dialogsetup.h"
#include "dialogsink.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "resource.h"

// Posted to a pop-up: lParam is a text (malloc) that the pop-up takes over
// and frees; null does nothing.
#define WM_ONLINE_POP_TEXT 2134

class CPlayerOnlinePopDlg : public CModlessDlg<CPlayerOnlinePopDlg>, public CSlideBehavior<CPlayerOnlinePopDlg> {
 public:
  enum { IDD = IDD_ONLINEPOP };
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 80;

  // Kept by its monitor (delete state 0); `place` is its screen rectangle.
  explicit CPlayerOnlinePopDlg(const RECT& place);

  // Creates the hidden window without owner; false when it cannot be made.
  bool CreateHidden();
  // Any thread, under the monitor's lock: takes the pop-up for a text on
  // its way when it is hidden and not taken yet. It stays taken until it
  // hides again.
  bool Take();
  void Release() { m_taken = false; }
  bool IsTaken() const { return m_taken; }

  BEGIN_MSG_MAP(CPlayerOnlinePopDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ONLINE_POP_TEXT, OnText)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDOK, OnSlideAway)
    COMMAND_ID_HANDLER(IDCANCEL, OnSlideAway)
    CHAIN_MSG_MAP(CModlessDlg<CPlayerOnlinePopDlg>)
  END_MSG_MAP()

  // Hides the pop-up (no animation) and makes it free again.
  void Hide();

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnText(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSlideAway(WORD, WORD, HWND, BOOL&);

  RECT m_place;
  std::atomic<bool> m_taken{false};
};

class CPlayerOnlineMonitorDlg : public CModlessDlg<CPlayerOnlineMonitorDlg>,
                                public CDialogResize<CPlayerOnlineMonitorDlg> {
 public:
  enum { IDD = IDD_ONLINEMONITOR };
  static constexpr UINT_PTR kTimerId = 1982;
  static constexpr UINT kPollMs = 600000;
  static constexpr std::size_t kMaxPlayers = 10;
  static constexpr int kPopups = 10;
  // Posted by the online handler: icon changes wait in the sink.
  static constexpr UINT WM_ONLINE_ICONS = WM_APP + 0x3D1;
  // Images of the player list.
  static constexpr int kOnlineImage = 0;
  static constexpr int kOfflineImage = 1;

  explicit CPlayerOnlineMonitorDlg(int gameId);
  ~CPlayerOnlineMonitorDlg() override;

  // The process's monitor (created with `gameId` when there is none), shown
  // and switched to `gameId`; null when its window cannot be created.
  static CPlayerOnlineMonitorDlg* Open(int gameId);
  static CPlayerOnlineMonitorDlg* Instance() { return s_instance; }
  // The rectangle of pop-up 0: right edge at the task bar's right edge,
  // bottom edge at its top (an empty task bar at the origin when none).
  static RECT PopupRect();

  BEGIN_MSG_MAP(CPlayerOnlineMonitorDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_ONLINE_ICONS, OnIcons)
    COMMAND_ID_HANDLER(IDC_ONLINEMON_ADD, OnAddPlayer)
    COMMAND_ID_HANDLER(IDC_ONLINEMON_REMOVE, OnRemovePlayer)
    COMMAND_ID_HANDLER(IDOK, OnStartStop)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    CHAIN_MSG_MAP(CDialogResize<CPlayerOnlineMonitorDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CPlayerOnlineMonitorDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CPlayerOnlineMonitorDlg)
    DLGRESIZE_CONTROL(IDC_ONLINEMON_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_ONLINEMON_ADD, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_ONLINEMON_REMOVE, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  // Stores the game and titles the window with its name.
  void SetGameId(int gameId);
  int GetGameId() const { return m_gameId; }
  bool IsMonitoring() const { return m_monitoring; }
  // Asks for the online state of every watched player, in name order.
  void Poll();
  // The online handler's work (dispatch thread, the sink's lock held).
  void OnOnline(bool online, const std::string& name, const std::string& server);
  // Pop-up `index` (0 at the bottom); null outside 0..9 or before the window.
  CPlayerOnlinePopDlg* Popup(int index) const;
  // A copy of the watch table (name, last known online flag).
  std::map<std::string, bool> WatchTable() const;

 private:
  struct Sink : DialogSink<CPlayerOnlineMonitorDlg> {
    std::map<std::string, bool> watch;                 // guarded by lock
    std::deque<std::pair<std::string, bool>> icons;    // guarded by lock
  };

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnIcons(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnAddPlayer(WORD, WORD, HWND, BOOL&);
  LRESULT OnRemovePlayer(WORD, WORD, HWND, BOOL&);
  LRESULT OnStartStop(WORD, WORD, HWND, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  void Start();
  void Stop();
  // Gives the text to the first free pop-up (sink's lock held); dropped
  // when none is free.
  void Announce(const std::string& text);
  // The first row whose text is `name`; -1 when none.
  int FindRow(const std::string& name) const;
  void WithdrawHandlers();

  static CPlayerOnlineMonitorDlg* s_instance;  // not owned: its slot (SetSlot), emptied when it is released

  int m_gameId;
  bool m_monitoring = false;
  std::string m_baseTitle;
  CListCtrlWrapper m_list;
  ImageListPtr m_images;  // the list shares it
  std::vector<OwnedModeless<CPlayerOnlinePopDlg>> m_popups;  // created with the window, bottom first
  std::set<int> m_handlerGames;  // the games whose query manager got our handler
  std::shared_ptr<Sink> m_sink;
};
