/*
 * Runs the GM's main panel, a list of the players being served, and their chat windows. The
 * dispatch sends window messages, many with a command behind lParam; opening a chat adds a list
 * entry, creates the window and gives it a tile slot. The list's item data, m_blink, m_chats and
 * m_tileSlots share the account id as key, while player text and leave notices find their chat by
 * player name. Timers drive the clocks, the blinking and the automatic requests. Closing hides the
 * panel until m_quit is set, and m_modalDepth delays the panel's end while a box is open.
 */
#include "QuorvelDlg.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "ChatLogDlg.h"
#include "ControlSettingDlg.h"
#include "FaceCodeTable.h"
#include "FileLog.h"
#include "GbkText.h"
#include "NameTables.h"
#include "PanelMessages.h"
#include "PluginState.h"
#include "PrecedeDlg.h"
#include "QuorvelApp.h"
#include "SetMaxCountDlg.h"
#include "User.h"
#include "resource.h"

using namespace Cmd;
using namespace Cmd::Queue;

namespace {

const COLORREF kPureBlue = RGB(0, 0, 255);

std::string FormatTime(time_t t) {
  struct tm parts {};
  if (localtime_s(&parts, &t) != 0) return std::string();
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// The sub-kind envelope 133/1 with no data.
void SendToQueue(BYTE subKind) {
  t_Kestro_TO_Queue command;
  command.cmd = subKind;
  CopyField(command.gm_name, GetGmName());
  command.size = 0;
  SendCommand(command);
}

}  // namespace

ChatTile ComputeChatTile(int maxOrders, const std::map<DWORD, int>& taken, SIZE screen, SIZE size) {
  ChatTile tile;
  if (maxOrders <= 0) return tile;
  // Returns the smallest slot below count that no open chat holds, or count itself when all are
  // held. With 0 and 2 taken the answer is 1. A stored -1 matches no slot.
  const auto lowestFree = [&taken](int count) {
    for (int s = 0; s < count; ++s) {
      const bool used = std::any_of(taken.begin(), taken.end(), [s](const std::pair<const DWORD, int>& t) {
        return t.second == s;
      });
      if (!used) return s;
    }
    return count;
  };
  if (maxOrders == 1) {
    // Only the slot is set here. It makes the chat count in CountTiledChats.
    tile.slot = 0;
    return tile;
  }
  if (maxOrders == 2) {
    tile.slot = lowestFree(2);
    tile.moved = true;
    // Two windows of unchanged size stand side by side, centred as a pair. On a screen 1920 wide
    // with windows of 600, slot 0 starts at (1920 - 1200) / 2 = 360 and slot 1 at 960.
    const LONG x = (screen.cx - 2 * size.cx) / 2 + tile.slot * size.cx;
    const LONG y = (screen.cy - size.cy) / 2;
    tile.rect = RECT{x, y, x + size.cx, y + size.cy};
    return tile;
  }
  tile.slot = lowestFree(maxOrders);
  tile.moved = true;
  tile.resized = true;
  // Rounded up so that an odd limit still fits in two rows. A limit of 5 gives 3 columns; on 1920
  // x 1080 each tile is 640 x 540, and slot 4 is column 1 of the lower row, at (640, 540).
  const int columns = (maxOrders + 1) / 2;
  const LONG width = screen.cx / columns;
  const LONG height = screen.cy / 2;
  const LONG x = (tile.slot % columns) * width;
  const LONG y = tile.slot >= columns ? screen.cy / 2 : 0;
  tile.rect = RECT{x, y, x + width, y + height};
  return tile;
}

BEGIN_MESSAGE_MAP(CQuorvelDlg, CDialog)
  ON_MESSAGE(WM_SERVER_TIME, OnServerTime)
  ON_MESSAGE(WM_QUESTION_LIST, OnQuestionList)
  ON_MESSAGE(WM_QUESTION_TAKEN, OnQuestionTaken)
  ON_MESSAGE(WM_OPEN_CHAT, OnOpenChat)
  ON_MESSAGE(WM_PLAYER_TEXT, OnPlayerText)
  ON_MESSAGE(WM_PLAYER_LEFT, OnPlayerLeft)
  ON_MESSAGE(WM_CLOSE_CHAT, OnCloseChat)
  ON_MESSAGE(WM_STATE_CHANGED, OnStateChanged)
  ON_MESSAGE(WM_VIP_PLAYER, OnVipPlayer)
  ON_MESSAGE(WM_PLAYER_ACCOUNT, OnPlayerAccount)
  ON_MESSAGE(WM_FORCED_LOGOFF, OnForcedLogoff)
  ON_MESSAGE(WM_QUEST_QUEUE_REPLY, OnQuestReply)
  ON_MESSAGE(WM_QUEST_CHAT_REPLY, OnQuestReply)
  ON_BN_CLICKED(IDC_PRETREAT, OnPretreat)
  ON_BN_CLICKED(IDC_MANUAL_ACCEPT, OnManualAccept)
  ON_BN_CLICKED(IDC_TOTAL_LIMIT, OnTotalLimit)
  ON_BN_CLICKED(IDC_STATISTICS, OnStatistics)
  ON_COMMAND(IDC_CONTROL_SETTINGS, OnControlSettings)
  ON_NOTIFY(NM_DBLCLK, IDC_CHAT_LIST, OnListDoubleClick)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_SYSCOMMAND()
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_SIZING()
  ON_WM_PAINT()
END_MESSAGE_MAP()

CQuorvelDlg::CQuorvelDlg()
    : CDialog(IDD_QUORVEL_DIALOG),
      m_quit(false),
      m_listExtra(0),
      m_hotKey(0),
      m_hotKeyRegistered(false),
      m_modalDepth(0),
      m_deleteSelf(false) {}

// Serves a panel with or without a window. After OnDestroy the maps are already empty and the
// tools released, so those steps find nothing left to do.
CQuorvelDlg::~CQuorvelDlg() {
  for (auto& chat : m_chats) DeleteChatWindow(chat.second);
  m_chats.clear();
  m_tileSlots.clear();
  m_quit = true;
  m_blink.clear();
  DestroyQueueTools();
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_images.DeleteImageList();
}

BOOL CQuorvelDlg::OnInitDialog() {
  // 1. The about entry of the system menu.
  char about[128] = {0};
  HMENU menu = GetSystemMenu(FALSE);
  if (menu != nullptr && ::LoadStringA(AfxGetResourceHandle(), IDS_ABOUTBOX, about, sizeof(about)) > 0) {
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about);
  }
  HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_QUORVEL));
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);

  // 2.-3. Layout, the list and its icon.
  m_list.SubclassDlgItem(IDC_CHAT_LIST, this);
  m_list.SetTextColor(kPureBlue);
  // Extra height that ApplyLayout gives the list and ClipList cuts off again, so that the strip at
  // the bottom, where a horizontal scroll bar would sit, stays out of sight.
  m_listExtra = ::GetSystemMetrics(SM_CYVSCROLL);
  // Must come before ApplyLayout, which enlarges the list: the margins are taken from the
  // positions in the template.
  RecordLayout();
  ApplyLayout();
  CBitmap bitmap;
  if (m_images.Create(32, 32, ILC_COLOR24 | ILC_MASK, 1, 1) && bitmap.LoadBitmap(IDB_LIST_ICON)) {
    // White becomes transparent. The blink timer switches entries between images 0 and 1 of this
    // list.
    m_images.Add(&bitmap, RGB(255, 255, 255));
    m_list.SetImageList(&m_images, LVSIL_SMALL);
  }

  // 4. Title and rights.
  const std::string gmName = GetGmName();
  SetWindowText(GetWindowText() + "  " + gmName);
  ApplyRights();

  // 5. Blinking; the clocks at once when an earlier panel had the queue's time.
  SetTimer(kBlinkTimer, 300);
  // Without an offset the timer waits for OnServerTime, because each tick subtracts
  // GetClockOffset() without checking it.
  if (GetClockOffset() != kNoClockOffset) SetTimer(kClockTimer, 1000);
  WriteLog("主界面初始化成功!");

  // 6. The emoticon picker of the chat windows.
  CWndPtr<CFaceWnd> picker(new CFaceWnd);
  if (picker->CreatePicker(m_hWnd)) {
    picker->FillEntries(CFaceCodeTable::Instance());
    m_picker = std::move(picker);
  }

  // 7. Ctrl+F1 brings the panel up.
  m_hotKey = ::GlobalAddAtomA(gmName.empty() ? "Quorvel" : gmName.c_str());
  // Registered with no window, so WM_HOTKEY goes to the thread's queue and is caught in
  // PreTranslateMessage, not in the message map. The atom is the hot key's id; 0 means that none
  // could be made.
  m_hotKeyRegistered = m_hotKey != 0 && ::RegisterHotKey(nullptr, m_hotKey, MOD_CONTROL, VK_F1);
  if (!m_hotKeyRegistered) WriteLog("设置热键出错!gm:%s", gmName.c_str());

  // 8. Log on to the queue.
  t_KestroOffline_Kestro logon;
  CopyField(logon.gm_name, gmName);
  logon.loginFlag = 1;
  SendCommand(logon);
  SendToQueue(22);
  return TRUE;
}

