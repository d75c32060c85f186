/*
 * Sends system mails to many players, at once or at a chosen time, and shows the results and a
 * file of past records. OnSend() puts mails into m_waiting; the sender thread takes out those that
 * are due, files them under the player's name and queries the account. The answer supplies the
 * zone and triggers the send command, and the later log reply fills the result list and the log
 * file. Replies and records reach the window through the shared sink and WM_MAIL_QUEUED. The
 * sink's lock is taken before the zone or result lock, never after.
 */
#include "mailsystemdlg.h"

#include <commdlg.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "processdialog.h"

namespace {

const std::size_t kRowsPerMessage = 200;
const char* const kImportTip = "批量导入txt文档中的玩家,玩家名以换行分隔";
const char* const kExportTip = "导出结果到txt中";
const char* const kViewRecords = "查看记录";
const char* const kBack = "返回";
const int kTogglingControls[] = {IDC_MAIL_CONTENT, IDC_MAIL_PLAYERS, IDC_MAIL_RESULTS,
                                 IDC_MAIL_SEND,    IDC_MAIL_IMPORT,  IDC_MAIL_EXPORT};

// Pieces of `text` between `sep`, empty pieces dropped.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // For "a;;b" the pieces run from 0 to 1, 2 to 2 and 3 to 4, so "a" and "b" are kept. With <= a
  // trailing separator still ends the loop normally.
  while (start <= text.size()) {
    std::size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

GameApp* App(int gameId) { return GetGameApp(gameId); }

}  // namespace

CMailSystemDlg::CMailSystemDlg(int gameId)
    : m_gameId(gameId), m_sink(std::make_shared<Sink>()), m_send(GameCommandSender(gameId)) {
  // Called on the sender thread, which the destructor joins before the captured dialog goes away.
  m_query = [this](const std::string& name) {
    if (GameApp* app = App(m_gameId)) app->GetQueryInfoManager()->QueryPlayer(name, QueryInfoManager::e_queryMailAccount);
  };
  m_chooseFile = [this](std::string* path) {
    // The literal's own ending zero is the second one that the filter format needs.
    return ChooseOpenFile(m_hWnd, "TXT\0*.txt\0", OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, path);
  };
  m_logDir = GetModuleDir() + "\\log";
}

std::map<int, CMailSystemDlg*> CMailSystemDlg::s_byGame;

CMailSystemDlg* CMailSystemDlg::OpenForGame(int gameId) {
  // Being a reference, the slot lets ShowProcessDialogForGame() work on the map entry itself.
  CMailSystemDlg*& slot = s_byGame[gameId];  // entries are never erased: the reference stays valid
  if (slot == nullptr) return ShowProcessDialogForGame(slot, gameId);
  // A dialog that already exists is reused with an empty form; mails waiting in its queue are not
  // touched.
  slot->ResetForm();
  slot->ShowDlg(true, nullptr);
  return slot;
}

CMailSystemDlg* CMailSystemDlg::OfGame(int gameId) {
  // Uses find(), because operator[] would add an empty entry for an unknown game.
  auto it = s_byGame.find(gameId);
  return it != s_byGame.end() ? it->second : nullptr;
}

CMailSystemDlg::~CMailSystemDlg() {
  m_sink->Unbind();  // waits for a handler running now
  {
    std::lock_guard<std::mutex> lock(m_stopLock);
    // Set under the lock that the sender waits with; otherwise the sender could test the flag,
    // miss the wake and sleep on.
    m_stop = true;
  }
  m_stopWake.notify_all();
  // The handlers are installed by the sender thread itself, so clearing them has to wait until it
  // has ended.
  if (m_sender.joinable()) m_sender.join();
  StopRecordsReader();
  if (GameApp* app = App(m_gameId)) {
    app->GetGmCmdManager()->ClearReplyHandler(m_sink.get());
    app->GetQueryInfoManager()->SetMailAccountHandler(nullptr);
  }
  if (m_namesFont != nullptr) ::DeleteObject(m_namesFont);
  if (m_contentFont != nullptr) ::DeleteObject(m_contentFont);
}

// ---- opening and form ----

LRESULT CMailSystemDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  m_sink->Bind(this, m_hWnd);
  m_namesFont = ::CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
  m_contentFont = ::CreateFontA(23, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Segoe UI");
  if (m_namesFont) CWindow(GetDlgItem(IDC_MAIL_PLAYERS)).SetFont(m_namesFont);
  if (m_contentFont) CWindow(GetDlgItem(IDC_MAIL_CONTENT)).SetFont(m_contentFont);
  CListViewCtrl results(GetDlgItem(IDC_MAIL_RESULTS));
  results.InsertColumn(0, "", LVCFMT_LEFT, 130);
  m_records.SubclassWindow(GetDlgItem(IDC_MAIL_RECORDLIST));
  m_images = SetListIcon(m_records, IDI_NOTICE_PLAN, true);
  const struct {
    const char* title;
    // The first column has no width. RecordsReader() puts a filler in front of each row, so the
    // fields land in the four visible columns.
    int width;
  } columns[] = {{"", 0}, {"发送时间", 120}, {"G M", 60}, {"玩 家", 120}, {"邮件内容", 310}};
  int c = 0;
  for (const auto& col : columns) m_records.InsertColumn(c++, col.title, LVCFMT_LEFT, col.width);
  // A list created hidden may get its header only with its first column.
  m_records.m_header = m_records.GetHeader();
  SetWindowText(GameCaption(m_gameId, ":", GetWindowText()).c_str());
  CenterWindow(GetParent());
  ::SendMessage(GetDlgItem(IDC_MAIL_DATE), DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yyyy-MM-dd"));
  ::SendMessage(GetDlgItem(IDC_MAIL_TIME), DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("HH:mm:ss"));
  // Started last, when the sink is bound and the controls are ready. It must run once per object,
  // since assigning to a std::thread that is still joinable terminates the process.
  m_sender = std::thread([this] { SenderThread(); });
  return TRUE;
}

void CMailSystemDlg::ResetForm() {
  if (IsWindow()) {
    SetDlgItemText(IDC_MAIL_PLAYERS, "");
    SetDlgItemText(IDC_MAIL_CONTENT, "");
    SetPickers(time(nullptr));
  }
  // Done even without a window, so an old import cannot slip into the next send.
  m_imports.clear();
}

time_t CMailSystemDlg::PickedTime() {
  SYSTEMTIME date{}, clock{};
  ::SendMessage(GetDlgItem(IDC_MAIL_DATE), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
  ::SendMessage(GetDlgItem(IDC_MAIL_TIME), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&clock));
  // The day comes from one picker and the time of day from the other; the clock fields of the date
  // picker are overwritten.
  SYSTEMTIME when = date;
  when.wHour = clock.wHour;
  when.wMinute = clock.wMinute;
  when.wSecond = clock.wSecond;
  return SystemTimeToTime(when);
}

void CMailSystemDlg::SetPickers(time_t when) {
  for (int id : {IDC_MAIL_DATE, IDC_MAIL_TIME}) SetPickerTime(GetDlgItem(id), when);
}

BOOL CMailSystemDlg::PreTranslateMessage(MSG* msg) {
  // Mouse moves go to the child under the pointer, so they are caught here before dispatch. The
  // message is passed on in either case.
  if (m_hWnd != nullptr && msg->message == WM_MOUSEMOVE && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    CWindow tip(GetDlgItem(IDC_MAIL_TIP));
    if (msg->hwnd == GetDlgItem(IDC_MAIL_IMPORT) || msg->hwnd == GetDlgItem(IDC_MAIL_EXPORT)) {
      tip.SetWindowText(msg->hwnd == GetDlgItem(IDC_MAIL_IMPORT) ? kImportTip : kExportTip);
      tip.ShowWindow(SW_SHOW);
    } else {
      tip.ShowWindow(SW_HIDE);
    }
  }
  return CModlessDlg<CMailSystemDlg>::PreTranslateMessage(msg);
}

// ---- sending ----

LRESULT CMailSystemDlg::OnSend(WORD, WORD, HWND, BOOL&) {
  const std::string content = GetDlgItemText(IDC_MAIL_CONTENT);
  const time_t when = PickedTime();
  std::list<ContentInfo> mails;
  // A pending import takes precedence, and the names box is then not read.
  if (m_imports.empty()) {
    const std::vector<std::string> names = Split(GetDlgItemText(IDC_MAIL_PLAYERS), ';');
    if (names.empty()) {
      ShowMessageBox(m_hWnd, "请输入玩家名", "", MB_OK);
      return 0;
    }
    for (const std::string& name : names) mails.push_back({name, content, when, 0});
  } else {
    // Checked first: a refused send queues nothing and keeps the import.
    for (const PlayerEntry& p : m_imports) {
      if (p.content.empty() && content.empty()) {
        ShowMessageBox(m_hWnd, "请输入文本内容", "", MB_OK);
        return 0;
      }
    }
    // An entry's own text wins over the text box, which fills in for entries without one.
    for (const PlayerEntry& p : m_imports) mails.push_back({p.name, p.content.empty() ? content : p.content, when, 0});
    m_imports.clear();
  }
  {
    // Only the queueing under the lock; the boxes are shown without it.
    std::lock_guard<std::mutex> lock(m_waitLock);
    // Moves the list nodes without copying, which keeps the lock short.
    m_waiting.splice(m_waiting.end(), mails);
  }
  // A time that is not in the future is due at the sender's next pass.
  ShowMessageBox(m_hWnd, when > time(nullptr) ? "已经成功加入待发送队列" : "发送中", "", MB_OK);
  return 0;
}

bool CMailSystemDlg::StopAsked() {
  std::lock_guard<std::mutex> lock(m_stopLock);
  return m_stop;
}

// Returns false as soon as a stop is asked. The steady clock keeps the pause independent of
// changes to the system time.
bool CMailSystemDlg::PauseUnlessStopped(std::chrono::milliseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  std::unique_lock<std::mutex> lock(m_stopLock);
  // The whole pause, even when the wait wakes early.
  while (!m_stop && std::chrono::steady_clock::now() < until) m_stopWake.wait_until(lock, until);
  return !m_stop;
}

// Installs the two handlers and then loops: collect the due mails, query their players, wait a
// second. The stop flag is tested before each query and ends both kinds of wait early, so the
// destructor's join does not last long.
void CMailSystemDlg::SenderThread() {
  if (GameApp* app = App(m_gameId)) {
    // The handlers own a share of the sink and can run after the dialog is gone; they then find
    // sink->dlg null.
    std::shared_ptr<Sink> sink = m_sink;
    app->GetGmCmdManager()->SetReplyHandler(
        [sink](const CmdPtr& cmd) {
          std::lock_guard<std::mutex> lock(sink->lock);
          if (sink->dlg != nullptr) sink->dlg->OnLogReply(cmd);
        },
        sink.get());
    app->GetQueryInfoManager()->SetMailAccountHandler(
        [sink](const std::string& role, const std::string& account, GameZone_t zone, const std::string& gm) {
          // The mail is taken under the sink's lock and sent with it released.
          CmdSender send;
          Cmd::Kestro::t_ExecCommand_Kestro cmd;
          {
            std::lock_guard<std::mutex> lock(sink->lock);
            if (sink->dlg == nullptr || !sink->dlg->TakeMailFor(role, account, zone, gm, &cmd)) return;
            // Copied under the lock, because the dialog may be destroyed once the lock is
            // released.
            send = sink->dlg->m_send;
          }
          if (send) send(&cmd, sizeof cmd);
        });
  }
  for (;;) {
    // The due mails leave the queue under its lock; the queries go without it.
    std::list<ContentInfo> due;
    {
      std::lock_guard<std::mutex> wait(m_waitLock);
      // Read once, so all mails of a pass are compared with the same moment.
      const time_t now = time(nullptr);
      for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (now < it->sendTime) {
          ++it;
          continue;
        }
        // Taken before the splice, after which the iterator belongs to the other list and would
        // walk on there.
        auto next = std::next(it);
        due.splice(due.end(), m_waiting, it);
        it = next;
      }
    }
    int queries = 0;
    for (const ContentInfo& mail : due) {
      if (StopAsked()) return;
      {
        std::lock_guard<std::mutex> zone(m_zoneLock);
        // Both maps have to be filled before the query, as the answer can arrive on another thread
        // right away.
        m_zoneMap.emplace(mail.name, mail);
      }
      {
        std::lock_guard<std::mutex> result(m_resultLock);
        m_resultMap.emplace(mail.name, mail);
      }
      if (m_query) m_query(mail.name);
      // A pause after the 1st, 11th, 21st, ... query.
      if (queries++ % 10 == 0 && !PauseUnlessStopped(kQueryPause)) return;
    }
    std::unique_lock<std::mutex> lock(m_stopLock);
    // The predicate covers a stop set before the wait began. Mails thus become due with a delay of
    // up to about a second, plus the time the pass takes.
    if (m_stopWake.wait_for(lock, std::chrono::milliseconds(1000), [this] { return m_stop; })) return;
  }
}

bool CMailSystemDlg::TakeMailFor(const std::string& name, const std::string&, GameZone_t zone, const std::string& gm,
                                 Cmd::Kestro::t_ExecCommand_Kestro* cmd) {
  // An answer to another GM's query must not use up a mail here.
  if (FromGameText(m_gameId, gm) != GameGmName(m_gameId)) return false;
  // The query carried the name in the game's code page; the map holds it as typed.
  const std::string player = FromGameText(m_gameId, name);
  std::lock_guard<std::mutex> lock(m_zoneLock);
  auto it = m_zoneMap.find(player);
  if (it == m_zoneMap.end()) return false;
  cmd->zone = zone;
  CopyTextToField(cmd->gmName, sizeof cmd->gmName, GameGmName(m_gameId));
  // The command carries the name as the game sent it; the converted form serves only as the map
  // key.
  CopyTextToField(cmd->command, sizeof cmd->command, "sendsysmail name=" + name + " content=" + it->second.content);
  // Removed once used, so a repeated answer for this player sends nothing.
  m_zoneMap.erase(it);
  return true;
}

// Takes and sends the mail in one go on the calling thread, without the copying that the handler
// in SenderThread() does around the sink's lock.
void CMailSystemDlg::OnPlayerFound(const std::string& name, const std::string& account, GameZone_t zone,
                                   const std::string& gm) {
  Cmd::Kestro::t_ExecCommand_Kestro cmd;
  if (TakeMailFor(name, account, zone, gm, &cmd) && m_send) m_send(&cmd, sizeof cmd);
}

bool CMailSystemDlg::OnLogReply(const CmdPtr& cmd) {
  const Cmd::Kestro::t_Log_Kestro* reply = cmd.As<Cmd::Kestro::t_Log_Kestro>();
  if (reply == nullptr) return false;
  if (FromGameText(m_gameId, TextFromField(reply->GM, sizeof reply->GM)) != GameGmName(m_gameId)) return false;
  // The reply's cmd field holds the player's name, which is the key of m_resultMap.
  const std::string player = FromGameText(m_gameId, TextFromField(reply->cmd, sizeof reply->cmd));
  const bool success = reply->state == 1;
  // The sink's lock is held by the handler that called this.
  m_sink->lines.push_back(player + (success ? "(成功)" : "(失败)"));
  if (m_sink->wnd != nullptr) ::PostMessage(m_sink->wnd, WM_MAIL_QUEUED, 0, 0);
  std::lock_guard<std::mutex> lock(m_resultLock);
  auto it = m_resultMap.find(player);
  // The result line appears even when the player is not in the map; only the log entry needs the
  // stored mail. Erasing it keeps one mail from being logged twice.
  if (it != m_resultMap.end()) {
    AppendLog(it->second, success);
    m_resultMap.erase(it);
  }
  return true;
}

// The pattern must contain exactly one integer conversion. For game 7, "%d_MailSucc.log" gives
// 7_MailSucc.log in the log directory.
std::string CMailSystemDlg::LogPath(const char* pattern) const {
  char name[64];
  std::snprintf(name, sizeof name, pattern, m_gameId);
  return m_logDir + "\\" + name;
}

// Appends one line to the success or failure log. The directory is created on demand; when it
// exists already, that call just fails. If the file cannot be opened, the entry is dropped.
void CMailSystemDlg::AppendLog(const ContentInfo& mail, bool success) {
  ::CreateDirectoryA(m_logDir.c_str(), nullptr);
  std::ofstream f(LogPath(success ? "%d_MailSucc.log" : "%d_MailFailed.log"), std::ios::app | std::ios::binary);
  if (!f) return;
  struct tm t = {};
  // The scheduled time is logged, not the time of the reply.
  const time_t when = mail.sendTime;
  localtime_s(&t, &when);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::string content = mail.content;
  // Keeps the content up to the first blank followed by a line break, so "abc", a blank, CR LF and
  // "def" are logged as "abc".
  const std::size_t cut = content.find(" \r\n");
  if (cut != std::string::npos) content.resize(cut);
  f << stamp << ' ' << GameGmName(m_gameId) << ' ' << mail.name << ' ' << content << '\n';
}

LRESULT CMailSystemDlg::OnQueued(UINT, WPARAM, LPARAM, BOOL&) {
  std::deque<std::string> lines;
  std::deque<std::vector<std::string>> rows;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    lines.swap(m_sink->lines);
    // Rows are accepted only from the current run and while the records view is open; leftovers
    // are discarded below.
    if (m_sink->records == m_readerRun && m_recordsFlag) {
      // A share per message, so the window stays responsive during a long read.
      while (!m_sink->rows.empty() && rows.size() < kRowsPerMessage) {
        rows.push_back(std::move(m_sink->rows.front()));
        m_sink->rows.pop_front();
      }
      // The reader posts only when it finds the queues empty, so the rest needs a message from
      // here. 450 waiting rows are shown as 200, 200 and 50.
      if (!m_sink->rows.empty()) PostMessage(WM_MAIL_QUEUED);
    } else {
      m_sink->rows.clear();
    }
  }
  // The list controls are filled with the lock released, so the reader and the reply handler can
  // go on.
  for (const std::string& line : lines) AddResultLine(line);
  for (const std::vector<std::string>& row : rows) {
    // Each row goes in at the top, which puts the last line of the file first.
    m_records.InsertItem(0, row.empty() ? "" : row[0].c_str());
    for (std::size_t i = 1; i < row.size() && i < 5; ++i) m_records.SetItemText(0, static_cast<int>(i), row[i].c_str());
  }
  return 0;
}

