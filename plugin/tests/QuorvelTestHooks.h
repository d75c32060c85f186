// The message-box seam of the plug-in's test build (QuorvelTesting, shipped
// never): Quorvel.dll built with QuorvelTestHooks.cpp exports it. Programs
// reach it through quorveltest::SetLibraryBoxHook (PluginTestSupport.h).
#pragma once

#include <windows.h>

#include "GMFunctionInterface.h"

// Answers the plug-in's message boxes instead of showing them (a test
// program's own harness, which the library cannot see); null restores them.
// The hook returns the button id, as MessageBox does. Any thread.
typedef int (*QuorvelMessageBoxHook)(HWND owner, const char* text, const char* caption, UINT type);
extern "C" QUORVEL_API void QuorvelSetMessageBoxHook(QuorvelMessageBoxHook hook);