void CQuorvelDlg::ApplyRights() {
  const CUser& user = GetCurrentUser();
  const auto enable = [this](int id, bool on) {
    if (HWND item = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(item, on);
  };
  enable(IDC_PRETREAT, user.HasRight(PRIV_PRETREAT));
  // With PRIV_REPLY the button keeps its present state; without it, the administrator or the
  // leader right decides.
  if (!user.HasRight(PRIV_REPLY)) enable(IDC_MANUAL_ACCEPT, user.HasRight(PRIV_ADMIN) || user.HasRight(PRIV_LEADER));
  enable(IDC_CONTROL_SETTINGS, user.HasRight(PRIV_CONTROL_SETTINGS));
  enable(IDC_STATISTICS, user.HasRight(PRIV_STATISTIC));
  enable(IDC_TOTAL_LIMIT, user.HasRight(PRIV_CONTROL_MAX_COUNT));
  std::string state = user.m_working ? "当前状态:工作  " : "当前状态:休息  ";
  state += user.m_autoAccept ? "正在自动接入" : "停止自动接入";
  SetDlgItemText(IDC_STATE_LINE, state);
  // Setting a timer whose id is already running replaces it, so repeated calls do not add up.
  if (user.m_autoAccept) SetTimer(kAutoAcceptTimer, 3000);
  else KillTimer(kAutoAcceptTimer);
}

bool CQuorvelDlg::IsBlinking(DWORD accid) const {
  const auto it = m_blink.find(accid);
  return it != m_blink.end() && it->second == 1;
}

// Writes 0 instead of erasing. The next blink tick sees the 0, puts image 0 back and then drops
// the entry; erasing here could leave the icon standing at image 1.
void CQuorvelDlg::StopBlink(DWORD accid) {
  const auto it = m_blink.find(accid);
  if (it != m_blink.end() && it->second == 1) it->second = 0;
}

// Takes one of three routes: with a box open it only hides the window and leaves the rest to
// ModalReturned; with a window it destroys that, which leads to PostNcDestroy; with neither it
// deletes the object at once. Callers must not use the panel afterwards.
void CQuorvelDlg::EndForGood() {
  m_quit = true;
  m_deleteSelf = true;
  if (m_modalDepth > 0) {
    // The box or dialog runs on this object's stack: wait until it returns.
    if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
    return;
  }
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);  // PostNcDestroy deletes
  else delete this;
}

