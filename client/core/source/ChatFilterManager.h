// The chat filters of one game. ChatFilterManager marks a chat line whose
// channel is watched and whose content matches the chat monitor's
// sensitive-word expression; ChatAutoFilterManager does the same with the
// automatic-punishment expression while automatic punishment is started.
// Expressions are wide regular expressions (ECMAScript, the Perl-like
// grammar of std::wregex) searched anywhere in the content; each is compiled
// once per change of its text, not once per line.
//
// Threads: AddChannels and SetStarted on the user-interface thread, Filter on
// the chat client's dispatch thread; the state is under the filter's lock.
#pragma once

#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ChatRecord.h"

// One expression, compiled when its text changes. Not locked: its owner
// guards it.
class GameContext;

class RegexCache {
 public:
  // Whether `pattern` (local code page) is found in `text` (local code
  // page). An empty pattern, one that does not compile, or a failed search
  // gives false.
  bool Search(const std::string& pattern, const std::string& text);
  // How many times a text was compiled (tests).
  int GetCompileCount() const { return m_compiles; }

 private:
  std::string m_pattern;
  bool m_compiled = false;  // m_pattern was compiled (successfully or not)
  std::unique_ptr<std::wregex> m_regex;  // null when m_pattern does not compile
  int m_compiles = 0;
};

class ChatFilterManager {
 public:
  // `game` (not owned; null: no game) outlives the manager.
  ChatFilterManager(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  ChatFilterManager(const ChatFilterManager&) = delete;
  ChatFilterManager& operator=(const ChatFilterManager&) = delete;
  virtual ~ChatFilterManager() = default;

  // Adds watched channels (the set is never cleared).
  void AddChannels(const std::vector<int>& channels);
  // True when the line is a hit.
  virtual bool Filter(const ChatRecord& line);

 protected:
  // The element store's words of this filter; "" when the game is unknown.
  std::string ChatWords(bool automatic) const;
  // Under m_lock: the channel test and the match.
  bool MatchLocked(const std::string& words, const ChatRecord& line);

  const int m_gameId;
  GameContext* const m_game;  // not owned
  std::mutex m_lock;  // guards everything below and in derived classes
  std::set<int> m_channels;
  RegexCache m_regex;
};

class ChatAutoFilterManager : public ChatFilterManager {
 public:
  ChatAutoFilterManager(int gameId, GameContext* game) : ChatFilterManager(gameId, game) {}

  bool IsStarted();
  void SetStarted(bool started);
  // False at once while not started.
  bool Filter(const ChatRecord& line) override;

 private:
  bool m_started = false;
};
