/*
 * Queries past questions by time, name, group and state, lists them, and shows the chat lines of
 * an opened question in a second list. OnQuery and OnQuestionOpen send a request under a freshly
 * raised m_serial, and OnReply passes answers with that number on to AddQuestions or AddChatLines.
 * The question id ties the data together: it is the row's item data and the key of m_questTimes
 * and m_records. Sorting uses m_records, while copy and export read the text from the lists.
 */
#include "ChatLogDlg.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "GbkText.h"
#include "PluginState.h"
#include "QueryFilter.h"
#include "RowSort.h"
#include "resource.h"

const char kChatLogExportFile[] = "聊天日志查看.log";

BEGIN_MESSAGE_MAP(CChatLogDlg, CDialog)
  ON_BN_CLICKED(IDC_CL_QUERY, OnQuery)
  ON_BN_CLICKED(IDC_CL_EXPORT, OnExport)
  ON_COMMAND(ID_EDIT_COPY, OnCopy)
  ON_NOTIFY(NM_DBLCLK, IDC_CL_QUESTIONS, OnQuestionOpen)
  ON_NOTIFY(NM_CLICK, IDC_CL_QUESTIONS, OnQuestionClick)
  ON_NOTIFY(NM_CLICK, IDC_CL_CHATS, OnChatClick)
  ON_NOTIFY(NM_RCLICK, IDC_CL_QUESTIONS, OnListRightClick)
  ON_NOTIFY(NM_RCLICK, IDC_CL_CHATS, OnListRightClick)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_CL_QUESTIONS, OnColumnClick)
  ON_COMMAND_RANGE(IDC_CL_PLAYER_CHECK, IDC_CL_PLAYER_CHECK, OnFilterChecked)
  ON_COMMAND_RANGE(IDC_CL_GM_CHECK, IDC_CL_GM_CHECK, OnFilterChecked)
  ON_COMMAND_RANGE(IDC_CL_GROUP_CHECK, IDC_CL_GROUP_CHECK, OnFilterChecked)
END_MESSAGE_MAP()

namespace {

struct Column {
  const char* title;
  int width;
};
// The order matches the indexes of RowRecord. Adding a column means changing the size of RowRecord
// and the literal 7 in AddQuestions, OnCopy and OnExport, and the 6 in OnQuestionClick if the
// question text moves.
const Column kQuestionColumns[] = {{"GM", 50},        {"组别", 40}, {"玩家", 80}, {"时间", 150},
                                   {"回复延时", 80}, {"状态", 80}, {"问题", 580}};
const Column kChatColumns[] = {{"发送者", 150}, {"接受者", 150}, {"时间", 150}, {"对话内容", 620}};
// The index is the numeric state: AddQuestions looks up end_type here, and OnQuery sends the index
// of a ticked box in kStateBoxes. Both arrays must keep the same order and length.
const char* const kStates[] = {"未处理", "处理中", "GM正常关闭问题", "批量回复", "批量删除", "玩家关闭问题聊天"};
const int kStateBoxes[] = {IDC_CL_STATE_0, IDC_CL_STATE_1, IDC_CL_STATE_2,
                           IDC_CL_STATE_3, IDC_CL_STATE_4, IDC_CL_STATE_5};
const int kMaxCell = 254;

std::string TimeText(DWORD t) {
  const time_t when = static_cast<time_t>(t);
  struct tm parts {};
  // localtime returns null for a time it cannot convert; parts then stays zero and the text reads
  // 1900年01月00日00:00:00.
  if (const struct tm* lt = std::localtime(&when)) parts = *lt;
  char text[64];
  std::snprintf(text, sizeof(text), "%04d年%02d月%02d日%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Text of blanks alone becomes empty, which makes OnQuery leave that condition out.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Cell(const CListCtrl& list, int row, int col) { return CutToField(list.GetItemText(row, col), kMaxCell + 1); }

}  // namespace

CChatLogDlg::CChatLogDlg() : CDialog(IDD_CHATLOG) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_DATE_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&icc);
}

