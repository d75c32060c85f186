/*
 * Fills client folders, starts the client or its launcher in them, and watches the programs from
 * outside through windows, exit codes and files. A folder and its configuration must be complete
 * before a program starts there. ClientProcess owns a process it created itself, while ProcessOf
 * adopts one known only by its window, such as the client that the launcher starts; both end a
 * process still running when they go out of scope. Waits are bounded, and failures come back as
 * values (null, STILL_ACTIVE, "<no answer>") that the caller has to check. A second group of
 * helpers trades request and answer files with the script in its work folder.
 */
#include "kestrodprocess.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kestro {
namespace testing {

std::string ProgramDir() {
  char path[MAX_PATH] = {};
  std::string s(path, ::GetModuleFileNameA(nullptr, path, MAX_PATH));
  // Keeps the trailing backslash, so callers append a file name directly.
  return s.substr(0, s.find_last_of('\\') + 1);
}

std::string ReadFileBytes(const std::string& path) {
  // Sharing for writing lets a log be read while another process still has it open.
  HANDLE f = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  // A file that cannot be opened reads the same as an empty one; use FileExists to tell them
  // apart.
  if (f == INVALID_HANDLE_VALUE) return std::string();
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(f, buf, sizeof(buf), &n, nullptr) && n > 0) out.append(buf, n);
  ::CloseHandle(f);
  return out;
}

// True for folders too.
bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string MakeClientDir() {
  const std::string dir = TempDir();
  for (const char* f : {"Kestrod.exe", "KestroRes.dll", "LIBXMLNODE.dll", "USkin.dll", "Quorvel.dll", "login.exe"})
    ::CopyFileA((ProgramDir() + f).c_str(), (dir + "\\" + f).c_str(), FALSE);
  ::CreateDirectoryA((dir + "\\Skin").c_str(), nullptr);
  ::CreateDirectoryA((dir + "\\Skin\\skins").c_str(), nullptr);
  // CreateDirectoryA makes one level at a time, so Skin has to exist before Skin\skins, and both
  // before these copies.
  for (const char* f : {"DiyGreen.msstyles", "vista.msstyles"})
    ::CopyFileA((ProgramDir() + "Skin\\skins\\" + f).c_str(), (dir + "\\Skin\\skins\\" + f).c_str(), FALSE);
  return dir;
}

std::string RelayClientDir(const std::string& port, const std::string& name) {
  const std::string dir = MakeClientDir();
  WriteText(dir + "\\1.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n <comm_server ip=\"127.0.0.1\" port=\"" +
                                 port + "\"/>\n <chat_server ip=\"127.0.0.1\" port=\"" + port + "\"/>\n</game>\n");
  // Id 1 belongs with the 1.xml written above; both of its server entries lead to the same relay
  // port.
  WriteText(dir + "\\config.xml", ConfigXml({{1, name}}, " <res_dll>KestroRes.dll</res_dll>\n"));
  return dir;
}

// Searches subfolders as well and stops at the first hit. The comparison is byte for byte, and a
// file that cannot be opened counts as not holding the text.
bool AnyFileHolds(const std::string& dir, const std::string& text) {
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool holds = false;
  do {
    const std::string name = found.cFileName;
    // In a do-while loop, continue still evaluates the condition, so the search moves on to the
    // next entry.
    if (name == "." || name == "..") continue;
    const std::string path = dir + "\\" + name;
    const std::string type = name.size() > 4 ? name.substr(name.size() - 4) : "";
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) holds = AnyFileHolds(path, text);
    else if (type != ".exe" && type != ".dll") holds = ReadFileBytes(path).find(text) != std::string::npos;
  } while (!holds && ::FindNextFileA(h, &found));
  ::FindClose(h);
  return holds;
}

// Needs at least one script per game, since scripts[i] is read for each. The relays come first
// because their ports go into the game files.
Games::Games(const std::string& dir, const std::vector<std::pair<int, std::string>>& games,
             const std::vector<ScriptedGame::Script>& scripts, const std::string& extra) {
  for (std::size_t i = 0; i < games.size(); ++i) {
    relays.emplace_back(new ScriptedGame(scripts[i]));
    WriteText(dir + "\\" + std::to_string(games[i].first) + ".xml",
              GameFile(relays.back()->CommPort(), relays.back()->ChatPort()));
  }
  WriteText(dir + "\\config.xml", ConfigXml(games, extra));
}

