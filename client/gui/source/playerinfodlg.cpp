/*
 * Looks up a player's roles by account and lists them with server and online state. OnQuery
 * registers a handler and sends the query; answers are queued in the sink under its lock, and a
 * posted message makes OnRows move them into the list on the window's own thread. The handler
 * shares ownership of the sink, so a late answer still finds a valid lock after the dialog is
 * gone.
 */
#include "playerinfodlg.h"

#include <vector>

#include "GameApp.h"
#include "GameAppManager.h"
#include "QueryInfoManager.h"
#include "dialogsetup.h"
#include "gamecommands.h"
#include "processdialog.h"

namespace {

const char* const kColumns[] = {"角色名", "服务器", "状态"};
const int kWidths[] = {200, 200, 100};

}  // namespace

CPlayerInfoDlg* CPlayerInfoDlg::s_instance = nullptr;

CPlayerInfoDlg::CPlayerInfoDlg(int gameId) : m_gameId(gameId), m_sink(std::make_shared<Sink>()) {}

CPlayerInfoDlg::~CPlayerInfoDlg() {
  // Unbinding comes first so that a late answer finds no dialog. After OnDestroy the set of games
  // is already empty and the withdrawal does nothing.
  m_sink->Unbind();
  WithdrawHandlers();
}

CPlayerInfoDlg* CPlayerInfoDlg::Open(int gameId) { return ShowProcessDialogForGame(s_instance, gameId); }

LRESULT CPlayerInfoDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  OpenWithIcon(m_hWnd);
  m_list.SubclassWindow(GetDlgItem(IDC_PLAYERINFO_LIST));
  for (int i = 0; i < 3; ++i) m_list.InsertColumn(i, kColumns[i], LVCFMT_LEFT, kWidths[i]);
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  m_sink->Bind(this, m_hWnd);
  return TRUE;
}

LRESULT CPlayerInfoDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  m_sink->Unbind();
  WithdrawHandlers();
  handled = FALSE;
  return 0;
}

void CPlayerInfoDlg::WithdrawHandlers() {
  for (int gameId : m_handlerGames)
    if (GameApp* app = GetGameApp(gameId)) app->GetQueryInfoManager()->WithdrawRoleInfoHandler(m_sink.get());
  m_handlerGames.clear();
}

LRESULT CPlayerInfoDlg::OnQuery(WORD, WORD, HWND, BOOL&) {
  const std::string account = GetDlgItemText(IDC_PLAYERINFO_ACCOUNT);
  m_list.DeleteAllItems();
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    // Rows still waiting from the previous query must not turn up among the new ones.
    m_sink->rows.clear();
  }
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return 0;
  std::shared_ptr<Sink> sink = m_sink;
  app->GetQueryInfoManager()->SetRoleInfoHandler(
      [sink](bool online, const std::string& server, const std::string& role) {
        std::lock_guard<std::mutex> lock(sink->lock);
        if (sink->dlg != nullptr) sink->dlg->AddRole(online, server, role);
      },
      m_sink.get());
  m_handlerGames.insert(m_gameId);
  app->GetQueryInfoManager()->QueryPlayer(account, QueryInfoManager::e_queryRole);
  return 0;
}

// Called by the handler with the sink's lock held.
void CPlayerInfoDlg::AddRole(bool online, const std::string& server, const std::string& role) {
  m_sink->rows.push_back(Role{online, server, role});
  ::PostMessage(m_sink->wnd, WM_PLAYERINFO_ROWS, 0, 0);
}

LRESULT CPlayerInfoDlg::OnRows(UINT, WPARAM, LPARAM, BOOL&) {
  std::deque<Role> rows;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    // One pass takes all waiting rows, so messages posted for the later ones may find the queue
    // empty.
    rows.swap(m_sink->rows);
  }
  for (const Role& r : rows) {
    const std::vector<std::string> cells = {r.role, r.server, r.online ? "在线" : "不在线"};
    m_list.AddRow(cells, 0, true, -1, false);
  }
  return 0;
}

LRESULT CPlayerInfoDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  // The window is only hidden; its list contents and the registered handler stay until it is
  // destroyed.
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CPlayerInfoDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}
