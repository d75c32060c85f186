// ZoneSubscriptions: what a manager has asked for on the chat connection -
// a start request sent once (the chat stream, the report delivery) and the
// zones, each either counted (the first Add sends, the last Remove sends) or
// asked for on every Add. The sends themselves are the caller's functions;
// they run with no lock held, so a thread that delivers lines under the
// manager's own lock never waits for a send to a relay that stopped reading.
// The records follow what was sent: a zone is recorded only once its send
// went, and an Add or Remove of a zone whose send is under way waits (without
// a lock) until that send has ended.
//
// Threads: Start, Add and Remove on the user-interface thread (they may wait
// for a send of another thread); Restart, ForgetStart, Count and Zones on any
// thread, never waiting for a send. The state is guarded by the object's lock.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class ZoneSubscriptions {
 public:
  // One send; true when it went.
  using Send = std::function<bool()>;
  enum class Again { kNotStarted, kSent, kFailed, kUnderWay };

  explicit ZoneSubscriptions(bool counted) : m_counted(counted) {}
  ZoneSubscriptions(const ZoneSubscriptions&) = delete;
  ZoneSubscriptions& operator=(const ZoneSubscriptions&) = delete;

  // Sends the start request unless it went already; whether it has gone.
  bool Start(const Send& send);
  // When the start request had gone: sends it again (on a rebuilt
  // connection) and records the result. A start send under way is left to
  // go on its own.
  Again Restart(const Send& send);
  // The next Start sends again.
  void ForgetStart();

  // Counted: the first Add sends and records the zone (count 1), a failed
  // send records nothing; later Adds raise the count. Not counted: every Add
  // sends and a sent one records the zone. The result of the send, or true.
  bool Add(DWORD zone, const Send& send);
  // Counted: a zone not recorded gives true and sends nothing; otherwise the
  // count falls, and at 0 the zone is dropped (whatever the send gives, so
  // the next Add asks anew) and the removal sent. Not counted: the zone is
  // dropped and the removal sent. The result of the send, or true.
  bool Remove(DWORD zone, const Send& send);

  // The count of a zone (0 when not recorded; 1 for a recorded zone that is
  // not counted).
  int Count(DWORD zone) const;
  // The recorded zones, in id order.
  std::vector<DWORD> Zones() const;

 private:
  struct Zone {
    int count = 0;      // 0: a send is under way for a zone not recorded
    bool busy = false;  // a send of this zone is under way
  };
  // Under m_lock: sends the start request with the lock released and
  // records whether it went.
  bool SendStart(std::unique_lock<std::mutex>& lock, const Send& send);
  // Under m_lock: waits until no send of `zone` is under way.
  void WaitForZone(std::unique_lock<std::mutex>& lock, DWORD zone);

  const bool m_counted;
  mutable std::mutex m_lock;       // guards everything below
  std::condition_variable m_idle;  // a send ended
  bool m_started = false;
  bool m_startBusy = false;  // a start send is under way
  std::map<DWORD, Zone> m_zones;
};
