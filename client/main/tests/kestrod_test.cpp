// Kestrod.exe as the launcher starts it: the user name after its program
// path, the password on an inherited pipe, against scripted relays on
// loopback; a refused login starts the login.exe stand-in with the error
// text; start-up failures show their boxes and end with 0. Credential
// parsing as a table in this process.
#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "Startup.h"
#include "kestrodprocess.h"
#include "relaypeer.h"

using namespace kestro::testing;

namespace {

std::string AuthField(const std::string& body, std::size_t offset) {
  if (body.size() < offset + MAX_NAMESIZE) return "<none>";
  return std::string(body.c_str() + offset);
}

std::string AuthUser(const ScriptedGame& g) {
  return AuthField(g.AuthBody(), sizeof(Cmd::t_NullCmd));
}
std::string AuthPassword(const ScriptedGame& g) {
  return AuthField(g.AuthBody(), sizeof(Cmd::t_NullCmd) + MAX_NAMESIZE);
}

}  // namespace

TEST(Credentials, UserNameIsTheFirstWordCutOnACharacterBoundary) {
  struct Case {
    const char* args;
    std::string user;
  } cases[] = {
      {"demo_gm", "demo_gm"},
      {"  \t ", ""},
      {"gm01 second words", "gm01"},
      {"  管理员 x", "管理员"},
      {"", ""},
  };
  char out[kCredentialSize];
  for (const Case& c : cases) {
    ReadUserName(c.args, out);
    EXPECT_EQ(std::string(out), c.user) << c.args;
  }
  ReadUserName(std::string(60, 'u').c_str(), out);
  EXPECT_EQ(std::string(out), std::string(49, 'u'));
  // A double-byte character across byte 49 is left out whole.
  ReadUserName((std::string(48, 'u') + "中").c_str(), out);
  EXPECT_EQ(std::string(out), std::string(48, 'u'));
  ReadUserName(nullptr, out);
  EXPECT_EQ(std::string(out), "");
}

TEST(Credentials, PasswordIsTheFirstWordOfTheFirstLine) {
  struct Case {
    std::string input;
    std::string password;
  } cases[] = {
      {"secret", "secret"},
      {"secret\nnext line", "secret"},
      {" \t pass word\r\n", "pass"},
      {"\nsecret", ""},
      {"", ""},
      {std::string(60, 'p'), std::string(49, 'p')},
  };
  char out[kCredentialSize];
  for (const Case& c : cases) {
    HANDLE r = nullptr, w = nullptr;
    ASSERT_TRUE(::CreatePipe(&r, &w, nullptr, 0));
    DWORD n = 0;
    if (!c.input.empty()) ::WriteFile(w, c.input.data(), static_cast<DWORD>(c.input.size()), &n, nullptr);
    ::CloseHandle(w);
    ReadPassword(r, out);
    ::CloseHandle(r);
    EXPECT_EQ(std::string(out), c.password) << c.input;
  }
  ReadPassword(nullptr, out);
  EXPECT_EQ(std::string(out), "");
  ReadPassword(INVALID_HANDLE_VALUE, out);
  EXPECT_EQ(std::string(out), "");
}

TEST(KestrodProcess, EmptyCommandLineEndsWithMinusOneAndNoLog) {
  const std::string dir = MakeClientDir();
  Games games(dir, {{7, "甲"}}, {ScriptedGame::Script{}});
  ClientProcess client(dir, nullptr, Input::kPipe, "secret");
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.WaitForExit(20000), static_cast<DWORD>(-1));
  EXPECT_FALSE(FileExists(dir + "\\log"));
  EXPECT_FALSE(games.relays[0]->AuthSeen());
}

TEST(KestrodProcess, RefusedLoginHandsTheGamesTextToTheLauncher) {
  // The first game refuses the user name, the second accepts: the first
  // refusal's text goes to login.exe in GBK, the window never shows.
  const std::string dir = MakeClientDir();
  Games games(dir, {{7, "青岚"}, {9, "远帆"}}, {ScriptedGame::Script{2}, ScriptedGame::Script{1}});
  ClientProcess client(dir, "demo_gm", Input::kPipe, "secret\n");
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.WaitForExit(40000), 0u);
  EXPECT_EQ(LauncherArgs(dir, 10000), "青岚用户名错误...");
  for (const auto& relay : games.relays) {
    EXPECT_EQ(AuthUser(*relay), "demo_gm");
    EXPECT_EQ(AuthPassword(*relay), "secret");
  }
  // The password is in no file of the folder (the log and the launcher's
  // command line among them).
  EXPECT_FALSE(AnyFileHolds(dir, "secret"));
}

