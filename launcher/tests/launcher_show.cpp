// Shows login.exe (with a refusal text and seven games) for screenshots:
//   launcher_show.exe <done-file>
// Prints "folded x y w h", waits for <done-file>.1, opens the settings panel,
// prints "open x y w h", waits for <done-file>.2, closes the launcher and
// prints "exit <code>". The programs come from this program's folder.
#include <windows.h>

#include <cstdio>
#include <string>

#include "LauncherTesting.h"

using namespace login::testing;

namespace {

bool WaitForFile(const std::string& path, DWORD ms) {
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < ms; ::Sleep(50))
    if (FileExists(path)) return true;
  return false;
}

void PrintRect(const char* what, HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  std::printf("%s %ld %ld %ld %ld\n", what, r.left, r.top, r.right - r.left, r.bottom - r.top);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string done = argv[1];
  const std::string dir = MakeRunDir("show", true, true);
  WriteFileBytes(dir + "\\config.xml",
                 ConfigXml(u8"<game id=\"1\" name=\"Dravine\" enabled=\"1\"/>"
                           u8"<game id=\"2\" name=\"Dravine(Sovak版)\" enabled=\"0\"/>"
                           u8"<game id=\"3\" name=\"青岚纪元\" enabled=\"1\"/>"
                           u8"<game id=\"4\" name=\"晨帆\" enabled=\"0\"/>"
                           u8"<game id=\"5\" name=\"远帆\" enabled=\"0\"/>"
                           u8"<game id=\"6\" name=\"Quill\" enabled=\"0\"/>"
                           u8"<game id=\"7\" name=\"Ebon\" enabled=\"0\"/>"));
  LauncherProcess launcher(dir, "密码错误,请重新输入");
  HWND h = launcher.WaitForDialog(20000);
  if (h == nullptr) {
    std::printf("no dialog\n");
    return 1;
  }
  ::SendMessageA(::GetDlgItem(h, 1002), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("demo_gm"));
  ::SendMessageA(::GetDlgItem(h, 1003), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("secret"));
  ::Sleep(300);
  PrintRect("folded", h);
  if (!WaitForFile(done + ".1", 30000)) return 1;
  ::SendMessage(h, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
  ::Sleep(300);
  PrintRect("open", h);
  if (!WaitForFile(done + ".2", 30000)) return 1;
  ::PostMessage(h, WM_CLOSE, 0, 0);
  DWORD code = launcher.WaitForExit(10000);
  std::printf("exit %lu\n", code);
  return code == 2 ? 0 : 1;
}
