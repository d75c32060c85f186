// Kestrod.exe against the real relay server (relay_e2e.sh starts it with
// MariaDB and the information-server simulator): demo_gm logs in with the
// password piped in, the window shows with the game's name, IDOK ends the
// client with 1; a wrong password brings the launcher back with the game's
// text. Talks to the script through files of its work folder: the driver
// writes "loggedin" and "closed", the script answers with "online" and
// "offline" (the GM's rows in the online table).
#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <cstdlib>
#include <string>

#include "kestrodprocess.h"

using namespace kestro::testing;


TEST(KestrodHalvern, LogsInShowsTheGameAndOkEndsWithOneThenAWrongPasswordGoesBack) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string work = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());
  {
    const std::string dir = RelayClientDir(port, "青岚纪元");
    ClientProcess client(dir, "demo_gm", Input::kPipe, "demo_pass1\n");
    ASSERT_TRUE(client.Started());
    HWND main = client.WaitForWindow("青岚纪元", 40000);
    ASSERT_NE(main, nullptr) << "no main window";
    WriteText(work + "\\loggedin", "");
    EXPECT_EQ(ScriptAnswer(work, "online"), "1");
    ::PostMessageA(main, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(client.WaitForExit(20000), 1u);
    WriteText(work + "\\closed", "");
    EXPECT_EQ(ScriptAnswer(work, "offline"), "0");
    EXPECT_FALSE(FileExists(dir + "\\login.done"));
    EXPECT_FALSE(AnyFileHolds(dir, "demo_pass1"));
  }
  {
    const std::string dir = RelayClientDir(port, "青岚纪元");
    ClientProcess client(dir, "demo_gm", Input::kPipe, "wrongpass7\n");
    ASSERT_TRUE(client.Started());
    EXPECT_EQ(client.WaitForExit(40000), 0u);
    EXPECT_EQ(LauncherArgs(dir, 10000), "青岚纪元密码错误...");
    EXPECT_FALSE(AnyFileHolds(dir, "wrongpass7"));
  }
}
