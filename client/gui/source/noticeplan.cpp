/*
 * Shows a game's notice plans in a list window and holds steps shared by notice dialogs, such as
 * zone lookups, time checks, publishing and preview. NoticePlan::Query empties the table, installs
 * its row handler through SetGameNoticeRows and then sends the query; returned notices pass
 * through that handler with the target's lock held. A game has one registered target at a time,
 * and a newer one replaces the older. Attach has to run before Query, which works on the list
 * window.
 */
#include "noticeplan.h"

#include <cstdlib>
#include <map>
#include <set>

#include "GameApp.h"
#include "GameAppManager.h"
#include "atlwtl/appmodule.h"
#include "atlwtl/messagebox.h"
#include "resource.h"
#include "webhostdlg.h"
#include "noticepreviewdlg.h"

namespace {

// The target that is each game's notice row handler now.
std::mutex g_targetsLock;
std::map<int, const NoticeRowTarget*> g_targets;  // guarded by g_targetsLock; not owned

}  // namespace

// The handler shares ownership of the target, so a notice arriving while the plan goes away still
// finds a valid lock. The map keeps only the address, to tell later whose handler is installed.
void SetGameNoticeRows(int gameId, const std::shared_ptr<NoticeRowTarget>& target) {
  GameApp* app = GetGameApp(gameId);
  if (app == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_targetsLock);
    g_targets[gameId] = target.get();
  }
  std::shared_ptr<NoticeRowTarget> held = target;
  app->GetQueryInfoManager()->SetNoticePlanHandler([held](const Notice& notice) {
    std::lock_guard<std::mutex> lock(held->lock);
    return held->row && held->row(notice);
  });
}

// Once row is cleared under the target's lock, no row call is running and none can start until row
// is set again. Calling this from inside a row handler would deadlock on that lock.
void WithdrawGameNoticeRows(int gameId, NoticeRowTarget* target) {
  {
    std::lock_guard<std::mutex> lock(target->lock);  // waits for a row being handled
    target->row = nullptr;
  }
  bool current = false;
  {
    std::lock_guard<std::mutex> lock(g_targetsLock);
    auto it = g_targets.find(gameId);
    // Only the target registered last may remove the game's handler. If plan A registers and plan
    // B follows for the same game, A finds B's address here and leaves B's handler alone.
    if (it != g_targets.end() && it->second == target) {
      g_targets.erase(it);
      current = true;
    }
  }
  if (current) {
    if (GameApp* app = GetGameApp(gameId)) app->GetQueryInfoManager()->SetNoticePlanHandler(nullptr);
  }
}

// ---- the plan list ----

NoticePlan::NoticePlan(int gameId, std::vector<std::string> columns)
    : m_gameId(gameId), m_columns(std::move(columns)), m_shared(std::make_shared<Shared>()) {
  m_shared->data.SetColumns(m_columns);
}

NoticePlan::~NoticePlan() {
  Withdraw();
  if (m_images != nullptr) ImageList_Destroy(m_images);
}

void NoticePlan::Withdraw() { WithdrawGameNoticeRows(m_gameId, m_shared.get()); }

void NoticePlan::Attach(HWND list) {
  m_list.SubclassWindow(list);
  m_images = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 1, 1);
  if (m_images != nullptr) {
    HICON icon = static_cast<HICON>(
        ::LoadImage(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_NOTICE_PLAN), IMAGE_ICON, 32, 32, 0));
    if (icon != nullptr) {
      ImageList_AddIcon(m_images, icon);
      ::DestroyIcon(icon);
    }
    ::SendMessage(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_images));
  }
  // The last column is kept in the table but not shown; Cell can still read it. m_columns must
  // hold at least one title.
  m_list.SetColumns(std::vector<std::string>(m_columns.begin(), m_columns.end() - 1), false);
  m_list.SetDataSource(&m_shared->data);
}

// The handler goes in before the query is sent, so that the first answers find it. Without an app
// the list is left empty and no query runs.
void NoticePlan::Query(int kind, int state, HWND notify, RowHandler row) {
  m_shared->data.Clear();
  ::SendMessage(m_list, LVM_SETITEMCOUNT, static_cast<WPARAM>(0), 0);
  m_list.StartRefreshTimer(CListCtrlWrapperEx::kRefreshMs);
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    // notify and row are copied because the closure outlives this call. It runs with the target's
    // lock held, so row must not call Query or Withdraw.
    m_shared->row = [notify, row](const Notice& notice) {
      ::PostMessage(notify, WM_NOTICE_ROWS, 0, 0);
      return row(notice);
    };
  }
  SetGameNoticeRows(m_gameId, m_shared);
  NoticeCondition condition(kind, state);
  condition.m_gameId = m_gameId;
  app->GetQueryInfoManager()->QueryNoticeLog(condition);
}

// Finds the column by title. A bad row and an unknown title both give an empty string.
std::string NoticePlan::Cell(int row, const std::string& title) {
  if (row < 0 || row >= m_shared->data.GetRowCount()) return std::string();
  for (std::size_t col = 0; col < m_columns.size(); ++col)
    if (title == m_columns[col]) return m_shared->data.GetCell(row, static_cast<int>(col));
  return std::string();
}

