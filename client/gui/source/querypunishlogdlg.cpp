/*
 * Queries a game's punishment log from one form, either for the records (mode 0) or for their
 * number (mode 2). RunQuery sends one query for each checked punishment kind. The numbers come
 * back through a handler set in QueryInfoManager, which posts them to this window, where OnCount
 * adds them up. That handler may outlive the dialog, so it holds a shared CountSink instead of the
 * dialog, and the sink is unbound before the window or the object goes away.
 */
#include "querypunishlogdlg.h"

#include <cstdio>
#include <vector>

#include "GameApp.h"
#include "GameAppManager.h"
#include "PunishManager.h"
#include "Utility.h"
#include "dialogsetup.h"
#include "gamecommands.h"
#include "handlerowners.h"
#include "noticeplan.h"

namespace {

// The dialog whose sink is each game's punishment count callback now.
HandlerOwners g_counters;

// The leading decimal digits of `text` as a number; 0 when there are none.
int LeadingNumber(const std::string& text) {
  // Stops at the first character that is not a digit, so "30x" gives 30 and "-5" gives 0. The
  // limit is 2147483647 / 60 = 35791394: "35791395" comes back as 35791394, and 35791394 * 60 =
  // 2147483640 still fits an int.
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 0x7FFFFFFF / 60) return 0x7FFFFFFF / 60;  // no overflow of minutes times 60
  }
  return static_cast<int>(n);
}

}  // namespace

CQueryPunishLogDlg::CQueryPunishLogDlg(int gameId) : m_gameId(gameId), m_sink(std::make_shared<CountSink>()) {}

CQueryPunishLogDlg::~CQueryPunishLogDlg() {
  m_sink->Unbind();  // waits for a count being posted
  // The handler is removed only if this dialog's sink is still the registered one. A second dialog
  // for the same game may have put its own handler there, and that one has to stay.
  if (g_counters.Release(m_gameId, m_sink.get())) {
    if (GameApp* app = GetGameApp(m_gameId)) app->GetQueryInfoManager()->SetPunishCountHandler(nullptr);
  }
}

LRESULT CQueryPunishLogDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  // The sink can be bound only now, because it needs the window handle that counts are posted to.
  m_sink->Bind(this, m_hWnd);
  GameApp* app = GetGameApp(m_gameId);
  m_countries.Attach(GetDlgItem(IDC_QPUNISH_COUNTRY));
  if (app != nullptr)
    for (const auto& c : app->GetConfigManager()->GetCountries()) m_countries.AddString(c.second.c_str());
  m_kinds.SubclassWindow(GetDlgItem(IDC_QPUNISH_KINDS));
  for (const auto& kind : PunishManager::GetPunishTypes()) {
    const int item = m_kinds.AddString(kind.second.c_str(), false);
    // Remembers the punishment code under the item's list index, which is how KindOf finds it
    // again; the items must therefore keep their places. An item that could not be added gets no
    // entry.
    if (item >= 0) m_kindCodes[item] = kind.first;
  }
  m_servers.Attach(GetDlgItem(IDC_QPUNISH_SERVER));
  if (app != nullptr)
    for (const auto& zone : app->GetConfigManager()->GetElementObject()->GetZones())
      if (zone.isUse != 0) m_servers.AddString(TextFromField(zone.name, sizeof zone.name).c_str());
  SetPickerFormat(GetDlgItem(IDC_QPUNISH_START));
  SetPickerFormat(GetDlgItem(IDC_QPUNISH_END));
  m_minutes.SubclassWindow(GetDlgItem(IDC_QPUNISH_MINUTES));
  for (int i = 1; i <= kMaxMinutes; ++i) m_minutes.AddString(std::to_string(i).c_str());
  ::SetFocus(GetDlgItem(IDC_QPUNISH_PLAYER));
  m_baseTitle = GetWindowText();
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
  return FALSE;  // the focus is set
}

std::string CQueryPunishLogDlg::FieldText(int id) const {
  char text[256] = {};
  ::GetDlgItemTextA(m_hWnd, id, text, sizeof text);
  return text;
}

