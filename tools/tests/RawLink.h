// A bare socket end for the tests: what the relay server would be to the
// simulator, or to the GM client. Blocking socket, reads bounded by time.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "FrameCodec.h"
#include "PeerSocket.h"

namespace simtest {

using sim::Bytes;
using sim::Millis;

class RawLink {
 public:
  // clientLink: GM-link framing instead of the framework's.
  explicit RawLink(bool clientLink = false) : dec_(clientLink), clientLink_(clientLink) {}
  RawLink(sim::Fd fd, bool clientLink) : fd_(std::move(fd)), dec_(clientLink), clientLink_(clientLink) {}

  bool connect(std::uint16_t port, const std::string& bind = std::string()) {
    std::string err;
    fd_ = sim::connectTcp("127.0.0.1", port, bind, Millis(2000), &err);
    return fd_.valid();
  }
  int fd() const { return fd_.get(); }

  bool write(const Bytes& b) {
    std::size_t off = 0;
    while (off < b.size()) {
      const ssize_t n = ::send(fd_.get(), b.data() + off, b.size() - off, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      off += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool sendCmd(const Bytes& command, bool compress = true) {
    return write(clientLink_ ? sim::encodeClientFrame(command) : sim::encodeFrame(command, compress));
  }

  // Next packet within the time-out; false on time-out, close or bad data.
  bool next(sim::Frame& f, Millis timeout = Millis(2000)) {
    const sim::Clock::time_point end = sim::Clock::now() + timeout;
    for (;;) {
      const sim::FrameDecoder::Result r = dec_.next(f);
      if (r == sim::FrameDecoder::kFrame) return true;
      if (r == sim::FrameDecoder::kError || closed_) return false;
      const auto left = std::chrono::duration_cast<Millis>(end - sim::Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_.get(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      unsigned char buf[65536];
      const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        continue;
      }
      dec_.feed(buf, static_cast<std::size_t>(n));
    }
  }
  // Next packet that is not a null command.
  bool nextNonNull(sim::Frame& f, Millis timeout = Millis(2000)) {
    while (next(f, timeout))
      if (f.command[0] != 0) return true;
    return false;
  }
  // True when the peer closed within the time-out (buffered packets dropped).
  bool waitEof(Millis timeout = Millis(2000)) {
    sim::Frame f;
    while (next(f, timeout)) {
    }
    return closed_;
  }

 private:
  sim::Fd fd_;
  sim::FrameDecoder dec_;
  bool clientLink_;
  bool closed_ = false;
};

inline int threadCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

}  // namespace simtest
