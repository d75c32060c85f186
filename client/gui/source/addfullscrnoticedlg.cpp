/*
 * Lets a game manager write a full-screen notice, send it to checked servers, and list or delete
 * planned ones. Sending goes from OnOK through CheckInput, which fills m_servers, m_startTime and
 * m_content, to a confirmation and PublishToServers. Listing is asynchronous: OnGetNoticePlan
 * registers a receiver and sends the query, arriving rows are queued under the lock in m_rows, and
 * a posted message makes OnRowsArrived move them into the list. Deleting rebuilds each notice from
 * its list row.
 */
#include "addfullscrnoticedlg.h"

#include "GameApp.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "atlwtl/appmodule.h"
#include "atlwtl/messagebox.h"
#include "gamecommands.h"

namespace {

// These headings are also the keys by which OnRowsArrived fills cells and RemoveSelected reads
// them back, so a changed text must be changed there too.
const std::vector<std::string> kColumns = {"", "GM", "服务器", "开始发送时间", "停止发送时间", "公告内容"};

}  // namespace

CAddFullScrNoticeDlg::CAddFullScrNoticeDlg(int gameId)
    : m_gameId(gameId), m_serverTree(gameId), m_rows(std::make_shared<Rows>()) {}

CAddFullScrNoticeDlg::~CAddFullScrNoticeDlg() {
  // Takes the receiver back before the members go; its row function posts to this dialog's window.
  WithdrawGameNoticeRows(m_gameId, m_rows.get());
  if (m_images != nullptr) ImageList_Destroy(m_images);
}

LRESULT CAddFullScrNoticeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd, false);
  ShowNoticeControls(m_hWnd, m_gameId,
                     {{"shownoticetmp", IDC_NOTICE_TEMPLATES},
                      {"sendnotice", IDOK},
                      {"getnoticeplan", IDC_NOTICE_WAITING},
                      {"delnotice", IDC_NOTICE_DELETE},
                      {"delallnotice", IDC_NOTICE_DELETEALL}});
  AttachCheckTree(m_serverTree, GetDlgItem(IDC_NOTICE_SERVERS));
  // Setting up the picker may raise a change notification; while m_updating is above zero
  // OnDateTimeChange ignores it.
  ++m_updating;
  SetPickerFormat(GetDlgItem(IDC_NOTICE_START));
  --m_updating;
  if (GameApp* app = GetGameApp(m_gameId)) app->GetNoticeManager()->RequestNoticeIds();
  m_content_edit.SubclassWindow(GetDlgItem(IDC_NOTICE_CONTENT));
  m_content_edit.SetMaxLength(240, true);
  m_content_edit.SetFocus();
  InitPlanList();
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  return FALSE;  // the focus is set
}

void CAddFullScrNoticeDlg::InitPlanList() {
  m_planList.SubclassWindow(GetDlgItem(IDC_NOTICE_PLANS));
  // One list of 32 by 32 images serves both the normal and the small view.
  m_images = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 1, 1);
  if (m_images != nullptr) {
    HICON icon = static_cast<HICON>(
        ::LoadImage(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_NOTICE_PLAN), IMAGE_ICON, 32, 32, 0));
    if (icon != nullptr) {
      // The image list keeps its own copy, so the icon can be destroyed right after.
      ImageList_AddIcon(m_images, icon);
      ::DestroyIcon(icon);
    }
    ::SendMessage(m_planList, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images));
    ::SendMessage(m_planList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_images));
  }
  m_planList.SetColumns(kColumns, false);
}

LRESULT CAddFullScrNoticeDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(0);
  return 0;
}

void CAddFullScrNoticeDlg::Message(const std::string& text) { ShowMessageBox(m_hWnd, text.c_str(), "", MB_OK); }