TEST(KestrodProcess, CredentialsReachTheRelayAsTheirFirstWords) {
  struct Case {
    const char* what;
    const char* args;
    Input input;
    std::string stdinBytes;
    bool loginSent;
    std::string user, password;
  } cases[] = {
      {"two words", "gm01 notapassword", Input::kPipe, " \t pass word\nsecond\n", true, "gm01", "pass"},
      // The blanks after the program path separate it; other white space is
      // the command line's own: not empty, an empty user name.
      {"white space only", "  \r\n ", Input::kPipe, "secret\n", false, "", ""},
      {"no standard input", "gm01", Input::kNone, "", false, "", ""},
      {"closed without data", "gm01", Input::kPipe, "", false, "", ""},
  };
  for (const Case& c : cases) {
    const std::string dir = MakeClientDir();
    Games games(dir, {{7, "甲"}}, {ScriptedGame::Script{0}});
    ClientProcess client(dir, c.args, c.input, c.stdinBytes);
    ASSERT_TRUE(client.Started()) << c.what;
    EXPECT_EQ(client.WaitForExit(40000), 0u) << c.what;
    // A refused or unsent login alike: the launcher comes back.
    EXPECT_EQ(LauncherArgs(dir, 10000), c.loginSent ? "甲密码错误..." : "") << c.what;
    EXPECT_EQ(games.relays[0]->AuthSeen(), c.loginSent) << c.what;
    if (c.loginSent) {
      EXPECT_EQ(AuthUser(*games.relays[0]), c.user) << c.what;
      EXPECT_EQ(AuthPassword(*games.relays[0]), c.password) << c.what;
    }
  }
}

TEST(KestrodProcess, AcceptedLoginShowsTheWindowTitledWithTheGameAndOkEndsWithOne) {
  const std::string dir = MakeClientDir();
  Games games(dir, {{7, "青岚纪元"}}, {ScriptedGame::Script{1, "gm01", "serverstate&corvath"}});
  ClientProcess client(dir, "gm01", Input::kPipe, "secret\n");
  ASSERT_TRUE(client.Started());
  HWND main = client.WaitForWindow("青岚纪元", 40000);
  ASSERT_NE(main, nullptr) << "no main window";
  // The server states were asked for (the GM holds "serverstate").
  EXPECT_FALSE(games.relays[0]->WaitForCmd(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_GET_SERVER_LIST_GM, 5000).empty());
  ::PostMessageA(main, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(client.WaitForExit(20000), 1u);
  EXPECT_FALSE(FileExists(dir + "\\login.done"));
}

TEST(KestrodProcess, StartUpFailuresShowTheirBoxesAndEndWithZero) {
  struct Case {
    const char* what;
    std::string extra;
    std::vector<std::pair<int, std::string>> games;
    std::vector<std::string> captions;  // "" : the system's default caption
    std::string text;
  } cases[] = {
      {"no res_dll", "", {{7, "甲"}}, {"error no=126", ""}, ""},
      {"missing library", "<res_dll>NoSuch.dll</res_dll>\n", {{7, "甲"}}, {"error no=126", ""}, ""},
      {"no game enabled", "<res_dll>KestroRes.dll</res_dll>\n", {}, {""}, "没有启用的游戏"},
  };
  for (const Case& c : cases) {
    const std::string dir = MakeClientDir();
    std::vector<ScriptedGame::Script> scripts(c.games.size());
    Games games(dir, c.games, scripts, c.extra);
    ClientProcess client(dir, "gm01", Input::kPipe, "secret\n");
    ASSERT_TRUE(client.Started()) << c.what;
    const auto boxes = client.AnswerBoxes(40000);
    EXPECT_EQ(client.WaitForExit(5000), 0u) << c.what;
    ASSERT_EQ(boxes.size(), c.captions.size()) << c.what;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (!c.captions[i].empty()) {
        EXPECT_EQ(boxes[i].first, c.captions[i]) << c.what;
      }
      EXPECT_NE(boxes[i].second.find(c.text), std::string::npos) << c.what << ": " << boxes[i].second;
    }
    if (boxes.size() == 2) {
      EXPECT_EQ(boxes[0].second, boxes[1].second) << c.what;
    }
    EXPECT_FALSE(games.relays.empty() ? false : games.relays[0]->AuthSeen()) << c.what;
  }
}