int CQueryPunishLogDlg::KindOf(int item) const {
  auto it = m_kindCodes.find(item);
  return it == m_kindCodes.end() ? -1 : it->second;
}

// Reads the whole form except the punishment kinds. m_operation stays at -1 here, and RunQuery
// overwrites it for each query.
PunishCondition CQueryPunishLogDlg::ReadCondition(int mode) {
  PunishCondition condition;
  condition.m_queryMode = mode;
  condition.m_gameId = m_gameId;
  condition.m_startTime = static_cast<DWORD>(PickerTime(GetDlgItem(IDC_QPUNISH_START)));
  condition.m_endTime = static_cast<DWORD>(PickerTime(GetDlgItem(IDC_QPUNISH_END)));
  condition.m_country = FieldText(IDC_QPUNISH_COUNTRY);
  condition.m_zone = FieldText(IDC_QPUNISH_SERVER);
  condition.m_playerName = FieldText(IDC_QPUNISH_PLAYER);
  condition.m_automatic = IsDlgButtonChecked(IDC_QPUNISH_AUTO) == BST_CHECKED;
  // With the automatic box checked, the fixed name replaces whatever stands in the GM field.
  condition.m_gmName = condition.m_automatic ? "自动" : FieldText(IDC_QPUNISH_GM);
  condition.m_reactionMinutes = LeadingNumber(FieldText(IDC_QPUNISH_MINUTES));
  condition.m_operation = -1;
  return condition;
}

// Sends the same condition once per checked kind, changing only m_operation: with kinds 3 and 7
// checked, two queries go out. With none checked, a single query goes out with m_operation -1.
void CQueryPunishLogDlg::RunQuery(int mode) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  QueryInfoManager* query = app->GetQueryInfoManager();
  PunishCondition condition = ReadCondition(mode);
  std::vector<int> kinds;
  for (int item = 0, n = m_kinds.GetCount(); item < n; ++item)
    if (m_kinds.GetCheck(item)) kinds.push_back(KindOf(item));
  if (kinds.empty()) kinds.push_back(-1);
  for (int kind : kinds) {
    condition.m_operation = kind;
    query->QueryPunishLog(condition);
  }
}

// Adds to the total instead of replacing it, because a count over several kinds arrives in parts:
// 12 and then 5 shows 17.
void CQueryPunishLogDlg::OnCount(int rows) {
  m_total += rows;
  char caption[64];
  std::snprintf(caption, sizeof caption, "共计%d条", m_total);
  SetDlgItemText(IDC_QPUNISH_COUNT, caption);
}

LRESULT CQueryPunishLogDlg::OnCountMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
  OnCount(static_cast<int>(wParam));
  return 0;
}

LRESULT CQueryPunishLogDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  m_sink->Unbind();  // no count is posted to a window that is going
  handled = FALSE;
  return 0;
}

LRESULT CQueryPunishLogDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  RunQuery(0);
  return 0;
}

// The order matters: the total is reset and the handler is in place before RunQuery sends
// anything, so no answer to this count can arrive without a receiver.
LRESULT CQueryPunishLogDlg::OnCountButton(WORD, WORD, HWND, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return 0;
  m_total = 0;
  g_counters.Set(m_gameId, m_sink.get());
  std::shared_ptr<CountSink> sink = m_sink;
  app->GetQueryInfoManager()->SetPunishCountHandler([sink](int rows) {
    // The lock keeps the window handle valid between the test and the post. PostMessage does not
    // wait for the window's thread, so holding the lock here cannot block on it, and the total is
    // changed only in the window's own message handler.
    std::lock_guard<std::mutex> lock(sink->lock);
    if (sink->wnd != nullptr) ::PostMessage(sink->wnd, WM_PUNISH_COUNT, static_cast<WPARAM>(rows), 0);
    return rows;
  });
  RunQuery(2);
  return 0;
}

LRESULT CQueryPunishLogDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(0);
  return 0;
}
