// Shows the plug-in's main panel through the DLL's interface so that a
// script can take a screenshot of the display:
//   quorvel_panel_show.exe <most milliseconds> [<file whose existence ends it>]
// Prints "shown <left> <top> <width> <height>" once the panel is painted.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "GMFunctionInterface.h"
#include "PluginTestSupport.h"

int main(int argc, char** argv) {
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  const char* doneFile = argc > 2 ? argv[2] : nullptr;
  CGMFunctionInterface* q = GetGMQuorvel();
  q->SetUserInfo("3 1 0 4 1001\t客服小李\t客服一组");
  q->SetRightAndServerMap("<root><right>管理员权限|AO_opPretreat|AO_opStatistic|AO_opControlMaxCount|</right>"
                          "<ServerMap/></root>");
  q->ShowMainPanel();
  // One question in the list, as the queue assigns it.
  const quorveltest::Bytes question = quorveltest::ReturnQueue("客服小李", 11, "玩家甲", 700, "一区", 1);
  q->OnNetCommand(reinterpret_cast<const Cmd::t_NullCmd*>(question.data()), static_cast<int>(question.size()));
  HWND panel = ::FindWindowA(nullptr, "GM在线答疑控制面板  客服小李");
  if (panel == nullptr) {
    std::fprintf(stderr, "the panel is not shown\n");
    return 1;
  }
  ::SetWindowPos(panel, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
  bool announced = false;
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < ms &&
         !(doneFile != nullptr && ::GetFileAttributesA(doneFile) != INVALID_FILE_ATTRIBUTES)) {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
    if (!announced && ::GetTickCount() - start > 300) {
      RECT r{};
      ::GetWindowRect(panel, &r);
      char line[96];
      const int n = std::snprintf(line, sizeof(line), "shown %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left,
                                  r.bottom - r.top);
      DWORD written = 0;
      ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
      announced = true;
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  q->CloseMainPanel();
  return 0;
}
