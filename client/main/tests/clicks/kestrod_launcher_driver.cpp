// The client end to end from the launcher (relay_e2e.sh starts the real relay
// server with MariaDB and the information-server simulator): the real
// login.exe is typed into and starts the client's test build, which logs in;
// the menu's commands are clicked through the page-click injector
// (clickinjector.h) and each feature shows its window, records its program's
// start or shows the plug-in's panel; IDOK ends the client with 1 and leaves
// no window. A GM without "punishplayer" gets no punishment dialog; a wrong
// password brings the launcher back with the reason in red.
// Talks to the script through files of its work folder ("loggedin" and
// "closed" for demo_admin's online rows, "sql", "shot").
#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LauncherTesting.h"
#include "clickinjector.h"
#include "kestrodprocess.h"

using namespace kestro::testing;

namespace {

const char kGame[] = "青岚纪元";
const char kSkin[] = "DiyGreen";
// The player name box of the talk and the guide, and its name field.
const char kPlayerNamePrompt[] = "输入玩家名";
const int kPlayerNameEdit = 1159;

struct Window {
  HWND handle;
  std::string title;
};

std::string TitleOf(HWND h) {
  char text[256] = {};
  ::GetWindowTextA(h, text, sizeof(text));
  return text;
}

// The visible top-level windows of process `pid`.
std::vector<Window> VisibleWindows(DWORD pid) {
  std::vector<std::pair<DWORD, std::vector<Window>>> search{{pid, {}}};
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<std::pair<DWORD, std::vector<Window>>*>(p);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(h, &owner);
        if (owner == s->first && ::IsWindowVisible(h)) s->second.push_back({h, TitleOf(h)});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search[0]));
  return search[0].second;
}

std::string Titles(const std::vector<Window>& windows) {
  std::string out;
  for (const Window& w : windows) out += "[" + w.title + "] ";
  return out;
}

// A visible window of `pid` titled `title` (or with a title that begins
// with it) that is not among `before`.
HWND WaitForNewWindow(DWORD pid, const std::string& title, const std::set<HWND>& before, DWORD ms,
                      bool wholeTitle = true) {
  HWND found = nullptr;
  WaitUntil([&] {
    for (const Window& w : VisibleWindows(pid))
      if ((wholeTitle ? w.title == title : w.title.find(title) == 0) && before.count(w.handle) == 0) found = w.handle;
    return found != nullptr;
  }, ms);
  return found;
}

std::set<HWND> Handles(DWORD pid) {
  std::set<HWND> out;
  for (const Window& w : VisibleWindows(pid)) out.insert(w.handle);
  return out;
}

// Everything the window's thread was asked before has been handled.
bool Sync(HWND window) {
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer) != 0;
}