void CMailSystemDlg::AddResultLine(const std::string& line) {
  CListViewCtrl results(GetDlgItem(IDC_MAIL_RESULTS));
  // Tested before inserting, so the list settles at one line more than kMaxResultLines, with the
  // oldest dropped first.
  if (results.GetItemCount() > kMaxResultLines) results.DeleteItem(0);
  results.InsertItem(results.GetItemCount(), line.c_str());
  const int width = results.GetStringWidth(line.c_str()) + 12;
  // The column only grows, so a short line does not cut off an earlier long one.
  if (width > results.GetColumnWidth(0)) results.SetColumnWidth(0, width);
}

std::size_t CMailSystemDlg::WaitingCount() {
  std::lock_guard<std::mutex> lock(m_waitLock);
  return m_waiting.size();
}
std::size_t CMailSystemDlg::ZoneMapCount() {
  std::lock_guard<std::mutex> lock(m_zoneLock);
  return m_zoneMap.size();
}
std::size_t CMailSystemDlg::ResultMapCount() {
  std::lock_guard<std::mutex> lock(m_resultLock);
  return m_resultMap.size();
}

// ---- import ----

LRESULT CMailSystemDlg::OnImport(WORD, WORD, HWND, BOOL&) {
  std::string path;
  if (!m_chooseFile || !m_chooseFile(&path)) return 0;
  std::ifstream f(path, std::ios::binary);
  int count = 0;
  std::string line;
  while (std::getline(f, line)) {
    // Binary mode keeps the carriage return of a Windows line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2047) line.resize(2047);
    const std::vector<std::string> fields = Split(line, '\t');
    PlayerEntry entry;
    // A single field is a name; two are a name and its own mail text, separated by a tab.
    if (fields.size() == 1 || fields.size() == 2) entry.name = fields[0];
    if (fields.size() == 2) entry.content = fields[1];
    // Adds to earlier imports that are not yet sent, while the count shown covers this file alone.
    m_imports.push_back(entry);
    ++count;
  }
  char summary[64];
  std::snprintf(summary, sizeof summary, "共导入%d名玩家!", count);
  // Just a summary for the user: OnSend() works from m_imports and does not read this text as
  // names.
  SetDlgItemText(IDC_MAIL_PLAYERS, (summary + std::string(178, '-')).c_str());
  ShowMessageBox(m_hWnd, summary, "", MB_OK);
  return 0;
}

