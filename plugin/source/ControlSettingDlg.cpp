/*
 * Edits the rights, state and password of the GM accounts shown in a list. m_records holds the
 * accounts under keys that equal their row numbers, and the handlers walk the rows and change the
 * chosen records. After rights, state or deletions change, RefillList rebuilds the list from the
 * records; applying rights or state also sends a notice to the queue. OnInitDialog first disables
 * controls according to the current user's rights.
 */
#include "ControlSettingDlg.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "IniFile.h"
#include "NameTables.h"
#include "PrecedeOvertimeSetDlg.h"
#include "SetMaxCountDlg.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CControlSettingDlg, CDialog)
  ON_BN_CLICKED(IDC_CS_APPLY_RIGHTS, OnApplyRights)
  ON_BN_CLICKED(IDC_CS_APPLY_STATE, OnApplyState)
  ON_BN_CLICKED(IDC_CS_RESET_PASSWORD, OnResetPassword)
  ON_BN_CLICKED(IDC_CS_DELETE_GM, OnDeleteGm)
  ON_BN_CLICKED(IDC_CS_ADD_GM, OnAddGm)
  ON_BN_CLICKED(IDC_CS_TOTAL_LIMIT, OnSetTotalLimit)
  ON_BN_CLICKED(IDC_CS_OVERTIME, OnOvertimeSet)
  ON_BN_CLICKED(IDC_CS_ADMIN, OnAdminClicked)
  ON_BN_CLICKED(IDC_CS_LEADER, OnLeaderClicked)
  ON_BN_CLICKED(IDC_CS_AUTO, OnAutoClicked)
END_MESSAGE_MAP()

namespace {

const int kAdminRightsLast = IDC_CS_RIGHT_FIRST + 2;    // 11000 to 11002
const int kLeaderRightsFirst = IDC_CS_RIGHT_FIRST + 3;  // 11003 to 11010

struct Column {
  const char* title;
  int width;
};
const Column kColumns[] = {{"ID", 50},        {"用户名", 100},       {"权限", 680},    {"组号", 50},
                           {"自动接单数", 100}, {"是否自动接单", 100}, {"是否休息", 80}};

// The decimal number of at most `maxChars` characters of `text`; 0 when none.
int LeadingNumber(const std::string& text, std::size_t maxChars) {
  // The cut to maxChars bounds the result: with the 7 used by OnApplyState, 12345678 gives
  // 1234567, which fits an int. Reading stops at the first character that is no digit, so 12ab
  // gives 12.
  return static_cast<int>(std::strtol(text.substr(0, maxChars).c_str(), nullptr, 10));
}

}  // namespace

bool ReadResetPassword(std::string& password) {
  CIniFile ini("config.ini", false);
  const std::string value = ini.GetString("PASSWORD", "reset", "");
  // Exactly six digits are accepted: 012345 passes, 12345 and 12a456 do not. On false the caller's
  // string keeps its value.
  if (value.size() != 6) return false;
  for (char c : value)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  password = value;
  return true;
}

CControlSettingDlg::CControlSettingDlg() : CDialog(IDD_CONTROL_SETTING) {}

BOOL CControlSettingDlg::OnInitDialog() {
  const auto enable = [this](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on); };
  enable(IDC_CS_MAX_ORDERS, false);
  const CUser& user = GetCurrentUser();
  if (!user.HasRight(PRIV_ADMIN)) {
    enable(IDC_CS_ADMIN, false);
    for (int id = IDC_CS_RIGHT_FIRST; id <= kAdminRightsLast; ++id) enable(id, false);
    for (int id : {IDC_CS_ADD_GM, IDC_CS_RESET_PASSWORD, IDC_CS_TOTAL_LIMIT, IDC_CS_DELETE_GM}) enable(id, false);
  }
  if (!user.HasRight(PRIV_LEADER)) {
    enable(IDC_CS_LEADER, false);
    for (int id = kLeaderRightsFirst; id < IDC_CS_RIGHT_LAST; ++id) enable(id, false);
    // Either right is enough for this button, so an administrator without the leader right keeps
    // it.
    enable(IDC_CS_OVERTIME, user.HasRight(PRIV_ADMIN));
  }
  // These two buttons need their own right on top of the administrator right tested above.
  if (!user.HasRight(PRIV_ADD_GM)) enable(IDC_CS_ADD_GM, false);
  if (!user.HasRight(PRIV_RESET_PASSWORD)) enable(IDC_CS_RESET_PASSWORD, false);

  m_list.SubclassDlgItem(IDC_CS_LIST, this);
  int index = 0;
  for (const Column& c : kColumns) m_list.InsertColumn(index++, c.title, LVCFMT_LEFT, c.width);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  m_records.clear();
  RefillList();
  return TRUE;
}

// Rebuilds the rows from m_records, which drops selections and ticks. The keys must run from 0
// without gaps, because the key is the insert position and the handlers look records up by row
// number.
void CControlSettingDlg::RefillList() {
  m_list.DeleteAllItems();
  for (auto& entry : m_records) {
    CUser& u = entry.second;
    const int row = m_list.InsertItem(entry.first, u.m_id == -1 ? std::string() : std::to_string(u.m_id));
    if (row < 0) continue;
    m_list.SetItemText(row, 1, u.m_name);
    m_list.SetItemText(row, 2, u.RightNames());
    m_list.SetItemText(row, 3, std::to_string(u.m_groupId));
    m_list.SetItemText(row, 4, std::to_string(u.m_maxAutoOrders));
    m_list.SetItemText(row, 5, u.m_autoAccept ? "是" : "否");
    m_list.SetItemText(row, 6, u.m_working ? "工作" : "休息");
  }
}

