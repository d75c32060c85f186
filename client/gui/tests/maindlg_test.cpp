// The main window over scripted relays on loopback: start-up with its login
// answers, the page events raised through the browser wrapper as a page
// would (a recording page in place of the document), the commands of its
// menu and message map, the notices and reloads that arrive on dispatch
// threads, and the close.
#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClientCommand.h"
#include "GameAppManager.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "KestroMainDlg.h"
#include "TxtLog.h"
#include "Utility.h"
#include "dialogharness.h"
#include "dsockclass.h"
#include "lifetimecanary.h"
#include "gmcmddlg.h"
#include "gmmanagedlg.h"
#include "mailsystemdlg.h"
#include "modalscript.h"
#include "modlessdlg.h"
#include "punishdlg.h"
#include "querychatlogdlg.h"
#include "queryreportlogdlg.h"
#include "recordingpage.h"
#include "recordingshell.h"
#include "redeemmaildlg.h"
#include "relaypeer.h"
#include "servergroupdlg.h"
#include "playerinfodlg.h"
#include "playeronlinemonitordlg.h"
#include "playeronlinequerydlg.h"
#include "serverstatedlg.h"
#include "testelement.h"
#include "uskin.h"

using namespace kestro::testing;

namespace {

// A main window that records the notices it is given.
class CTestMainDlg : public CKestroMainDlg {
 public:
  using CKestroMainDlg::CKestroMainDlg;
  bool ShowNotify(const std::string& text, int, int) override {
    notices.push_back(text);
    noticeThreads.push_back(::GetCurrentThreadId());
    return true;
  }
  std::vector<std::string> notices;
  std::vector<DWORD> noticeThreads;
};

// A window of the modeless list that records the close-all message.
LRESULT CALLBACK ModelessProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CLOSE_ALL_MODELESS) ::SetPropA(h, "closed", reinterpret_cast<HANDLE>(1));
  return ::DefWindowProcA(h, msg, w, l);
}

// The 31 commands of the menu page, in the order of the dispatcher's table.
const char* const kCommands[] = {
    "regionmonitor", "singlemonitor", "automonitor", "playerfinder", "playeronlinetip", "chatwithplayer",
    "guideplayer", "player_report", "blog_report", "punishplayer", "normalnotice", "importantnotice",
    "serverstopnotice", "fullscreennotice", "mailsystem", "querynotice", "querypunish", "queryplayerreport",
    "queryblogreport", "querychatwithplayer", "queryguideplayer", "playerinfo", "locallogmonitor", "corvath",
    "usermanage", "rungmop", "templatemanage", "servergroup", "serverstate", "quorvel", "redeemmail"};

// The rights text "a&b&..." of these keys.
std::string Rights(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) text += (text.empty() ? "" : "&") + key;
  return text;
}

// The name with its first letter upper case: a right the GM may hold that
// names no command.
std::string OtherCase(const std::string& name) {
  std::string other = name;
  other[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(other[0])));
  return other;
}

// The visible top-level windows of this thread.
std::set<HWND> VisibleWindows() {
  std::set<HWND> found;
  ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND w, LPARAM out) {
    if (::IsWindowVisible(w)) reinterpret_cast<std::set<HWND>*>(out)->insert(w);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The windows visible now that were not in `before`, with their titles.
std::vector<std::pair<HWND, std::string>> NewWindows(const std::set<HWND>& before) {
  std::vector<std::pair<HWND, std::string>> found;
  for (HWND w : VisibleWindows())
    if (before.count(w) == 0) found.emplace_back(w, WindowText(w));
  return found;
}

// The first of them whose title contains `part`; null when none does.
HWND NewWindowWith(const std::set<HWND>& before, const std::string& part) {
  for (const auto& w : NewWindows(before))
    if (w.second.find(part) != std::string::npos) return w.first;
  return nullptr;
}

std::string Titles(const std::set<HWND>& before) {
  std::string text;
  for (const auto& w : NewWindows(before)) text += "[" + w.second + "]";
  return text;
}

// The player-name dialog of the talk and guide commands, answered with
// `name` (empty: cancelled).
void AnswerPlayerName(const std::string& name) {
  ModalScript::Start({{"输入玩家名", [name](HWND d) {
                         if (name.empty()) {
                           Press(d, IDCANCEL);
                           return;
                         }
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, name.c_str());
                         Press(d, IDOK);
                       }}});
}

std::string Skin() {
  char name[64] = {};
  return USkinGetCurrent(name, sizeof name) ? name : "";
}

