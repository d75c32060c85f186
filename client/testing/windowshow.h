// Shared by the programs that put a window on the test display for
// screenshot.sh: loading the resource library and the wait loop.
//   <program> <most milliseconds> [<file whose existence ends it>]
// User-interface thread.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <functional>

namespace kestro {
namespace testing {

// Initialises the module and makes KestroRes.dll beside the program its
// resource instance; false (with a line on stderr) when it cannot be loaded.
bool InitShowModule();

// Shows `wnd`, pumps its messages until `ms` pass or `doneFile` exists, and
// prints "shown <left> <top> <width> <height>" once it has been painted.
void ShowUntilDone(HWND wnd, DWORD ms, const char* doneFile);

// For the programs that show one modeless dialog of the client: creates and
// shows `dlg` (kept by the program: delete state 0), lets `fill` fill it
// (Dlg&), centres it on the desktop and shows it until done (argv[1] the
// most milliseconds, default 3000; argv[2] the done file), then closes and
// deletes it. 0, or 1 when its window cannot be created.
template <class Dlg, class Fill>
int ShowDialogUntilDone(Dlg* dlg, Fill fill, int argc, char** argv) {
  dlg->m_deleteState = 0;
  if (!dlg->ShowDlg(true, nullptr)) {
    delete dlg;
    return 1;
  }
  fill(*dlg);
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  dlg->CenterWindow(::GetDesktopWindow());
  ShowUntilDone(*dlg, ms, argc > 2 ? argv[2] : nullptr);
  dlg->CloseDialog(0);
  delete dlg;
  return 0;
}
// Pumps the thread's messages until `done` holds or `ms` pass; whether it held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);

}  // namespace testing
}  // namespace kestro