// Without m_deleteSelf, as after a plain OnClose, the object outlives its window and still belongs
// to its owner.
void CQuorvelDlg::PostNcDestroy() {
  if (m_deleteSelf) delete this;
}

// The box runs its own message loop, in which EndForGood may be called. The raised count makes
// that call put off the destruction, so the members are still valid when the box returns.
int CQuorvelDlg::Box(const std::string& text) {
  ++m_modalDepth;
  const int answer = MessageBox(text.c_str(), "", MB_OK);
  ModalReturned();
  return answer;
}

INT_PTR CQuorvelDlg::RunModal(CDialog& dialog) {
  ++m_modalDepth;
  const INT_PTR result = dialog.DoModal();
  ModalReturned();
  return result;
}

void CQuorvelDlg::ModalReturned() {
  // With nested boxes only the outermost return acts: while the count is above 0, an outer box
  // still has this object on its stack.
  if (--m_modalDepth > 0 || !m_deleteSelf) return;
  // Ended while the box was open. The window (if any) goes now; the object
  // once the message being handled has returned.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// ---- layout ----

void CQuorvelDlg::RecordLayout() {
  RECT client{};
  GetClientRect(&client);
  RECT list{};
  ::GetWindowRect(m_list.m_hWnd, &list);
  ScreenToClient(&list);
  m_layout.clear();
  for (int id : {IDC_LOCAL_TIME_LABEL, IDC_LOCAL_TIME, IDC_SERVER_TIME_LABEL, IDC_SERVER_TIME, IDC_CHAT_LIST,
                 IDC_PRETREAT, IDC_MANUAL_ACCEPT, IDC_STATISTICS, IDC_TOTAL_LIMIT, IDC_CONTROL_SETTINGS,
                 IDC_STATE_LINE}) {
    HWND item = ::GetDlgItem(m_hWnd, id);
    if (item == nullptr) continue;
    Anchor a{id, RECT{}, false, false};
    ::GetWindowRect(item, &a.rect);
    ScreenToClient(&a.rect);
    // Margins to the client edges: right and bottom ones kept as distances.
    a.rect.right = client.right - a.rect.right;
    // Must be decided before top is overwritten below. For controls under the list, top and bottom
    // become distances from the lower client edge: in a client area 400 high, a button at 360 to
    // 384 is kept as 40 and 16, and at a height of 500 it lands at 460 to 484.
    a.bottom = id != IDC_CHAT_LIST && a.rect.top >= list.bottom;
    if (a.bottom || id == IDC_CHAT_LIST) a.rect.bottom = client.bottom - a.rect.bottom;
    if (a.bottom) a.rect.top = client.bottom - a.rect.top;
    // These two grow with the window's width; the other controls keep their own width and their
    // left position.
    a.stretch = id == IDC_CHAT_LIST || id == IDC_STATE_LINE;
    m_layout.push_back(a);
  }
}

void CQuorvelDlg::ApplyLayout() {
  RECT client{};
  GetClientRect(&client);
  for (const Anchor& a : m_layout) {
    HWND item = ::GetDlgItem(m_hWnd, a.id);
    if (item == nullptr) continue;
    RECT now{};
    ::GetWindowRect(item, &now);
    const int width = now.right - now.left;
    const int left = a.rect.left;
    const int right = a.stretch ? client.right - a.rect.right : left + width;
    int top = a.rect.top;
    int bottom = top + (now.bottom - now.top);
    if (a.id == IDC_CHAT_LIST) {
      bottom = client.bottom - a.rect.bottom;
    } else if (a.bottom) {
      top = client.bottom - a.rect.top;
      bottom = client.bottom - a.rect.bottom;
    }
    if (a.id == IDC_CHAT_LIST) {
      // A client area smaller than the recorded margins would give a negative height, so it ends
      // at 0.
      const int height = std::max(0, bottom - top);
      ::MoveWindow(item, left, top, std::max(0, right - left), height + m_listExtra, TRUE);
      ClipList(std::max(0, right - left), height);
    } else {
      ::MoveWindow(item, left, top, std::max(0, right - left), std::max(0, bottom - top), TRUE);
    }
  }
}

void CQuorvelDlg::ClipList(int width, int height) {
  m_list.ModifyStyle(WS_HSCROLL, 0);
  // The region is in the list's own coordinates and ends 2 pixels above the intended height. With
  // a height of 200 and an extra of 17 the control is 217 high but shows only pixel rows 0 to 197.
  HRGN region = ::CreateRectRgn(0, 0, width, std::max(0, height - 2));
  // On success the system owns the region and it must not be deleted here; only a refused one is
  // still ours.
  if (region != nullptr && !::SetWindowRgn(m_list.m_hWnd, region, TRUE)) ::DeleteObject(region);
}

void CQuorvelDlg::OnSize(UINT type, int, int) {
  // WM_SIZE can arrive before OnInitDialog has recorded the margins, and a minimized window has no
  // useful client area. Both cases leave the controls alone.
  if (type != SIZE_MINIMIZED && !m_layout.empty()) ApplyLayout();
}

void CQuorvelDlg::OnSizing(UINT, LPRECT rect) {
  if (rect->right - rect->left < kMinWidth) rect->right = rect->left + kMinWidth;
  if (rect->bottom - rect->top < kMinHeight) rect->bottom = rect->top + kMinHeight;
}

void CQuorvelDlg::OnPaint() {
  // The list control can bring the style back by itself as its contents change, so it is removed
  // again at each paint.
  if (m_list.m_hWnd != nullptr) m_list.ModifyStyle(WS_HSCROLL, 0);
  Default();
}

// ---- list entries ----

POINT CQuorvelDlg::EntryPosition(int index) const {
  // The first entry has none above it to measure from. Later ones take the x of the entry above
  // and start kEntryGap below its bottom edge, so that entry must already be in its final place.
  if (index <= 0) return POINT{kFirstEntryX, 0};
  RECT before{};
  POINT at{};
  m_list.GetItemPosition(index - 1, &at);
  if (!m_list.GetItemRect(index - 1, &before, LVIR_BOUNDS)) return POINT{kFirstEntryX, 0};
  return POINT{at.x, before.bottom + kEntryGap};
}

int CQuorvelDlg::FindEntry(DWORD accid) const { return m_list.FindItemByData(accid); }

bool CQuorvelDlg::AddQuestion(const t_ReturnQueueEx_Kestro& command) {
  const QueueObjEx& question = command.queue_obj[0];
  // The account id is the key of every map here, so a second entry for the same account is
  // refused; the false result also stops OnOpenChat from creating a window.
  if (FindEntry(question.accid) >= 0) {
    WriteLog("再次接入玩家%s问题,但是你之前与他未结束对话框,故无法接入咯", FieldText(question.name).c_str());
    return false;
  }
  // The name must stay at the front: OnPlayerText recognises an entry by comparing the start of
  // this text with the player's name.
  const std::string text = FieldText(question.name) + " " + FieldText(question.country_name) + "\n" +
                           ProblemTypeText(question.queue_type);
  const int index = m_list.GetItemCount();
  const int item = m_list.InsertItem(index, text, 0);
  if (item < 0) return false;
  m_list.SetItemData(item, question.accid);
  m_list.SetItemPosition(item, EntryPosition(item));
  m_blink[question.accid] = 0;
  return true;
}

void CQuorvelDlg::DeleteEntry(DWORD accid) {
  const int index = FindEntry(accid);
  if (index < 0) return;
  m_list.DeleteItem(index);
  StopBlink(accid);
  // Runs upwards because each position is computed from the entry before it, which must have moved
  // first.
  for (int i = index; i < m_list.GetItemCount(); ++i) m_list.SetItemPosition(i, EntryPosition(i));
}

// ---- accepting questions ----

void CQuorvelDlg::RequestQuestion(int type) {
  t_RequestQueue_Kestro request;
  CopyField(request.gm_name, GetGmName());
  request.type = static_cast<BYTE>(type);
  request.groupid = static_cast<DWORD>(GetCurrentUser().m_groupId);
  SendCommand(request);
}

void CQuorvelDlg::OnManualAccept() {
  const CUser& user = GetCurrentUser();
  if (!user.m_working) {
    Box("你当前为休息状态,无法接单!");
    return;
  }
  // While automatic accepting is on, the timer sends the requests, so a manual one is refused.
  if (user.m_autoAccept) {
    Box("请先关闭自动接入消息!");
    return;
  }
  RequestQuestion(NextManualAcceptType());
}

// Chats opened while automatic accepting was off carry slot -1 and are left out, so they do not
// use up the automatic limit.
int CQuorvelDlg::CountTiledChats() const {
  int count = 0;
  for (const auto& chat : m_chats) {
    const auto slot = m_tileSlots.find(chat.first);
    if (slot != m_tileSlots.end() && slot->second != -1) ++count;
  }
  return count;
}

int CQuorvelDlg::PlaceChatWindow(HWND window) {
  const CUser& user = GetCurrentUser();
  if (!user.m_autoAccept || window == nullptr) return -1;
  RECT own{};
  ::GetWindowRect(window, &own);
  const RECT& screen = theApp.m_screen;
  std::map<DWORD, int> taken;
  // Only slots of chats still open count as taken. The new chat is entered in m_chats after this
  // call, so its own slot cannot block it.
  for (const auto& chat : m_chats) {
    const auto slot = m_tileSlots.find(chat.first);
    if (slot != m_tileSlots.end()) taken.insert(*slot);
  }
  const ChatTile tile = ComputeChatTile(user.m_maxAutoOrders, taken,
                                        SIZE{screen.right - screen.left, screen.bottom - screen.top},
                                        SIZE{own.right - own.left, own.bottom - own.top});
  if (tile.moved)
    ::SetWindowPos(window, nullptr, tile.rect.left, tile.rect.top, tile.rect.right - tile.rect.left,
                   tile.rect.bottom - tile.rect.top, SWP_NOZORDER | SWP_NOACTIVATE | (tile.resized ? 0 : SWP_NOSIZE));
  return tile.slot;
}

void CQuorvelDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case kClockTimer: {
      const time_t now = std::time(nullptr);
      SetDlgItemText(IDC_LOCAL_TIME, FormatTime(now));
      // The offset is local time minus server time: at 12:00:10 local with an offset of 10, the
      // server clock shows 12:00:00.
      SetDlgItemText(IDC_SERVER_TIME, FormatTime(now - GetClockOffset()));
      return;
    }
    case kBlinkTimer: {
      static int tick = 0;  // the blink tick of the process
      for (int i = 0; i < m_list.GetItemCount(); ++i) {
        const DWORD accid = static_cast<DWORD>(m_list.GetItemData(i));
        const auto it = m_blink.find(accid);
        if (it == m_blink.end()) continue;
        // State 1 alternates the image at every tick. State 0 means blinking has just ended: the
        // image is reset once and the entry erased, so quiet rows are skipped and not redrawn from
        // then on.
        if (it->second == 1) {
          m_list.SetItemImage(i, tick % 2);
        } else {
          m_list.SetItemImage(i, 0);
          m_blink.erase(it);
        }
        m_list.RedrawItems(i, i);
      }
      tick = tick >= 10000 ? 0 : tick + 1;
      return;
    }
    case kAutoAcceptTimer: {
      const CUser& user = GetCurrentUser();
      // Sends at most one request per tick. With a limit of 3, two tiled chats lead to a request
      // and three do not.
      if (user.m_working && CountTiledChats() < user.m_maxAutoOrders) RequestQuestion(NextAutoAcceptType());
      return;
    }
    default:
      Default();
  }
}

