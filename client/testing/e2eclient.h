// What the client programs that relay_e2e.sh runs share: the script's
// environment (KESTRO_E2E_PORT, KESTRO_E2E_DIR) and its work folder, whose
// files pass the steps between the program and the script.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace kestro {
namespace testing {

// The variable's value; "" when it is not set.
inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A Unix path of the script as a path of the Z: drive.
inline std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

inline bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace testing
}  // namespace kestro
