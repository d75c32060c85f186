// Which object installed each game's handler of one kind last, so that an
// object withdraws the handler only while it is still its own.
//
// Threads: any thread; one lock guards the map.
#pragma once

#include <map>
#include <mutex>

class HandlerOwners {
 public:
  // `owner` (not owned) is the game's handler now.
  void Set(int gameId, const void* owner) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_owners[gameId] = owner;
  }
  // True when `owner` was the game's handler; it is forgotten then.
  bool Release(int gameId, const void* owner) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_owners.find(gameId);
    if (it == m_owners.end() || it->second != owner) return false;
    m_owners.erase(it);
    return true;
  }

 private:
  std::mutex m_lock;
  std::map<int, const void*> m_owners;  // guarded by m_lock; not owned
};
