/*
 * Lets a GM announce a server shutdown, with a send time for some games and an end time for one,
 * and manage the announcements already planned. CheckInput fills the members that the
 * confirmation, publishing and preview use. It also compares the chosen servers with the rows of
 * the plan list, which is why the list is queried on opening and again after publishing.
 * m_updating keeps the dialog's own picker changes from running OnDateTimeChange.
 */
#include "addshutdownnoticedlg.h"

#include <algorithm>

#include "GameApp.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "gamecommands.h"

namespace {

std::vector<std::string> Columns(int gameId) {
  // The order must match the cells built in OnNoticeRow, including the end time that exists only
  // for kEndTimeGame. The headings are also the keys for Cell, ApplyFilter and ShowPlanRowDetails.
  std::vector<std::string> columns = {"", "GM", "服务器", "停机发送时间", "停机时间"};
  if (gameId == CAddShutdownNoticeDlg::kEndTimeGame) columns.push_back("停机结束时间");
  columns.push_back("公告内容");
  columns.push_back("nid");
  return columns;
}

}  // namespace

// Only for these games does the dialog show the send-time picker and its label.
bool CAddShutdownNoticeDlg::HasSendTime(int gameId) {
  static const int kGames[] = {1, 17, 36, 37, 38, 40, 45, 49, 50};
  return std::find(std::begin(kGames), std::end(kGames), gameId) != std::end(kGames);
}

CAddShutdownNoticeDlg::CAddShutdownNoticeDlg(int gameId)
    : m_gameId(gameId), m_serverTree(gameId), m_plan(gameId, Columns(gameId)) {}

// The row callback captures this, so the plan is withdrawn before the members are destroyed.
CAddShutdownNoticeDlg::~CAddShutdownNoticeDlg() { m_plan.Withdraw(); }

LRESULT CAddShutdownNoticeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  ShowNoticeControls(m_hWnd, m_gameId,
                     {{"shownoticetmp", IDC_NOTICE_TEMPLATES},
                      {"getnoticeplan", IDC_SHUTDOWN_QUERY},
                      {"delnotice", IDC_NOTICE_DELETE},
                      {"delallnotice", IDC_NOTICE_DELETEALL},
                      {"sendnotice", IDOK}});
  AttachCheckTree(m_serverTree, GetDlgItem(IDC_NOTICE_SERVERS));
  m_plan.Attach(GetDlgItem(IDC_NOTICE_PLANS));
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  const bool sendTime = HasSendTime(m_gameId), endTime = m_gameId == kEndTimeGame;
  for (int id : {IDC_SHUTDOWN_SENDTIME, IDC_SHUTDOWN_SENDTIME_LABEL})
    CWindow(GetDlgItem(id)).ShowWindow(sendTime ? SW_SHOW : SW_HIDE);
  for (int id : {IDC_SHUTDOWN_END, IDC_SHUTDOWN_END_LABEL}) CWindow(GetDlgItem(id)).ShowWindow(endTime ? SW_SHOW : SW_HIDE);
  m_content_edit.SubclassWindow(GetDlgItem(IDC_NOTICE_CONTENT));
  LimitNoticeContent(m_hWnd, m_content_edit, m_gameId, kMaxContentBytes);
  m_content_edit.SetFocus();
  // Setting the formats must not set off the time checks in OnDateTimeChange and their messages.
  ++m_updating;
  for (int id : {IDC_SHUTDOWN_TIME, IDC_SHUTDOWN_END, IDC_SHUTDOWN_SENDTIME}) SetPickerFormat(GetDlgItem(id));
  --m_updating;
  if (GameApp* app = GetGameApp(m_gameId)) app->GetNoticeManager()->RequestNoticeIds();
  BOOL unused = FALSE;
  // Loads the list straight away, since CheckInput finds existing announcements only among rows
  // that have arrived.
  OnGetNoticePlan(0, IDC_SHUTDOWN_QUERY, nullptr, unused);
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  return FALSE;  // the focus is set
}

LRESULT CAddShutdownNoticeDlg::OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  return CDialogResize<CAddShutdownNoticeDlg>::OnSize(msg, wParam, lParam, handled);
}

LRESULT CAddShutdownNoticeDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(0);
  return 0;
}

void CAddShutdownNoticeDlg::Message(const std::string& text) { ShowMessageBox(m_hWnd, text.c_str(), "", MB_OK); }

void CAddShutdownNoticeDlg::SetPicker(int id, time_t t) {
  ++m_updating;
  SetPickerTime(GetDlgItem(id), t);
  --m_updating;
}