// The client's folder: the test build with its libraries, the real launcher,
// the stand-ins of Tessaly and Corvath, the pages, one game at the relay on `port`.
std::string ClientDir(const std::string& port) {
  const std::string dir = MakeClientDir();
  ::CopyFileA((ProgramDir() + "Tessaly.exe").c_str(), (dir + "\\Tessaly.exe").c_str(), FALSE);
  ::CreateDirectoryA((dir + "\\corvath").c_str(), nullptr);
  ::CopyFileA((ProgramDir() + "corvath\\corvath.exe").c_str(), (dir + "\\corvath\\corvath.exe").c_str(), FALSE);
  // The pages and pictures under res (the server state view draws its pictures).
  ::CreateDirectoryA((dir + "\\res").c_str(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA((ProgramDir() + "res\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        ::CopyFileA((ProgramDir() + "res\\" + found.cFileName).c_str(), (dir + "\\res\\" + found.cFileName).c_str(),
                    FALSE);
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
  }
  WriteText(dir + "\\1.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n <comm_server ip=\"127.0.0.1\" port=\"" +
                                 port + "\"/>\n <chat_server ip=\"127.0.0.1\" port=\"" + port + "\"/>\n</game>\n");
  WriteText(dir + "\\config.xml",
            ConfigXml({{1, kGame}}, std::string(" <res_dll>KestroRes.dll</res_dll>\n <skin>") + kSkin + "</skin>\n"));
  return dir;
}

std::string Dialog(const char* caption) { return std::string(kGame) + "：" + caption; }

// What a click of a command shows.
enum class Shows {
  kWindow,  // a new window of that title
  kChoice,  // the monitor's server choice dialog of that title, then cancelled
  kPrompt,  // the player name box of that title, cancelled: no window follows
  kAnswered,  // the player name box answered with a name: a window whose title begins so
  kStub,    // the stand-in of that name (lower case) records its start
  kPanel,   // the plug-in's main panel (a new window whose title begins so)
};

struct Command {
  const char* name;
  Shows shows;
  std::string what;
  const char* screenshot;  // a picture of the window under this name, or null
};

// The script's relay and work folder, and a client folder of its own.
class KestrodLauncherE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(port.empty());
    dir = ClientDir(port);
  }
  // A case that stopped early leaves no program of its folder running.
  void TearDown() override {
    client.reset();
    EndProcessesIn(dir);
  }
  // Logs `user` in through the launcher; the client's main window, null
  // (the test failed) when it does not show.
  HWND StartClient(const char* user, const char* password) {
    EXPECT_EQ(LogInThroughTheLauncher(dir, user, password), 1u);
    HWND main = FindWindowTitled(kGame, 60000);
    EXPECT_NE(main, nullptr) << "no client window";
    if (main != nullptr) client.reset(new ProcessOf(main));
    return main;
  }
  // IDOK ends the client with 1 and leaves none of its windows.
  void OkEndsTheClient(HWND main) {
    ::PostMessageA(main, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(client->WaitForExit(30000), 1u);
    EXPECT_TRUE(VisibleWindows(client->pid()).empty());
  }

  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string work = WinePath(Env("KESTRO_E2E_DIR"));
  std::string dir;
  std::unique_ptr<ProcessOf> client;
};

}  // namespace

TEST_F(KestrodLauncherE2e, AWrongPasswordBringsTheLauncherBackWithTheReasonInRed) {
  EXPECT_EQ(LogInThroughTheLauncher(dir, "demo_admin", "wrongpass7"), 1u);
  // The client is refused and starts the launcher again with the reason.
  HWND launcher = FindWindowTitled(kLauncherTitle, 60000);
  ASSERT_NE(launcher, nullptr) << "no launcher came back";
  ProcessOf again(launcher);
  int red = 0;
  EXPECT_TRUE(WaitUntil([&] {
    red = login::testing::RedPixelsOnScreen(launcher, login::testing::ErrorLine(launcher));
    return red > 30;
  }, 10000)) << red << " red pixels on the error line";
  EXPECT_GE(Shoot(work, "e2e_launcher_refused", launcher), 8);
  ::PostMessageA(launcher, WM_CLOSE, 0, 0);
  EXPECT_EQ(again.WaitForExit(20000), 2u);
  EXPECT_FALSE(AnyFileHolds(dir, "wrongpass7"));
}