BOOL CChatLogDlg::OnInitDialog() {
  for (int id : {IDC_CL_START_DATE, IDC_CL_END_DATE})
    ::SendDlgItemMessageA(m_hWnd, id, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yyy-MM-dd"));
  for (int id : {IDC_CL_START_TIME, IDC_CL_END_TIME})
    ::SendDlgItemMessageA(m_hWnd, id, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("HH:mm:s"));
  for (int id : {IDC_CL_GM, IDC_CL_PLAYER, IDC_CL_GROUP}) ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
  m_questions.SubclassDlgItem(IDC_CL_QUESTIONS, this);
  m_chats.SubclassDlgItem(IDC_CL_CHATS, this);
  int index = 0;
  for (const Column& c : kQuestionColumns) m_questions.InsertColumn(index++, c.title, LVCFMT_LEFT, c.width);
  index = 0;
  for (const Column& c : kChatColumns) m_chats.InsertColumn(index++, c.title, LVCFMT_LEFT, c.width);
  m_questions.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  m_chats.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  return TRUE;
}

// Relies on the resource ids: the edit that belongs to a check box must have the box's id plus
// one. A disabled edit keeps its text, but OnQuery tests the box as well.
void CChatLogDlg::OnFilterChecked(UINT id) {
  ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(id) + 1), ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED);
}

// Takes the day from one picker and the time of day from the other. mktime turns the day into
// local midnight, then the clock is added as seconds: 08:30:05 adds 28800 + 1800 + 5 = 30605.
DWORD CChatLogDlg::PickedTime(int dateId, int timeId) const {
  SYSTEMTIME date{}, day{};
  ::SendDlgItemMessageA(m_hWnd, dateId, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
  ::SendDlgItemMessageA(m_hWnd, timeId, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day));
  struct tm parts {};
  parts.tm_year = date.wYear - 1900;
  parts.tm_mon = date.wMonth - 1;
  parts.tm_mday = date.wDay;
  parts.tm_isdst = -1;
  const time_t midnight = std::mktime(&parts);
  return static_cast<DWORD>(midnight + day.wHour * 3600 + day.wMinute * 60 + day.wSecond);
}

void CChatLogDlg::OnQuery() {
  m_questions.DeleteAllItems();
  m_questTimes.clear();
  m_records.clear();
  m_inTime = 0;
  m_chats.DeleteAllItems();
  SetDlgItemText(IDC_CL_TEXT, "");
  SetDlgItemText(IDC_CL_TOTAL, "");

  Cmd::Queue::t_QueryQuestQueue query;
  // Raising the number makes OnReply ignore late answers to earlier requests. OnQuestionOpen
  // raises the same counter, so a new request of either kind outdates the previous one.
  query.serialNo = ++m_serial;
  CopyField(query.gm_name, GetGmName());
  query.start_time = PickedTime(IDC_CL_START_DATE, IDC_CL_START_TIME);
  query.end_time = PickedTime(IDC_CL_END_DATE, IDC_CL_END_TIME);

  QueryFilter filter;
  const auto checked = [this](int id) { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; };
  const std::string gm = Trimmed(GetDlgItemText(IDC_CL_GM));
  const std::string player = Trimmed(GetDlgItemText(IDC_CL_PLAYER));
  const std::string group = Trimmed(GetDlgItemText(IDC_CL_GROUP));
  if (checked(IDC_CL_GM_CHECK) && !gm.empty()) filter.Add("gm_name", FilterOp::Equal, FilterValue::OfText(gm));
  if (checked(IDC_CL_PLAYER_CHECK) && !player.empty())
    filter.Add("user_name", FilterOp::Equal, FilterValue::OfText(player));
  if (checked(IDC_CL_GROUP_CHECK) && !group.empty())
    filter.Add("group_id", FilterOp::Equal, FilterValue::OfInt(std::atoi(group.c_str())));
  std::string states;
  int stateCount = 0;
  for (int s = 0; s < 6; ++s) {
    if (!checked(kStateBoxes[s])) continue;
    if (!states.empty()) states += ',';
    states += std::to_string(s);
    ++stateCount;
  }
  // One ticked state becomes an equality with a number, several become a list: box 2 alone gives
  // Equal with 2, boxes 0 and 2 give In with "0,2". With no box ticked, the state does not
  // restrict the query.
  if (stateCount == 1) filter.Add("state", FilterOp::Equal, FilterValue::OfInt(std::atoi(states.c_str())));
  if (stateCount > 1) filter.Add("state", FilterOp::In, FilterValue::OfText(states));
  std::string error;
  // The encoded conditions go into a field of fixed size. On failure the message is shown and
  // nothing is sent, with the lists already emptied above.
  if (!EncodeQueryFilter(filter, query.condition, sizeof(query.condition), &error)) {
    AfxMessageBox(error.c_str());
    return;
  }
  SendCommand(query);
}

