/*
 * Runs one conversation between a GM and a player. Accept takes the queue's assignment, fills the
 * labels, opens the work log and greets the player; after that OnSend carries the GM's lines out
 * and ReceivePlayerLine brings the player's in, both ending in AddLine, which writes history and
 * log. Three timers drive the elapsed time, the flashing and the reply timeout. m_ended gates
 * sending, and m_cutting keeps the window's own writes to the input from being handled as typing.
 * The window has to exist before Accept, since Accept writes to its controls.
 */
#include "ChatDlg.h"

#include <richedit.h>

#include <cstdarg>
#include <cstring>

#include "FaceWnd.h"
#include "FileLog.h"
#include "GbkText.h"
#include "IniFile.h"
#include "NameTables.h"
#include "PanelMessages.h"
#include "PluginState.h"
#include "RichEditPicConvert.h"
#include "User.h"
#include "resource.h"

namespace {

const UINT_PTR kElapsedTimer = 1;
const UINT_PTR kFlashTimer = 2;
const UINT_PTR kReplyTimer = 3;
// MAX_PATH is 260 with the terminating null, which leaves 259 bytes for the path itself.
const std::size_t kMaxPath = 259;

// Adds nothing to IChatClock, whose own methods already read the system; it exists because the
// protected destructor there rules out a plain IChatClock object.
class SystemClock final : public IChatClock {};
SystemClock g_systemClock;

struct KindStyle {
  COLORREF colour;
};
// Indexed by LineKind, so the order must stay question (red), player (blue), GM (green). AddLine
// brings the kind into range before it indexes.
const KindStyle kKinds[] = {{RGB(255, 0, 0)}, {RGB(0, 0, 255)}, {RGB(0, 128, 0)}};

// localtime returns a pointer to storage that later calls reuse, hence the copy. If it fails, the
// zeroed tm is returned, which StampText would print as 1900-01-00 00:00:00.
std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  if (const std::tm* p = std::localtime(&t)) tm = *p;
  return tm;
}

// Declared apart from its definition to carry the attribute that lets the compiler check arguments
// against the format. The result is cut to 1023 bytes, which also bounds the lines Accept builds
// from the player's question.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

std::string StampText(std::time_t t) {
  const std::tm tm = LocalTime(t);
  return Format("     ( %04d-%02d-%02d %02d:%02d:%02d )", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
}

std::string AskTimeText(std::time_t t) {
  const std::tm tm = LocalTime(t);
  return Format("提问时间:%04d-%02d-%02d %02d:%02d:%02d\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
}

}  // namespace

std::string TrimChatText(const std::string& text) {
  // Walk by units: a face code (0x0B and its index byte, which may be a
  // blank) and a double-byte character are never split or taken for blanks.
  std::size_t begin = 0, end = 0;  // [begin, end) after trimming
  // Set by the first unit that is not blank. From then on end moves past each further such unit,
  // so blanks inside the text stay and only the outer ones fall away.
  bool started = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end of the text has no partner and counts as one byte. Example: a
    // space, 0x0B, a space gives begin 1 and end 3, so the second space survives as the index of
    // its face code.
    const bool pair = (c == 0x0B || c >= 0x81) && i + 1 < text.size();
    const std::size_t width = pair ? 2 : 1;
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
    if (!blank) {
      if (!started) begin = i;
      started = true;
      end = i + width;
    }
    i += width;
  }
  return started ? text.substr(begin, end - begin) : std::string();
}

BEGIN_MESSAGE_MAP(CChatDlg, CDialog)
  ON_BN_CLICKED(IDC_CHAT_SEND, OnSend)
  ON_BN_CLICKED(IDC_CHAT_END, OnEnd)
  ON_BN_CLICKED(IDC_CHAT_FACES, OnFaces)
  ON_CONTROL(EN_UPDATE, IDC_CHAT_INPUT, OnInputUpdate)
  ON_CONTROL(EN_CHANGE, IDC_CHAT_INPUT, OnInputUpdate)
  ON_CBN_SELCHANGE(IDC_CHAT_QUICK_REPLY, OnQuickReply)
  ON_CBN_SELCHANGE(IDC_CHAT_LINK, OnLink)
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_ACTIVATE()
  ON_MESSAGE(kWorkLogFailed, OnWorkLogFailed)
END_MESSAGE_MAP()

