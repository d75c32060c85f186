/*
 * Runs a chat window between a GM and one player on a web page whose script calls back to send a
 * line, load templates or fetch today's record. OpenFor shows the window and asks whether the
 * player is online; a positive answer adds a chat observer. Chat lines and records arrive on other
 * threads, so they are posted to the window as global-memory blocks, and the window's thread frees
 * them. The shared m_sink links the query handlers to the window until Withdraw cuts it.
 */
#include "talkdlg.h"

#include <cstring>
#include <vector>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "QueryCondition.h"
#include "Utility.h"
#include "addplayerdlg.h"
#include "guidedlg.h"

using Cmd::Kestro::t_Chat_Kestro;
using Cmd::KestroEx::stGuideLog;

const char CTalkDlg::kTitleOffline[] = "与玩家聊天(不在线)";
const char CTalkDlg::kTitleOnline[] = "与玩家聊天(在线)";
const char CTalkDlg::kEndText[] = "您与G M的此次对话已经结束，感谢您的反馈！再见";

namespace {

// Both the type of the lines sent and the only channel OnChatLine accepts.
const DWORD kGmChannel = 5;
// The row count is the four bytes at offset 6, so the rows start at 6 + 4 = 10.
const std::size_t kRecordHead = 10;  // header and row count

// A zero-terminated copy of `text` in zero-initialised global memory; null
// when there is no memory.
HGLOBAL BlockOf(const std::string& text) {
  // With GMEM_FIXED the handle is the memory's address, so no GlobalLock is needed. The extra byte
  // stays zero and ends the string.
  HGLOBAL block = ::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, text.size() + 1);
  if (block != nullptr) std::memcpy(block, text.c_str(), text.size());
  return block;
}

// Posts the block to the window; the block belongs to the message from then
// on, a failed post keeps it here and frees it.
void PostBlock(HWND window, UINT message, const std::string& text) {
  HGLOBAL block = BlockOf(text);
  if (block == nullptr) return;
  if (!::PostMessageA(window, message, 0, reinterpret_cast<LPARAM>(block))) ::GlobalFree(block);
}

}  // namespace

std::string TalkPagePath() { return GetModuleDir() + "\\res\\chat.htm"; }

// Each opener deletes its dialog only when no window came up. After a success nothing here keeps
// the pointer.
void RegisterTalkParts(MonitorParts& parts) {
  parts.talk = [](int gameId, const std::string& player) {
    auto* talk = new CTalkDlg(gameId, TalkPagePath());
    if (!talk->OpenFor(player)) delete talk;  // its window was never made
  };
  parts.guide = [](int gameId, const std::string& player) {
    auto* guide = new CPlayerGuideDlg(gameId);
    if (!guide->OpenFor(player)) delete guide;
  };
}

CTalkDlg::CTalkDlg(int gameId, const std::string& page)
    : CWebHostDlg(page), m_gameId(gameId), m_send(GameCommandSender(gameId)), m_sink(std::make_shared<Sink>()) {
  // These names are what the page's script calls, so they must change together with it.
  RegisterCallback("send_chat", [this](IHTMLElement*) { OnSendChat(); });
  RegisterCallback("get_template", [this](IHTMLElement*) { OnGetTemplate(); });
  RegisterCallback("get_crd", [this](IHTMLElement*) { OnGetRecord(); });
  SetTitle(kTitleOffline);
}

CTalkDlg::~CTalkDlg() { Withdraw(); }

// False when the name box is cancelled or left empty, or when the window cannot be made.
bool CTalkDlg::StartChat(HWND) {
  CAddPlayerDlg ask(0);
  if (ask.DoModal(::GetActiveWindow()) != IDOK || ask.m_name.empty()) return false;
  return OpenFor(ask.m_name);
}

// False means only that there is no window. Without the game's app the window still opens and
// keeps its offline title. The handler is set before the query so that a quick answer is not
// missed, and the sink's address is the key Withdraw later uses to take it back.
bool CTalkDlg::OpenFor(const std::string& player) {
  if (!ShowWindowFor(player)) return false;
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return true;
  app->GetQueryInfoManager()->SetUserOnlineHandler(Sink::Handler(m_sink, WM_TALK_ONLINE), m_sink.get());
  app->GetQueryInfoManager()->QueryPlayer(m_player, QueryInfoManager::e_queryOnline);
  return true;
}

// A second call reuses the window and changes the player. The sink is bound before OpenFor
// registers any handler, so an answer has a window to go to.
bool CTalkDlg::ShowWindowFor(const std::string& player) {
  m_player = player;
  if (m_hWnd == nullptr && Create(nullptr) == nullptr) return false;
  m_sink->Bind(this, m_hWnd);
  AddModelessWindow(m_hWnd);
  ShowWindow(SW_SHOWNORMAL);
  return true;
}