ClientProcess::ClientProcess(const std::string& dir, const char* args, Input mode, const std::string& input) {
  const std::string program = dir + "\\Kestrod.exe";
  std::string line = "\"" + program + "\"";
  // CreateProcessA may write to the command line, hence a string of its own. A null args leaves
  // only the quoted program path.
  if (args != nullptr) line += std::string(" ") + args;
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  BOOL inherit = FALSE;
  if (mode == Input::kPipe) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    // Both ends are created inheritable, then the write end is taken back: a copy of it in the
    // child would keep the pipe open, and the child would never see the end of its input.
    if (::CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
      ::SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = readEnd;
      inherit = TRUE;
    }
  }
  ::CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, inherit, 0, nullptr, dir.c_str(), &si, &m_pi);
  // The child has its own copy by now. With this one closed, a write fails instead of blocking
  // once the child is gone.
  if (readEnd != nullptr) ::CloseHandle(readEnd);
  if (writeEnd != nullptr) {
    DWORD n = 0;
    // Written after the start, so the child can drain input larger than the pipe's buffer. Empty
    // input just closes the pipe, which the child reads as end of data.
    if (!input.empty()) ::WriteFile(writeEnd, input.data(), static_cast<DWORD>(input.size()), &n, nullptr);
    ::CloseHandle(writeEnd);
  }
}

ClientProcess::~ClientProcess() {
  if (m_pi.hProcess == nullptr) return;
  if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(m_pi.hProcess, 99);
  ::CloseHandle(m_pi.hProcess);
  ::CloseHandle(m_pi.hThread);
}

// Returns STILL_ACTIVE when the process was never created or is still running after ms.
DWORD ClientProcess::WaitForExit(DWORD ms) {
  if (m_pi.hProcess == nullptr) return STILL_ACTIVE;
  ::WaitForSingleObject(m_pi.hProcess, ms);
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(m_pi.hProcess, &code);
  return code;
}

