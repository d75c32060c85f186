/*
 * Adapts the chat monitor to chat lines that players have reported, supplying its own columns,
 * observer, zone filter and row handling. Live reports come from the report manager while the
 * subscribe box is checked, and unhandled older ones from a query dialog that the monitors share;
 * both go to the inherited Enqueue. A selected row is read back from its cells into a record when
 * a command needs it. Before a monitor goes, it must leave both the report manager and the shared
 * dialog, which hold references to it.
 */
#include "reportmonitordlg.h"

#include <algorithm>
#include <cstring>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCmdex.h"
#include "ReportManager.h"
#include "Utility.h"
#include "chatsetdlg.h"

// RowCells and RecordOfRow address the columns by their index here, so a change of order must be
// made in both as well as in the widths.
const char* const CReportMonitorDlg::kReportColumns[6] = {"举报时间", "举报者", "被举报者",
                                                          "服务器",   "被举报者发言", "被举报者发言时间"};

namespace {

const int kReportColumnWidths[6] = {100, 100, 100, 150, 500, 100};
// The fixed start of a reply, ending with the entry count, a DWORD at offset 6.
const std::size_t kReplyHead = 10;

CQueryReportLogDlg* g_sharedQuery = nullptr;  // not owned: deletes itself

std::vector<std::string> RightsOf(GameApp* app) {
  return app ? app->GetPrivilegeManager()->GetGmInfo().GetRights() : std::vector<std::string>();
}

// A negative time becomes 0 instead of wrapping to a large DWORD.
DWORD SecondsOf(const std::string& text) {
  const time_t t = ParseDateTime(text);
  return t < 0 ? 0 : static_cast<DWORD>(t);
}

}  // namespace

CReportMonitorDlg::CReportMonitorDlg(int gameId) : CChatMonitorDlg(gameId, 0, 0, 0) {}

CReportMonitorDlg::~CReportMonitorDlg() {
  m_deleteState = 0;  // being deleted: the window's last message must not delete again
  Close();            // while this class's operations still run
}

CQueryReportLogDlg* CReportMonitorDlg::SharedQueryDlg() { return g_sharedQuery; }

bool CReportMonitorDlg::ChooseZones() {
  if (!m_choiceDlg) {
    m_choiceDlg.reset(new CServerChoseForReportDlg(m_gameId));
    m_choiceDlg->m_deleteState = 0;  // kept here, deleted with the monitor
    m_choiceDlg->SetOwner(this);
  }
  return m_choiceDlg->ShowDlg(true, nullptr);
}

// Gives the inherited controls their meaning for this monitor. The highlight button becomes the
// one that fetches unhandled reports, and its width is fitted last, when its new text is set.
void CReportMonitorDlg::InitPrivileges() {
  SetWindowText("玩家举报监控");
  CWindow(GetDlgItem(IDC_CHATMON_SUBSCRIBE)).ShowWindow(SW_SHOW);
  SetDlgItemText(IDC_CHATMON_HIGHLIGHT, "获取未处理举报");
  // Talk and guide act on chat lines: not offered here.
  CWindow(GetDlgItem(IDC_CHATMON_TALK)).ShowWindow(SW_HIDE);
  CWindow(GetDlgItem(IDC_CHATMON_GUIDE)).ShowWindow(SW_HIDE);
  m_privileges = {{"pausescroll", IDC_CHATMON_PAUSE}, {"regionsetting", IDC_CHATMON_ZONES},
                  {"punish", IDC_CHATMON_PUNISH},     {"clearall", IDC_CHATMON_CLEAR},
                  {"onlysense", IDC_CHATMON_SHOWALL}, {"scrollcount", IDC_CHATMON_REFRESH},
                  {"chatsetting", IDC_CHATMON_SETTINGS}};
  ShowControlsByRights(m_hWnd, RightsOf(GetGameApp(m_gameId)), m_privileges);
  FitFetchButton();
}

