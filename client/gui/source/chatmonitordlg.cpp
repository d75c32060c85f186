/*
 * Takes chat records from the chat manager's observer callback, filters and queues them, and shows
 * them in a list, punishing automatically in the automatic mode. Enqueue puts accepted records in
 * m_pending under m_lock and releases a semaphore; the worker thread swaps the queue out, logs and
 * judges the records, and hands groups of rows to the window thread with a blocking SendMessage.
 * The window thread inserts the rows and spaces out the repaints. The semaphore must exist before
 * the observer and the worker do. Close raises m_closing, wakes the worker, removes the observer
 * and waits while answering sent messages, then drops the child dialogs and destroys the window.
 */
#include "chatmonitordlg.h"

#include <process.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>

#include "GameApp.h"
#include "GameAppManager.h"
#include "TxtLog.h"
#include "Utility.h"
#include "addplayerdlg.h"
#include "atlwtl/messagebox.h"
#include "chatsetdlg.h"
#include "contextmenu.h"
#include "gamecommands.h"

// Minimum queue lengths at which the worker takes a batch, indexed by the selection of the refresh
// combo box. Must keep the order and count of kRefreshModes: index 2 reads "满50更新" and gives 50.
const int CChatMonitorDlg::kThresholds[5] = {1, 20, 50, 200, 1000};
// Column titles that also serve as the keys of the cells: RowCells writes and RecordOfRow reads
// through them, so the position of each title matters (1 is the player name, 5 the text).
const char* const CChatMonitorDlg::kColumns[6] = {"时间", "玩家名", "区", "频道", "国家", "聊天内容"};

namespace {

// Pixel widths, parallel to kColumns.
const int kColumnWidths[6] = {100, 100, 150, 80, 80, 500};
// Row image index -> icon of the resource library.
const int kRowIcons[12] = {IDI_CHAT_PLAIN, IDI_CHAT_MUTE, IDI_CHAT_MUTE, IDI_CHAT_KICK,
                           IDI_CHAT_WARN,  IDI_CHAT_WARN, IDI_CHAT_SELF, IDI_CHAT_SELF,
                           IDI_CHAT_SELF,  IDI_CHAT_SELF, IDI_CHAT_BAN,  IDI_CHAT_PLAIN};
const char* const kRefreshModes[5] = {"实时更新", "满20条更新", "满50更新", "满200更新", "满1000更新"};
const char kNoPlayerSelected[] = "请选中玩家记录.";
// Preset as the reason of each record that CollectSelectedRecords hands to the punish dialog.
const char kIllegalInfo[] = "发布非法信息。";
const unsigned kQuitLevel = 6;
const unsigned kErrorLevel = 1;

// "%Y-%m-%d %H:%M:%S" in local time back to Unix seconds; 0 when it does not parse.
DWORD ParseTimeText(const std::string& text) {
  SYSTEMTIME st{};
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // All six numbers must be read: a text holding just the date fills three and gives 0. Ranges are
  // not checked here.
  if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6) return 0;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  const time_t t = SystemTimeToTime(st);
  // A negative result of the conversion becomes 0 too, so it would not wrap to a huge unsigned
  // value.
  return t < 0 ? 0 : static_cast<DWORD>(t);
}

// The row image of a mark (low word the kind, high word the duration): the
// kind's image for a timed punishment or a warning, else the plain one.
int MarkImage(WPARAM mark) {
  const int kind = LOWORD(mark);
  const int duration = HIWORD(mark);
  // With duration 0, kind 3 gives the plain image while kind 4 still gives image 4; kind 3 with
  // duration 60 gives image 3. Kinds from kPlainImage upwards fall back to the plain image as
  // well.
  return (duration != 0 || kind == 4) && kind >= 0 && kind < CChatMonitorDlg::kPlainImage
             ? kind
             : CChatMonitorDlg::kPlainImage;
}

// Leaves `row` the only selected row, deselecting just the rows that are
// selected: the cost follows the selection, not the rows in the list.
void SelectOnly(CListCtrlWrapper& list, int row) {
  // The count ends the loop after the last selected row, without a search through the rest of the
  // list. Deselecting row i does not disturb the walk, since the next search starts after i.
  int left = static_cast<int>(list.GetSelectedCount());
  for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0 && left > 0; i = list.GetNextItem(i, LVNI_SELECTED)) {
    --left;
    if (i != row) list.SetItemState(i, 0, LVIS_SELECTED);
  }
  list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

// Without a game the list is empty, which FillMenu treats as holding no right.
std::vector<std::string> RightsOf(GameApp* app) {
  return app ? app->GetPrivilegeManager()->GetGmInfo().GetRights() : std::vector<std::string>();
}

}  // namespace

std::string NextMonitorSemaphoreName(const char* prefix) {
  // Named semaphores are shared by name, so two monitors with one name would wake each other's
  // workers. The atomic increment gives successive calls different numbers: from a start of 5000
  // the names end in 5001, then 5002.
  static std::atomic<unsigned long> counter{static_cast<unsigned long>(::GetTickCount())};
  return std::string(prefix) + std::to_string(++counter);
}

