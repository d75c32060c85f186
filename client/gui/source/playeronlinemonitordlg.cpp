/*
 * Watches a table of players and announces those who come online in small pop-ups above the
 * taskbar. Start registers a handler and polls the watched names by timer; OnOnline takes the
 * answers with the sink's lock held, compares them with the last known state and queues icon
 * changes, which OnIcons applies on the window's thread. Announce hands its text to a free pop-up
 * through a posted message. The watch table and the icon queue are shared between threads and
 * guarded by the sink's lock.
 */
#include "playeronlinemonitordlg.h"

#include <cstdlib>
#include <cstring>

#include "GameApp.h"
#include "GameAppManager.h"
#include "QueryInfoManager.h"
#include "Utility.h"
#include "addplayerdlg.h"
#include "atlwtl/messagebox.h"
#include "gamecommands.h"
#include "processdialog.h"

namespace {

const char kTableFull[] = "已到达最大玩家数.";
const char kDuplicate[] = "玩家已存在.";
const char kNoPlayers[] = "请先加入玩家.";
const char kStart[] = "启动监控";
const char kStop[] = "停止监控";
const char kCameOnline[] = "已上线,服务器：";
const std::size_t kMaxPopText = 255;
const std::size_t kMaxRowText = 254;
const int kTextMargin = 14;

}  // namespace

// ---- pop-up ----

CPlayerOnlinePopDlg::CPlayerOnlinePopDlg(const RECT& place) : m_place(place) { m_deleteState = 0; }

bool CPlayerOnlinePopDlg::CreateHidden() { return Create(nullptr) != nullptr && m_hWnd != nullptr; }

// A pop-up is free when it has a window, is hidden and has not been claimed. The flag covers the
// time between posting a text and the window becoming visible; without it two announcements could
// pick the same pop-up.
bool CPlayerOnlinePopDlg::Take() {
  if (m_hWnd == nullptr || ::IsWindowVisible(m_hWnd) || m_taken) return false;
  m_taken = true;
  return true;
}

LRESULT CPlayerOnlinePopDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd, false);
  SetWindowPos(nullptr, m_place.left, m_place.top, m_place.right - m_place.left, m_place.bottom - m_place.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(&client);
  ::MoveWindow(GetDlgItem(IDC_ONLINEPOP_TEXT), client.left, client.top + kTextMargin, client.right - client.left,
               client.bottom - client.top - 2 * kTextMargin, FALSE);
  ShowWindow(SW_HIDE);
  return TRUE;
}

// Takes over the malloc'd text from Announce and frees it once the control has been set. A pop-up
// that is already visible only changes its text.
LRESULT CPlayerOnlinePopDlg::OnText(UINT, WPARAM, LPARAM lParam, BOOL&) {
  char* text = reinterpret_cast<char*>(lParam);
  if (text == nullptr) return 0;
  SetDlgItemText(IDC_ONLINEPOP_TEXT, text);
  std::free(text);
  if (!IsWindowVisible()) {
    ::AnimateWindow(m_hWnd, 500, AW_BLEND);
    // The blend can fail; the window is then shown plainly, without being activated.
    if (!IsWindowVisible()) ShowWindow(SW_SHOWNOACTIVATE);
    ::BringWindowToTop(m_hWnd);
  }
  return 0;
}

void CPlayerOnlinePopDlg::Hide() {
  ShowWindow(SW_HIDE);
  Release();
}

LRESULT CPlayerOnlinePopDlg::OnSlideAway(WORD, WORD, HWND, BOOL&) {
  if (IsWindowVisible()) Toggle();
  Release();
  return 0;
}

LRESULT CPlayerOnlinePopDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  Hide();
  return 0;
}

LRESULT CPlayerOnlinePopDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Texts still on their way belong to this window.
  MSG pending;
  // These texts will not reach OnText, which otherwise frees them.
  while (::PeekMessage(&pending, m_hWnd, WM_ONLINE_POP_TEXT, WM_ONLINE_POP_TEXT, PM_REMOVE))
    std::free(reinterpret_cast<char*>(pending.lParam));
  handled = FALSE;
  return 0;
}

// ---- monitor ----

CPlayerOnlineMonitorDlg* CPlayerOnlineMonitorDlg::s_instance = nullptr;

CPlayerOnlineMonitorDlg::CPlayerOnlineMonitorDlg(int gameId) : m_gameId(gameId), m_sink(std::make_shared<Sink>()) {}

CPlayerOnlineMonitorDlg::~CPlayerOnlineMonitorDlg() {
  m_sink->Unbind();
  WithdrawHandlers();
}

CPlayerOnlineMonitorDlg* CPlayerOnlineMonitorDlg::Open(int gameId) { return ShowProcessDialogForGame(s_instance, gameId); }

