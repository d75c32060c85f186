// Shared helpers of the launcher's tests: a fresh folder per test with the
// programs a launcher needs beside it, the stand-in client's record, and a
// launcher started as its own process.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace login {
namespace testing {

// The test program's folder, with a trailing backslash.
std::string ProgramDir();

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// <program dir>\runs\<name>, emptied and made again; no trailing backslash.
// `withClient` copies the stand-in Kestrod.exe in, `withLauncher` login.exe
// and LIBXMLNODE.dll.
std::string MakeRunDir(const std::string& name, bool withClient, bool withLauncher = false);

// What the stand-in client recorded in `dir`.
struct ClientRecord {
  bool started = false;   // it wrote its record within the wait
  bool stdinEnded = true; // its standard input reached its end (no stray write end)
  std::string commandLine, args, input, inputType, cwd;
};
ClientRecord WaitForClient(const std::string& dir, DWORD timeoutMs);

// A config.xml whose `games` element holds `games` (UTF-8 XML text).
std::string ConfigXml(const std::string& games);

// Red pixels of a w x h picture that `paint` draws into a memory DC.
int RedPixels(int w, int h, const std::function<void(HDC)>& paint);
// Red pixels of `area` (client pixels of `dlg`) as the display shows it.
int RedPixelsOnScreen(HWND dlg, RECT area);
// The line of the launcher's dialog `dlg` where the refusal text is drawn
// (client pixels).
RECT ErrorLine(HWND dlg);

// login.exe of `dir` started with `errorText` as its command line.
class LauncherProcess {
 public:
  LauncherProcess(const std::string& dir, const std::string& errorText);
  ~LauncherProcess();  // ends a launcher still running
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  bool Started() const { return m_pi.hProcess != nullptr; }
  // Its visible dialog once it rests in place, or null when none appears
  // within `timeoutMs`.
  HWND WaitForDialog(DWORD timeoutMs);
  // Its exit code, or STILL_ACTIVE (259) when it runs on past `timeoutMs`.
  DWORD WaitForExit(DWORD timeoutMs);

 private:
  PROCESS_INFORMATION m_pi{};
};

}  // namespace testing
}  // namespace login
