/*
 * Helpers for end-to-end tests that run on the same thread as the windows they drive. Waiting goes
 * through PumpUntil, which keeps dispatching messages; Ask uses it to trade request and answer
 * files with a script, and Received counts lines of such an answer. RecordBox fills a locked list
 * of message-box texts that TakeBoxes empties.
 */
#include "HalvernE2E.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "GameAppManager.h"
#include "PluginTestSupport.h"

namespace quorveltest {

namespace {
std::mutex g_boxLock;
std::vector<std::string> g_boxes;  // guarded by g_boxLock
}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    Pump();
    if (done()) return true;
    // The unsigned difference stays right when the tick count wraps to 0. The condition is tested
    // before the time, so it is checked at least once even with ms 0.
    if (::GetTickCount() - start > ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

std::string Ask(const std::string& dir, const std::string& name, const std::string& text) {
  // An answer left from an earlier request would end the wait at once, so it is deleted first.
  const std::string out = dir + "\\" + name + ".out";
  ::DeleteFileA(out.c_str());
  // The request is written under another name and then renamed, so its reader never meets a
  // half-written file.
  const std::string temp = dir + "\\" + name + ".new";
  std::ofstream(temp, std::ios::binary) << text << "\n";
  ::MoveFileA(temp.c_str(), (dir + "\\" + name).c_str());
  PumpUntil([&] { return ::GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000);
  return ReadFile(out);
}

int Received(const std::string& dir, const std::string& part) {
  std::istringstream lines(Ask(dir, "control", "received 500"));
  int n = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

std::string Utf8(const std::string& gbk) {
  std::wstring wide(gbk.size() + 1, L'\0');
  const int n = ::MultiByteToWideChar(936, 0, gbk.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  // One UTF-16 unit takes at most 3 bytes in UTF-8. Both counts include the final null, which the
  // resize drops.
  std::string out(static_cast<std::size_t>(n) * 3 + 1, '\0');
  const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(m > 0 ? static_cast<std::size_t>(m - 1) : 0);
  return out;
}

std::string ItemText(HWND dlg, int id) {
  char text[256] = {0};
  ::GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

int RecordBox(HWND, const char* text, const char*, UINT) {
  std::lock_guard<std::mutex> guard(g_boxLock);
  g_boxes.push_back(text);
  return IDOK;
}

std::vector<std::string> TakeBoxes() {
  std::lock_guard<std::mutex> guard(g_boxLock);
  std::vector<std::string> out;
  out.swap(g_boxes);
  return out;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == CQuorvelManager::WM_QUORVEL_SHOW) {
    if (GameApp* game = GetGameApp(static_cast<int>(wParam))) game->GetQuorvelManager()->Show(lParam != 0);
    return 0;
  }
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace quorveltest
