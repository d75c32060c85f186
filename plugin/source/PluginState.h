// The plug-in's process-wide state and its one way out, SendFrame.
//
// Threads: the sender is read under the send lock by any thread (never held
// across the send itself); the GM name
// is written on the user-interface thread and read as a copy under its own
// lock (the dispatch thread reads it); the panel window handle, the clock
// offset and the total order limit are single values read and written
// atomically; the server map is used on the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>

class CNetSendInterface;

// The clock offset before the queue server's first time.
const int kNoClockOffset = -2;

// Stores the host's sender (not owned; the host keeps it alive). Replaces
// the previous one; never cleared.
void SetNetSender(CNetSendInterface* sender);

// Frames the command (32-bit little-endian length, then the bytes) and hands
// it to the sender; dropped silently without a sender. The sender is read
// under the send lock, and the send runs without it (the host's sender
// serialises whole frames and may take seconds on a stalled connection).
// A failed send is logged and reported to the failure notifier; false then
// and without a sender. Any thread.
bool SendFrame(const void* command, std::size_t length);

// Told of every failed send, on the sending thread (which may be the
// dispatch thread: the notifier must not show a box there). Set by the
// library start; tests may replace it.
void SetSendFailureNotifier(std::function<void()> notifier);

template <class T>
bool SendCommand(const T& command) {
  return SendFrame(&command, sizeof(T));
}

void SetGmName(const std::string& name);
std::string GetGmName();

// The main panel's window, null while no panel exists.
void SetPanelWindow(HWND panel);
HWND GetPanelWindow();

// Local time minus the queue server's time; kNoClockOffset until set.
int GetClockOffset();
void SetClockOffset(int offset);

int GetTotalOrderLimit();
void SetTotalOrderLimit(int limit);

// The manual-accept and the automatic-accept counter, each on its own:
// 1, 2, 3, 4, 5, 1, 2 ... (raised before use). User-interface thread.
int NextManualAcceptType();
int NextAutoAcceptType();

// Server id to server name, as the host's rights text names them.
std::map<int, std::string>& GetServerMap();

// Back to the state of a freshly loaded library (tests).
void ResetPluginState();
