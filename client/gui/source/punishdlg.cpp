/*
 * Turns a form of kind, duration, reason, chat text and player into a punishment, sent at once for
 * one player or collected with others in a batch. ReadKindAndDuration reads the buttons,
 * FillRecord stores the checked form in m_current, and PunishOne or RunBatch asks for confirmation
 * and calls SendPunish. m_batch and the rows of m_batchList hold the same records in the same
 * order, and removal by row number depends on that. Changes of kind or duration are copied to a
 * batch of two or more rows. The reason templates are kept in step with other windows through
 * TemplatePeers.
 */
#include "punishdlg.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>

#include "GameApp.h"
#include "GameAppManager.h"
#include "PunishManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "gamecommands.h"
#include "processdialog.h"
#include "punishkeysetdlg.h"
#include "recenpndlg.h"
#include "templatedlg.h"
#include "templatepeers.h"

namespace {

// One kind button and its code. A code from 1000 up lifts the punishment whose code is 1000 less;
// ReadKindAndDuration splits it, so 1006 becomes kind 6 with duration 0.
struct KindOption {
  int id;
  int code;
};
// In ascending control id: the first checked one is the kind.
const KindOption kKinds[] = {{IDC_PUNISH_MUTE, 1},       {IDC_PUNISH_KICK, 3},        {IDC_PUNISH_WARN, 4},
                             {IDC_PUNISH_SELFTALK, 6},   {IDC_PUNISH_UNMUTE, 1001},   {IDC_PUNISH_UNSELFTALK, 1006},
                             {IDC_PUNISH_BAN, 10},       {IDC_PUNISH_UNBAN, 1010}};

struct Preset {
  const char* text;
  int seconds;
};
// The order matters: ReadDuration uses the selected combo box index as an index into this table.
const Preset kPresets[] = {{"3分钟", 180}, {"2小时", 7200}, {"3小时", 10800}, {"12小时", 43200}, {"72小时", 259200}};

struct Unit {
  int id;
  std::size_t maxLength;  // characters
  const char* bound;      // a text of maxLength characters must sort below it
  int seconds;
};
// The bounds keep the product within an int: the largest minutes text that passes is 35791393, and
// 35791393 * 60 = 2147483580. Comparing as text works because it is done only at equal length; a
// shorter number is smaller anyway.
const Unit kUnits[] = {{IDC_PUNISH_MINUTES, 8, "35791394", 60},
                       {IDC_PUNISH_HOURS, 6, "596523", 3600},
                       {IDC_PUNISH_DAYS, 4, "9942", 86400}};

const int kUnitIds[] = {IDC_PUNISH_MINUTES, IDC_PUNISH_HOURS, IDC_PUNISH_DAYS};

struct Column {
  const char* title;
  int width;
};
// AppendBatch names its cells by these titles, so a title changed here has to change there too.
const Column kBatchColumns[] = {{"玩家名", 80}, {"处罚类型", 70}, {"处罚时长", 70}, {"处罚原因", 100},
                                {"服务器", 70}, {"国家", 70},     {"聊天内容", 200}};

const char* const kDefaultChatText = "主动处罚玩家.";
const char* const kDefaultImportReason = "玩家违反游戏规则，被GM封停角色";

// The kinds a punishment command may carry.
bool IsSendableKind(int kind) { return kind == 1 || kind == 3 || kind == 4 || kind == 6 || kind == 10; }

std::string Cut(const std::string& text, std::size_t maxBytes) {
  return text.substr(0, FitAnsi(text.data(), text.size(), maxBytes));
}

// The leading decimal digits of a text (none: 0).
long long LeadingNumber(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // ReadDuration has limited the text to eight characters by now, so the value can't overflow.
    // "12a" gives 12.
    value = value * 10 + (c - '0');
  }
  return value;
}

GameApp* App(int gameId) { return GetGameApp(gameId); }

ElementData* PunishWordsOf(int gameId) {
  GameApp* app = App(gameId);
  // The pointer leads into the game's own configuration and is not owned by the caller. It is null
  // when the game has no app.
  return app ? &app->GetConfigManager()->GetElementObject()->GetData() : nullptr;
}