void CTalkDlg::OnPageInitialize() { m_webCtrl.CallJScript("set_gmname", {GameGmName(m_gameId)}, nullptr); }

// ---- the player's state and lines ----

LRESULT CTalkDlg::OnOnlineMessage(UINT, WPARAM, LPARAM, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  for (const OnlineAnswer& a : m_sink->Take()) {
    // Another window's player: the handler is the last asker's.
    if (a.player != m_player) continue;
    // A nonzero m_observerId means the chat is already running; a repeated answer must not add a
    // second observer.
    if (!a.online || m_observerId != 0 || app == nullptr) continue;
    SetWindowText(kTitleOnline);
    ChatManager* chat = app->GetChatManager();
    // Copied so that the chat thread does not have to read m_hWnd, which belongs to the window's
    // thread.
    const HWND window = m_hWnd;
    // The observer holds a bare this, so it must be removed before the dialog goes; Withdraw does
    // that.
    m_observerId = chat->AddObserver([this, window](const ChatRecord& line) { return OnChatLine(window, line); }, false);
    chat->SetNotify(m_observerId, true);
    chat->RequestChat();
    app->GetQueryInfoManager()->WithdrawUserOnlineHandler(m_sink.get());
  }
  return 0;
}

// Chat dispatch thread, under the chat manager's lock, which the window's
// thread takes to remove the observer: posts only.
bool CTalkDlg::OnChatLine(HWND window, const ChatRecord& line) {
  // Channel, player and GM must all match. A line from another conversation is skipped with the
  // same return value.
  if (line.channel != kGmChannel || line.userName != m_player || line.gmName != GameGmName(m_gameId)) return true;
  PostBlock(window, WM_TALK_LINE, line.userName + "\r\n" + line.content);
  return true;
}

LRESULT CTalkDlg::OnLineMessage(UINT, WPARAM, LPARAM lParam, BOOL&) {
  // TakeBlock frees the memory before the script runs, so a failing page call leaks nothing.
  const std::string text = TakeBlock(lParam);
  m_webCtrl.CallJScript("insert_word", {text, "chatlist", std::to_string(m_gameId)}, nullptr);
  if (::IsIconic(m_hWnd)) ::FlashWindow(m_hWnd, TRUE);
  return 0;
}

// Takes over the block and frees it, so call it once per message. A zero parameter gives an empty
// string.
std::string CTalkDlg::TakeBlock(LPARAM block) {
  if (block == 0) return std::string();
  HGLOBAL memory = reinterpret_cast<HGLOBAL>(block);
  std::string text(static_cast<const char*>(memory));
  ::GlobalFree(memory);
  return text;
}

// ---- the GM's lines ----

void CTalkDlg::OnSendChat() {
  // Set before the text is read, so the closing line goes out even if this send turns out empty.
  m_sent = 1;
  VARIANT word;
  ::VariantInit(&word);
  const bool typed = m_webCtrl.CallJScript("get_word", {}, &word) && word.vt == VT_BSTR;
  // The text is copied out here because VariantClear frees the BSTR.
  const std::string text = typed ? FromPageText(word.bstrVal) : std::string();
  ::VariantClear(&word);
  SendLine(text);
}

// False for an empty text or when the game gave no sender; otherwise the sender's own result.
bool CTalkDlg::SendLine(const std::string& text) {
  if (text.empty() || !m_send) return false;
  t_Chat_Kestro cmd;
  cmd.zone.id = 0;
  CopyTextToField(cmd.userName, sizeof cmd.userName, m_player);
  CopyTextToField(cmd.gmName, sizeof cmd.gmName, GameGmName(m_gameId));
  cmd.countryID = 0;
  cmd.sceneID = 0;
  cmd.dwType = kGmChannel;
  CopyTextToField(cmd.content, sizeof cmd.content, text);
  CopyTextToField(cmd.server, sizeof cmd.server, "");
  cmd.data_size = 0;
  return m_send(&cmd, sizeof cmd);
}

void CTalkDlg::OnGetTemplate() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  std::string all;
  // The page gets all templates as one string, each ended by a line break, the last one included.
  for (const std::string& word : app->GetConfigManager()->GetElementObject()->GetData().GetUsualWords())
    all += word + "\r\n";
  m_webCtrl.CallJScript("insert_template", {all}, nullptr);
}

// ---- today's record ----