class MainDlgTest : public DialogTest {
 protected:
  static void SetUpTestSuite() { SocketInit::Instance(); }

  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    USkinExit();
  }
  void TearDown() override {
    dlg.reset();
    games.reset();  // closes every client: every network thread ends
    relays.clear();
    EXPECT_EQ(NetThread::LiveCount(), 0);
    EXPECT_TRUE(ResetStopEventForTesting());
    DialogTest::TearDown();
    ::OleUninitialize();
    for (const char* f : {"\\login.done", "\\login.args", "\\corvath\\corvath.done", "\\tessaly.done", "\\tessaly.args"})
      ::DeleteFileA((GetModuleDir() + f).c_str());
  }

  // The games (id, name) with their scripts and `interfaces` entries in
  // config.xml; the window of the first game, its page a recording page.
  void Make(const std::vector<std::pair<int, std::string>>& ids, const std::vector<ScriptedGame::Script>& scripts,
            const std::vector<std::string>& interfaces = {"\\res\\main10019.htm"}) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      relays.emplace_back(new ScriptedGame(scripts[i]));
      files.push_back(GameFile(relays.back()->CommPort(), relays.back()->ChatPort()));
    }
    MakeWithFiles(ids, files, interfaces);
  }
  // The same with these game files (one per game).
  void MakeWithFiles(const std::vector<std::pair<int, std::string>>& ids, const std::vector<std::string>& files,
                     const std::vector<std::string>& interfaces = {"\\res\\main10019.htm"}) {
    const std::string dir = TempDir();
    for (std::size_t i = 0; i < ids.size(); ++i)
      WriteText(GameAppManager::GameFilePath(dir, ids[i].first, ids[i].second), files[i]);
    std::string extra = configExtra;
    if (!interfaces.empty()) {
      extra += " <interface>\n";
      for (const std::string& page : interfaces) extra += "  <page>" + page + "</page>\n";
      extra += " </interface>\n <skin>green</skin>\n";
    }
    WriteText(dir + "\\config.xml", ConfigXml(ids, extra));
    games.reset(new GameAppManager);
    games->SetGameDir(dir);
    ASSERT_TRUE(games->Init((dir + "\\config.xml").c_str()));
    dlg.reset(new CTestMainDlg(games->GetDefaultGameId(), *games));
    auto recording = std::make_unique<RecordingPage>();
    page = recording.get();
    page->DefineFunction("set_servertime");
    for (const char* id :
         {"serverstate", "corvath", "quorvel", "locallogmonitor", "punishplayer", "servergroup", "templatemanage"})
      page->AddElement(TestElementCreate(AnsiToWide(id).c_str()));
    dlg->m_webCtrl.SetPage(std::move(recording));
  }

  void Start(const char* user = "gm01", const char* password = "secret") {
    dlg->Startup(user, password, SW_SHOWNORMAL);
    ui.PumpPending();
  }

  // The page's call of window.external.<name>(), or with one object: the
  // element `elementId` (null: no object) when `withObject`.
  void PageCall(const wchar_t* name, bool withObject = false, const char* elementId = nullptr) {
    IDispatch* external = &dlg->m_webCtrl;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
    IHTMLElement* element = nullptr;
    if (elementId != nullptr) {
      ASSERT_TRUE(page->GetElement(AnsiToWide(elementId), &element));
    }
    VARIANT arg;
    arg.vt = VT_DISPATCH;
    arg.pdispVal = element;
    DISPPARAMS params{withObject ? &arg : nullptr, nullptr, withObject ? 1u : 0u, 0};
    VARIANT result;
    ::VariantInit(&result);
    EXPECT_EQ(external->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    ::VariantClear(&result);
    if (element != nullptr) element->Release();
  }
  void Click(const char* elementId) { PageCall(L"OnClick", true, elementId); }

  std::string Display(const char* id) {
    IHTMLElement* element = nullptr;
    if (!page->GetElement(AnsiToWide(id), &element) || element == nullptr) return "<none>";
    std::string display = WideToAnsi(TestElementDisplay(element));
    element->Release();
    return display;
  }

  // Adds page elements with these ids, where the page has none yet.
  void AddElements(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      IHTMLElement* element = nullptr;
      if (page->GetElement(AnsiToWide(id), &element) && element != nullptr) {
        element->Release();
        continue;
      }
      page->AddElement(TestElementCreate(AnsiToWide(id).c_str()));
    }
  }
  // Switches the selector to the game at `index`; its id.
  int SwitchGame(int index) {
    SelectCombo(dlg->m_hWnd, IDC_MAIN_GAMES, index);
    return dlg->GetGameId();
  }
  // The live modeless dialogs (each is a filter of the message loop) and
  // the main window.
  size_t LiveFilters() { return ui.Loop().FilterCount(); }

  std::string Title() { return WindowText(dlg->m_hWnd); }

  // Waits for the login.exe stand-in beside this program; its parameters.
  std::string LauncherArgs() {
    const std::string dir = GetModuleDir();
    if (!WaitUntil([&] { return ::GetFileAttributesA((dir + "\\login.done").c_str()) != INVALID_FILE_ATTRIBUTES; },
                   10000))
      return "<not started>";
    return ReadText(dir + "\\login.args");
  }
  static std::string ReadText(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[512];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }

  // The text log's lines written so far.
  static std::string LogText() { return ReadText(WideToAnsi(TxtLogBase::Instance().GetPath())); }
  // Whether the launcher was started (among the programs started after the
  // first `from`).
  bool LauncherStarted(std::size_t from = 0) {
    const std::vector<RecordingShell::Started> programs = shell.Programs();
    for (std::size_t i = from; i < programs.size(); ++i)
      if (programs[i].file.find("login.exe") != std::string::npos) return true;
    return false;
  }

  std::string configExtra;  // config.xml elements before the interface pages
  RecordingShell shell;
  std::vector<std::unique_ptr<ScriptedGame>> relays;
  std::unique_ptr<GameAppManager> games;
  std::unique_ptr<CTestMainDlg> dlg;
  RecordingPage* page = nullptr;  // owned by the window's browser wrapper
};

TEST_F(MainDlgTest, AcceptedLoginShowsTheWindowWithTheGmNameAndTheFirstPage) {
  struct Case {
    std::string rights;
    bool serverList;
  } cases[] = {{"serverstate&corvath", true}, {"corvath", false}};
  for (const Case& c : cases) {
    Make({{7, "青岚纪元"}}, {ScriptedGame::Script{1, "管理员", c.rights}}, {"\\res\\main10019.htm", "\\res\\mainlist.htm"});
    Start();
      EXPECT_TRUE(::IsWindowVisible(dlg->m_hWnd)) << c.rights;
    EXPECT_EQ(Title(), "青岚纪元");
    const std::vector<std::string> tips = shell.Texts(NIF_TIP);
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.front(), "please,waiting...");
    EXPECT_EQ(tips.back(), "管理员");
    ASSERT_FALSE(page->navigations.empty());
    EXPECT_EQ(page->navigations.front(), GetModuleDir() + "\\res\\main10019.htm");
    const bool asked = !relays[0]->WaitForCmd(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_GET_SERVER_LIST_GM,
                                              c.serverList ? 5000 : 500).empty();
    EXPECT_EQ(asked, c.serverList) << c.rights;
    // Docked at the top edge.
    RECT rc{};
    ::GetWindowRect(dlg->m_hWnd, &rc);
    EXPECT_EQ(rc.top, 0);
    dlg->CloseDialog(IDOK);
    ui.PumpPending();
    TearDown();
    SetUp();
  }
}

