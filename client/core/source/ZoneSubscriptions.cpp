/*
 * Tracks which requests have gone out and lets one send at a time run for each zone, and one for
 * the start request. The sending paths share one shape: set a busy flag under the lock, release
 * the lock, call the send, lock again, record the outcome and wake the waiters. During a send the
 * busy flag thus takes the place of the lock, and Count and Zones still get through.
 */
#include "ZoneSubscriptions.h"

bool ZoneSubscriptions::SendStart(std::unique_lock<std::mutex>& lock, const Send& send) {
  m_startBusy = true;
  lock.unlock();
  const bool sent = send();
  lock.lock();
  m_started = sent;
  m_startBusy = false;
  m_idle.notify_all();
  return sent;
}

bool ZoneSubscriptions::Start(const Send& send) {
  std::unique_lock<std::mutex> lock(m_lock);
  // After waiting for another thread's send, a success is shared without sending again, while a
  // failure makes this call try for itself.
  m_idle.wait(lock, [this] { return !m_startBusy; });
  if (m_started) return true;
  return SendStart(lock, send);
}

ZoneSubscriptions::Again ZoneSubscriptions::Restart(const Send& send) {
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_startBusy) return Again::kUnderWay;
  if (!m_started) return Again::kNotStarted;
  return SendStart(lock, send) ? Again::kSent : Again::kFailed;
}

void ZoneSubscriptions::ForgetStart() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_started = false;
}

void ZoneSubscriptions::WaitForZone(std::unique_lock<std::mutex>& lock, DWORD zone) {
  // The zone is looked up anew at each wake-up, because the send that just ended may have erased
  // its entry.
  m_idle.wait(lock, [this, zone] {
    auto it = m_zones.find(zone);
    return it == m_zones.end() || !it->second.busy;
  });
}

bool ZoneSubscriptions::Add(DWORD zone, const Send& send) {
  std::unique_lock<std::mutex> lock(m_lock);
  WaitForZone(lock, zone);
  Zone& entry = m_zones[zone];  // map nodes stay where they are
  if (m_counted && entry.count > 0) {
    ++entry.count;
    return true;
  }
  // While busy is set, other calls for this zone wait and cannot erase it, so `entry` stays valid
  // with the lock released.
  entry.busy = true;
  lock.unlock();
  const bool sent = send();
  lock.lock();
  entry.busy = false;
  if (sent)
    entry.count = 1;
  else if (entry.count == 0)
    m_zones.erase(zone);  // not recorded: asked again next time
  m_idle.notify_all();
  return sent;
}

bool ZoneSubscriptions::Remove(DWORD zone, const Send& send) {
  std::unique_lock<std::mutex> lock(m_lock);
  WaitForZone(lock, zone);
  auto it = m_zones.find(zone);
  if (m_counted) {
    if (it == m_zones.end()) return true;
    // With a count of 2 this leaves 1 and sends nothing; with 1 it reaches 0 and goes on to the
    // removal.
    if (--it->second.count > 0) return true;
  } else if (it == m_zones.end()) {
    it = m_zones.emplace(zone, Zone()).first;
  }
  // No longer recorded from here on; an Add meanwhile waits for the removal.
  it->second.count = 0;
  it->second.busy = true;
  lock.unlock();
  const bool sent = send();
  lock.lock();
  m_zones.erase(zone);
  m_idle.notify_all();
  return sent;
}

int ZoneSubscriptions::Count(DWORD zone) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_zones.find(zone);
  return it == m_zones.end() ? 0 : it->second.count;
}

std::vector<DWORD> ZoneSubscriptions::Zones() const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<DWORD> zones;
  for (const auto& entry : m_zones)
    if (entry.second.count > 0) zones.push_back(entry.first);
  return zones;
}
