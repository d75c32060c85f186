/*
 * Stores received commands in arrival order under one mutex and lets threads query them or wait
 * for them. add() feeds two records: entries_, which is trimmed at the limit, and counts_, which
 * is not. waitForCount reads the counts while take and waitUntil look at the entries, so a trimmed
 * command still counts but can no longer be taken.
 */
#include "Recorder.h"

#include <algorithm>

namespace sim {

Recorder::Recorder(std::size_t limit) : limit_(limit ? limit : 1), counts_(65536, 0) {}

void Recorder::add(Received r) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    // The cmd forms the high byte of the index: 128/7 lands at 128 * 256 + 7 = 32775.
    ++counts_[r.cmd() * 256u + r.para()];
    ++total_;
    // Dropping a quarter plus one in a single erase keeps the shifting of the vector rare: a limit
    // of 8 drops 3 entries. The plus one makes limits below 4 drop one.
    if (entries_.size() >= limit_) entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(limit_ / 4 + 1));
    entries_.push_back(Entry{std::move(r), false});
  }
  cv_.notify_all();
}

std::vector<Received> Recorder::all() const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<Received> v;
  v.reserve(entries_.size());
  for (const Entry& e : entries_) v.push_back(e.r);
  return v;
}

std::vector<Received> Recorder::matching(int cmd, int para) const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<Received> v;
  for (const Entry& e : entries_)
    if (e.r.is(cmd, para)) v.push_back(e.r);
  return v;
}

std::size_t Recorder::countLocked(int cmd, int para) const {
  if (cmd < 0 || cmd > 255) return 0;
  // kAnyPara is -1, so it has to be told apart before the range check.
  if (para != kAnyPara) return para < 0 || para > 255 ? 0 : counts_[cmd * 256u + static_cast<unsigned>(para)];
  std::size_t n = 0;
  for (unsigned p = 0; p < 256; ++p) n += counts_[cmd * 256u + p];
  return n;
}

std::size_t Recorder::count(int cmd, int para) const {
  std::lock_guard<std::mutex> lk(mu_);
  return countLocked(cmd, para);
}

std::size_t Recorder::total() const {
  std::lock_guard<std::mutex> lk(mu_);
  return total_;
}

void Recorder::clear() {
  std::lock_guard<std::mutex> lk(mu_);
  entries_.clear();
  std::fill(counts_.begin(), counts_.end(), 0);
  total_ = 0;
}

bool Recorder::waitForCount(int cmd, int para, std::size_t n, Millis timeout) const {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, timeout, [&] { return countLocked(cmd, para) >= n; });
}

std::optional<Received> Recorder::take(int cmd, int para, Millis timeout) {
  std::unique_lock<std::mutex> lk(mu_);
  Entry* found = nullptr;
  cv_.wait_for(lk, timeout, [&] {
    for (Entry& e : entries_) {
      if (!e.taken && e.r.is(cmd, para)) {
        found = &e;
        return true;
      }
    }
    return false;
  });
  if (!found) return std::nullopt;
  // The entry is marked, not removed, so all() and matching() still return it. The pointer holds
  // because mu_ is kept from the scan to the copy.
  found->taken = true;
  return found->r;
}

bool Recorder::waitUntil(const std::function<bool(const std::vector<Received>&)>& pred, Millis timeout) const {
  const Clock::time_point end = Clock::now() + timeout;
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    std::vector<Received> v;
    v.reserve(entries_.size());
    for (const Entry& e : entries_) v.push_back(e.r);
    // pred runs unlocked, so it may call this Recorder's own methods without deadlocking on mu_.
    lk.unlock();
    const bool ok = pred(v);
    lk.lock();
    if (ok) return true;
    if (cv_.wait_until(lk, end) == std::cv_status::timeout) {
      // One last look at what arrived meanwhile.
      std::vector<Received> last;
      for (const Entry& e : entries_) last.push_back(e.r);
      lk.unlock();
      return pred(last);
    }
  }
}

}  // namespace sim
