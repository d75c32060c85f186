// The customer-service plug-in's bridge of one game. Holds the game id only
// until the plug-in bridge is built.
#pragma once

class CQuorvelManager {
 public:
  explicit CQuorvelManager(int gameId) : m_gameId(gameId) {}
  CQuorvelManager(const CQuorvelManager&) = delete;
  CQuorvelManager& operator=(const CQuorvelManager&) = delete;
  int GetGameId() const { return m_gameId; }

 private:
  const int m_gameId;
};
