/*
 * Runs the main window of the game manager client: it logs in, docks a bar that hosts a web page,
 * and turns clicks on page elements into tool windows. Startup creates the window, starts the
 * games, logs in and then either opens the first page or starts the launcher again and quits. A
 * click travels from OnWebEvent through HasRight to RunCommand, with the element's id serving as
 * both right and command name. Handlers registered with the games are remembered in members, so
 * that WithdrawHandlers can take them back before the window goes. CloseDialog is the single place
 * that ends the message loop.
 */
#include "KestroMainDlg.h"

#include <shellapi.h>

#include <cstring>
#include <vector>

#include "KestroCommand.h"
#include "ShellSeam.h"
#include "TxtLog.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "addfullscrnoticedlg.h"
#include "addimpnoticedlg.h"
#include "addnoticedlg.h"
#include "addshutdownnoticedlg.h"
#include "chatmonitordlg.h"
#include "gmcmddlg.h"
#include "gmmanagedlg.h"
#include "guidedlg.h"
#include "mailsystemdlg.h"
#include "modlessdlg.h"
#include "processdialog.h"
#include "punishdlg.h"
#include "querychatlogdlg.h"
#include "querynoticedlg.h"
#include "querypunishlogdlg.h"
#include "queryreportlogdlg.h"
#include "redeemmaildlg.h"
#include "reportblogdlg.h"
#include "reportmonitordlg.h"
#include "servergroupdlg.h"
#include "talkdlg.h"
#include "tempmanagerdlg.h"
#include "playerinfodlg.h"
#include "playeronlinemonitordlg.h"
#include "playeronlinequerydlg.h"
#include "serverstatedlg.h"
#include "uskin.h"
#include "wndkeylistener.h"

namespace {

const char kMainPage[] = "\\res\\main10019.htm";
const char kGreenSkin[] = "\\Skin\\skins\\DiyGreen.msstyles";
const char kVistaSkin[] = "\\Skin\\skins\\vista.msstyles";
const char kSkinFailed[] = "皮肤加载失败.";

// A copy of a password that is wiped when it goes.
class SecretCopy {
 public:
  explicit SecretCopy(const char* text) {
    const std::size_t n = text != nullptr ? std::strlen(text) : 0;
    // At most 63 characters are copied: a 64-character text is cut by one. The array starts
    // zeroed, so the last byte stays the terminator, and a null text leaves it empty.
    std::memcpy(m_text, text != nullptr ? text : "", n < sizeof(m_text) ? n : sizeof(m_text) - 1);
  }
  ~SecretCopy() { Wipe(); }
  // Not copyable, since a second copy would outlive the wipe of the first.
  SecretCopy(const SecretCopy&) = delete;
  SecretCopy& operator=(const SecretCopy&) = delete;
  const char* get() const { return m_text; }
  bool empty() const { return m_text[0] == '\0'; }
  // SecureZeroMemory is used because a plain memset before destruction may be optimised away.
  // Afterwards empty() is true, and wiping twice does no harm.
  void Wipe() { ::SecureZeroMemory(m_text, sizeof(m_text)); }