CChatDlg::CChatDlg(IChatPanel* panel, IChatClock* clock)
    : CDialog(IDD_CHAT_DIALOG),
      m_slot(-1),
      m_replyStart(-1),
      m_askTime(0),
      m_accountShown(false),
      m_workLog(nullptr),
      m_timedOut(false),
      m_ended(true),
      m_queueId(0),
      m_zone(),
      m_replied(false),
      m_accid(static_cast<DWORD>(-1)),
      m_startTime(0),
      m_icon(nullptr),
      m_panel(panel),
      m_clock(clock ? clock : &g_systemClock),
      m_cutting(false),
      m_anchors{},
      m_anchorCount(0) {}

// The log is closed here, so it stays open for as long as the object lives. The IsWindow test
// skips a window that has already been destroyed.
CChatDlg::~CChatDlg() {
  if (m_workLog != nullptr) std::fclose(m_workLog);
  m_workLog = nullptr;
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CChatDlg::CreateWindowed() { return Create(IDD_CHAT_DIALOG, static_cast<HWND>(nullptr)); }

void CChatDlg::CloseAndDelete() { DestroyAndDelete(); }

BOOL CChatDlg::OnInitDialog() {
  // Layout: the history stretches, the input stretches in width and keeps
  // its height over the buttons; everything below the history follows the
  // bottom edge, the right-hand controls the right edge.
  static const struct {
    int id, horizontal, vertical;
  } kLayout[] = {
      {IDC_CHAT_TIMER_LABEL, 0, 0}, {IDC_CHAT_ELAPSED, 0, 0},     {IDC_CHAT_TYPE_LABEL, 0, 0},
      {IDC_CHAT_TYPE, 2, 0},        {IDC_CHAT_PLAYER_LABEL, 0, 0}, {IDC_CHAT_PLAYER, 2, 0},
      {IDC_CHAT_HISTORY, 2, 2},     {IDC_CHAT_QUICK_REPLY, 2, 1}, {IDC_CHAT_LINK, 1, 1},
      {IDC_CHAT_FACES, 1, 1},       {IDC_CHAT_INPUT, 2, 1},       {IDC_CHAT_SEND, 1, 1},
      {IDC_CHAT_END, 1, 1},
  };
  RECT client{};
  GetClientRect(&client);
  for (const auto& item : kLayout) {
    HWND control = ::GetDlgItem(m_hWnd, item.id);
    if (control == nullptr) continue;
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // m_anchorCount only grows and is never reset, so this must run once per object. The table has
    // 13 entries and m_anchors has room for 16; enlarge the array before adding more than three.
    Anchor& a = m_anchors[m_anchorCount++];
    a.id = item.id;
    // right and bottom hold distances to the client edges, not coordinates. A control from x = 10
    // to 110 in a client area 200 wide gets left 10 and right 90.
    a.margins = RECT{r.left, r.top, client.right - r.right, client.bottom - r.bottom};
    a.horizontal = item.horizontal;
    a.vertical = item.vertical;
  }

  m_icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_CHAT));
  SetIcon(m_icon, TRUE);
  SetIcon(m_icon, FALSE);
  m_history.Attach(::GetDlgItem(m_hWnd, IDC_CHAT_HISTORY));
  m_input.Attach(::GetDlgItem(m_hWnd, IDC_CHAT_INPUT));
  m_quickReplies.Attach(::GetDlgItem(m_hWnd, IDC_CHAT_QUICK_REPLY));
  m_links.Attach(::GetDlgItem(m_hWnd, IDC_CHAT_LINK));
  m_input.LimitText(kInputLimit);
  // A rich edit control sends change notifications only for the bits in its event mask.
  // SetEventMask returns the previous mask, so the inner call fetches it and the outer one puts it
  // back with the two bits added.
  m_history.SetEventMask(m_history.SetEventMask(0) | ENM_UPDATE | ENM_CHANGE);
  m_input.SetEventMask(m_input.SetEventMask(0) | ENM_UPDATE | ENM_CHANGE);
  LoadQuickReplies();
  return TRUE;
}