// One shared set of callbacks, created on the first call and returned by reference, so what is
// assigned to it is seen by all monitors. A callback may be unset; the callers here test it before
// use.
MonitorParts& GetMonitorParts() {
  static MonitorParts parts;
  return parts;
}

// The observer id given here stands until RegisterObserver replaces it, which needs the game to be
// found.
CChatMonitorDlg::CChatMonitorDlg(int gameId, int observerId, std::uint8_t automatic, std::uint8_t single)
    : m_gameId(gameId), m_automatic(automatic), m_single(single), m_observerId(observerId) {}

CChatMonitorDlg::~CChatMonitorDlg() {
  m_deleteState = 0;  // being deleted: the window's last message must not delete again
  // Returns at once when the monitor was already closed, because m_closing is set by then.
  Close();
  if (m_images != nullptr) ImageList_Destroy(m_images);
}

// ---- opening ----

LRESULT CChatMonitorDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  const std::string name = NextMonitorSemaphoreName("Chat");
  if (auto config = GameAppManager::Instance().GetConfig()) m_monitorLimit = config->GetMonitorLimit();
  try {
    // Comes before the observer and the worker, as Enqueue releases it and WorkerLoop waits on it.
    // The early return leaves m_started false, so Close does not release a semaphore that was not
    // created.
    m_semaphore.Create(kMaxQueued, 0, name.c_str());
  } catch (const CYied::semaphore_exception& e) {
    // Without its semaphore the worker cannot run: the monitor closes.
    TxtLogBase::Logf(kErrorLevel, "chat monitor %s: %s\n", name.c_str(), e.what());
    ShowMessageBox(m_hWnd, e.what(), "", MB_OK);
    PostMessage(WM_CLOSE);
    return TRUE;
  }
  DlgResize_Init(false, true, WS_CLIPCHILDREN);
  CenterWindow(GetParent());
  ::AnimateWindow(m_hWnd, 500, AW_BLEND);
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  InitImages();
  InitColumns();
  InitPrivileges();
  // Records may arrive from here on, before the worker runs. They wait in m_pending with their
  // releases counted in the semaphore, so the worker finds them when it starts.
  RegisterObserver();
  HWND refresh = GetDlgItem(IDC_CHATMON_REFRESH);
  for (const char* mode : kRefreshModes) ::SendMessageA(refresh, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
  ::SendMessageA(refresh, CB_SETCURSEL, 0, 0);
  // The worker uses these copies of the handles, so they must be set before the thread starts.
  m_wnd = m_hWnd;
  m_listWnd = m_list.m_hWnd;
  unsigned threadId = 0;
  m_worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WorkerMain, this, 0, &threadId));
  if (m_worker == nullptr) {
    TxtLogBase::Logf(kErrorLevel, "chat monitor %s: worker not started.\n", name.c_str());
    ShowMessageBox(m_hWnd, "监控线程启动失败.", "", MB_OK);
    PostMessage(WM_CLOSE);
    return TRUE;
  }
  // Set once both the semaphore and the worker exist; Close and OnPauseScroll release the
  // semaphore only under this flag.
  m_started = true;
  // Read before the caption is changed, so that it holds the title without the game's name.
  m_baseTitle = GetWindowText();
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
  return TRUE;
}

void CChatMonitorDlg::InitImages() {
  if (m_images != nullptr) return;
  m_images = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 12, 0);
  if (m_images == nullptr) return;
  for (int icon : kRowIcons) {
    HICON h = static_cast<HICON>(
        ::LoadImage(_Module.GetResourceInstance(), MAKEINTRESOURCE(icon), IMAGE_ICON, 32, 32, LR_SHARED));
    // The image list stores its own copy, and an icon loaded with LR_SHARED must not be destroyed,
    // hence no DestroyIcon.
    if (h != nullptr) ImageList_AddIcon(m_images, h);
  }
}

void CChatMonitorDlg::InitColumns() {
  m_list.m_bInfoTip = false;
  m_list.SubclassWindow(GetDlgItem(IDC_CHATMON_LIST));
  m_list.SetImageList(m_images, LVSIL_NORMAL);
  m_list.SetImageList(m_images, LVSIL_SMALL);
  for (int c = 0; c < 6; ++c) m_list.InsertColumn(c, kColumns[c], LVCFMT_LEFT, kColumnWidths[c]);
  // The player list and its two buttons belong to the single-player mode alone; otherwise
  // m_playerList stays without a window.
  if (!m_single) return;
  m_playerList.m_bInfoTip = true;
  m_playerList.SubclassWindow(GetDlgItem(IDC_CHATMON_PLAYERS));
  m_playerList.SetExtendedListViewStyle(LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT,
                                        LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT);
  m_playerList.InsertColumn(0, "玩家名", LVCFMT_LEFT, kPlayerListWidth);
  for (int id : {IDC_CHATMON_PLAYERS, IDC_CHATMON_ADDPLAYER, IDC_CHATMON_DELPLAYER})
    CWindow(GetDlgItem(id)).ShowWindow(SW_SHOW);
  LayoutSinglePlayer();
}