 private:
  char m_text[64] = {};
};

// The game manager's failure lines ("line \n" each) as one line for the
// launcher, which shows its text on one line.
std::string OneLine(const std::string& lines) {
  std::string out;
  std::size_t from = 0;
  while (from < lines.size()) {
    std::size_t end = lines.find('\n', from);
    if (end == std::string::npos) end = lines.size();
    // Trailing blanks and carriage returns are dropped and blank lines skipped, so "a \n \nb \n"
    // becomes "a b".
    std::size_t last = end;
    while (last > from && (lines[last - 1] == ' ' || lines[last - 1] == '\r')) --last;
    if (last > from) out += (out.empty() ? "" : " ") + lines.substr(from, last - from);
    from = end + 1;
  }
  return out;
}

bool IsKeyboardOrMouse(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

CKestroMainDlg::CKestroMainDlg(int gameId, GameAppManager& games) : m_games(games), m_gameId(gameId) {}

// Repeats the clean-up of CloseDialog for a dialog destroyed without it. After a normal close the
// handler flags are already reset and the window is gone, so little is left to do.
CKestroMainDlg::~CKestroMainDlg() {
  if (CMessageLoop* loop = _Module.GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
  WithdrawHandlers();
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// ---- start-up ----

void CKestroMainDlg::Startup(const char* account, const char* password, int) {
  const std::string user = account != nullptr ? account : "";
  SecretCopy secret(password);
  try {
    InitWindowAndGames();
    std::string error;
    bool accepted = false;
    // With an empty account or password no login is tried; accepted stays false and the launcher
    // starts with an empty text.
    if (!user.empty() && !secret.empty()) {
      m_games.Login(user.c_str(), secret.get());
      // The password is wiped as soon as Login returns; the later calls cover the paths on which
      // Login was skipped or threw.
      secret.Wipe();
      // The result decides whether the login counts as accepted; the text it fills in goes to the
      // launcher on refusal.
      accepted = m_games.GetLoginError(error);
    }
    secret.Wipe();
    if (!accepted) {
      StartLauncher(error);
      Quit();
      return;
    }
    OnLoginAccepted();
  } catch (const gui_exception& e) {
    secret.Wipe();
    TxtLogBase::Log(e.what(), 6);
    // The balloon needs the window's tray icon, so it is shown before Quit destroys the window.
    if (e.what()[0] != '\0') ShowBalloon(e.what());
    Quit();
  } catch (...) {
    secret.Wipe();
    Quit();
  }
}

void CKestroMainDlg::InitWindowAndGames() {
  // Create runs OnInitDialog before it returns, so that handler works with what m_games holds
  // before Run.
  if (Create(nullptr) == nullptr) {
    ShowMessageBox(nullptr, "Main dialog creation failed!\n", "", MB_OK);
    throw gui_exception("Main dialog creation failed!", 3);
  }
  // Set before Run, so that texts reported during the start already reach the balloon. The lambda
  // holds this, which is why m_listening makes WithdrawHandlers remove it.
  m_games.SetMsgListener([this](const std::string& text) { OnMsgText(text); });
  m_listening = true;
  std::string failures;
  if (!m_games.Run(failures)) {
    // Still fatal; the launcher comes back with the reason, so that the GM sees it.
    StartLauncher(OneLine(failures));
    throw gui_exception("GameAppManager::Run return false.\n", 3);
  }
  if (!AccelTable::Instance().Load(IDR_ACCEL_MAIN)) throw gui_exception("AccelTable loaded failed.\n", 1);
}

void CKestroMainDlg::StartLauncher(const std::string& error) {
  const std::string launcher = GetModuleDir() + "//login.exe";
  // The text goes along as the launcher's argument, which is why several failure lines are first
  // joined by OneLine.
  GetShellSeam().Execute(launcher.c_str(), error.c_str());
}

void CKestroMainDlg::OnLoginAccepted() {
  GameApp* game = Game();
  if (game != nullptr && HasRight("serverstate")) {
    Cmd::Kestro::t_GetServerListInfoGM request;
    if (NetClient* client = game->GetClient(1)) client->SendCmd(request);
    // An earlier post object is closed before it is replaced, so only the newest one can still
    // post to this window.
    if (m_tips) m_tips->Close();
    std::shared_ptr<TipTextPost> tips = std::make_shared<TipTextPost>(m_hWnd);
    m_tips = tips;
    // The subscriber holds its own shared reference to tips and not the dialog, so a call still
    // under way has a live object even when the dialog is being torn down. Its text arrives in
    // OnShowTipText through the message queue.
    game->GetServerManager()->SubscribeServerList([tips](const std::string& text) { tips->Post(text); });
    // Kept apart from m_gameId, which changes in OnSelectGame; the subscription must be withdrawn
    // from the game it was made on.
    m_noticeGameId = m_gameId;
  }
  if (game != nullptr) SetTooltipText(game->GetPrivilegeManager()->GetGmInfo().GetName().c_str());
  const std::vector<std::string> pages = m_games.GetConfig()->GetInterfaces();
  if (!pages.empty()) m_webCtrl.Navigate(GetModuleDir() + pages.front());
  // The window is shown only here, so a refused login never gets this far.
  ShowWindow(SW_SHOWNORMAL);
}

LRESULT CKestroMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  try {
    HINSTANCE res = _Module.GetResourceInstance();
    // LR_SHARED icons belong to the system and must not be destroyed here.
    HICON big = static_cast<HICON>(::LoadImage(res, MAKEINTRESOURCE(IDI_KESTRO), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), LR_SHARED));
    HICON small = static_cast<HICON>(::LoadImage(res, MAKEINTRESOURCE(IDI_KESTRO), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                 LR_SHARED));
    SetIcon(big, TRUE);
    SetIcon(small, FALSE);
    CMessageLoop* loop = _Module.GetMessageLoop();
    if (loop == nullptr) throw std::logic_error("pLoop != 0");
    // Both registrations hold a raw pointer to this dialog, so CloseDialog and the destructor
    // remove them.
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
    if (!m_webCtrl.Attach(GetDlgItem(IDC_MAIN_BROWSER), -1)) throw gui_exception("main web ctrl init failed.", 3);
    HWND selector = GetDlgItem(IDC_MAIN_GAMES);
    for (const auto& game : m_games.GetGames())
      ::SendMessageA(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(game.second.c_str()));
    ::SendMessageA(selector, CB_SETCURSEL, 0, 0);
    Init(appbar::kAllEdges, true, true);
    Dock(appbar::kTop);
    InstallIcon("please,waiting...", big, IDR_TRAY_MENU);
    if (GameApp* game = Game()) {
      HWND window = m_hWnd;
      // Captures the window handle and not this, and only posts: the page is reloaded later from
      // the window's own message handling, whichever thread the handler runs on.
      game->GetPrivilegeManager()->SetReloadPrivHandler([window] { ::PostMessageA(window, WM_RELOAD_MAIN_PAGE, 0, 0); });
      m_reloadGameId = m_gameId;
    }
    const std::string title = m_games.GetGameName(m_gameId);
    if (!title.empty()) SetWindowText(title.c_str());
    return TRUE;
  } catch (const std::exception& e) {
    TxtLogBase::Log(e.what(), 6);
  } catch (...) {
    TxtLogBase::Log("unkown error in kestrodlg::OnInitDialog\n", 6);
  }
  // Exceptions are logged and stopped here, because they must not pass through the system's window
  // procedure call.
  return FALSE;
}

// ---- the page ----

LRESULT CKestroMainDlg::OnWebEvent(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const WebCtrlEvent* event = reinterpret_cast<const WebCtrlEvent*>(lParam);
  if (event == nullptr) return 0;
  if (event->code == WEBCTRL_INITIALIZE) {
    InitPage();
  } else if (event->code == WEBCTRL_CLICK && event->element != nullptr) {
    BSTR id = nullptr;
    if (SUCCEEDED(event->element->get_id(&id)) && id != nullptr) {
      // The id is copied into a string first, because the BSTR is ours to free once get_id has
      // succeeded.
      const std::string name = FromPageText(id);
      ::SysFreeString(id);
      // The right is checked on each click, so making an element visible is not enough to run its
      // command.
      if (HasRight(name)) RunCommand(name);
    }
  }
  return 0;
}

void CKestroMainDlg::InitPage() {
  GameApp* game = Game();
  // Without a game the page is told a difference of 0.
  const int diff = game != nullptr ? game->GetTimeDiff() : 0;
  m_webCtrl.CallJScript("set_servertime", {std::to_string(diff)}, nullptr);
  ShowRightElements();
  const std::string skin = GetModuleDir() + kGreenSkin;
  // Here a nonzero result means failure, whereas in OnSkin USkinLoadSkin reports it with zero.
  if (USkinInit(nullptr, nullptr, skin.c_str()) != 0) MessageBox(kSkinFailed, "", MB_OK);
}

// Only switches elements on, one for each right held. An element that the page shows by itself is
// not hidden when the right is missing.
void CKestroMainDlg::ShowRightElements() {
  GameApp* game = Game();
  if (game == nullptr) return;
  for (const std::string& key : game->GetPrivilegeManager()->GetGmInfo().GetRights())
    m_webCtrl.SetElementVisible({key, true});
}

void CKestroMainDlg::ReloadMainPage() { m_webCtrl.Navigate(GetModuleDir() + kMainPage); }

LRESULT CKestroMainDlg::OnReloadMainPage(UINT, WPARAM, LPARAM, BOOL&) {
  // A reload request handled after CloseDialog is dropped, as the browser control went with the
  // window.
  if (!m_closed) ReloadMainPage();
  return 0;
}

// Without a game there are no rights, so every command is refused.
bool CKestroMainDlg::HasRight(const std::string& key) const {
  GameApp* game = Game();
  return game != nullptr && game->GetPrivilegeManager()->HasRight(key);
}

// ---- notices and texts ----

void CKestroMainDlg::OnMsgText(const std::string& text) { ShowBalloon(text.c_str()); }

LRESULT CKestroMainDlg::OnShowTipText(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (lParam == 0) return 0;
  // Take claims the text block that the subscriber queued, so it must be called once for each
  // message.
  ShowNotify(TipTextPost::Take(lParam), 0, 0);
  return 0;
}

bool CKestroMainDlg::ShowNotify(const std::string&, int, int) { return true; }

// ---- commands ----

LRESULT CKestroMainDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  // The close button only toggles the bar, like a double click on the tray icon; leaving the
  // program goes through OnOK or OnQuitPrompt.
  Toggle();
  return 0;
}

LRESULT CKestroMainDlg::OnTrayNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  if (LOWORD(lParam) == WM_LBUTTONDBLCLK) Toggle();
  bHandled = FALSE;  // the tray map sees it too
  return 0;
}

