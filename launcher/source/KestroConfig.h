// The launcher's view of config.xml: the games under `games` and their
// `enabled` flags, which the client reads at its start.
//
//   <config> ... <games><game id="7" name="(UTF-8)" enabled="1"/>...</games> </config>
//
// Names are UTF-8 in the file and in the system's ANSI code page here.
// Threads: the user-interface thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "XMLObject.h"

namespace login {

class KestroConfig : public XMLObject {
 public:
  // Name -> the number in `enabled` (leading digits; 0 for other text), one
  // entry per child element of `games` with both attributes; a later child of
  // the same name wins. Empty without a document or a `games` element.
  std::map<std::string, int> ReadGames() const;
  // Sets `enabled` to "1" on every named child of `games` whose name is one of
  // `chosen`, to "0" on the other named ones; then saves the whole document.
  // False when the document cannot be saved.
  bool SetEnabledGames(const std::vector<std::string>& chosen);

  static std::wstring Utf8ToUnicode(const std::string& text);
  static std::string UnicodeToAnsi(const std::wstring& text);
};

}  // namespace login
