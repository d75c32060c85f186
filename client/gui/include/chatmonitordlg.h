// CChatMonitorDlg: the chat monitor (template 207) in three modes: region
// (the lines of the chosen zones and channels), single-player (the same,
// restricted to watched players or a name pattern) and automatic (the lines
// of the automatic punishment filter, each offered to the automatic
// punishment). Newest line on top.
//
// The game's ChatManager calls Enqueue on the chat client's dispatch thread;
// Enqueue filters (Accept), queues the record and releases the semaphore.
// The monitor's worker thread waits on the semaphore and, once the refresh
// threshold is reached and the scroll is not paused, moves the queued
// records into the list; every list operation is sent to the window and
// runs on the user-interface thread.
//
// Threads: construction, the commands, the chosen zones and channels and
// the close on the user-interface thread; Enqueue/Accept on the dispatch
// thread; WorkerLoop/AddRow on the worker. The monitor lock guards what the
// member list says; it is never held while a window is called.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChatFilterManager.h"
#include "ChatRecord.h"
#include "Utility.h"
#include "atlwtl/dialogresize.h"
#include "dsockclass.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "monitorlistctrl.h"
#include "monitorparts.h"
#include "punishdlg.h"
#include "resource.h"
#include "serverchosedlg.h"

class CChatSetDlg;

// The name of a live monitor's semaphore: `prefix` and, in decimal, the next
// number of one process-wide counter (started at the tick count of its first
// use, raised atomically before each use). Every monitor of the process
// (chat, report, blog) takes its name here, so no two share a name and with
// it a count. Any thread.
std::string NextMonitorSemaphoreName(const char* prefix);
// Waits up to `timeoutMs` for `thread` to end while running the messages
// other threads send to this one (a worker's list operations); true when it
// ended. User-interface thread.
bool WaitAnsweringSentMessages(HANDLE thread, DWORD timeoutMs);

