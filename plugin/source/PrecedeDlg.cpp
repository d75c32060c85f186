/*
 * Runs a dialog with two lists, the waiting questions and those already handled. FillQuestions
 * adds the waiting rows and asks for the type of each account; MarkVip fills in the mark later.
 * The buttons and the automatic timer work through ForEachChosen, which runs an action on each
 * chosen waiting row and then removes it. A row carries a key as item data that leads to its full
 * record in m_records, so row and record have to be created and removed together. The work log and
 * the sort state are process-wide and are not reset when the window is destroyed.
 */
#include "PrecedeDlg.h"

#include <windowsx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "GbkText.h"
#include "IniFile.h"
#include "NameTables.h"
#include "PluginState.h"
#include "PrecedeOvertimeSetDlg.h"
#include "RowSort.h"
#include "resource.h"

const char kReplyPlaceholder[] = "Here,预设的快捷回复(可在config.ini中配置)...";
const char kBatchDeleteNotice[] =
    "您好,感谢您使用在线答疑系统!系统目前处于试运行阶段,暂时只把角色卡住、邮件欺诈和充值问题作为快速通道受理,"
    "其他问题我们同样欢迎。您也可以登录官网通过自助提问单提交问题,或拨打客服热线,我们专业的客服人员将竭诚为您服务,谢谢!";

BEGIN_MESSAGE_MAP(CPrecedeDlg, CDialog)
  ON_BN_CLICKED(IDC_PRE_REFRESH, OnRefresh)
  ON_BN_CLICKED(IDC_PRE_PRETREAT, OnPretreat)
  ON_BN_CLICKED(IDC_PRE_BATCH_REPLY, OnBatchReply)
  ON_BN_CLICKED(IDC_PRE_BATCH_DELETE, OnBatchDelete)
  ON_BN_CLICKED(IDC_PRE_OVERTIME, OnOvertimeSet)
  ON_BN_CLICKED(IDC_PRE_AUTO_REFRESH, OnAutoRefresh)
  ON_BN_CLICKED(IDC_PRE_AUTO_PRETREAT, OnAutoPretreat)
  ON_CBN_SELCHANGE(IDC_PRE_QUICK_REPLY, OnQuickReplyChosen)
  ON_EN_SETFOCUS(IDC_PRE_REPLY_TEXT, OnReplyFocus)
  ON_EN_KILLFOCUS(IDC_PRE_REPLY_TEXT, OnReplyBlur)
  ON_NOTIFY(NM_CUSTOMDRAW, IDC_PRE_WAIT_LIST, OnWaitCustomDraw)
  ON_NOTIFY(NM_CUSTOMDRAW, IDC_PRE_DONE_LIST, OnDoneCustomDraw)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_PRE_WAIT_LIST, OnWaitColumnClick)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_PRE_DONE_LIST, OnDoneColumnClick)
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_SIZING()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

// The second timer runs from the start of the dialog to its end, the other two only while their
// check box is ticked.
enum : UINT_PTR { kSecondTimer = 1, kRefreshTimer = 2, kPretreatTimer = 3 };

struct Column {
  const char* title;
  int width;
};
// The order of the columns is also the index order of RowRecord and of the constants below, so
// moving a column means changing all three.
const Column kColumns[] = {{"ID", 50},     {"时间", 170},     {"等待时间(秒)", 100}, {"角色名", 100}, {"国家", 100},
                           {"服务器", 150}, {"问题类型", 100}, {"身份", 50},          {"问题", 400}};
const int kIdColumn = 0, kTimeColumn = 1, kWaitColumn = 2, kRoleColumn = 3, kServerColumn = 5, kVipColumn = 7,
          kQuestionColumn = 8;

// Sort state of the two lists, process-wide: last column and direction.
struct SortState {
  int column = 0;
  bool ascending = false;
};
// Entry 0 belongs to the waiting list, entry 1 to the handled one.
SortState g_sort[2];

// The work log, process-wide; guarded by being used on the user-interface
// thread only.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
std::unique_ptr<FILE, FileCloser> g_workLog;
std::string g_workLogPath;

// The format must take six ints, from year down to second. A time that localtime cannot convert
// leaves the parts at zero and prints as year 1900, month 1, day 0.
std::string LocalTimeText(time_t t, const char* format) {
  struct tm parts {};
  const struct tm* lt = std::localtime(&t);
  if (lt != nullptr) parts = *lt;
  char text[64];
  std::snprintf(text, sizeof(text), format, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                parts.tm_min, parts.tm_sec);
  return text;
}

