// Shows the sample dialog of the resource library so that a script can take
// a screenshot of the display:
//   client_dialog_show.exe <most milliseconds> [<file whose existence ends it>]
// Prints "shown <left> <top> <width> <height>" once the dialog is painted.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "atlwtl/atlwtl.h"
#include "resource.h"
#include "sampledlg.h"
#include "windowshow.h"

int main(int argc, char** argv) {
  DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  const char* doneFile = argc > 2 ? argv[2] : nullptr;
  if (!kestro::testing::InitShowModule()) return 1;

  SampleDlg dlg;
  if (dlg.Create(nullptr) == nullptr) {
    std::fprintf(stderr, "cannot create the sample dialog: error %lu\n", ::GetLastError());
    return 1;
  }
  dlg.CenterWindow(::GetDesktopWindow());
  kestro::testing::ShowUntilDone(dlg, ms, doneFile);
  dlg.DestroyWindow();
  return 0;
}