LRESULT CAddFullScrNoticeDlg::OnDateTimeChange(int, LPNMHDR hdr, BOOL& handled) {
  if (hdr->idFrom != IDC_NOTICE_START) {
    handled = FALSE;
    return 0;
  }
  if (m_updating > 0) return 0;
  const time_t now = GetNow();
  m_startTime = PickerTime(GetDlgItem(IDC_NOTICE_START));
  // A start up to 60 seconds back is tolerated: with 12:00:30 picked, 12:01:30 still passes and
  // 12:01:31 brings the message and sets the picker to now.
  if (now > m_startTime + 60) {
    Message("起始时间小于了当前时间,请检查.");
    ++m_updating;
    SetPickerTime(GetDlgItem(IDC_NOTICE_START), now);
    --m_updating;
  }
  return 0;
}

bool CAddFullScrNoticeDlg::CheckInput() {
  // Emptied first, because the visitor adds to the vector and servers of an earlier check would
  // stay in it.
  m_servers.clear();
  m_serverTree.GetCheckedServers(m_serverTree.Tree().GetRootItem(), m_serverTree.CollectingVisitor(&m_servers));
  if (m_servers.empty()) {
    Message("请选择发送服务器.");
    return false;
  }
  m_startTime = PickerMinute(GetDlgItem(IDC_NOTICE_START));
  // The minute of slack lets the current minute count as a start: 12:00:00 is accepted at
  // 12:00:45.
  if (GetNow() > m_startTime + 60) {
    Message("时间设置不正确,请检查.");
    return false;
  }
  const std::string text = GetDlgItemText(IDC_NOTICE_CONTENT);
  m_content = text.substr(0, FitAnsi(text.data(), text.size(), kMaxContentBytes));  // never inside a character
  if (m_content.empty()) {
    Message("公告内容不能为空.");
    return false;
  }
  return true;
}

std::string CAddFullScrNoticeDlg::BuildConfirmation() {
  return NoticeServerSection(m_gameId, m_servers) + "内容:\r\n" + m_content + "\r\n" + "开始时间:" +
         FormatTime(static_cast<DWORD>(m_startTime));
}

LRESULT CAddFullScrNoticeDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  CWindow ok(GetDlgItem(IDOK));
  // Disabled until the work is done, so a second press cannot publish the notice twice. Each way
  // out must enable it again.
  ok.EnableWindow(FALSE);
  if (!CheckInput() || ShowMessageBox(m_hWnd, BuildConfirmation().c_str(), "将发布公告信息", MB_YESNO) != IDYES) {
    ok.EnableWindow(TRUE);
    return 0;
  }
  FullScreenNotice notice(m_gameId);
  notice.m_start = static_cast<DWORD>(m_startTime);
  // Start and stop are the same moment, as this dialog reads no stop time.
  notice.m_stop = static_cast<DWORD>(m_startTime);
  notice.m_content = m_content;
  notice.m_gmName = NoticeGmName(m_gameId);
  PublishToServers(m_hWnd, notice, m_servers);
  notice.RequestIds();
  ok.EnableWindow(TRUE);
  return 0;
}

LRESULT CAddFullScrNoticeDlg::OnPreview(WORD, WORD, HWND, BOOL&) {
  if (CheckInput()) OpenNoticePreview(m_gameId, m_content, 0);
  return 0;
}

LRESULT CAddFullScrNoticeDlg::OnShowTemplates(WORD, WORD, HWND, BOOL&) {
  m_templatePicker.Show(m_gameId, GetDlgItem(IDC_NOTICE_CONTENT));
  return 0;
}

// ---- the plan list ----