// ---- records view ----

void CMailSystemDlg::ShowForm(bool show) {
  for (int id : kTogglingControls) CWindow(GetDlgItem(id)).ShowWindow(show ? SW_SHOW : SW_HIDE);
  // The tip is not among the toggled controls, since PreTranslateMessage() shows it on demand; it
  // only has to vanish with the form.
  if (!show) CWindow(GetDlgItem(IDC_MAIL_TIP)).ShowWindow(SW_HIDE);
  m_records.ShowWindow(show ? SW_HIDE : SW_SHOW);
}

LRESULT CMailSystemDlg::OnViewRecords(WORD, WORD, HWND, BOOL&) {
  // The button's caption is what tells which view is open.
  if (GetDlgItemText(IDC_MAIL_RECORDS) == kViewRecords) {
    ShowForm(false);
    SetDlgItemText(IDC_MAIL_RECORDS, kBack);
    // Has to precede the new thread, as m_reader may still be joinable after the view was closed.
    // It also clears m_recordsFlag, which is therefore set afterwards.
    StopRecordsReader();
    m_recordsFlag = true;
    // A new number makes rows of an earlier run recognisable as stale.
    const unsigned run = ++m_readerRun;
    {
      std::lock_guard<std::mutex> lock(m_sink->lock);
      m_sink->records = run;
      m_sink->rows.clear();
    }
    m_reader = std::thread([this, run] { RecordsReader(LogPath("%d.mail"), run); });
  } else {
    // The reader sees this before its next line and ends by itself; it is joined later by
    // StopRecordsReader().
    m_recordsFlag = false;
    m_records.DeleteAllItems();
    SetDlgItemText(IDC_MAIL_RECORDS, kViewRecords);
    ShowForm(true);
  }
  return 0;
}

