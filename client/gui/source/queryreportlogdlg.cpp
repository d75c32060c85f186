/*
 * Runs report log queries from a form with two variants, one for reports and one for blog reports.
 * The blog dialog reuses the base form and supplies its own FillKinds and RunQuery; both variants
 * end in SendQuery, which directs the answers to m_target when one is set. Dialogs are kept in
 * slots and are hidden rather than closed, so ShowInSlot can bring the same form back, also for
 * another game.
 */
#include "queryreportlogdlg.h"

#include "GameApp.h"
#include "GameAppManager.h"
#include "QueryCondition.h"
#include "QueryInfoManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "gamecommands.h"
#include "noticeplan.h"

namespace {

// The order is part of the query: the blog dialog sends the selected index as m_punishType, so
// choosing the third entry sends 2. Add or move entries only together with the meaning of those
// numbers.
const char* const kStates[6] = {"未处理", "审核通过", "删除内容", "屏蔽空间", "处罚举报人", "全部"};

CQueryReportLogDlg* g_mainReportLog = nullptr;  // not owned: a slot, emptied when the dialog is released
CQueryReportLogDlg* g_mainBlogLog = nullptr;    // not owned: a slot, emptied when the dialog is released

}  // namespace

CQueryReportLogDlg::CQueryReportLogDlg(int gameId) : m_gameId(gameId) {}

CQueryReportLogDlg::~CQueryReportLogDlg() = default;

// Shows the dialog held in the slot, making the right variant when the slot is empty. The dialog
// is given the slot's address so that it can be emptied on release, so the slot variable has to
// outlive the dialog.
CQueryReportLogDlg* CQueryReportLogDlg::ShowInSlot(CQueryReportLogDlg*& slot, int gameId, bool blog) {
  if (slot == nullptr) {
    slot = blog ? new CQueryReportBlogLogDlg(gameId) : new CQueryReportLogDlg(gameId);
    slot->SetSlot(&slot);
  }
  CQueryReportLogDlg* dlg = slot;
  // Set before showing, so that a new window fills its lists for the right game and an existing
  // one refreshes its servers.
  dlg->SetGameId(gameId);
  if (!dlg->ShowDlg(true, nullptr)) {
    delete dlg;  // clears the slot
    return nullptr;
  }
  dlg->SetGameId(gameId);  // the title, once the window exists
  return dlg;
}

CQueryReportLogDlg* CQueryReportLogDlg::ShowForMainWindow(int gameId, bool blog) {
  // Separate slots let the report log and the blog report log be open side by side.
  return ShowInSlot(blog ? g_mainBlogLog : g_mainReportLog, gameId, blog);
}

LRESULT CQueryReportLogDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  m_servers.SubclassWindow(GetDlgItem(IDC_QREPORT_SERVER));
  m_kinds.SubclassWindow(GetDlgItem(IDC_QREPORT_KIND));
  FillServers();
  // Has to run before m_baseTitle is read below: the blog variant sets its own window title in
  // FillKinds, and that title then becomes the base of the caption.
  FillKinds();
  SetPickerFormat(GetDlgItem(IDC_QREPORT_START));
  SetPickerFormat(GetDlgItem(IDC_QREPORT_END));
  ::SetFocus(GetDlgItem(IDC_QREPORT_INFORMER));
  m_baseTitle = GetWindowText();
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
  return FALSE;  // the focus is set
}

void CQueryReportLogDlg::FillServers() {
  if (!m_servers.IsWindow()) return;
  // Emptied before the game is looked up, so an unknown game leaves an empty list and not the
  // zones of the previous one.
  m_servers.ResetContent();
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  for (const auto& zone : app->GetConfigManager()->GetElementObject()->GetZones())
    if (zone.isUse != 0) m_servers.AddString(TextFromField(zone.name, sizeof zone.name).c_str());
}

void CQueryReportLogDlg::FillKinds() {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  for (const auto& kind : app->GetPunishTypes()) {
    const int index = m_kinds.AddString(kind.second.c_str());
    // The punishment code travels with the item, so RunQuery can read it back whatever index the
    // item has.
    if (index >= 0) m_kinds.SetItemData(index, static_cast<DWORD_PTR>(kind.first));
  }
}