// ---- messages of the dispatch ----

LRESULT CQuorvelDlg::OnServerTime(WPARAM, LPARAM) {
  // Only starts the ticking; the offset itself is read at each tick. A repeated message restarts
  // the same timer.
  SetTimer(kClockTimer, 1000);
  return 0;
}

LRESULT CQuorvelDlg::OnOpenChat(WPARAM, LPARAM lParam) {
  const auto* command = reinterpret_cast<const t_ReturnQueueEx_Kestro*>(lParam);
  if (command == nullptr || !AddQuestion(*command)) return 0;
  const DWORD accid = command->queue_obj[0].accid;
  if (m_chats.count(accid) != 0) return 0;
  // Showing the new chat window can take the focus, so it is given back afterwards and the GM's
  // typing is not interrupted. The window that had it may be gone by then, hence the IsWindow
  // test.
  HWND focus = ::GetFocus();
  CChatDlg* chat = CreateChatWindow(*command);
  if (chat == nullptr) return 0;
  m_tileSlots[accid] = PlaceChatWindow(ChatWindowHandle(chat));
  if (focus != nullptr && ::IsWindow(focus)) ::SetFocus(focus);
  m_chats[accid] = chat;
  return 0;
}

LRESULT CQuorvelDlg::OnPlayerText(WPARAM, LPARAM lParam) {
  const auto* command = reinterpret_cast<const t_Private_Kestro*>(lParam);
  if (command == nullptr) return 0;
  const std::string name = FieldText(command->userName);
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    if (m_list.GetItemText(i, 0).compare(0, name.size(), name) == 0)
      m_blink[static_cast<DWORD>(m_list.GetItemData(i))] = 1;
  }
  PassPlayerLine(*command);
  return 0;
}

