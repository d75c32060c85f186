// Player reports of one game. ReportManager subscribes report zones on the
// chat connection and hands each reported chat line to its observers: those
// in the notify set get every report, the others only reports matching the
// report monitor's sensitive words, the automatic observers only reports
// matching its automatic-punishment words. ReportBlogManager does the same
// for blog and avatar reports, which every observer gets.
//
// Threads: OnReport / Notify on the chat client's dispatch thread, and
// Resubscribe after a rebuilt connection's login; the others on the
// user-interface thread. Each manager holds one recursive lock over its
// observers, also while they are called: an observer may call its manager
// but must not add or remove observers, and must not wait for the
// user-interface thread. The subscriptions keep their own records
// (ZoneSubscriptions) and every send goes with no lock held, so a report is
// delivered while a send to a relay that stopped reading waits.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "BlogRecord.h"
#include "ChatFilterManager.h"
#include "ChatRecord.h"
#include "ZoneSubscriptions.h"

class GameContext;

class ReportManager {
 public:
  using Observer = std::function<bool(const ChatRecord&)>;

  // `game` (not owned; null: no game) outlives the manager.
  ReportManager(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  ReportManager(const ReportManager&) = delete;
  ReportManager& operator=(const ReportManager&) = delete;

  // The new id (the first is 2); -1 when it could not be stored.
  int AddObserver(Observer observer, bool automatic);
  bool RemoveObserver(int id, bool automatic);
  void SetNotify(int id, bool on);
  void Notify(int id, const ChatRecord& record);

  // Starts report delivery once (129/154), then asks for the zone (129/155).
  bool AddZone(const std::string& gmName, DWORD zoneId);
  bool RemoveZone(const std::string& gmName, DWORD zoneId);  // 129/156
  // After the chat connection was rebuilt and logged in again: the report
  // delivery, when started, and its zones, asked for again.
  void Resubscribe(const std::string& gmName);
  bool OnReport(const ChatRecord& record);

 private:
  int m_gameId;
  GameContext* m_game;  // not owned
  ZoneSubscriptions m_subscriptions{false};  // report delivery and zones; its own lock
  std::map<int, Observer> m_observers;
  std::map<int, Observer> m_autoObservers;
  std::set<int> m_notifySet;
  int m_nextId = 1;
  RegexCache m_autoRegex;
  RegexCache m_filterRegex;
  std::recursive_mutex m_lock;  // guards the observers, the notify set, the ids and the patterns
};

class ReportBlogManager {
 public:
  using Observer = std::function<bool(const BlogRecord&)>;

  // `game` (not owned; null: no game) outlives the manager.
  ReportBlogManager(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  ReportBlogManager(const ReportBlogManager&) = delete;
  ReportBlogManager& operator=(const ReportBlogManager&) = delete;

  int AddObserver(Observer observer);
  bool RemoveObserver(int id);
  bool AddZone(const std::string& gmName, DWORD zoneId);
  bool RemoveZone(const std::string& gmName, DWORD zoneId);
  // As ReportManager::Resubscribe.
  void Resubscribe(const std::string& gmName);
  bool Notify(const BlogRecord& record);

 private:
  int m_gameId;
  GameContext* m_game;  // not owned
  ZoneSubscriptions m_subscriptions{false};  // report delivery and zones; its own lock
  std::map<int, Observer> m_observers;
  int m_nextId = 1;
  std::recursive_mutex m_lock;  // guards the observers and the ids
};

// The report subscriptions on the chat connection; shared by both managers.
bool SendReportMonitor(GameContext* game, const std::string& gmName);
bool SendReportZone(GameContext* game, const std::string& gmName, DWORD zoneId, bool add);
// A manager's report subscriptions: the start, a zone asked for or removed,
// everything asked for again on a rebuilt connection (`who` names the
// manager in the log).
bool AddReportZone(ZoneSubscriptions& subscriptions, GameContext* game, const std::string& gmName, DWORD zoneId);
bool RemoveReportZone(ZoneSubscriptions& subscriptions, GameContext* game, const std::string& gmName, DWORD zoneId);
void ResubscribeReports(ZoneSubscriptions& subscriptions, GameContext* game, const std::string& gmName,
                        const char* who);
