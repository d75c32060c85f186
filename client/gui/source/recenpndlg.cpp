/*
 * Lists the recent punishments of one player. QueryRecent registers a callback and sends the
 * query; each answer is queued in a shared RowSink under its lock, and a posted WM_RECENT_ROWS
 * lets OnRows move the queue into the list from the window's thread. The callback holds the sink
 * and not the dialog, so it may outlive the dialog: the destructor clears the sink's pointers,
 * after which later rows are ignored.
 */
#include "recenpndlg.h"

#include <vector>

#include "GameApp.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "gamecommands.h"
#include "handlerowners.h"
#include "processdialog.h"
#include "punishkeysetdlg.h"

namespace {

struct Column {
  const char* title;
  int width;
};
// The order must match the cells built in InsertRow, nine columns for nine cells; a new column
// needs its cell at the same position.
const Column kColumns[] = {{"id", 50},         {"时间", 150},     {"服务器", 150},     {"玩家名", 150},
                           {"处罚类型", 150}, {"处罚时长", 150}, {"处罚原因", 250}, {"玩家发言", 250},
                           {"玩家发言时间", 150}};

// The dialog that is each game's recent-punishment callback now (its sink).
HandlerOwners g_callbacks;

}  // namespace

CRecenPnDlg* CRecenPnDlg::s_instance = nullptr;

CRecenPnDlg::CRecenPnDlg(int gameId) : m_gameId(gameId), m_sink(std::make_shared<RowSink>()) {}

CRecenPnDlg::~CRecenPnDlg() {
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);  // waits for a row being queued
    m_sink->dlg = nullptr;
    m_sink->wnd = nullptr;
  }
  // Clears the game's callback only while it is still this dialog's sink, so a newer dialog's
  // registration is not removed.
  if (g_callbacks.Release(m_gameId, m_sink.get())) {
    if (GameApp* app = GetGameApp(m_gameId)) app->GetQueryInfoManager()->SetRecentPunishHandler(nullptr);
  }
  if (m_images != nullptr) ImageList_Destroy(m_images);
}

CRecenPnDlg* CRecenPnDlg::Open(int gameId) { return ShowProcessDialog(s_instance, gameId); }

LRESULT CRecenPnDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  CenterWindow(GetParent());
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  {
    // From here on the callback accepts rows. Both pointers change under one lock, so it cannot
    // see the dialog without its window.
    std::lock_guard<std::mutex> lock(m_sink->lock);
    m_sink->dlg = this;
    m_sink->wnd = m_hWnd;
  }
  m_images = ImageList_Create(32, 32, ILC_COLOR32, 0, 1);
  m_list.SubclassWindow(GetDlgItem(IDC_RECENTPUNISH_LIST));
  if (m_images != nullptr) {
    m_list.SetImageList(m_images, LVSIL_NORMAL);
    m_list.SetImageList(m_images, LVSIL_SMALL);
  }
  int col = 0;
  for (const Column& c : kColumns) m_list.InsertColumn(col++, c.title, LVCFMT_LEFT, c.width);
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  ::AnimateWindow(m_hWnd, 500, AW_BLEND);
  return TRUE;
}

// Covers the last kDays days up to the end of the current day. With now at 14:30, the start is
// 14:30 kDays days earlier and the end is 23:59:59 today. Query mode 1 sets it apart from modes 0
// and 2, which the punishment log form sends through the same QueryPunishLog.
PunishCondition CRecenPnDlg::RecentCondition(const std::string& player, time_t now) const {
  PunishCondition condition;
  condition.m_gameId = m_gameId;
  condition.m_startTime = static_cast<DWORD>(now - kDays * 86400);
  SYSTEMTIME endOfDay = TimeToSystemTime(now);
  endOfDay.wHour = 23;
  endOfDay.wMinute = 59;
  endOfDay.wSecond = 59;
  endOfDay.wMilliseconds = 0;
  condition.m_endTime = static_cast<DWORD>(SystemTimeToTime(endOfDay));
  condition.m_playerName = player;
  condition.m_queryMode = 1;
  return condition;
}

void CRecenPnDlg::QueryRecent(const std::string& player) {
  if (m_list.IsWindow()) m_list.DeleteAllItems();
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    // Rows still queued for the previous player are dropped too, not only those already in the
    // list. A message posted for them then finds an empty queue, which OnRows accepts.
    m_sink->rows.clear();
  }
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  // Ownership and callback are set before the query is sent, so that its first row already finds
  // them.
  g_callbacks.Set(m_gameId, m_sink.get());
  std::shared_ptr<RowSink> sink = m_sink;
  app->GetQueryInfoManager()->SetRecentPunishHandler([sink](const ChatRecord& record) {
    // Held during the whole OnRecentRow call. The destructor takes the same lock, so the dialog
    // cannot disappear halfway through a row.
    std::lock_guard<std::mutex> lock(sink->lock);
    if (sink->dlg != nullptr) sink->dlg->OnRecentRow(record);
  });
  PunishCondition condition = RecentCondition(player, GetNow());
  app->GetQueryInfoManager()->QueryPunishLog(condition);
}

// Called by the callback with the sink's lock held.
void CRecenPnDlg::OnRecentRow(const ChatRecord& record) {
  // A record without a user name adds no row. Do not lock the sink here: the caller holds its
  // mutex, which is not recursive, so a second lock would hang.
  if (record.userName.empty()) return;
  m_sink->rows.push_back(record);
  ::PostMessage(m_sink->wnd, WM_RECENT_ROWS, 0, 0);
}

LRESULT CRecenPnDlg::OnRows(UINT, WPARAM, LPARAM, BOOL&) {
  // Swapping empties the queue in one step, so the slow list work runs without the lock and does
  // not hold up the callback. One message may take several rows: with three queued, the first
  // takes all three and the other two find nothing.
  std::deque<ChatRecord> rows;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    rows.swap(m_sink->rows);
  }
  for (const ChatRecord& r : rows) InsertRow(r);
  return 0;
}

void CRecenPnDlg::InsertRow(const ChatRecord& record) {
  const std::vector<std::string> cells = {"",
                                          FormatTime(record.startTime),
                                          record.server,
                                          record.userName,
                                          record.GetPunishName(m_gameId),
                                          std::to_string(record.duration),
                                          record.reason,
                                          record.content,
                                          FormatTime(record.time)};
  m_list.AddRow(cells, 0, true, -1, false);
  SizeColumnsToContents(m_list);
}

LRESULT CRecenPnDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}