TEST_F(MainDlgTest, RefusedOrUnsentLoginStartsTheLauncherAndNeverShowsTheWindow) {
  struct Case {
    const char* what;
    std::vector<int> rets;
    const char* password;
    std::string text;
    bool sent;
  } cases[] = {
      {"second game accepts", {2, 1}, "secret", "青岚用户名错误...", true},
      {"password refused", {0, 1}, "secret", "青岚密码错误...", true},
      {"empty password", {1, 1}, "", "", false},
  };
  for (const Case& c : cases) {
    Make({{7, "青岚"}, {9, "远帆"}}, {ScriptedGame::Script{c.rets[0]}, ScriptedGame::Script{c.rets[1]}});
    Start("gm01", c.password);
    EXPECT_FALSE(::IsWindowVisible(dlg->m_hWnd)) << c.what;
    EXPECT_TRUE(dlg->IsClosed()) << c.what;
    EXPECT_EQ(LauncherArgs(), c.text) << c.what;
    EXPECT_EQ(relays[0]->AuthSeen(), c.sent) << c.what;
    ui.PumpPending();  // takes the quit message
    EXPECT_EQ(ui.quitCode(), 0) << c.what;
    TearDown();
    SetUp();
  }
}

// A resource library of this test's folder in place of the client's while
// it lives.
class ResourceLibrary {
 public:
  explicit ResourceLibrary(const char* name) : m_module(::LoadLibraryA((GetModuleDir() + "\\" + name).c_str())) {
    EXPECT_NE(m_module, nullptr) << name;
    if (m_module != nullptr) m_previous = _Module.SetResourceInstance(m_module);
  }
  ~ResourceLibrary() {
    if (m_module == nullptr) return;
    _Module.SetResourceInstance(m_previous);
    ::FreeLibrary(m_module);
  }
  ResourceLibrary(const ResourceLibrary&) = delete;
  ResourceLibrary& operator=(const ResourceLibrary&) = delete;

 private:
  HMODULE m_module;
  HINSTANCE m_previous = nullptr;
};

// No game connected or no accelerator table: the line is logged and shown as
// a balloon, no login is sent, the window never shows and the loop ends with
// 0. Games that could not be connected bring the launcher back with their
// failure lines on one line, so that the GM sees why the client ended.
TEST_F(MainDlgTest, StartUpFailuresEndWithZeroAndUnreachableGamesBringTheLauncherBackWithTheirLines) {
  struct Case {
    const char* what;
    const char* library;  // null: the client's
    std::vector<std::pair<int, std::string>> unreachable;  // none: one game that answers
    std::string line;
    const char* launcher;  // its parameters; null: not started
  } cases[] = {
      {"no game connected", nullptr, {{7, "Dravine"}}, "GameAppManager::Run return false.\n",
       "# 连接 [Dravine][7] Halvern失败!"},
      {"two games, none connected", nullptr, {{7, "Dravine"}, {9, "远帆"}}, "GameAppManager::Run return false.\n",
       "# 连接 [Dravine][7] Halvern失败! # 连接 [远帆][9] Halvern失败!"},
      {"no accelerator table", "maindlg_noaccel.dll", {}, "AccelTable loaded failed.\n", nullptr},
  };
  configExtra = " <dump>6</dump>\n";  // the start-up lines are logged
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::unique_ptr<ResourceLibrary> library(c.library != nullptr ? new ResourceLibrary(c.library) : nullptr);
      if (c.unreachable.empty())
        Make({{7, "Dravine"}}, {ScriptedGame::Script{1, "管理员", "corvath"}});
      else
        MakeWithFiles(c.unreachable, std::vector<std::string>(c.unreachable.size(), GameFile(0, 0)));  // no port
      const std::size_t logged = LogText().size();
      const std::size_t started = shell.Programs().size();
      Start();
      EXPECT_TRUE(dlg->IsClosed());
      EXPECT_FALSE(::IsWindowVisible(dlg->m_hWnd));
      // The log is a text file: its line ends are "\r\n".
      EXPECT_NE(LogText().find(c.line.substr(0, c.line.size() - 1) + "\r\n", logged), std::string::npos)
          << LogText().substr(logged);
      const std::vector<std::string> balloons = shell.Texts(NIF_INFO);
      EXPECT_NE(std::find(balloons.begin(), balloons.end(), c.line), balloons.end());
      if (c.launcher != nullptr) {
        EXPECT_EQ(LauncherArgs(), c.launcher);
      } else {
        EXPECT_FALSE(LauncherStarted(started));
        EXPECT_FALSE(relays[0]->AuthSeen());
      }
      ui.PumpPending();  // takes the quit message
      EXPECT_EQ(ui.quitCode(), 0);
      dlg.reset();
    }
    TearDown();
    SetUp();
  }
}

// A page control that cannot attach: logged, the rest of the window's set-up
// (tray icon, docking) is skipped and the start-up goes on.
TEST_F(MainDlgTest, APageControlThatCannotAttachIsLoggedAndTheStartUpGoesOn) {
  ResourceLibrary library("maindlg_nobrowser.dll");
  configExtra = " <dump>6</dump>\n";  // the start-up lines are logged
  Make({{7, "Dravine"}}, {ScriptedGame::Script{1, "管理员", "corvath"}});
  const std::size_t logged = LogText().size();
  Start();
  EXPECT_NE(LogText().find("main web ctrl init failed.", logged), std::string::npos) << LogText().substr(logged);
  for (const IconCall& call : shell.icons) EXPECT_NE(call.message, static_cast<DWORD>(NIM_ADD)) << "no tray icon";
  const std::vector<DWORD> bars = shell.BarMessages();
  EXPECT_EQ(std::find(bars.begin(), bars.end(), static_cast<DWORD>(ABM_NEW)), bars.end()) << "not docked";
  EXPECT_TRUE(relays[0]->AuthSeen());
  EXPECT_FALSE(dlg->IsClosed());
  EXPECT_TRUE(::IsWindowVisible(dlg->m_hWnd));
  EXPECT_FALSE(LauncherStarted());
  dlg->CloseDialog(IDOK);
  ui.PumpPending();
  dlg.reset();
}

