/*
 * Decides whether a chat line is punished and how hard, by moving a player through the rules in
 * order. MatchPolicy gets the player's state from StateOf and tests the line against the rule of
 * that level. The map holds the states and the list their order of use, so the two must change
 * together.
 */
#include "PunishPolicy.h"

#include <climits>
#include <cstdio>
#include <iterator>

#include "TxtLog.h"

bool PunishPolicy::MatchPolicy(ChatRecord& record) {
  try {
    if (m_rules.empty()) return false;
    PlayerState& state = StateOf(record.userName);
    DWORD previous = state.time;
    std::size_t level = state.level < m_rules.size() ? state.level : m_rules.size() - 1;
    const PunishStruct rule = m_rules[level];
    // Stored before the tests, so a rejected line also restarts the window. With windows of 60,
    // lines at 1000 and 1050 pass, 1200 fails, and 1230 passes again.
    state.time = record.time;
    if (!rule.record.userName.empty() && rule.record.userName != record.userName) return false;
    if (record.content.size() < static_cast<std::size_t>(rule.minLength < 0 ? 0 : rule.minLength)) return false;
    // A previous time of 0 marks a first line, which has no window to meet.
    if (previous != 0 && static_cast<DWORD>(record.time - previous) > static_cast<DWORD>(rule.window)) return false;
    // With three rules the level goes 0, 1, 2 and stays at 2.
    if (level + 1 < m_rules.size()) state.level = level + 1;
    record.punishType = rule.record.punishType;
    record.duration = rule.record.duration;
    record.reason = rule.record.reason;
    return true;
  } catch (...) {
    TxtLogBase::Log("error in PunishPolicy::MatchPolicy.\n", 6);
    return false;
  }
}

PunishPolicy::PlayerState& PunishPolicy::StateOf(const std::string& player) {
  auto found = m_players.find(player);
  if (found != m_players.end()) {
    // Moves the node without allocating, and the stored iterator stays valid.
    m_seen.splice(m_seen.end(), m_seen, found->second.seen);
    return found->second.state;
  }
  if (m_players.size() >= m_maxPlayers) DropLeastRecentlySeen();
  auto made = m_players.emplace(player, Entry()).first;
  try {
    m_seen.push_back(&made->first);  // keys stay in place while their entry lives
  } catch (...) {
    // An entry without a place in the list could not be moved or dropped later.
    m_players.erase(made);
    throw;
  }
  made->second.seen = std::prev(m_seen.end());
  return made->second.state;
}

void PunishPolicy::DropLeastRecentlySeen() {
  if (m_seen.empty()) return;
  // Copied because the erase below destroys the key the list points to.
  const std::string player = *m_seen.front();
  m_seen.pop_front();
  m_players.erase(player);
  TxtLogBase::Logf(6, "automatic punishment: %lu player states held, %s (least recently seen) forgotten.\n",
                   static_cast<unsigned long>(m_maxPlayers), player.c_str());
}

void PunishPolicy::Clear() {
  m_rules.clear();
  m_players.clear();
  m_seen.clear();
}

const PunishPolicy::PlayerState* PunishPolicy::GetState(const std::string& player) const {
  auto it = m_players.find(player);
  return it == m_players.end() ? nullptr : &it->second.state;
}

bool PunishPolicy::ParseRule(const std::string& line, PunishStruct& rule) {
  int kind = 0, window = 0, minLength = 0, minutes = 0;
  char reason[256] = {0};
  char player[50] = {0};
  int n = std::sscanf(line.c_str(), "%d %d %d %d %255s %49s", &kind, &window, &minLength, &minutes, reason, player);
  // The player is optional, so five values are enough. A rejected line leaves `rule` unchanged.
  if (n < 5 || window == 0 || minLength == 0 || reason[0] == '\0') return false;
  rule = PunishStruct();
  // A lifting (1000 + kind) goes out as its kind with duration 0.
  const bool lifting = kind >= 1000;
  rule.record.punishType = static_cast<WORD>(lifting ? kind - 1000 : kind);
  // Seconds, held to the 32-bit range (no overflow for a huge minute count).
  const long long seconds = static_cast<long long>(minutes) * 60;
  // 5 minutes give 300 seconds; 35791395 minutes would give 2147483700 and are held at 2147483647.
  rule.record.duration = lifting ? 0 : static_cast<int>(seconds > INT_MAX ? INT_MAX : seconds < INT_MIN ? INT_MIN : seconds);
  rule.record.reason = reason;
  rule.record.userName = player;
  rule.minLength = minLength;
  rule.window = window;
  return true;
}
