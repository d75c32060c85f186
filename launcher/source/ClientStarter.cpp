/*
 * Passes the password to a child process through a pipe made before the process: the child
 * inherits the read end as its input, the parent drops its own copy, writes, and leaves the
 * remaining handles to close at scope end.
 */
#include "ClientStarter.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace login {

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};
using Handle = std::unique_ptr<std::remove_pointer<HANDLE>::type, HandleCloser>;

// WriteFile may take fewer bytes than asked, so each round goes on from the count already written.
// A success with zero bytes counts as failure, or the loop could spin forever.
bool WriteAll(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0)
      return false;
    done += n;
  }
  return true;
}

}  // namespace

std::string ClientPath(const std::string& dir) {
  return dir + "//Kestrod.exe";
}

bool StartClient(const std::string& dir, const std::string& user, const std::string& password) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  Handle reader(readEnd), writer(writeEnd);
  // The child must not hold the write end, or its read would never end.
  if (!::SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0)) return false;

  const std::string program = ClientPath(dir);
  std::string commandLine = "\"" + program + "\" " + user;
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  si.hStdInput = readEnd;
  PROCESS_INFORMATION pi{};
  BOOL started = ::CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &si, &pi);
  // The parent's read end goes before the write: once the client is gone no reader is left, so
  // WriteAll fails instead of waiting on a pipe nobody empties.
  reader.reset();
  if (!started) return false;
  Handle process(pi.hProcess), thread(pi.hThread);
  WriteAll(writeEnd, password);  // a client that is already gone reads nothing anyway
  return true;
}

}  // namespace login