int NoticePlan::NoticeId(int row) {
  if (row < 0 || row >= m_shared->data.GetRowCount()) return -1;
  return std::atoi(Cell(row, "nid").c_str());
}

std::vector<int> NoticePlan::AllRows() {
  std::vector<int> rows;
  for (int i = 0, n = m_shared->data.GetRowCount(); i < n; ++i) rows.push_back(i);
  return rows;
}

void NoticePlan::DeleteRows(const std::vector<int>& rows) {
  m_shared->data.DeleteRows(std::set<int>(rows.begin(), rows.end()));
  ::SendMessage(m_list, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_shared->data.GetRowCount()), 0);
}

// Refills the caller's notice for each row. The rows leave the table only after the loop, as
// deleting inside it would shift the numbers still to come.
void NoticePlan::RemoveRows(const std::vector<int>& rows, Notice& notice) {
  for (int row : rows) {
    const int id = NoticeId(row);
    if (id < 0) continue;
    notice.m_id = id;
    notice.m_gmName = NoticeGmName(m_gameId);
    notice.m_zoneId = NoticeZoneId(m_gameId, Cell(row, "服务器"));
    notice.m_start = static_cast<DWORD>(GetNow());
    notice.m_content = Cell(row, "公告内容");
    notice.Remove();
  }
  DeleteRows(rows);
}

void NoticePlan::ApplyFilter(const NoticeCondition& filter, const std::string& timeTitle,
                             const std::string& countryTitle) {
  // The times are compared as text, so the cells must use FormatTime's format. Both bounds are
  // exclusive: a start equal to either is dropped.
  const std::string from = FormatTime(filter.m_startTime), to = FormatTime(filter.m_endTime);
  std::vector<int> drop;
  for (int row = 0, n = m_shared->data.GetRowCount(); row < n; ++row) {
    const std::string start = Cell(row, timeTitle);
    // An empty filter field matches everything, and an empty countryTitle turns the country test
    // off. Content may occur anywhere in its cell.
    const bool keep =
        start > from && start < to && (filter.m_gmName.empty() || filter.m_gmName == Cell(row, "GM")) &&
        (filter.m_zone.empty() || filter.m_zone == Cell(row, "服务器")) &&
        (countryTitle.empty() || filter.m_country.empty() || filter.m_country == Cell(row, countryTitle)) &&
        (filter.m_content.empty() || Cell(row, "公告内容").find(filter.m_content) != std::string::npos);
    if (!keep) drop.push_back(row);
  }
  DeleteRows(drop);
}

// ---- shared steps ----

std::string NoticeZoneName(int gameId, DWORD number) {
  GameApp* app = GetGameApp(gameId);
  if (app == nullptr) return std::string();
  for (const auto& z : app->GetConfigManager()->GetElementObject()->GetZones())
    if (z.zone.zone == number) return TextFromField(z.name, sizeof z.name);
  return std::string();
}

DWORD NoticeZoneOfNumber(int gameId, int number) {
  GameApp* app = GetGameApp(gameId);
  if (app == nullptr) return 0;
  for (const auto& z : app->GetConfigManager()->GetElementObject()->GetZones())
    if (z.zone.zone == number) return z.zone.id;
  return 0;
}

// Without an app the -1 becomes 0xFFFFFFFF, unlike the 0 that NoticeZoneOfNumber returns.
DWORD NoticeZoneId(int gameId, const std::string& name) {
  GameApp* app = GetGameApp(gameId);
  const long long zone = app ? app->GetConfigManager()->GetElementObject()->GetZoneId(name, false) : -1;
  return static_cast<DWORD>(zone);
}

// Picks the wording by how many servers are chosen. With 40 zones in use, 20 chosen are listed one
// per line; 25 are listed three to a line, as 40 >= 36; all 40 become one sentence; 35 fail 40 >=
// 46, so the 5 left out are listed instead.
std::string NoticeServerSection(int gameId, const std::vector<int>& servers) {
  GameApp* app = GetGameApp(gameId);
  std::vector<int> inUse;
  if (app) {
    for (const auto& zone : app->GetConfigManager()->GetElementObject()->GetZones())
      if (zone.isUse != 0) inUse.push_back(zone.zone.zone);
  }
  auto name = [gameId](int zone) { return NoticeZoneName(gameId, static_cast<DWORD>(zone)); };
  const std::size_t n = servers.size();
  std::string text;
  if (n <= 20) {
    text = "已选服务器:\r\n";
    for (int zone : servers) text += name(zone) + "\r\n";
  } else if (inUse.size() >= n + 11) {
    text = "已选服务器:\r\n";
    for (std::size_t k = 1; k <= n; ++k) text += name(servers[k - 1]) + (k % 3 == 0 || k == n ? "\r\n" : ";   ");
  } else if (n == inUse.size()) {
    text = "已选全区所有服务器\r\n";
  } else {
    text = "全区除以下服务器:\r\n";
    std::set<int> chosen(servers.begin(), servers.end());
    for (int zone : inUse)
      if (chosen.count(zone) == 0) text += name(zone) + "\r\n";
  }
  return text;
}