void CChatDlg::LoadQuickReplies() {
  CIniFile texts("config.ini", false);
  const int count = texts.GetInt("TEXT_COUNT", "number", 0);
  // Sections are numbered from 1: a count of 2 reads TEXT_1 and TEXT_2.
  for (int i = 1; i <= count; ++i)
    m_quickReplies.AddString(texts.GetString(Format("%s%d", "TEXT_", i), "context", ""));

  CIniFile links("config.ini", false);
  const int linkCount = links.GetInt("link", "number", 0);
  for (int i = 1; i <= linkCount; ++i) {
    const std::string section = Format("%s%d", "link_", i);
    const std::string name = links.GetString(section, "name", "");
    const int index = links.GetInt(section, "index", -1);
    // -1 stands for a link without an index, so such an entry is left out, as is one without a
    // name.
    if (name.empty() || index == -1) continue;
    const int at = m_links.AddString(name);
    // Uses the position AddString returned, not i: skipped entries shift the rows, and a sorted
    // list may insert elsewhere. A negative result means that nothing was added. OnLink reads this
    // item data back.
    if (at >= 0) ::SendMessage(m_links.m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(at), index);
  }
}

void CChatDlg::Accept(const Cmd::Queue::t_ReturnQueueEx_Kestro& command) {
  const Cmd::Queue::QueueObjEx& question = command.queue_obj[0];
  const std::string gmName = GetGmName();
  // Must come first: OpenWorkLog, AddLine and SendPrivate below all use m_playerName.
  m_playerName = FieldText(question.name);
  SetWindowText(m_playerName);

  // The host writes the server map under the zone's full 32-bit id.
  const auto& servers = GetServerMap();
  const auto server = servers.find(static_cast<int>(question.zone.id));
  const std::string serverName = server != servers.end() ? server->second : "没配置";
  SetDlgItemText(IDC_CHAT_PLAYER, m_playerName + " 服务器:" + serverName + " 国家:" +
                                      FieldText(question.country_name) + " " + " 数字帐号:" +
                                      std::to_string(question.accid));
  SetDlgItemText(IDC_CHAT_TYPE, ProblemTypeText(question.queue_type));

  Cmd::Kestro::t_requestId_Kestro request;
  CopyField(request.roleName, m_playerName);
  CopyField(request.gmName, gmName);
  SendCommand(request);

  SetTimer(kElapsedTimer, 1000);
  m_startTime = static_cast<std::int64_t>(m_clock->Now());
  // Opened before the first AddLine, so that the player's question is the first entry of this
  // conversation in the log.
  OpenWorkLog();

  const std::string message = FieldText(question.message);
  AddLine(m_playerName, message, kQuestion);

  const std::tm asked = LocalTime(static_cast<std::time_t>(question.ask_time));
  SendPrivate(Format("您%s提出的问题:%s", Format("在%02d时%02d分%02d秒", asked.tm_hour, asked.tm_min, asked.tm_sec).c_str(),
                     message.c_str()));
  const int gmId = GetCurrentUser().m_id;
  SendPrivate(Format("您已进入客服%s问题受理列队，请等待GM为您进行服务（预计等待时间少于3分钟）",
                     gmId > 0 ? std::to_string(gmId).c_str() : ""));

  m_askTime = question.ask_time;
  m_zone = question.zone;
  m_accid = question.accid;
  m_queueId = question.queue_id;
  // The constructor leaves the conversation ended, so OnSend refuses until an assignment has been
  // accepted.
  m_ended = false;
}

