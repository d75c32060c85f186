// Seams of the plug-in library for test programs. Not used by the host.
#pragma once

#include <windows.h>

#include "GMFunctionInterface.h"

// Answers the plug-in's message boxes instead of showing them (a test
// program's own harness, which the library cannot see); null restores them.
// The hook returns the button id, as MessageBox does. Any thread.
typedef int (*QuorvelMessageBoxHook)(HWND owner, const char* text, const char* caption, UINT type);
extern "C" QUORVEL_API void QuorvelSetMessageBoxHook(QuorvelMessageBoxHook hook);
