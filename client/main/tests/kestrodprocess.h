// Kestrod.exe as its own process for tests: a fresh folder with the client
// and what it needs, its start with a command line and standard input, its
// windows and message boxes, and the files the stand-ins write.
// One thread (the test's).
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "relaypeer.h"

namespace kestro {
namespace testing {

// The test program's folder, with a trailing backslash.
std::string ProgramDir();
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// A fresh folder with Kestrod.exe, its libraries, the skin files and the
// login.exe stand-in, all taken from the test program's folder; no config.xml.
std::string MakeClientDir();
// MakeClientDir with its one game (1, `name`) at the relay on `port`.
std::string RelayClientDir(const std::string& port, const std::string& name);
// Whether any file of `dir` (its sub-folders too) but the programs and
// libraries holds `text`.
bool AnyFileHolds(const std::string& dir, const std::string& text);

// The games (id, name) in `dir` with scripted relays and config.xml with
// `extra` before the games.
struct Games {
  std::vector<std::unique_ptr<ScriptedGame>> relays;
  Games(const std::string& dir, const std::vector<std::pair<int, std::string>>& games,
        const std::vector<ScriptedGame::Script>& scripts,
        const std::string& extra = "<res_dll>KestroRes.dll</res_dll>\n");
};

enum class Input { kNone, kPipe };

// Kestrod.exe of `dir` with `args` after its program path (nothing at all
// when `args` is null) and, with a pipe, `input` written to its standard
// input; ended when it is still running at destruction.
class ClientProcess {
 public:
  ClientProcess(const std::string& dir, const char* args, Input mode, const std::string& input = "");
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  bool Started() const { return m_pi.hProcess != nullptr; }
  // Its exit code, or STILL_ACTIVE when it runs on past `ms`.
  DWORD WaitForExit(DWORD ms);
  // Its visible top-level windows: (class, handle).
  std::vector<std::pair<std::string, HWND>> Windows() const;
  // Its visible window with this title, waiting up to `ms`; null when none.
  HWND WaitForWindow(const std::string& title, DWORD ms) const;
  // Answers the message boxes it shows (OK) until it ends or `ms` pass:
  // (caption, text) of each.
  std::vector<std::pair<std::string, std::string>> AnswerBoxes(DWORD ms);

 private:
  PROCESS_INFORMATION m_pi{};
};

// The end-to-end drivers' side of relay_e2e.sh: an environment variable,
// a Unix path as a path of the Z: drive, and the script's answer in `file`
// of the work folder (waiting up to 20 s; "<no answer>" when none came).
std::string Env(const char* name);
std::string WinePath(std::string path);
std::string ScriptAnswer(const std::string& work, const char* file);
// Hands `text` to the script as its request `name` (written whole by a
// rename) and returns its answer "<name>.out"; "<no answer>" after 30 s.
std::string AskScript(const std::string& work, const std::string& name, const std::string& text);
// A screenshot of `window` (<name>.png in the script's --screenshots folder);
// its number of colours, 0 when none was taken.
int Shoot(const std::string& work, const std::string& name, HWND window);

// A visible top-level window titled `title` of any process, waiting up to
// `ms`; null when none.
HWND FindWindowTitled(const std::string& title, DWORD ms);

// What the login.exe stand-in of `dir` was given; "<not started>" when it
// did not run within `ms`.
std::string LauncherArgs(const std::string& dir, DWORD ms);

// The real launcher's window title.
extern const char kLauncherTitle[];

// A process found by one of its windows, waited for and asked its exit
// code; ended when it still runs at destruction (a test that stopped early
// leaves nothing for the next).
class ProcessOf {
 public:
  explicit ProcessOf(HWND window);
  ~ProcessOf();
  ProcessOf(const ProcessOf&) = delete;
  ProcessOf& operator=(const ProcessOf&) = delete;
  DWORD pid() const { return m_pid; }
  bool valid() const { return m_handle != nullptr; }
  // Its exit code, or STILL_ACTIVE when it runs on past `ms`.
  DWORD WaitForExit(DWORD ms);

 private:
  DWORD m_pid = 0;
  HANDLE m_handle = nullptr;
};

// Starts login.exe of `dir`, types the credentials and presses 登录; the
// launcher's exit code (1: it started the client; ended and STILL_ACTIVE
// when it runs on).
DWORD LogInThroughTheLauncher(const std::string& dir, const char* user, const char* password);

// Ends every process whose program lies in `dir` or below it (what a failed
// case left running); the number ended.
int EndProcessesIn(const std::string& dir);

}  // namespace testing
}  // namespace kestro
