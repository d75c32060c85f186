/*
 * Collects a game, a time span and several names from one form and hands them to that game's
 * QueryInfoManager as a log query. The log kind picks the condition type, the query method and the
 * window title, so it has to be set before the window is created. One guide form is shared through
 * s_guideForm, which is filled only once the form has opened.
 */
#include "querychatlogdlg.h"

#include "GameApp.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "gamecommands.h"
#include "noticeplan.h"

namespace {

const std::size_t kMaxFieldBytes = 254;

// Text beyond kMaxFieldBytes is cut off; the extra byte holds the terminating zero. An empty field
// gives an empty string.
std::string FieldText(HWND dlg, int id) {
  char text[kMaxFieldBytes + 1] = {};
  ::GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

}  // namespace

CQueryRChatLogDlg* CQueryRChatLogDlg::s_guideForm = nullptr;

CQueryRChatLogDlg::CQueryRChatLogDlg(int gameId) : m_gameId(gameId) {}

CQueryRChatLogDlg::~CQueryRChatLogDlg() = default;

// Pass a newly made form, or null to show the one already in s_guideForm; one of the two must
// exist, because the pointer is used without a test. When opening fails, only a form passed in is
// deleted, and the slot keeps its earlier value.
CQueryRChatLogDlg* CQueryRChatLogDlg::ShowGuideForm(CQueryRChatLogDlg* made, int gameId) {
  CQueryRChatLogDlg* form = made != nullptr ? made : s_guideForm;
  form->SetLogKind(kGuides);
  if (!form->ShowDlg(true, nullptr)) {
    if (made != nullptr) delete made;  // its window never existed
    return nullptr;
  }
  if (made != nullptr) {
    s_guideForm = made;
    made->SetSlot(&s_guideForm);
  }
  form->SetGameId(gameId);
  return form;
}

void CQueryRChatLogDlg::SetGameId(int gameId) {
  m_gameId = gameId;
  // Before the window exists only the number is kept, and OnInitDialog builds the caption from it.
  // The caption always starts from m_baseTitle, so repeated calls do not pile up prefixes.
  if (m_hWnd != nullptr) SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
}

LRESULT CQueryRChatLogDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  if (GameApp* app = GetGameApp(m_gameId)) {
    HWND countries = GetDlgItem(IDC_QRCHAT_COUNTRY);
    for (const auto& c : app->GetConfigManager()->GetCountries())
      ::SendMessageA(countries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.second.c_str()));
    HWND servers = GetDlgItem(IDC_QRCHAT_SERVER);
    for (const auto& zone : app->GetConfigManager()->GetElementObject()->GetZones())
      if (zone.isUse != 0)
        ::SendMessageA(servers, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(TextFromField(zone.name, sizeof zone.name).c_str()));
  }
  SetPickerFormat(GetDlgItem(IDC_QRCHAT_START));
  SetPickerFormat(GetDlgItem(IDC_QRCHAT_END));
  m_baseTitle = m_kind == kConversations ? "R聊日志查询" : "玩家向导日志查询";
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
  return TRUE;
}

// Works for both condition types because they name these members alike; a new type needs the same
// members.
template <class C>
C CQueryRChatLogDlg::FormCondition() const {
  C condition;
  condition.m_gameId = m_gameId;
  condition.m_startTime = static_cast<DWORD>(PickerTime(GetDlgItem(IDC_QRCHAT_START)));
  condition.m_endTime = static_cast<DWORD>(PickerTime(GetDlgItem(IDC_QRCHAT_END)));
  condition.m_country = FieldText(m_hWnd, IDC_QRCHAT_COUNTRY);
  condition.m_zone = FieldText(m_hWnd, IDC_QRCHAT_SERVER);
  condition.m_gmName = FieldText(m_hWnd, IDC_QRCHAT_GM);
  condition.m_playerName = FieldText(m_hWnd, IDC_QRCHAT_PLAYER);
  return condition;
}

LRESULT CQueryRChatLogDlg::OnQuery(WORD, WORD, HWND, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return 0;
  std::string error;
  if (m_kind == kConversations) {
    ChatWithPlayerCondition condition = FormCondition<ChatWithPlayerCondition>();
    app->GetQueryInfoManager()->QueryGuideLogTo(condition, nullptr, &error);
  } else {
    PlayerGuideCondition condition = FormCondition<PlayerGuideCondition>();
    app->GetQueryInfoManager()->QueryGuideLog(condition, &error);
  }
  if (!error.empty()) ShowMessageBox(m_hWnd, error.c_str(), "", MB_OK);
  return 0;
}

LRESULT CQueryRChatLogDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(0);
  return 0;
}
