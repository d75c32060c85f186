// Shared by the programs that put a window on the test display for
// screenshot.sh: loading the resource library and the wait loop.
//   <program> <most milliseconds> [<file whose existence ends it>]
// User-interface thread.
#pragma once

#include <windows.h>

#include <cstdlib>

namespace kestro {
namespace testing {

// Initialises the module and makes KestroRes.dll beside the program its
// resource instance; false (with a line on stderr) when it cannot be loaded.
bool InitShowModule();

// Shows `wnd`, pumps its messages until `ms` pass or `doneFile` exists, and
// prints "shown <left> <top> <width> <height>" once it has been painted.
void ShowUntilDone(HWND wnd, DWORD ms, const char* doneFile);

// A modeless dialog of the client for screenshot.sh: creates its window
// (the dialog is deleted here, not by its window), lets `fill` set it up,
// centres it and shows it as ShowUntilDone with the program's arguments;
// then closes and deletes it. 1 when the window cannot be created, else 0.
template <typename Dlg, typename Fill>
int ShowDialogUntilDone(Dlg* dlg, Fill fill, int argc, char** argv) {
  dlg->m_deleteState = 0;
  if (!dlg->ShowDlg(true, nullptr)) return 1;
  fill(*dlg);
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  dlg->CenterWindow(::GetDesktopWindow());
  ShowUntilDone(*dlg, ms, argc > 2 ? argv[2] : nullptr);
  dlg->CloseDialog(0);
  delete dlg;
  return 0;
}

}  // namespace testing
}  // namespace kestro
