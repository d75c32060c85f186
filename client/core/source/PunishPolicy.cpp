#include "PunishPolicy.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "TxtLog.h"

bool PunishPolicy::MatchPolicy(ChatRecord& record) {
  try {
    if (m_rules.empty()) return false;
    const DWORD horizon = Horizon();
    DropExpired(record.time, horizon);
    PlayerState& state = m_players[record.userName];
    // Expired but not swept yet: a new player all the same.
    if (horizon != 0 && state.time != 0 && record.time > horizon && state.time < record.time - horizon)
      state = PlayerState();
    DWORD previous = state.time;
    std::size_t level = state.level < m_rules.size() ? state.level : m_rules.size() - 1;
    const PunishStruct rule = m_rules[level];
    state.time = record.time;
    if (!rule.record.userName.empty() && rule.record.userName != record.userName) return false;
    if (record.content.size() < static_cast<std::size_t>(rule.minLength < 0 ? 0 : rule.minLength)) return false;
    if (previous != 0 && static_cast<DWORD>(record.time - previous) > static_cast<DWORD>(rule.window)) return false;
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

DWORD PunishPolicy::Horizon() const {
  DWORD horizon = kForgetAfter;
  for (const PunishStruct& rule : m_rules) {
    if (rule.window < 0) return 0;  // never out of time: nobody expires
    horizon = std::max(horizon, static_cast<DWORD>(rule.window));
  }
  return horizon;
}

void PunishPolicy::DropExpired(DWORD now, DWORD horizon) {
  if (horizon == 0 || now <= horizon || now - horizon <= m_lastSweep) return;
  m_lastSweep = now;
  for (auto it = m_players.begin(); it != m_players.end();) {
    // A state newer than `now` (a line out of order) stays.
    if (it->second.time < now - horizon)
      it = m_players.erase(it);
    else
      ++it;
  }
}

void PunishPolicy::Clear() {
  m_rules.clear();
  m_players.clear();
  m_lastSweep = 0;
}

const PunishPolicy::PlayerState* PunishPolicy::GetState(const std::string& player) const {
  auto it = m_players.find(player);
  return it == m_players.end() ? nullptr : &it->second;
}

bool PunishPolicy::ParseRule(const std::string& line, PunishStruct& rule) {
  int kind = 0, window = 0, minLength = 0, minutes = 0;
  char reason[256] = {0};
  char player[50] = {0};
  int n = std::sscanf(line.c_str(), "%d %d %d %d %255s %49s", &kind, &window, &minLength, &minutes, reason, player);
  if (n < 5 || window == 0 || minLength == 0 || reason[0] == '\0') return false;
  rule = PunishStruct();
  // A lifting (1000 + kind) goes out as its kind with duration 0.
  const bool lifting = kind >= 1000;
  rule.record.punishType = static_cast<WORD>(lifting ? kind - 1000 : kind);
  // Seconds, held to the 32-bit range (no overflow for a huge minute count).
  const long long seconds = static_cast<long long>(minutes) * 60;
  rule.record.duration = lifting ? 0 : static_cast<int>(seconds > INT_MAX ? INT_MAX : seconds < INT_MIN ? INT_MIN : seconds);
  rule.record.reason = reason;
  rule.record.userName = player;
  rule.minLength = minLength;
  rule.window = window;
  return true;
}
