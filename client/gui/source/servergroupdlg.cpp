/*
 * Edits which group each server zone belongs to, as a map from zone number to group name.
 * OnInitDialog takes the map into m_groups, the handlers change only that copy, and OnSave writes
 * it to the game's configuration. The combo box selects what FillServers lists: its first two
 * entries stand for zones without a group, the rest are group names found in the map. m_pending
 * records the latest kind of unsaved change, which OnSave uses to skip needless writes and
 * OnCancel to choose its question. Two editors can exist side by side, one for the main window and
 * one for the choice dialog, each with its own copy.
 */
#include "servergroupdlg.h"

#include <cstdlib>

#include "GameApp.h"
#include "GameAppManager.h"
#include "atlwtl/messagebox.h"
#include "gamecommands.h"

namespace {

// The process's editors (not owned: slots, emptied when the editor is released).
CServerGroupDlg* g_mainWindowEditor = nullptr;
CServerGroupDlg* g_choiceEditor = nullptr;

// The index of each text is also the zone type that FillServers compares with, so the order
// matters and both must be the first entries of the combo box.
const char* const kUngrouped[2] = {"电信(未分组)", "网通(未分组)"};

std::string ListText(const CListViewCtrl& list, int row, int column) { return list.GetItemText(row, column); }

int SelectedRow(const CListViewCtrl& list) { return list.GetNextItem(-1, LVNI_SELECTED); }

}  // namespace

CServerGroupDlg::CServerGroupDlg(int gameId) : m_gameId(gameId) {}

CServerGroupDlg::~CServerGroupDlg() = default;

// Creates the editor on first use and tells it the address of its slot. gameId counts only while
// the slot is empty; an existing editor comes back with the game it was made for.
CServerGroupDlg* CServerGroupDlg::EditorInSlot(CServerGroupDlg*& slot, int gameId) {
  if (slot == nullptr) {
    slot = new CServerGroupDlg(gameId);
    slot->SetSlot(&slot);
  }
  return slot;
}

CServerGroupDlg* CServerGroupDlg::MainWindowEditor(int gameId) { return EditorInSlot(g_mainWindowEditor, gameId); }

CServerGroupDlg* CServerGroupDlg::ChoiceDialogEditor(int gameId) { return EditorInSlot(g_choiceEditor, gameId); }

LRESULT CServerGroupDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  if (GameApp* app = GetGameApp(m_gameId)) m_groups = app->GetConfigManager()->GetServerGroups();
  // The panel for new groups starts folded. Shrinking comes before CenterWindow so that the window
  // is centred at the size the user sees.
  Grow(-kPanelHeight);
  CenterWindow(GetParent());
  ::AnimateWindow(m_hWnd, 500, AW_BLEND);
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  m_servers.SubclassWindow(GetDlgItem(IDC_SERVERGROUP_SERVERS));
  m_newGroup = GetDlgItem(IDC_SERVERGROUP_NEWLIST);
  InitList(m_servers);
  InitList(m_newGroup);
  m_entries = GetDlgItem(IDC_SERVERGROUP_ENTRIES);
  for (const char* entry : kUngrouped) m_entries.AddString(entry);
  for (const auto& group : m_groups) {
    bool listed = false;
    // Several zones share one group name, so a name is added only if the combo box does not have
    // it yet: zones 3 and 5 in "A" and 8 in "B" give two entries.
    for (int i = 0; i < m_entries.GetCount() && !listed; ++i) listed = m_entries.GetLBText(i) == group.second;
    if (!listed) m_entries.AddString(group.second.c_str());
  }
  m_entries.SetCurSel(0);
  FillServers();
  // Moving a server to the new group makes sense only with the panel unfolded; OnNewGroupPanel
  // switches this button along with it.
  CWindow(GetDlgItem(IDC_SERVERGROUP_TONEW)).EnableWindow(FALSE);
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  return TRUE;
}

void CServerGroupDlg::InitList(CListViewCtrl& list) {
  list.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  // The zone number column is one pixel wide and so practically invisible, but it must stay: the
  // handlers read the number back from column 0 as the key into m_groups.
  list.InsertColumn(0, "区号", LVCFMT_LEFT, 1);
  list.InsertColumn(1, "服务器", LVCFMT_LEFT, 150);
}

