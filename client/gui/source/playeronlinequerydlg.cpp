/*
 * Asks a game's QueryInfoManager whether a player is online and which account the player has, for
 * one typed name or for the lines of a chosen text file. The answers come back through handlers
 * that share a Sink with the dialog: under its lock they store the texts, post a message to the
 * window and append a line to a log file. OnAnswer then copies the stored texts into the controls.
 * Handlers are registered before a name is asked, and the sink is unbound before they are
 * withdrawn.
 */
#include "playeronlinequerydlg.h"

#include <share.h>

#include <clocale>
#include <cstdio>

#include "GameApp.h"
#include "GameAppManager.h"
#include "QueryInfoManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "gamecommands.h"
#include "processdialog.h"

namespace {

const char kNotOnline[] = "未在线.";
const char kOnlineAt[] = "\t已在线,服务器：";
const std::size_t kMaxName = 254;

bool DefaultChooser(HWND owner, std::string* path) {
  return ChooseOpenFile(owner, "TXT\0*.txt\0", OFN_HIDEREADONLY, path);
}

// Closes a C stream when it goes.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The next line without its line end; false at the end of the file.
bool ReadLine(std::FILE* f, std::string* line) {
  line->clear();
  int c = std::fgetc(f);
  // c is an int so that EOF stays apart from the byte 0xFF. A line end just before the end of the
  // file starts no extra line: "a\n" gives one line, then false.
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line->push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  return true;
}

}  // namespace

CPlayerOnlineQueryDlg* CPlayerOnlineQueryDlg::s_instance = nullptr;

CPlayerOnlineQueryDlg::CPlayerOnlineQueryDlg(int gameId)
    : m_gameId(gameId), m_chooseFile(DefaultChooser), m_sink(std::make_shared<Sink>()) {
  m_sink->gameId = gameId;
}

CPlayerOnlineQueryDlg::~CPlayerOnlineQueryDlg() {
  // The handlers own a share of the sink and check its dlg pointer, so unbinding first keeps a
  // late answer from calling into a dialog that is going away.
  m_sink->Unbind();
  WithdrawHandlers();
}

CPlayerOnlineQueryDlg* CPlayerOnlineQueryDlg::Open(int gameId) { return ShowProcessDialogForGame(s_instance, gameId); }

LRESULT CPlayerOnlineQueryDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  ResetAnswers();
  // Kept without the game's caption, so that SetGameId builds a new caption from it and not from
  // the old one.
  m_baseTitle = GetWindowText();
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
  m_sink->Bind(this, m_hWnd);
  return TRUE;
}

LRESULT CPlayerOnlineQueryDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  m_sink->Unbind();
  WithdrawHandlers();
  handled = FALSE;
  return 0;
}

void CPlayerOnlineQueryDlg::WithdrawHandlers() {
  // The game can change between queries, so handlers may be registered with several games. The
  // sink's address is the key they were registered under.
  for (int gameId : m_handlerGames) {
    if (GameApp* app = GetGameApp(gameId)) {
      app->GetQueryInfoManager()->WithdrawUserOnlineHandler(m_sink.get());
      app->GetQueryInfoManager()->WithdrawAccountIdHandler(m_sink.get());
    }
  }
  m_handlerGames.clear();
}

void CPlayerOnlineQueryDlg::SetGameId(int gameId) {
  m_gameId = gameId;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    m_sink->gameId = gameId;
  }
  if (m_hWnd != nullptr) SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
}

int CPlayerOnlineQueryDlg::GetGameId() const { return m_gameId; }

void CPlayerOnlineQueryDlg::ResetAnswers() {
  SetDlgItemText(IDC_ONLINEQUERY_STATE, kNotOnline);
  SetDlgItemText(IDC_ONLINEQUERY_ACCID, "");
  SetDlgItemText(IDC_ONLINEQUERY_ACCOUNT, "");
  std::lock_guard<std::mutex> lock(m_sink->lock);
  // With the flags down OnAnswer ignores the old strings, so an answer message still in the queue
  // can't bring back the last player's data.
  m_sink->hasState = m_sink->hasAccount = false;
}

void CPlayerOnlineQueryDlg::RegisterHandlers() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  std::shared_ptr<Sink> sink = m_sink;
  QueryInfoManager* query = app->GetQueryInfoManager();
  // The lambdas capture the shared sink and not the dialog, and they hold its lock through the
  // whole call into the dialog.
  query->SetUserOnlineHandler(
      [sink](bool online, const std::string& role, const std::string& server) {
        std::lock_guard<std::mutex> lock(sink->lock);
        if (sink->dlg != nullptr) sink->dlg->OnOnlineResult(online, role, server);
      },
      m_sink.get());
  query->SetAccountIdHandler(
      [sink](const std::string& role, const std::string& account, DWORD accid) {
        std::lock_guard<std::mutex> lock(sink->lock);
        if (sink->dlg != nullptr) sink->dlg->OnAccountResult(role, account, accid);
      },
      m_sink.get());
  m_handlerGames.insert(m_gameId);
}

