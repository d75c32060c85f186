// Player reports of one game. ReportManager subscribes report zones on the
// chat connection and hands each reported chat line to its observers: those
// in the notify set get every report, the others only reports matching the
// report monitor's sensitive words, the automatic observers only reports
// matching its automatic-punishment words. ReportBlogManager does the same
// for blog and avatar reports, which every observer gets.
//
// Threads: OnReport / Notify on the chat client's dispatch thread; the
// others on the user-interface thread. Each manager holds one recursive
// lock over every operation, observers included: an observer may call its
// manager but must not add or remove observers, and must not wait for the
// user-interface thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "BlogRecord.h"
#include "ChatFilterManager.h"
#include "ChatRecord.h"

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
  bool StartReportMonitor(const std::string& gmName);

  int m_gameId;
  GameContext* m_game;  // not owned
  std::map<int, Observer> m_observers;
  std::map<int, Observer> m_autoObservers;
  std::set<int> m_notifySet;
  bool m_monitoring = false;
  std::set<DWORD> m_zones;  // subscribed report zones
  int m_nextId = 1;
  RegexCache m_autoRegex;
  RegexCache m_filterRegex;
  std::recursive_mutex m_lock;  // guards everything above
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
  bool StartReportMonitor(const std::string& gmName);

  int m_gameId;
  GameContext* m_game;  // not owned
  std::map<int, Observer> m_observers;
  bool m_monitoring = false;
  std::set<DWORD> m_zones;  // subscribed report zones
  int m_nextId = 1;
  std::recursive_mutex m_lock;  // guards everything above
};

// The report subscriptions on the chat connection; shared by both managers.
bool SendReportMonitor(GameContext* game, const std::string& gmName);
bool SendReportZone(GameContext* game, const std::string& gmName, DWORD zoneId, bool add);
