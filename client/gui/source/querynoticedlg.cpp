/*
 * Two dialogs share one notice form here: OpenForm fills it and ReadForm turns it into a
 * NoticeCondition. The filter dialog, kept once per kind in g_filters, sends its condition to the
 * window that asked for it and then hides. The log dialog adds a notice level and a game and
 * passes the condition to QueryInfoManager. Both init handlers return FALSE because OpenForm has
 * already placed the focus.
 */
#include "querynoticedlg.h"

#include "GameApp.h"
#include "GameAppManager.h"
#include "atlwtl/messagebox.h"
#include "gamecommands.h"
#include "noticeplan.h"

namespace {

CQueryNoticeFilterDlg* g_filters[CQueryNoticeFilterDlg::kKinds] = {};  // not owned: slots, emptied when a filter is released

// The form of both dialogs: opening steps and the condition's fields.
void OpenForm(HWND dlg, int gameId) {
  OpenWithIcon(dlg);
  GameApp* app = GetGameApp(gameId);
  HWND countries = ::GetDlgItem(dlg, IDC_QNOTICE_COUNTRY);
  HWND servers = ::GetDlgItem(dlg, IDC_QNOTICE_SERVER);
  if (app != nullptr) {
    for (const auto& c : app->GetConfigManager()->GetCountries())
      ::SendMessageA(countries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.second.c_str()));
    for (const auto& zone : app->GetConfigManager()->GetElementObject()->GetZones())
      if (zone.isUse != 0)
        ::SendMessageA(servers, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(TextFromField(zone.name, sizeof zone.name).c_str()));
  }
  SetPickerFormat(::GetDlgItem(dlg, IDC_QNOTICE_START));
  SetPickerFormat(::GetDlgItem(dlg, IDC_QNOTICE_END));
  ::SetFocus(::GetDlgItem(dlg, IDC_QNOTICE_GM));
}

std::string FieldText(HWND dlg, int id) {
  char text[256] = {};
  ::GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

// Fills only the six fields both dialogs share. Whatever the constructor set stays as it was, and
// the log dialog adds the level and the game itself.
void ReadForm(HWND dlg, NoticeCondition& condition) {
  condition.m_startTime = static_cast<DWORD>(PickerMinute(::GetDlgItem(dlg, IDC_QNOTICE_START)));
  condition.m_endTime = static_cast<DWORD>(PickerMinute(::GetDlgItem(dlg, IDC_QNOTICE_END)));
  condition.m_country = FieldText(dlg, IDC_QNOTICE_COUNTRY);
  condition.m_zone = FieldText(dlg, IDC_QNOTICE_SERVER);
  condition.m_gmName = FieldText(dlg, IDC_QNOTICE_GM);
  condition.m_content = FieldText(dlg, IDC_QNOTICE_CONTENT);
}

}  // namespace

// ---- the filter ----

CQueryNoticeFilterDlg::CQueryNoticeFilterDlg(int gameId) : m_gameId(gameId) {}

CQueryNoticeFilterDlg::~CQueryNoticeFilterDlg() = default;

// Shows the filter of one kind, making it on first use. The kind is an index into g_filters, so
// anything outside 0 to kKinds - 1 is refused before the array is touched. False means that no
// filter is open for the caller.
bool CQueryNoticeFilterDlg::ShowFor(int kind, int gameId, HWND notify) {
  if (kind < 0 || kind >= kKinds) return false;
  if (g_filters[kind] == nullptr) {
    g_filters[kind] = new CQueryNoticeFilterDlg(gameId);
    g_filters[kind]->m_kind = kind;
    g_filters[kind]->SetSlot(&g_filters[kind]);
  }
  CQueryNoticeFilterDlg* dlg = g_filters[kind];
  // Replaced on each call, so the result goes to the window that asked last, even when the filter
  // already existed.
  dlg->m_notify = notify;
  if (dlg->ShowDlg(true, nullptr)) return true;
  // The slot is emptied before the delete, so Of cannot hand out a pointer to a dead dialog.
  g_filters[kind] = nullptr;
  delete dlg;
  return false;
}

CQueryNoticeFilterDlg* CQueryNoticeFilterDlg::Of(int kind) {
  // The range test comes before the indexing; null stands both for a bad kind and for a filter
  // that was not made yet.
  return kind >= 0 && kind < kKinds ? g_filters[kind] : nullptr;
}