void CPlayerOnlineQueryDlg::Ask(const std::string& name) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  app->GetQueryInfoManager()->QueryPlayer(name, QueryInfoManager::e_queryOnline);
  app->GetQueryInfoManager()->QueryPlayer(name, QueryInfoManager::e_queryAccountId);
}

LRESULT CPlayerOnlineQueryDlg::OnQuery(WORD, WORD, HWND, BOOL&) {
  ResetAnswers();
  std::string name = GetDlgItemText(IDC_ONLINEQUERY_NAME);
  name.resize(FitAnsi(name.data(), name.size(), kMaxName));
  RegisterHandlers();
  Ask(name);
  return 0;
}

LRESULT CPlayerOnlineQueryDlg::OnImport(WORD, WORD, HWND, BOOL&) {
  std::string path;
  // A cancelled choice ends here, before handlers are registered.
  if (!m_chooseFile || !m_chooseFile(m_hWnd, &path)) return 0;
  RegisterHandlers();
  std::setlocale(LC_ALL, "");
  FilePtr file(std::fopen(path.c_str(), "r"));
  if (!file) return 0;
  int count = 0;
  std::string line;
  while (ReadLine(file.get(), &line)) {
    Ask(line);
    ++count;
  }
  char text[64];
  std::snprintf(text, sizeof text, "共导入并发送%d名玩家!", count);
  ShowMessageBox(m_hWnd, text, "", MB_OK);
  return 0;
}

// Called by the handler with the sink's lock held.
void CPlayerOnlineQueryDlg::OnOnlineResult(bool online, const std::string& role, const std::string& server) {
  // An offline answer changes nothing: ResetAnswers has already shown the not-online text, and no
  // log line is written.
  if (!online) return;
  const std::string text = role + kOnlineAt + server;
  // Only the latest answer is kept for the screen. During an import several may arrive before
  // OnAnswer runs, yet each online one goes to the log.
  m_sink->state = text;
  m_sink->hasState = true;
  ::PostMessage(m_sink->wnd, WM_ONLINEQUERY_ANSWER, 0, 0);
  AppendResult(OnlineFileName(m_sink->gameId), text);
}

// Called by the handler with the sink's lock held.
void CPlayerOnlineQueryDlg::OnAccountResult(const std::string& role, const std::string& account, DWORD accid) {
  m_sink->accid = std::to_string(accid);
  m_sink->account = account;
  m_sink->hasAccount = true;
  ::PostMessage(m_sink->wnd, WM_ONLINEQUERY_ANSWER, 0, 0);
  AppendResult(AccountFileName(m_sink->gameId), role + "\t" + account + "\t" + std::to_string(accid));
}

LRESULT CPlayerOnlineQueryDlg::OnAnswer(UINT, WPARAM, LPARAM, BOOL&) {
  bool hasState = false, hasAccount = false;
  std::string state, accid, account;
  {
    // Copied under the lock and shown after it, so a handler does not wait for the controls. One
    // message may deliver both answers, hence the two flags.
    std::lock_guard<std::mutex> lock(m_sink->lock);
    hasState = m_sink->hasState;
    hasAccount = m_sink->hasAccount;
    state = m_sink->state;
    accid = m_sink->accid;
    account = m_sink->account;
  }
  if (hasState) SetDlgItemText(IDC_ONLINEQUERY_STATE, state.c_str());
  if (hasAccount) {
    SetDlgItemText(IDC_ONLINEQUERY_ACCID, accid.c_str());
    SetDlgItemText(IDC_ONLINEQUERY_ACCOUNT, account.c_str());
  }
  return 0;
}

// Game 7 gives OnLineResult_7.txt, so games do not share a log.
std::string CPlayerOnlineQueryDlg::OnlineFileName(int gameId) { return "OnLineResult_" + std::to_string(gameId) + ".txt"; }

std::string CPlayerOnlineQueryDlg::AccountFileName(int gameId) {
  return "AccountResult_" + std::to_string(gameId) + ".txt";
}

void CPlayerOnlineQueryDlg::AppendResult(const std::string& name, const std::string& text) {
  const std::string dir = GetModuleDir() + "\\log";
  ::CreateDirectoryA(dir.c_str(), nullptr);  // fails harmlessly when it exists
  // Append mode keeps earlier lines, and _SH_DENYNO lets other programs use the file while it is
  // open. If it can't be opened, the line is dropped.
  FilePtr file(_fsopen((dir + "\\" + name).c_str(), "a", _SH_DENYNO));
  if (!file) return;
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  char time[32];
  std::snprintf(time, sizeof time, "%04d%02d%02d-%02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  std::fprintf(file.get(), "%s\t%s\n", time, text.c_str());
}

LRESULT CPlayerOnlineQueryDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  // The window is hidden and not destroyed, so the sink stays bound and answers still reach the
  // log.
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CPlayerOnlineQueryDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}