bool DefaultChooser(HWND owner, std::string* path) {
  return ChooseOpenFile(owner, "文本文件(*.txt)\0*.txt\0", OFN_HIDEREADONLY, path);
}

// The file's first `limit` bytes up to its first zero byte; `cut` tells
// whether the limit ended the text inside a line. False when the file
// cannot be opened or read.
bool ReadLimited(const std::string& path, std::size_t limit, std::string* text, bool* cut) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The extra byte shows whether the file goes on past the limit.
  std::string bytes(limit + 1, '\0');
  DWORD got = 0;
  std::size_t total = 0;
  bool ok = true;
  // ReadFile may deliver less than was asked, so it is repeated until the buffer is full or a read
  // of zero bytes marks the end of the file.
  while (total < bytes.size()) {
    if (!::ReadFile(file, &bytes[total], static_cast<DWORD>(bytes.size() - total), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += got;
  }
  ::CloseHandle(file);
  if (!ok) return false;
  bytes.resize(total);
  const std::size_t zero = bytes.find('\0');
  // Without a zero byte, find gives npos, the largest size_t, and the other two bounds decide.
  // With limit 10 and "aaaa\r\nbbbbcc", end is 10 and byte 10 is 'c', so the last line counts as
  // cut; a line end at byte 10 would make it whole.
  const std::size_t end = std::min(std::min(zero, bytes.size()), limit);
  // One byte past the limit tells whether the last line went on.
  *cut = end == limit && bytes.size() > limit && bytes[limit] != '\r' && bytes[limit] != '\n' && bytes[limit] != '\0';
  *text = bytes.substr(0, end);
  return true;
}

}  // namespace

CPunishDlg* CPunishDlg::s_instance = nullptr;

CPunishDlg::CPunishDlg(int gameId) : m_gameId(gameId), m_chooseFile(DefaultChooser) {}

CPunishDlg::~CPunishDlg() = default;

CPunishDlg* CPunishDlg::Open(int gameId) { return ShowProcessDialogForGame(s_instance, gameId); }

LRESULT CPunishDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  m_batchList.SubclassWindow(GetDlgItem(IDC_PUNISH_BATCH));
  int col = 0;
  for (const Column& c : kBatchColumns) m_batchList.InsertColumn(col++, c.title, LVCFMT_LEFT, c.width);
  m_templates.SubclassWindow(GetDlgItem(IDC_PUNISH_TEMPLATES));
  m_templates.InsertColumn(0, "处罚模板:", LVCFMT_LEFT, 650);
  // The list has to be subclassed and have its column before it is filled.
  FillTemplates();
  TemplatePeers::Add(m_hWnd, m_gameId, kPunishTemplateStore.kind);
  // The starting kind is a warning, which takes no duration, so the unit buttons, the number and
  // the presets start disabled.
  CheckDlgButton(IDC_PUNISH_WARN, BST_CHECKED);
  for (int id : kUnitIds) CWindow(GetDlgItem(id)).EnableWindow(FALSE);
  CWindow(GetDlgItem(IDC_PUNISH_NUMBER)).EnableWindow(FALSE);
  CComboBox presets(GetDlgItem(IDC_PUNISH_PRESET));
  for (const Preset& p : kPresets) presets.AddString(p.text);
  presets.SetCurSel(0);
  presets.EnableWindow(FALSE);
  // The number needs some text from the start: ReadDuration rejects an empty one even when a
  // preset is chosen.
  SetDlgItemText(IDC_PUNISH_NUMBER, "1");
  m_reason.SubclassWindow(GetDlgItem(IDC_PUNISH_REASON));
  m_reason.SetMaxLength(128, false);
  m_chatText.SubclassWindow(GetDlgItem(IDC_PUNISH_CHATTEXT));
  m_chatText.SetMaxLength(256, false);
  SetDlgItemText(IDC_PUNISH_CHATTEXT, kDefaultChatText);
  GameApp* app = App(m_gameId);
  // Ties the ban and unban buttons to the rights "closerole" and "releaserole". Without a game app
  // the list of rights is empty.
  ShowControlsByRights(m_hWnd, app ? app->GetPrivilegeManager()->GetGmInfo().GetRights() : std::vector<std::string>(),
                       {{"closerole", IDC_PUNISH_BAN}, {"releaserole", IDC_PUNISH_UNBAN}});
  m_modeLabel.SubclassWindow(GetDlgItem(IDC_PUNISH_MODE));
  // Comes after the label is subclassed, since SetBatchMode leaves a label that is no window yet
  // unpainted.
  SetBatchMode(false);
  m_baseTitle = GetWindowText();
  SetCaption();
  ::AnimateWindow(m_hWnd, 500, AW_BLEND);
  return TRUE;
}

