/*
 * Binds hot keys to ready-made punishments for one game and lists the bindings. OnBind and
 * OnDelete first change the game's key manager, then rebuild the accelerators and send a command
 * for the game, and only after that update m_keyCodes and the list. m_keyCodes maps the shown text
 * of a key to its code, which is how OnDelete gets from a selected row to the key. KeyText
 * therefore has to give the same text for the same code while the dialog lives.
 */
#include "punishkeysetdlg.h"

#include <vector>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCmdex.h"
#include "PunishManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "gamecommands.h"
#include "processdialog.h"

namespace {

struct Column {
  const char* title;
  int width;
};
// AddKeyRow passes its cells in this order.
const Column kColumns[] = {{"快捷键", 150}, {"类型", 150}, {"时长", 150}, {"原因", 450}};

// The system's name of a key: its scan code in bits 16 to 23, bit 24 for an
// extended key; the buffer doubles while the name fills it.
std::string KeyName(UINT virtualKey, bool extended) {
  const UINT scan = ::MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
  // A scan code of 0x1D becomes 0x1D0000. The extended bit separates keys that share a scan code,
  // such as the arrow keys and those on the number pad.
  const LONG param = static_cast<LONG>((scan & 0xFF) << 16) | (extended ? (1 << 24) : 0);
  std::vector<char> buffer(128);
  for (;;) {
    const int n = ::GetKeyNameTextA(param, buffer.data(), static_cast<int>(buffer.size()));
    if (n <= 0) return std::string();
    if (n < static_cast<int>(buffer.size()) - 1) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// A whole decimal number; false for anything else (an empty text too).
bool ReadWholeNumber(const std::string& text, long long* value) {
  // At most nine digits, so the value stays below 1000000000. Signs and spaces fail too, and the
  // output is written only on success.
  if (text.empty() || text.size() > 9) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

std::string Cut(const std::string& text, std::size_t maxBytes) {
  return text.substr(0, FitAnsi(text.data(), text.size(), maxBytes));
}

}  // namespace

// Makes each column as wide as its widest cell, but not narrower than its title. LVSCW_AUTOSIZE
// measures only the items, so the title is measured apart: with a title of 40 pixels the least
// width is 56, and cells of 90 keep 90.
void SizeColumnsToContents(HWND list) {
  const int kTitleMargin = 16;  // the header's text margins
  const int columns = Header_GetItemCount(ListView_GetHeader(list));
  for (int col = 0; col < columns; ++col) {
    char title[128] = {0};
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = title;
    column.cchTextMax = sizeof title;
    ::SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&column));
    const int titleWidth =
        static_cast<int>(::SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(title))) + kTitleMargin;
    ListView_SetColumnWidth(list, col, LVSCW_AUTOSIZE);
    if (ListView_GetColumnWidth(list, col) < titleWidth) ListView_SetColumnWidth(list, col, titleWidth);
  }
}

CPunishKeySetDlg* CPunishKeySetDlg::s_instance = nullptr;

CPunishKeySetDlg::CPunishKeySetDlg(int gameId) : m_gameId(gameId) {}

CPunishKeySetDlg::~CPunishKeySetDlg() = default;

CPunishKeySetDlg* CPunishKeySetDlg::Open(int gameId) { return ShowProcessDialog(s_instance, gameId); }

// The high byte holds the modifier flags and the low byte the virtual key, as the hot key control
// reports them. 0x0241 is HOTKEYF_CONTROL with 0x41, so the names of Ctrl and A are joined with "
// + ". A code of 0 gives an empty text, which OnBind takes as no key.
std::string CPunishKeySetDlg::KeyText(WORD keyCode) {
  const BYTE modifiers = HIBYTE(keyCode);
  const bool extended = (modifiers & HOTKEYF_EXT) != 0;
  std::vector<std::string> names;
  if (modifiers & HOTKEYF_CONTROL) names.push_back(KeyName(VK_CONTROL, false));
  if (modifiers & HOTKEYF_SHIFT) names.push_back(KeyName(VK_SHIFT, false));
  if (modifiers & HOTKEYF_ALT) names.push_back(KeyName(VK_MENU, false));
  // The extended flag describes the main key and not the modifiers, which are named without it.
  if (LOBYTE(keyCode) != 0) names.push_back(KeyName(LOBYTE(keyCode), extended));
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " + ") + n;
  return text;
}

