// Shared by the programs that drive the plug-in through the bridge against
// the real relay server under relay_e2e.sh: pumping, requests to the script
// through the work folder, the message-box seam and the host window's part.
// User-interface thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace quorveltest {

// Pumps until `done` or `ms` milliseconds; whether `done` held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);
// Writes `text` to the request file `name` of `dir` and waits for "<name>.out".
std::string Ask(const std::string& dir, const std::string& name, const std::string& text);
// The simulator's received commands that contain `part`.
int Received(const std::string& dir, const std::string& part);
// GBK to UTF-8 (the simulator shows texts in UTF-8).
std::string Utf8(const std::string& gbk);
std::string ItemText(HWND dlg, int id);

// Message-box seam: records each text and answers IDOK.
int RecordBox(HWND owner, const char* text, const char* caption, UINT type);
// The texts recorded since the last call.
std::vector<std::string> TakeBoxes();

// The main window's part: answers the show that a GM-attribute reply posts.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace quorveltest