// The place is on top of the taskbar's right end: for a bar from (0,1040) to (1920,1080) the right
// edge is 1920 and the bottom 1040.
RECT CPlayerOnlineMonitorDlg::PopupRect() {
  RECT bar{};
  if (HWND tray = ::FindWindowA("Shell_TrayWnd", nullptr)) ::GetWindowRect(tray, &bar);
  return RECT{bar.right - CPlayerOnlinePopDlg::kWidth, bar.top - CPlayerOnlinePopDlg::kHeight, bar.right, bar.top};
}

LRESULT CPlayerOnlineMonitorDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  OpenWithIcon(m_hWnd);
  m_list.SubclassWindow(GetDlgItem(IDC_ONLINEMON_LIST));
  m_images = SetListIcons(m_list, {IDI_PLAYERS_ONLINE, IDI_PLAYERS_OFFLINE}, true);
  m_list.InsertColumn(0, "玩家名", LVCFMT_LEFT, 150);
  const RECT first = PopupRect();
  // The pop-ups stack upwards from the taskbar, index 2 standing two heights above index 0.
  for (int i = 0; i < kPopups; ++i) {
    RECT place = first;
    ::OffsetRect(&place, 0, -CPlayerOnlinePopDlg::kHeight * i);
    OwnedModeless<CPlayerOnlinePopDlg> popup(new CPlayerOnlinePopDlg(place));
    popup->CreateHidden();  // a pop-up without window is never free
    m_popups.push_back(std::move(popup));
  }
  // Kept without the game's name, so that SetGameId can build a new caption instead of adding to
  // the old one.
  m_baseTitle = GetWindowText();
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
  m_sink->Bind(this, m_hWnd);
  return TRUE;
}

LRESULT CPlayerOnlineMonitorDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Answers walk m_popups through OnOnline, so they are cut off before the pop-ups go.
  m_sink->Unbind();
  WithdrawHandlers();
  KillTimer(kTimerId);
  m_popups.clear();  // each window now, each object once no handler of it runs
  handled = FALSE;
  return 0;
}

void CPlayerOnlineMonitorDlg::WithdrawHandlers() {
  for (int gameId : m_handlerGames)
    if (GameApp* app = GetGameApp(gameId)) app->GetQueryInfoManager()->WithdrawUserOnlineHandler(m_sink.get());
  m_handlerGames.clear();
}

void CPlayerOnlineMonitorDlg::SetGameId(int gameId) {
  m_gameId = gameId;
  if (m_hWnd != nullptr) SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
}

CPlayerOnlinePopDlg* CPlayerOnlineMonitorDlg::Popup(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_popups.size()) return nullptr;
  return m_popups[static_cast<std::size_t>(index)].get();
}

// Returns a copy, so the caller can read it without holding the lock.
std::map<std::string, bool> CPlayerOnlineMonitorDlg::WatchTable() const {
  std::lock_guard<std::mutex> lock(m_sink->lock);
  return m_sink->watch;
}

int CPlayerOnlineMonitorDlg::FindRow(const std::string& name) const {
  const int rows = m_list.GetItemCount();
  for (int row = 0; row < rows; ++row)
    if (m_list.GetItemText(row, 0) == name) return row;
  return -1;
}

LRESULT CPlayerOnlineMonitorDlg::OnAddPlayer(WORD, WORD, HWND, BOOL&) {
  // The box runs messages (the poll timer, the icons) and the dispatch
  // thread's answers need the lock: it is shown with the lock released.
  bool full = false;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    full = m_sink->watch.size() >= kMaxPlayers;
  }
  if (full) {
    ShowMessageBox(m_hWnd, kTableFull, "", MB_OK);
    return 0;
  }
  CAddPlayerDlg ask(0);
  if (ask.DoModal(m_hWnd) != IDOK || ask.m_name.empty()) return 0;
  bool added = false;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    // emplace is the duplicate test as well: for a known name it changes nothing and second is
    // false. A new player starts as offline, so the first online answer counts as coming online.
    added = m_sink->watch.emplace(ask.m_name, false).second;
  }
  if (!added) {
    ShowMessageBox(m_hWnd, kDuplicate, "", MB_OK);
    return 0;
  }
  const std::vector<std::string> cells = {ask.m_name};
  m_list.AddRow(cells, 0, false, kOfflineImage, false);
  return 0;
}

LRESULT CPlayerOnlineMonitorDlg::OnRemovePlayer(WORD, WORD, HWND, BOOL&) {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return 0;
  std::string name = m_list.GetItemText(row, 0);
  if (name.size() > kMaxRowText) name.resize(kMaxRowText);
  m_list.DeleteItem(row);
  // An icon change still queued for this name is skipped later by OnIcons, which finds no row for
  // it.
  std::lock_guard<std::mutex> lock(m_sink->lock);
  m_sink->watch.erase(name);
  return 0;
}