// Widens the button when its text does not fit and moves its right-hand neighbours by the same
// amount; a button that is wide enough stays as it is.
void CReportMonitorDlg::FitFetchButton() {
  CWindow button(GetDlgItem(IDC_CHATMON_HIGHLIGHT));
  const std::string text = button.GetWindowText();
  HDC dc = ::GetDC(button);
  if (dc == nullptr) return;
  // A fresh DC holds the system font, so the button's own font must be selected for the measured
  // width to be right.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(button.SendMessage(WM_GETFONT, 0, 0)));
  SIZE extent{};
  const BOOL measured = ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(button, dc);
  RECT rect{};
  button.GetWindowRect(&rect);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&rect), 2);
  // The text gets 16 pixels of room. A text of 110 on a button of 90 gives 110 + 16 - 90 = 36, so
  // the button grows and its neighbours move by 36.
  const int delta = extent.cx + 16 - (rect.right - rect.left);
  if (!measured || delta <= 0) return;
  // The buttons to its right make room; the resize layout takes the new places.
  for (int id : {IDC_CHATMON_SETTINGS, IDC_CHATMON_ZONES, IDC_CHATMON_PUNISH, IDC_CHATMON_TALK, IDC_CHATMON_GUIDE}) {
    CWindow other(GetDlgItem(id));
    RECT r{};
    other.GetWindowRect(&r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&r), 2);
    // Compared with the button's old right edge, so buttons to its left keep their place.
    if (r.left >= rect.right) other.SetWindowPos(nullptr, r.left + delta, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  button.SetWindowPos(nullptr, 0, 0, rect.right - rect.left + delta, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
  DlgResize_Init(false, true, WS_CLIPCHILDREN);
}

void CReportMonitorDlg::InitColumns() {
  m_list.m_bInfoTip = false;
  m_list.SubclassWindow(GetDlgItem(IDC_CHATMON_LIST));
  m_list.SetImageList(m_images, LVSIL_NORMAL);
  m_list.SetImageList(m_images, LVSIL_SMALL);
  for (int c = 0; c < 6; ++c) m_list.InsertColumn(c, kReportColumns[c], LVCFMT_LEFT, kReportColumnWidths[c]);
}

// ---- the observer ----

void CReportMonitorDlg::RegisterObserver() {
  // Checking the box by code sends no click, so the toggle is called directly to register the
  // observer.
  CheckDlgButton(IDC_CHATMON_SUBSCRIBE, BST_CHECKED);
  OnSubscribeToggle();
}

void CReportMonitorDlg::OnSubscribeToggle() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  ReportManager* reports = app->GetReportManager();
  if (IsDlgButtonChecked(IDC_CHATMON_SUBSCRIBE) == BST_CHECKED) {
    // An earlier registration is removed first; otherwise the monitor would get the same report
    // twice.
    if (m_observerId != 0) reports->RemoveObserver(m_observerId, false);
    m_observerId = reports->AddObserver([this](const ChatRecord& record) { return Enqueue(record); }, false);
    // The setting goes with the observer's id, so a new registration has to be given it again.
    if (m_showAll) reports->SetNotify(m_observerId, true);
  } else if (m_observerId != 0) {
    reports->RemoveObserver(m_observerId, false);
    m_observerId = 0;
  }
}

void CReportMonitorDlg::UnregisterObserver() {
  // Done before the tests below, because the shared dialog may point here even when no observer is
  // registered.
  DetachFromQuery();
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr || m_observerId == 0) return;
  app->GetReportManager()->RemoveObserver(m_observerId, false);
  m_observerId = 0;
}

void CReportMonitorDlg::ApplyShowAll() {
  if (GameApp* app = GetGameApp(m_gameId)) app->GetReportManager()->SetNotify(m_observerId, m_showAll != 0);
}

// Lets a report through when its server is among the chosen ones and its country is in that
// server's list. The key is the low 16 bits of the zone id, so 0x00020007 is looked up as 7. A
// report without a country needs only the server, and an unknown server is refused.
bool CReportMonitorDlg::Accept(const ChatRecord& record) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return false;
  const long long zone = app->GetConfigManager()->GetElementObject()->GetZoneId(record.server, true);
  if (zone < 0) return false;
  auto chosen = m_chosenServers.find(static_cast<int>(zone & 0xFFFF));
  if (chosen == m_chosenServers.end()) return false;
  if (record.country.empty()) return true;
  return std::find(chosen->second.begin(), chosen->second.end(), record.country) != chosen->second.end();
}

void CReportMonitorDlg::FillMenu(HMENU menu) {
  CChatMonitorDlg::FillMenu(menu);
  CopyButtonText(menu, IDC_CHATMON_HIGHLIGHT);
}

// ---- rows ----

void CReportMonitorDlg::AddRow(ChatRecord& record) {
  if (!::IsWindow(m_listWnd)) return;
  m_rows.push_back(PendingRow{record, false});  // the worker hands the rows over
}

CellMap CReportMonitorDlg::RowCells(const ChatRecord& r) {
  return {{kReportColumns[0], r.informTimeText}, {kReportColumns[1], r.informer}, {kReportColumns[2], r.userName},
          {kReportColumns[3], r.server},         {kReportColumns[4], r.content},  {kReportColumns[5], r.timeText}};
}

void CReportMonitorDlg::ClearList() {
  if (m_list.IsWindow()) m_list.DeleteAllItems();
}