void CPunishDlg::SetCaption() {
  if (IsWindow()) SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
}

void CPunishDlg::SetGameId(int gameId) {
  // The templates and the peer registration belong to a game, so they are renewed only on a real
  // change. Before the window exists only the number is stored, and OnInitDialog does the rest.
  const bool changed = gameId != m_gameId;
  m_gameId = gameId;
  if (changed && IsWindow()) {
    FillTemplates();
    TemplatePeers::Remove(m_hWnd);
    TemplatePeers::Add(m_hWnd, m_gameId, kPunishTemplateStore.kind);
  }
  SetCaption();
}

// Rows follow the order of the punish words, so a row number is also the index of its word.
// OnSaveTemplate and OnDeleteTemplate rely on this.
void CPunishDlg::FillTemplates() {
  m_templates.DeleteAllItems();
  ElementData* words = PunishWordsOf(m_gameId);
  if (words == nullptr) return;
  int row = 0;
  for (const std::string& w : words->GetPunishWords()) m_templates.InsertItem(row++, w.c_str());
}

LRESULT CPunishDlg::OnShowWindow(UINT, WPARAM show, LPARAM, BOOL& handled) {
  handled = FALSE;
  // Only showing the window empties the batch. Hiding it does not, which matters because
  // OnPunished hides it while RunBatch is still sending.
  if (show == FALSE) return 0;
  ClearBatch();
  SetBatchMode(false);
  return 0;
}

LRESULT CPunishDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

// ---- the form ----

std::string CPunishDlg::FieldText(int id, std::size_t maxBytes) const { return Cut(GetDlgItemText(id), maxBytes); }

// Gives seconds, or kOutOfRange or kInvalidNumber. The preset is the starting value and a checked
// unit replaces it: "3" with hours gives 3 * 3600 = 10800. With neither chosen the result is
// kOutOfRange.
int CPunishDlg::ReadDuration() {
  const int preset = static_cast<int>(CComboBox(GetDlgItem(IDC_PUNISH_PRESET)).GetCurSel());
  long long duration = preset >= 0 && preset < static_cast<int>(std::size(kPresets)) ? kPresets[preset].seconds : kOutOfRange;
  const std::string number = FieldText(IDC_PUNISH_NUMBER, 255);
  if (number.empty()) return kInvalidNumber;
  for (const Unit& unit : kUnits) {
    if (IsDlgButtonChecked(unit.id) != BST_CHECKED) continue;
    if (number.size() > unit.maxLength || (number.size() == unit.maxLength && number >= unit.bound))
      return kOutOfRange;
    duration = LeadingNumber(number) * unit.seconds;
  }
  return static_cast<int>(duration);
}

// The kind is -1 when no button is checked. An error value from ReadDuration passes through for
// kinds that take a time and is dropped for a warning or a lifted punishment, whose duration is 0.
// Mute with the two-hour preset gives kind 1 and 7200.
void CPunishDlg::ReadKindAndDuration(int* kind, int* duration) {
  int code = -1;
  for (const KindOption& k : kKinds) {
    if (IsDlgButtonChecked(k.id) == BST_CHECKED) {
      code = k.code;
      break;
    }
  }
  const int read = ReadDuration();
  if (code >= 1000) {
    *kind = code - 1000;
    *duration = 0;
  } else if (code == 4) {
    *kind = 4;
    *duration = 0;
  } else {
    *kind = code;
    *duration = read;
  }
}