LRESULT CPlayerOnlineMonitorDlg::OnStartStop(WORD, WORD, HWND, BOOL&) {
  bool empty = false;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    empty = m_sink->watch.empty();
  }
  if (empty) {
    ShowMessageBox(m_hWnd, kNoPlayers, "", MB_OK);
    return 0;
  }
  if (m_monitoring)
    Stop();
  else
    Start();
  return 0;
}

// The handler goes in before the first Poll so that its answers are not missed, and polling at
// once spares the wait for the first timer tick. Without an app nothing changes and m_monitoring
// stays false.
void CPlayerOnlineMonitorDlg::Start() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  std::shared_ptr<Sink> sink = m_sink;
  app->GetQueryInfoManager()->SetUserOnlineHandler(
      [sink](bool online, const std::string& name, const std::string& server) {
        std::lock_guard<std::mutex> lock(sink->lock);
        if (sink->dlg != nullptr) sink->dlg->OnOnline(online, name, server);
      },
      m_sink.get());
  m_handlerGames.insert(m_gameId);
  Poll();
  SetTimer(kTimerId, kPollMs);
  SetDlgItemText(IDOK, kStop);
  m_monitoring = true;
}

void CPlayerOnlineMonitorDlg::Stop() {
  // Only our own handler goes: another dialog's registration stays.
  WithdrawHandlers();
  KillTimer(kTimerId);
  const int rows = m_list.GetItemCount();
  for (int row = 0; row < rows; ++row) m_list.SetItemImage(kOfflineImage, row, 0);
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    // Back to offline, so that a new start announces players who are still online. Queued icons go
    // too, or OnIcons would repaint the rows just reset.
    for (auto& entry : m_sink->watch) entry.second = false;
    m_sink->icons.clear();
  }
  for (auto& popup : m_popups) popup->Hide();
  SetDlgItemText(IDOK, kStart);
  m_monitoring = false;
}

// Copies the names first, so that the lock is not held during the queries; the answers need the
// same lock.
void CPlayerOnlineMonitorDlg::Poll() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    for (const auto& entry : m_sink->watch) names.push_back(entry.first);
  }
  for (const std::string& name : names) app->GetQueryInfoManager()->QueryPlayer(name, QueryInfoManager::e_queryOnline);
}

LRESULT CPlayerOnlineMonitorDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  if (wParam != kTimerId) {
    handled = FALSE;
    return 0;
  }
  Poll();
  return 0;
}

// Called by the handler with the sink's lock held.
void CPlayerOnlineMonitorDlg::OnOnline(bool online, const std::string& name, const std::string& server) {
  // An answer for a name removed since the query was sent is ignored.
  auto it = m_sink->watch.find(name);
  if (it == m_sink->watch.end()) return;
  // Only the change from offline to online is announced: the answers online, online, offline,
  // online give two announcements.
  if (online && !it->second) Announce(name + kCameOnline + server);
  it->second = online;
  m_sink->icons.emplace_back(name, online);
  ::PostMessage(m_sink->wnd, WM_ONLINE_ICONS, 0, 0);
}

// Uses the first free pop-up and drops the text if there is none. The calling thread only posts
// the text; OnText puts it into the window.
void CPlayerOnlineMonitorDlg::Announce(const std::string& text) {
  for (auto& popup : m_popups) {
    if (!popup->Take()) continue;
    const std::size_t length = FitAnsi(text.data(), text.size(), kMaxPopText);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) {
      std::memcpy(copy, text.data(), length);
      copy[length] = '\0';
      // A successful post passes the buffer to the pop-up, which frees it in OnText or OnDestroy.
      // Otherwise it is freed here and the claim on the pop-up is given back.
      if (::PostMessage(popup->m_hWnd, WM_ONLINE_POP_TEXT, 0, reinterpret_cast<LPARAM>(copy))) return;
      std::free(copy);
    }
    popup->Release();
    return;
  }
}

LRESULT CPlayerOnlineMonitorDlg::OnIcons(UINT, WPARAM, LPARAM, BOOL&) {
  std::deque<std::pair<std::string, bool>> icons;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    icons.swap(m_sink->icons);
  }
  // Applied in order of arrival, so the latest answer for a player decides the icon.
  for (const auto& icon : icons) {
    const int row = FindRow(icon.first);
    if (row >= 0) m_list.SetItemImage(icon.second ? kOnlineImage : kOfflineImage, row, 0);
  }
  return 0;
}

LRESULT CPlayerOnlineMonitorDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  // Hiding does not stop the monitor: timer, handler and pop-ups go on working.
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CPlayerOnlineMonitorDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}