// Places the player list at the left and the chat list beside it. In a client area 400 high the
// player list gets 330, the chat list 365, and the two buttons run from 335 to 360 below the
// player list.
void CChatMonitorDlg::LayoutSinglePlayer() {
  RECT client{};
  GetClientRect(&client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  CWindow(GetDlgItem(IDC_CHATMON_PLAYERS)).SetWindowPos(nullptr, 0, 0, kPlayerListWidth, h - 70, flags);
  m_list.SetWindowPos(nullptr, kPlayerListWidth, 0, w - kPlayerListWidth, h - 35, flags);
  CWindow(GetDlgItem(IDC_CHATMON_ADDPLAYER)).SetWindowPos(nullptr, 10, h - 65, 50, 25, flags);
  CWindow(GetDlgItem(IDC_CHATMON_DELPLAYER)).SetWindowPos(nullptr, 80, h - 65, 50, 25, flags);
}

LRESULT CChatMonitorDlg::OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  CDialogResize<CChatMonitorDlg>::OnSize(msg, wParam, lParam, handled);
  // Runs after the general resize so that this layout has the last word. WM_SIZE can come before
  // InitColumns has attached the list, hence the handle test.
  if (m_single && m_list.m_hWnd != nullptr) LayoutSinglePlayer();
  return 0;
}

void CChatMonitorDlg::InitPrivileges() {
  // Pairs the name of a right with a control id. FillMenu uses the same ids as menu commands, so a
  // button and its menu entry must share one id.
  m_privileges = {{"guideplayer", IDC_CHATMON_GUIDE},      {"highshow", IDC_CHATMON_HIGHLIGHT},
                  {"pausescroll", IDC_CHATMON_PAUSE},      {"chatsetting", IDC_CHATMON_SETTINGS},
                  {"chatwithplayer", IDC_CHATMON_TALK},    {"regionsetting", IDC_CHATMON_ZONES},
                  {"punish", IDC_CHATMON_PUNISH},          {"clearall", IDC_CHATMON_CLEAR},
                  {"onlysense", IDC_CHATMON_SHOWALL},      {"scrollcount", IDC_CHATMON_REFRESH}};
  ShowControlsByRights(m_hWnd, RightsOf(GetGameApp(m_gameId)), m_privileges);
  // After ShowControlsByRights, so that the show-all button ends hidden in the automatic monitor
  // even for a holder of its right.
  if (m_automatic) {
    CWindow(GetDlgItem(IDC_CHATMON_SHOWALL)).ShowWindow(SW_HIDE);
    SetDlgItemText(IDC_CHATMON_SETTINGS, "自动处罚配置");
  }
}

void CChatMonitorDlg::RegisterObserver() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  // The callback captures this object, so the observer has to be removed before the object goes;
  // Close does that.
  m_observerId = app->GetChatManager()->AddObserver(
      [this](const ChatRecord& record) { return Enqueue(record); }, m_automatic != 0);
}

void CChatMonitorDlg::UnregisterObserver() {
  GameApp* app = GetGameApp(m_gameId);
  // An id of 0 counts as not registered. In the automatic monitor the removal also switches the
  // game's automatic punishment off.
  if (app == nullptr || m_observerId == 0) return;
  app->GetChatManager()->RemoveObserver(m_observerId, m_automatic != 0);
  if (m_automatic) app->GetPunishManager()->SetAutoPunish(false);
}

// ---- receiving ----

bool CChatMonitorDlg::Enqueue(const ChatRecord& record) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!Accept(record)) return true;
  m_pending.push_back(record);
  // Above the maximum the release fails (and is logged by the semaphore);
  // the record stays queued and goes with the next batch.
  if (!m_semaphore.Release(1)) TxtLogBase::Log("product add error.\n", kErrorLevel);
  return true;
}

// The caller must hold m_lock. A record passes when its player (single mode only), its channel and
// its zone all match; an empty channel or zone choice therefore lets nothing through.
bool CChatMonitorDlg::Accept(const ChatRecord& record) {
  if (m_single) {
    const bool watched =
        std::find(m_watchedPlayers.begin(), m_watchedPlayers.end(), record.userName) != m_watchedPlayers.end();
    // In single mode a listed name or a match of the name pattern is enough. An empty pattern
    // matches nobody.
    if (!watched && (m_namePattern.empty() || !m_nameRegex.Search(m_namePattern, record.userName))) return false;
  }
  if (std::find(m_chosenChannels.begin(), m_chosenChannels.end(), static_cast<int>(record.channel)) ==
      m_chosenChannels.end())
    return false;
  auto zone = m_chosenServers.find(static_cast<int>(record.zone.zone));
  if (zone == m_chosenServers.end()) return false;
  // A zone with at most one country listed accepts every country. With two, say A and B, a record
  // from B passes and one from C is dropped.
  if (zone->second.size() <= 1) return true;
  return std::find(zone->second.begin(), zone->second.end(), record.country) != zone->second.end();
}

void CChatMonitorDlg::SetChosenChannels(const std::vector<int>& channels) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_chosenChannels = channels;
}

void CChatMonitorDlg::SetChosenServers(const ChosenServers& servers) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_chosenServers = servers;
}

int CChatMonitorDlg::GetRefreshThreshold() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_threshold;
}