// Times are parsed back from their displayed text and the channel comes from the item data. No
// column holds the country, so that field keeps its default.
ChatRecord CReportMonitorDlg::RecordOfRow(int row) {
  ChatRecord r;
  r.informTimeText = m_list.GetCellText(kReportColumns[0], row);
  r.informTime = SecondsOf(r.informTimeText);
  r.informer = m_list.GetCellText(kReportColumns[1], row);
  r.userName = m_list.GetCellText(kReportColumns[2], row);
  r.server = m_list.GetCellText(kReportColumns[3], row);
  r.content = m_list.GetCellText(kReportColumns[4], row);
  r.timeText = m_list.GetCellText(kReportColumns[5], row);
  r.time = SecondsOf(r.timeText);
  r.channel = static_cast<DWORD>(m_list.GetItemData(row));
  if (GameApp* app = GetGameApp(m_gameId)) {
    const long long zone = app->GetConfigManager()->GetElementObject()->GetZoneId(r.server, false);
    // A negative result means the server was not found, and the zone then keeps its default.
    if (zone >= 0) r.zone.id = static_cast<DWORD>(zone);
  }
  return r;
}

ChatRecord CReportMonitorDlg::GetSelectedRecord() {
  const int row = m_list.IsWindow() ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
  return row < 0 ? ChatRecord() : RecordOfRow(row);
}

// ---- commands ----

void CReportMonitorDlg::EnsurePunishDlg() {
  if (m_punishDlg) return;
  m_punishDlg.reset(new CReportPunishDlg(m_gameId));
  m_punishDlg->m_deleteState = 0;  // kept here, deleted with the monitor
  m_punishDlg->SetNotifyWnd(m_hWnd);
}

void CReportMonitorDlg::OnHotKey(int commandId) {
  const ChatRecord record = GetSelectedRecord();
  // Without a selected row the record is empty, and the hot key does nothing.
  if (record.userName.empty()) return;
  if (GameApp* app = GetGameApp(m_gameId)) app->GetKeyCmdManager()->ExecuteForReport(commandId, record);
}

void CReportMonitorDlg::OpenSettings() {
  if (!m_settingsDlg) {
    m_settingsDlg.reset(new CChatSetDlg(m_gameId));
    m_settingsDlg->m_deleteState = 0;  // kept here, deleted with the monitor
    m_settingsDlg->SetReportMode(true);
  }
  m_settingsDlg->ShowDlg(true, nullptr);
}

// ---- the unhandled reports ----

void CReportMonitorDlg::FetchUnhandled() {
  // The monitor whose button was pressed is served, with its game.
  CQueryReportLogDlg* dlg = CQueryReportLogDlg::ShowInSlot(g_sharedQuery, m_gameId, false);
  // Set at each press, so the shared dialog moves over from the monitor it served before.
  if (dlg != nullptr) dlg->SetTarget(this);
}

// The guard around the raw pointer lets DetachFromQuery disable a handler that a pending query
// still holds.
CmdHandler CReportMonitorDlg::LogReplyHandler() {
  return m_replyGuard.Wrap([this](const CmdPtr& cmd) { return OnUnhandledReports(cmd); });
}

void CReportMonitorDlg::DetachFromQuery() {
  CReportLogTarget* self = this;
  // Another monitor may have taken over the dialog since; its target must then stay, so only this
  // monitor's own is cleared.
  if (g_sharedQuery != nullptr && g_sharedQuery->GetTarget() == self) g_sharedQuery->SetTarget(nullptr);
  m_replyGuard.Withdraw();
  if (GameApp* app = GetGameApp(m_gameId)) app->GetQueryInfoManager()->WithdrawReportLogHandler(self);
}

// Reads the fixed-size entries of a reply and queues those not yet punished.
bool CReportMonitorDlg::OnUnhandledReports(const CmdPtr& cmd) {
  using Cmd::KestroEx::stReportPunishObject;
  if (cmd.size() < kReplyHead) return true;
  DWORD count = 0;
  std::memcpy(&count, cmd.data() + 6, sizeof count);
  // Only entries wholly inside what was received.
  const std::size_t fit = (cmd.size() - kReplyHead) / sizeof(stReportPunishObject);
  const std::size_t n = count < fit ? count : fit;
  // Fetched once before the loop, as the same words apply to each entry of the reply.
  std::string pattern;
  if (GameApp* app = GetGameApp(m_gameId))
    pattern = app->GetConfigManager()->GetElementObject()->GetData().GetFilterWords("report");
  for (std::size_t i = 0; i < n; ++i) {
    stReportPunishObject e;
    std::memcpy(static_cast<void*>(&e), cmd.data() + kReplyHead + i * sizeof e, sizeof e);
    if (e.punished != 0) continue;
    ChatRecord r;
    r.userName = TextFromField(e.userName, sizeof e.userName);
    r.country = TextFromField(e.country, sizeof e.country);
    r.server = TextFromField(e.server, sizeof e.server);
    r.content = TextFromField(e.chatContent, sizeof e.chatContent);
    r.time = e.chatTime;
    r.timeText = FormatTime(e.chatTime);
    r.informer = TextFromField(e.informer, sizeof e.informer);
    r.informTime = e.informTime;
    r.informTimeText = FormatTime(e.informTime);
    // With show-all on, each remaining entry is queued; otherwise only those whose text matches
    // the filter words.
    if (m_showAll || m_reportRegex.Search(pattern, r.content)) Enqueue(r);
  }
  return true;
}