LRESULT CQuorvelDlg::OnPlayerLeft(WPARAM, LPARAM lParam) {
  const auto* command = reinterpret_cast<const t_GoodByeGm_Kestro*>(lParam);
  if (command == nullptr) return 0;
  PassPlayerLeft(*command);
  // The panel exists only once OnPretreat has created it. The question may stand in either list,
  // so both are searched.
  if (m_precede) {
    m_precede->RemoveQuestion(command->queue_id, CPrecedeDlg::kWaitingList);
    m_precede->RemoveQuestion(command->queue_id, CPrecedeDlg::kHandledList);
  }
  return 0;
}

LRESULT CQuorvelDlg::OnCloseChat(WPARAM wParam, LPARAM) {
  const DWORD accid = static_cast<DWORD>(wParam);
  const auto it = m_chats.find(accid);
  if (it == m_chats.end()) return 0;
  CChatDlg* chat = it->second;
  // Forgotten before it is deleted, so that code running while the window closes cannot find the
  // dying chat in m_chats. A second message for the same account ends at the lookup above.
  m_chats.erase(it);
  m_tileSlots.erase(accid);
  DeleteChatWindow(chat);
  DeleteEntry(accid);
  return 0;
}

LRESULT CQuorvelDlg::OnPlayerAccount(WPARAM, LPARAM lParam) {
  const auto* command = reinterpret_cast<const Kestro::t_requestId_Kestro*>(lParam);
  if (command != nullptr) PassPlayerAccount(*command);
  return 0;
}

