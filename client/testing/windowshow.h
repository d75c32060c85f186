// Shared by the programs that put a window on the test display for
// screenshot.sh: loading the resource library and the wait loop.
//   <program> <most milliseconds> [<file whose existence ends it>]
// User-interface thread.
#pragma once

#include <windows.h>

#include <functional>

namespace kestro {
namespace testing {

// Initialises the module and makes KestroRes.dll beside the program its
// resource instance; false (with a line on stderr) when it cannot be loaded.
bool InitShowModule();

// Shows `wnd`, pumps its messages until `ms` pass or `doneFile` exists, and
// prints "shown <left> <top> <width> <height>" once it has been painted.
void ShowUntilDone(HWND wnd, DWORD ms, const char* doneFile);

// Pumps the thread's messages until `done` holds or `ms` pass; whether it held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);

}  // namespace testing
}  // namespace kestro
