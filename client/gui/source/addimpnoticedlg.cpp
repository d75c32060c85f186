/*
 * Lets a game manager send an important notice that stays valid for a number of minutes, and
 * manage the planned and running ones. The start picker, the stop picker and the valid time field
 * are kept in step: OnEditChange derives the stop from the minutes, OnDateTimeChange the minutes
 * from the pickers, and m_updating stops them from answering each other endlessly. OnOK checks,
 * confirms, publishes and then queries the plan again. The list, its queries and its removals are
 * left to m_plan, which calls OnNoticeRow for rows.
 */
#include "addimpnoticedlg.h"

#include <cstdlib>

#include "GameApp.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "gamecommands.h"

namespace {

// OnNoticeRow adds its cells by position, so it must keep this order. The filter and the row
// details look columns up by these texts.
const std::vector<std::string> kColumns = {"", "GM", "服务器", "开始发送时间", "停止发送时间", "公告内容", "nid"};

// The whole decimal number of a text; 0 when it is empty or not one.
int Number(const std::string& text) {
  // Nine digits fit an int (999999999 is below 2147483647), so atoi cannot overflow. A sign or a
  // blank makes the result 0 as well.
  if (text.empty() || text.size() > 9) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  return std::atoi(text.c_str());
}

}  // namespace

CAddImpNoticeDlg::CAddImpNoticeDlg(int gameId) : m_gameId(gameId), m_serverTree(gameId), m_plan(gameId, kColumns) {}

// The row function given to m_plan holds this, so it has to be withdrawn before the dialog goes.
CAddImpNoticeDlg::~CAddImpNoticeDlg() { m_plan.Withdraw(); }

LRESULT CAddImpNoticeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  ShowNoticeControls(m_hWnd, m_gameId,
                     {{"shownoticetmp", IDC_NOTICE_TEMPLATES},
                      {"getnoticeplan", IDC_NOTICE_WAITING},
                      {"delnotice", IDC_NOTICE_DELETE},
                      {"delallnotice", IDC_NOTICE_DELETEALL},
                      {"sendnotice", IDOK}});
  AttachCheckTree(m_serverTree, GetDlgItem(IDC_NOTICE_SERVERS));
  m_plan.Attach(GetDlgItem(IDC_NOTICE_PLANS));
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  // Formatting the pickers may raise change notifications, which are ignored until the counter is
  // back at zero.
  ++m_updating;
  SetPickerFormat(GetDlgItem(IDC_NOTICE_START));
  SetPickerFormat(GetDlgItem(IDC_NOTICE_STOP));
  --m_updating;
  if (GameApp* app = GetGameApp(m_gameId)) app->GetNoticeManager()->RequestNoticeIds();
  m_content_edit.SubclassWindow(GetDlgItem(IDC_NOTICE_CONTENT));
  LimitNoticeContent(m_hWnd, m_content_edit, m_gameId, 790);
  m_content_edit.SetFocus();
  SetDlgItemText(IDC_IMPNOTICE_VALIDTIME, "1");  // the stop picker follows: a minute after the start
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  return FALSE;  // the focus is set
}

LRESULT CAddImpNoticeDlg::OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  return CDialogResize<CAddImpNoticeDlg>::OnSize(msg, wParam, lParam, handled);
}

LRESULT CAddImpNoticeDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(0);
  return 0;
}

void CAddImpNoticeDlg::Message(const std::string& text) { ShowMessageBox(m_hWnd, text.c_str(), "", MB_OK); }

void CAddImpNoticeDlg::ReadPickers() {
  m_startTime = PickerTime(GetDlgItem(IDC_NOTICE_START));
  m_stopTime = PickerTime(GetDlgItem(IDC_NOTICE_STOP));
}

void CAddImpNoticeDlg::SetPicker(int id, time_t t) {
  // A counter and not a flag, so that nested updates do not lift the guard too early.
  ++m_updating;
  SetPickerTime(GetDlgItem(id), t);
  --m_updating;
}

// ---- valid time and the pickers ----

LRESULT CAddImpNoticeDlg::OnEditChange(WORD, WORD id, HWND, BOOL&) {
  ReadPickers();
  if (id != IDC_IMPNOTICE_VALIDTIME) return 0;
  // With a start of 12:00 and "5" typed, the stop becomes 12:05. Empty or invalid text counts as 0
  // and puts the stop on the start.
  m_stopTime = m_startTime + 60 * static_cast<time_t>(Number(GetDlgItemText(IDC_IMPNOTICE_VALIDTIME)));
  // Goes through SetPicker so that OnDateTimeChange does not rewrite the field while the user is
  // typing in it.
  SetPicker(IDC_NOTICE_STOP, m_stopTime);
  return 0;
}