// cmd and para are tested before the casts because they tell which structure the command is.
// Several answers with the current serial number add up, since both handlers append rows.
void CChatLogDlg::OnReply(const Cmd::t_NullCmd* command) {
  if (command == nullptr || command->cmd != Cmd::Queue::CMD_QUEUE_GM) return;
  if (command->para == Cmd::Queue::PARA_REPLY_QUESTQUEUE) {
    const auto* reply = static_cast<const Cmd::Queue::t_ReplyQuestQueue*>(command);
    if (reply->serialNo == m_serial) AddQuestions(reply);
  } else if (command->para == Cmd::Queue::PARA_REPLY_QUEST_CHATINFO) {
    const auto* reply = static_cast<const Cmd::Queue::t_ReplyQuestChatInfo*>(command);
    if (reply->serialNo == m_serial) AddChatLines(reply);
  }
}

void CChatLogDlg::AddQuestions(const Cmd::Queue::t_ReplyQuestQueue* reply) {
  const Cmd::Queue::stQuestQueueObject* q = reply->quest_array();
  for (DWORD i = 0; i < reply->size; ++i, ++q) {
    const int delay = static_cast<int>(q->reply_time - q->quest_time);
    char delayText[32], delaySort[16];
    std::snprintf(delayText, sizeof(delayText), "%d分%d秒", delay / 60, delay % 60);
    std::snprintf(delaySort, sizeof(delaySort), "%5d", delay);
    RowRecord rec{FieldText(q->gm_name),
                  std::to_string(q->group_id),
                  FieldText(q->user_name),
                  TimeText(q->quest_time),
                  delayText,
                  q->end_type < 6 ? kStates[q->end_type] : std::to_string(q->end_type),
                  FieldText(q->message)};
    const int row = m_questions.InsertItem(m_questions.GetItemCount(), rec[0]);
    // A row that could not be inserted is skipped before m_inTime is touched, so that count covers
    // the same rows as the total in ShowTotals.
    if (row < 0) continue;
    for (int col = 1; col < 7; ++col) m_questions.SetItemText(row, col, rec[static_cast<std::size_t>(col)]);
    m_questTimes[q->id] = q->quest_time;
    m_questions.SetItemData(row, q->id);
    // The list shows minutes and seconds, but sorting needs a text that compares like the number.
    // A delay of 75 is shown as 1分15秒 and recorded as 75 padded with spaces to five characters,
    // which places it before 600.
    rec[4] = delaySort;
    m_records[q->id] = rec;
    if (delay < 600) ++m_inTime;
  }
  ShowTotals();
}

// Late questions are the rows not counted in m_inTime. With 20 rows and 15 in time it shows 20, 5
// and 75.00%; an empty list shows the rate 0 and avoids a division by zero.
void CChatLogDlg::ShowTotals() {
  const int n = m_questions.GetItemCount();
  SetDlgItemText(IDC_CL_TOTAL, std::to_string(n));
  SetDlgItemText(IDC_CL_LATE, std::to_string(n - m_inTime));
  char rate[32] = "0";
  if (n != 0) std::snprintf(rate, sizeof(rate), "%.2f%%", m_inTime * 100.0 / n);
  SetDlgItemText(IDC_CL_RATE, rate);
}

void CChatLogDlg::AddChatLines(const Cmd::Queue::t_ReplyQuestChatInfo* reply) {
  const Cmd::Queue::stQuestChatInfoObject* c = reply->chatinfo_array();
  for (DWORD i = 0; i < reply->size; ++i, ++c) {
    const std::string user = FieldText(c->user_name), gm = FieldText(c->gm_name);
    const int row = m_chats.InsertItem(m_chats.GetItemCount(), c->chat_flag != 0 ? gm : user);
    if (row < 0) continue;
    // Flag 0 shows the player writing to the GM and flag 1 the GM writing to the player; another
    // nonzero value puts the GM in both columns.
    m_chats.SetItemText(row, 1, c->chat_flag == 1 ? user : gm);
    m_chats.SetItemText(row, 2, TimeText(c->chat_time));
    m_chats.SetItemText(row, 3, FieldText(c->content));
  }
}