LRESULT CQueryNoticeFilterDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenForm(m_hWnd, m_gameId);
  // The notice type is not part of a filter: OnOK reads none of these buttons, so they are hidden
  // from the shared form.
  for (int id : {IDC_QNOTICE_NORMAL, IDC_QNOTICE_IMPORTANT, IDC_QNOTICE_SHUTDOWN, IDC_QNOTICE_REMOVED})
    CWindow(GetDlgItem(id)).ShowWindow(SW_HIDE);
  SetWindowText("公告查找");
  SetDlgItemText(IDOK, "查找");
  return FALSE;  // the focus is set
}

LRESULT CQueryNoticeFilterDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  NoticeCondition filter(10, 0);
  ReadForm(m_hWnd, filter);
  // The asking window may have been destroyed while the filter was open, hence the IsWindow test.
  // The filter lives on this stack frame, which is enough for SendMessage because it returns after
  // the handler has run; the receiver must copy what it wants to keep, and PostMessage would leave
  // it a dangling pointer.
  if (m_notify != nullptr && ::IsWindow(m_notify))
    ::SendMessage(m_notify, WM_NOTICE_FILTER, 0, reinterpret_cast<LPARAM>(&filter));
  // Hiding instead of destroying keeps the entered values for the next ShowFor.
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CQueryNoticeFilterDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

// ---- the log query ----

CQueryNoticeLogDlg::CQueryNoticeLogDlg(int gameId) : m_gameId(gameId) {}

LRESULT CQueryNoticeLogDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenForm(m_hWnd, m_gameId);
  CheckDlgButton(IDC_QNOTICE_NORMAL, BST_CHECKED);
  // Kept in step with the checked button, since OnOK uses m_lastKind to decide whether the country
  // counts.
  m_lastKind = IDC_QNOTICE_NORMAL;
  m_baseTitle = GetWindowText();
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
  return FALSE;
}

// Makes the three kind buttons exclusive: checking one clears the other two, and a click that
// would clear the current one is undone. Notifications other than a click are passed on by setting
// handled to FALSE.
LRESULT CQueryNoticeLogDlg::OnKindClicked(WORD code, WORD id, HWND, BOOL& handled) {
  if (code != BN_CLICKED) {
    handled = FALSE;
    return 0;
  }
  // The button being off after the click means the chosen kind was clicked again. It is switched
  // back on, so one kind stays selected, and the rest of the form needs no change.
  if (IsDlgButtonChecked(id) != BST_CHECKED) {
    CheckDlgButton(id, BST_CHECKED);
    return 0;
  }
  // Relies on the kind ids being consecutive from IDC_QNOTICE_NORMAL to IDC_QNOTICE_SHUTDOWN. The
  // id of the removed button must stay outside that range, or choosing a kind would clear it too.
  for (int other = IDC_QNOTICE_NORMAL; other <= IDC_QNOTICE_SHUTDOWN; ++other)
    if (other != id) CheckDlgButton(other, BST_UNCHECKED);
  m_lastKind = id;
  const int show = id == IDC_QNOTICE_NORMAL ? SW_SHOW : SW_HIDE;
  CWindow(GetDlgItem(IDC_QNOTICE_COUNTRY)).ShowWindow(show);
  CWindow(GetDlgItem(IDC_QNOTICE_COUNTRY_LABEL)).ShowWindow(show);
  return 0;
}

LRESULT CQueryNoticeLogDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  NoticeCondition condition(10, IsDlgButtonChecked(IDC_QNOTICE_REMOVED) == BST_CHECKED ? 3 : 0);
  ReadForm(m_hWnd, condition);
  // For the other kinds the country box is hidden but still holds its text, which must not narrow
  // the query unseen.
  if (m_lastKind != IDC_QNOTICE_NORMAL) condition.m_country.clear();
  const std::pair<int, int> kinds[] = {{IDC_QNOTICE_NORMAL, Notice::e_normalBroadCast},
                                       {IDC_QNOTICE_IMPORTANT, Notice::e_importBroadCast},
                                       {IDC_QNOTICE_SHUTDOWN, Notice::e_shutdownBroadCast}};
  // Minus one means that no kind is checked. This works as long as the Notice levels in the table
  // are not negative.
  int level = -1;
  for (const auto& k : kinds) {
    if (IsDlgButtonChecked(k.first) == BST_CHECKED) {
      level = k.second;
      break;
    }
  }
  if (level < 0) {
    ShowMessageBox(m_hWnd, "选择公告类型.", "", MB_OK);
    return 0;
  }
  condition.m_level = level;
  condition.m_gameId = m_gameId;
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return 0;
  std::string error;
  app->GetQueryInfoManager()->QueryNoticeLog(condition, &error);
  if (!error.empty()) ShowMessageBox(m_hWnd, error.c_str(), "", MB_OK);
  return 0;
}

LRESULT CQueryNoticeLogDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(0);
  return 0;
}