LRESULT CQuorvelDlg::OnStateChanged(WPARAM, LPARAM) { return 0; }

LRESULT CQuorvelDlg::OnForcedLogoff(WPARAM, LPARAM) {
  // Set before the close is handled, since OnClose would otherwise only hide the window. The close
  // is posted, so this handler returns before the window goes.
  m_quit = true;
  PostMessage(WM_CLOSE);
  return 0;
}

// The pre-processing panel, the statistics and the control settings take
// these once they exist.
LRESULT CQuorvelDlg::OnQuestionList(WPARAM, LPARAM lParam) {
  if (m_precede && lParam != 0) m_precede->FillQuestions(reinterpret_cast<const t_Gm_Return100Ex*>(lParam));
  return 0;
}

LRESULT CQuorvelDlg::OnQuestionTaken(WPARAM wParam, LPARAM) {
  if (!m_precede) return 0;
  const DWORD queueId = static_cast<DWORD>(wParam);
  m_precede->RemoveQuestion(queueId, CPrecedeDlg::kWaitingList);
  m_precede->RemoveQuestion(queueId, CPrecedeDlg::kHandledList);
  return 0;
}

LRESULT CQuorvelDlg::OnVipPlayer(WPARAM, LPARAM lParam) {
  if (m_precede && lParam != 0) m_precede->MarkVip(reinterpret_cast<const t_requestType*>(lParam)->accid);
  return 0;
}

