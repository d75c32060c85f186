// A new scratch folder under Windows' temporary folder for a test process.
// Names carry the process id, which Wine reuses: a folder of that name left
// by an earlier process is passed over, never shared.
// Any thread.
#pragma once

#include <windows.h>

#include <string>

namespace kestro {
namespace testing {

// "<temp>\<tag>_<process id>_<n>" for the first n whose folder this call
// creates; the first such name when the folder cannot be made at all (the
// test's own writes then fail visibly).
inline std::string FreshTempDir(const std::string& tag) {
  char tmp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, tmp);
  const std::string base = std::string(tmp) + tag + "_" + std::to_string(::GetCurrentProcessId()) + "_";
  for (int n = 0;; ++n) {
    const std::string dir = base + std::to_string(n);
    if (::CreateDirectoryA(dir.c_str(), nullptr) || ::GetLastError() != ERROR_ALREADY_EXISTS) return dir;
  }
}

}  // namespace testing
}  // namespace kestro