std::string CChatDlg::FileNamePart(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Needs a following byte: a lead byte that ends the name falls through and becomes "_",
    // because c >= 0x80 matches below. "a:b" gives "a_b".
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
      out.append(name, i, 2);  // a double-byte character; its trail byte may be "\" or "|"
      ++i;
    } else if (c < 0x20 || c >= 0x80 || std::strchr("\\/:*?\"<>|", c) != nullptr) {
      out += '_';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void CChatDlg::OpenWorkLog() {
  ::CreateDirectoryA("worklog", nullptr);
  const std::tm now = LocalTime(m_clock->Now());
  const std::string name = FileNamePart(GetGmName()) + "  " + FileNamePart(m_playerName) + "@" +
                           Format("%02d年%02d月%02d日%02d时%02d分", now.tm_year % 100, now.tm_mon + 1, now.tm_mday,
                                  now.tm_hour, now.tm_min) +
                           ".cht";
  std::string path = "worklog\\" + name;
  // Long names can push the path over the limit; the cut takes bytes from the end, where the time
  // and ".cht" stand.
  path.resize(GbkPrefixLength(path.c_str(), path.size(), kMaxPath));
  m_workLogPath = path;
  // Append mode matters because the name is only exact to the minute: a second conversation with
  // the same player in that minute continues the file instead of erasing it.
  m_workLog = std::fopen(path.c_str(), "a");
  // Accept runs inside a message sent by the dispatch thread: the box comes
  // later from this window's own queue, so no network thread waits for it.
  if (m_workLog == nullptr && !PostMessage(kWorkLogFailed)) WriteLog("无法创建聊天日志文件%s", path.c_str());
}

LRESULT CChatDlg::OnWorkLogFailed(WPARAM, LPARAM) {
  MessageBox(Format("无法创建聊天日志文件%s", m_workLogPath.c_str()).c_str());
  return 0;
}

void CChatDlg::AddLine(const std::string& name, const std::string& text, int kind) {
  // An unknown kind is shown as a player's line, which also keeps the index into kKinds within its
  // three entries.
  if (kind < kQuestion || kind > kGm) kind = kPlayer;
  const std::time_t now = m_clock->Now();
  const std::string stamp = StampText(now);
  if (m_history.m_hWnd != nullptr) {
    const long end = m_history.GetTextLength();
    m_history.SetSel(end, end);
    CHARFORMAT2A format{};
    // Bold and underline are in the mask while dwEffects stays zero, so both are switched off, not
    // left as they were at the insertion point.
    format.dwMask = CFM_COLOR | CFM_BOLD | CFM_UNDERLINE;
    format.crTextColor = kKinds[kind].colour;
    m_history.SetSelectionCharFormat(format);
    m_history.ReplaceSel(name + stamp + "\r\n");
    ::SendMessage(m_history.m_hWnd, EM_HIDESELECTION, TRUE, 0);
    // Set again before the body and before the line end, so that each inserted piece takes the
    // colour of its kind.
    m_history.SetSelectionCharFormat(format);
    GetPicConvert().TextToRichEdit(text, text.size(), m_history.m_hWnd, -1, -1);
    m_history.SetSelectionCharFormat(format);
    m_history.ReplaceSel("\r\n");
    ::SendMessage(m_history.m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
  }
  if (m_workLog != nullptr) {
    // The first question is logged under a fixed heading, whatever name was passed; the history
    // above still shows the name.
    const std::string heading = kind == kQuestion ? std::string("问题") : name;
    // Text mode: each "\n" is written as a line end of the system.
    std::fprintf(m_workLog, "%s\t\t%s\n%s\n\n", heading.c_str(), stamp.c_str(), text.c_str());
    // Flushed after each entry, so the lines so far are not lost in the stream's buffer if the
    // process dies.
    std::fflush(m_workLog);
  }
}

void CChatDlg::SendPrivate(const std::string& text) {
  Cmd::Queue::t_Private_Kestro line;
  CopyField(line.userName, m_playerName);
  CopyField(line.gmName, GetGmName());
  CopyField(line.content, text);
  SendCommand(line);
}

void CChatDlg::OnSend() {
  if (m_ended) {
    MessageBox("玩家已经退出,无法继续聊天!", "错误");
    return;
  }
  // Converts the pictures in the input back to face codes before trimming, so the same text goes
  // to the player, the history and the log.
  const std::string text = TrimChatText(GetPicConvert().RichEditToText(m_input.m_hWnd, 0, -1));
  if (text.empty()) return;
  SendPrivate(text);
  AddLine(GetGmName(), text, kGm);
  // Clearing the input raises its change notifications. Without the flag, OnInputUpdate would run
  // inside this call and, with Ctrl+Enter still held down, enter OnSend again.
  m_cutting = true;
  m_input.SetWindowText("");
  m_cutting = false;

  if (!m_replied) {
    m_replied = true;
    // Removes the clock offset so that the time compares with m_askTime. Only the first reply is
    // measured: with m_askTime 1000, a reply at 1900 is in time and one at 1901 is logged as late.
    const std::time_t queueNow = m_clock->Now() - GetClockOffset();
    if (static_cast<std::uint32_t>(queueNow - static_cast<std::time_t>(m_askTime)) > kLateReplySeconds) {
      WriteLog("DB写入超时记录:%s %s %s %d %s", m_playerName.c_str(), AskTimeText(m_askTime).c_str(),
               AskTimeText(queueNow).c_str(), static_cast<int>(m_zone.id), GetGmName().c_str());
    }
  }
  SetDlgItemText(IDC_CHAT_QUICK_REPLY, "");
  // Leaves the timed-out state: the title loses its suffix and the repeated flashing stops. With
  // the flag clear and m_replyStart at -1, IsAwaitingReply holds again and the player's next line
  // can restart the timer.
  if (m_timedOut) {
    m_timedOut = false;
    m_replyStart = -1;
    SetWindowText(m_playerName);
    KillTimer(kReplyTimer);
  }
}

void CChatDlg::OnEnd() {
  // If the conversation has already ended, there is no question, no farewell and no removal from
  // the queue; the window just asks to be closed.
  if (!m_ended) {
    if (MessageBox("确定要结束本次对话吗？", "退出对话", MB_OKCANCEL) != IDOK) return;
    SendPrivate("您所提交的问题GM已经处理完毕,祝您游戏愉快!");
    Cmd::Queue::t_DeleteQueue_Kestro done;
    CopyField(done.gm_name, GetGmName());
    done.queue_id = m_queueId;
    done.type = 0;
    SendCommand(done);
  }
  // The panel destroys this window in answer; the object goes only after
  // this handler has returned.
  if (HWND panel = GetPanelWindow()) ::SendMessage(panel, WM_CLOSE_CHAT, m_accid, 0);
}

void CChatDlg::ReceivePlayerLine(const std::string& text) {
  SetTimer(kFlashTimer, 500);
  AddLine(m_playerName, text, kPlayer);
  if (IsAwaitingReply()) StartReplyTimer();
}

void CChatDlg::StartReplyTimer() {
  m_replyStart = m_clock->ProcessorMs();
  SetTimer(kReplyTimer, 1000);
}

void CChatDlg::PlayerLeft() {
  m_ended = true;
  ReceivePlayerLine("玩家退出!");
}

void CChatDlg::ShowAccount(const std::string& account) {
  if (m_accountShown) return;
  // Extends the text that the control holds now, so it has to follow Accept, which rewrites the
  // whole line. An account added earlier would be lost, and the flag would block a second attempt.
  SetDlgItemText(IDC_CHAT_PLAYER, GetDlgItemText(IDC_CHAT_PLAYER) + " 帐号:" + account);
  m_accountShown = true;
}

// 3725 seconds give 01:02:05. Hours are not wrapped at 24 and may take more than two digits:
// 360000 gives 100:00:00.
std::string CChatDlg::FormatElapsed(long long seconds) {
  return Format("%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>((seconds / 60) % 60),
                static_cast<int>(seconds % 60));
}

void CChatDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case kElapsedTimer: {
      const std::int64_t now = static_cast<std::int64_t>(m_clock->Now());
      // In the starting second, or if the clock was set back before it, the label keeps its text
      // instead of showing a negative time.
      if (now > m_startTime) SetDlgItemText(IDC_CHAT_ELAPSED, FormatElapsed(now - m_startTime));
      break;
    }
    case kFlashTimer:
      ::FlashWindow(m_hWnd, TRUE);
      break;
    case kReplyTimer:
      // The first timeout needs more than 240000 ms. It sets m_replyStart to -1, so each later
      // tick passes at once and the caption flashes again every second until OnSend kills the
      // timer.
      if (m_replyStart == -1 || m_clock->ProcessorMs() - m_replyStart > kReplyTimeoutMs) {
        m_timedOut = true;
        m_replyStart = -1;
        SetWindowText(m_playerName + " (回复超时...)");
        if (!IsWindowVisible()) ShowWindow(SW_RESTORE);
        FLASHWINFO flash{sizeof(flash), m_hWnd, FLASHW_CAPTION, 2, 0};
        ::FlashWindowEx(&flash);
      }
      break;
    default:
      Default();
  }
}