LRESULT CKestroMainDlg::OnToggleShow(WORD, WORD, HWND, BOOL&) {
  Toggle();
  return 0;
}

LRESULT CKestroMainDlg::OnInterfacePage(WORD, WORD id, HWND, BOOL&) {
  const std::vector<std::string> pages = m_games.GetConfig()->GetInterfaces();
  // ID_INTERFACE_PAGE1 + 2 opens pages[2]. An id below the first would wrap to a huge index and
  // fail the range check, as does one past the configured pages.
  const std::size_t index = static_cast<std::size_t>(id - ID_INTERFACE_PAGE1);
  if (index < pages.size()) m_webCtrl.Navigate(GetModuleDir() + pages[index]);
  return 0;
}

LRESULT CKestroMainDlg::OnSkin(WORD, WORD id, HWND, BOOL&) {
  const std::string skin = GetModuleDir() + (id == ID_SKIN_GREEN ? kGreenSkin : kVistaSkin);
  if (USkinLoadSkin(skin.c_str()) == 0) MessageBox(kSkinFailed, "", MB_OK);
  return 0;
}

LRESULT CKestroMainDlg::OnAbout(WORD, WORD, HWND, BOOL&) {
  CSimpleDialog<IDD_ABOUTBOX> about;
  about.DoModal(nullptr);
  return 0;
}