TEST_F(MainDlgTest, PageInitialisationSetsTheTimeShowsTheRightsAndStartsTheSkin) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "serverstate&quorvel&nosuchelement"}});
  Start();
  Cmd::KestroEx::t_Return_GMSrvTime time;
  time.realtime = static_cast<DWORD>(GetNow() - 3600);
  ASSERT_TRUE(relays[0]->SendToClient(&time, sizeof time));
  ASSERT_TRUE(WaitUntil([&] { return games->GetGameApp(7)->GetTimeDiff() >= 3599; }, 5000));
  PageCall(L"OnInitialize");
  ASSERT_EQ(page->calls.size(), 1u);
  EXPECT_EQ(page->calls[0].name, "set_servertime");
  ASSERT_EQ(page->calls[0].args.size(), 1u);
  const int diff = std::stoi(page->calls[0].args[0]);
  EXPECT_TRUE(diff == 3600 || diff == 3601) << diff;
  // The GM's rights as the server sent them, and "servergroup" added.
  EXPECT_EQ(Display("serverstate"), "block");
  EXPECT_EQ(Display("quorvel"), "block");
  EXPECT_EQ(Display("corvath"), "");
  EXPECT_EQ(Display("punishplayer"), "");
  EXPECT_EQ(Skin(), "DiyGreen");

  // Without its skin file the skin cannot start: a box says so.
  const std::string green = GetModuleDir() + "\\Skin\\skins\\DiyGreen.msstyles";
  ASSERT_TRUE(::MoveFileA(green.c_str(), (green + ".away").c_str()));
  boxes.Expect("皮肤加载失败.", IDOK);
  PageCall(L"OnInitialize");
  ::MoveFileA((green + ".away").c_str(), green.c_str());
  boxes.VerifyAndClear();
}

TEST_F(MainDlgTest, ClicksRunOnlyTheCommandsTheGmHolds) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "corvath&quorvel"}});
  Start();
  const std::string dir = GetModuleDir();
  // Without the right: nothing starts.
  Click("locallogmonitor");
  Click(nullptr);  // a click that carries no element
  // With it: the program starts, the panel is asked for.
  Click("corvath");
  EXPECT_EQ(shell.Programs(), (std::vector<RecordingShell::Started>{{dir + "\\corvath\\corvath.exe", "<none>"}}));
  EXPECT_TRUE(WaitUntil([&] { return ::GetFileAttributesA((dir + "\\corvath\\corvath.done").c_str()) !=
                                     INVALID_FILE_ATTRIBUTES; }, 10000));
  Click("quorvel");
  EXPECT_TRUE(games->GetGameApp(7)->GetQuorvelManager()->IsShown());
}

