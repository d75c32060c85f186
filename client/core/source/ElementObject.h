// The per-game store of the elements the server sends after login: the zone
// list (guarded here) and the ElementData (channels, words, expressions;
// guarded there). No operation takes both locks.
//
// Threads: the command client's dispatch thread fills it, the user-interface
// thread and the chat client's dispatch thread read it; every getter returns
// a copy taken under the lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ElementData.h"
#include "KestroCmdex.h"

class ElementObject {
 public:
  using Zone = Cmd::KestroEx::stZoneObject;

  // `game` (not owned; null: no game) outlives the store.
  ElementObject(int gameId, GameContext* game) : m_gameId(gameId), m_data(gameId, game) {}
  ElementObject(const ElementObject&) = delete;
  ElementObject& operator=(const ElementObject&) = delete;

  ElementData& GetData() { return m_data; }
  const ElementData& GetData() const { return m_data; }

  void AddZone(const Zone& zone);
  void ClearZones();
  std::vector<Zone> GetZones() const;
  // The first zone whose id equals `zoneId`; an all-zero record when none.
  Zone GetZone(DWORD zoneId) const;
  // Its name; "" when none.
  std::string GetZoneName(DWORD zoneId) const;
  // The first zone named `name`, skipping zones not in use when `onlyInUse`;
  // an all-zero record when none.
  Zone GetZoneByName(const std::string& name, bool onlyInUse) const;
  // Its id; -1 when none.
  long long GetZoneId(const std::string& name, bool onlyInUse) const;

  // Adds a channel of the server's list with the default colours; a channel
  // without a name or with id 0 adds nothing.
  void AddChannel(const Cmd::KestroEx::stChannel& channel);

 private:
  const int m_gameId;
  ElementData m_data;
  mutable std::mutex m_zoneLock;  // guards m_zones
  std::vector<Zone> m_zones;
};