// Tells the user about one failure, looking at reason, chat text, player and then duration. A
// missing kind is not reported here; FillRecord turns it down without a message.
bool CPunishDlg::CheckForm() {
  const char* failure = nullptr;
  int kind = -1;
  int duration = 0;
  if (GetDlgItemText(IDC_PUNISH_REASON).empty()) {
    failure = "处罚原因不能为空.";
  } else if (GetDlgItemText(IDC_PUNISH_CHATTEXT).empty()) {
    failure = "处罚动机不能为空.";
  } else if (GetDlgItemText(IDC_PUNISH_PLAYER).empty()) {
    failure = "无处罚玩家.";
  } else {
    ReadKindAndDuration(&kind, &duration);
    if (duration == kOutOfRange) failure = "时长超出合法范围.";
    if (duration == kInvalidNumber) failure = "输入无效数字.";
  }
  if (failure == nullptr) return true;
  ShowMessageBox(m_hWnd, failure, "", MB_OK);
  return false;
}

// The record stays untouched when the form fails. On success only the five form fields are
// replaced, so server and country remain as SetPlayer or SetPlayerFromChat stored them.
bool CPunishDlg::FillRecord(ChatRecord& record) {
  if (!CheckForm()) return false;
  int kind = -1;
  int duration = 0;
  ReadKindAndDuration(&kind, &duration);
  if (kind == -1 || duration == -1) return false;
  record.punishType = static_cast<WORD>(kind);
  record.duration = duration;
  record.reason = FieldText(IDC_PUNISH_REASON, 127);
  record.content = FieldText(IDC_PUNISH_CHATTEXT, 255);
  record.userName = FieldText(IDC_PUNISH_PLAYER, 255);
  return true;
}

void CPunishDlg::SetPlayer(const ChatRecord& record) {
  m_current = record;
  SetDlgItemText(IDC_PUNISH_CHATTEXT, record.content.c_str());
  SetDlgItemText(IDC_PUNISH_PLAYER, record.userName.c_str());
}

// Unlike SetPlayer, this takes the reason from the record and puts the default text in place of
// the chat line. FillRecord later copies that text over the content stored in m_current.
void CPunishDlg::SetPlayerFromChat(const ChatRecord& record) {
  m_current = record;
  SetDlgItemText(IDC_PUNISH_PLAYER, record.userName.c_str());
  SetDlgItemText(IDC_PUNISH_REASON, record.reason.c_str());
  SetDlgItemText(IDC_PUNISH_CHATTEXT, kDefaultChatText);
}

// ---- punishing ----

bool CPunishDlg::SendPunish(const ChatRecord& record) {
  // OnPunished runs only after a successful send, so a failure leaves the window open and the
  // notify window uninformed.
  GameApp* app = App(m_gameId);
  const bool sent = app != nullptr && app->GetPunishManager()->Punish(record);
  if (sent) OnPunished(record);
  return sent;
}

bool CReportPunishDlg::SendPunish(const ChatRecord& record) {
  GameApp* app = App(m_gameId);
  // Follows the same steps as CPunishDlg's version, but the record goes out through PunishReport.
  const bool sent = app != nullptr && app->GetPunishManager()->PunishReport(record);
  if (sent) OnPunished(record);
  return sent;
}

void CPunishDlg::OnPunished(const ChatRecord& record) {
  if (m_notifyWnd != nullptr) {
    // The low word is the kind and the high word the low 16 bits of the seconds: a mute of 7200
    // seconds arrives as 1 and 7200. SendMessage waits for the receiver, so the dialog is hidden
    // only after it has handled the news.
    const WPARAM info = MAKEWPARAM(record.punishType, static_cast<WORD>(record.duration & 0xFFFF));
    ::SendMessage(m_notifyWnd, WM_PUNISHED, info, 0);
  }
  ShowWindow(SW_HIDE);
}

LRESULT CPunishDlg::OnPunish(WORD, WORD, HWND, BOOL&) {
  // The records decide the path, not m_batchMode: a dialog in batch mode with no rows still
  // punishes the player in the form.
  if (m_batch.empty())
    PunishOne();
  else
    RunBatch();
  return 0;
}