// Each row goes in at index 0, so the list shows the reverse of the insertion order: zones 3, 5, 8
// appear as 8, 5, 3.
void CServerGroupDlg::InsertRowAtTop(CListViewCtrl& list, const std::string& zone, const std::string& name) {
  const int row = list.InsertItem(0, zone.c_str());
  if (row >= 0) list.SetItemText(row, 1, name.c_str());
}

// Changes the height alone by delta, which is negative for folding. SWP_NOMOVE makes the zero
// position meaningless.
void CServerGroupDlg::Grow(int delta) {
  RECT r{};
  GetWindowRect(&r);
  SetWindowPos(nullptr, 0, 0, r.right - r.left, r.bottom - r.top + delta, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CServerGroupDlg::Inform(const char* text, UINT icon) { ShowMessageBox(m_hWnd, text, "提示", MB_OK | icon); }

// Rebuilds the server list for the selected entry from m_groups, so it must run after the map has
// changed. An ungrouped entry disables the buttons for ungrouping and deleting, which need a real
// group.
void CServerGroupDlg::FillServers() {
  m_servers.DeleteAllItems();
  const int entry = m_entries.GetCurSel();
  const bool ungrouped = entry == 0 || entry == 1;
  CWindow(GetDlgItem(IDC_SERVERGROUP_UNGROUP)).EnableWindow(!ungrouped);
  CWindow(GetDlgItem(IDC_SERVERGROUP_DELETE)).EnableWindow(!ungrouped);
  GameApp* app = GetGameApp(m_gameId);
  if (entry < 0 || app == nullptr) return;
  if (ungrouped) {
    for (const ElementObject::Zone& zone : app->GetConfigManager()->GetElementObject()->GetZones()) {
      const int number = zone.zone.zone;
      // A zone is ungrouped simply by having no key in m_groups, and entry doubles as the wanted
      // type. Entry 1 therefore shows the zones in use that have type 1 and no group.
      if (zone.isUse == 0 || m_groups.count(number) != 0 || zone.type != entry) continue;
      // The name is a fixed array that may be filled to the last byte without a terminator;
      // strnlen keeps the read inside it.
      InsertRowAtTop(m_servers, std::to_string(number), std::string(zone.name, strnlen(zone.name, sizeof zone.name)));
    }
    return;
  }
  const std::string name = m_entries.GetLBText(entry);
  for (const auto& group : m_groups)
    if (group.second == name) InsertRowAtTop(m_servers, std::to_string(group.first), GameZoneName(m_gameId, group.first));
}

LRESULT CServerGroupDlg::OnGroupChanged(WORD, WORD, HWND, BOOL&) {
  FillServers();
  return 0;
}

// Unfolding starts with an empty name and list. Folding only hides them, so what was gathered is
// dropped at the next unfolding.
LRESULT CServerGroupDlg::OnNewGroupPanel(WORD, WORD, HWND, BOOL&) {
  if (!m_panelOpen) {
    SetDlgItemText(IDC_SERVERGROUP_NEWNAME, "");
    m_newGroup.DeleteAllItems();
    Grow(kPanelHeight);
    SetDlgItemText(IDC_SERVERGROUP_PANEL, "收起");
  } else {
    Grow(-kPanelHeight);
    SetDlgItemText(IDC_SERVERGROUP_PANEL, "新增分组");
  }
  m_panelOpen = !m_panelOpen;
  CWindow(GetDlgItem(IDC_SERVERGROUP_TONEW)).EnableWindow(m_panelOpen);
  return 0;
}

LRESULT CServerGroupDlg::OnAddToNewGroup(WORD, WORD, HWND, BOOL&) {
  const int row = SelectedRow(m_servers);
  if (row < 0) return 0;
  const std::string zone = ListText(m_servers, row, 0);
  const int rows = m_newGroup.GetItemCount();
  // Moving a server removes its row but does not touch m_groups, so it shows up again once
  // FillServers runs for another selection. This check keeps the same zone from being gathered
  // twice.
  for (int r = 0; r < rows; ++r) {
    if (ListText(m_newGroup, r, 0) == zone) {
      Inform("该区已存在于新分组中！");
      return 0;
    }
  }
  // The name has to be read before DeleteItem, after which row would point at another server.
  InsertRowAtTop(m_newGroup, zone, ListText(m_servers, row, 1));
  m_servers.DeleteItem(row);
  return 0;
}

LRESULT CServerGroupDlg::OnAddNewGroup(WORD, WORD, HWND, BOOL&) {
  const std::string name = GetDlgItemText(IDC_SERVERGROUP_NEWNAME);
  if (name.empty()) {
    Inform("请输入新增分组的组名！");
    return 0;
  }
  const int rows = m_newGroup.GetItemCount();
  if (rows == 0) {
    Inform("新增分组中无服务器列表,不能添加至列表");
    return 0;
  }
  // Assignment also moves zones that already had a group: zone 7 from "A" gets the new name and
  // thereby leaves "A", as a zone has one value in the map.
  for (int r = 0; r < rows; ++r) m_groups[std::atoi(ListText(m_newGroup, r, 0).c_str())] = name;
  m_newGroup.DeleteAllItems();
  SetDlgItemText(IDC_SERVERGROUP_NEWNAME, "");
  // AddString returns the index of the new entry, which is selected at once so that FillServers
  // shows the group just made.
  m_entries.SetCurSel(m_entries.AddString(name.c_str()));
  FillServers();
  Inform("新增分组添加成功！");
  m_pending = kGroupAdded;
  return 0;
}

LRESULT CServerGroupDlg::OnClearNewGroup(WORD, WORD, HWND, BOOL&) {
  SetDlgItemText(IDC_SERVERGROUP_NEWNAME, "");
  m_newGroup.DeleteAllItems();
  return 0;
}

LRESULT CServerGroupDlg::OnDeleteGroup(WORD, WORD, HWND, BOOL&) {
  const int entry = m_entries.GetCurSel();
  // Entries 0 and 1 are the fixed ungrouped ones and cannot be deleted.
  if (entry < 2) return 0;
  const std::string name = m_entries.GetLBText(entry);
  const std::string question = "确定要删除 " + name + " 分组吗?删除后分组中所有服务器将划分至未分组中.";
  if (ShowMessageBox(m_hWnd, question.c_str(), "警告", MB_YESNO | MB_ICONWARNING) != IDYES) return 0;
  // A group exists only through the zones that carry its name, so deleting it means erasing all of
  // them. erase returns the next valid iterator, which lets the loop go on; the zones then count
  // as ungrouped.
  for (auto it = m_groups.begin(); it != m_groups.end();) it = it->second == name ? m_groups.erase(it) : std::next(it);
  m_entries.DeleteString(entry);
  m_entries.SetCurSel(0);
  FillServers();
  m_pending = kGroupDeleted;
  return 0;
}

LRESULT CServerGroupDlg::OnUngroupServer(WORD, WORD, HWND, BOOL&) {
  const int row = SelectedRow(m_servers);
  if (row < 0) {
    Inform("未选中待删除服务器!");
    return 0;
  }
  // Taking out the last server would leave an entry in the combo box with no zone behind it in
  // m_groups, so the user is sent to deleting the group instead.
  if (m_servers.GetItemCount() <= 1) {
    Inform("当前分组只剩最后一个服务器，请直接删除分组!", MB_ICONWARNING);
    return 0;
  }
  const std::string question = "确定要将 " + ListText(m_servers, row, 1) + " 移入未分组?";
  if (ShowMessageBox(m_hWnd, question.c_str(), "", MB_YESNO) != IDYES) return 0;
  m_groups.erase(std::atoi(ListText(m_servers, row, 0).c_str()));
  m_servers.DeleteItem(row);
  m_pending = kServerUngrouped;
  return 0;
}

LRESULT CServerGroupDlg::OnSave(WORD, WORD, HWND, BOOL&) {
  if (m_pending == kNone) return 0;
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr || !app->GetConfigManager()->SaveServerGroups(m_groups)) {
    // The change stays pending: a later save tries again.
    Inform("保存失败,无法写入游戏配置文件!", MB_ICONERROR);
    return 0;
  }
  m_pending = kNone;
  Inform("保存成功!");
  return 0;
}

LRESULT CServerGroupDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  // m_pending is the index, so the texts must stay in the order of its values: deletion,
  // ungrouping, addition. The null entry is a filler that the range check keeps from being shown.
  static const char* const kQuestions[] = {nullptr, "您做的删除分组操作尚未保存，确定不保存？",
                                           "您做的分组修改操作尚未保存，确定不保存？",
                                           "您新增加的分组尚未保存，确定不保存？"};
  if (m_pending > kNone && m_pending <= kGroupAdded &&
      ShowMessageBox(m_hWnd, kQuestions[m_pending], "警告", MB_YESNO | MB_ICONWARNING) == IDNO)
    return 0;
  ShowWindow(SW_HIDE);
  return 0;
}