class CChatMonitorDlg : public CModlessDlg<CChatMonitorDlg>,
                        public CDialogResize<CChatMonitorDlg>,
                        public CServerChoiceOwner {
 public:
  enum { IDD = IDD_CHATMONITOR };
  // Mark rows: wParam low word the punishment kind, high word the low 16
  // bits of the duration in seconds.
  static constexpr UINT WM_MARK_ROWS = 1525;
  // Worker -> window (sent): wParam the rows to insert, in order
  // (const std::vector<PendingRow>*); lParam 1 when they end at a redraw
  // point of the threshold. The list does not repaint while rows go in.
  static constexpr UINT WM_MONITOR_ADDROWS = WM_APP + 0x3C0;
  // The list repaints at a redraw point, at most once per kRepaintSpacingMs:
  // a point sooner than that is painted by this timer, with any that pass
  // meanwhile, or by the first point after the spacing when the timer has not
  // come (sent rows go before timers); the list never shows a state between
  // two points.
  static constexpr UINT_PTR kRepaintTimer = 0x3C1;
  static constexpr DWORD kRepaintSpacingMs = 40;
  // The most rows the worker hands over in one message.
  static constexpr std::size_t kRowsPerMessage = 50;
  static constexpr int kPlainImage = 11;
  static constexpr LONG kMaxQueued = 100000;
  static constexpr DWORD kCloseWaitMs = 6000;
  static constexpr int kPlayerListWidth = 150;

  // Thresholds of the refresh drop-down, by index.
  static const int kThresholds[5];
  // Column titles and widths of the main list, in order.
  static const char* const kColumns[6];

  CChatMonitorDlg(int gameId, int observerId, std::uint8_t automatic, std::uint8_t single);
  ~CChatMonitorDlg() override;

  BEGIN_MSG_MAP(CChatMonitorDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CLOSE, OnCloseBox)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_MARK_ROWS, OnMarkRows)
    MESSAGE_HANDLER(WM_MONITOR_ADDROWS, OnAddRowsMessage)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    COMMAND_ID_HANDLER(IDC_CHATMON_PUNISH, OnPunish)
    COMMAND_ID_HANDLER(IDC_CHATMON_TALK, OnChatWithPlayer)
    COMMAND_ID_HANDLER(IDC_CHATMON_GUIDE, OnGuidePlayer)
    COMMAND_ID_HANDLER(IDC_CHATMON_PAUSE, OnPauseScroll)
    COMMAND_ID_HANDLER(IDC_CHATMON_SHOWALL, OnShowAllToggle)
    COMMAND_ID_HANDLER(IDC_CHATMON_CLEAR, OnClearAll)
    COMMAND_ID_HANDLER(IDC_CHATMON_HIGHLIGHT, OnHighlight)
    COMMAND_ID_HANDLER(IDC_CHATMON_SETTINGS, OnSettings)
    COMMAND_ID_HANDLER(IDC_CHATMON_ZONES, OnZones)
    COMMAND_ID_HANDLER(IDC_CHATMON_ADDPLAYER, OnAddPlayer)
    COMMAND_ID_HANDLER(IDC_CHATMON_DELPLAYER, OnRemovePlayer)
    COMMAND_ID_HANDLER(IDC_CHATMON_SUBSCRIBE, OnSubscribe)
    COMMAND_HANDLER(IDC_CHATMON_REFRESH, CBN_SELCHANGE, OnRefreshModeChange)
    COMMAND_RANGE_HANDLER(9000, 9999, OnHotKeyCommand)
    NOTIFY_HANDLER(IDC_CHATMON_LIST, NM_RCLICK, OnListRightClick)
    CHAIN_MSG_MAP(CDialogResize<CChatMonitorDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CChatMonitorDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CChatMonitorDlg)
    DLGRESIZE_CONTROL(IDC_CHATMON_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_ADDPLAYER, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_DELPLAYER, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_SUBSCRIBE, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_SETTINGS, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_ZONES, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_SHOWALL, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_CLEAR, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_HIGHLIGHT, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_PAUSE, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_PUNISH, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_TALK, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_REFRESH, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_CHATMON_GUIDE, DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  // ---- virtual operations (the report monitor replaces those it owns) ----
  // Shows the zone and channel choice of this monitor; false when its
  // window cannot be made. A monitor whose own window was never made is
  // deleted when its choice is cancelled or closed (DropIfUnused).
  virtual bool ChooseZones();
  void SetChosenChannels(const std::vector<int>& channels) override;
  void SetChosenServers(const ChosenServers& servers) override;
  virtual void ClearList();
  // Record of the first selected row; an empty record when none.
  virtual ChatRecord GetSelectedRecord();
  virtual void UnregisterObserver();
  virtual void RegisterObserver();
  virtual void InitPrivileges();
  virtual void InitColumns();
  virtual void InitImages();
  virtual void OnSubscribeToggle();
  virtual void ToggleHighlight();
  // Under the monitor lock (dispatch thread).
  virtual bool Accept(const ChatRecord& record);
  // The single-row context menu: items enabled by the rights of the
  // privilege map, greyed where their button is hidden, the texts of the
  // toggles and the settings copied from their buttons.
  virtual void FillMenu(HMENU menu);
  // Worker thread: writes the chat log, offers the record to the automatic
  // punishment (automatic monitor) and queues its row for the window.
  virtual void AddRow(ChatRecord& record);
  virtual void EnsurePunishDlg();
  virtual void OnHotKey(int commandId);
  virtual void ApplyShowAll();
  virtual void OpenSettings();

  // The observer (dispatch thread): filters and queues; true.
  bool Enqueue(const ChatRecord& record);
  // Ends the worker, withdraws the observer, closes the owned dialogs and
  // the window. Once; later calls do nothing.
  void Close();

  // The choice dialog's side: show the window after a choice; the automatic
  // monitor's channels go to the automatic filter.
  void ShowOwner() override { ShowDlg(true, nullptr); }
  bool IsAutomaticMonitor() const override { return m_automatic != 0; }
  bool DropIfUnused() override { return DropWindowlessOwner(this, m_choiceDlg); }
  bool IsAutomatic() const { return m_automatic != 0; }
  bool IsSingle() const { return m_single != 0; }
  int GetGameId() const { return m_gameId; }
  CMonitorListCtrl& MainList() { return m_list; }
  CChatSetDlg* SettingsDlg() { return m_settingsDlg.get(); }
  CPunishDlg* PunishDlg() { return m_punishDlg.get(); }
  CServerChoseDlg* ChoiceDlg() { return m_choiceDlg.get(); }
  int GetRefreshThreshold();
  bool IsPaused() const { return m_paused != 0; }
  bool IsShowAll() const { return m_showAll != 0; }
  int GetMonitorLimit() const { return m_monitorLimit; }
  // Queued records not yet shown.
  std::size_t PendingCount();
  // False once the worker has ended (or never started).
  bool IsWorkerRunning() const;
  const std::string& GetSemaphoreName() const { return m_semaphore.GetName(); }

 protected:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseBox(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMarkRows(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnAddRowsMessage(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  // At a redraw point: paints the list now, or arms the repaint timer.
  void RedrawPoint();
  // Turns the main list's painting on and paints it now.
  void RepaintList();
  LRESULT OnPunish(WORD, WORD, HWND, BOOL&);
  LRESULT OnChatWithPlayer(WORD, WORD, HWND, BOOL&);
  LRESULT OnGuidePlayer(WORD, WORD, HWND, BOOL&);
  LRESULT OnPauseScroll(WORD, WORD, HWND, BOOL&);
  LRESULT OnShowAllToggle(WORD, WORD, HWND, BOOL&);
  LRESULT OnClearAll(WORD, WORD, HWND, BOOL&);
  LRESULT OnHighlight(WORD, WORD, HWND, BOOL&);
  LRESULT OnSettings(WORD, WORD, HWND, BOOL&);
  LRESULT OnZones(WORD, WORD, HWND, BOOL&);
  LRESULT OnAddPlayer(WORD, WORD, HWND, BOOL&);
  LRESULT OnRemovePlayer(WORD, WORD, HWND, BOOL&);
  LRESULT OnSubscribe(WORD, WORD, HWND, BOOL&);
  LRESULT OnRefreshModeChange(WORD, WORD, HWND, BOOL&);
  LRESULT OnHotKeyCommand(WORD, WORD id, HWND, BOOL&);
  LRESULT OnListRightClick(int, LPNMHDR, BOOL&);

  // The record a row shows (cells, channel, the zone of its server, the time
  // text parsed back).
  virtual ChatRecord RecordOfRow(int row);
  // The cells of a new row by column title (user-interface thread).
  virtual CellMap RowCells(const ChatRecord& record);
  // One record per selected row, for the punishment dialog.
  std::vector<ChatRecord> CollectSelectedRecords();
  // The player name of the first selected row, after the message when none;
  // false too when the row has no player name.
  bool SelectedPlayer(std::string& name);
  // Whether the control has the visible style (whatever the dialog's own state).
  bool ButtonShown(int id);
  // Gives the menu item the text of its button while the button is shown.
  void CopyButtonText(HMENU menu, int id);
  // The single-player layout of the player list, the main list and 1162/1163.
  void LayoutSinglePlayer();
  // Marks the selected rows (user-interface thread).
  void MarkSelectedRows(WPARAM mark);
  // The worker's body; `arg` is the monitor.
  static unsigned __stdcall WorkerMain(void* arg);
  void WorkerLoop();
  // Worker: hands the queued rows to the window (one sent message);
  // `redrawPoint` when they end at a redraw point (sent even without rows).
  void FlushRows(bool redrawPoint);
  // Waits for the worker, answering its sent list operations; true when it ended.
  bool WaitForWorker(DWORD timeoutMs);

  // A row the worker queued for the window; `punished` when the automatic
  // punishment took it (kind and duration are in the record).
  struct PendingRow {
    ChatRecord record;
    bool punished;
  };

  std::mutex m_lock;  // guards the members marked "lock"
  int m_gameId;
  PrivilegeMap m_privileges;
  std::deque<ChatRecord> m_pending;                        // lock
  std::map<int, std::vector<std::string>> m_chosenServers;  // lock
  std::vector<int> m_chosenChannels;                        // lock
  std::list<std::string> m_watchedPlayers;                  // lock
  CYied::Semaphore m_semaphore;
  HANDLE m_worker = nullptr;  // owned; the worker thread
  // The window and the main list for the worker: set before it starts, not
  // owned.
  HWND m_wnd = nullptr;
  HWND m_listWnd = nullptr;
  CMonitorListCtrl m_list;
  CListCtrlWrapper m_playerList;
  HIMAGELIST m_images = nullptr;  // owned
  std::uint8_t m_automatic;
  std::uint8_t m_single;
  std::uint8_t m_paused = 0;   // lock
  int m_threshold = 1;         // lock
  // Written on the user-interface thread, read on the dispatch thread (the
  // report monitor's log replies).
  std::atomic<std::uint8_t> m_showAll{0};
  std::uint8_t m_closing = 0;  // lock
  int m_observerId;
  int m_monitorLimit = 5000;
  std::string m_namePattern;  // lock
  RegexCache m_nameRegex;     // lock
  // Released, not deleted, with the monitor: one may be inside a handler.
  OwnedModeless<CPunishDlg> m_punishDlg;
  OwnedModeless<CChatSetDlg> m_settingsDlg;
  std::unique_ptr<MonitorOwnedDlg> m_autoSettingsDlg;
  OwnedModeless<CServerChoseDlg> m_choiceDlg;
  std::string m_baseTitle;
  bool m_started = false;     // the semaphore exists and the worker was started
  bool m_destroying = false;  // the window is being destroyed
  // The main list's painting (user-interface thread): on, a repaint posted,
  // the repaint timer armed, rows added since the last redraw point.
  bool m_redrawOn = true;
  bool m_repaintArmed = false;
  bool m_betweenPoints = false;
  DWORD m_lastRepaint = 0;  // tick count
  std::vector<PendingRow> m_rows;  // worker thread only
};