// A momentary count; records the worker has already swapped out are not in it.
std::size_t CChatMonitorDlg::PendingCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pending.size();
}

// ---- the worker ----

unsigned __stdcall CChatMonitorDlg::WorkerMain(void* arg) {
  static_cast<CChatMonitorDlg*>(arg)->WorkerLoop();
  return 0;
}

// Waits for a release, takes the whole queue and turns it into rows. m_lock is held just for short
// looks at the shared state and not during AddRow or FlushRows: window handlers take the same
// lock, and a blocking send made while holding it would deadlock with them.
void CChatMonitorDlg::WorkerLoop() {
  for (;;) {
    if (!m_semaphore.Wait(INFINITE)) {
      TxtLogBase::Log("system quit1.\n", kQuitLevel);
      return;
    }
    std::deque<ChatRecord> batch;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Tested before the pause and the threshold, so that closing ends the worker even with few
      // records or none queued.
      if (m_closing) {
        TxtLogBase::Log("system quit2.\n", kQuitLevel);
        return;
      }
      // One batch may cover several releases. If five records came while the worker was busy and
      // the threshold is 1, the first wake takes all five and the next four find 0 < 1 and wait
      // again. Below the threshold nothing is lost either, as the next wake counts the whole queue
      // anew.
      if (m_paused || static_cast<int>(m_pending.size()) < m_threshold) continue;
      // Leaves m_pending empty for Enqueue and lets the batch be worked through without the lock.
      batch.swap(m_pending);
    }
    // Painting is off between the redraw points: with a threshold of 1
    // every row is one (rows still go over in groups), otherwise every
    // threshold-th row; the batch ends at one, so that it ends visible.
    int counter = 0;
    bool stopped = false;
    while (!batch.empty()) {
      int threshold;
      {
        // Looked at again for each record, so that closing or a new refresh mode takes effect in
        // the middle of a long batch.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closing) {
          TxtLogBase::Log("system quit3.\n", kQuitLevel);
          // The break leaves the inner loop only, and rows not yet sent stay unsent. The release
          // made by Close then wakes the outer loop, which sees m_closing and ends the thread.
          stopped = true;
          break;
        }
        threshold = m_threshold;
      }
      AddRow(batch.front());
      batch.pop_front();
      // With threshold 20 and a batch of 45, the redraw points come after rows 20 and 40, and the
      // last five rows get theirs from the flush after the loop.
      if (threshold > 1 && ++counter >= threshold) {
        FlushRows(true);
        counter = 0;
      } else if (m_rows.size() >= kRowsPerMessage) {
        // Limits the size of one message. Above a threshold of 1 such a flush is no redraw point,
        // so the rows go in while painting stays off.
        FlushRows(threshold == 1);
      }
    }
    if (!stopped) FlushRows(true);
  }
}

void CChatMonitorDlg::AddRow(ChatRecord& record) {
  // With the list window gone the record is dropped here, before it is logged or judged.
  if (!::IsWindow(m_listWnd)) return;
  GameApp* app = GetGameApp(m_gameId);
  if (app != nullptr) {
    ChatLogFields log{record.timeText, record.gmName, record.channelName, record.userName,
                      record.server,   record.country, record.content};
    app->GetLoggerManager()->LogAutoPunish(log, m_automatic != 0);
  }
  PendingRow row{record, false};
  if (m_automatic && app != nullptr) {
    PunishManager* punish = app->GetPunishManager();
    // AutoPunish is called only while automatic punishment is on. The kind and duration for the
    // row's image are later read from row.record.
    row.punished = punish->IsAutoPunish() && punish->AutoPunish(row.record);
  }
  m_rows.push_back(std::move(row));
}

void CChatMonitorDlg::FlushRows(bool redrawPoint) {
  // An empty group is still sent at a redraw point, since rows sent earlier may be waiting to be
  // painted.
  if (m_rows.empty() && !redrawPoint) return;
  ::SendMessage(m_wnd, WM_MONITOR_ADDROWS, reinterpret_cast<WPARAM>(&m_rows), redrawPoint ? 1 : 0);
  // SendMessage returns after the window thread has handled the rows, so the pointer stays valid
  // for the handler and the vector can be reused now. This blocking is also why Close must answer
  // sent messages while it waits.
  m_rows.clear();
}

