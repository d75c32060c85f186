// The body of the programs that show a dialog of the resource library for a
// screenshot script (screenshot.sh):
//   <program>.exe <most milliseconds> [<file whose existence ends it>]
// They print "shown <left> <top> <width> <height>" once the dialog is painted.
#pragma once

#include <windows.h>

namespace kestro {
namespace testing {

// Initialises the common controls and the module and makes KestroRes.dll
// beside the program the resource instance; false (with a line on stderr)
// when it cannot be loaded.
bool LoadResourcesForShow();

// Centres and shows `dlg`, pumps its messages until the time given on the
// command line passes or the done file exists, announcing the dialog's
// rectangle once it is painted. Answers the program's exit code.
int ShowUntilDone(HWND dlg, int argc, char** argv);

}  // namespace testing
}  // namespace kestro
