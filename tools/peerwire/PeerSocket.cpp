/*
 * Opens IPv4 TCP sockets for listening or connecting, reports their addresses, and provides an
 * eventfd that interrupts a poll loop. Each socket is held by an Fd from its creation, so an early
 * return on failure closes it. Error texts are built from errno, which therefore has to be read
 * before any other system call. Sockets start non-blocking; connectTcp() makes its own blocking
 * again once connected, while a listener stays as it is.
 */
#include "PeerSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// Reads errno, so it must follow the failed call directly. A null `err` means the caller does not
// want the reason.
void setErr(std::string* err, const std::string& what) {
  if (err) *err = what + ": " + std::strerror(errno);
}

// Takes dotted numeric addresses only; a host name is not looked up and counts as a bad address.
bool makeAddr(const std::string& host, std::uint16_t port, sockaddr_in& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  return inet_pton(AF_INET, host.c_str(), &sa.sin_addr) == 1;
}

}  // namespace

// Closes the descriptor held so far and then takes over the new one; the default of -1 just
// closes. Passing the descriptor already held would close it and keep its number.
void Fd::reset(int fd) {
  if (fd_ >= 0) {
    while (::close(fd_) != 0 && errno == EINTR) {
    }
  }
  fd_ = fd;
}

bool setNonBlocking(int fd, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes.
  const int fl = fcntl(fd, F_GETFL, 0);
  if (fl < 0) return false;
  return fcntl(fd, F_SETFL, on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK)) == 0;
}

Fd listenTcp(const std::string& addr, std::uint16_t port, std::string* err) {
  sockaddr_in sa;
  if (!makeAddr(addr, port, sa)) {
    if (err) *err = "bad address " + addr;
    return Fd();
  }
  Fd s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) {
    setErr(err, "socket");
    return Fd();
  }
  const int one = 1;
  // Lets a restarted program bind its port again while old connections on it are still in
  // TIME_WAIT.
  if (setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    setErr(err, "SO_REUSEADDR");
    return Fd();
  }
  if (bind(s.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    setErr(err, "bind " + addr + ":" + std::to_string(port));
    return Fd();
  }
  if (listen(s.get(), 64) != 0) {
    setErr(err, "listen");
    return Fd();
  }
  return s;
}

Fd connectTcp(const std::string& host, std::uint16_t port, const std::string& bindAddr, Millis timeout,
              std::string* err) {
  sockaddr_in sa;
  if (!makeAddr(host, port, sa)) {
    if (err) *err = "bad address " + host;
    return Fd();
  }
  // Non-blocking, so that connect returns at once and the wait can be bounded by poll.
  Fd s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) {
    setErr(err, "socket");
    return Fd();
  }
  if (!bindAddr.empty()) {
    sockaddr_in local;
    // Port 0 fixes only the local address; the kernel picks the port.
    if (!makeAddr(bindAddr, 0, local)) {
      if (err) *err = "bad bind address " + bindAddr;
      return Fd();
    }
    if (bind(s.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      setErr(err, "bind " + bindAddr);
      return Fd();
    }
  }
  if (connect(s.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors are final.
    if (errno != EINPROGRESS) {
      setErr(err, "connect " + host + ":" + std::to_string(port));
      return Fd();
    }
    pollfd p{s.get(), POLLOUT, 0};
    int rc;
    do {
      rc = poll(&p, 1, static_cast<int>(timeout.count()));
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
      if (err) *err = "connect " + host + ":" + std::to_string(port) + ": timed out";
      return Fd();
    }
    // poll reports the socket as writable after a refused connection too, so the real outcome has
    // to be fetched from SO_ERROR.
    int soerr = 0;
    socklen_t len = sizeof soerr;
    if (rc < 0 || getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) {
      setErr(err, "connect " + host + ":" + std::to_string(port));
      return Fd();
    }
    if (soerr != 0) {
      // getsockopt delivers the connection's error as a value; copying it to errno lets setErr()
      // describe it.
      errno = soerr;
      setErr(err, "connect " + host + ":" + std::to_string(port));
      return Fd();
    }
  }
  const int one = 1;
  // No-delay sends small packets at once instead of holding them back for earlier ones to be
  // acknowledged.
  if (setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 || !setNonBlocking(s.get(), false)) {
    setErr(err, "socket options");
    return Fd();
  }
  return s;
}

// Gives the port actually in use, which is how a caller that bound port 0 learns it; 0 means
// failure.
std::uint16_t localPort(int fd) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

std::string peerAddress(int fd) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return "?";
  char buf[INET_ADDRSTRLEN] = {0};
  if (!inet_ntop(AF_INET, &sa.sin_addr, buf, sizeof buf)) return "?";
  return std::string(buf) + ":" + std::to_string(ntohs(sa.sin_port));
}

Waker::Waker() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// Each call adds 1 to the counter, which stays readable until drained, so a wake sent before the
// loop reaches poll is not lost.
void Waker::wake() {
  const std::uint64_t one = 1;
  if (fd_.valid()) {
    // A full counter already means "wake".
    ssize_t rc;
    do {
      rc = ::write(fd_.get(), &one, sizeof one);
    } while (rc < 0 && errno == EINTR);
  }
}

// One read returns the whole counter and sets it to zero: after three wakes it yields 3 and poll
// sleeps again. With nothing pending, the non-blocking read fails at once and the loop ends.
void Waker::drain() {
  std::uint64_t v;
  if (fd_.valid()) {
    ssize_t rc;
    do {
      rc = ::read(fd_.get(), &v, sizeof v);
    } while (rc < 0 && errno == EINTR);
  }
}

}  // namespace sim