// Runs on the window thread while the worker is blocked in FlushRows. A wParam of 0 or a missing
// list is ignored; lParam is nonzero at a redraw point.
LRESULT CChatMonitorDlg::OnAddRowsMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  const auto* rows = reinterpret_cast<const std::vector<PendingRow>*>(wParam);
  if (rows == nullptr || !m_list.IsWindow()) return 0;
  if (m_redrawOn && !rows->empty()) {
    m_list.SetRedraw(FALSE);
    m_redrawOn = false;
  }
  // A punished row becomes the only selected one and gets its mark; the
  // newest of the batch (its index as later rows push it down; -1 none) is
  // made visible once at the end.
  int newestPunished = -1;
  for (const PendingRow& row : *rows) {
    const ChatRecord& r = row.record;
    // A full list is emptied, not trimmed: with a limit of 3, the fourth row ends up alone in the
    // list. The remembered punished row goes with the others.
    if (m_list.GetItemCount() >= m_monitorLimit) {
      m_list.DeleteAllItems();
      newestPunished = -1;
    }
    const int index = m_list.AddRow(RowCells(r), static_cast<LPARAM>(r.channel), true, kPlainImage, false);
    if (index < 0) continue;
    // A row inserted at or above the remembered one pushes it down: punished at index 0, then two
    // more rows inserted at 0, makes it 2. A row added below leaves it as it is.
    if (newestPunished >= index) ++newestPunished;
    if (!row.punished) continue;
    SelectOnly(m_list, index);
    // The mark has 16 bits for the duration, so just its low word is packed.
    m_list.SetItemImage(MarkImage(MAKEWPARAM(r.punishType, static_cast<WORD>(r.duration & 0xFFFF))), index, 0);
    newestPunished = index;
  }
  if (newestPunished >= 0) m_list.EnsureVisible(newestPunished, FALSE);
  // Tells OnTimer that the list holds rows past the last redraw point, so painting must stay off.
  m_betweenPoints = lParam == 0;
  if (!m_betweenPoints) RedrawPoint();
  return 0;
}

CellMap CChatMonitorDlg::RowCells(const ChatRecord& r) {
  return {{kColumns[0], r.timeText},    {kColumns[1], r.userName}, {kColumns[2], r.server},
          {kColumns[3], r.channelName}, {kColumns[4], r.country},  {kColumns[5], r.content}};
}

// Repaints now if the last repaint is at least kRepaintSpacingMs ago, else arms a timer for the
// rest. With a spacing of 200, a point 150 ms after a repaint waits 50 ms more. The unsigned
// subtraction stays right when the tick count wraps.
void CChatMonitorDlg::RedrawPoint() {
  if (m_redrawOn) return;
  const DWORD since = ::GetTickCount() - m_lastRepaint;
  if (since >= kRepaintSpacingMs) {
    // Also when the timer is armed: while the worker keeps sending rows, the
    // timer's message may never come.
    if (m_repaintArmed) {
      KillTimer(kRepaintTimer);
      m_repaintArmed = false;
    }
    RepaintList();
    return;
  }
  // One timer covers all points that fall within the wait.
  if (m_repaintArmed) return;
  m_repaintArmed = SetTimer(kRepaintTimer, kRepaintSpacingMs - since) != 0;
  // Without a timer nothing might turn painting on again, so the list is repainted at once.
  if (!m_repaintArmed) RepaintList();
}

LRESULT CChatMonitorDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  if (wParam != kRepaintTimer) {
    handled = FALSE;
    return 0;
  }
  KillTimer(kRepaintTimer);
  m_repaintArmed = false;
  // Rows past the point came in meanwhile: their own point repaints.
  if (!m_betweenPoints) RepaintList();
  return 0;
}

void CChatMonitorDlg::RepaintList() {
  if (m_redrawOn || !m_list.IsWindow()) return;
  m_redrawOn = true;
  m_list.SetRedraw(TRUE);
  m_list.Invalidate(FALSE);
  // Now, before the next rows turn painting off again.
  m_list.UpdateWindow();
  // Taken after the painting, so the spacing is free time between repaints and a slow paint does
  // not use it up.
  m_lastRepaint = ::GetTickCount();
}

// ---- marking ----

LRESULT CChatMonitorDlg::OnMarkRows(UINT, WPARAM wParam, LPARAM, BOOL&) {
  MarkSelectedRows(wParam);
  return 0;
}

// The mark has the layout that MarkImage unpacks: the kind in the low word, the duration in the
// high word. It applies to what is selected when the message arrives.
void CChatMonitorDlg::MarkSelectedRows(WPARAM mark) {
  if (!m_list.IsWindow()) return;
  const int image = MarkImage(mark);
  for (int row : m_list.GetSelectedItems()) {
    m_list.EnsureVisible(row, FALSE);
    m_list.SetItemImage(image, row, 0);
  }
}

// ---- commands ----

LRESULT CChatMonitorDlg::OnRefreshModeChange(WORD, WORD, HWND, BOOL&) {
  const int index = static_cast<int>(::SendMessage(GetDlgItem(IDC_CHATMON_REFRESH), CB_GETCURSEL, 0, 0));
  // The combo box answers -1 when nothing is selected; the old threshold then stays.
  if (index < 0 || index >= 5) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  m_threshold = kThresholds[index];
  return 0;
}

LRESULT CChatMonitorDlg::OnPauseScroll(WORD, WORD, HWND, BOOL&) {
  bool paused = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_paused = m_paused ? 0 : 1;
    paused = m_paused != 0;
  }
  // The button names what the next click does, not the present state.
  SetDlgItemText(IDC_CHATMON_PAUSE, paused ? "恢复滚动" : "暂停滚动");
  // The worker looks at the queue again: what came during the pause shows.
  if (!paused && m_started) m_semaphore.Release(1);
  return 0;
}