void CPunishDlg::PunishOne() {
  if (!FillRecord(m_current)) return;
  const std::string player = m_current.userName;
  const std::string kind = m_current.GetPunishName(m_gameId);
  char question[1024];
  // The question shows whole minutes, so 7200 seconds appear as 120. Kinds with duration 0 get the
  // question without a time.
  if (m_current.duration != 0)
    std::snprintf(question, sizeof question, "确定要对%s进行%s 时长:%d分钟吗?", player.c_str(), kind.c_str(),
                  m_current.duration / 60);
  else
    std::snprintf(question, sizeof question, "确定要对%s进行%s吗?", player.c_str(), kind.c_str());
  if (ShowMessageBox(m_hWnd, question, "", MB_YESNO) != IDYES) return;
  if (!::IsWindow(m_hWnd)) return;  // closed while the box showed
  SendPunish(m_current);
}

void CPunishDlg::RunBatch() {
  const std::string player = GetDlgItemText(IDC_PUNISH_PLAYER);
  char text[1024];
  // A name still in the form is not part of the batch and would be left out, so the user has to
  // add or reset it first.
  if (!player.empty()) {
    std::snprintf(text, sizeof text, "请先将角色%s加入批量列表或者重置角色!", Cut(player, 255).c_str());
    ShowMessageBox(m_hWnd, text, "", MB_OK);
    return;
  }
  std::snprintf(text, sizeof text, "确定要执行%d条处罚吗?", static_cast<int>(m_batch.size()));
  if (ShowMessageBox(m_hWnd, text, "", MB_YESNO) != IDYES) return;
  if (!::IsWindow(m_hWnd)) return;  // closed while the box showed
  // A row without a punishment kind or with a negative duration is not
  // sent; it stays listed with the rows whose send failed.
  const std::vector<ChatRecord> rows = m_batch;
  std::vector<ChatRecord> kept;
  // The loop walks a copy because a successful send notifies another window and hides this one,
  // and handlers run by that could change m_batch.
  for (const ChatRecord& record : rows) {
    // A form without a kind stores -1 as the WORD 65535, which is not sendable.
    const bool sendable = IsSendableKind(record.punishType) && record.duration >= 0;
    if (!sendable || !SendPunish(record)) kept.push_back(record);
  }
  // The records and the list are replaced together, so that row numbers still match.
  m_batch = kept;
  RebuildBatchRows();
}

// ---- the batch ----

void CPunishDlg::SetBatchMode(bool batch) {
  m_batchMode = batch;
  // The mode is remembered even when there is no label to paint yet.
  if (!m_modeLabel.IsWindow()) return;
  m_modeLabel.SetBkColor(RGB(239, 239, 239));
  m_modeLabel.SetTextColor(batch ? RGB(255, 0, 0) : RGB(0, 0, 255));
  m_modeLabel.SetText(batch ? "批量角色惩罚" : "单个角色惩罚");
}

// Adds the record to m_batch and a row to the list in one go, which keeps both in the same order.
// The duration cell shows whole minutes.
void CPunishDlg::AppendBatch(const ChatRecord& record) {
  m_batch.push_back(record);
  char minutes[16];
  std::snprintf(minutes, sizeof minutes, "%d", record.duration / 60);
  m_batchList.AddRow(CellMap{{"玩家名", record.userName},
                             {"处罚类型", record.GetPunishName(m_gameId)},
                             {"处罚时长", minutes},
                             {"处罚原因", record.reason},
                             {"服务器", record.server},
                             {"国家", record.country},
                             {"聊天内容", record.content}},
                     0, false, -1, false);
}

void CPunishDlg::RebuildBatchRows() {
  std::vector<ChatRecord> records;
  // AppendBatch fills m_batch again, so the records are moved out first. Looping over m_batch
  // itself would grow it while it is being read.
  records.swap(m_batch);
  m_batchList.DeleteAllItems();
  for (const ChatRecord& r : records) AppendBatch(r);
}