void CChatDlg::OnInputUpdate() {
  // Ignores the notifications caused by the window's own writes to the input; the cut below would
  // otherwise call itself.
  if (m_cutting) return;
  // Ctrl+Enter sends. It is noticed through the change that the key makes in the input, as the
  // line break it inserts raises the notification; TrimChatText then removes that break.
  if ((::GetKeyState(VK_RETURN) & 0x8000) && (::GetKeyState(VK_CONTROL) & 0x8000)) {
    OnSend();
    return;
  }
  const std::string text = GetPicConvert().RichEditToText(m_input.m_hWnd, 0, -1);
  // Measures the converted text in bytes, which LimitText does not see: 111 double-byte characters
  // make 222 bytes and are cut, and a picture counts with its whole code.
  if (text.size() <= static_cast<std::size_t>(kInputLimit)) return;
  m_cutting = true;
  GetPicConvert().TextToRichEdit(text, kInputLimit, m_input.m_hWnd, 0, -1);
  m_cutting = false;
}

void CChatDlg::OnQuickReply() {
  const int selected = m_quickReplies.GetCurSel();
  if (selected < 0) return;
  const std::string reply = CutToField(m_quickReplies.GetLBText(selected), 256);
  // Keeps this write out of OnInputUpdate, so the cut to 256 above is the one that applies to a
  // chosen reply.
  m_cutting = true;
  m_input.SetWindowText(reply);
  m_cutting = false;
  m_input.SetFocus();
}

