// CMailSystemDlg: the system mail dialog (template 278). The GM types or
// imports players, a text and a send time; a sender thread releases each
// mail when its time has come by asking for the player's zone (128/13,
// flag 1), the answer sends "sendsysmail name=... content=..." (128/15) to
// that zone, and the result (128/7) is listed and logged under "log". One
// per game; closing only hides it.
//
// Threads: the form, the import and the records toggle on the user-interface
// thread; the sender thread; the records reader thread; OnPlayerFound and
// OnLogReply on the command client's dispatch thread. Three locks guard the
// waiting queue, the zone map and the result map, each taken alone and never
// across a send or a box: the sender takes the due mails out under the
// queue's lock and queries without it, stopping between mails when the
// dialog goes; the dispatch thread takes a mail out of the zone map and
// sends it with no lock held. The
// dispatch thread and the reader never wait for the user-interface thread:
// they queue result lines and record rows in the shared Sink and post to
// the window, which adds them. The dialog stops both threads and withdraws
// its handlers (when still its own) before its members go.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GmNetClient.h"
#include "KestroCommand.h"
#include "dialogsetup.h"
#include "dialogsink.h"
#include "gamecommands.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "resource.h"

class CMailSystemDlg : public CModlessDlg<CMailSystemDlg> {
 public:
  enum { IDD = IDD_MAILSYSTEM };
  // Posted when result lines or record rows wait in the sink.
  static const UINT WM_MAIL_QUEUED = WM_APP + 0x3B1;
  static const int kMaxResultLines = 100;  // more before an addition: the first goes

  struct ContentInfo {
    std::string name;
    std::string content;
    time_t sendTime = 0;
    int flag = 0;
  };
  struct PlayerEntry {
    std::string name;
    std::string content;
    int flag = 0;
  };
  // Asks the game for a player's zone (128/13 with flag 1).
  using PlayerQuery = std::function<void(const std::string& name)>;
  // The open-file dialog: false when cancelled.
  using FileChooser = std::function<bool(std::string* path)>;

  explicit CMailSystemDlg(int gameId);
  ~CMailSystemDlg() override;

  // The main window's dialog of game `gameId`: the one there is, its form
  // reset, shown; else a new one, shown and remembered for the game. Null
  // when its window cannot be created.
  static CMailSystemDlg* OpenForGame(int gameId);
  // That dialog; null when the game has none (never made, or its window
  // was destroyed).
  static CMailSystemDlg* OfGame(int gameId);

  BEGIN_MSG_MAP(CMailSystemDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_MAIL_QUEUED, OnQueued)
    COMMAND_ID_HANDLER(IDC_MAIL_SEND, OnSend)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_MAIL_RECORDS, OnViewRecords)
    COMMAND_ID_HANDLER(IDC_MAIL_IMPORT, OnImport)
    COMMAND_ID_HANDLER(IDC_MAIL_EXPORT, OnExport)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CMailSystemDlg>)
  END_MSG_MAP()

  void SetGameId(int gameId) { m_gameId = gameId; }
  // Empties both edits and the import list; the pickers show now.
  void ResetForm();
  BOOL PreTranslateMessage(MSG* msg) override;

  // Dispatch thread: the answer to a player query; the mail goes out with
  // no lock held.
  void OnPlayerFound(const std::string& name, const std::string& account, GameZone_t zone, const std::string& gm);
  // Dispatch thread: takes the first waiting mail of the answer's player out
  // of the zone map into `cmd`; false when the answer is another GM's or no
  // mail waits for that name.
  bool TakeMailFor(const std::string& name, const std::string& account, GameZone_t zone, const std::string& gm,
                   Cmd::Kestro::t_ExecCommand_Kestro* cmd);
  // Dispatch thread: a GM command log reply; true when handled.
  bool OnLogReply(const CmdPtr& cmd);

  // Seams, set before the window is created.
  void SetSender(CmdSender sender) { m_send = std::move(sender); }
  void SetPlayerQuery(PlayerQuery query) { m_query = std::move(query); }
  void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
  void SetLogDir(const std::string& dir) { m_logDir = dir; }

  // For tests and the status: sizes of the queue and the maps.
  std::size_t WaitingCount();
  std::size_t ZoneMapCount();
  std::size_t ResultMapCount();
  std::size_t ImportCount() const { return m_imports.size(); }
  std::string LogPath(const char* pattern) const;

 private:
  // The dialogs by game (not owned: each deletes itself and clears its entry).
  static std::map<int, CMailSystemDlg*> s_byGame;

  struct Sink : DialogSink<CMailSystemDlg> {
    std::deque<std::string> lines;           // result lines; guarded by lock
    std::deque<std::vector<std::string>> rows;  // record rows; guarded by lock
    unsigned records = 0;                    // the reader's run whose rows are wanted; guarded by lock
  };
  using Multimap = std::multimap<std::string, ContentInfo>;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnQueued(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSend(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnViewRecords(WORD, WORD, HWND, BOOL&);
  LRESULT OnImport(WORD, WORD, HWND, BOOL&);
  LRESULT OnExport(WORD, WORD, HWND, BOOL&) { return 0; }

  // The pause after the 1st, 11th, 21st, ... query of a cycle.
  static constexpr std::chrono::milliseconds kQueryPause{10};

  void SenderThread();
  bool StopAsked();
  // Waits `pause`; false (at once) when the dialog asks its sender to stop.
  bool PauseUnlessStopped(std::chrono::milliseconds pause);
  void RecordsReader(std::string path, unsigned run);
  void StopRecordsReader();
  void ShowForm(bool show);
  void AddResultLine(const std::string& line);
  void AppendLog(const ContentInfo& mail, bool success);
  time_t PickedTime();
  void SetPickers(time_t t);

  int m_gameId;
  std::mutex m_waitLock;
  std::list<ContentInfo> m_waiting;  // guarded by m_waitLock
  std::mutex m_zoneLock;
  Multimap m_zoneMap;  // guarded by m_zoneLock
  std::mutex m_resultLock;
  Multimap m_resultMap;  // guarded by m_resultLock
  std::list<PlayerEntry> m_imports;  // user-interface thread

  std::shared_ptr<Sink> m_sink;
  CmdSender m_send;
  PlayerQuery m_query;
  FileChooser m_chooseFile;
  std::string m_logDir;

  std::mutex m_stopLock;
  std::condition_variable m_stopWake;
  bool m_stop = false;  // guarded by m_stopLock
  std::thread m_sender;
  std::atomic<bool> m_recordsFlag{false};
  std::thread m_reader;
  unsigned m_readerRun = 0;

  CListCtrlWrapper m_records;
  HFONT m_namesFont = nullptr;    // owned
  HFONT m_contentFont = nullptr;  // owned
  ImageListPtr m_images;
};