LRESULT CKestroMainDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  CloseDialog(IDOK);
  return 0;
}

LRESULT CKestroMainDlg::OnQuitPrompt(WORD, WORD id, HWND, BOOL&) {
  if (MessageBox("是否退出系统?", "", MB_OKCANCEL) == IDOK) CloseDialog(id);
  return 0;
}

LRESULT CKestroMainDlg::OnSelectGame(WORD, WORD, HWND, BOOL&) {
  HWND selector = GetDlgItem(IDC_MAIN_GAMES);
  char name[256] = {};
  ::GetWindowTextA(selector, name, sizeof(name));
  // Only m_gameId follows the selection. The server list subscription and the reload handler stay
  // with the game they were set on, under m_noticeGameId and m_reloadGameId.
  m_gameId = m_games.GetGameId(name);
  SetWindowText(name);
  ReloadMainPage();
  return 0;
}

// Opens the tool for a command name; an unknown name does nothing. The caller has already checked
// the right. A dialog made with new is deleted here only when its opening call returns false;
// after success it must not be touched here again. Most tools get the game selected at the time of
// the click, so a later change of m_gameId does not reach them through this call.
void CKestroMainDlg::RunCommand(const std::string& name) {
  if (name == "locallogmonitor") {
    std::string skin;
    m_games.GetConfig()->GetSkin(skin);
    GetShellSeam().Execute((GetModuleDir() + "\\Tessaly.exe").c_str(), skin.c_str());
  } else if (name == "corvath") {
    GetShellSeam().Execute((GetModuleDir() + "\\corvath\\corvath.exe").c_str(), nullptr);
  } else if (name == "quorvel") {
    GameApp* game = Game();
    if (game == nullptr) return;
    CQuorvelManager* quorvel = game->GetQuorvelManager();  // lives with its game for the process
    game->GetPrivilegeManager()->SetGmAttrHandler(quorvel->ShowHandlerFor(m_hWnd));
    quorvel->Show(true);
  } else if (name == "servergroup") {
    // One per process: it keeps the game of its first click.
    CServerGroupDlg::MainWindowEditor(m_gameId)->ShowDlg(true, nullptr);
  } else if (name == "regionmonitor" || name == "singlemonitor" || name == "automonitor") {
    // The choice dialog creates and shows the monitor's window.
    auto* monitor = new CChatMonitorDlg(m_gameId, 0, name == "automonitor" ? 1 : 0, name == "singlemonitor" ? 1 : 0);
    // Both flags above are 0 for regionmonitor; automonitor sets the first and singlemonitor the
    // second.
    if (!monitor->ChooseZones()) delete monitor;
  } else if (name == "chatwithplayer") {
    auto* talk = new CTalkDlg(m_gameId, TalkPagePath());
    if (!talk->StartChat(m_hWnd)) delete talk;  // no name: its window was never made
  } else if (name == "guideplayer") {
    auto* guide = new CPlayerGuideDlg(m_gameId);
    if (!guide->StartGuide(m_hWnd)) delete guide;
  } else if (name == "querychatwithplayer") {
    auto* form = new CQueryRChatLogDlg(m_gameId);
    form->SetLogKind(CQueryRChatLogDlg::kConversations);
    if (!form->ShowDlg(true, nullptr)) delete form;
  } else if (name == "queryguideplayer") {
    CQueryRChatLogDlg::OpenGuideForm(m_gameId);  // one per process, made again after it was closed
  } else if (name == "templatemanage") {
    ShowNewDialog<CTempManagerDlg>(m_gameId);
  } else if (name == "querypunish") {
    ShowNewDialog<CQueryPunishLogDlg>(m_gameId);
  } else if (name == "playerinfo") {
    CPlayerInfoDlg::Open(m_gameId);
  } else if (name == "playeronlinetip") {
    CPlayerOnlineMonitorDlg::Open(m_gameId);
  } else if (name == "playerfinder") {
    CPlayerOnlineQueryDlg::Open(m_gameId);
  } else if (name == "serverstate") {
    CServerStateDlg::Open(Game());
  } else if (name == "player_report") {
    // The report choice dialog creates and shows the monitor's window.
    auto* monitor = new CReportMonitorDlg(m_gameId);
    if (!monitor->ChooseZones()) delete monitor;
  } else if (name == "blog_report") {
    auto* blog = new CReportBlogDlg(m_gameId, 0);
    if (!blog->ShowServerChoice()) delete blog;
  } else if (name == "queryplayerreport" || name == "queryblogreport") {
    CQueryReportLogDlg::ShowForMainWindow(m_gameId, name == "queryblogreport");
  } else if (name == "punishplayer") {
    CPunishDlg::Open(m_gameId);
  } else if (name == "normalnotice") {
    ShowNewDialog<CAddNoticeDlg>(m_gameId);
  } else if (name == "importantnotice") {
    ShowNewDialog<CAddImpNoticeDlg>(m_gameId);
  } else if (name == "serverstopnotice") {
    ShowNewDialog<CAddShutdownNoticeDlg>(m_gameId);
  } else if (name == "fullscreennotice") {
    ShowNewDialog<CAddFullScrNoticeDlg>(m_gameId);
  } else if (name == "mailsystem") {
    CMailSystemDlg::OpenForGame(m_gameId);
  } else if (name == "querynotice") {
    ShowNewDialog<CQueryNoticeLogDlg>(m_gameId);
  } else if (name == "usermanage") {
    CGmManageDlg::Open(m_gameId);
  } else if (name == "rungmop") {
    CGmCmdDlg::Open(m_gameId);
  } else if (name == "redeemmail") {
    CRedeemMailDlg::Open(m_gameId);  // keeps the game of its first click
  }
}