LRESULT CAddShutdownNoticeDlg::OnDateTimeChange(int, LPNMHDR hdr, BOOL& handled) {
  const int id = static_cast<int>(hdr->idFrom);
  if (id != IDC_SHUTDOWN_TIME && id != IDC_SHUTDOWN_END && id != IDC_SHUTDOWN_SENDTIME) {
    handled = FALSE;
    return 0;
  }
  if (m_updating > 0) return 0;
  const time_t now = GetNow();
  m_shutdownTime = PickerTime(GetDlgItem(IDC_SHUTDOWN_TIME));
  // The extra 60 seconds let the current minute through. At 12:00:45 a picker at 12:00:00 is
  // accepted, while 11:59:00 is reported and moved to the present.
  if (now > m_shutdownTime + 60) {
    Message("停机时间小于了当前时间,请检查.");
    SetPicker(IDC_SHUTDOWN_TIME, now);
  }
  if (m_gameId != kEndTimeGame) return 0;
  m_endTime = PickerTime(GetDlgItem(IDC_SHUTDOWN_END));
  if (now > m_endTime + 60) {
    Message("结束时间小于了当前时间,请检查.");
    SetPicker(IDC_SHUTDOWN_END, now);
  }
  // This only warns and leaves the pickers as they are; CheckInput is what refuses such a pair.
  if (m_shutdownTime >= m_endTime) Message("结束时间小于或等于停机时间,请检查.");
  return 0;
}

// Stops with a message at the first fault, and the members may be used only after true. Preview
// runs it as well, so a server that already has an announcement blocks the preview too.
bool CAddShutdownNoticeDlg::CheckInput() {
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
  const time_t now = GetNow();
  m_shutdownTime = PickerMinute(GetDlgItem(IDC_SHUTDOWN_TIME));
  // No 60-second allowance here, unlike in OnDateTimeChange: the shutdown must not lie before the
  // present moment.
  if (m_shutdownTime < now) {
    Message("时间设置不正确,请检查.");
    return false;
  }
  m_endTime = 0;
  if (m_gameId == kEndTimeGame) {
    m_endTime = PickerMinute(GetDlgItem(IDC_SHUTDOWN_END));
    if (m_endTime < now) {
      Message("时间设置不正确,请检查.");
      return false;
    }
    // Equal times are refused too, so the length OnOK works out never comes from a zero or
    // negative difference.
    if (m_shutdownTime >= m_endTime) {
      Message("结束时间小于或等于停机时间,请检查.");
      return false;
    }
  }
  // Refuses a server that already has a row in the list. Rows hold display texts, so the
  // comparison goes by zone name, and it sees only what the last query delivered.
  const int rows = m_plan.Data().GetRowCount();
  for (int zone : m_servers) {
    const std::string name = NoticeZoneName(m_gameId, static_cast<DWORD>(zone));
    for (int row = 0; row < rows; ++row) {
      if (m_plan.Cell(row, "服务器") == name) {
        Message(name + ":已存在待发布的停机公告.请先删除后再发布!");
        return false;
      }
    }
  }
  return true;
}

std::string CAddShutdownNoticeDlg::BuildConfirmation() {
  std::string text = NoticeServerSection(m_gameId, m_servers) + "内容:\r\n" + m_content + "\r\n" + "停机时间:" +
                     FormatTime(static_cast<DWORD>(m_shutdownTime));
  if (m_gameId == kEndTimeGame) text += "\r\n结束时间:" + FormatTime(static_cast<DWORD>(m_endTime));
  return text;
}

// The button is disabled until the end so that the notice cannot be sent twice while a message box
// is open. The start is the later of now and the send-time picker, so it is never in the past.
LRESULT CAddShutdownNoticeDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  CWindow ok(GetDlgItem(IDOK));
  ok.EnableWindow(FALSE);
  if (!CheckInput() || ShowMessageBox(m_hWnd, BuildConfirmation().c_str(), "将发布公告信息", MB_YESNO) != IDYES) {
    ok.EnableWindow(TRUE);
    return 0;
  }
  ShutDownNotice notice(m_gameId);
  // A hidden send-time picker keeps the moment the editor opened.
  notice.m_start = static_cast<DWORD>(std::max(GetNow(), PickerTime(GetDlgItem(IDC_SHUTDOWN_SENDTIME))));
  notice.m_stop = static_cast<DWORD>(m_shutdownTime);
  // For kEndTimeGame the interval field carries the length of the shutdown in minutes: 10:00 to
  // 12:30 is stored as 150. OnNoticeRow turns it back into an end time, so the two must use the
  // same unit.
  notice.m_interval = m_gameId == kEndTimeGame ? static_cast<DWORD>((m_endTime - m_shutdownTime) / 60) : 0;
  notice.m_content = m_content;
  notice.m_gmName = NoticeGmName(m_gameId);
  PublishToServers(m_hWnd, notice, m_servers);
  notice.RequestIds();
  BOOL unused = FALSE;
  // Refreshes the list so that the next CheckInput can find the servers just published to.
  OnGetNoticePlan(0, IDC_SHUTDOWN_QUERY, nullptr, unused);
  ok.EnableWindow(TRUE);
  return 0;
}

