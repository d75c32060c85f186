// The game servers' states (2/14 records the relay forwards while a server
// list is asked for): ServerTable keeps the latest record of every server by
// zone and server id; CServerManager fills it and, for a GM who holds the
// right "serverstate", raises an alert text for every record in state 1.
//
// Threads: OnServerState / OnCommand and the two callbacks on a dispatch
// thread; Clear and the readers on the user-interface thread. The table is
// guarded by its own lock and hands out copies; callbacks run with it
// released and must return quickly.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClientCommand.h"
#include "GmNetClient.h"

class ServerTable {
 public:
  using Record = Cmd::Info::t_serverInfo;

  ServerTable() = default;
  ServerTable(const ServerTable&) = delete;
  ServerTable& operator=(const ServerTable&) = delete;

  // Stores a cmd 2 record and calls the update callback; false otherwise.
  bool OnCommand(const CmdPtr& cmd);
  // Replaces the record of (zone, id) with the 65 bytes.
  void Store(const Record& record);
  // A copy of a server's record; false when the table has none.
  bool GetServer(DWORD zoneId, WORD serverId, Record& record) const;
  std::vector<DWORD> GetZoneIds() const;
  // The records of a zone by ascending server id; empty for a zone not held.
  std::vector<Record> GetServers(DWORD zoneId) const;
  void Clear();
  // Called after every stored record (replaces the previous one).
  void SetOnUpdate(std::function<void()> onUpdate);

 private:
  mutable std::mutex m_lock;  // guards the two below
  std::function<void()> m_onUpdate;
  std::map<DWORD, std::map<WORD, Record>> m_zones;
};

class GameContext;

class CServerManager {
 public:
  using AlertHandler = std::function<void(const std::string& text)>;

  // `game` (not owned; null: no game) outlives the manager.
  CServerManager(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  CServerManager(const CServerManager&) = delete;
  CServerManager& operator=(const CServerManager&) = delete;

  // 2/14: the alert (state 1, right "serverstate"), then the table.
  bool OnServerState(const CmdPtr& cmd);
  ServerTable& GetServerTable() { return m_serverTable; }
  // Replaces the alert handler and returns the previous one.
  AlertHandler SubscribeServerList(AlertHandler handler);
  // Registers OnServerState under 2014 on the command client, holding `self`.
  static void RegisterHandlers(const std::shared_ptr<CServerManager>& self, CGmNetClient& commandClient);

  // "<name> serverID:<id>异常.<time>".
  static std::string AlertText(const Cmd::Info::t_serverInfo& record, time_t now);

 private:
  const int m_gameId;
  GameContext* const m_game;  // not owned
  ServerTable m_serverTable;
  std::mutex m_lock;  // guards m_alertHandler
  AlertHandler m_alertHandler;
};