void CMailSystemDlg::RecordsReader(std::string path, unsigned run) {
  std::ifstream f(path, std::ios::binary);
  std::string line;
  std::shared_ptr<Sink> sink = m_sink;
  while (m_recordsFlag && std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> row = Split(line, ' ');
    // Fills the zero-width first column, so the first real field becomes subitem 1.
    row.insert(row.begin(), " ");
    // Locked per line, so the window's thread can take rows while the file is still being read.
    std::lock_guard<std::mutex> lock(sink->lock);
    if (sink->records != run) return;
    // One message is enough while anything is queued, because OnQueued() empties the queue or
    // posts again. A fast read thus does not flood the window with messages.
    const bool first = sink->rows.empty() && sink->lines.empty();
    sink->rows.push_back(std::move(row));
    if (first && sink->wnd != nullptr) ::PostMessage(sink->wnd, WM_MAIL_QUEUED, 0, 0);
  }
}

// The flag has to be cleared before the join, or the join would last until the end of the file. Do
// not call this with the sink's lock held: the reader needs that lock to finish its line.
void CMailSystemDlg::StopRecordsReader() {
  m_recordsFlag = false;
  if (m_reader.joinable()) m_reader.join();
}

// Only hides the window. The sender thread goes on, so mails queued for later are still sent.
LRESULT CMailSystemDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  StopRecordsReader();
  ShowWindow(SW_HIDE);
  return 0;
}
