// Sockets of the test peers: an owned descriptor, listening and connecting
// on IPv4, and a wake-up descriptor for poll loops. Any thread; an `Fd` is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "Recorder.h"

namespace sim {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Non-blocking listening socket on addr:port (port 0: any free port) with
// address reuse; an invalid Fd and `err` on failure.
Fd listenTcp(const std::string& addr, std::uint16_t port, std::string* err);
// Blocking connect within `timeout`, binding `bindAddr` first when not empty.
// The socket is left blocking, with no-delay set.
Fd connectTcp(const std::string& host, std::uint16_t port, const std::string& bindAddr, Millis timeout,
              std::string* err);
std::uint16_t localPort(int fd);
std::string peerAddress(int fd);  // "a.b.c.d:port"
bool setNonBlocking(int fd, bool on);

// An eventfd that wakes a poll loop.
class Waker {
 public:
  Waker();
  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  void wake();
  void drain();

 private:
  Fd fd_;
};

}  // namespace sim