LRESULT CAddShutdownNoticeDlg::OnPreview(WORD, WORD, HWND, BOOL&) {
  // The preview gets the seconds left until the shutdown, not the interval that OnOK puts into the
  // notice.
  if (CheckInput()) OpenNoticePreview(m_gameId, m_content, static_cast<long long>(m_shutdownTime - GetNow()));
  return 0;
}

LRESULT CAddShutdownNoticeDlg::OnShowTemplates(WORD, WORD, HWND, BOOL&) {
  m_templatePicker.Show(m_gameId, GetDlgItem(IDC_NOTICE_CONTENT));
  return 0;
}

// ---- the plan list ----

LRESULT CAddShutdownNoticeDlg::OnGetNoticePlan(WORD, WORD, HWND, BOOL&) {
  // Stays disabled until OnRowsArrived, so the button cannot start a second query in the meantime.
  CWindow(GetDlgItem(IDC_SHUTDOWN_QUERY)).EnableWindow(FALSE);
  m_plan.Query(Notice::e_shutdownBroadCast, 2, m_hWnd, [this](const Notice& n) { return OnNoticeRow(n); });
  return 0;
}

bool CAddShutdownNoticeDlg::OnNoticeRow(const Notice& notice) {
  // A notice with neither an id nor a zone adds no row.
  if (notice.m_id == 0 && notice.m_zoneId == 0) return false;
  std::vector<std::string> cells = {"", notice.m_gmName, NoticeZoneName(m_gameId, notice.m_zoneId),
                                    FormatTime(notice.m_start), FormatTime(notice.m_stop)};
  // The stop time plus the stored minutes: a shutdown at 10:00 with interval 150 shows 12:30.
  if (m_gameId == kEndTimeGame) cells.push_back(FormatTime(notice.m_stop + notice.m_interval * 60));
  cells.push_back(notice.m_content);
  cells.push_back(std::to_string(notice.m_id));
  m_plan.Data().AddRow(cells);
  return true;
}

LRESULT CAddShutdownNoticeDlg::OnRowsArrived(UINT, WPARAM, LPARAM, BOOL&) {
  CWindow(GetDlgItem(IDC_SHUTDOWN_QUERY)).EnableWindow(TRUE);
  return 0;
}

// One notice object, holding just the game, is handed over for all the rows.
void CAddShutdownNoticeDlg::RemoveSelected(const std::vector<int>& rows) {
  ShutDownNotice notice(m_gameId);  // shutdown time and interval 0
  m_plan.RemoveRows(rows, notice);
}

LRESULT CAddShutdownNoticeDlg::OnDeleteSelected(WORD, WORD, HWND, BOOL&) {
  if (ConfirmNoticeRemoval(m_hWnd, false)) RemoveSelected(m_plan.List().GetSelectedItems());
  return 0;
}

LRESULT CAddShutdownNoticeDlg::OnDeleteAll(WORD, WORD, HWND, BOOL&) {
  if (ConfirmNoticeRemoval(m_hWnd, true)) RemoveSelected(m_plan.AllRows());
  return 0;
}

LRESULT CAddShutdownNoticeDlg::OnShowFilter(UINT, WPARAM, LPARAM, BOOL&) {
  CQueryNoticeFilterDlg::ShowFor(CQueryNoticeFilterDlg::kShutdown, m_gameId, m_hWnd);
  return 0;
}

LRESULT CAddShutdownNoticeDlg::OnApplyFilter(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (const auto* filter = reinterpret_cast<const NoticeCondition*>(lParam))
    m_plan.ApplyFilter(*filter, "停机发送时间", std::string());  // no country column: ignored
  return 0;
}

LRESULT CAddShutdownNoticeDlg::OnPlanDblClick(int, LPNMHDR hdr, BOOL& handled) {
  handled = ShowPlanRowDetails(m_hWnd, m_plan, hdr, {"服务器", "停机发送时间", "停机时间"});
  return 0;
}
