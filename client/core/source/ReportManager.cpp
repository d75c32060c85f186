/*
 * Subscribes report zones over the game's chat connection and distributes incoming reports to
 * registered observers. The free functions build and send the commands and are handed to
 * ZoneSubscriptions as callbacks, so both managers share one way to start, add, remove and repeat
 * subscriptions. A chat report goes first to the notify set, then by word match to the automatic
 * and the remaining observers; a blog report skips the matching. The lock held during these calls
 * is recursive, which lets an observer call its manager on the same thread.
 */
#include "ReportManager.h"

#include <exception>
#include <functional>
#include <vector>

#include "ConfigManager.h"
#include "GameContext.h"
#include "KestroCmdex.h"
#include "TxtLog.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

bool SendReportMonitor(GameContext* game, const std::string& gmName) {
  CGmNetClient* chat = game ? game->GetClient(2) : nullptr;
  if (chat == nullptr) return false;
  t_MonitorReport_Kestro cmd;
  cmd.flag = 1;
  CopyTextToField(cmd.gmName, sizeof cmd.gmName, gmName);
  return chat->SendCmd(cmd);
}

bool SendReportZone(GameContext* game, const std::string& gmName, DWORD zoneId, bool add) {
  CGmNetClient* chat = game ? game->GetClient(2) : nullptr;
  if (chat == nullptr) return false;
  // The command carries the id from the configured zone record, not the caller's zoneId. Without a
  // configuration manager it is 0 and the request is still sent.
  DWORD zone = game->GetConfigManager() ? game->GetConfigManager()->GetElementObject()->GetZone(zoneId).zone.id : 0;
  if (add) {
    t_GmReqReportData_Kestro cmd;
    cmd.zone.id = zone;
    CopyTextToField(cmd.gmName, sizeof cmd.gmName, gmName);
    return chat->SendCmd(cmd);
  }
  t_GmRmReportData_Kestro cmd;
  cmd.zone.id = zone;
  CopyTextToField(cmd.gmName, sizeof cmd.gmName, gmName);
  return chat->SendCmd(cmd);
}

bool AddReportZone(ZoneSubscriptions& subscriptions, GameContext* game, const std::string& gmName, DWORD zoneId) {
  // A failed start does not stop the zone request; the next AddZone starts again.
  subscriptions.Start([&] { return SendReportMonitor(game, gmName); });
  return subscriptions.Add(zoneId, [&] { return SendReportZone(game, gmName, zoneId, true); });
}

bool RemoveReportZone(ZoneSubscriptions& subscriptions, GameContext* game, const std::string& gmName, DWORD zoneId) {
  return subscriptions.Remove(zoneId, [&] { return SendReportZone(game, gmName, zoneId, false); });
}

void ResubscribeReports(ZoneSubscriptions& subscriptions, GameContext* game, const std::string& gmName,
                        const char* who) {
  // A delivery that was never started leaves nothing to repeat. A failed restart is only logged,
  // and the zones are still asked for.
  const ZoneSubscriptions::Again again = subscriptions.Restart([&] { return SendReportMonitor(game, gmName); });
  if (again == ZoneSubscriptions::Again::kNotStarted) return;
  if (again == ZoneSubscriptions::Again::kFailed) TxtLogBase::Logf(6, "%s: report monitor not asked for again\n", who);
  // A zone whose request fails is logged and the loop goes on, so one failure does not cost the
  // other zones.
  for (DWORD zone : subscriptions.Zones())
    if (!SendReportZone(game, gmName, zone, true))
      TxtLogBase::Logf(6, "%s: report zone %lu not asked for again\n", who, static_cast<unsigned long>(zone));
}

int ReportManager::AddObserver(Observer observer, bool automatic) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  try {
    // One counter serves both maps, so an id names at most one observer across them; m_notifySet
    // relies on this because it holds bare ids. When storing throws, the number is skipped and not
    // handed out again.
    int id = ++m_nextId;
    (automatic ? m_autoObservers : m_observers)[id] = std::move(observer);
    return id;
  } catch (...) {
    return -1;
  }
}