// Pairs each visible top-level window of the process with its class name, which AnswerBoxes uses
// to pick out dialogs.
std::vector<std::pair<std::string, HWND>> ClientProcess::Windows() const {
  struct Search {
    DWORD pid;
    std::vector<std::pair<std::string, HWND>> found;
  } s{m_pi.dwProcessId, {}};
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(h, &pid);
        char cls[64] = {};
        ::GetClassNameA(h, cls, sizeof(cls));
        if (pid == s->pid && ::IsWindowVisible(h)) s->found.emplace_back(cls, h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND ClientProcess::WaitForWindow(const std::string& title, DWORD ms) const {
  HWND found = nullptr;
  WaitUntil([&] {
    for (const auto& w : Windows()) {
      char text[128] = {};
      ::GetWindowTextA(w.second, text, sizeof(text));
      if (title == text) found = w.second;
    }
    return found != nullptr;
  }, ms);
  return found;
}

std::vector<std::pair<std::string, std::string>> ClientProcess::AnswerBoxes(DWORD ms) {
  std::vector<std::pair<std::string, std::string>> boxes;
  const DWORD start = ::GetTickCount();
  // WaitForExit(50) is also the pause between rounds. The unsigned subtraction survives a wrap of
  // the tick count: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  while (::GetTickCount() - start < ms && WaitForExit(50) == STILL_ACTIVE) {
    for (const auto& w : Windows()) {
      // "#32770" is the system's window class for dialogs, message boxes included.
      if (w.first != "#32770") continue;
      char caption[256] = {}, text[1024] = {};
      ::GetWindowTextA(w.second, caption, sizeof(caption));
      ::GetDlgItemTextA(w.second, 0xFFFF, text, sizeof(text));
      // Recorded before IDOK is posted; the sleep below gives the box time to close, so that the
      // next round does not record it twice.
      boxes.emplace_back(caption, text);
      ::PostMessageA(w.second, WM_COMMAND, IDOK, 0);
      ::Sleep(300);
    }
  }
  return boxes;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // A std::string must not be built from a null pointer, so an unset variable becomes an empty
  // string.
  return v ? v : "";
}

// Wine shows the Unix root as drive Z:, so "/tmp/e2e" becomes "Z:\tmp\e2e".
std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

std::string ScriptAnswer(const std::string& work, const char* file) {
  // The file can appear before its content is complete; the short sleep after this wait gives the
  // writer time to finish.
  if (!WaitUntil([&] { return FileExists(work + "\\" + file); }, 20000)) return "<no answer>";
  ::Sleep(50);
  std::string text = ReadFileBytes(work + "\\" + file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Sends one request and waits for its answer. The old answer is deleted first so that it cannot be
// taken for the new one. Requests of the same name share their files and must not overlap.
std::string AskScript(const std::string& work, const std::string& name, const std::string& text) {
  const std::string request = work + "\\" + name, answer = request + ".out";
  ::DeleteFileA(answer.c_str());
  WriteText(request + ".part", text);
  // Renaming the finished .part file means the script never finds a half-written request.
  if (!::MoveFileExA((request + ".part").c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING)) return "<no request>";
  if (!WaitUntil([&] { return FileExists(answer); }, 30000)) return "<no answer>";
  std::string out = ReadFileBytes(answer);
  ::DeleteFileA(answer.c_str());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int Shoot(const std::string& work, const std::string& name, HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  // Cuts off what lies beyond the screen's left or top edge: left -8 and right 800 give left 0 and
  // width 800.
  const int left = std::max(0L, r.left), top = std::max(0L, r.top);
  const std::string answer =
      AskScript(work, "shot", name + " " + std::to_string(left) + " " + std::to_string(top) + " " +
                                  std::to_string(r.right - left) + " " + std::to_string(r.bottom - top));
  // An error text such as "<no answer>" converts to 0, which fails the callers' minimum of 8.
  return std::atoi(answer.c_str());
}

HWND FindWindowTitled(const std::string& title, DWORD ms) {
  HWND found = nullptr;
  WaitUntil([&] {
    // Looks at the windows of all processes, unlike ClientProcess::WaitForWindow, so another
    // program's window with this title would match too.
    found = ::FindWindowA(nullptr, title.c_str());
    return found != nullptr && ::IsWindowVisible(found);
  }, ms);
  return found;
}

std::string LauncherArgs(const std::string& dir, DWORD ms) {
  // login.done is the signal that login.args can be read.
  if (!WaitUntil([&] { return FileExists(dir + "\\login.done"); }, ms)) return "<not started>";
  return ReadFileBytes(dir + "\\login.args");
}

const char kLauncherTitle[] = "Teldrin__Kestro";

ProcessOf::ProcessOf(HWND window) {
  ::GetWindowThreadProcessId(window, &m_pid);
  // The open handle keeps the exit code readable after the process ends and its id from being
  // reused.
  m_handle = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, m_pid);
}

ProcessOf::~ProcessOf() {
  if (m_handle == nullptr) return;
  // TerminateProcess returns before the process is gone, so the destructor waits for the end as
  // well.
  if (::WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(m_handle, 99);
    ::WaitForSingleObject(m_handle, 10000);
  }
  ::CloseHandle(m_handle);
}

DWORD ProcessOf::WaitForExit(DWORD ms) {
  DWORD code = STILL_ACTIVE;
  if (m_handle != nullptr && ::WaitForSingleObject(m_handle, ms) == WAIT_OBJECT_0) ::GetExitCodeProcess(m_handle, &code);
  return code;
}

// Returns the launcher's exit code, 0 if it could not be started, or STILL_ACTIVE if its window
// never came or it did not end in time; in that last case it is terminated. The texts are sent,
// not posted, so both fields are filled before IDOK arrives.
DWORD LogInThroughTheLauncher(const std::string& dir, const char* user, const char* password) {
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::string line = "\"" + dir + "\\login.exe\"";
  if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) return 0;
  ::CloseHandle(pi.hThread);
  DWORD code = STILL_ACTIVE;
  HWND launcher = FindWindowTitled(kLauncherTitle, 30000);
  if (launcher != nullptr) {
    ::SendMessageA(::GetDlgItem(launcher, 1002), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(user));
    ::SendMessageA(::GetDlgItem(launcher, 1003), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password));
    ::PostMessageA(launcher, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    if (::WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0) ::GetExitCodeProcess(pi.hProcess, &code);
  }
  if (code == STILL_ACTIVE) ::TerminateProcess(pi.hProcess, 99);
  ::CloseHandle(pi.hProcess);
  return code;
}

int EndProcessesIn(const std::string& dir) {
  // An empty folder would leave a bare backslash as the prefix.
  if (dir.empty()) return 0;
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // The closing backslash keeps a folder ending in "a1" from matching programs under "a10". Both
  // sides are lowered because Windows paths ignore letter case.
  const std::string prefix = lower(dir) + "\\";
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  int ended = 0;
  PROCESSENTRY32 entry{};
  // Process32First fails unless dwSize is set.
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32First(snap, &entry); more; more = ::Process32Next(snap, &entry)) {
    HANDLE p = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                             entry.th32ProcessID);
    // Processes that may not be opened with these rights are skipped and not counted.
    if (p == nullptr) continue;
    char image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (::QueryFullProcessImageNameA(p, 0, image, &size) && lower(std::string(image, size)).rfind(prefix, 0) == 0 &&
        ::TerminateProcess(p, 99)) {
      ::WaitForSingleObject(p, 10000);
      ++ended;
    }
    ::CloseHandle(p);
  }
  ::CloseHandle(snap);
  return ended;
}

}  // namespace testing
}  // namespace kestro