void CChatLogDlg::OnQuestionOpen(NMHDR*, LRESULT*) {
  m_chats.DeleteAllItems();
  const int row = m_questions.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  const DWORD id = static_cast<DWORD>(m_questions.GetItemData(row));
  Cmd::Queue::t_QueryQuestChatInfo query;
  query.serialNo = ++m_serial;
  CopyField(query.gm_name, GetGmName());
  query.id = id;
  const auto t = m_questTimes.find(id);
  query.quest_time = t == m_questTimes.end() ? 0 : t->second;
  SendCommand(query);
  m_chats.DeleteAllItems();
}

void CChatLogDlg::ShowRowText(const CListCtrl& list, int column) {
  const int row = list.GetNextItem(-1, LVNI_SELECTED);
  if (row >= 0) SetDlgItemText(IDC_CL_TEXT, list.GetItemText(row, column));
}

void CChatLogDlg::OnQuestionClick(NMHDR* header, LRESULT*) {
  if (reinterpret_cast<NMITEMACTIVATE*>(header)->iItem >= 0) ShowRowText(m_questions, 6);
}

void CChatLogDlg::OnChatClick(NMHDR* header, LRESULT*) {
  if (reinterpret_cast<NMITEMACTIVATE*>(header)->iItem >= 0) ShowRowText(m_chats, 3);
}

void CChatLogDlg::OnListRightClick(NMHDR*, LRESULT*) {
  HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_COPY_MENU));
  if (menu == nullptr) return;
  POINT at{};
  ::GetCursorPos(&at);
  // The popup reports its choice as a WM_COMMAND to this dialog, so ID_EDIT_COPY ends in OnCopy.
  // Destroying the loaded menu also destroys this submenu.
  if (HMENU popup = ::GetSubMenu(menu, 0)) ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void CChatLogDlg::OnCopy() {
  const HWND focus = ::GetFocus();
  const CListCtrl* list = focus == m_questions.GetSafeHwnd() ? &m_questions
                          : focus == m_chats.GetSafeHwnd()   ? &m_chats
                                                             : nullptr;
  if (list == nullptr) return;
  const int columns = list == &m_questions ? 7 : 4;
  std::string text;
  for (int row = list->GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list->GetNextItem(row, LVNI_SELECTED)) {
    for (int col = 0; col < columns; ++col) {
      if (col > 0) text += '\t';
      text += Cell(*list, row, col);
    }
    text += "\r\n";
  }
  if (!::OpenClipboard(m_hWnd)) return;
  ::EmptyClipboard();
  if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    if (void* bytes = ::GlobalLock(block)) {
      std::memcpy(bytes, text.c_str(), text.size() + 1);
      ::GlobalUnlock(block);
      // On success the system owns the block and it must not be freed here; on failure it still
      // belongs to this method.
      if (::SetClipboardData(CF_TEXT, block) == nullptr) ::GlobalFree(block);
    } else {
      ::GlobalFree(block);
    }
  }
  ::CloseClipboard();
}

void CChatLogDlg::OnExport() {
  struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  // Binary mode writes the explicit line ends unchanged; text mode on Windows would add a second
  // carriage return. An existing export is overwritten.
  std::unique_ptr<FILE, FileCloser> file(std::fopen(kChatLogExportFile, "wb"));
  if (!file) return;
  for (int row = 0; row < m_questions.GetItemCount(); ++row) {
    for (int col = 0; col < 7; ++col) {
      const std::string cell = Cell(m_questions, row, col);
      std::fwrite(cell.data(), 1, cell.size(), file.get());
      std::fputc('\t', file.get());
    }
    std::fputs("\r\n", file.get());
  }
  // Closing now flushes the file before another program may open it.
  file.reset();
  if (AfxMessageBox("聊天日志输出完毕!输出文件：聊天日志查看.log \n是否打开？", MB_YESNO) == IDYES)
    ::ShellExecuteA(m_hWnd, "open", kChatLogExportFile, nullptr, "./", SW_SHOWNORMAL);
}

// A second click on the same column reverses the order; a different column starts ascending. Rows
// that arrive later are appended and stay unsorted until the next click.
void CChatLogDlg::OnColumnClick(NMHDR* header, LRESULT*) {
  const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
  if (column == m_sortColumn) {
    m_sortAscending = !m_sortAscending;
  } else {
    m_sortColumn = column;
    m_sortAscending = true;
  }
  SortByRecords(m_questions.GetSafeHwnd(), m_records, m_sortColumn, m_sortAscending);
}
