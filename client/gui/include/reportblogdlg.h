// CReportBlogDlg: the blog and avatar report monitor (template 273). Two
// views over two lists: diary reports (1222, live and from the log) and
// avatar reports (1233, from the log only, each with its picture). Reports
// of the chosen zones are queued by the dispatch threads and added by the
// monitor's worker in batches; the GM approves a report, deletes its
// content, shields the reported player's space or punishes the reporter
// (128/38) and the row is marked.
//
// Threads: OnBlogReport on the chat connection's dispatch thread (live) and,
// through OnBlogLogReply, on the command connection's (pictures are decoded
// there); the worker adds rows by sending to the window; everything else on
// the user-interface thread. m_lock guards what is marked "lock" and is never
// held while a window is called.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BlogRecord.h"
#include "Utility.h"
#include "atlwtl/dialogresize.h"
#include "atlwtl/image.h"
#include "dialogsetup.h"
#include "dsockclass.h"
#include "modlessdlg.h"
#include "monitorlistctrl.h"
#include "queryreportlogdlg.h"
#include "resource.h"
#include "serverchosedlg.h"

class CReportBlogDlg : public CModlessDlg<CReportBlogDlg>,
                       public CDialogResize<CReportBlogDlg>,
                       public CServerChoiceOwner,
                       public CReportLogTarget {
 public:
  enum { IDD = IDD_REPORTBLOG };
  // Marks the selected row: wParam the handling kind.
  static constexpr UINT WM_MARK_ROWS = 1525;
  // Worker -> window (sent): wParam a const BlogRecord*, lParam 1 for the
  // avatar list.
  static constexpr UINT WM_RBLOG_ADDROW = WM_APP + 0x3D0;
  static constexpr LONG kMaxQueued = 100000;
  static constexpr DWORD kCloseWaitMs = 6000;
  static constexpr int kPictureSize = 100;
  static constexpr DWORD kMinPicture = 20;
  static constexpr DWORD kMaxPicture = 15360;
  // The most minutes whose seconds fit the command's 32-bit duration.
  static constexpr long long kMaxMinutes = 71582788;
  static const int kBatchSizes[5];
  static const char* const kDiaryColumns[13];
  static const char* const kAvatarColumns[14];

  // `unused` is passed as 0 by the main window.
  CReportBlogDlg(int gameId, int unused);
  ~CReportBlogDlg() override;

  BEGIN_MSG_MAP(CReportBlogDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_CLOSE, OnCloseBox)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_MARK_ROWS, OnMarkRows)
    MESSAGE_HANDLER(WM_RBLOG_ADDROW, OnAddRowMessage)
    COMMAND_ID_HANDLER(IDC_RBLOG_CLEAR, OnClear)
    COMMAND_ID_HANDLER(IDC_RBLOG_QUERY, OnQueryLog)
    COMMAND_ID_HANDLER(IDC_RBLOG_ZONES, OnZones)
    COMMAND_ID_HANDLER(IDC_RBLOG_PAUSE, OnPause)
    COMMAND_ID_HANDLER(IDC_RBLOG_APPROVE, OnApprove)
    COMMAND_ID_HANDLER(IDC_RBLOG_DELETE, OnDeleteContent)
    COMMAND_ID_HANDLER(IDC_RBLOG_SHIELD, OnShieldSpace)
    COMMAND_ID_HANDLER(IDC_RBLOG_PUNISHREPORTER, OnPunishReporter)
    COMMAND_ID_HANDLER(IDC_RBLOG_DIARYVIEW, OnSwitchView)
    COMMAND_ID_HANDLER(IDC_RBLOG_AVATARVIEW, OnSwitchView)
    COMMAND_HANDLER(IDC_RBLOG_BATCH, CBN_SELCHANGE, OnBatchSize)
    NOTIFY_HANDLER(IDC_RBLOG_DIARYLIST, NM_RCLICK, OnContextMenu)
    NOTIFY_HANDLER(IDC_RBLOG_AVATARLIST, NM_RCLICK, OnContextMenu)
    CHAIN_MSG_MAP(CDialogResize<CReportBlogDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CReportBlogDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CReportBlogDlg)
    DLGRESIZE_CONTROL(IDC_RBLOG_DIARYLIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_AVATARLIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_CLEAR, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_QUERY, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_ZONES, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_PAUSE, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_BATCH, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_SHIELD, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_DELETE, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_PUNISHREPORTER, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_MINUTES, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_MINUTES_LABEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_RBLOG_APPROVE, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  // Shows the blog server choice (made on first use, pointing back here);
  // false when its window cannot be made. Without a window of its own the
  // dialog is deleted when that choice is cancelled or closed.
  bool ShowServerChoice();
  // The chosen servers' zone numbers become the zone filter.
  void SetZones(const ChosenServers& servers);
  // Empties the current view's list (and, in the avatar view, its pictures).
  void ClearList() override;
  // A 129/160 reply (command dispatch thread): each element whole inside the
  // reply becomes a record (avatars with their decoded picture) for
  // OnBlogReport; the walk stops at the first element that is not.
  bool OnBlogLogReply(const CmdPtr& cmd);
  // The observer (dispatch threads): queues a record of a chosen zone; true.
  bool OnBlogReport(const BlogRecord& record);
  // Marks the first selected row of the current view with the handling kind.
  void SetRowResult(int kind);
  // The first selected row of the current view; type 0 and reporter 0 when none.
  BlogRecord GetSelectedRecord();
  // Sends 128/38 for the record; true when it was sent.
  bool SendPunish(const BlogRecord& record, int kind, DWORD seconds);
  // Ends the worker, withdraws the observer and the log handler, closes the
  // owned dialogs and the window. Once.
  void CloseMonitor();

  // CServerChoiceOwner
  void SetChosenChannels(const std::vector<int>&) override {}
  void SetChosenServers(const ChosenServers& servers) override { SetZones(servers); }
  void ShowOwner() override { ShowDlg(true, nullptr); }
  bool DropIfUnused() override { return DropWindowlessOwner(this, m_choiceDlg); }
  // CReportLogTarget
  CmdHandler LogReplyHandler() override;

  int GetGameId() const { return m_gameId; }
  bool IsAvatarView() const { return m_avatarView; }
  bool IsPaused();
  int GetBatchSize();
  std::size_t QueuedCount();
  bool IsWorkerRunning() const;
  int GetMonitorLimit() const { return m_monitorLimit; }
  // Tests: another limit than the configured one (after the window opened).
  void SetMonitorLimit(int limit) { m_monitorLimit = limit; }
  const std::string& GetSemaphoreName() const { return m_semaphore.GetName(); }
  CMonitorListCtrl& DiaryList() { return m_diaryList; }
  CMonitorListCtrl& AvatarList() { return m_avatarList; }
  HIMAGELIST Pictures() const { return m_pictures.get(); }
  CServerChoseForBlogDlg* ChoiceDlg() { return m_choiceDlg.get(); }
  CQueryReportLogDlg* QueryDlg() { return m_queryDlg.get(); }

  // Whether the bytes start as a JPEG, PNG, GIF or BMP file. Any thread.
  static bool IsKnownPicture(const void* bytes, std::size_t size);
  // Decodes picture bytes of a known format and fits them into kPictureSize
  // square pixels; none for another format or when they do not decode. Any
  // thread.
  static BitmapPtr DecodePicture(const void* bytes, std::size_t size);
  // The kPictureSize square shown for a picture of another format; none when
  // it cannot be drawn. Any thread.
  static BitmapPtr PlaceholderPicture();
  // Minutes as typed: the leading sign and digits; false when empty, not
  // above 0 or too many for the command.
  static bool ParseMinutes(const std::string& text, long long& minutes);

 protected:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCloseBox(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMarkRows(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnAddRowMessage(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClear(WORD, WORD, HWND, BOOL&);
  LRESULT OnQueryLog(WORD, WORD, HWND, BOOL&);
  LRESULT OnZones(WORD, WORD, HWND, BOOL&);
  LRESULT OnPause(WORD, WORD, HWND, BOOL&);
  LRESULT OnApprove(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteContent(WORD, WORD, HWND, BOOL&);
  LRESULT OnShieldSpace(WORD, WORD, HWND, BOOL&);
  LRESULT OnPunishReporter(WORD, WORD, HWND, BOOL&);
  LRESULT OnSwitchView(WORD, WORD, HWND, BOOL&);
  LRESULT OnBatchSize(WORD, WORD, HWND, BOOL&);
  LRESULT OnContextMenu(int, LPNMHDR, BOOL&);

  static unsigned __stdcall WorkerMain(void* arg);
  void RefreshThread();
  // Worker: the row operations, carried out by the user-interface thread.
  void AddBlogRow(const BlogRecord& record);
  void AddAvatarRow(const BlogRecord& record);
  void SetPainting(bool on);
  // User-interface thread: inserts the record's row.
  void InsertRow(const BlogRecord& record, bool avatar);
  void SwitchView();
  CMonitorListCtrl& CurrentList() { return m_avatarView ? m_avatarList : m_diaryList; }
  // Shared steps of the handlings: the selected record (false after the
  // message when none) and, for the timed ones, the minutes (false after
  // the message when bad).
  bool SelectedForAction(BlogRecord& record);
  bool MinutesForAction(std::string& text, long long& minutes);
  void Handle(const BlogRecord& record, int kind, DWORD seconds);
  void EnableMenuByPrivilege(HMENU menu);
  // The logged-in GM's rights of the game.
  std::vector<std::string> Rights() const;

  const int m_gameId;
  int m_observerId = 0;
  std::mutex m_lock;               // guards the members marked "lock"
  int m_batchSize = 1;             // lock
  bool m_paused = false;           // lock
  bool m_closing = false;          // lock
  bool m_avatarView = false;       // lock (written on the user-interface thread)
  HANDLE m_worker = nullptr;       // owned; the worker thread
  PrivilegeMap m_privileges;
  std::set<int> m_zones;           // lock
  std::deque<BlogRecord> m_queue;  // lock
  CYied::Semaphore m_semaphore;
  ImageListPtr m_stateIcons;
  ImageListPtr m_pictures;
  CMonitorListCtrl m_diaryList;
  CMonitorListCtrl m_avatarList;
  // The lists' windows for the worker; set before it starts, not owned.
  HWND m_wnd = nullptr;
  HWND m_diaryWnd = nullptr;
  HWND m_avatarWnd = nullptr;
  int m_monitorLimit = 5000;
  // Released, not deleted, with the monitor: one may be inside a handler.
  OwnedModeless<CServerChoseForBlogDlg> m_choiceDlg;
  OwnedModeless<CQueryReportLogDlg> m_queryDlg;
  ReplyGuard m_replyGuard;
  bool m_started = false;     // the semaphore exists and the worker was started
  bool m_destroying = false;  // the window is being destroyed
};
