// Loopback ports for the servers that tests start. They come from the
// scripts' shared picker (scripts/ports.sh): below the kernel's range for
// outgoing connections, so no outgoing link takes one between the pick and
// the server's bind.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

namespace testsupport {

// n distinct ports nothing answers on; fewer when the picker fails.
inline std::vector<unsigned short> freePorts(int n) {
  std::vector<unsigned short> ports;
  const std::string cmd = std::string("'") + KESTRO_SOURCE_DIR + "/scripts/ports.sh' " + std::to_string(n);
  FILE* out = ::popen(cmd.c_str(), "r");
  if (out == nullptr) return ports;
  unsigned port = 0;
  while (::fscanf(out, "%u", &port) == 1) ports.push_back(static_cast<unsigned short>(port));
  ::pclose(out);
  return ports;
}

// One port, 0 when the picker fails.
inline unsigned short freePort() {
  const std::vector<unsigned short> p = freePorts(1);
  return p.empty() ? 0 : p[0];
}

}  // namespace testsupport
