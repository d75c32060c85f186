// The two packet framings the test peers speak.
//
// Framework link (relay <-> information server): a 4-byte little-endian word,
// bits 0-15 the body length as sent, bit 30 a zlib (RFC 1950) body, other bits
// ignored; one command per packet, at most 65532 bytes before and after
// compression.
// GM link (relay <-> GM client): a 32-bit little-endian length of the command
// that follows; never compressed.
//
// Encoders are pure functions. A decoder belongs to one connection and is used
// by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Bytes.h"

namespace sim {

const std::uint32_t kLengthMask = 0xFFFF;
const std::uint32_t kZipFlag = 0x40000000;
const std::size_t kMaxCommand = 65532;
const std::size_t kZipMin = 256;  // bodies of this size or smaller go plain

// One framework packet. `compress` compresses bodies of more than 256 bytes;
// `forceZip` compresses whatever the size. Empty when the command exceeds
// 65532 bytes or its compressed form does.
Bytes encodeFrame(const Bytes& command, bool compress, bool forceZip = false);
// A packet with the given length word and body, as they are (for malformed
// and hand-made packets).
Bytes encodeRawFrame(std::uint32_t word, const Bytes& body);
// zlib one-call compression (default level) and inflation bounded by `limit`.
bool zlibCompress(const Bytes& in, Bytes& out);
bool zlibInflate(const Bytes& in, std::size_t limit, Bytes& out);

// GM-link packet: the 32-bit length, then the command.
Bytes encodeClientFrame(const Bytes& command);

struct Frame {
  std::uint32_t word = 0;   // the length word as received
  bool compressed = false;  // bit 30 was set
  Bytes command;            // inflated when compressed
};

class FrameDecoder {
 public:
  enum Result { kNeedMore, kFrame, kError };
  // Framework framing when `clientLink` is false; GM-link framing otherwise,
  // where a length above `maxClientLength` is an error.
  explicit FrameDecoder(bool clientLink = false, std::size_t maxClientLength = 65536);

  void feed(const void* data, std::size_t n);
  // Takes the next complete packet. Packets with an empty body are consumed
  // and skipped. kError is sticky; `error()` says why.
  Result next(Frame& out);
  const std::string& error() const { return error_; }
  std::size_t buffered() const { return buf_.size() - off_; }
  std::uint64_t emptyPackets() const { return empty_; }

 private:
  bool client_;
  std::size_t maxClient_;
  Bytes buf_;
  std::size_t off_ = 0;
  std::string error_;
  std::uint64_t empty_ = 0;
};

}  // namespace sim
