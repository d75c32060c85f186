/*
 * Brings the plug-in's panel up against a relay on this machine and takes it down again. Open
 * works in a fixed order and stops at the first failing step: game files, game manager, login, GM
 * attributes, host window, message-box hook, panel. Its waits pump messages, because the windows
 * belong to the calling thread. The free functions let a test press buttons, read controls,
 * collect message-box texts and ask the script what the simulator received.
 */
#include <winsock2.h>

#include "PanelHalvernSession.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "PluginTestSupport.h"
#include "../res/resource.h"

namespace quorveltest {

namespace {

const char kAccount[] = "kestro_admin";
// Must equal the panel's text byte for byte; otherwise Open would take the waiting text for a time
// that has arrived.
const char kWaitingForTime[] = "正在更新时间,稍等...";

// Guards the list in case a box is raised on a thread other than the one that calls TakeBoxes.
std::mutex g_boxLock;
std::vector<std::string> g_boxes;  // guarded by g_boxLock

int RecordBox(HWND, const char* text, const char*, UINT) {
  std::lock_guard<std::mutex> guard(g_boxLock);
  g_boxes.push_back(text);
  return IDOK;
}

// The main window's part: answers the show that a GM-attribute reply posts.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == CQuorvelManager::WM_QUORVEL_SHOW) {
    // The message carries the game's id and not a pointer, so a show for a game that cannot be
    // found is simply ignored.
    if (GameApp* game = GetGameApp(static_cast<int>(wParam))) game->GetQuorvelManager()->Show(lParam != 0);
    return 0;
  }
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    Pump();
    if (done()) return true;
    // Checked after done(), so a condition that comes true in the last round still counts.
    if (::GetTickCount() - start > ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

std::string Ask(const std::string& dir, const std::string& name, const std::string& text) {
  // The old answer has to go before the new request appears, since the mere presence of this file
  // ends the wait.
  const std::string out = dir + "\\" + name + ".out";
  ::DeleteFileA(out.c_str());
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // when it gets its final name.
  const std::string temp = dir + "\\" + name + ".new";
  std::ofstream(temp, std::ios::binary) << text << "\n";
  ::MoveFileA(temp.c_str(), (dir + "\\" + name).c_str());
  // With no answer after 15 seconds the file is missing, ReadFile gives an empty string and
  // Received counts 0.
  PumpUntil([&] { return ::GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000);
  return ReadFile(out);
}

int Received(const std::string& dir, const std::string& part) {
  std::istringstream lines(Ask(dir, "control", "received 200"));
  int n = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

std::string Utf8(const std::string& gbk) {
  std::wstring wide(gbk.size() + 1, L'\0');
  const int n = ::MultiByteToWideChar(936, 0, gbk.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  std::string out(static_cast<std::size_t>(n) * 3 + 1, '\0');
  const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
  // m counts the final null: "ab" gives m = 3 and a length of 2. A failed conversion gives an
  // empty string.
  out.resize(m > 0 ? static_cast<std::size_t>(m - 1) : 0);
  return out;
}

std::string ItemText(HWND dlg, int id) {
  char text[256] = {0};
  ::GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

void Press(HWND dlg, int id) {
  ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

HWND WaitForWindow(const char* title) {
  HWND window = nullptr;
  // The lambda stores each lookup in window, so after a timeout it is still null.
  PumpUntil([&] { return (window = ::FindWindowA(nullptr, title)) != nullptr; }, 10000);
  return window;
}

std::vector<std::string> TakeBoxes() {
  std::lock_guard<std::mutex> guard(g_boxLock);
  std::vector<std::string> out;
  out.swap(g_boxes);
  return out;
}

bool PanelHalvernSession::Open(std::string& error, const std::function<void(const std::string&)>& setup) {
  const std::string port = Env("KESTRO_E2E_PORT");
  m_dir = WinePath(Env("KESTRO_E2E_DIR"));
  if (port.empty()) return error = "no KESTRO_E2E_PORT", false;
  // Has to come before Init, which reads the config.xml written here.
  WriteGameFiles(m_dir, port);
  if (!::SetCurrentDirectoryA(m_dir.c_str())) return error = "no work folder", false;  // the plug-in's log folder
  if (setup) setup(m_dir);
  GameAppManager& games = GameAppManager::Instance();
  games.SetGameDir(m_dir);
  if (!games.Init((m_dir + "\\config.xml").c_str())) return error = "no game list", false;
  games.SetMsgListener([](const std::string&) {});
  if (!games.Run(error)) return false;
  games.Login(kAccount, "admin_pass1", 10000);
  if (!games.GetLoginError(error)) return false;
  // 5 is the game id that WriteGameFiles puts into config.xml.
  GameApp* game = games.GetGameApp(5);
  if (game == nullptr) return error = "no game 5", false;
  // A login without error is not enough: the GM's name read below is taken only after the work
  // state has become 1.
  PrivilegeManager* priv = game->GetPrivilegeManager();
  if (!PumpUntil([priv] { return priv->GetGmInfo().GetWorkState() == 1; }, 10000))
    return error = "no GM attributes", false;
  // The name the relay gives the GM (its real name), as the panel and the
  // queue see it.
  m_gm = priv->GetGmName();
  m_title = "GM在线答疑控制面板  " + m_gm;

  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "QuorvelE2EHost";
  if (::RegisterClassA(&wc) == 0) return error = "host class not registered", false;
  // A message-only window is enough, as it is never shown and only receives the posted
  // WM_QUORVEL_SHOW.
  m_host = ::CreateWindowA("QuorvelE2EHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (m_host == nullptr) return error = "no host window", false;
  // Set before the panel opens, so that its message boxes are recorded and do not wait for a
  // click.
  if (!SetLibraryBoxHook(&RecordBox)) return error = "Quorvel.dll without its test seam", false;

  // The quorvel command.
  m_bridge = game->GetQuorvelManager();
  priv->SetGmAttrHandler(m_bridge->ShowHandlerFor(m_host));
  m_bridge->Show(true);
  // Looks the panel up afresh and stores the handle on each call, because every reopening below
  // creates a new window.
  const auto found = [this] { return (m_panel = ::FindWindowA(nullptr, m_title.c_str())) != nullptr; };
  if (!PumpUntil(found, 5000)) return error = "no panel", false;
  // The relay's link to the simulator may still be coming up: log on again
  // (a new panel) until the queue's time is there.
  for (int attempt = 0; attempt < 8 && ItemText(m_panel, IDC_SERVER_TIME) == kWaitingForTime; ++attempt) {
    // Each of the at most 8 rounds gives the time 4 seconds to arrive before the panel is closed
    // and opened again.
    if (PumpUntil([this] { return ItemText(m_panel, IDC_SERVER_TIME) != kWaitingForTime; }, 4000)) break;
    m_bridge->Show(false);
    m_bridge->Show(true);
    PumpUntil(found, 5000);
  }
  return true;
}

void PanelHalvernSession::Close() {
  // The panel goes first, while the hook still answers any box it raises. The null checks let
  // Close follow an Open that failed early.
  if (m_bridge != nullptr) m_bridge->Show(false);
  SetLibraryBoxHook(nullptr);
  if (m_host != nullptr) ::DestroyWindow(m_host);
  m_host = nullptr;
  GameAppManager::Instance().Shutdown();
}

}  // namespace quorveltest