// Returns 0 when the picker holds no valid date. Seconds are cut off, as SetPickerFormat does not
// show them.
time_t PickerMinute(HWND picker) {
  SYSTEMTIME st = {};
  if (::SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID) return 0;
  st.wSecond = 0;
  st.wMilliseconds = 0;
  return SystemTimeToTime(st);
}

void SetPickerFormat(HWND picker) {
  ::SendMessage(picker, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yyyy-MM-dd HH:mm"));
}

void OpenNoticeWindow(HWND wnd, bool fade) {
  CWindow window(wnd);
  window.CenterWindow(window.GetParent());
  if (fade) ::AnimateWindow(wnd, 500, AW_BLEND);
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    window.SetIcon(icon, TRUE);
    window.SetIcon(icon, FALSE);
  }
}

void LimitNoticeContent(HWND dlg, CEditWrapper& edit, int gameId, int wideBytes) {
  if (gameId == 1 || gameId == 20) {
    ::EnableWindow(::GetDlgItem(dlg, IDC_NOTICE_DELETEALL), FALSE);
    edit.SetMaxLength(wideBytes, false);
  } else {
    // Counted in characters for the UTF-8 games.
    edit.SetMaxLength(240, IsUtf8Game(gameId));
  }
}

std::string NoticeGmName(int gameId) {
  GameApp* app = GetGameApp(gameId);
  return app ? app->GetPrivilegeManager()->GetGmInfo().GetName() : std::string();
}

void ShowNoticeControls(HWND dlg, int gameId, const PrivilegeMap& keys) {
  GameApp* app = GetGameApp(gameId);
  ShowControlsByRights(dlg, app ? app->GetPrivilegeManager()->GetGmInfo().GetRights() : std::vector<std::string>(),
                       keys);
}

// SetPreview runs before Create so that the text is ready when the page asks for it. A failed
// Create leaves the object to be deleted here.
void OpenNoticePreview(int gameId, const std::string& text, long long number) {
  auto* preview = new CNoticePreviewDlg(gameId, GetModuleDir() + "\\res\\noticepreview.htm");
  preview->SetPreview(text, number);
  if (preview->Create(nullptr) == nullptr) {
    delete preview;
    return;
  }
  AddModelessWindow(*preview);
  preview->ShowWindow(SW_SHOWNORMAL);
}

// A message appears only for the picker that was just changed; the other is corrected silently.
// start is settled first because stop is measured against it. With now 10:05:20, a start of
// 10:00:00 becomes 10:05:20, and a stop of 10:05:00 follows it.
void ApplyNoticeTimeRules(bool startChanged, time_t& start, time_t& stop,
                          const std::function<void(const char*)>& message,
                          const std::function<void(int, time_t)>& setPicker) {
  const time_t now = GetNow();
  if (start <= now) {
    if (startChanged) message("起始时间小于了当前时间,请检查.");
    start = now;
    setPicker(IDC_NOTICE_START, now);
  }
  if (stop < start) {
    if (!startChanged) message("终止时间小于了起始时间,请检查.");
    stop = start;
    setPicker(IDC_NOTICE_STOP, start);
  } else if (stop > start) {
    // The stop picker takes the start picker's seconds.
    SYSTEMTIME s = TimeToSystemTime(start), e = TimeToSystemTime(stop);
    // This cannot push stop below start: with start 10:00:10, a stop of 10:00:50 becomes 10:00:10,
    // equal to start, and 10:01:05 becomes 10:01:10.
    e.wSecond = s.wSecond;
    stop = SystemTimeToTime(e);
    setPicker(IDC_NOTICE_STOP, stop);
  }
}

bool ConfirmNoticeRemoval(HWND owner, bool all) {
  return ShowMessageBox(owner, all ? "删除全部公告？" : "删除当前所选公告？", "", MB_YESNO) == IDYES;
}

void PublishToServers(HWND dlg, Notice& notice, const std::vector<int>& servers) {
  for (int zone : servers) {
    notice.m_zoneId = NoticeZoneOfNumber(notice.m_gameId, zone);
    if (!notice.Publish()) {
      ShowMessageBox(dlg, "公告发布失败.", "", MB_OK);
      return;
    }
    ::SetDlgItemTextA(dlg, IDC_NOTICE_CONTENT, "");
  }
}

// Returns false only for another control's notification. A click beside the rows gives an iItem of
// -1, which counts as handled but shows nothing.
bool ShowPlanRowDetails(HWND owner, NoticePlan& plan, LPNMHDR hdr, const std::vector<std::string>& titles) {
  if (hdr->idFrom != IDC_NOTICE_PLANS) return false;
  const int row = reinterpret_cast<LPNMITEMACTIVATE>(hdr)->iItem;
  if (row < 0 || row >= plan.Data().GetRowCount()) return true;
  std::string text;
  for (const std::string& title : titles) text += title + ":  " + plan.Cell(row, title) + "\r\n";
  text += "公告内容:\r\n" + plan.Cell(row, "公告内容");
  ShowMessageBox(owner, text.c_str(), "公告信息", MB_OK);
  return true;
}
