/*
 * Prepares a small program to show windows from the resource library and keeps them alive by
 * pumping the calling thread's messages. InitShowModule must succeed before a dialog is created,
 * since it sets where templates are loaded from. The two loops then differ in what ends them: a
 * condition, or a time limit and a file.
 */
#include "windowshow.h"

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "atlwtl/appmodule.h"

namespace kestro {
namespace testing {

bool InitShowModule() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_TAB_CLASSES | ICC_HOTKEY_CLASS};
  ::InitCommonControlsEx(&icc);
  _Module.Init(nullptr, ::GetModuleHandle(nullptr));
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dll(path);
  // Keeps the path up to and including the last separator. With no separator, npos + 1 is 0 and
  // the bare file name remains.
  dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "KestroRes.dll";
  HMODULE res = ::LoadLibraryA(dll.c_str());
  if (res == nullptr) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", dll.c_str(), ::GetLastError());
    return false;
  }
  // The library is not freed here: later dialogs and icons are loaded from it.
  _Module.SetResourceInstance(res);
  return true;
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    // Tested after the queue is drained, so it sees the effects of those messages, and at least
    // once even with `ms` 0.
    if (done()) return true;
    if (::GetTickCount() - start >= ms) return false;
    ::Sleep(10);
  }
}

void ShowUntilDone(HWND wnd, DWORD ms, const char* doneFile) {
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  bool announced = false;
  DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < ms &&
         !(doneFile != nullptr && ::GetFileAttributesA(doneFile) != INVALID_FILE_ATTRIBUTES)) {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Handles dialog keys such as Tab and dispatches what it takes, so such a message must not
      // be dispatched again.
      if (!::IsDialogMessage(wnd, &m)) {
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
      }
    }
    // Leaves 300 ms of pumping for painting that is still queued after the first redraw.
    if (!announced && ::GetTickCount() - start > 300) {
      RECT r{};
      ::GetWindowRect(wnd, &r);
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
}

}  // namespace testing
}  // namespace kestro
