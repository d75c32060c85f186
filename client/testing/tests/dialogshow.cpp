// Shows the sample dialog of the resource library so that a script can take
// a screenshot of the display:
//   client_dialog_show.exe <most milliseconds> [<file whose existence ends it>]
// Prints "shown <left> <top> <width> <height>" once the dialog is painted.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "atlwtl/atlwtl.h"
#include "resource.h"
#include "sampledlg.h"

int main(int argc, char** argv) {
  DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  const char* doneFile = argc > 2 ? argv[2] : nullptr;
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_TAB_CLASSES | ICC_HOTKEY_CLASS};
  ::InitCommonControlsEx(&icc);
  _Module.Init(nullptr, ::GetModuleHandle(nullptr));
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dll(path);
  dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "KestroRes.dll";
  HMODULE res = ::LoadLibraryA(dll.c_str());
  if (res == nullptr) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", dll.c_str(), ::GetLastError());
    return 1;
  }
  _Module.SetResourceInstance(res);

  SampleDlg dlg;
  if (dlg.Create(nullptr) == nullptr) {
    std::fprintf(stderr, "cannot create the sample dialog: error %lu\n", ::GetLastError());
    return 1;
  }
  dlg.CenterWindow(::GetDesktopWindow());
  dlg.ShowWindow(SW_SHOWNORMAL);
  dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  bool announced = false;
  DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < ms &&
         !(doneFile != nullptr && ::GetFileAttributesA(doneFile) != INVALID_FILE_ATTRIBUTES)) {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!::IsDialogMessage(dlg, &m)) {
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
      }
    }
    if (!announced && ::GetTickCount() - start > 300) {
      RECT r{};
      dlg.GetWindowRect(&r);
      // Straight to the handle: the C library may hold redirected output back.
      char line[96];
      int n = std::snprintf(line, sizeof(line), "shown %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left,
                            r.bottom - r.top);
      DWORD written = 0;
      ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
      announced = true;
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  dlg.DestroyWindow();
  return 0;
}