void CPunishDlg::ClearBatch() {
  m_batch.clear();
  // Checked because the window may be shown before the list has been subclassed.
  if (m_batchList.IsWindow()) m_batchList.DeleteAllItems();
}

LRESULT CPunishDlg::OnAdd(WORD, WORD, HWND, BOOL&) {
  if (!FillRecord(m_current)) return 0;
  AppendBatch(m_current);
  // The player is in the batch now, and a name left in the field would make RunBatch refuse to
  // start.
  SetDlgItemText(IDC_PUNISH_PLAYER, "");
  SetBatchMode(true);
  return 0;
}

void CPunishDlg::AddBatchRecords(const std::vector<ChatRecord>& records) {
  if (records.empty()) return;
  // Each record is copied, so the caller's stay as they are. With a valid form the copy takes the
  // form's kind, duration and reason; otherwise it keeps its own. Player and chat text come from
  // the record in both cases.
  for (ChatRecord line : records) {
    if (CheckForm()) {
      int kind = -1;
      int duration = 0;
      ReadKindAndDuration(&kind, &duration);
      line.punishType = static_cast<WORD>(kind);
      line.duration = duration;
      line.reason = FieldText(IDC_PUNISH_REASON, 127);
    }
    AppendBatch(line);
  }
  SetBatchMode(true);
  // Brings rows that were already listed in line with the form too, once there are at least two.
  ApplyFormToBatch();
}

LRESULT CPunishDlg::OnRemove(WORD, WORD, HWND, BOOL&) {
  const std::vector<int> rows = m_batchList.GetSelectedItems();
  // Erases from the back, so that the indexes still to come stay right: for rows 1 and 3, erasing
  // 1 first would move 3 to 2. This expects GetSelectedItems to list rows in ascending order.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it >= 0 && *it < static_cast<int>(m_batch.size())) m_batch.erase(m_batch.begin() + *it);
  m_batchList.DeleteRows(std::set<int>(rows.begin(), rows.end()));
  if (m_batch.empty()) SetBatchMode(false);
  return 0;
}

void CPunishDlg::ApplyFormToBatch() {
  // A single row keeps the values it was added with.
  if (m_batch.size() < 2) return;
  int kind = -1;
  int duration = 0;
  ReadKindAndDuration(&kind, &duration);
  // A form without a kind or a valid duration leaves the rows as they are.
  if (kind < 0 || duration < 0) return;
  const std::string reason = FieldText(IDC_PUNISH_REASON, 127);
  for (ChatRecord& r : m_batch) {
    r.punishType = static_cast<WORD>(kind);
    r.duration = duration;
    r.reason = reason;
  }
  RebuildBatchRows();
  // The field is emptied so that RunBatch is not stopped by a name left in it.
  SetDlgItemText(IDC_PUNISH_PLAYER, "");
}

LRESULT CPunishDlg::OnImport(WORD, WORD, HWND, BOOL&) {
  int kind = -1;
  int duration = 0;
  ReadKindAndDuration(&kind, &duration);
  // The duration is checked before the file is chosen, since it applies to each imported name.
  // CheckForm is not used because it would demand a player.
  if (duration == kOutOfRange || duration == kInvalidNumber) {
    ShowMessageBox(m_hWnd, duration == kOutOfRange ? "时长超出合法范围." : "输入无效数字.", "", MB_OK);
    return 0;
  }
  std::string reason = FieldText(IDC_PUNISH_REASON, 127);
  if (reason.empty()) reason = kDefaultImportReason;
  std::string chat = FieldText(IDC_PUNISH_CHATTEXT, 255);
  if (chat.empty()) chat = kDefaultChatText;
  std::vector<std::string> names;
  // False means that no file was chosen; the form and the batch then stay as they were.
  if (!ReadImportNames(&names)) return 0;
  for (const std::string& name : names) {
    ChatRecord record;
    record.userName = name;
    record.punishType = static_cast<WORD>(kind);
    record.duration = duration;
    record.reason = reason;
    record.content = chat;
    AppendBatch(record);
  }
  SetBatchMode(true);
  return 0;
}