LRESULT CAddImpNoticeDlg::OnDateTimeChange(int, LPNMHDR hdr, BOOL& handled) {
  const int id = static_cast<int>(hdr->idFrom);
  if (id != IDC_NOTICE_START && id != IDC_NOTICE_STOP) {
    handled = FALSE;
    return 0;
  }
  if (m_updating > 0) return 0;
  ReadPickers();
  // The rules get both times and which picker was moved; any correction returns through SetPicker
  // and so starts no second round.
  ApplyNoticeTimeRules(
      id == IDC_NOTICE_START, m_startTime, m_stopTime, [this](const char* text) { Message(text); },
      [this](int picker, time_t t) { SetPicker(picker, t); });
  // Whole minutes only: 12:00:00 to 12:02:30 gives 2. A stop not after the start gives 0.
  const long long minutes = m_stopTime > m_startTime ? (m_stopTime - m_startTime) / 60 : 0;
  // Changing the text runs OnEditChange in turn, which moves the stop to the full minute, 12:02:00
  // in that example.
  SetDlgItemText(IDC_IMPNOTICE_VALIDTIME, std::to_string(minutes).c_str());
  return 0;
}

// ---- validation and publishing ----

bool CAddImpNoticeDlg::CheckInput() {
  // The visitor adds to the vector, so servers of an earlier check are dropped first.
  m_servers.clear();
  m_serverTree.GetCheckedServers(m_serverTree.Tree().GetRootItem(), m_serverTree.CollectingVisitor(&m_servers));
  if (m_servers.empty()) {
    Message("请选择发送服务器.");
    return false;
  }
  const std::string text = GetDlgItemText(IDC_NOTICE_CONTENT);
  m_content = text.substr(0, FitAnsi(text.data(), text.size(), kMaxContentBytes));  // never inside a character
  if (m_content.empty()) {
    Message("公告内容不能为空.");
    return false;
  }
  m_startTime = PickerMinute(GetDlgItem(IDC_NOTICE_START));
  // Allows a start up to 60 seconds back, so the current minute can still be chosen.
  if (GetNow() > m_startTime + 60) {
    Message("时间设置不正确,请检查.");
    return false;
  }
  m_validTime = Number(GetDlgItemText(IDC_IMPNOTICE_VALIDTIME));
  // Zero stands for an empty field, a text that is not a number, one of more than nine digits, and
  // a typed 0 alike.
  if (m_validTime == 0) {
    Message("输入无效数字.");
    return false;
  }
  return true;
}

std::string CAddImpNoticeDlg::BuildConfirmation() {
  return NoticeServerSection(m_gameId, m_servers) + "内容:\r\n" + m_content + "\r\n" + "开始时间:" +
         FormatTime(static_cast<DWORD>(m_startTime)) + "\r\n有效时间:" + std::to_string(m_validTime) + "分钟";
}

LRESULT CAddImpNoticeDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  CWindow ok(GetDlgItem(IDOK));
  // Blocks a second press while the box is open and the notice goes out; both ways out enable the
  // button again.
  ok.EnableWindow(FALSE);
  if (!CheckInput() || ShowMessageBox(m_hWnd, BuildConfirmation().c_str(), "将发布公告信息", MB_YESNO) != IDYES) {
    ok.EnableWindow(TRUE);
    return 0;
  }
  ImportantNotice notice(m_gameId);
  // For this kind of notice m_stop carries the valid time in minutes and not a point in time.
  notice.m_stop = static_cast<DWORD>(m_validTime);
  notice.m_start = static_cast<DWORD>(m_startTime);
  notice.m_gmName = NoticeGmName(m_gameId);
  notice.m_content = m_content;
  // Added to the outgoing notice only; m_content stays as typed, so the confirmation and the
  // preview do not show the mark.
  if (m_gameId == 1 || m_gameId == 20) notice.m_content += "#";
  PublishToServers(m_hWnd, notice, m_servers);
  notice.RequestIds();
  // Queries the plan again, so that the list can show what was just published.
  RunPlanQuery(1);
  ok.EnableWindow(TRUE);
  return 0;
}

