// CKestroMainDlg: the client's main window. A dialog (template 129) whose
// browser control (1002) shows the GM's menu page and whose selector (1143)
// picks the game the menu works on. It docks as an auto-hide bar at the top
// edge, sits in the tray and slides to it; it connects every game, logs in
// and hands a refused login, or games it could not connect, back to the
// launcher (login.exe); its close ends the message loop with the exit code
// of the client.
//
// Threads: the user-interface thread, which owns the window and the message
// loop. The server-notice and privilege-reload callbacks run on network
// dispatch threads and only post to the window; game-manager texts reach
// the tray icon on the user-interface thread (the manager posts them there).
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "AppBarWrapper.h"
#include "GameAppManager.h"
#include "SlideBehavior.h"
#include "TrayIconImpl.h"
#include "atlwtl/dialogimpl.h"
#include "atlwtl/messageloop.h"
#include "iewrapper.h"
#include "resource.h"
#include "tiptextpost.h"

// Posted by the privilege-reload callback: the window reloads its page.
#define WM_RELOAD_MAIN_PAGE (WM_APP + 105)

// A failure of the main window's start-up; code 3 for creation failures, 1
// for the accelerator table.
class gui_exception : public std::runtime_error {
 public:
  gui_exception(const std::string& text, int code) : std::runtime_error(text), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

class CKestroMainDlg : public CAxDialogImpl<CKestroMainDlg>,
                       public CMessageFilter,
                       public CIdleHandler,
                       public CTrayIconImpl<CKestroMainDlg>,
                       public CAppBarWrapper<CKestroMainDlg>,
                       public CSlideBehavior<CKestroMainDlg> {
 public:
  enum { IDD = IDD_KESTRO_MAIN };

  // `games`: the games the window connects and works on (not owned; the
  // client's is GameAppManager::Instance()). No window yet.
  CKestroMainDlg(int gameId, GameAppManager& games);
  ~CKestroMainDlg() override;
  CKestroMainDlg(const CKestroMainDlg&) = delete;
  CKestroMainDlg& operator=(const CKestroMainDlg&) = delete;

  // Creates the window, connects, logs in and shows the window; on a refused
  // login starts the launcher with the error text and quits. Handles its own
  // failures. The password copy is wiped once the login was sent or given up.
  void Startup(const char* account, const char* password, int show);
  // Withdraws the window's handlers, closes the customer-service panel,
  // disconnects the current game, closes the modeless dialogs, destroys the
  // window and ends the message loop with `exitCode`.
  void CloseDialog(int exitCode);
  // CloseDialog(0), then the skin library stops.
  void Quit();
  // The notification hook: shows nothing; true.
  virtual bool ShowNotify(const std::string& text, int, int);
  // The page command dispatcher: runs the command of that name.
  void RunCommand(const std::string& name);
  // Navigates to the menu page "\res\main10019.htm".
  void ReloadMainPage();

  int GetGameId() const { return m_gameId; }
  bool IsClosed() const { return m_closed; }

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnIdle() override { return FALSE; }

  BEGIN_MSG_MAP(CKestroMainDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_WEBCTRL_EVENT, OnWebEvent)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_SHOW_TIP_TEXT, OnShowTipText)
    MESSAGE_HANDLER(WM_TRAYICON_NOTIFY, OnTrayNotify)
    MESSAGE_HANDLER(WM_RELOAD_MAIN_PAGE, OnReloadMainPage)
    MESSAGE_HANDLER(CQuorvelManager::WM_QUORVEL_SHOW, OnQuorvelShow)
    COMMAND_ID_HANDLER(ID_MAIN_NOOP, OnNoop)
    COMMAND_RANGE_HANDLER(ID_INTERFACE_PAGE1, ID_INTERFACE_PAGE3, OnInterfacePage)
    COMMAND_RANGE_HANDLER(ID_SKIN_GREEN, ID_SKIN_VISTA, OnSkin)
    COMMAND_ID_HANDLER(ID_APP_ABOUT, OnAbout)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnQuitPrompt)
    COMMAND_ID_HANDLER(ID_TOGGLE_SHOW, OnToggleShow)
    COMMAND_ID_HANDLER(ID_QUIT_PROMPT, OnQuitPrompt)
    COMMAND_HANDLER(IDC_MAIN_GAMES, CBN_SELCHANGE, OnSelectGame)
    CHAIN_MSG_MAP(CTrayIconImpl<CKestroMainDlg>)
    CHAIN_MSG_MAP(CAppBarWrapper<CKestroMainDlg>)
  END_MSG_MAP()

  // The browser wrapper of control 1002 (tests put a recording page in it
  // before Startup).
  CWebCtrlWrapper m_webCtrl;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnWebEvent(UINT, WPARAM, LPARAM lParam, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnShowTipText(UINT, WPARAM, LPARAM lParam, BOOL&);
  LRESULT OnTrayNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled);
  LRESULT OnReloadMainPage(UINT, WPARAM, LPARAM, BOOL&);
  // A GM-attribute reply's show of the customer-service panel (wParam the game).
  LRESULT OnQuorvelShow(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
  LRESULT OnNoop(WORD, WORD, HWND, BOOL&) { return 0; }
  LRESULT OnInterfacePage(WORD, WORD id, HWND, BOOL&);
  LRESULT OnSkin(WORD, WORD id, HWND, BOOL&);
  LRESULT OnAbout(WORD, WORD, HWND, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnQuitPrompt(WORD, WORD id, HWND, BOOL&);
  LRESULT OnToggleShow(WORD, WORD, HWND, BOOL&);
  LRESULT OnSelectGame(WORD, WORD, HWND, BOOL&);

  // Creates the window, sets the listener, connects the games and loads the
  // accelerators; throws gui_exception (when no game connected, after it
  // started the launcher with the games' failure lines).
  void InitWindowAndGames();
  // After an accepted login: server states, tooltip, first page, shown.
  void OnLoginAccepted();
  // Starts "<dir>//login.exe" with the error text as its parameters.
  void StartLauncher(const std::string& error);
  // The page's OnInitialize: server time, the GM's elements, the skin.
  void InitPage();
  void ShowRightElements();
  void OnMsgText(const std::string& text);
  // Withdraws the listener, the server-notice subscription and the
  // privilege-reload handler (each once).
  void WithdrawHandlers();
  GameApp* Game() const { return m_games.GetGameApp(m_gameId); }
  bool HasRight(const std::string& key) const;


  GameAppManager& m_games;  // not owned
  int m_gameId;
  static const int kNoGame = -1;
  int m_noticeGameId = kNoGame;  // the game whose server notices reach the window
  int m_reloadGameId = kNoGame;  // the game whose privilege reloads reach the window
  // Server notices to the window; closed (its queued blocks freed) when the
  // handlers are withdrawn. Shared with the subscriber on the dispatch thread.
  std::shared_ptr<TipTextPost> m_tips;
  bool m_listening = false;  // the window is the game manager's listener
  bool m_closed = false;
};
