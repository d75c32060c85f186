// The framework's packet cutter and inflater: the bytes of one input arrive
// on a connected socket in pieces of varying size; every complete packet is
// cut out of the receive buffer and, when flagged, inflated into an output
// buffer of a size the input chooses. Every command handed out must fit that
// buffer and hold at least its header; a packet that cannot be a command
// ends the connection.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "zSocket.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietLogger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Byte 0: size of the pieces written at once; bytes 1-2: output room.
  const size_t piece = 1 + (static_cast<size_t>(data[0]) * 97) % 65536;
  const unsigned room = 1 + ((static_cast<unsigned>(data[1]) << 8 | data[2]) * 31u) % zSocket::MAX_DATASIZE;
  data += 3;
  size -= 3;

  // Straight unpack of the input as one packet.
  if (size >= zSocket::packetMinSize() && zSocket::packetSize(data) == size) {
    std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
    const int n = zSocket::packetUnpack(data, static_cast<unsigned>(size), out.get(), room);
    check(n <= static_cast<int>(room));
  }

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  zSocket sock(fds[1], nullptr, zSocket::TCPCon_Slave, false);  // owns fds[1]
  std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
  size_t sent = 0;
  bool open = true;
  while (open && sent < size) {
    const size_t want = std::min(piece, size - sent);
    const ssize_t w = ::send(fds[0], data + sent, want, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w > 0) sent += static_cast<size_t>(w);
    for (;;) {
      const int r = sock.recvToBuf_NoPoll();
      if (r < 0) {
        open = false;
        break;
      }
      int n;
      while ((n = sock.recvToCmd_NoPoll(out.get(), static_cast<int>(room))) > 0)
        check(n >= 6 && n <= static_cast<int>(room));
      if (n < 0) {
        open = false;
        break;
      }
      if (r == 0) break;
    }
    if (w <= 0 && open) break;  // the socket takes no more and nothing was read
  }
  ::close(fds[0]);
  return 0;
}
