// The escalation rules of the automatic punishment: a player's first line
// that passes rule 0 is punished by it and moves the player to rule 1, and
// so on up to the last rule, where the player stays until the rules are
// loaded again. Player states are kept until then, however long a player is
// silent; only beyond the cap (kMaxPlayers, far above a day's distinct
// players) is the least recently seen player forgotten, with a log line.
//
// Threads: used only under the punishment manager's lock.
#pragma once

#include <windows.h>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "ChatRecord.h"

class PunishPolicy {
 public:
  struct PunishStruct {
    ChatRecord record;     // kind, duration (seconds), reason, player name ("" any)
    int minLength = 0;     // bytes of content
    int window = 0;        // seconds since the player's previous line
  };
  static const std::size_t kMaxPlayers = 1000000;

  struct PlayerState {
    DWORD time = 0;  // the player's last considered line; 0 none
    std::size_t level = 0;
  };

  // Holds at most `maxPlayers` (at least 1) player states.
  explicit PunishPolicy(std::size_t maxPlayers = kMaxPlayers) : m_maxPlayers(maxPlayers < 1 ? 1 : maxPlayers) {}

  // True when the record's line is punished: kind, duration and reason of
  // the rule are written into it. Every considered line updates the
  // player's time.
  bool MatchPolicy(ChatRecord& record);

  void Clear();
  void Add(const PunishStruct& rule) { m_rules.push_back(rule); }
  std::size_t RuleCount() const { return m_rules.size(); }
  // Null for a player not seen (or forgotten beyond the cap).
  const PlayerState* GetState(const std::string& player) const;
  // The players whose states are held.
  std::size_t PlayerCount() const { return m_players.size(); }

  // One line of the automatic-punishment page: "kind window minLength
  // minutes reason [player]"; false for a line to skip. A kind of 1000 or
  // more (a lifting) becomes that kind minus 1000 with duration 0.
  static bool ParseRule(const std::string& line, PunishStruct& rule);

 private:
  struct Entry {
    PlayerState state;
    std::list<const std::string*>::iterator seen;  // the player's place in m_seen
  };
  // The state of `player`, made when new (dropping the least recently seen
  // player at the cap); the player becomes the most recently seen.
  PlayerState& StateOf(const std::string& player);
  void DropLeastRecentlySeen();

  std::vector<PunishStruct> m_rules;
  std::unordered_map<std::string, Entry> m_players;
  std::list<const std::string*> m_seen;  // keys of m_players, least recently seen first
  const std::size_t m_maxPlayers;
};
