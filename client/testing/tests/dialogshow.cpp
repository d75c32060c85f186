// Shows the sample dialog of the resource library so that a script can take
// a screenshot of the display:
//   client_dialog_show.exe <most milliseconds> [<file whose existence ends it>]
// Prints "shown <left> <top> <width> <height>" once the dialog is painted.
#include <windows.h>

#include <cstdio>

#include "atlwtl/atlwtl.h"
#include "resource.h"
#include "sampledlg.h"
#include "showloop.h"

int main(int argc, char** argv) {
  if (!kestro::testing::LoadResourcesForShow()) return 1;
  SampleDlg dlg;
  if (dlg.Create(nullptr) == nullptr) {
    std::fprintf(stderr, "cannot create the sample dialog: error %lu\n", ::GetLastError());
    return 1;
  }
  int rc = kestro::testing::ShowUntilDone(dlg, argc, argv);
  dlg.DestroyWindow();
  return rc;
}
