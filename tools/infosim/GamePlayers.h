// The players of the simulated game and the zone each one is in. The game
// answers a player id request with flag 1 (128/13, as the system mail asks
// for a player) with the player's zone when the player is one of these, and
// not at all for anybody else. An online question (128/11) for one of these
// is answered online in the player's zone.
//
// Threads: every method may be called from any thread (one lock).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Bytes.h"

namespace sim {

class GamePlayers {
 public:
  // `name` as the game holds it (GBK); a later call moves the player.
  void set(const std::string& name, std::uint32_t zone);
  std::map<std::string, std::uint32_t> all() const;

  // True when `request` is a player id request with flag 1: `out` then gets
  // the answer for a known player and nothing for another.
  bool answer(const Bytes& request, std::vector<Bytes>& out) const;
  // True when `request` is an online question for a player of the table:
  // `out` then gets the answer (online, the player's zone).
  bool answerOnline(const Bytes& request, std::vector<Bytes>& out) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::uint32_t> zones_;  // guarded by lock_
};

}  // namespace sim
