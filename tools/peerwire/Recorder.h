// What a test peer received, command by command, with waits for tests.
// Every method may be called from any thread; waits block the caller only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Bytes.h"

namespace sim {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

const int kAnyPara = -1;

// A test's bound on a wait for what should happen: generous, since the wait
// ends as soon as it happens (a check that nothing happened sends a round
// trip first, then looks).
const Millis kWait(20000);

struct Received {
  std::uint64_t conn = 0;    // connection id of the receiving peer (1, 2, ...)
  std::uint16_t port = 0;    // the simulator's listening port, or the client's server port
  Clock::time_point at;
  std::uint32_t word = 0;    // length word of the packet
  bool compressed = false;   // the body arrived compressed
  Bytes bytes;               // the command, inflated

  std::uint8_t cmd() const { return bytes.empty() ? 0 : bytes[0]; }
  std::uint8_t para() const { return bytes.size() < 2 ? 0 : bytes[1]; }
  std::uint32_t ordernum() const { return getU32(bytes, 2); }
  bool is(int c, int p = kAnyPara) const { return cmd() == c && (p == kAnyPara || para() == p); }
};

class Recorder {
 public:
  // Keeps at most `limit` commands; older ones are dropped first (counts
  // stay exact).
  explicit Recorder(std::size_t limit = 200000);

  void add(Received r);

  std::vector<Received> all() const;
  std::vector<Received> matching(int cmd, int para = kAnyPara) const;
  std::size_t count(int cmd, int para = kAnyPara) const;
  std::size_t total() const;
  void clear();

  // Wait until `n` commands of (cmd, para) have been received in all (since
  // the last clear); false on time-out.
  bool waitForCount(int cmd, int para, std::size_t n, Millis timeout) const;
  // The first (cmd, para) command not yet handed out by `take`; waits for one.
  std::optional<Received> take(int cmd, int para, Millis timeout);
  // Waits until the predicate holds over everything recorded.
  bool waitUntil(const std::function<bool(const std::vector<Received>&)>& pred, Millis timeout) const;

 private:
  struct Entry {
    Received r;
    bool taken = false;
  };
  std::size_t countLocked(int cmd, int para) const;

  std::size_t limit_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Entry> entries_;
  std::vector<std::size_t> counts_;  // per cmd * 256 + para, since the last clear
  std::size_t total_ = 0;
};

}  // namespace sim
