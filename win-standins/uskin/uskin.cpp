/*
 * Parses a skin file into a local Skin and, once it proves valid, copies it over the current one
 * under g_lock, so a failed load changes nothing. Starting and switching share this path but
 * report success differently, and stopping restores the defaults. The macro must come before
 * uskin.h, which then declares the functions as exported, not imported.
 */
#define USKIN_BUILD
#include "uskin.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Skin {
  std::string name;
  unsigned long face = 0xF0F0F0;
  unsigned long text = 0;
};

std::mutex g_lock;  // guards the two below
bool g_started = false;
Skin g_skin;

// Exactly six hex digits, so stoul can neither throw nor accept a sign or 0x prefix: 0000FF gives
// 255, while 12345G fails and leaves out as it was.
bool ParseColour(const std::string& value, unsigned long& out) {
  if (value.size() != 6 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  out = std::stoul(value, nullptr, 16);
  return true;
}

// Reads and checks a skin file; false when it is missing or malformed.
bool ReadSkin(LPCSTR path, Skin& skin) {
  if (path == nullptr) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 65536) text.append(buf, n);
  std::fclose(f);
  size_t pos = 0;
  bool first = true;
  Skin read;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack a line end; pos then passes the size and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != "USKIN 1") return false;
      first = false;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "name") read.name = value;
    else if (key == "face" && !ParseColour(value, read.face)) return false;
    else if (key == "text" && !ParseColour(value, read.text)) return false;
  }
  // An empty file never enters the loop, so first is still true here.
  if (first || read.name.empty()) return false;
  skin = read;
  return true;
}

}  // namespace

extern "C" {

int WINAPI USkinInit(LPCSTR reserved1, LPCSTR reserved2, LPCSTR skinFile) {
  if (reserved1 != nullptr || reserved2 != nullptr) return 2;
  Skin skin;
  if (!ReadSkin(skinFile, skin)) return 1;
  std::lock_guard<std::mutex> lock(g_lock);
  g_skin = skin;
  g_started = true;
  return 0;
}

BOOL WINAPI USkinExit(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_started = false;
  g_skin = Skin();
  return TRUE;
}

BOOL WINAPI USkinLoadSkin(LPCSTR skinFile) {
  Skin skin;
  if (!ReadSkin(skinFile, skin)) return FALSE;
  std::lock_guard<std::mutex> lock(g_lock);
  g_skin = skin;
  g_started = true;
  return TRUE;
}

int WINAPI USkinGetCurrent(LPSTR name, int size) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_started || name == nullptr || size <= 0) return 0;
  // Cuts a long name to fit: DiyGreen with size 4 gives Diy.
  std::snprintf(name, static_cast<size_t>(size), "%s", g_skin.name.c_str());
  return 1;
}

}  // extern "C"
