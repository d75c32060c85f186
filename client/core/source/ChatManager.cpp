/*
 * Passes chat lines to registered callbacks and keeps the zone requests on the chat connection in
 * step with their users. AddZone and RemoveZone hand m_subscriptions the send to run, while
 * Resubscribe and the reset in RemoveObserver go through SendZonesAgain, which sends without
 * adding to the counts. Notify and Monitor split the filter observers by m_notify, so SetNotify
 * decides which of the two reaches an observer.
 */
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
  // One counter serves both maps, so filter and automatic observers get different ids.
  int id = ++m_lastId;
  (automatic ? m_autoObservers : m_filterObservers)[id] = std::move(observer);
  return id;
}

bool ChatManager::RemoveObserver(int id, bool automatic) {
  bool held = false;
  bool reset = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    held = (automatic ? m_autoObservers : m_filterObservers).erase(id) > 0;
    m_notify.erase(id);
    // True when, say, observer 4 was the last one but id 5 is still in the notify set; with an
    // empty notify set nothing is reset.
    reset = m_filterObservers.empty() && m_autoObservers.empty() && !m_notify.empty();
    if (reset) m_notify.clear();
  }
  if (reset) {
    // The chat request is forgotten and every zone asked for again.
    m_subscriptions.ForgetStart();
    GameContext* game = m_game;
    SendZonesAgain(game ? game->GetGmName() : std::string());
  }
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
  return m_subscriptions.Start([this] { return SendChatRequest(); });
}

bool ChatManager::SendChatRequest() {
  GameContext* game = m_game;
  CGmNetClient* chat = game ? game->GetClient(2) : nullptr;
  return chat != nullptr && chat->SendCmd(t_REQUEST_CHAT());
}

template <class T>
bool ChatManager::SendZone(const std::string& gmName, DWORD zoneId) {
  GameContext* game = m_game;
  CGmNetClient* chat = game ? game->GetClient(2) : nullptr;
  if (chat == nullptr) return false;
  T cmd;
  CopyTextToField(cmd.gmName, sizeof(cmd.gmName), gmName);
  ConfigManager* config = game->GetConfigManager();
  // Without a configuration the command still goes out, with a default zone.
  cmd.zone = config ? config->GetElementObject()->GetZone(zoneId).zone : GameZone_t();
  return chat->SendCmd(cmd);
}

bool ChatManager::AddZone(const std::string& gmName, DWORD zoneId) {
  // The result is not used: the zone is passed on even when the chat request fails.
  RequestChat();
  return m_subscriptions.Add(zoneId, [&] { return SendZone<t_GmRequestData_Kestro>(gmName, zoneId); });
}

bool ChatManager::RemoveZone(const std::string& gmName, DWORD zoneId) {
  // Dropped whatever the send gives, so that the next AddZone subscribes anew.
  return m_subscriptions.Remove(zoneId, [&] { return SendZone<t_GmRemoveData_Kestro>(gmName, zoneId); });
}

void ChatManager::Resubscribe(const std::string& gmName) {
  // A failed chat request is only logged; the zones are asked for all the same.
  if (m_subscriptions.Restart([this] { return SendChatRequest(); }) == ZoneSubscriptions::Again::kFailed)
    TxtLogBase::Logf(6, "ChatManager: chat not asked for again\n");
  SendZonesAgain(gmName);
}

void ChatManager::SendZonesAgain(const std::string& gmName) {
  for (DWORD zone : m_subscriptions.Zones())
    if (!SendZone<t_GmRequestData_Kestro>(gmName, zone))
      TxtLogBase::Logf(6, "ChatManager: zone %lu not asked for again\n", static_cast<unsigned long>(zone));
}

int ChatManager::GetZoneCount(DWORD zoneId) const { return m_subscriptions.Count(zoneId); }

void ChatManager::Notify(const ChatRecord& line) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (int id : m_notify) {
    auto it = m_filterObservers.find(id);
    // The notify set may hold ids with no filter observer, such as an automatic one's; they are
    // passed over.
    if (it == m_filterObservers.end()) continue;
    // Caught per observer, so one that throws does not keep the line from the others.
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
      // Observers in the notify set are skipped here, as Notify is their way to the line.
      for (auto& entry : m_filterObservers)
        if (m_notify.count(entry.first) == 0) entry.second(line);
    }
  } catch (const std::bad_function_call&) {
    TxtLogBase::Log("bad function call.ChatManager::Monitor", 6);
  } catch (...) {
  }
  return true;
}