TEST_F(MainDlgTest, CloseBoxHidesOkQuitsAndCancelAsksFirst) {
  struct Case {
    int command;
    int answer;  // 0: no box
    bool quits;
    int code;
  } cases[] = {
      {IDOK, 0, true, 1},
      {IDCANCEL, IDCANCEL, false, 0},
      {IDCANCEL, IDOK, true, 2},
      {ID_QUIT_PROMPT, IDCANCEL, false, 0},
      {ID_QUIT_PROMPT, IDOK, true, ID_QUIT_PROMPT},
  };
  for (const Case& c : cases) {
    Make({{7, "青岚"}}, {ScriptedGame::Script{1}});
    Start();
    // The close box hides to the tray and shows again; the client goes on.
    ::SendMessageA(dlg->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(dlg->m_hWnd));
    ::SendMessageA(dlg->m_hWnd, WM_TRAYICON_NOTIFY, IDR_TRAY_MENU, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(::IsWindowVisible(dlg->m_hWnd));
    // An open modeless dialog is told to close with the client.
    WNDCLASSA wc{};
    wc.lpfnWndProc = ModelessProc;
    wc.lpszClassName = "KestroTestModeless";
    ::RegisterClassA(&wc);
    HWND modeless = ::CreateWindowExA(0, "KestroTestModeless", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                      nullptr);
    AddModelessWindow(modeless);
    if (c.answer != 0) boxes.Expect("是否退出系统?", c.answer);
    Command(dlg->m_hWnd, c.command);
    boxes.VerifyAndClear();
    EXPECT_EQ(dlg->IsClosed(), c.quits) << c.command;
    EXPECT_EQ(::GetPropA(modeless, "closed") != nullptr, c.quits) << c.command;
    if (c.quits) {
      ui.PumpPending();  // takes the quit message
      EXPECT_EQ(ui.quitCode(), c.code) << c.command;
    }
    RemoveModelessWindow(modeless);
    ::DestroyWindow(modeless);
    TearDown();
    SetUp();
  }
}

TEST_F(MainDlgTest, InterfacePagesSkinsAndAGameSwitch) {
  Make({{7, "青岚"}, {9, "远帆"}}, {ScriptedGame::Script{1}, ScriptedGame::Script{1}},
       {"\\res\\main10019.htm", "\\res\\mainlist.htm"});
  Start();
  page->navigations.clear();
  Command(dlg->m_hWnd, ID_INTERFACE_PAGE2);
  Command(dlg->m_hWnd, ID_INTERFACE_PAGE3);  // no third entry: nothing
  Command(dlg->m_hWnd, ID_INTERFACE_PAGE1);
  EXPECT_EQ(page->navigations, (std::vector<std::string>{GetModuleDir() + "\\res\\mainlist.htm",
                                                         GetModuleDir() + "\\res\\main10019.htm"}));
  Command(dlg->m_hWnd, ID_SKIN_VISTA);
  EXPECT_EQ(Skin(), "vista");
  Command(dlg->m_hWnd, ID_SKIN_GREEN);
  EXPECT_EQ(Skin(), "DiyGreen");

  page->navigations.clear();
  SelectCombo(dlg->m_hWnd, IDC_MAIN_GAMES, 1);
  EXPECT_EQ(dlg->GetGameId(), 9);
  EXPECT_EQ(Title(), "远帆");
  EXPECT_EQ(page->navigations, std::vector<std::string>{GetModuleDir() + "\\res\\main10019.htm"});
  dlg->CloseDialog(IDOK);
}

TEST_F(MainDlgTest, NoticesAndReloadsFromDispatchThreadsReachTheWindowOnItsThreadAndNoneAfterClose) {
  Make({{7, "青岚"}, {9, "远帆"}}, {ScriptedGame::Script{1, "gm01", "serverstate"}, ScriptedGame::Script{1}});
  Start();
  Cmd::Info::t_serverInfo down;
  down.id = 12;
  down.state = 1;
  std::strcpy(down.name, "一区");
  ASSERT_TRUE(relays[0]->SendToClient(&down, sizeof down));
  ASSERT_TRUE(ui.PumpUntil([&] { return !dlg->notices.empty(); }, 5000));
  EXPECT_EQ(dlg->noticeThreads[0], ::GetCurrentThreadId());
  EXPECT_EQ(dlg->notices[0].find("一区 serverID:12异常."), 0u) << dlg->notices[0];

  Cmd::KestroEx::t_ReloadPriv_Reply_Kestro reload;
  reload.uid = 7;
  std::strcpy(reload.gmName, "gm01");
  std::strcpy(reload.privlist, "serverstate&corvath");
  page->navigations.clear();
  ASSERT_TRUE(relays[0]->SendToClient(&reload, sizeof reload));
  ASSERT_TRUE(ui.PumpUntil([&] { return !page->navigations.empty(); }, 5000));
  EXPECT_EQ(page->navigations[0], GetModuleDir() + "\\res\\main10019.htm");

  // After a game switch and the close, the start-up game's managers (as
  // their dispatch thread would) reach neither the closed window nor, once
  // it is gone, its object.
  SelectCombo(dlg->m_hWnd, IDC_MAIN_GAMES, 1);
  dlg->CloseDialog(IDOK);
  ui.PumpPending();  // takes the quit message
  EXPECT_EQ(ui.quitCode(), IDOK);
  const std::size_t notices = dlg->notices.size();
  GameApp* startGame = games->GetGameApp(7);
  auto deliver = [&] {
    DispatchThread dispatch;
    ASSERT_TRUE(dispatch.RunAndPump(ui, [&] {
      startGame->GetServerManager()->OnServerState(CmdPtr::Copy(&down, sizeof down));
      startGame->GetPrivilegeManager()->OnReloadPrivReply(CmdPtr::Copy(&reload, sizeof reload));
    }, 5000));
    ui.PumpPending();  // the job has run: whatever it posted is queued
  };
  page->navigations.clear();
  deliver();
  EXPECT_EQ(dlg->notices.size(), notices);
  EXPECT_TRUE(page->navigations.empty());
  dlg.reset();
  deliver();
}

// Server notices still queued when the window closes: their blocks are freed
// with it, and none is posted after.
TEST_F(MainDlgTest, NoticesQueuedWhenTheWindowClosesAreFreed) {
  Make({{7, "Dravine"}}, {ScriptedGame::Script{1, "gm01", "serverstate"}});
  Start();
  ui.PumpPending();
  const long before = TipTextPost::LiveBlocks();
  Cmd::Info::t_serverInfo down;
  down.id = 12;
  down.state = 1;
  std::strcpy(down.name, "一区");
  GameApp* game = games->GetGameApp(7);
  // As the dispatch thread would, with the window's thread not pumping.
  auto deliver = [&](int count) {
    std::thread dispatch([&] {
      for (int i = 0; i < count; ++i) game->GetServerManager()->OnServerState(CmdPtr::Copy(&down, sizeof down));
    });
    dispatch.join();
  };
  deliver(3);
  EXPECT_EQ(TipTextPost::LiveBlocks(), before + 3);
  dlg->CloseDialog(IDOK);
  EXPECT_EQ(TipTextPost::LiveBlocks(), before);
  ui.PumpPending();
  deliver(2);
  EXPECT_EQ(TipTextPost::LiveBlocks(), before);
}

TEST_F(MainDlgTest, ServerGroupShowsTheOneEditorOfTheProcess) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "servergroup"}});
  Start();
  Click("servergroup");
  CServerGroupDlg* editor = CServerGroupDlg::MainWindowEditor(99);
  ASSERT_TRUE(::IsWindow(*editor));
  EXPECT_EQ(7, editor->GetGameId());
  EXPECT_TRUE(::IsWindowVisible(*editor));
  ::ShowWindow(*editor, SW_HIDE);
  Click("servergroup");
  EXPECT_EQ(editor, CServerGroupDlg::MainWindowEditor(99));
  EXPECT_TRUE(::IsWindowVisible(*editor));
  editor->CloseDialog(0);
  ui.PumpPending();
}

// The chat log query: a new form per click; the guide log query: one form,
// made again after it was closed.
TEST_F(MainDlgTest, ChatLogFormsAreNewPerClickAndTheGuideFormIsOne) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "querychatwithplayer&queryguideplayer"}});
  for (const char* id : {"querychatwithplayer", "queryguideplayer"}) page->AddElement(TestElementCreate(AnsiToWide(id).c_str()));
  Start();
  auto forms = [] {
    std::vector<HWND> found;
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND w, LPARAM out) {
      const std::string t = WindowText(w);
      if (::IsWindowVisible(w) && t.size() >= 11 && t.compare(t.size() - 11, 11, "R聊日志查询") == 0)
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&found));
    return found;
  };
  Click("querychatwithplayer");
  Click("querychatwithplayer");
  EXPECT_EQ(forms().size(), 2u);
  Click("queryguideplayer");
  CQueryRChatLogDlg* guide = CQueryRChatLogDlg::GuideForm();
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->GetLogKind(), CQueryRChatLogDlg::kGuides);
  EXPECT_EQ(guide->GetGameId(), 7);
  Click("queryguideplayer");
  EXPECT_EQ(CQueryRChatLogDlg::GuideForm(), guide);
  ::SendMessage(*guide, WM_COMMAND, IDCANCEL, 0);
  ui.PumpPending();
  EXPECT_EQ(CQueryRChatLogDlg::GuideForm(), nullptr);
  Click("queryguideplayer");
  ASSERT_NE(CQueryRChatLogDlg::GuideForm(), nullptr);
  SendCloseAllToModelessWindows();
  ui.PumpPending();
  EXPECT_EQ(CQueryRChatLogDlg::GuideForm(), nullptr);
}

TEST_F(MainDlgTest, TemplateManageOpensANewManagerPerClick) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "templatemanage"}});
  Start();
  auto managers = [] {
    std::vector<HWND> found;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
          if (::IsWindowVisible(h) && WindowText(h) == "模板管理")
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  };
  Click("templatemanage");
  Click("templatemanage");
  const std::vector<HWND> opened = managers();
  EXPECT_EQ(opened.size(), 2u);
  for (HWND w : opened) ::DestroyWindow(w);  // each deletes itself
  ui.PumpPending();
  EXPECT_TRUE(managers().empty());
}

