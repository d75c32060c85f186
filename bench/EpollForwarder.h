// The yardstick of the benchmark: the least a relay must do to fan chat out.
// One epoll thread connects to an information server, asks for chat, cuts
// and inflates its packets, echoes its keep-alives, and writes every other
// command with the GM-link framing to each accepted client connection,
// queueing what a socket does not take at once. No sessions, no logins, no
// routing by zone.
//
// Threads: start() and stop() on the owner's thread; everything else runs on
// the forwarder's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "PeerSocket.h"

namespace bench {

class EpollForwarder {
 public:
  EpollForwarder() = default;
  ~EpollForwarder() { stop(); }
  EpollForwarder(const EpollForwarder&) = delete;
  EpollForwarder& operator=(const EpollForwarder&) = delete;

  // Listens on a free loopback port for clients and starts the thread.
  bool start(std::string* err);
  std::uint16_t port() const { return port_; }
  // Connects to the information server (from the thread) and asks for chat.
  bool connectSource(const std::string& host, std::uint16_t port, std::string* err);
  std::size_t clients() const { return clients_.load(); }
  void stop();

 private:
  void run();

  sim::Fd listen_;
  sim::Fd source_;  // owned; its number for the thread below
  std::atomic<int> sourceFd_{-1};
  sim::Fd epoll_;
  sim::Waker waker_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> clients_{0};
};

}  // namespace bench