LRESULT CKestroMainDlg::OnQuorvelShow(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  // wParam carries the game's id, so the message reaches the right game even if another has been
  // selected since; an id without a game is ignored.
  if (GameApp* game = m_games.GetGameApp(static_cast<int>(wParam))) game->GetQuorvelManager()->Show(lParam != 0);
  return 0;
}

// ---- keyboard and mouse ----

BOOL CKestroMainDlg::PreTranslateMessage(MSG* pMsg) {
  // Other messages are left alone, since IsDialogMessage is needed only for input.
  if (m_hWnd == nullptr || !IsKeyboardOrMouse(pMsg->message)) return FALSE;
  HWND focus = ::GetFocus();
  if (focus != nullptr && ::IsChild(m_hWnd, focus)) {
    // Climbs from the focus to the direct child of this dialog that contains it. IsChild has
    // confirmed that the dialog is an ancestor, so the climb ends there.
    HWND top = focus;
    while (::GetParent(top) != m_hWnd) top = ::GetParent(top);
    // That child, for instance the browser host, gets the first chance at the key. An answer of 1
    // means it used the message; otherwise the dialog's own Tab and Enter handling follows.
    if (::SendMessageA(top, WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(pMsg)) == 1) return TRUE;
  }
  return ::IsDialogMessageA(m_hWnd, pMsg);
}