TEST_F(MainDlgTest, PlayerLookupsAndServerStateShowTheProcessDialogsOfTheCurrentGame) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "playerinfo&playeronlinetip&playerfinder&serverstate"}});
  for (const char* id : {"playerinfo", "playeronlinetip", "playerfinder"})
    page->AddElement(TestElementCreate(AnsiToWide(id).c_str()));
  Start();
  std::vector<HWND> first;
  for (int round = 0; round < 2; ++round) {
    for (const char* id : {"playerinfo", "playeronlinetip", "playerfinder", "serverstate"}) Click(id);
    ASSERT_NE(nullptr, CPlayerInfoDlg::Instance());
    ASSERT_NE(nullptr, CPlayerOnlineMonitorDlg::Instance());
    ASSERT_NE(nullptr, CPlayerOnlineQueryDlg::Instance());
    ASSERT_NE(nullptr, CServerStateDlg::Instance());
    const std::vector<HWND> shown = {*CPlayerInfoDlg::Instance(), *CPlayerOnlineMonitorDlg::Instance(),
                                     *CPlayerOnlineQueryDlg::Instance(), *CServerStateDlg::Instance()};
    for (HWND w : shown) {
      EXPECT_TRUE(::IsWindowVisible(w));
      ::ShowWindow(w, SW_HIDE);  // the next round shows the same ones again
    }
    if (round == 0) first = shown;
    EXPECT_EQ(first, shown);
    EXPECT_EQ(7, CPlayerInfoDlg::Instance()->GetGameId());
    EXPECT_EQ(7, CPlayerOnlineMonitorDlg::Instance()->GetGameId());
    EXPECT_EQ(7, CPlayerOnlineQueryDlg::Instance()->GetGameId());
    EXPECT_EQ(7, CServerStateDlg::Instance()->GetGameId());
  }
  SendCloseAllToModelessWindows();
  ui.PumpPending();
  EXPECT_EQ(nullptr, CPlayerInfoDlg::Instance());
  EXPECT_EQ(nullptr, CServerStateDlg::Instance());
}

// The GM opens 服务器状态 once and quits: the close-all destroys the server
// state window inside its own message, and the dialog is freed once after
// that message returned, with nothing written into it afterwards.
TEST_F(MainDlgTest, QuittingWithTheServerStateOpenFreesItOnceAfterItsOwnMessage) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "serverstate"}});
  Start();
  LifetimeCanary& canary = LifetimeCanary::Get();
  canary.Reset();
  // The process's dialog, counted; the GM's click shows that one.
  ASSERT_NE(nullptr, CServerStateDlg::Open<Canaried<CServerStateDlg>>(games->GetGameApp(7)));
  ::ShowWindow(*CServerStateDlg::Instance(), SW_HIDE);
  Click("serverstate");
  ASSERT_NE(nullptr, CServerStateDlg::Instance());
  const HWND wnd = *CServerStateDlg::Instance();
  EXPECT_TRUE(::IsWindowVisible(wnd));
  EXPECT_EQ(1, canary.Constructed());
  Command(dlg->m_hWnd, IDOK);  // quits without asking
  EXPECT_TRUE(dlg->IsClosed());
  EXPECT_FALSE(::IsWindow(wnd));
  EXPECT_EQ(nullptr, CServerStateDlg::Instance());
  EXPECT_TRUE(FreedOnceIntact(canary));
  ui.PumpPending();  // takes the quit message
  EXPECT_EQ(ui.quitCode(), 1);
  canary.Reset();
}

TEST_F(MainDlgTest, ReportLogQueriesAreOneDialogEachForTheProcess) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "queryplayerreport&queryblogreport"}});
  for (const wchar_t* id : {L"queryplayerreport", L"queryblogreport"}) page->AddElement(TestElementCreate(id));
  Start();
  Click("queryblogreport");
  HWND shown = nullptr;
  for (const char* caption : {"青岚：查询日记举报日志", "：查询日记举报日志", "查询日记举报日志"})
    if (shown == nullptr) shown = FindDialog(caption);
  ASSERT_NE(shown, nullptr) << "opened by the command";
  CQueryReportLogDlg* blog = CQueryReportLogDlg::ShowForMainWindow(7, true);
  ASSERT_NE(blog, nullptr);
  EXPECT_EQ(static_cast<HWND>(*blog), shown);
  EXPECT_EQ(blog->GetTarget(), nullptr);
  ::ShowWindow(*blog, SW_HIDE);
  Click("queryblogreport");
  EXPECT_EQ(blog, CQueryReportLogDlg::ShowForMainWindow(7, true));
  EXPECT_TRUE(::IsWindowVisible(*blog));
  Click("queryplayerreport");
  CQueryReportLogDlg* reports = CQueryReportLogDlg::ShowForMainWindow(7, false);
  ASSERT_NE(reports, nullptr);
  EXPECT_NE(reports, blog);
  EXPECT_EQ(reports->GetGameId(), 7);
  blog->CloseDialog(0);
  reports->CloseDialog(0);
  ui.PumpPending();
}