LRESULT CChatMonitorDlg::OnShowAllToggle(WORD, WORD, HWND, BOOL&) {
  const bool showAll = m_showAll.load() == 0;
  m_showAll.store(showAll ? 1 : 0);
  // As with the pause button, the text names the next action: while everything is shown it offers
  // to start the filter.
  SetDlgItemText(IDC_CHATMON_SHOWALL, showAll ? "启动敏感过滤" : "停止敏感过滤");
  ApplyShowAll();
  return 0;
}

void CChatMonitorDlg::ApplyShowAll() {
  if (GameApp* app = GetGameApp(m_gameId)) app->GetChatManager()->SetNotify(m_observerId, m_showAll != 0);
}

LRESULT CChatMonitorDlg::OnClearAll(WORD, WORD, HWND, BOOL&) {
  // Only rows already in the list go. Records in m_pending are kept and appear with a later batch.
  std::lock_guard<std::mutex> lock(m_lock);
  ClearList();
  return 0;
}

void CChatMonitorDlg::ClearList() {
  if (m_list.IsWindow()) m_list.DeleteAllItems();
}

LRESULT CChatMonitorDlg::OnHighlight(WORD, WORD, HWND, BOOL&) {
  ToggleHighlight();
  return 0;
}

void CChatMonitorDlg::ToggleHighlight() {
  m_list.m_bColorOn = !m_list.m_bColorOn;
  if (m_list.m_bColorOn) {
    // The colours are read from the configuration anew each time highlighting is switched on, so
    // changes made meanwhile are picked up. Channels without a name get none.
    m_list.m_mapBkColor.clear();
    m_list.m_mapTextColor.clear();
    if (GameApp* app = GetGameApp(m_gameId)) {
      for (const auto& entry : app->GetConfigManager()->GetElementObject()->GetData().GetChannels()) {
        if (entry.second.name.empty()) continue;
        m_list.m_mapBkColor[entry.first] = entry.second.backColor;
        m_list.m_mapTextColor[entry.first] = entry.second.textColor;
      }
    }
  }
  // An empty list is skipped, as its last index would be -1.
  if (m_list.GetItemCount() > 0) m_list.RedrawItems(0, m_list.GetItemCount() - 1);
}

LRESULT CChatMonitorDlg::OnSettings(WORD, WORD, HWND, BOOL&) {
  OpenSettings();
  return 0;
}

void CChatMonitorDlg::OpenSettings() {
  if (m_automatic) {
    // Created on first use and then kept. While the callback is unset the button does nothing.
    if (!m_autoSettingsDlg && GetMonitorParts().autoPunishSettings)
      m_autoSettingsDlg = GetMonitorParts().autoPunishSettings(m_gameId);
    if (m_autoSettingsDlg) m_autoSettingsDlg->Show();
    return;
  }
  if (!m_settingsDlg) {
    m_settingsDlg.reset(new CChatSetDlg(m_gameId));
    m_settingsDlg->m_deleteState = 0;  // kept here, deleted with the monitor
  }
  m_settingsDlg->ShowDlg(true, nullptr);
}

LRESULT CChatMonitorDlg::OnZones(WORD, WORD, HWND, BOOL&) {
  ChooseZones();
  return 0;
}

bool CChatMonitorDlg::ChooseZones() {
  if (!m_choiceDlg) {
    m_choiceDlg.reset(new CServerChoseDlg(m_gameId));
    m_choiceDlg->m_deleteState = 0;  // kept here, deleted with the monitor
    m_choiceDlg->SetOwner(this);
  }
  return m_choiceDlg->ShowDlg(true, nullptr);
}

LRESULT CChatMonitorDlg::OnSubscribe(WORD, WORD, HWND, BOOL&) {
  OnSubscribeToggle();
  return 0;
}

void CChatMonitorDlg::OnSubscribeToggle() {}

void CChatMonitorDlg::EnsurePunishDlg() {
  if (m_punishDlg) return;
  m_punishDlg.reset(new CPunishDlg(m_gameId));
  m_punishDlg->m_deleteState = 0;  // kept here, deleted with the monitor
  m_punishDlg->SetNotifyWnd(m_hWnd);
}

LRESULT CChatMonitorDlg::OnPunish(WORD, WORD, HWND, BOOL&) {
  EnsurePunishDlg();
  const std::vector<ChatRecord> records = CollectSelectedRecords();
  if (records.empty()) return 0;
  m_punishDlg->ShowDlg(true, nullptr);
  // One record fills the dialog as a single player. With several, the first is shown and the whole
  // selection, the first included, becomes the batch.
  if (records.size() == 1) {
    m_punishDlg->SetPlayer(records.front());
  } else {
    m_punishDlg->SetPlayerFromChat(records.front());
    m_punishDlg->AddBatchRecords(records);
  }
  return 0;
}

