// Shared pieces of the fuzz targets: a silent process logger and a
// connected loopback TCP pair.
#pragma once

#include <string>

namespace fuzz {

// The framework logger at level "off", created once.
void quietLogger();

// A connected loopback TCP pair; false when the kernel refuses one.
bool tcpPair(int& client, int& server);

// A file in memory that the readers can open by path ("/proc/self/fd/N"),
// rewritten by every set().
class MemFile {
 public:
  MemFile();
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  bool set(const unsigned char* data, size_t size);
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace fuzz