LRESULT CQuorvelDlg::OnQuestReply(WPARAM, LPARAM lParam) {
  if (m_chatLog && lParam != 0) m_chatLog->OnReply(reinterpret_cast<const t_NullCmd*>(lParam));
  return 0;
}

void CQuorvelDlg::OnPretreat() {
  if (!m_precede) {
    CWndPtr<CPrecedeDlg> panel(new CPrecedeDlg());
    // m_precede is filled only after creation has succeeded, so a failure leaves it empty and the
    // next click tries again.
    if (!panel->Create(IDD_PRECEDE, ::GetDesktopWindow())) {
      WriteLog("预处理面板创建失败");
      return;
    }
    m_precede = std::move(panel);
    ++m_modalDepth;  // the box shown when the log cannot be opened
    OpenPrecedeWorkLog(GetGmName());
    ModalReturned();
    // The panel may have been ended while the box was open; OnDestroy then released m_precede, and
    // there is nothing left to show.
    if (!m_precede) return;
  }
  m_precede->ShowWindow(SW_SHOW);
}

void CQuorvelDlg::OnTotalLimit() {
  // The count is raised by hand because the modal part runs inside SetLimitFromPanel, out of reach
  // of RunModal.
  ++m_modalDepth;
  SetLimitFromPanel(this);
  ModalReturned();
}

namespace {

// Creates the tool window on first use (desktop as parent) and shows it.
template <class Dialog>
void ShowQueueTool(CWndPtr<Dialog>& tool, UINT templateId, const char* failure) {
  if (!tool) {
    CWndPtr<Dialog> dialog(new Dialog());
    if (!dialog->Create(templateId, ::GetDesktopWindow())) {
      // The text is passed as an argument, not as the format, so a percent sign in it would be
      // printed as it stands.
      WriteLog("%s", failure);
      return;
    }
    tool = std::move(dialog);
  }
  tool->ShowWindow(SW_SHOW);
}

}  // namespace

void CQuorvelDlg::OnStatistics() { ShowQueueTool(m_chatLog, IDD_CHATLOG, "统计工作量窗口创建失败"); }

void CQuorvelDlg::OnControlSettings() { ShowQueueTool(m_settings, IDD_CONTROL_SETTING, "用户控制设置窗口创建失败"); }

void CQuorvelDlg::DestroyQueueTools() {
  m_precede.reset();
  m_chatLog.reset();
  m_settings.reset();
}

void CQuorvelDlg::OnListDoubleClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
  // The index is -1 when the double click hit an empty part of the list.
  if (activate->iItem < 0) return;
  ActivateChatWindow(static_cast<DWORD>(m_list.GetItemData(activate->iItem)));
}

// ---- window ----

