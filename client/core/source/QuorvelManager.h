// The customer-service plug-in's bridge of one game. Until the bridge to the
// plug-in is built, Show only records whether the panel was asked for.
//
// Threads: Show from the user-interface thread (the main window) or from the
// command client's dispatch thread (the GM-attribute handler).
#pragma once

#include <atomic>

class CQuorvelManager {
 public:
  explicit CQuorvelManager(int gameId) : m_gameId(gameId) {}
  CQuorvelManager(const CQuorvelManager&) = delete;
  CQuorvelManager& operator=(const CQuorvelManager&) = delete;
  int GetGameId() const { return m_gameId; }

  // true: show the plug-in's main panel; false: close it.
  void Show(bool show) { m_shown.store(show); }
  // The last request of Show.
  bool IsShown() const { return m_shown.load(); }

 private:
  const int m_gameId;
  std::atomic<bool> m_shown{false};
};