void CChatDlg::OnLink() {
  const int selected = m_links.GetCurSel();
  if (selected < 0) return;
  Cmd::Queue::t_setLink link;
  link.zone = m_zone;
  CopyField(link.gm_name, GetGmName());
  CopyField(link.userName, m_playerName);
  // The index stored by LoadQuickReplies, not the row number; the command carries its low byte.
  link.index = static_cast<BYTE>(::SendMessage(m_links.m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  SendCommand(link);
}

void CChatDlg::OnFaces() {
  CFaceWnd* picker = CFaceWnd::Instance();
  if (picker == nullptr) return;
  // Set on each click, before the picker appears, because the chat windows share one picker.
  picker->SetTarget(m_input.m_hWnd);
  picker->ShowAbove(::GetDlgItem(m_hWnd, IDC_CHAT_FACES));
}

void CChatDlg::OnActivate(UINT state, HWND, BOOL) {
  Default();
  if (state == WA_INACTIVE || m_panel == nullptr) return;
  // The window's flashing stops together with the panel's blinking for this account. The final
  // FlashWindow call with FALSE returns the caption to its normal state, as the timer may have
  // left it inverted.
  if (m_panel->IsBlinking(m_accid)) {
    m_panel->StopBlink(m_accid);
    KillTimer(kFlashTimer);
    ::FlashWindow(m_hWnd, FALSE);
  }
}

void CChatDlg::OnSize(UINT type, int cx, int cy) {
  Default();
  // A minimized window reports an empty client area, which would push the anchored controls out of
  // place. Sizes that arrive before OnInitDialog do nothing, since m_anchorCount is still 0.
  if (type != SIZE_MINIMIZED) ApplyLayout(cx, cy);
}

void CChatDlg::ApplyLayout(int cx, int cy) {
  for (int i = 0; i < m_anchorCount; ++i) {
    const Anchor& a = m_anchors[i];
    HWND control = ::GetDlgItem(m_hWnd, a.id);
    if (control == nullptr) continue;
    RECT r{};
    ::GetWindowRect(control, &r);
    // The current size is kept where a control does not stretch. Example with left 10, right
    // margin 90 and width 100, in a client area now 300 wide: mode 0 gives 10 to 110, mode 1 gives
    // 110 to 210, mode 2 gives 10 to 210.
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // A combo box is sized with its drop-down list.
    RECT dropped{};
    const bool combo = ::SendMessage(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) != 0 &&
                       dropped.bottom > r.bottom;
    RECT placed{};
    placed.left = a.horizontal == 1 ? cx - a.margins.right - width : a.margins.left;
    placed.right = a.horizontal == 0 ? placed.left + width : cx - a.margins.right;
    if (a.horizontal == 1) placed.right = placed.left + width;
    placed.top = a.vertical == 1 ? cy - a.margins.bottom - height : a.margins.top;
    placed.bottom = a.vertical == 2 ? cy - a.margins.bottom : placed.top + height;
    // The window rectangle of a closed combo box covers only its visible field. Moving it with
    // that height would leave no room for the list, so the dropped height is used, while top was
    // still worked out from the closed height.
    if (combo) placed.bottom = placed.top + (dropped.bottom - dropped.top);
    ::MoveWindow(control, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE);
  }
}