// ---- close ----

void CKestroMainDlg::WithdrawHandlers() {
  // Each handler is withdrawn once and its marker reset, so CloseDialog and the destructor can
  // both call this.
  if (m_listening) {
    m_games.SetMsgListener(nullptr);
    m_listening = false;
  }
  if (m_noticeGameId != kNoGame) {
    // The game is looked up again by its id, so one that no longer exists is simply skipped.
    if (GameApp* game = m_games.GetGameApp(m_noticeGameId)) game->GetServerManager()->SubscribeServerList(nullptr);
    m_noticeGameId = kNoGame;
  }
  // A subscriber call under way posts nothing more; the queued notices' blocks are freed.
  if (m_tips) m_tips->Close();
  if (m_reloadGameId != kNoGame) {
    if (GameApp* game = m_games.GetGameApp(m_reloadGameId)) game->GetPrivilegeManager()->SetReloadPrivHandler(nullptr);
    m_reloadGameId = kNoGame;
  }
}

// The order matters: the loop and the games must stop calling this dialog before the game is
// disconnected, the tool windows are told to close and the window is destroyed. Quitting the loop
// comes last.
void CKestroMainDlg::CloseDialog(int exitCode) {
  if (CMessageLoop* loop = _Module.GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
  WithdrawHandlers();
  if (GameApp* game = Game()) {
    game->GetQuorvelManager()->Show(false);
    game->Disconnect();
  }
  SendCloseAllToModelessWindows();
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_closed = true;
  ::PostQuitMessage(exitCode);
}

// The way out when Startup fails or the login is refused. The skin library is released after the
// windows are gone.
void CKestroMainDlg::Quit() {
  CloseDialog(0);
  USkinExit();
}