TEST_F(KestrodLauncherE2e, EveryMenuCommandOpensItsFeatureAndOkEndsTheClient) {
  HWND main = StartClient("demo_admin", "demo_admin1");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(client->valid());
  WriteText(work + "\\loggedin", "");
  EXPECT_EQ(ScriptAnswer(work, "online"), "1");

  // The titles are the dialogs' own: most put the game's name and "：" before
  // their caption, the system mail ":", the template manager, the redeem
  // mail and the account page keep their caption.
  const Command commands[] = {
      {"regionmonitor", Shows::kChoice, Dialog("服务器与频道选择"), "e2e_regionmonitor_choice"},
      {"singlemonitor", Shows::kChoice, Dialog("服务器与频道选择"), nullptr},
      {"automonitor", Shows::kChoice, Dialog("服务器与频道选择"), nullptr},
      {"playerfinder", Shows::kWindow, Dialog("玩家在线查询"), "e2e_playerfinder"},
      {"playeronlinetip", Shows::kWindow, Dialog("玩家上线提醒"), nullptr},
      {"chatwithplayer", Shows::kPrompt, kPlayerNamePrompt, nullptr},
      {"guideplayer", Shows::kPrompt, kPlayerNamePrompt, nullptr},
      {"chatwithplayer", Shows::kAnswered, "与玩家聊天(", "e2e_chatwithplayer"},
      {"guideplayer", Shows::kAnswered, Dialog("玩家向导"), "e2e_guideplayer"},
      {"player_report", Shows::kChoice, Dialog("服务器与频道选择"), nullptr},
      {"blog_report", Shows::kChoice, Dialog("服务器选择"), "e2e_blog_report_choice"},
      {"querypunish", Shows::kWindow, Dialog("处罚日志查询"), nullptr},
      {"queryplayerreport", Shows::kWindow, Dialog("查询举报日志"), nullptr},
      {"queryblogreport", Shows::kWindow, Dialog("查询日记举报日志"), nullptr},
      {"querychatwithplayer", Shows::kWindow, Dialog("R聊日志查询"), nullptr},
      {"queryguideplayer", Shows::kWindow, Dialog("玩家向导日志查询"), nullptr},
      {"playerinfo", Shows::kWindow, Dialog("玩家信息查询"), "e2e_playerinfo"},
      {"locallogmonitor", Shows::kStub, "tessaly", nullptr},
      {"corvath", Shows::kStub, "corvath\\corvath", nullptr},
      {"templatemanage", Shows::kWindow, "模板管理", nullptr},
      {"servergroup", Shows::kWindow, Dialog("服务器分组"), nullptr},
      {"serverstate", Shows::kWindow, Dialog("服务器状态"), "e2e_serverstate"},
      {"quorvel", Shows::kPanel, "GM在线答疑控制面板", "e2e_quorvel"},
      {"punishplayer", Shows::kWindow, Dialog("处罚玩家"), "e2e_punishplayer"},
      {"normalnotice", Shows::kWindow, Dialog("普通公告"), "e2e_normalnotice"},
      {"importantnotice", Shows::kWindow, Dialog("重要公告"), nullptr},
      {"serverstopnotice", Shows::kWindow, Dialog("停机公告"), nullptr},
      {"fullscreennotice", Shows::kWindow, Dialog("全屏公告"), nullptr},
      {"mailsystem", Shows::kWindow, std::string(kGame) + ":系统邮件", "e2e_mailsystem"},
      {"querynotice", Shows::kWindow, Dialog("公告日志查询"), nullptr},
      {"rungmop", Shows::kWindow, Dialog("GM指令"), "e2e_rungmop"},
      {"redeemmail", Shows::kWindow, "补偿邮件", nullptr},
      {"usermanage", Shows::kWindow, "GM帐号管理", "e2e_usermanage"},
  };
  HWND accountPage = nullptr;
  {
    // A name in other letter case is no right of the GM: delivered, nothing runs.
    const std::set<HWND> before = Handles(client->pid());
    ASSERT_TRUE(SendPageClick(main, "PunishPlayer"));
    ASSERT_TRUE(Sync(main));
    EXPECT_EQ(Handles(client->pid()), before) << Titles(VisibleWindows(client->pid()));
  }
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    const std::set<HWND> before = Handles(client->pid());
    ASSERT_TRUE(SendPageClick(main, c.name)) << "the click was not delivered";
    HWND shown = nullptr;
    switch (c.shows) {
      case Shows::kWindow:
      case Shows::kChoice:
      case Shows::kPrompt:
        shown = WaitForNewWindow(client->pid(), c.what, before, 20000);
        EXPECT_NE(shown, nullptr) << "no window \"" << c.what << "\": " << Titles(VisibleWindows(client->pid()));
        break;
      case Shows::kAnswered: {
        HWND prompt = WaitForNewWindow(client->pid(), kPlayerNamePrompt, before, 20000);
        ASSERT_NE(prompt, nullptr) << Titles(VisibleWindows(client->pid()));
        ::SendMessageA(::GetDlgItem(prompt, kPlayerNameEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("e2e玩家"));
        ::PostMessageA(prompt, WM_COMMAND, IDOK, 0);
        shown = WaitForNewWindow(client->pid(), c.what, before, 20000, false);
        EXPECT_NE(shown, nullptr) << "no window \"" << c.what << "\": " << Titles(VisibleWindows(client->pid()));
        break;
      }
      case Shows::kStub:
        EXPECT_TRUE(WaitUntil([&] { return FileExists(dir + "\\" + c.what + ".done"); }, 20000));
        EXPECT_EQ(ReadFileBytes(dir + "\\" + c.what + ".args"), c.what == "tessaly" ? kSkin : "");
        break;
      case Shows::kPanel:
        shown = WaitForNewWindow(client->pid(), c.what, before, 20000, false);
        EXPECT_NE(shown, nullptr) << "no panel: " << Titles(VisibleWindows(client->pid()));
        break;
    }
    if (std::string(c.name) == "usermanage") accountPage = shown;
    if (shown != nullptr && c.screenshot != nullptr) {
      EXPECT_GE(Shoot(work, c.screenshot, shown), 8) << c.screenshot << " looks blank";
    }
    if (shown != nullptr && (c.shows == Shows::kChoice || c.shows == Shows::kPrompt)) {
      ::PostMessageA(shown, WM_COMMAND, IDCANCEL, 0);
      EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(shown); }, 20000));
      ASSERT_TRUE(Sync(main));
      if (c.shows == Shows::kPrompt) {
        EXPECT_EQ(Handles(client->pid()), before) << "a window after the cancelled name: "
                                                  << Titles(VisibleWindows(client->pid()));
      }
    }
  }
  std::printf("open: %s\n", Titles(VisibleWindows(client->pid())).c_str());

  // The account page's two reload notices reach the simulator, each once
  // and byte for byte (the script checks "sent.hex" and the counts at the
  // end); the attribute notice sent back makes the client ask for its
  // attributes again (129/148, logged by the relay).
  ASSERT_NE(accountPage, nullptr);
  // The injector answers false for a window without a page.
  EXPECT_FALSE(SendPageClick(accountPage, "usermanage"));
  const std::string serverLog = work + "\\server1.log";
  const auto attributeAsks = [&] {
    const std::string log = ReadFileBytes(serverLog), line = "重新加载自身属性";
    int n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  for (int id : {1206, 1207}) {
    DWORD_PTR answer = 0;
    EXPECT_TRUE(::SendMessageTimeoutA(accountPage, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                      reinterpret_cast<LPARAM>(::GetDlgItem(accountPage, id)), SMTO_NORMAL, 20000,
                                      &answer));
  }
  WriteText(work + "\\sent.hex", "80 1c 00 00 00 00\n80 1d 00 00 00 00\n");
  EXPECT_TRUE(WaitUntil([&] {
    const std::string received = AskScript(work, "control", "received 100000");
    return received.find("128/28 len=6") != std::string::npos && received.find("128/29 len=6") != std::string::npos;
  }, 30000)) << "the reload notices did not reach the simulator";
  const int asksBefore = attributeAsks();
  EXPECT_NE(AskScript(work, "control", "raw 801d00000000").find("queued"), std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return attributeAsks() > asksBefore; }, 30000))
      << "no new attribute request at the relay after 128/29 came back";

  OkEndsTheClient(main);
  WriteText(work + "\\closed", "");
  EXPECT_EQ(ScriptAnswer(work, "offline"), "0");
  EXPECT_FALSE(AnyFileHolds(dir, "demo_admin1"));
}

TEST_F(KestrodLauncherE2e, AGmWithoutPunishplayerGetsNoPunishmentDialog) {
  HWND main = StartClient("demo_gm", "demo_pass1");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(AskScript(work, "sql", "SELECT COUNT(*) FROM `@prefix@priv`.gm_logininfo WHERE name='demo_gm';"), "1");
  const std::set<HWND> before = Handles(client->pid());
  // Delivered, but the window's right check runs nothing.
  ASSERT_TRUE(SendPageClick(main, "punishplayer"));
  ASSERT_TRUE(Sync(main));
  EXPECT_EQ(Handles(client->pid()), before) << Titles(VisibleWindows(client->pid()));
  // A command the GM holds still opens.
  ASSERT_TRUE(SendPageClick(main, "serverstate"));
  EXPECT_NE(WaitForNewWindow(client->pid(), Dialog("服务器状态"), before, 20000), nullptr)
      << Titles(VisibleWindows(client->pid()));
  for (const Window& w : VisibleWindows(client->pid())) EXPECT_NE(w.title, Dialog("处罚玩家"));
  OkEndsTheClient(main);
}
