/*
 * Matches games by their ANSI name in both directions: the names read go out as map keys, come
 * back as the chosen list and are compared after the same conversion, so both methods must keep
 * converting alike.
 */
#include "KestroConfig.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Utility.h"

namespace login {

namespace {

// "12abc" gives 12 and "abc" gives 0; a number beyond the range of int gives 0 too. errno is
// cleared first because strtol leaves it untouched on success.
int LeadingInt(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (errno == ERANGE || v > INT_MAX || v < INT_MIN) return 0;
  return static_cast<int>(v);
}

}  // namespace

std::map<std::string, int> KestroConfig::ReadGames() const {
  std::map<std::string, int> games;
  ForEachElement(FindElement("games"), [&](XNode* game) {
    const char* name = XN_GetAttr(game, "name");
    const char* enabled = XN_GetAttr(game, "enabled");
    if (name != nullptr && enabled != nullptr)
      games[UnicodeToAnsi(Utf8ToUnicode(name))] = LeadingInt(enabled);
  });
  return games;
}

bool KestroConfig::SetEnabledGames(const std::vector<std::string>& chosen) {
  ForEachElement(FindElement("games"), [&](XNode* game) {
    const char* name = XN_GetAttr(game, "name");
    if (name == nullptr) return;
    bool on = std::find(chosen.begin(), chosen.end(), UnicodeToAnsi(Utf8ToUnicode(name))) != chosen.end();
    XN_SetAttr(game, "enabled", on ? "1" : "0");
  });
  return Save();
}

std::wstring KestroConfig::Utf8ToUnicode(const std::string& text) {
  return Utf8ToWide(text);
}

std::string KestroConfig::UnicodeToAnsi(const std::wstring& text) {
  return WideToAnsi(text);
}

}  // namespace login
