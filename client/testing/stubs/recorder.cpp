// Stand-in for a program that another program of the suite starts (the
// client Kestrod.exe for the launcher; login.exe, Tessaly.exe and
// corvath.exe for the client). It records, in its own folder, under its own
// name in lower case (<name> = "kestrod", "login", ...):
//   <name>.cmdline  the whole command line (GetCommandLineA)
//   <name>.args     the text after the program path
//   <name>.stdin    every byte of its standard input up to the end of input
//                   (empty unless standard input is a pipe or a file)
//   <name>.stdtype  "pipe" when standard input is a pipe, else "other"
//   <name>.cwd      its current directory
//   <name>.started  empty, once the above are written
// and last an empty <name>.done. When standard input does not end within
// 5 s (someone still holds the pipe's write end) it writes "timeout" to
// <name>.stdin.timeout instead of waiting for ever.
#include <windows.h>

#include <cctype>
#include <string>
#include <thread>

#include "Utility.h"

namespace {

// How long standard input may stay open; callers wait longer for "done".
constexpr DWORD kInputLimitMs = 5000;

std::string g_folder;
std::string g_name;

void Write(const std::string& suffix, const std::string& bytes) {
  const std::string path = g_folder + g_name + "." + suffix;
  HANDLE f = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  ::CloseHandle(f);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH] = {};
  const std::string self(path, ::GetModuleFileNameA(nullptr, path, MAX_PATH));
  const size_t slash = self.find_last_of("\\/");
  g_folder = slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
  g_name = self.substr(slash == std::string::npos ? 0 : slash + 1);
  g_name = g_name.substr(0, g_name.find_last_of('.'));
  for (char& c : g_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  Write("cmdline", ::GetCommandLineA());
  Write("args", TextAfterProgramPath(::GetCommandLineA()));
  char cwd[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, cwd);
  Write("cwd", cwd);
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  const DWORD type = in != nullptr && in != INVALID_HANDLE_VALUE ? ::GetFileType(in) : FILE_TYPE_UNKNOWN;
  Write("stdtype", type == FILE_TYPE_PIPE ? "pipe" : "other");
  Write("started", "");
  std::thread([] {
    ::Sleep(kInputLimitMs);
    Write("stdin.timeout", "timeout");
    Write("done", "");
    ::ExitProcess(4);
  }).detach();
  std::string input;
  char buf[256];
  DWORD n = 0;
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK)
    while (::ReadFile(in, buf, sizeof(buf), &n, nullptr) && n > 0) input.append(buf, n);
  Write("stdin", input);
  Write("done", "");
  return 0;
}
