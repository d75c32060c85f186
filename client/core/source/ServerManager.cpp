/*
 * Takes server state records off the network, raises an alert for a server in state 1 and keeps
 * the record for later queries. A command reaches OnServerState through the handler that
 * RegisterHandlers installs, passes the alert check and then goes to ServerTable, which stores it
 * and calls the update callback. The alert handler and the table have separate locks. Both
 * callbacks are copied under their lock and called after its release, so a callback can read the
 * table or replace itself without a deadlock.
 */
#include "ServerManager.h"

#include <cstring>

#include "GameContext.h"
#include "PrivilegeManager.h"
#include "Utility.h"

using Cmd::Info::t_serverInfo;

bool ServerTable::OnCommand(const CmdPtr& cmd) {
  // The size is tested first, so a short command is refused before its fields are read. A longer
  // one passes and its extra bytes are ignored.
  if (cmd.size() < sizeof(t_serverInfo) || cmd->cmd != Cmd::Info::CMD_INFO) return false;
  t_serverInfo record;
  std::memcpy(static_cast<void*>(&record), cmd.data(), sizeof record);
  Store(record);
  std::function<void()> onUpdate;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    onUpdate = m_onUpdate;
  }
  if (onUpdate) onUpdate();
  return true;
}

void ServerTable::Store(const Record& record) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The first record of a zone creates the zone's inner map, so no zone has to be announced
  // beforehand.
  m_zones[record.zone.id][record.id] = record;
}

bool ServerTable::GetServer(DWORD zoneId, WORD serverId, Record& record) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto zone = m_zones.find(zoneId);
  if (zone == m_zones.end()) return false;
  auto server = zone->second.find(serverId);
  if (server == zone->second.end()) return false;
  record = server->second;
  return true;
}

std::vector<DWORD> ServerTable::GetZoneIds() const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<DWORD> ids;
  for (const auto& zone : m_zones) ids.push_back(zone.first);
  return ids;
}

std::vector<ServerTable::Record> ServerTable::GetServers(DWORD zoneId) const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<Record> records;
  auto zone = m_zones.find(zoneId);
  if (zone != m_zones.end())
    for (const auto& server : zone->second) records.push_back(server.second);
  return records;
}

void ServerTable::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_zones.clear();
}

void ServerTable::SetOnUpdate(std::function<void()> onUpdate) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_onUpdate = std::move(onUpdate);
}

std::string CServerManager::AlertText(const t_serverInfo& record, time_t now) {
  return TextFromField(record.name, sizeof record.name) + " serverID:" + std::to_string(record.id) + "异常." +
         FormatTime(static_cast<DWORD>(now));
}

// The result is true even for a command too short to hold a record: it raises no alert, and the
// table refuses it without changing the result.
bool CServerManager::OnServerState(const CmdPtr& cmd) {
  if (cmd.size() >= sizeof(t_serverInfo)) {
    t_serverInfo record;
    std::memcpy(static_cast<void*>(&record), cmd.data(), sizeof record);
    GameContext* game = m_game;
    PrivilegeManager* priv = game ? game->GetPrivilegeManager() : nullptr;
    if (record.state == 1 && priv != nullptr && priv->HasRight("serverstate")) {
      AlertHandler handler;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_alertHandler;
      }
      if (handler) handler(AlertText(record, GetNow()));
    }
  }
  m_serverTable.OnCommand(cmd);
  return true;
}

// An empty handler turns the alerts off. A caller that takes over for a while can pass the
// returned handler back in later.
CServerManager::AlertHandler CServerManager::SubscribeServerList(AlertHandler handler) {
  std::lock_guard<std::mutex> lock(m_lock);
  AlertHandler previous = std::move(m_alertHandler);
  m_alertHandler = std::move(handler);
  return previous;
}

void CServerManager::RegisterHandlers(const std::shared_ptr<CServerManager>& self, CGmNetClient& commandClient) {
  // The lambda's copy of `self` keeps the manager alive for as long as the handler exists.
  commandClient.RegisterHandler(CGmNetClient::KeyOf(Cmd::Info::CMD_INFO, Cmd::Info::PARA_SERVERLIST_INFO),
                                sizeof(t_serverInfo), [self](const CmdPtr& cmd) { return self->OnServerState(cmd); });
}