int NumberOf(const std::string& text) {
  // Text without a leading number gives 0, so an empty cell counts as 0.
  return static_cast<int>(std::strtol(text.substr(0, 15).c_str(), nullptr, 10));
}

}  // namespace

std::string FileNameSafe(const std::string& name) {
  std::string safe;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(name[i]);
    // The second byte of a pair may have the value of a backslash or a bar. Replacing it would
    // break the character, so pairs are copied before the test for forbidden characters: "a:b"
    // becomes "a_b", a pair stays as it is.
    if (ch >= 0x81 && ch <= 0xFE && i + 1 < name.size()) {  // a GBK pair stays whole
      safe += name[i];
      safe += name[++i];
      continue;
    }
    safe += (ch < 0x20 || std::strchr("\\/:*?\"<>|", ch) != nullptr) ? '_' : static_cast<char>(ch);
  }
  return safe;
}

// The result of creating the directory is not looked at, because it also reports failure when the
// directory exists; a real problem shows when the file is opened. The path is relative to the
// current directory.
bool OpenPrecedeWorkLog(const std::string& gmName) {
  ::CreateDirectoryA("worklog", nullptr);
  const time_t now = std::time(nullptr);
  char stamp[64] = {0};
  if (const struct tm* lt = std::localtime(&now)) std::strftime(stamp, sizeof(stamp), "%y年%m月%d日%H时%M分", lt);
  const std::string path = "worklog\\" + FileNameSafe(gmName) + "@" + stamp + ".pre";
  // Append mode continues the file when the same GM opens the log twice within a minute. Binary
  // mode leaves the line ends as WriteWorkLog writes them. A log that was open before is closed
  // here, even when the new one fails to open.
  g_workLog.reset(std::fopen(path.c_str(), "ab"));
  if (!g_workLog) {
    g_workLogPath.clear();
    AfxMessageBox("无法打开预处理日志文件");
    return false;
  }
  g_workLogPath = path;
  return true;
}

std::string PrecedeWorkLogPath() { return g_workLogPath; }

void ClosePrecedeWorkLog() {
  g_workLog.reset();
  g_workLogPath.clear();
}

void WriteWorkLog(const std::string& action, const std::string& role, const std::string& question) {
  if (!g_workLog) return;
  const std::string when = LocalTimeText(std::time(nullptr), "%04d年%02d月%02d日%02d:%02d:%02d");
  std::fprintf(g_workLog.get(), "%s  %s  %s:%s\r\n", when.c_str(), action.c_str(), role.c_str(), question.c_str());
  // Flushed after each line, so that the lines written so far are not lost in the buffer if the
  // process ends abruptly.
  std::fflush(g_workLog.get());
}

// The reverse of the server text that FillQuestions builds: "name(12)" gives 12. Without an
// opening bracket the result is 0; without a closing one the number is read from the rest of the
// text.
int ZoneOfServerText(const std::string& text) {
  const std::size_t open = text.find('(');
  if (open == std::string::npos) return 0;
  const std::size_t close = text.find(')', open + 1);
  const std::string inner = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  return static_cast<int>(std::strtol(inner.c_str(), nullptr, 10));
}

CPrecedeDlg::CPrecedeDlg() : CDialog(IDD_PRECEDE) {}

CPrecedeDlg::~CPrecedeDlg() = default;

