// Stand-in for the client Kestrod.exe in the launcher's tests. It records,
// in its own folder:
//   kestrod.cmdline  the whole command line (GetCommandLineA)
//   kestrod.args     the text after the program path
//   kestrod.stdin    every byte of its standard input up to the end of input
//   kestrod.stdtype  "pipe" when standard input is a pipe, else "other"
//   kestrod.cwd      its current directory
// and last an empty kestrod.done. When standard input does not end within
// 10 s (someone still holds the pipe's write end) it writes "timeout" to
// kestrod.stdin.timeout instead of waiting for ever.
#include <windows.h>

#include <string>
#include <thread>

#include "ClientStarter.h"

namespace {

std::string Folder() {
  char path[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

void Write(const std::string& name, const std::string& bytes) {
  HANDLE f = ::CreateFileA((Folder() + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  ::CloseHandle(f);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Write("kestrod.cmdline", ::GetCommandLineA());
  Write("kestrod.args", login::TextAfterProgramPath(::GetCommandLineA()));
  char cwd[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, cwd);
  Write("kestrod.cwd", cwd);
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  Write("kestrod.stdtype", in != nullptr && in != INVALID_HANDLE_VALUE && ::GetFileType(in) == FILE_TYPE_PIPE ? "pipe" : "other");
  std::thread([] {
    ::Sleep(10000);
    Write("kestrod.stdin.timeout", "timeout");
    Write("kestrod.done", "");
    ::ExitProcess(4);
  }).detach();
  std::string input;
  char buf[256];
  DWORD n = 0;
  while (in != nullptr && in != INVALID_HANDLE_VALUE && ::ReadFile(in, buf, sizeof(buf), &n, nullptr) && n > 0)
    input.append(buf, n);
  Write("kestrod.stdin", input);
  Write("kestrod.done", "");
  return 0;
}