bool CControlSettingDlg::IsChosen(int row) const {
  const UINT state = static_cast<UINT>(::SendMessage(m_list.GetSafeHwnd(), LVM_GETITEMSTATE, row, LVIS_SELECTED));
  // A row counts as chosen when it is highlighted or when its box is ticked.
  return (state & LVIS_SELECTED) != 0 || m_list.GetCheck(row);
}

bool CControlSettingDlg::Checked(int id) const {
  return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

void CControlSettingDlg::CheckGroup(int first, int last, bool on) {
  for (int id = first; id <= last; ++id) ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void CControlSettingDlg::SendSettingsNotice() { SendKestroToQueue(1, nullptr, 0); }

void CControlSettingDlg::OnAdminClicked() {
  CheckGroup(IDC_CS_RIGHT_FIRST, kAdminRightsLast, Checked(IDC_CS_ADMIN));
}

void CControlSettingDlg::OnLeaderClicked() {
  CheckGroup(kLeaderRightsFirst, IDC_CS_RIGHT_LAST, Checked(IDC_CS_LEADER));
}

// The limit can be typed only while automatic accept is ticked, in step with OnApplyState, which
// stores it only in that case.
void CControlSettingDlg::OnAutoClicked() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CS_MAX_ORDERS), Checked(IDC_CS_AUTO));
}

void CControlSettingDlg::OnApplyRights() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    auto it = m_records.find(row);
    if (it == m_records.end() || !IsChosen(row)) continue;
    CUser& u = it->second;
    // The ticked boxes replace the old rights rather than add to them. A box grants the right
    // numbered by its offset plus 2: box 11000 grants 2, box 11003 grants 5.
    u.ClearRights();
    for (int id = IDC_CS_RIGHT_FIRST; id <= IDC_CS_RIGHT_LAST; ++id)
      if (Checked(id)) u.GrantRight(id - IDC_CS_RIGHT_FIRST + 2);
    if (Checked(IDC_CS_ADMIN)) u.GrantRight(PRIV_ADMIN);
    if (Checked(IDC_CS_LEADER)) u.GrantRight(PRIV_LEADER);
  }
  RefillList();
  SendSettingsNotice();
  AfxMessageBox("权限应用成功!");
}

void CControlSettingDlg::OnApplyState() {
  const bool autoAccept = Checked(IDC_CS_AUTO);
  const bool resting = Checked(IDC_CS_REST);
  const std::string maxText = GetDlgItemText(IDC_CS_MAX_ORDERS);
  const std::string groupText = GetDlgItemText(IDC_CS_GROUP);
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    auto it = m_records.find(row);
    if (it == m_records.end() || !IsChosen(row)) continue;
    CUser& u = it->second;
    u.m_autoAccept = autoAccept;
    // Without automatic accept the stored limit stays as it was. An empty limit field gives 0,
    // whereas an empty group field leaves the group unchanged.
    if (autoAccept) u.m_maxAutoOrders = LeadingNumber(maxText, 7);
    u.m_working = !resting;
    if (!groupText.empty()) u.m_groupId = LeadingNumber(groupText, 7);
  }
  RefillList();
  SendSettingsNotice();
  AfxMessageBox("状态应用成功!");
}

void CControlSettingDlg::OnResetPassword() {
  std::string password;
  // Read before the loop, so a missing or malformed setting changes no record.
  if (!ReadResetPassword(password)) {
    AfxMessageBox("config.ini 中没有设置六位数字的重置密码,密码未重置!");
    return;
  }
  int reset = 0;
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    auto it = m_records.find(row);
    if (it != m_records.end() && IsChosen(row)) {
      it->second.m_password = password;
      ++reset;
    }
  }
  // The records live in this dialog only: no stored account changes.
  if (reset == 0) {
    AfxMessageBox("没有选择GM帐号,密码未重置!");
    return;
  }
  char text[160];
  std::snprintf(text, sizeof(text), "重置密码成功!(%d个GM帐号,仅在本次会话的列表中有效,帐号库中的密码未改变)", reset);
  AfxMessageBox(text);
}

// Copies the records that are not chosen into a new map and renumbers them, since erasing in place
// would leave keys that no longer match the rows. With keys 0, 1 and 2 and row 1 chosen, the
// record under 2 moves to 1.
void CControlSettingDlg::OnDeleteGm() {
  std::map<int, CUser> kept;
  int key = 0;
  for (auto& entry : m_records) {
    const int row = entry.first;
    if (row < m_list.GetItemCount() && IsChosen(row)) continue;
    kept.emplace(key++, entry.second);
  }
  m_records.swap(kept);
  RefillList();
}

// No command of the protocol adds an account: say that none was added.
void CControlSettingDlg::OnAddGm() { AfxMessageBox("本客户端不能增加GM帐号,没有帐号被增加!"); }

void CControlSettingDlg::OnSetTotalLimit() { SetLimitFromSettings(this); }

void CControlSettingDlg::OnOvertimeSet() { EditOvertimeThreshold(this); }