BOOL CPrecedeDlg::OnInitDialog() {
  HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_QUORVEL));
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);

  RECT client{};
  GetClientRect(&client);
  // Size and positions must be recorded before the window is enlarged below, because
  // RelayoutControls adds the change in client size to these first rectangles.
  m_startSize = SIZE{client.right, client.bottom};
  for (int id : {IDC_PRE_WAIT_LIST, IDC_PRE_DONE_LIST, IDC_PRE_REFRESH, IDC_PRE_PRETREAT, IDC_PRE_BATCH_REPLY,
                 IDC_PRE_BATCH_DELETE, IDC_PRE_QUICK_REPLY, IDC_PRE_REPLY_TEXT, IDC_PRE_OVERTIME, IDC_PRE_AUTO_REFRESH,
                 IDC_PRE_AUTO_PRETREAT}) {
    HWND item = ::GetDlgItem(m_hWnd, id);
    RECT r{};
    ::GetWindowRect(item, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // Kept in client coordinates, which is what SetWindowPos expects for a child window.
    m_startRects[id] = r;
  }

  RECT desk{};
  ::GetClientRect(::GetDesktopWindow(), &desk);
  // The window takes 95 percent of the desktop with equal margins: on 1920 by 1080 that is 1824 by
  // 1026, placed at 48, 27.
  const int w = desk.right - desk.left, h = desk.bottom - desk.top;
  ::MoveWindow(m_hWnd, static_cast<int>(w * 0.025), static_cast<int>(h * 0.025), static_cast<int>(w * 0.95),
               static_cast<int>(h * 0.95), TRUE);
  // Harmless after a WM_SIZE that has done the same, since the layout is worked out from the
  // recorded rectangles, and needed if the move changed no size and brought no such message.
  RelayoutControls();

  m_wait.SubclassDlgItem(IDC_PRE_WAIT_LIST, this);
  m_done.SubclassDlgItem(IDC_PRE_DONE_LIST, this);
  for (CListCtrl* list : {&m_wait, &m_done}) {
    int index = 0;
    for (const Column& c : kColumns) list->InsertColumn(index++, c.title, LVCFMT_LEFT, c.width);
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  }
  LOGFONTA lf{};
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  if (dialogFont != nullptr && ::GetObjectA(dialogFont, sizeof(lf), &lf) == sizeof(lf)) {
    // With the negative height that dialog fonts normally have, subtracting makes the letters
    // larger: -12 becomes -15.
    lf.lfHeight -= 3;
    lf.lfWidth += 7;
    // The controls do not take over the font they are given, so it has to live in a member as long
    // as they use it.
    if (m_font.CreateFontIndirect(&lf)) {
      for (int id : {IDC_PRE_WAIT_LIST, IDC_PRE_DONE_LIST, IDC_PRE_QUICK_REPLY, IDC_PRE_REPLY_TEXT})
        ::SendDlgItemMessageA(m_hWnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
    }
  }
  if (GetDlgItemText(IDC_PRE_REPLY_TEXT).empty()) {
    // The flag is set before the text, because OnCtlColor picks the colour by it when the new text
    // is painted.
    m_placeholder = true;
    SetDlgItemText(IDC_PRE_REPLY_TEXT, kReplyPlaceholder);
  }
  CIniFile ini("config.ini", false);
  const int count = ini.GetInt("TEXT_COUNT", "number", 0);
  HWND quick = ::GetDlgItem(m_hWnd, IDC_PRE_QUICK_REPLY);
  // A count of 3 reads the sections TEXT_1 to TEXT_3. One that is missing still adds an empty
  // entry; a missing count adds none.
  for (int i = 1; i <= count; ++i) {
    const std::string text = ini.GetString("TEXT_" + std::to_string(i), "context", "");
    ::SendMessageA(quick, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SetTimer(kSecondTimer, 1000);
  return TRUE;
}

void CPrecedeDlg::OnDestroy() {
  KillTimer(kSecondTimer);
  KillTimer(kRefreshTimer);
  KillTimer(kPretreatTimer);
  m_wait.DeleteAllItems();
  m_done.DeleteAllItems();
  // The rows went first, so none is left with a key that no longer finds a record.
  m_records.clear();
  Default();
}

// Null when the row's key has no record, which callers have to test for.
const CPrecedeDlg::RowRecord* CPrecedeDlg::RecordOf(int which, int row) const {
  const auto it = m_records.find(ListOf(which).GetItemData(row));
  return it == m_records.end() ? nullptr : &it->second;
}

void CPrecedeDlg::FillQuestions(const Cmd::Queue::t_Gm_Return100Ex* answer) {
  // Until the queue server's time is known, the local clock is used uncorrected; the marker value
  // must not enter the calculation.
  const int offset = GetClockOffset() == kNoClockOffset ? 0 : GetClockOffset();
  const Cmd::Queue::QueueObjEx* q = answer->queue_obj();
  // Trusts the count in the answer: DispatchQueueGm compares it with the received length before
  // the command reaches the panel.
  for (int k = 0; k < answer->size; ++k, ++q) {
    // New rows go in from the top in the order of the answer, above those already listed. If one
    // cannot be inserted, the question is passed over with no record and no request for its
    // account.
    const int row = m_wait.InsertItem(k, std::to_string(q->queue_id));
    if (row < 0) continue;
    RowRecord rec;
    rec[kIdColumn] = std::to_string(q->queue_id);
    rec[kTimeColumn] = LocalTimeText(static_cast<time_t>(q->ask_time), "%04d-%02d-%02d  %02d:%02d:%02d");
    // Now minus offset is the server's present time. With 1000 on the local clock, an offset of 10
    // and a question asked at 930, the wait is 60 seconds.
    rec[kWaitColumn] =
        std::to_string(static_cast<long long>(std::time(nullptr)) - offset - static_cast<long long>(q->ask_time));
    rec[kRoleColumn] = FieldText(q->name);
    rec[4] = FieldText(q->country_name);
    const auto& servers = GetServerMap();
    const auto server = servers.find(static_cast<int>(q->zone.id));
    char serverText[128];
    if (server != servers.end())
      std::snprintf(serverText, sizeof(serverText), "%s(%d)", server->second.c_str(), static_cast<int>(q->zone.id));
    else
      std::snprintf(serverText, sizeof(serverText), "无法显示服务器名(%d)", static_cast<int>(q->zone.id));
    rec[kServerColumn] = serverText;
    rec[6] = ProblemTypeText(q->queue_type);
    rec[kVipColumn] = std::to_string(q->accid);
    rec[kQuestionColumn] = FieldText(q->message);
    // The account number stays in the record while its cell is left blank, until MarkVip writes
    // the mark there.
    for (int col = 1; col < 9; ++col) m_wait.SetItemText(row, col, col == kVipColumn ? std::string() : rec[col]);

    Cmd::Queue::t_requestType ask;
    CopyField(ask.gm_name, GetGmName());
    ask.accid = q->accid;
    ask.type = 0;
    SendCommand(ask);

    // A running key rather than the row number, because row numbers shift with each insertion,
    // removal and sort. Both lists draw on the same counter, so their keys do not collide in the
    // shared map.
    const DWORD_PTR key = m_nextKey++;
    m_records.emplace(key, rec);
    m_wait.SetItemData(row, key);
  }
}

void CPrecedeDlg::RemoveRow(CListCtrl& list, int row) {
  // The record goes first, since its key can be read only while the row exists.
  m_records.erase(list.GetItemData(row));
  list.DeleteItem(row);
}

void CPrecedeDlg::RemoveQuestion(DWORD queueId, int which) {
  CListCtrl& list = ListOf(which);
  const std::string id = std::to_string(queueId);
  // Goes through the whole list, so several rows with the same id are all removed. After a removal
  // the next row has moved into this position, so the index advances only when nothing was taken
  // out.
  for (int row = 0; row < list.GetItemCount();) {
    if (list.GetItemText(row, kIdColumn) == id)
      RemoveRow(list, row);
    else
      ++row;
  }
}

// The shown cell is no help in finding the row, as it is blank before the mark, so the search
// compares the account number kept in the record. Handled rows are not searched.
void CPrecedeDlg::MarkVip(DWORD accid) {
  const std::string account = std::to_string(accid);
  for (int row = 0; row < m_wait.GetItemCount(); ++row) {
    const RowRecord* rec = RecordOf(kWaitingList, row);
    if (rec == nullptr || (*rec)[kVipColumn] != account) continue;
    m_wait.SetItemText(row, kVipColumn, "VIP★");
    m_wait.RedrawItems(row, row);
    return;
  }
}

// Sends the request and nothing more; the list stays as it is until FillQuestions receives an
// answer.
void CPrecedeDlg::OnRefresh() {
  Cmd::Queue::t_Gm_Quest100 ask;
  ask.type = 0;
  CopyField(ask.gm_name, GetGmName());
  SendCommand(ask);
}

// A row counts as chosen when it is highlighted or when its box is ticked.
bool CPrecedeDlg::IsChosen(int row) const {
  const UINT state =
      static_cast<UINT>(::SendMessage(m_wait.GetSafeHwnd(), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED));
  return (state & LVIS_SELECTED) != 0 || m_wait.GetCheck(row);
}

// With no row chosen the action applies to the whole waiting list: of five rows, two chosen means
// two are handled, none chosen means all five. The action runs while the row still exists, so it
// can read the cells, and it must not remove the row itself.
template <class Act>
void CPrecedeDlg::ForEachChosen(Act act) {
  bool any = false;
  // Settled once before the rows start to go. Tested again inside the loop, the removal of the
  // last chosen row would look like "none chosen" and the remaining rows would follow.
  for (int row = 0; row < m_wait.GetItemCount() && !any; ++row) any = IsChosen(row);
  for (int row = 0; row < m_wait.GetItemCount();) {
    if (any && !IsChosen(row)) {
      ++row;
      continue;
    }
    act(row);
    RemoveRow(m_wait, row);
  }
}

// Copies the cells as shown, so a VIP mark and the waiting time counted so far go along. The
// record needs a copy under a new key, because the caller removes the waiting row and its record
// afterwards.
void CPrecedeDlg::CopyToHandled(int row) {
  const int top = m_done.InsertItem(0, m_wait.GetItemText(row, 0));
  if (top < 0) return;
  for (int col = 1; col < 9; ++col) m_done.SetItemText(top, col, m_wait.GetItemText(row, col));
  if (const RowRecord* rec = RecordOf(kWaitingList, row)) {
    const DWORD_PTR key = m_nextKey++;
    m_records.emplace(key, *rec);
    m_done.SetItemData(top, key);
  }
}

void CPrecedeDlg::OnPretreat() {
  ForEachChosen([this](int row) {
    Cmd::Queue::t_ClearQueue clear;
    CopyField(clear.gm_name, GetGmName());
    // Unsigned conversion, so that ids above 2147483647 survive; the signed NumberOf would not
    // hold them.
    clear.queue_id = static_cast<DWORD>(std::strtoul(m_wait.GetItemText(row, kIdColumn).c_str(), nullptr, 10));
    clear.type = 0;
    SendCommand(clear);
    CopyToHandled(row);
    WriteWorkLog("预处理  ", m_wait.GetItemText(row, kRoleColumn), m_wait.GetItemText(row, kQuestionColumn));
  });
}

void CPrecedeDlg::SendPlayerMessage(int zone, const std::string& role, const std::string& content) {
  Cmd::Queue::t_Private_Kestro message;
  message.zone.id = static_cast<DWORD>(zone);
  CopyField(message.userName, role);
  CopyField(message.gmName, GetGmName());
  CopyField(message.content, content);
  SendCommand(message);
}

// The batch reply passes type 1, the batch deletion type 2.
void CPrecedeDlg::SendDelete(DWORD queueId, BYTE type) {
  Cmd::Queue::t_DeleteQueue_Kestro del;
  CopyField(del.gm_name, GetGmName());
  del.queue_id = queueId;
  del.type = type;
  SendCommand(del);
}

void CPrecedeDlg::OnBatchReply() {
  const std::string reply = GetDlgItemText(IDC_PRE_REPLY_TEXT);
  // This usually covers an empty box too: clicking the button takes the focus away from the box,
  // and OnReplyBlur then puts the placeholder back.
  if (reply == kReplyPlaceholder) {
    AfxMessageBox("请选择回复内容!...");
    return;
  }
  ForEachChosen([this, &reply](int row) {
    const DWORD id = static_cast<DWORD>(std::strtoul(m_wait.GetItemText(row, kIdColumn).c_str(), nullptr, 10));
    const std::string role = CutToField(m_wait.GetItemText(row, kRoleColumn), 32);
    const std::string question = CutToField(m_wait.GetItemText(row, kQuestionColumn), 256);
    const int zone = ZoneOfServerText(m_wait.GetItemText(row, kServerColumn));
    // The player first gets the question quoted with its time and then, as a message of its own,
    // the reply. The question is cut before it is joined to the text around it.
    SendPlayerMessage(zone, role, "您在" + m_wait.GetItemText(row, kTimeColumn) + "提出的问题:" + question);
    SendPlayerMessage(zone, role, reply);
    SendDelete(id, 1);
    WriteWorkLog("批量回复", role, question);
  });
}

void CPrecedeDlg::OnBatchDelete() {
  if (AfxMessageBox("确定删除上面被选择的单子", MB_OKCANCEL) != IDOK) return;
  // The choice is read after the box is closed, so it reflects what timer messages did to the rows
  // while the box was open.
  ForEachChosen([this](int row) {
    const DWORD id = static_cast<DWORD>(std::strtoul(m_wait.GetItemText(row, kIdColumn).c_str(), nullptr, 10));
    const std::string role = CutToField(m_wait.GetItemText(row, kRoleColumn), 32);
    SendPlayerMessage(ZoneOfServerText(m_wait.GetItemText(row, kServerColumn)), role, kBatchDeleteNotice);
    SendDelete(id, 2);
    WriteWorkLog("批量删除", role, m_wait.GetItemText(row, kQuestionColumn));
  });
}

void CPrecedeDlg::OnOvertimeSet() { EditOvertimeThreshold(this); }

void CPrecedeDlg::AutoTimer(int boxId, UINT_PTR timerId, const char* title, int& period) {
  // Stopping first serves both directions: unticking ends here, and ticking sets a new timer only
  // once a period is confirmed, so the old one does not fire behind the duration dialog.
  // Cancelling leaves the period as it was and takes the tick back.
  KillTimer(timerId);
  if (::IsDlgButtonChecked(m_hWnd, boxId) != BST_CHECKED) return;
  int value = period;
  if (RunDurationDialog(this, title, value)) {
    period = value;
    // The period is held in seconds and the timer wants milliseconds: 30 becomes 30000.
    SetTimer(timerId, static_cast<UINT>(period) * 1000u);
    return;
  }
  ::CheckDlgButton(m_hWnd, boxId, BST_UNCHECKED);
}

void CPrecedeDlg::OnAutoRefresh() { AutoTimer(IDC_PRE_AUTO_REFRESH, kRefreshTimer, "设置自动刷新时间", m_refreshPeriod); }

void CPrecedeDlg::OnAutoPretreat() {
  AutoTimer(IDC_PRE_AUTO_PRETREAT, kPretreatTimer, "设置自动预处理时间", m_pretreatPeriod);
}

void CPrecedeDlg::OnQuickReplyChosen() {
  HWND quick = ::GetDlgItem(m_hWnd, IDC_PRE_QUICK_REPLY);
  const LRESULT sel = ::SendMessageA(quick, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return;
  char text[256] = {0};
  const LRESULT length = ::SendMessageA(quick, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
  std::string entry;
  if (length >= 0) {
    // The reported length leaves out the closing zero that CB_GETLBTEXT writes, so one byte more
    // is needed; it is dropped again afterwards.
    entry.resize(static_cast<std::size_t>(length) + 1);
    ::SendMessageA(quick, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&entry[0]));
    entry.resize(static_cast<std::size_t>(length));
  }
  // Copies at most 255 bytes into the zeroed buffer, so the last byte remains as terminator.
  std::strncpy(text, CutToField(entry, 256).c_str(), sizeof(text) - 1);
  m_placeholder = false;
  SetDlgItemText(IDC_PRE_REPLY_TEXT, text);
}

void CPrecedeDlg::OnReplyFocus() {
  // Clears nothing but the placeholder; text that was typed or chosen stays when the box is
  // entered again.
  if (GetDlgItemText(IDC_PRE_REPLY_TEXT) != kReplyPlaceholder) return;
  m_placeholder = false;
  SetDlgItemText(IDC_PRE_REPLY_TEXT, "");
}

void CPrecedeDlg::OnReplyBlur() {
  if (!GetDlgItemText(IDC_PRE_REPLY_TEXT).empty()) return;
  m_placeholder = true;
  SetDlgItemText(IDC_PRE_REPLY_TEXT, kReplyPlaceholder);
}

// Grey text while the placeholder stands, black otherwise, for the reply box alone. The text
// background and the returned brush use the same system colour, so no patches show behind the
// letters. The brush belongs to the system and must not be deleted.
HBRUSH CPrecedeDlg::OnCtlColor(HDC dc, HWND wnd, UINT message) {
  if (message != WM_CTLCOLOREDIT || ::GetDlgCtrlID(wnd) != IDC_PRE_REPLY_TEXT) return nullptr;
  ::SetTextColor(dc, m_placeholder ? RGB(100, 100, 100) : RGB(0, 0, 0));
  ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
  return ::GetSysColorBrush(COLOR_WINDOW);
}

void CPrecedeDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case kSecondTimer: {
      const int threshold = GetOvertimeThreshold();
      for (CListCtrl* list : {&m_wait, &m_done}) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
          // The cell itself is the counter: each tick reads it, adds one and writes it back, in
          // both lists, so 59 becomes 60.
          const int waited = NumberOf(list->GetItemText(row, kWaitColumn)) + 1;
          list->SetItemText(row, kWaitColumn, std::to_string(waited));
          // CustomDraw colours whole rows, so the full row is redrawn at the moment it reaches the
          // threshold. Testing for equality is enough here because the count rises by one.
          if (waited == threshold) list->RedrawItems(row, row);
        }
      }
      break;
    }
    case kRefreshTimer:
      OnRefresh();
      break;
    case kPretreatTimer:
      OnPretreat();
      break;
    default:
      Default();
  }
}

