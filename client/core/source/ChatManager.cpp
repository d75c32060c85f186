#include "ChatManager.h"

#include "ConfigManager.h"
#include "GameContext.h"
#include "GmNetClient.h"
#include "KestroCommand.h"
#include "TxtLog.h"
#include "Utility.h"

using namespace Cmd::Kestro;

int ChatManager::AddObserver(Observer observer, bool automatic) {
  std::lock_guard<std::mutex> lock(m_lock);
  int id = ++m_lastId;
  (automatic ? m_autoObservers : m_filterObservers)[id] = std::move(observer);
  return id;
}

bool ChatManager::RemoveObserver(int id, bool automatic) {
  std::lock_guard<std::mutex> lock(m_lock);
  bool held = (automatic ? m_autoObservers : m_filterObservers).erase(id) > 0;
  m_notify.erase(id);
  if (m_filterObservers.empty() && m_autoObservers.empty() && !m_notify.empty()) ResetLocked();
  return held;
}

void ChatManager::SetNotify(int id, bool on) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (on)
    m_notify.insert(id);
  else
    m_notify.erase(id);
}

bool ChatManager::RequestChat() {
  std::lock_guard<std::mutex> lock(m_lock);
  return RequestChatLocked();
}

bool ChatManager::RequestChatLocked() {
  if (m_chatRequested) return true;
  GameContext* game = m_game;
  CGmNetClient* chat = game ? game->GetClient(2) : nullptr;
  m_chatRequested = chat != nullptr && chat->SendCmd(t_REQUEST_CHAT());
  return m_chatRequested;
}

template <class T>
bool ChatManager::SendZone(const std::string& gmName, DWORD zoneId) {
  GameContext* game = m_game;
  CGmNetClient* chat = game ? game->GetClient(2) : nullptr;
  if (chat == nullptr) return false;
  T cmd;
  CopyTextToField(cmd.gmName, sizeof(cmd.gmName), gmName);
  ConfigManager* config = game->GetConfigManager();
  cmd.zone = config ? config->GetElementObject()->GetZone(zoneId).zone : GameZone_t();
  return chat->SendCmd(cmd);
}

bool ChatManager::AddZone(const std::string& gmName, DWORD zoneId) {
  std::lock_guard<std::mutex> lock(m_lock);
  RequestChatLocked();
  auto it = m_zones.find(zoneId);
  if (it != m_zones.end()) {
    ++it->second;
    return true;
  }
  if (!SendZone<t_GmRequestData_Kestro>(gmName, zoneId)) return false;  // not recorded: asked again next time
  m_zones[zoneId] = 1;
  return true;
}

bool ChatManager::RemoveZone(const std::string& gmName, DWORD zoneId) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_zones.find(zoneId);
  if (it == m_zones.end()) return true;
  if (--it->second > 0) return true;
  // Dropped whatever the send gives, so that the next AddZone subscribes anew.
  m_zones.erase(it);
  return SendZone<t_GmRemoveData_Kestro>(gmName, zoneId);
}

void ChatManager::Resubscribe(const std::string& gmName) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_chatRequested) {
    m_chatRequested = false;
    if (!RequestChatLocked()) TxtLogBase::Logf(6, "ChatManager: chat not asked for again\n");
  }
  for (const auto& zone : m_zones)
    if (!SendZone<t_GmRequestData_Kestro>(gmName, zone.first))
      TxtLogBase::Logf(6, "ChatManager: zone %lu not asked for again\n", static_cast<unsigned long>(zone.first));
}

int ChatManager::GetZoneCount(DWORD zoneId) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_zones.find(zoneId);
  return it == m_zones.end() ? 0 : it->second;
}

void ChatManager::ResetLocked() {
  m_chatRequested = false;
  m_filterObservers.clear();
  m_autoObservers.clear();
  m_notify.clear();
  GameContext* game = m_game;
  const std::string gmName = game ? game->GetGmName() : std::string();
  for (const auto& zone : m_zones)
    if (!SendZone<t_GmRequestData_Kestro>(gmName, zone.first))
      TxtLogBase::Logf(6, "ChatManager: zone %lu not asked for again\n", static_cast<unsigned long>(zone.first));
}

void ChatManager::Notify(const ChatRecord& line) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (int id : m_notify) {
    auto it = m_filterObservers.find(id);
    if (it == m_filterObservers.end()) continue;
    try {
      it->second(line);
    } catch (const std::bad_function_call&) {
      TxtLogBase::Log("bad function call.ChatManager::Notify", 6);
    } catch (...) {
      TxtLogBase::Log("unknown error.ChatManager::Notify", 6);
    }
  }
}

bool ChatManager::Monitor(const ChatRecord& line, bool automatic) {
  std::lock_guard<std::mutex> lock(m_lock);
  try {
    if (automatic) {
      for (auto& entry : m_autoObservers) entry.second(line);
    } else {
      for (auto& entry : m_filterObservers)
        if (m_notify.count(entry.first) == 0) entry.second(line);
    }
  } catch (const std::bad_function_call&) {
    TxtLogBase::Log("bad function call.ChatManager::Monitor", 6);
  } catch (...) {
  }
  return true;
}
