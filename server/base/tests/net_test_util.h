// Loopback helpers for the network tests: a plain client that frames by hand
// (so the framework's own framing is checked against an independent one),
// free ports, waiting on predicates and closed connections.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ostrel.h"
#include "TestPorts.h"
#include "zLogger.h"
#include "zNullCmd.h"
#include "zPacketHeader.h"

namespace nettest {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

inline long long msSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The process logger, quiet unless a test fails badly.
inline void ensureLogger() {
  if (Ostrel::logger == nullptr) {
    Ostrel::logger = new zLogger("nettest");
    Ostrel::logger->setLevel("fatal");
  }
}

// Polls pred every 5 ms for at most ms milliseconds.
inline bool waitUntil(const std::function<bool()>& pred, int ms) {
  auto start = Clock::now();
  while (!pred()) {
    if (msSince(start) > ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A port that was free a moment ago, below the range of outgoing ports.
using testsupport::freePort;

// A listening socket on 127.0.0.1 (port 0: any free port).
inline int listenOn(unsigned short port, unsigned short* bound = nullptr) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(s, 128) != 0) {
    ::close(s);
    return -1;
  }
  if (bound) {
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *bound = ntohs(a.sin_port);
  }
  return s;
}

// accept with a time limit; -1 on time-out.
inline int acceptWithin(int lsock, int ms) {
  pollfd p{lsock, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return -1;
  return ::accept4(lsock, nullptr, nullptr, SOCK_CLOEXEC);
}

inline int connectTo(unsigned short port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(s);
    return -1;
  }
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return s;
}

// A connected loopback pair: {client, accepted}.
inline std::pair<int, int> tcpPair() {
  unsigned short port = 0;
  int l = listenOn(0, &port);
  int c = connectTo(port);
  int a = acceptWithin(l, 1000);
  ::close(l);
  return {c, a};
}

inline bool writeAll(int fd, const Bytes& b) {
  size_t off = 0;
  while (off < b.size()) {
    ssize_t n = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly n bytes within ms; false on close, error or time-out.
inline bool readExactly(int fd, unsigned char* out, size_t n, int ms) {
  auto start = Clock::now();
  size_t got = 0;
  while (got < n) {
    int left = ms - static_cast<int>(msSince(start));
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) != 1) return false;
    ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// A command of len bytes: header (cmd, para) then a byte pattern.
inline Bytes command(unsigned char cmd, unsigned char para, size_t len) {
  Bytes b(len);
  for (size_t i = 0; i < len; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
  if (len > 0) b[0] = cmd;
  if (len > 1) b[1] = para;
  for (size_t i = 2; i < 6 && i < len; ++i) b[i] = 0;
  return b;
}

inline Bytes nullCmd(unsigned char para) {
  Cmd::t_NullCmd c(Cmd::CMD_NULL, para);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&c);
  return Bytes(p, p + sizeof(c));
}

// One packet by hand: length word (extra bits as given) and body.
inline Bytes packet(const Bytes& body, bool zip = false, uint32_t extraBits = 0) {
  Bytes out(4);
  Bytes payload = body;
  if (zip) {
    uLongf n = compressBound(body.size());
    payload.resize(n);
    compress(payload.data(), &n, body.data(), body.size());
    payload.resize(n);
  }
  uint32_t word = static_cast<uint32_t>(payload.size()) | (zip ? Ostrel::PACKET_ZIP : 0) | extraBits;
  Ostrel::writePacketHeader(out.data(), word);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Received {
  bool ok = false;
  bool zipped = false;
  Bytes cmd;  // inflated
};

// Reads one packet within ms and inflates it when flagged.
inline Received recvPacket(int fd, int ms = 2000) {
  Received r;
  unsigned char head[4];
  if (!readExactly(fd, head, 4, ms)) return r;
  uint32_t word = Ostrel::readPacketHeader(head);
  Bytes body(word & Ostrel::PACKET_MASK);
  if (!body.empty() && !readExactly(fd, body.data(), body.size(), ms)) return r;
  r.zipped = (word & Ostrel::PACKET_ZIP) != 0;
  if (r.zipped) {
    r.cmd.resize(70000);
    uLongf n = r.cmd.size();
    if (uncompress(r.cmd.data(), &n, body.data(), body.size()) != Z_OK) return r;
    r.cmd.resize(n);
  } else {
    r.cmd = body;
  }
  r.ok = true;
  return r;
}

// True when the peer closed fd within ms (EOF or reset); data read on the
// way is discarded.
inline bool waitClosed(int fd, int ms) {
  auto start = Clock::now();
  unsigned char buf[4096];
  for (;;) {
    int left = ms - static_cast<int>(msSince(start));
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) != 1) return false;
    ssize_t r = ::recv(fd, buf, sizeof(buf), 0);
    if (r <= 0) return true;
  }
}

// When each of fds was closed by its peer (Clock::time_point{} for those
// still open after ms).
inline std::vector<Clock::time_point> closeTimes(const std::vector<int>& fds, int ms) {
  std::vector<Clock::time_point> at(fds.size());
  auto start = Clock::now();
  size_t open = fds.size();
  while (open > 0 && msSince(start) < ms) {
    std::vector<pollfd> ps;
    std::vector<size_t> idx;
    for (size_t i = 0; i < fds.size(); ++i)
      if (at[i] == Clock::time_point{}) {
        ps.push_back(pollfd{fds[i], POLLIN, 0});
        idx.push_back(i);
      }
    if (::poll(ps.data(), ps.size(), 10) <= 0) continue;
    for (size_t k = 0; k < ps.size(); ++k) {
      if (!ps[k].revents) continue;
      unsigned char buf[4096];
      if (::recv(ps[k].fd, buf, sizeof(buf), 0) <= 0) {
        at[idx[k]] = Clock::now();
        --open;
      }
    }
  }
  return at;
}

// No data and no close for ms.
inline bool staysQuiet(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 0;
}

}  // namespace nettest