void CPrecedeDlg::CustomDraw(const CListCtrl& list, NMHDR* header, LRESULT* result) {
  NMLVCUSTOMDRAW* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  // The list announces single rows only if this first stage asks for it; without this answer the
  // colouring below would not be reached.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return;
  const int row = static_cast<int>(draw->nmcd.dwItemSpec);
  if (NumberOf(list.GetItemText(row, kWaitColumn)) >= GetOvertimeThreshold()) {
    draw->clrText = RGB(255, 0, 0);
    draw->clrTextBk = RGB(255, 255, 255);
  }
}

void CPrecedeDlg::OnWaitCustomDraw(NMHDR* header, LRESULT* result) { CustomDraw(m_wait, header, result); }
void CPrecedeDlg::OnDoneCustomDraw(NMHDR* header, LRESULT* result) { CustomDraw(m_done, header, result); }

void CPrecedeDlg::SortList(int which, int column) {
  SortState& state = g_sort[which == kWaitingList ? 0 : 1];
  // A second click on the same column reverses the direction, while another column takes over the
  // present one. From the start, a click on column 0 sorts ascending, then column 1 ascending,
  // then column 1 again descending.
  if (column == state.column) state.ascending = !state.ascending;
  state.column = column;
  SortByRecords(ListOf(which).GetSafeHwnd(), m_records, column, state.ascending);
}

