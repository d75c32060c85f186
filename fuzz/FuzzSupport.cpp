/*
 * Gives fuzz targets what they need from the process without outside services: a silent logger, a
 * connected socket pair and a memory-backed file with a path. Failures leave no half-open state in
 * tcpPair, while MemFile aborts if it cannot be created.
 */
#include "FuzzSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Ostrel.h"
#include "zLogger.h"

namespace fuzz {

void quietLogger() {
  if (Ostrel::logger == nullptr) {
    Ostrel::logger = new zLogger("fuzz");
    Ostrel::logger->setLevel("off");
  }
}

bool tcpPair(int& client, int& server) {
  client = server = -1;
  const int l = ::socket(AF_INET, SOCK_STREAM, 0);
  if (l < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  // Listening comes before the connect below, which the kernel completes through the backlog; one
  // thread can therefore connect first and accept afterwards.
  bool ok = ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(l, 1) == 0 &&
            ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  if (ok) {
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    ok = client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }
  if (ok) {
    server = ::accept(l, nullptr, nullptr);
    ok = server >= 0;
  }
  ::close(l);
  if (!ok) {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
    // After a failure both are -1, so the caller has nothing to close.
    client = server = -1;
  }
  return ok;
}

MemFile::MemFile() {
  fd_ = ::memfd_create("fuzz-input", 0);
  if (fd_ < 0) std::abort();
  // Opening this path gives a reader its own file offset, starting at 0.
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool MemFile::set(const unsigned char* data, size_t size) {
  // Emptied first, so a 3-byte input after a 10-byte one leaves no old tail.
  if (::ftruncate(fd_, 0) != 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace fuzz