LRESULT CAddImpNoticeDlg::OnPreview(WORD, WORD, HWND, BOOL&) {
  // CheckInput has just refreshed both values, so the preview uses the same content and minutes
  // that a confirmation would.
  if (CheckInput()) OpenNoticePreview(m_gameId, m_content, m_validTime);
  return 0;
}

LRESULT CAddImpNoticeDlg::OnShowTemplates(WORD, WORD, HWND, BOOL&) {
  m_templatePicker.Show(m_gameId, GetDlgItem(IDC_NOTICE_CONTENT));
  return 0;
}

// ---- the plan list ----

void CAddImpNoticeDlg::RunPlanQuery(int state) {
  // Both query buttons share one list, so both stay disabled until OnRowsArrived; otherwise
  // waiting and running notices could mix.
  CWindow(GetDlgItem(IDC_NOTICE_WAITING)).EnableWindow(FALSE);
  CWindow(GetDlgItem(IDC_IMPNOTICE_RUNNING)).EnableWindow(FALSE);
  m_plan.Query(Notice::e_importBroadCast, state, m_hWnd, [this](const Notice& n) { return OnNoticeRow(n); });
}

LRESULT CAddImpNoticeDlg::OnGetNoticePlan(WORD, WORD, HWND, BOOL&) {
  RunPlanQuery(1);
  return 0;
}

LRESULT CAddImpNoticeDlg::OnGetRunningNotices(WORD, WORD, HWND, BOOL&) {
  // State 2 asks for the running notices, where state 1 asks for the waiting ones.
  RunPlanQuery(2);
  return 0;
}

bool CAddImpNoticeDlg::OnNoticeRow(const Notice& notice) {
  // A row without id and zone holds no notice; false tells the plan that nothing was added.
  if (notice.m_id == 0 && notice.m_zoneId == 0) return false;
  m_plan.Data().AddRow({"",
          notice.m_gmName,
          NoticeZoneName(m_gameId, notice.m_zoneId),
          FormatTime(notice.m_start),
          FormatTime(notice.m_stop),
          notice.m_content,
          std::to_string(notice.m_id)});
  return true;
}

LRESULT CAddImpNoticeDlg::OnRowsArrived(UINT, WPARAM, LPARAM, BOOL&) {
  CWindow(GetDlgItem(IDC_NOTICE_WAITING)).EnableWindow(TRUE);
  CWindow(GetDlgItem(IDC_IMPNOTICE_RUNNING)).EnableWindow(TRUE);
  return 0;
}

void CAddImpNoticeDlg::RemoveSelected(const std::vector<int>& rows) {
  ImportantNotice notice(m_gameId);  // valid time 0
  // The single notice object serves for all rows, and the plan takes care of both the removal and
  // the list.
  m_plan.RemoveRows(rows, notice);
}

LRESULT CAddImpNoticeDlg::OnDeleteSelected(WORD, WORD, HWND, BOOL&) {
  if (ConfirmNoticeRemoval(m_hWnd, false)) RemoveSelected(m_plan.List().GetSelectedItems());
  return 0;
}

LRESULT CAddImpNoticeDlg::OnDeleteAll(WORD, WORD, HWND, BOOL&) {
  if (ConfirmNoticeRemoval(m_hWnd, true)) RemoveSelected(m_plan.AllRows());
  return 0;
}

LRESULT CAddImpNoticeDlg::OnShowFilter(UINT, WPARAM, LPARAM, BOOL&) {
  CQueryNoticeFilterDlg::ShowFor(CQueryNoticeFilterDlg::kImportant, m_gameId, m_hWnd);
  return 0;
}

LRESULT CAddImpNoticeDlg::OnApplyFilter(UINT, WPARAM, LPARAM lParam, BOOL&) {
  // The sender passes a pointer to its condition, which is used only during this call; a null one
  // is ignored.
  if (const auto* filter = reinterpret_cast<const NoticeCondition*>(lParam))
    m_plan.ApplyFilter(*filter, "开始发送时间", std::string());  // no country column: ignored
  return 0;
}

LRESULT CAddImpNoticeDlg::OnPlanDblClick(int, LPNMHDR hdr, BOOL& handled) {
  // The result becomes handled, so a double click that opens no details goes on to the default
  // handling.
  handled = ShowPlanRowDetails(m_hWnd, m_plan, hdr, {"服务器", "开始发送时间", "停止发送时间"});
  return 0;
}