bool CPunishDlg::ReadImportNames(std::vector<std::string>* names) {
  std::string path;
  if (!m_chooseFile || !m_chooseFile(::GetActiveWindow(), &path)) return false;
  std::string text;
  bool cut = false;
  if (!ReadLimited(path, kImportLimit, &text, &cut)) {
    // The user is told here, and the caller carries on with an empty list of names.
    ShowMessageBox(m_hWnd, "文件打开失败！", "", MB_OK);
    return true;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    // A name the limit cut is not a name: its prefix may be another player.
    if (end == std::string::npos && cut) break;
    if (end == std::string::npos) end = text.size();
    // Empty pieces are skipped, which also deals with "\r\n". In "aa\r\nbb" the first piece ends
    // at 2, the next starts and ends at 3 and is dropped, and the last runs from 4 to 6.
    if (end > start) names->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// ---- enabling rules ----

LRESULT CPunishDlg::OnKind(WORD, WORD id, HWND, BOOL&) {
  const bool noDuration = id == IDC_PUNISH_WARN || id == IDC_PUNISH_UNMUTE || id == IDC_PUNISH_UNSELFTALK ||
                          id == IDC_PUNISH_UNBAN;
  CWindow(GetDlgItem(IDC_PUNISH_PRESET)).EnableWindow(!noDuration);
  for (int unit : kUnitIds) CWindow(GetDlgItem(unit)).EnableWindow(!noDuration);
  CWindow(GetDlgItem(IDC_PUNISH_NUMBER)).EnableWindow(!noDuration);
  // The buttons are switched by hand, one checked at a time. This has to be done before
  // ApplyFormToBatch, which reads the kind from them.
  for (const KindOption& k : kKinds) CheckDlgButton(k.id, BST_UNCHECKED);
  CheckDlgButton(id, BST_CHECKED);
  ApplyFormToBatch();
  return 0;
}

LRESULT CPunishDlg::OnUnit(WORD, WORD id, HWND, BOOL&) {
  if (id < IDC_PUNISH_MINUTES) {
    CWindow(GetDlgItem(IDC_PUNISH_NUMBER)).EnableWindow(FALSE);
  } else {
    CWindow(GetDlgItem(IDC_PUNISH_NUMBER)).EnableWindow(TRUE);
    // A unit and a preset exclude each other. With no preset selected, ReadDuration takes its
    // result from the number and the unit.
    CComboBox(GetDlgItem(IDC_PUNISH_PRESET)).SetCurSel(-1);
  }
  for (int unit : kUnitIds) CheckDlgButton(unit, BST_UNCHECKED);
  CheckDlgButton(id, BST_CHECKED);
  ApplyFormToBatch();
  return 0;
}

LRESULT CPunishDlg::OnPreset(WORD, WORD, HWND, BOOL&) {
  CWindow(GetDlgItem(IDC_PUNISH_NUMBER)).EnableWindow(FALSE);
  // With the units unchecked, ReadDuration falls back to the selected preset.
  for (int unit : kUnitIds) CheckDlgButton(unit, BST_UNCHECKED);
  ApplyFormToBatch();
  return 0;
}

LRESULT CPunishDlg::OnNumberChange(WORD, WORD, HWND, BOOL&) {
  // Listed rows follow the number while it is typed. A text that gives no valid duration leaves
  // them alone if the kind takes a time.
  ApplyFormToBatch();
  return 0;
}

LRESULT CPunishDlg::OnReset(WORD, WORD, HWND, BOOL&) {
  // Puts the player, the kind and the duration controls back as OnInitDialog sets them; the reason
  // and the chat text stay.
  SetDlgItemText(IDC_PUNISH_PLAYER, "");
  SetDlgItemText(IDC_PUNISH_NUMBER, "1");
  CWindow(GetDlgItem(IDC_PUNISH_NUMBER)).EnableWindow(FALSE);
  CComboBox presets(GetDlgItem(IDC_PUNISH_PRESET));
  presets.SetCurSel(0);
  presets.EnableWindow(FALSE);
  for (int unit : kUnitIds) {
    CheckDlgButton(unit, BST_UNCHECKED);
    CWindow(GetDlgItem(unit)).EnableWindow(FALSE);
  }
  for (const KindOption& k : kKinds) CheckDlgButton(k.id, k.id == IDC_PUNISH_WARN ? BST_CHECKED : BST_UNCHECKED);
  return 0;
}

// ---- the other dialogs ----

LRESULT CPunishDlg::OnRecent(WORD, WORD, HWND, BOOL&) {
  const std::string player = FieldText(IDC_PUNISH_PLAYER, 255);
  if (player.empty()) {
    ShowMessageBox(m_hWnd, "无处罚玩家.", "", MB_OK);
    return 0;
  }
  // The other dialog is opened for the same game and asked only if Open returned one.
  if (CRecenPnDlg* recent = CRecenPnDlg::Open(m_gameId)) recent->QueryRecent(player);
  return 0;
}

LRESULT CPunishDlg::OnHotKeys(WORD, WORD, HWND, BOOL&) {
  CPunishKeySetDlg::Open(m_gameId);
  return 0;
}

// ---- templates ----

LRESULT CPunishDlg::OnTemplateClick(int, LPNMHDR hdr, BOOL&) {
  const NMITEMACTIVATE* click = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
  const int row = click->iItem;
  // A click beside the rows reports -1 and leaves the reason as it is.
  if (row < 0) return 0;
  SetDlgItemText(IDC_PUNISH_REASON, Cut(m_templates.GetItemText(row, 0), 255).c_str());
  return 0;
}

LRESULT CPunishDlg::OnClearReason(WORD, WORD, HWND, BOOL&) {
  SetDlgItemText(IDC_PUNISH_REASON, "");
  return 0;
}

LRESULT CPunishDlg::OnSaveTemplate(WORD, WORD, HWND, BOOL&) {
  const std::string reason = GetDlgItemText(IDC_PUNISH_REASON);
  if (reason.empty()) {
    ShowMessageBox(m_hWnd, "处罚原因不能为空.", "", MB_OK);
    return 0;
  }
  // The selected row is overwritten; -1 means that nothing is selected and the reason becomes a
  // new last row.
  const int row = m_templates.GetNextItem(-1, LVNI_SELECTED);
  // A list longer than the upload carries would be stored cut by the relay.
  if (!CheckTemplateFits(m_hWnd, kPunishTemplateStore, m_gameId, row, reason)) return 0;
  if (row >= 0)
    m_templates.SetItemText(row, 0, reason.c_str());
  else
    m_templates.InsertItem(m_templates.GetItemCount(), reason.c_str());
  m_templates.SetColumnWidth(0, 650);
  // The word changes before the upload and the notice, because windows that refill do so from
  // these words.
  if (ElementData* words = PunishWordsOf(m_gameId)) words->SetPunishWord(row, reason);
  if (GameApp* app = App(m_gameId)) app->GetConfigManager()->UploadTemplates(1);
  TemplatePeers::NotifyOthers(m_hWnd, m_gameId, kPunishTemplateStore.kind);
  return 0;
}

LRESULT CPunishDlg::OnDeleteTemplate(WORD, WORD, HWND, BOOL&) {
  const int row = m_templates.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return 0;
  // The list row and the word share one index, so both are removed under the same number. As in
  // saving, the upload and the notice follow the change.
  m_templates.DeleteItem(row);
  if (ElementData* words = PunishWordsOf(m_gameId)) words->RemovePunishWord(row);
  if (GameApp* app = App(m_gameId)) app->GetConfigManager()->UploadTemplates(1);
  TemplatePeers::NotifyOthers(m_hWnd, m_gameId, kPunishTemplateStore.kind);
  return 0;
}

LRESULT CPunishDlg::OnTemplatesChanged(UINT, WPARAM, LPARAM, BOOL&) {
  // Reads the words again, as another window may have changed them.
  FillTemplates();
  return 0;
}

LRESULT CPunishDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Ends the registration made in OnInitDialog or SetGameId before the window handle becomes
  // invalid.
  TemplatePeers::Remove(m_hWnd);
  handled = FALSE;
  return 0;
}