LRESULT CPunishKeySetDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  m_keys.m_bSingleSel = true;
  m_keys.SubclassWindow(GetDlgItem(IDC_PUNISHKEY_LIST));
  int col = 0;
  for (const Column& c : kColumns) m_keys.InsertColumn(col++, c.title, LVCFMT_LEFT, c.width);
  GameApp* app = GetGameApp(m_gameId);
  if (app != nullptr) {
    for (const auto& key : app->GetKeyCmdManager()->GetKeys()) {
      const std::string text = KeyText(static_cast<WORD>(key.first));
      // Remembers the code under the same text that the row shows in its first cell.
      m_keyCodes[text] = key.first;
      AddKeyRow(text, key.second);
    }
  }
  m_hotKey.Attach(GetDlgItem(IDC_PUNISHKEY_KEY));
  m_kinds.SubclassWindow(GetDlgItem(IDC_PUNISHKEY_KIND));
  for (const auto& type : PunishManager::GetPunishTypes()) {
    const int item = m_kinds.AddString(type.second.c_str());
    // The kind's code travels with the item, so ReadKindAndDuration does not depend on the
    // position in the box.
    m_kinds.SetItemData(item, static_cast<DWORD_PTR>(type.first));
  }
  m_kinds.SetCurSel(0);
  m_hours.SubclassWindow(GetDlgItem(IDC_PUNISHKEY_HOURS));
  m_minutes.SubclassWindow(GetDlgItem(IDC_PUNISHKEY_MINUTES));
  // The boxes start at 1, so the first selection means one hour and one minute.
  for (int i = 1; i <= 99; ++i) {
    m_hours.AddString(std::to_string(i).c_str());
    m_minutes.AddString(std::to_string(i).c_str());
  }
  m_hours.SetCurSel(0);
  m_minutes.SetCurSel(0);
  m_templates.Attach(GetDlgItem(IDC_PUNISHKEY_TEMPLATES));
  if (app != nullptr)
    for (const std::string& w : app->GetConfigManager()->GetElementObject()->GetData().GetPunishWords())
      m_templates.AddString(w.c_str());
  m_templates.SetCurSel(0);
  m_reason.SubclassWindow(GetDlgItem(IDC_PUNISHKEY_REASON));
  m_reason.SetMaxLength(128, false);
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  ::AnimateWindow(m_hWnd, 500, AW_BLEND);
  return TRUE;
}

bool CPunishKeySetDlg::ReadKindAndDuration(int* kind, int* duration) {
  const int item = m_kinds.GetCurSel();
  // Without a selected item the kind becomes -1.
  const int code = item >= 0 ? static_cast<int>(m_kinds.GetItemData(item)) : -1;
  long long hours = 0;
  long long minutes = 0;
  if (!ReadWholeNumber(m_hours.GetWindowText(), &hours) || !ReadWholeNumber(m_minutes.GetWindowText(), &minutes)) {
    ShowMessageBox(m_hWnd, "时长设置不正确.", "", MB_OK);
    return false;
  }
  // One hour and one minute give 60 + 3600 = 3660 seconds.
  const long long seconds = minutes * 60 + hours * 3600;
  // As in the punish dialog, a code from 1000 up lifts a punishment and takes no time: 1006 gives
  // kind 6 and duration 0. The time fields must hold valid numbers even then.
  if (code >= 1000) {
    *kind = code - 1000;
    *duration = 0;
  } else {
    *kind = code;
    *duration = static_cast<int>(seconds);
  }
  return true;
}