void CPrecedeDlg::OnWaitColumnClick(NMHDR* header, LRESULT*) {
  SortList(kWaitingList, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
}

void CPrecedeDlg::OnDoneColumnClick(NMHDR* header, LRESULT*) {
  SortList(kHandledList, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
}

void CPrecedeDlg::OnSize(UINT, int, int) {
  // A size message can arrive before OnInitDialog has recorded the controls; there is nothing to
  // lay out then.
  if (!m_startRects.empty()) RelayoutControls();
}

void CPrecedeDlg::OnSizing(UINT edge, LPRECT rect) {
  const int minWidth = 150, minHeight = 294;
  // The edge being dragged gives way and the opposite one stays put. Dragging the left edge to 400
  // with the right at 500 leaves a width of 100, so left is set back to 350.
  if (rect->right - rect->left < minWidth) {
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
      rect->left = rect->right - minWidth;
    else
      rect->right = rect->left + minWidth;
  }
  if (rect->bottom - rect->top < minHeight) {
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
      rect->top = rect->bottom - minHeight;
    else
      rect->bottom = rect->top + minHeight;
  }
}

// Works from the recorded rectangles and not from the present ones, so repeated calls give the
// same layout and rounding or shrinking leaves no lasting shift.
void CPrecedeDlg::RelayoutControls() {
  RECT client{};
  GetClientRect(&client);
  // Negative when the window is smaller than at the start. With 100 and 50, the waiting list grows
  // by both, the reply box becomes 100 wider and moves down 50, and the refresh button moves by
  // both without growing.
  const int dx = client.right - m_startSize.cx, dy = client.bottom - m_startSize.cy;
  for (const auto& entry : m_startRects) {
    RECT r = entry.second;
    bool resize = true;
    switch (entry.first) {
      case IDC_PRE_WAIT_LIST:  // takes every gain or loss
        r.right += dx;
        r.bottom += dy;
        break;
      case IDC_PRE_REPLY_TEXT:  // keeps both margins
      case IDC_PRE_DONE_LIST:
        r.right += dx;
        ::OffsetRect(&r, 0, dy);
        break;
      case IDC_PRE_REFRESH:  // follow the list's right edge
      case IDC_PRE_PRETREAT:
        ::OffsetRect(&r, dx, dy);
        resize = false;
        break;
      default:  // below the list, left-aligned
        ::OffsetRect(&r, 0, dy);
        resize = false;
    }
    ::SetWindowPos(::GetDlgItem(m_hWnd, entry.first), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | (resize ? 0 : SWP_NOSIZE));
  }
  Invalidate(TRUE);
}
