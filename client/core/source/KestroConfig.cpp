/*
 * Reads typed settings from the loaded XML document. GetText and GetInt do the lookup for the
 * single values, while the lists walk the children of one element and leave out unusable entries.
 */
#include "KestroConfig.h"

#include "Utility.h"

bool KestroConfig::GetText(const char* element, std::string& text) const {
  const char* v = GetDocument() ? XN_GetChildText(GetDocument(), element) : nullptr;
  if (v == nullptr) return false;
  text = v;
  return true;
}

int KestroConfig::GetInt(const char* element, int defaultValue) const {
  const char* v = GetDocument() ? XN_GetChildText(GetDocument(), element) : nullptr;
  return v == nullptr ? defaultValue : XN_TextToInt(v, defaultValue);
}

int KestroConfig::GetDump() const { return GetInt("dump", 0); }

int KestroConfig::GetMonitorLimit() const { return GetInt("monitorlimit", 5000); }

std::map<int, std::string> KestroConfig::GetGames() const {
  std::map<int, std::string> games;
  ForEachElement(FindElement("games"), [&](XNode* game) {
    const char* enabled = XN_GetAttr(game, "enabled");
    const char* name = XN_GetAttr(game, "name");
    int id = 0;
    if (enabled == nullptr || std::string(enabled) != "1" || name == nullptr) return;
    // A game whose id is not a number is skipped instead of being filed under 0.
    if (!ParseDecimal(Attr(game, "id"), id)) return;
    // The name is converted because the result is in the local code page, while the file holds
    // UTF-8.
    games[id] = Utf8ToAnsi(name);
  });
  return games;
}

std::vector<std::string> KestroConfig::GetInterfaces() const {
  std::vector<std::string> pages;
  ForEachElement(FindElement("interface"), [&](XNode* child) {
    const char* text = XN_GetText(child);
    // Unlike the game names, these texts are kept without conversion.
    if (text != nullptr && *text != '\0') pages.push_back(text);
  });
  return pages;
}