// Every command of the menu page with the right of its name opens its
// feature; without that right, or named in other letter case, nothing runs.
// Close-all then deletes every dialog it opened and no pointer is left to it.
TEST_F(MainDlgTest, EveryCommandOpensItsFeatureOnlyWithItsRightUnderItsExactName) {
  // What a click shows: a new window whose title holds `shows`; a server
  // choice, confirmed, then the monitor's window titled `then`; the
  // player-name question, answered, then the window; a program started
  // (`shows` with parameters `then`); the customer-service panel.
  enum Proof { kWindow, kMonitor, kAskName, kProgram, kPanel };
  struct Feature {
    const char* name;
    Proof proof;
    std::string shows;
    const char* then;
  };
  const std::string dir = GetModuleDir();
  const Feature features[] = {
      {"regionmonitor", kMonitor, "服务器与频道选择", "聊天监控"},
      {"singlemonitor", kMonitor, "服务器与频道选择", "聊天监控"},
      {"automonitor", kMonitor, "服务器与频道选择", "聊天监控"},
      {"playerfinder", kWindow, "玩家在线查询", nullptr},
      {"playeronlinetip", kWindow, "玩家上线提醒", nullptr},
      {"chatwithplayer", kAskName, "与玩家聊天", nullptr},
      {"guideplayer", kAskName, "玩家向导", nullptr},
      {"player_report", kMonitor, "服务器与频道选择", "玩家举报监控"},
      {"blog_report", kMonitor, "服务器选择", "日记举报监控"},
      {"punishplayer", kWindow, "处罚玩家", nullptr},
      {"normalnotice", kWindow, "普通公告", nullptr},
      {"importantnotice", kWindow, "重要公告", nullptr},
      {"serverstopnotice", kWindow, "停机公告", nullptr},
      {"fullscreennotice", kWindow, "全屏公告", nullptr},
      {"mailsystem", kWindow, "系统邮件", nullptr},
      {"querynotice", kWindow, "公告日志查询", nullptr},
      {"querypunish", kWindow, "处罚日志查询", nullptr},
      {"queryplayerreport", kWindow, "查询举报日志", nullptr},
      {"queryblogreport", kWindow, "查询日记举报日志", nullptr},
      {"querychatwithplayer", kWindow, "R聊日志查询", nullptr},
      {"queryguideplayer", kWindow, "玩家向导日志查询", nullptr},
      {"playerinfo", kWindow, "玩家信息查询", nullptr},
      {"locallogmonitor", kProgram, dir + "\\Tessaly.exe", "green"},
      {"corvath", kProgram, dir + "\\corvath\\corvath.exe", "<none>"},
      {"usermanage", kWindow, "GM帐号管理", nullptr},
      {"rungmop", kWindow, "GM指令", nullptr},
      {"templatemanage", kWindow, "模板管理", nullptr},
      {"servergroup", kWindow, "服务器分组", nullptr},
      {"serverstate", kWindow, "服务器状态", nullptr},
      {"quorvel", kPanel, "", nullptr},
      {"redeemmail", kWindow, "补偿邮件", nullptr},
  };
  // Game 7: every command and every name in other letter case as rights;
  // game 9: no rights.
  std::vector<std::string> rights;
  for (const char* name : kCommands) rights.insert(rights.end(), {name, OtherCase(name)});
  Make({{7, "青岚"}, {9, "远帆"}}, {ScriptedGame::Script{1, "gm01", Rights(rights)}, ScriptedGame::Script{1}});
  AddElements(rights);
  Start();
  CQuorvelManager* panel7 = games->GetGameApp(7)->GetQuorvelManager();
  CQuorvelManager* panel9 = games->GetGameApp(9)->GetQuorvelManager();
  const size_t filters = LiveFilters();
  const std::set<HWND> before = VisibleWindows();

  for (const char* name : kCommands) Click(OtherCase(name).c_str());
  ASSERT_EQ(9, SwitchGame(1));
  for (const char* name : kCommands)
    if (std::string(name) != "servergroup") Click(name);  // every GM holds "servergroup"
  ui.PumpPending();
  EXPECT_TRUE(NewWindows(before).empty()) << Titles(before);
  EXPECT_EQ(LiveFilters(), filters);
  EXPECT_TRUE(shell.Programs().empty());
  EXPECT_FALSE(panel7->IsShown());
  EXPECT_FALSE(panel9->IsShown());

  ASSERT_EQ(7, SwitchGame(0));
  for (const Feature& f : features) {
    SCOPED_TRACE(f.name);
    const std::set<HWND> shown = VisibleWindows();
    if (f.proof == kAskName) AnswerPlayerName("玩家甲");
    Click(f.name);
    ui.PumpPending();
    if (f.proof == kProgram) {
      const std::vector<RecordingShell::Started> programs = shell.Programs();
      ASSERT_FALSE(programs.empty());
      EXPECT_EQ(programs.back(), (RecordingShell::Started{f.shows, f.then}));
    } else if (f.proof == kPanel) {
      EXPECT_TRUE(panel7->IsShown());
    } else {
      HWND opened = NewWindowWith(shown, f.shows);
      ASSERT_NE(opened, nullptr) << Titles(shown);
      if (f.proof == kMonitor) {
        kestro::testing::Click(opened, IDOK);  // the servers chosen
        ui.PumpPending();
        EXPECT_NE(NewWindowWith(shown, f.then), nullptr) << Titles(shown);
      }
    }
  }
  for (const char* done : {"\\tessaly.done", "\\corvath\\corvath.done"})
    EXPECT_TRUE(WaitUntil([&] { return ::GetFileAttributesA((dir + done).c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000))
        << done;
  EXPECT_EQ(ReadText(dir + "\\tessaly.args"), "green");

  panel7->Show(false);
  SendCloseAllToModelessWindows();
  ui.PumpPending();
  EXPECT_TRUE(NewWindows(before).empty()) << Titles(before);
  EXPECT_EQ(LiveFilters(), filters) << "a dialog was not deleted";
  EXPECT_EQ(CPunishDlg::Instance(), nullptr);
  EXPECT_EQ(CMailSystemDlg::OfGame(7), nullptr);
  EXPECT_EQ(CGmManageDlg::Instance(), nullptr);
  EXPECT_EQ(CGmCmdDlg::Instance(), nullptr);
  EXPECT_EQ(CRedeemMailDlg::Instance(), nullptr);
  EXPECT_EQ(CPlayerInfoDlg::Instance(), nullptr);
  EXPECT_EQ(CPlayerOnlineMonitorDlg::Instance(), nullptr);
  EXPECT_EQ(CPlayerOnlineQueryDlg::Instance(), nullptr);
  EXPECT_EQ(CServerStateDlg::Instance(), nullptr);
  EXPECT_EQ(CQueryRChatLogDlg::GuideForm(), nullptr);
  // A later click makes the game's mail dialog anew.
  Click("mailsystem");
  ASSERT_NE(CMailSystemDlg::OfGame(7), nullptr);
  EXPECT_TRUE(::IsWindowVisible(*CMailSystemDlg::OfGame(7)));
  dlg->CloseDialog(IDOK);
  ui.PumpPending();
  EXPECT_EQ(CMailSystemDlg::OfGame(7), nullptr);
  EXPECT_EQ(LiveFilters(), filters - 1) << "the main window left the loop too";
}

TEST_F(MainDlgTest, ProcessDialogsFollowOrKeepTheirGameMailIsOnePerGameAndACancelledNameLeavesNothing) {
  const std::vector<std::string> commands = {"punishplayer", "normalnotice", "mailsystem", "redeemmail",
                                             "chatwithplayer", "guideplayer"};
  Make({{7, "青岚"}, {9, "远帆"}},
       {ScriptedGame::Script{1, "gm01", Rights(commands)}, ScriptedGame::Script{1, "gm01", Rights(commands)}});
  AddElements(commands);
  Start();
  Click("punishplayer");
  Click("redeemmail");
  Click("servergroup");
  Click("mailsystem");
  CPunishDlg* punish = CPunishDlg::Instance();
  CRedeemMailDlg* redeem = CRedeemMailDlg::Instance();
  CMailSystemDlg* mailA = CMailSystemDlg::OfGame(7);
  ASSERT_NE(punish, nullptr);
  ASSERT_NE(redeem, nullptr);
  ASSERT_NE(mailA, nullptr);
  EXPECT_EQ(punish->GetGameId(), 7);
  SetText(*mailA, IDC_MAIL_PLAYERS, "玩家甲");
  for (HWND w : {static_cast<HWND>(*punish), static_cast<HWND>(*redeem), static_cast<HWND>(*mailA)})
    ::ShowWindow(w, SW_HIDE);

  CServerGroupDlg* group = CServerGroupDlg::MainWindowEditor(99);
  EXPECT_EQ(group->GetGameId(), 7);

  // On game 9: the same punishment dialog switched to it, the same redeem
  // mail and server group editor on game 7, a mail dialog of its own.
  ASSERT_EQ(9, SwitchGame(1));
  Click("punishplayer");
  Click("redeemmail");
  Click("servergroup");
  Click("mailsystem");
  EXPECT_EQ(CServerGroupDlg::MainWindowEditor(99), group);
  EXPECT_EQ(group->GetGameId(), 7);
  EXPECT_EQ(CPunishDlg::Instance(), punish);
  EXPECT_EQ(punish->GetGameId(), 9);
  EXPECT_TRUE(::IsWindowVisible(*punish));
  EXPECT_EQ(CRedeemMailDlg::Instance(), redeem);
  EXPECT_EQ(redeem->m_gameId, 7);
  EXPECT_TRUE(::IsWindowVisible(*redeem));
  CMailSystemDlg* mailB = CMailSystemDlg::OfGame(9);
  ASSERT_NE(mailB, nullptr);
  EXPECT_NE(mailB, mailA);
  EXPECT_FALSE(::IsWindowVisible(*mailA));

  // Back on game 7: its mail dialog, cleared and shown.
  ASSERT_EQ(7, SwitchGame(0));
  Click("mailsystem");
  EXPECT_EQ(CMailSystemDlg::OfGame(7), mailA);
  EXPECT_EQ(CMailSystemDlg::OfGame(9), mailB);
  EXPECT_TRUE(::IsWindowVisible(*mailA));
  EXPECT_EQ(GetText(*mailA, IDC_MAIL_PLAYERS), "");

  // Two notice editors.
  std::set<HWND> before = VisibleWindows();
  Click("normalnotice");
  Click("normalnotice");
  std::vector<std::pair<HWND, std::string>> editors = NewWindows(before);
  ASSERT_EQ(editors.size(), 2u) << Titles(before);
  for (const auto& e : editors) EXPECT_NE(e.second.find("普通公告"), std::string::npos) << e.second;

  // A cancelled player name: no window, no dialog left.
  const size_t filters = LiveFilters();
  before = VisibleWindows();
  for (const char* name : {"chatwithplayer", "guideplayer"}) {
    AnswerPlayerName("");
    Click(name);
    ui.PumpPending();
    EXPECT_EQ(ModalScript::Seen(), std::vector<std::string>{"输入玩家名"}) << name;
  }
  EXPECT_TRUE(NewWindows(before).empty()) << Titles(before);
  EXPECT_EQ(LiveFilters(), filters);

  SendCloseAllToModelessWindows();
  ui.PumpPending();
  EXPECT_EQ(CMailSystemDlg::OfGame(7), nullptr);
  EXPECT_EQ(CMailSystemDlg::OfGame(9), nullptr);
  EXPECT_EQ(CPunishDlg::Instance(), nullptr);
  EXPECT_EQ(CRedeemMailDlg::Instance(), nullptr);
}

// The attribute handler set by "quorvel" runs on the dispatch thread: it
// only posts, and the window shows the panel on its own thread; after the
// close it reaches nothing.
TEST_F(MainDlgTest, AnAttributeReplyOnADispatchThreadShowsThePanelOnTheWindowsThread) {
  Make({{7, "青岚"}}, {ScriptedGame::Script{1, "gm01", "quorvel"}});
  Start();
  Click("quorvel");
  CQuorvelManager* panel = games->GetGameApp(7)->GetQuorvelManager();
  ASSERT_TRUE(panel->IsShown());
  panel->Show(false);
  Cmd::KestroEx::t_Return_Attr_Gm reply;
  std::strcpy(reply.gmName, "gm01");
  std::strcpy(reply.content, "<root><group_id>2</group_id><work_state>1</work_state></root>");
  auto deliver = [&] {
    DispatchThread dispatch;
    std::promise<void> done;
    dispatch.Post([&] {
      games->GetGameApp(7)->GetPrivilegeManager()->OnGmAttrReply(CmdPtr::Copy(&reply, sizeof reply));
      done.set_value();
    });
    done.get_future().wait();
  };
  deliver();
  EXPECT_FALSE(panel->IsShown()) << "shown on the dispatch thread";
  ui.PumpPending();
  EXPECT_TRUE(panel->IsShown());

  dlg->CloseDialog(IDOK);
  ui.PumpPending();
  EXPECT_FALSE(panel->IsShown());
  deliver();
  ui.PumpPending();
  EXPECT_FALSE(panel->IsShown());
}

}  // namespace