LRESULT CAddFullScrNoticeDlg::OnGetNoticePlan(WORD, WORD, HWND, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  // Stays disabled until OnRowsArrived handles an answer, so that queries do not overlap.
  CWindow(GetDlgItem(IDC_NOTICE_WAITING)).EnableWindow(FALSE);
  m_planList.DeleteAllItems();
  if (app == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(m_rows->lock);
    // Rows left from an earlier query must not mix with the new ones.
    m_rows->pending.clear();
    HWND wnd = m_hWnd;
    // A raw pointer, because the function is stored inside Rows itself: a shared one would form a
    // cycle and never be freed.
    Rows* rows = m_rows.get();
    // OnNoticeRow calls this with the lock held, so it must not lock again. It only queues a copy
    // and posts, leaving the list control to the window's own thread.
    m_rows->row = [rows, wnd](const Notice& notice) {
      rows->pending.push_back(notice);
      ::PostMessage(wnd, WM_NOTICE_ROWS, 0, 0);
      return true;
    };
  }
  // Registered before the query goes out, so that no answer arrives without a receiver.
  SetGameNoticeRows(m_gameId, m_rows);
  NoticeCondition condition(Notice::e_fullScreenBroadCast, 1);
  condition.m_gameId = m_gameId;
  app->GetQueryInfoManager()->QueryNoticeLog(condition);
  return 0;
}

bool CAddFullScrNoticeDlg::OnNoticeRow(const Notice& notice) {
  std::lock_guard<std::mutex> lock(m_rows->lock);
  return m_rows->row && m_rows->row(notice);
}

LRESULT CAddFullScrNoticeDlg::OnRowsArrived(UINT, WPARAM, LPARAM, BOOL&) {
  std::deque<Notice> arrived;
  {
    std::lock_guard<std::mutex> lock(m_rows->lock);
    // Swapping keeps the lock short. If three rows are queued before the first message is handled,
    // that message takes all three and the other two find nothing.
    arrived.swap(m_rows->pending);
  }
  for (const Notice& notice : arrived) {
    CWindow(GetDlgItem(IDC_NOTICE_WAITING)).EnableWindow(TRUE);
    // A row with neither id nor zone holds no notice; it still enables the button above, so an
    // empty answer ends the wait too.
    if (notice.m_id == 0 && notice.m_zoneId == 0) continue;
    const CellMap cells = {{"", ""},
                           {"GM", notice.m_gmName},
                           {"服务器", NoticeZoneName(m_gameId, notice.m_zoneId)},
                           {"开始发送时间", FormatTime(notice.m_start)},
                           {"停止发送时间", FormatTime(notice.m_stop)},
                           {"公告内容", notice.m_content}};
    // The notice id is stored as item data, where RemoveSelected finds it.
    if (m_planList.AddRow(cells, static_cast<LPARAM>(notice.m_id), true, 0, true) < 0) Message("插入公告失败.");
  }
  return 0;
}

void CAddFullScrNoticeDlg::RemoveSelected(const std::vector<int>& rows) {
  for (int row : rows) {
    FullScreenNotice notice(m_gameId);
    notice.m_id = static_cast<int>(m_planList.GetItemData(row));
    notice.m_start = static_cast<DWORD>(GetNow());
    notice.m_stop = 0;
    notice.m_gmName = NoticeGmName(m_gameId);
    notice.m_zoneId = NoticeZoneId(m_gameId, m_planList.GetCellText("服务器", row));
    notice.m_content = m_planList.GetCellText("公告内容", row);
    notice.Remove();
  }
  // Deleted from the list only after the loop, since removing a row earlier would shift the
  // indexes still to be read.
  m_planList.DeleteRows(std::set<int>(rows.begin(), rows.end()));
}

LRESULT CAddFullScrNoticeDlg::OnDeleteSelected(WORD, WORD, HWND, BOOL&) {
  if (ConfirmNoticeRemoval(m_hWnd, false)) RemoveSelected(m_planList.GetSelectedItems());
  return 0;
}

LRESULT CAddFullScrNoticeDlg::OnDeleteAll(WORD, WORD, HWND, BOOL&) {
  if (!ConfirmNoticeRemoval(m_hWnd, true)) return 0;
  std::vector<int> rows;
  for (int i = 0, n = m_planList.GetItemCount(); i < n; ++i) rows.push_back(i);
  RemoveSelected(rows);
  return 0;
}