LRESULT CPunishKeySetDlg::OnBind(WORD, WORD, HWND, BOOL&) {
  int kind = -1;
  int duration = 0;
  if (!ReadKindAndDuration(&kind, &duration)) return 0;
  const std::string reason = Cut(GetDlgItemText(IDC_PUNISHKEY_REASON), 255);
  if (reason.empty()) {
    ShowMessageBox(m_hWnd, "处罚原因不能为空.", "", MB_OK);
    return 0;
  }
  // The low word of the answer holds the key and its modifiers, the form that KeyText and AddKey
  // take.
  const WORD keyCode = LOWORD(m_hotKey.SendMessage(HKM_GETHOTKEY));
  const std::string text = KeyText(keyCode);
  if (text.empty()) {
    ShowMessageBox(m_hWnd, "处罚键不能为空.", "", MB_OK);
    return 0;
  }
  ChatRecord record;
  record.punishType = static_cast<WORD>(kind);
  record.duration = duration;
  record.reason = reason;
  GameApp* app = GetGameApp(m_gameId);
  // A key that AddKey turns down is neither sent nor listed. A game without an app ends with the
  // same message.
  if (app == nullptr || !app->GetKeyCmdManager()->AddKey(keyCode, record)) {
    ShowMessageBox(m_hWnd, "处罚键已被注册.", "", MB_OK);
    return 0;
  }
  // Comes after AddKey, so that the new key is among those rebuilt.
  app->GetKeyCmdManager()->RebuildAccelerators();
  Cmd::KestroEx::t_BossKey_Setting_Kestro cmd;
  cmd.uid = static_cast<DWORD>(app->GetPrivilegeManager()->GetGmInfo().GetId());
  cmd.delay = static_cast<DWORD>(duration);
  cmd.type = static_cast<DWORD>(kind);
  // The key goes out as decimal text: 0x0241 is sent as "577". OnDelete writes the code in the
  // same way.
  CopyTextToField(cmd.bosskey, sizeof cmd.bosskey, std::to_string(keyCode));
  CopyTextToField(cmd.reason, sizeof cmd.reason, reason);
  GameCommandSender(m_gameId)(&cmd, sizeof cmd);
  m_keyCodes[text] = keyCode;
  AddKeyRow(text, record);
  SizeColumnsToContents(m_keys);
  return 0;
}

void CPunishKeySetDlg::AddKeyRow(const std::string& text, const ChatRecord& record) {
  // A kind above 10 gets an empty cell; this covers a missing kind, stored as 65535. The duration
  // is shown in seconds here, while the punish dialog's batch shows minutes.
  const std::string kindText = record.punishType > 10 ? std::string() : record.GetPunishName(m_gameId);
  m_keys.AddRow(std::vector<std::string>{text, kindText, std::to_string(record.duration), record.reason}, 0, false, -1,
                false);
}

LRESULT CPunishKeySetDlg::OnDelete(WORD, WORD, HWND, BOOL&) {
  const int row = m_keys.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return 0;
  const std::string text = m_keys.GetItemText(row, 0);
  auto it = m_keyCodes.find(text);
  GameApp* app = GetGameApp(m_gameId);
  // On failure the row, the map and the accelerators stay as they were.
  if (it == m_keyCodes.end() || app == nullptr || !app->GetKeyCmdManager()->RemoveKey(it->second)) {
    ShowMessageBox(m_hWnd, "处罚键删除失败.", "", MB_OK);
    return 0;
  }
  app->GetKeyCmdManager()->RebuildAccelerators();
  Cmd::KestroEx::t_BossKey_Remove_Kestro cmd;
  cmd.uid = static_cast<DWORD>(app->GetPrivilegeManager()->GetGmInfo().GetId());
  CopyTextToField(cmd.bosskey, sizeof cmd.bosskey, std::to_string(it->second));
  GameCommandSender(m_gameId)(&cmd, sizeof cmd);
  // Erased only now because the command above still needs the code behind the iterator.
  m_keyCodes.erase(it);
  m_keys.DeleteItem(row);
  return 0;
}

LRESULT CPunishKeySetDlg::OnTemplate(WORD, WORD, HWND, BOOL&) {
  const int item = m_templates.GetCurSel();
  if (item < 0) return 0;
  // Replaces the reason with the chosen template, cut with the limit of 255 that OnBind also uses.
  SetDlgItemText(IDC_PUNISHKEY_REASON, Cut(m_templates.GetLBText(item), 255).c_str());
  return 0;
}

LRESULT CPunishKeySetDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  // The window is only hidden, so the list and m_keyCodes are kept.
  ShowWindow(SW_HIDE);
  return 0;
}