// Rebuilds a record from what the list keeps: the cell texts, and the channel number in the item
// data. Fields without a column, such as the GM name, keep their defaults.
ChatRecord CChatMonitorDlg::RecordOfRow(int row) {
  ChatRecord r;
  r.userName = m_list.GetCellText(kColumns[1], row);
  r.channelName = m_list.GetCellText(kColumns[3], row);
  r.server = m_list.GetCellText(kColumns[2], row);
  r.content = m_list.GetCellText(kColumns[5], row);
  r.timeText = m_list.GetCellText(kColumns[0], row);
  r.time = ParseTimeText(r.timeText);
  r.country = m_list.GetCellText(kColumns[4], row);
  r.channel = static_cast<DWORD>(m_list.GetItemData(row));
  if (GameApp* app = GetGameApp(m_gameId)) {
    const long long zone = app->GetConfigManager()->GetElementObject()->GetZoneId(r.server, false);
    // A negative id means the server name was not found; the zone then keeps its default.
    if (zone >= 0) r.zone.id = static_cast<DWORD>(zone);
  }
  return r;
}

std::vector<ChatRecord> CChatMonitorDlg::CollectSelectedRecords() {
  std::vector<ChatRecord> records;
  for (int row : m_list.GetSelectedItems()) {
    records.push_back(RecordOfRow(row));
    records.back().reason = kIllegalInfo;
  }
  return records;
}

// The first selected row, or a default record when there is none; OnHotKey recognises that by the
// empty name.
ChatRecord CChatMonitorDlg::GetSelectedRecord() {
  const int row = m_list.IsWindow() ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
  return row < 0 ? ChatRecord() : RecordOfRow(row);
}

bool CChatMonitorDlg::SelectedPlayer(std::string& name) {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) {
    ShowMessageBox(m_hWnd, kNoPlayerSelected, "", MB_OK);
    return false;
  }
  name = m_list.GetCellText(kColumns[1], row);
  // A list without the column (the report monitor's) or a row without a
  // name: no talk or guide for nobody.
  return !name.empty();
}

LRESULT CChatMonitorDlg::OnChatWithPlayer(WORD, WORD, HWND, BOOL&) {
  std::string player;
  if (SelectedPlayer(player) && GetMonitorParts().talk) GetMonitorParts().talk(m_gameId, player);
  return 0;
}

LRESULT CChatMonitorDlg::OnGuidePlayer(WORD, WORD, HWND, BOOL&) {
  std::string player;
  if (SelectedPlayer(player) && GetMonitorParts().guide) GetMonitorParts().guide(m_gameId, player);
  return 0;
}

LRESULT CChatMonitorDlg::OnHotKeyCommand(WORD, WORD id, HWND, BOOL&) {
  OnHotKey(id);
  return 0;
}

void CChatMonitorDlg::OnHotKey(int commandId) {
  const ChatRecord record = GetSelectedRecord();
  if (record.userName.empty()) return;
  if (GameApp* app = GetGameApp(m_gameId)) app->GetKeyCmdManager()->ExecuteForChat(commandId, record);
}

// ---- watched players ----

LRESULT CChatMonitorDlg::OnAddPlayer(WORD, WORD, HWND, BOOL&) {
  if (!m_single) return 0;
  CAddPlayerDlg ask(1);
  // The dialog runs before m_lock is taken. Held during the modal loop, the lock would block
  // Enqueue and the worker until the user answers.
  if (ask.DoModal(nullptr) != IDOK || ask.m_name.empty()) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  LPARAM data = 0;
  if (ask.m_isPattern) {
    m_namePattern = ask.m_name;
    // There is one pattern at a time, so the row of the old one goes. Walking from the bottom
    // keeps the indices of the rows still to be tested. Item data 1 marks a pattern row and 0 a
    // plain name, which OnRemovePlayer relies on.
    for (int row = m_playerList.GetItemCount() - 1; row >= 0; --row)
      if (m_playerList.GetItemData(row) == 1) m_playerList.DeleteItem(row);
    data = 1;
  } else {
    m_watchedPlayers.push_back(ask.m_name);
  }
  m_playerList.AddRow(std::vector<std::string>{ask.m_name}, data, true, -1, false);
  return 0;
}

LRESULT CChatMonitorDlg::OnRemovePlayer(WORD, WORD, HWND, BOOL&) {
  if (!m_single) return 0;
  const int row = m_playerList.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) {
    ShowMessageBox(m_hWnd, "请先选择要删除的玩家.", "", MB_OK);
    return 0;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_playerList.GetItemData(row) != 0) {
    m_namePattern.clear();
  } else {
    std::string name = m_playerList.GetItemText(row, 0);
    // The search below compares whole names, so the cell text is first cut to the byte limit of
    // the add dialog.
    name.resize(FitAnsi(name.data(), name.size(), CAddPlayerDlg::kMaxNameBytes));
    auto it = std::find(m_watchedPlayers.begin(), m_watchedPlayers.end(), name);
    // Erases one entry. A name added twice has two entries and two rows, and stays watched until
    // both are removed.
    if (it != m_watchedPlayers.end()) m_watchedPlayers.erase(it);
  }
  m_playerList.DeleteItem(row);
  return 0;
}

// ---- context menu ----

LRESULT CChatMonitorDlg::OnListRightClick(int, LPNMHDR, BOOL&) {
  // Several selected rows get the general list menu, one or none the monitor's own.
  if (m_list.GetSelectedCount() >= 2) {
    PopupContextMenu(IDR_LIST_MENU, m_list);
    return 0;
  }
  PopupContextMenu(IDR_CHATMON_MENU, m_hWnd, [this](HMENU menu) { FillMenu(menu); });
  return 0;
}