BOOL CQuorvelDlg::PreTranslateMessage(MSG* msg) {
  // The comparison with the atom lets other hot keys of this thread pass on to the base class.
  if (msg->message == WM_HOTKEY && m_hotKey != 0 && msg->wParam == m_hotKey) {
    SetFocus();
    SetActiveWindow();
    SetForegroundWindow();
    ShowWindow(SW_RESTORE);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CQuorvelDlg::OnClose() {
  if (!m_quit) {
    ShowWindow(SW_HIDE);
    return;
  }
  ::DestroyWindow(m_hWnd);
}

void CQuorvelDlg::OnDestroy() {
  // Messages of the dispatch are lost from now on instead of reaching a
  // handle that may be reused.
  if (GetPanelWindow() == m_hWnd) SetPanelWindow(nullptr);
  // The hot key goes before the atom whose value is its id. Clearing both members makes a second
  // pass harmless.
  if (m_hotKeyRegistered) ::UnregisterHotKey(nullptr, m_hotKey);
  m_hotKeyRegistered = false;
  if (m_hotKey != 0) ::GlobalDeleteAtom(m_hotKey);
  m_hotKey = 0;
  // The chat windows were given a pointer to this panel and use its picker, so they go before the
  // picker is released.
  for (auto& chat : m_chats) DeleteChatWindow(chat.second);
  m_chats.clear();
  m_tileSlots.clear();
  m_quit = true;
  m_picker.reset();
  m_blink.clear();
  DestroyQueueTools();
  Default();
}

// The base version is not called, so the Esc key cannot end the dialog; it hides the panel, as
// closing does.
void CQuorvelDlg::OnCancel() {
  if (!m_quit) ShowWindow(SW_HIDE);
}

void CQuorvelDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command id itself, so they are masked out before
  // the comparison.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CDialog about(IDD_ABOUTBOX, this);
    RunModal(about);
    return;
  }
  DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

// ---- chat windows ----

CChatDlg* CQuorvelDlg::CreateChatWindow(const t_ReturnQueueEx_Kestro& command) {
  // Owns the chat until release() below, so the failure path frees it. Afterwards the caller keeps
  // the pointer in m_chats and must end it through DeleteChatWindow.
  std::unique_ptr<CChatDlg> chat(new CChatDlg(this));
  if (!chat->CreateWindowed()) {
    WriteLog("创建聊天窗口失败:%lu", ::GetLastError());
    return nullptr;
  }
  // The question is handed over before the window is shown.
  chat->Accept(command);
  chat->ShowWindow(SW_SHOW);
  return chat.release();
}

// A null handle makes PlaceChatWindow answer -1.
HWND CQuorvelDlg::ChatWindowHandle(CChatDlg* chat) const { return chat ? chat->m_hWnd : nullptr; }

namespace {

// The first chat window, in account-id order, of the player's name.
CChatDlg* ChatOf(const std::map<DWORD, CChatDlg*>& chats, const std::string& player) {
  for (const auto& chat : chats)
    if (chat.second->GetPlayerName() == player) return chat.second;
  return nullptr;
}

}  // namespace

void CQuorvelDlg::PassPlayerLine(const t_Private_Kestro& command) {
  // A line from a player without an open chat is dropped here; the two methods below treat their
  // commands in the same way.
  if (CChatDlg* chat = ChatOf(m_chats, FieldText(command.userName))) chat->ReceivePlayerLine(FieldText(command.content));
}

void CQuorvelDlg::PassPlayerLeft(const t_GoodByeGm_Kestro& command) {
  if (CChatDlg* chat = ChatOf(m_chats, FieldText(command.userName))) chat->PlayerLeft();
}

void CQuorvelDlg::PassPlayerAccount(const Kestro::t_requestId_Kestro& command) {
  if (CChatDlg* chat = ChatOf(m_chats, FieldText(command.roleName))) chat->ShowAccount(FieldText(command.account));
}

void CQuorvelDlg::ActivateChatWindow(DWORD accid) {
  const auto it = m_chats.find(accid);
  if (it == m_chats.end()) return;
  CChatDlg* chat = it->second;
  // Restored first, since a minimized chat would otherwise be activated without becoming visible.
  chat->ShowWindow(SW_RESTORE);
  chat->SetActiveWindow();
  chat->SetForegroundWindow();
  chat->SetFocus();
}

void CQuorvelDlg::DeleteChatWindow(CChatDlg* chat) {
  // The object is gone after this call, so callers must erase the pointer from m_chats before it
  // or clear the map right after.
  if (chat != nullptr) chat->CloseAndDelete();
}
