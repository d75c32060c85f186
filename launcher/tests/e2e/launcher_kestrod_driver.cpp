// The real login.exe starting the real Kestrod.exe against the real relay
// server (relay_e2e.sh starts it with MariaDB and the information-server
// simulator): the user types demo_gm and the password into the launcher and
// presses 登录; the client logs in and shows its window with the game's
// name; IDOK ends it with 1. Talks to the script as the client's own driver
// does: "loggedin" and "closed" answered by "online" and "offline".
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "kestrodprocess.h"

using namespace kestro::testing;

TEST(LauncherKestrodHalvern, TheLauncherStartsTheClientThatLogsInAndOkEndsIt) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string work = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());
  const std::string dir = RelayClientDir(port, "江湖风云");
  // The real launcher in place of the stand-in.
  ASSERT_TRUE(::CopyFileA((ProgramDir() + "login_real.exe").c_str(), (dir + "\\login.exe").c_str(), FALSE));

  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::string line = "\"" + dir + "\\login.exe\"";
  ASSERT_TRUE(::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
  ::CloseHandle(pi.hThread);
  HWND launcher = FindWindowTitled("Teldrin__Kestro", 30000);
  ASSERT_NE(launcher, nullptr) << "no launcher";
  ::SendMessageA(::GetDlgItem(launcher, 1002), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("demo_gm"));
  ::SendMessageA(::GetDlgItem(launcher, 1003), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("demo_pass1"));
  ::PostMessageA(launcher, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ::WaitForSingleObject(pi.hProcess, 20000);
  DWORD launcherCode = STILL_ACTIVE;
  ::GetExitCodeProcess(pi.hProcess, &launcherCode);
  ::CloseHandle(pi.hProcess);
  EXPECT_EQ(launcherCode, 1u);  // the client was started

  HWND main = FindWindowTitled("江湖风云", 40000);
  ASSERT_NE(main, nullptr) << "no client window";
  DWORD clientPid = 0;
  ::GetWindowThreadProcessId(main, &clientPid);
  HANDLE client = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, clientPid);
  ASSERT_NE(client, nullptr);
  WriteText(work + "\\loggedin", "");
  EXPECT_EQ(ScriptAnswer(work, "online"), "1");
  ::PostMessageA(main, WM_COMMAND, IDOK, 0);
  ::WaitForSingleObject(client, 20000);
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(client, &code);
  ::CloseHandle(client);
  EXPECT_EQ(code, 1u);
  WriteText(work + "\\closed", "");
  EXPECT_EQ(ScriptAnswer(work, "offline"), "0");
  EXPECT_FALSE(AnyFileHolds(dir, "demo_pass1"));
}
