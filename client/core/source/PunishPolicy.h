// The escalation rules of the automatic punishment: a player's first line
// that passes rule 0 is punished by it and moves the player to rule 1, and
// so on up to the last rule, where the player stays until the rules are
// loaded again or the player's counters expire: a player none of whose lines
// was considered for longer than kForgetAfter seconds (or the longest window
// of the rules, when that is longer) is forgotten and starts again as a new
// player, so that the states held stay those of recent players.
//
// Threads: used only under the punishment manager's lock.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ChatRecord.h"

class PunishPolicy {
 public:
  struct PunishStruct {
    ChatRecord record;     // kind, duration (seconds), reason, player name ("" any)
    int minLength = 0;     // bytes of content
    int window = 0;        // seconds since the player's previous line
  };
  static const DWORD kForgetAfter = 3600;

  struct PlayerState {
    DWORD time = 0;  // the player's last considered line; 0 none
    std::size_t level = 0;
  };

  // True when the record's line is punished: kind, duration and reason of
  // the rule are written into it. Every considered line updates the
  // player's time.
  bool MatchPolicy(ChatRecord& record);

  void Clear();
  void Add(const PunishStruct& rule) { m_rules.push_back(rule); }
  std::size_t RuleCount() const { return m_rules.size(); }
  // Null for a player not seen (or forgotten).
  const PlayerState* GetState(const std::string& player) const;
  // The players whose states are held.
  std::size_t PlayerCount() const { return m_players.size(); }

  // One line of the automatic-punishment page: "kind window minLength
  // minutes reason [player]"; false for a line to skip. A kind of 1000 or
  // more (a lifting) becomes that kind minus 1000 with duration 0.
  static bool ParseRule(const std::string& line, PunishStruct& rule);

 private:
  // Seconds of silence after which a player is forgotten; 0: never.
  DWORD Horizon() const;
  // Forgets the players whose last line lies more than `horizon` before
  // `now`; at most once per horizon.
  void DropExpired(DWORD now, DWORD horizon);

  std::vector<PunishStruct> m_rules;
  std::map<std::string, PlayerState> m_players;
  DWORD m_lastSweep = 0;  // chat time of the last DropExpired pass
};