std::pair<DWORD, DWORD> CTalkDlg::RecordRange(time_t now) {
  // From local midnight to one hour past now: at 15:30 the range is 00:00 to 16:30, and at 23:30
  // it reaches 00:30 of the next day.
  SYSTEMTIME midnight = TimeToSystemTime(now);
  midnight.wHour = 0;
  midnight.wMinute = 0;
  midnight.wSecond = 0;
  midnight.wMilliseconds = 0;
  return {static_cast<DWORD>(SystemTimeToTime(midnight)), static_cast<DWORD>(now + 3600)};
}

void CTalkDlg::OnGetRecord() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  ChatWithPlayerCondition condition;
  condition.m_gameId = m_gameId;
  condition.m_playerName = m_player;
  const std::pair<DWORD, DWORD> range = RecordRange(GetNow());
  condition.m_startTime = range.first;
  condition.m_endTime = range.second;
  // The callback holds the sink and not the dialog, so an answer arriving after the window has
  // closed finds no window and is dropped.
  std::shared_ptr<Sink> sink = m_sink;
  app->GetQueryInfoManager()->QueryGuideLogTo(
      condition, [sink](const CmdPtr& answer) { return OnRecord(sink, answer); }, nullptr, sink.get());
}

// The announced count is capped by the whole rows that the answer really holds: a count of 5 with
// bytes for 3 rows gives 3. An answer shorter than the head gives an empty text.
std::string CTalkDlg::RecordText(const CmdPtr& answer) {
  if (answer.size() < kRecordHead) return std::string();
  DWORD count = 0;
  std::memcpy(&count, answer.data() + 6, sizeof count);
  const std::size_t whole = (answer.size() - kRecordHead) / sizeof(stGuideLog);
  const std::size_t rows = count < whole ? count : whole;
  std::string text;
  for (std::size_t i = 0; i < rows; ++i) {
    stGuideLog row;
    // Copied out because a row in the byte buffer need not be aligned for the struct.
    std::memcpy(static_cast<void*>(&row), answer.data() + kRecordHead + i * sizeof row, sizeof row);
    const std::string gm = TextFromField(row.gmName, sizeof row.gmName);
    const std::string user = TextFromField(row.userName, sizeof row.userName);
    // A nonzero chatFlag marks a line from the player to the GM, zero the other way round.
    text += row.chatFlag != 0 ? user + " --> " + gm : gm + " --> " + user;
    text += " : " + TextFromField(row.content, sizeof row.content) + " 于 " + FormatTime(row.rtime) + "\r\n";
  }
  return text;
}

// Command dispatch thread: posts only.
bool CTalkDlg::OnRecord(const std::shared_ptr<Sink>& sink, const CmdPtr& answer) {
  const std::string text = RecordText(answer);
  if (text.empty()) return true;  // nothing found: the page stays as it is
  // Held across the post, so the window cannot be unbound between the check and the post.
  std::lock_guard<std::mutex> lock(sink->lock);
  if (sink->wnd != nullptr) PostBlock(sink->wnd, WM_TALK_RECORD, text);
  return true;
}

LRESULT CTalkDlg::OnRecordMessage(UINT, WPARAM, LPARAM lParam, BOOL&) {
  m_webCtrl.CallJScript("insert_chatcrd", {TakeBlock(lParam)}, nullptr);
  return 0;
}

// ---- closing ----

LRESULT CTalkDlg::OnClose(WORD, WORD, HWND, BOOL&) {
  // The farewell goes only to a player the GM has used the send button for. Withdraw comes before
  // CloseDialog, so no handler posts to a window that is going away.
  if (m_sent != 0) SendLine(kEndText);
  Withdraw();
  CloseDialog();
  return 0;
}

LRESULT CTalkDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Handlers are stopped first, or new blocks could arrive after the queue is drained. The drain
  // takes every message id from WM_TALK_LINE to WM_TALK_RECORD, so an id added between them must
  // carry a block as well.
  Withdraw();
  // Lines and records posted but not shown: their blocks.
  MSG pending;
  while (::PeekMessageA(&pending, m_hWnd, WM_TALK_LINE, WM_TALK_RECORD, PM_REMOVE)) TakeBlock(pending.lParam);
  handled = FALSE;
  return 0;
}

// Runs on close, on destroy and in the destructor; zeroing m_observerId keeps the observer from
// being removed twice.
void CTalkDlg::Withdraw() {
  m_sink->Unbind();  // waits for a handler that is posting now
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  if (m_observerId != 0) {
    app->GetChatManager()->RemoveObserver(m_observerId, false);
    m_observerId = 0;
  }
  app->GetQueryInfoManager()->WithdrawUserOnlineHandler(m_sink.get());
  app->GetQueryInfoManager()->WithdrawGuideLogHandler(m_sink.get());
}
