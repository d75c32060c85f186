// The chat stream of one game: zone subscriptions on the chat connection
// with a reference count per zone (128/19 on the first AddZone, 128/20 when
// the count falls to 0), and the observers that receive the chat lines.
//
// Observers: "filter" observers get the lines that a chat filter marked
// (Monitor with automatic false) and, when their id is in the notify set,
// every line (Notify) - never a line twice; "automatic" observers get the
// lines the automatic filter marked. Observer ids start at 2.
//
// Threads: the user-interface thread adds and removes observers and zones;
// the chat client's dispatch thread calls Notify and Monitor, and Resubscribe
// after a rebuilt connection's login. The observers are under the manager's
// one (non-recursive) lock, and observers are called with it held, so that a
// removed observer is never called again once RemoveObserver returned: an
// observer must copy the line and post it to its window, and must not call
// this manager. The subscriptions keep their own records (ZoneSubscriptions)
// and every send goes with no lock held, so a line is delivered while a send
// to a relay that stopped reading waits.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "ChatRecord.h"
#include "ZoneSubscriptions.h"

class GameContext;

class ChatManager {
 public:
  using Observer = std::function<bool(const ChatRecord& line)>;

  // `game` (not owned; null: no game) outlives the manager.
  ChatManager(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  ChatManager(const ChatManager&) = delete;
  ChatManager& operator=(const ChatManager&) = delete;

  int AddObserver(Observer observer, bool automatic);
  // True when the id was registered there. When no observer is left but the
  // notify set still holds ids, the manager resets: the chat request is
  // cleared and every subscribed zone is asked for again.
  bool RemoveObserver(int id, bool automatic);
  void SetNotify(int id, bool on);

  // Asks once for the chat stream (128/16); the result of that request.
  bool RequestChat();
  // Reference-counted subscription of a zone (ids of the zone list).
  bool AddZone(const std::string& gmName, DWORD zoneId);
  bool RemoveZone(const std::string& gmName, DWORD zoneId);
  // After the chat connection was rebuilt and logged in again: the chat
  // request, when it was made, and every subscribed zone, asked for again.
  void Resubscribe(const std::string& gmName);
  // The subscription count of a zone; 0 when not subscribed.
  int GetZoneCount(DWORD zoneId) const;

  // Every line, to the notify set's observers.
  void Notify(const ChatRecord& line);
  // A marked line, to the automatic observers or to the filter observers
  // outside the notify set.
  bool Monitor(const ChatRecord& line, bool automatic);

 private:
  // The sends (no lock held).
  bool SendChatRequest();
  template <class T>
  bool SendZone(const std::string& gmName, DWORD zoneId);
  // Every recorded zone asked for again with `gmName`; failures are logged.
  void SendZonesAgain(const std::string& gmName);

  const int m_gameId;
  GameContext* const m_game;  // not owned
  ZoneSubscriptions m_subscriptions{true};  // the chat request and the zone counts; its own lock
  mutable std::mutex m_lock;  // guards everything below
  std::map<int, Observer> m_filterObservers;
  std::map<int, Observer> m_autoObservers;
  std::set<int> m_notify;
  int m_lastId = 1;
};