bool ReportManager::RemoveObserver(int id, bool automatic) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  bool erased = (automatic ? m_autoObservers : m_observers).erase(id) > 0;
  // Runs even when nothing was erased, so no stale id stays behind for OnReport to notify.
  m_notifySet.erase(id);
  return erased;
}

void ReportManager::SetNotify(int id, bool on) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (on)
    m_notifySet.insert(id);
  else
    m_notifySet.erase(id);
}

void ReportManager::Notify(int id, const ChatRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  try {
    // Only m_observers is searched. An automatic observer's id, a removed id or an empty function
    // ends in bad_function_call, which is logged below. No exception leaves this method, so a
    // failing observer here does not stop the later steps of OnReport.
    auto it = m_observers.find(id);
    if (it == m_observers.end() || !it->second) throw std::bad_function_call();
    it->second(record);
  } catch (const std::bad_function_call&) {
    TxtLogBase::Log("bad function call.ReportManager::Notify", 6);
  } catch (...) {
    TxtLogBase::Log("unknown error.ReportManager::Notify", 6);
  }
}

bool ReportManager::AddZone(const std::string& gmName, DWORD zoneId) {
  return AddReportZone(m_subscriptions, m_game, gmName, zoneId);
}

bool ReportManager::RemoveZone(const std::string& gmName, DWORD zoneId) {
  return RemoveReportZone(m_subscriptions, m_game, gmName, zoneId);
}

void ReportManager::Resubscribe(const std::string& gmName) {
  ResubscribeReports(m_subscriptions, m_game, gmName, "ReportManager");
}

bool ReportManager::OnReport(const ChatRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  try {
    // Iterates over a copy because an observer may call SetNotify from inside its call, and
    // erasing from the set would invalidate an iterator into it.
    std::vector<int> notify(m_notifySet.begin(), m_notifySet.end());
    for (int id : notify) Notify(id, record);
    GameContext* game = m_game;
    ElementData* data = game && game->GetConfigManager() ? &game->GetConfigManager()->GetElementObject()->GetData() : nullptr;
    // Without a configuration there are no word lists to match; the notify set has already had the
    // report by now.
    if (data == nullptr) return true;
    // The empty test comes first, so no pattern search runs when there is no automatic observer.
    if (!m_autoObservers.empty() && m_autoRegex.Search(data->GetAutoFilterWords("report"), record.content)) {
      for (auto& entry : m_autoObservers) entry.second(record);
    }
    if (m_filterRegex.Search(data->GetFilterWords("report"), record.content)) {
      // Observers in the notify set are left out because they were called above. With ids 2 and 3
      // and only 2 in the set, 2 gets a matching report once, from the first loop, and 3 gets it
      // here.
      for (auto& entry : m_observers)
        if (m_notifySet.count(entry.first) == 0) entry.second(record);
    }
  } catch (...) {
    // An observer failed: the rest of this report is dropped.
  }
  return true;
}

int ReportBlogManager::AddObserver(Observer observer) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  try {
    // Raised before use, so the first id is 2. The counter is separate from ReportManager's, so
    // the same number can name an observer in each manager.
    int id = ++m_nextId;
    m_observers[id] = std::move(observer);
    return id;
  } catch (...) {
    return -1;
  }
}

bool ReportBlogManager::RemoveObserver(int id) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_observers.erase(id) > 0;
}

bool ReportBlogManager::AddZone(const std::string& gmName, DWORD zoneId) {
  return AddReportZone(m_subscriptions, m_game, gmName, zoneId);
}

bool ReportBlogManager::RemoveZone(const std::string& gmName, DWORD zoneId) {
  return RemoveReportZone(m_subscriptions, m_game, gmName, zoneId);
}

void ReportBlogManager::Resubscribe(const std::string& gmName) {
  ResubscribeReports(m_subscriptions, m_game, gmName, "ReportBlogManager");
}

bool ReportBlogManager::Notify(const BlogRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  try {
    // Observers run in ascending order of id. The first one that throws ends the loop: those after
    // it miss this record, and the caller still gets true.
    for (auto& entry : m_observers) entry.second(record);
  } catch (...) {
  }
  return true;
}