bool CChatMonitorDlg::ButtonShown(int id) {
  HWND button = GetDlgItem(id);
  // Reads the button's own style bit. IsWindowVisible would also answer no while the dialog itself
  // is hidden.
  return button != nullptr && (::GetWindowLongPtr(button, GWL_STYLE) & WS_VISIBLE) != 0;
}

void CChatMonitorDlg::FillMenu(HMENU menu) {
  const std::vector<std::string> rights = RightsOf(GetGameApp(m_gameId));
  for (const auto& entry : m_privileges) {
    const bool held = std::find(rights.begin(), rights.end(), entry.first) != rights.end();
    ::EnableMenuItem(menu, entry.second, MF_BYCOMMAND | (held ? MF_ENABLED : MF_GRAYED));
  }
  // What this monitor hides (talk and guide in the report monitor, show-all
  // in the automatic one) is not offered either.
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
    const UINT id = ::GetMenuItemID(menu, i);
    // Separators have id 0 and submenus -1. Entries that match no control in the dialog keep their
    // state.
    if (id != 0 && id != static_cast<UINT>(-1) && GetDlgItem(static_cast<int>(id)) != nullptr &&
        !ButtonShown(static_cast<int>(id)))
      ::EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
  }
  // The toggles, and the settings (the automatic monitor's opens the
  // automatic punishment), read as their buttons.
  for (int id : {IDC_CHATMON_SHOWALL, IDC_CHATMON_PAUSE, IDC_CHATMON_SETTINGS}) CopyButtonText(menu, id);
}

void CChatMonitorDlg::CopyButtonText(HMENU menu, int id) {
  if (!ButtonShown(id)) return;
  // -1 means the menu has no such entry. ModifyMenuA replaces the flags along with the text, so
  // the greyed state set by FillMenu has to be passed on.
  const UINT state = ::GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1)) return;
  ::ModifyMenuA(menu, static_cast<UINT>(id), MF_BYCOMMAND | MF_STRING | (state & MF_GRAYED), static_cast<UINT_PTR>(id),
                CWindow(GetDlgItem(id)).GetWindowText().c_str());
}

// ---- closing ----

LRESULT CChatMonitorDlg::OnCloseBox(UINT, WPARAM, LPARAM, BOOL&) {
  Close();
  return 0;
}

LRESULT CChatMonitorDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Lets the other handlers see the message too.
  handled = FALSE;
  // Keeps Close from destroying a window that is already being destroyed. If Close itself caused
  // this message, the nested call returns at m_closing.
  m_destroying = true;
  Close();
  return 0;
}

bool CChatMonitorDlg::IsWorkerRunning() const {
  return m_worker != nullptr && ::WaitForSingleObject(m_worker, 0) == WAIT_TIMEOUT;
}

// Waits for the thread to end, true if it did within the time. A plain wait on the window thread
// would deadlock with a worker blocked in SendMessage to that window, so sent messages are
// answered in between.
bool WaitAnsweringSentMessages(HANDLE thread, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeoutMs) return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    // Each round waits only for the rest: with 6000 ms in all and 2500 gone, 3500. QS_SENDMESSAGE
    // leaves posted messages and user input in the queue, so no command runs during the wait.
    const DWORD r = ::MsgWaitForMultipleObjects(1, &thread, FALSE, timeoutMs - elapsed, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return true;
    // Neither the thread nor a message: a timeout or a failed wait, settled by a last look at the
    // thread.
    if (r != WAIT_OBJECT_0 + 1) return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    // Runs the messages the thread sent.
    MSG msg;
    ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

bool CChatMonitorDlg::WaitForWorker(DWORD timeoutMs) { return WaitAnsweringSentMessages(m_worker, timeoutMs); }

// Shuts the monitor down once, whether called from the close box, the window's destruction or the
// destructor. The worker must be told, woken and waited for before the dialogs and the window go.
void CChatMonitorDlg::Close() {
  bool paused = false;
  {
    // Released again before the wait below, because the worker needs this lock to see m_closing.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closing) return;
    m_closing = 1;
    paused = m_paused != 0;
    m_paused = 0;
  }
  if (paused && ::IsWindow(m_hWnd)) SetDlgItemText(IDC_CHATMON_PAUSE, "暂停滚动");
  // The worker may be in an endless wait with nothing queued; this release wakes it.
  if (m_started) m_semaphore.Release(1);
  UnregisterObserver();
  if (m_worker != nullptr) {
    if (WaitForWorker(kCloseWaitMs)) {
      ::CloseHandle(m_worker);
      m_worker = nullptr;
    } else {
      // Never killed: it may hold the heap or a lock. It keeps this object,
      // which is then left allocated.
      TxtLogBase::Log("chat monitor worker still running after 6000 ms; the monitor is left allocated.\n",
                      kErrorLevel);
      m_deleteState = 0;
    }
  }
  m_punishDlg.reset();
  m_choiceDlg.reset();
  m_settingsDlg.reset();
  m_autoSettingsDlg.reset();
  if (!m_destroying && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}
