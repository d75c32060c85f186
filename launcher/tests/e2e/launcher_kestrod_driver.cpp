// The real login.exe starting the real Kestrod.exe against the real relay
// server (kestrod_e2e.sh starts it with MariaDB and the information-server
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

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

std::string Answer(const std::string& work, const char* file) {
  if (!WaitUntil([&] { return FileExists(work + "\\" + file); }, 20000)) return "<no answer>";
  ::Sleep(50);
  std::string text = ReadFileBytes(work + "\\" + file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A visible top-level window with this title in any process; null when none.
HWND FindWindowTitled(const std::string& title, DWORD ms) {
  HWND found = nullptr;
  WaitUntil([&] {
    found = ::FindWindowA(nullptr, title.c_str());
    return found != nullptr && ::IsWindowVisible(found);
  }, ms);
  return found;
}

}  // namespace

TEST(LauncherKestrodHalvern, TheLauncherStartsTheClientThatLogsInAndOkEndsIt) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string work = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());
  const std::string dir = MakeClientDir();
  // The real launcher in place of the stand-in.
  ASSERT_TRUE(::CopyFileA((ProgramDir() + "login_real.exe").c_str(), (dir + "\\login.exe").c_str(), FALSE));
  WriteText(dir + "\\1.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n <comm_server ip=\"127.0.0.1\" port=\"" +
                                 port + "\"/>\n <chat_server ip=\"127.0.0.1\" port=\"" + port + "\"/>\n</game>\n");
  WriteText(dir + "\\config.xml", ConfigXml({{1, "天龙八部"}}, " <res_dll>KestroRes.dll</res_dll>\n"));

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

  HWND main = FindWindowTitled("天龙八部", 40000);
  ASSERT_NE(main, nullptr) << "no client window";
  DWORD clientPid = 0;
  ::GetWindowThreadProcessId(main, &clientPid);
  HANDLE client = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, clientPid);
  ASSERT_NE(client, nullptr);
  WriteText(work + "\\loggedin", "");
  EXPECT_EQ(Answer(work, "online"), "1");
  ::PostMessageA(main, WM_COMMAND, IDOK, 0);
  ::WaitForSingleObject(client, 20000);
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(client, &code);
  ::CloseHandle(client);
  EXPECT_EQ(code, 1u);
  WriteText(work + "\\closed", "");
  EXPECT_EQ(Answer(work, "offline"), "0");
  EXPECT_FALSE(AnyFileHolds(dir, "demo_pass1"));
}