void CQueryReportLogDlg::SetGameId(int gameId) {
  // Compared before m_gameId is overwritten. Servers are refilled only on a real change, which
  // keeps the user's selection when the same game is shown again.
  const bool changed = gameId != m_gameId;
  m_gameId = gameId;
  // Without a window only the number is stored; OnInitDialog uses it later for the lists and the
  // caption.
  if (!IsWindow()) return;
  if (changed) FillServers();
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
}

std::string CQueryReportLogDlg::FieldText(int id) const {
  char text[255] = {};
  ::GetDlgItemTextA(m_hWnd, id, text, sizeof text);
  return text;
}

LRESULT CQueryReportLogDlg::OnRun(WORD, WORD, HWND, BOOL&) {
  // As the pickers hold them, seconds included.
  const time_t start = PickerTime(GetDlgItem(IDC_QREPORT_START));
  const time_t end = PickerTime(GetDlgItem(IDC_QREPORT_END));
  RunQuery(static_cast<DWORD>(start), static_cast<DWORD>(end));
  ShowWindow(SW_HIDE);
  return 0;
}

void CQueryReportLogDlg::RunQuery(DWORD start, DWORD end) {
  ReportCondition condition;
  FillCondition(condition, start, end);
  condition.m_informer = FieldText(IDC_QREPORT_INFORMER);
  condition.m_playerName = FieldText(IDC_QREPORT_PLAYER);
  const int selected = m_kinds.GetCurSel();
  // A kind counts only if an item is selected and the box still shows text, so blanking the box
  // drops the kind. Otherwise m_operation keeps the default of ReportCondition.
  if (selected >= 0 && !FieldText(IDC_QREPORT_KIND).empty())
    condition.m_operation = static_cast<int>(m_kinds.GetItemData(selected));
  SendQuery(condition, false);
}

void CQueryReportLogDlg::FillCondition(Condition& condition, DWORD start, DWORD end) const {
  condition.m_gameId = m_gameId;
  condition.m_startTime = start;
  condition.m_endTime = end;
  condition.m_zone = FieldText(IDC_QREPORT_SERVER);
}

// The flag has to match the condition's real type: true goes with ReportBlogCondition, false with
// ReportCondition. Without a target the query is sent with an empty handler.
void CQueryReportLogDlg::SendQuery(Condition& condition, bool blog) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  CmdHandler handler;
  if (m_target != nullptr) {
    // Old rows are removed before the query goes out, so they do not mix with the new answers. An
    // unknown game returns earlier and leaves the target's list alone.
    m_target->ClearList();
    handler = m_target->LogReplyHandler();
  }
  QueryInfoManager* queries = app->GetQueryInfoManager();
  std::string error;
  if (blog)
    queries->QueryBlogReportLog(condition, handler, &error, m_target);
  else
    queries->QueryReportLog(condition, handler, &error, m_target);
  if (!error.empty()) ShowMessageBox(m_hWnd, error.c_str(), "", MB_OK);
}

LRESULT CQueryReportLogDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CQueryReportLogDlg::OnCloseBox(UINT, WPARAM, LPARAM, BOOL&) {
  // The close box only hides the window, so the entered values and the slot stay usable.
  ShowWindow(SW_HIDE);
  return 0;
}

// ---- the blog report log ----

void CQueryReportBlogLogDlg::FillKinds() {
  SetWindowText("查询日记举报日志");
  for (const char* state : kStates) m_kinds.AddString(state);
  // Preselects the first state, so an untouched box sends index 0 instead of the -1 that stands
  // for no selection.
  m_kinds.SetCurSel(0);
}

void CQueryReportBlogLogDlg::RunQuery(DWORD start, DWORD end) {
  ReportBlogCondition condition;
  FillCondition(condition, start, end);
  condition.m_userName = FieldText(IDC_QREPORT_INFORMER);
  condition.m_playerName = FieldText(IDC_QREPORT_PLAYER);
  condition.m_punishType = m_kinds.GetCurSel();
  condition.m_avatar = m_avatar;
  SendQuery(condition, true);
}
