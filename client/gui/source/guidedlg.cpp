/*
 * Lets a GM send guidance messages to one player at a time. Choosing a player starts an online
 * query; its handler queues the answer in the shared sink and posts WM_GUIDE_ONLINE, and the
 * window's thread then stores the player's zone in m_zones. OnSend() takes the zone from there to
 * address the message. Templates from the game's element data can be copied into the text box by a
 * click.
 */
#include "guidedlg.h"

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "addplayerdlg.h"
#include "atlwtl/messagebox.h"
#include "punishkeysetdlg.h"

using Cmd::Kestro::t_Guide_Kestro;

namespace {

// The first `maxBytes` bytes of `text`, cut on a character boundary.
std::string Cut(const std::string& text, std::size_t maxBytes) {
  return text.substr(0, FitAnsi(text.data(), text.size(), maxBytes));
}

// Asks a player name with the modal name dialog on the active window; empty
// on Cancel or an empty name.
std::string AskPlayer(std::uint8_t showPattern) {
  CAddPlayerDlg ask(showPattern);
  if (ask.DoModal(::GetActiveWindow()) != IDOK) return std::string();
  return ask.m_name;
}

}  // namespace

// The sink is shared with the query handler, which may outlive this dialog.
CPlayerGuideDlg::CPlayerGuideDlg(int gameId)
    : m_gameId(gameId), m_send(GameCommandSender(gameId)), m_sink(std::make_shared<Sink>()) {}

CPlayerGuideDlg::~CPlayerGuideDlg() { WithdrawOnline(); }

bool CPlayerGuideDlg::StartGuide(HWND) {
  const std::string player = AskPlayer(0);
  if (player.empty()) return false;
  return OpenFor(player);
}

// The window has to exist first, because AskOnline() writes the name into it and the answer
// arrives as a window message.
bool CPlayerGuideDlg::OpenFor(const std::string& player) {
  if (!ShowDlg(true, nullptr)) return false;
  AskOnline(player);
  return true;
}

void CPlayerGuideDlg::AskOnline(const std::string& player) {
  m_player = player;
  SetDlgItemText(IDC_GUIDE_PLAYER, m_player.c_str());
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  // Registered before the query goes out, so a quick answer cannot be missed.
  app->GetQueryInfoManager()->SetUserOnlineHandler(Sink::Handler(m_sink, WM_GUIDE_ONLINE), m_sink.get());
  app->GetQueryInfoManager()->QueryPlayer(m_player, QueryInfoManager::e_queryOnline);
}

void CPlayerGuideDlg::WithdrawOnline() {
  m_sink->Unbind();  // waits for a handler that is queueing now
  if (GameApp* app = GetGameApp(m_gameId)) app->GetQueryInfoManager()->WithdrawUserOnlineHandler(m_sink.get());
}

LRESULT CPlayerGuideDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  OpenWithIcon(m_hWnd);
  // Until this binding the sink has no window to post to.
  m_sink->Bind(this, m_hWnd);
  FillTemplates();
  ::SetFocus(GetDlgItem(IDC_GUIDE_TEXT));
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  return FALSE;  // the focus is set
}

void CPlayerGuideDlg::FillTemplates() {
  m_templates.SubclassWindow(GetDlgItem(IDC_GUIDE_TEMPLATES));
  m_text.SubclassWindow(GetDlgItem(IDC_GUIDE_TEXT));
  // The list uses these images without owning them, so the member keeps them alive.
  m_images = SetListIcon(m_templates, IDI_CHAT_PLAIN, false);
  m_templates.SetFullRowSelect(true);
  m_templates.SetGridLines(true);
  m_templates.InsertColumn(0, "模板", LVCFMT_LEFT, 450);
  if (GameApp* app = GetGameApp(m_gameId)) {
    int row = 0;
    for (const std::string& word : app->GetConfigManager()->GetElementObject()->GetData().GetUsualWords())
      m_templates.InsertItem(row++, word.c_str());
  }
  SizeColumnsToContents(m_templates);
}

// ---- the player ----

LRESULT CPlayerGuideDlg::OnOnlineMessage(UINT, WPARAM, LPARAM, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  // One message may deliver several answers, or none if an earlier one took them all.
  for (const OnlineAnswer& a : m_sink->Take()) {
    const std::string& player = a.player;
    if (!a.online) {
      ShowMessageBox(m_hWnd, (player + "不在线.").c_str(), "", MB_OK);
      // The handler stays registered after an offline answer; an online answer withdraws it below.
      continue;
    }
    if (app == nullptr) continue;
    // Stored under the answer's name and not m_player, which may have changed since the query.
    m_zones[player] = app->GetConfigManager()->GetElementObject()->GetZoneByName(a.server, true).zone;
    app->GetQueryInfoManager()->WithdrawUserOnlineHandler(m_sink.get());
  }
  return 0;
}

// Gives a zone with id 0 while no online answer has come for the player.
GameZone_t CPlayerGuideDlg::ZoneOf(const std::string& player) const {
  auto it = m_zones.find(player);
  if (it != m_zones.end()) return it->second;
  GameZone_t none;
  none.id = 0;
  return none;
}

LRESULT CPlayerGuideDlg::OnOtherPlayer(WORD, WORD, HWND, BOOL&) {
  const std::string player = AskPlayer(1);  // the pattern box is shown, its state not used
  if (!player.empty()) AskOnline(player);
  return 0;
}

// ---- templates and sending ----

LRESULT CPlayerGuideDlg::OnTemplateClick(int, LPNMHDR hdr, BOOL&) {
  const int row = reinterpret_cast<const NMITEMACTIVATE*>(hdr)->iItem;
  if (row < 0) return 0;
  SetDlgItemText(IDC_GUIDE_TEXT, Cut(m_templates.GetItemText(row, 0), kMaxTextBytes).c_str());
  return 0;
}

LRESULT CPlayerGuideDlg::OnSend(WORD, WORD, HWND, BOOL&) {
  // Cut again here, as the box may hold typed text that did not pass through a template click.
  const std::string text = Cut(GetDlgItemText(IDC_GUIDE_TEXT), kMaxTextBytes);
  if (text.empty()) return 0;
  t_Guide_Kestro cmd;
  cmd.zone = ZoneOf(m_player);
  cmd.country = 0;
  cmd.mapID = 0;
  CopyTextToField(cmd.content, sizeof cmd.content, text);
  CopyTextToField(cmd.gmName, sizeof cmd.gmName, GameGmName(m_gameId));
  CopyTextToField(cmd.userName, sizeof cmd.userName, m_player);
  // The text is cleared only after a successful send, so a failed one can be repeated.
  if (m_send && m_send(&cmd, sizeof cmd)) SetDlgItemText(IDC_GUIDE_TEXT, "");
  ::SetFocus(GetDlgItem(IDC_GUIDE_TEXT));
  return 0;
}

LRESULT CPlayerGuideDlg::OnClose(WORD, WORD, HWND, BOOL&) {
  // Forgets the zone, so the next conversation with this player depends on a fresh answer.
  m_zones.erase(m_player);
  WithdrawOnline();
  CloseDialog(0);
  return 0;
}
