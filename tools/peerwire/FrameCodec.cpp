/*
 * Builds length-prefixed packets and cuts a received byte stream back into commands. Encoders put
 * a length word, with a flag bit for zlib bodies, in front of the command. On the receiving side
 * feed() appends bytes as they arrive, in pieces of any size, and next() is called until it stops
 * returning a frame. The decoder keeps a read offset into its buffer, so a partial packet stays
 * there for later bytes. After an error the packet boundaries are lost, and the decoder accepts no
 * more data.
 */
#include "FrameCodec.h"

#include <zlib.h>

#include <cstring>

namespace sim {

namespace {

// One deflate and one inflate state per thread, reset for every use: zlib's
// one-call functions set up and free a quarter megabyte of state each time.
struct Deflater {
  // Must stay declared before `ok`, whose initializer uses it. The zeroed allocator fields make
  // zlib use its default allocation.
  z_stream z{};
  bool ok = deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK;
  ~Deflater() {
    if (ok) deflateEnd(&z);
  }
};

struct Inflater {
  z_stream z{};
  bool ok = inflateInit(&z) == Z_OK;
  ~Inflater() {
    if (ok) inflateEnd(&z);
  }
};

}  // namespace

bool zlibCompress(const Bytes& in, Bytes& out) {
  thread_local Deflater d;
  if (!d.ok || deflateReset(&d.z) != Z_OK) return false;
  // deflateBound gives the worst-case size, so one Z_FINISH call can complete the stream; anything
  // else is a failure.
  Bytes r(deflateBound(&d.z, static_cast<uLong>(in.size())));
  d.z.next_in = const_cast<Bytef*>(in.data());
  d.z.avail_in = static_cast<uInt>(in.size());
  d.z.next_out = r.data();
  d.z.avail_out = static_cast<uInt>(r.size());
  if (deflate(&d.z, Z_FINISH) != Z_STREAM_END) return false;
  r.resize(r.size() - d.z.avail_out);
  out.swap(r);
  return true;
}

bool zlibInflate(const Bytes& in, std::size_t limit, Bytes& out) {
  thread_local Inflater f;
  if (!f.ok || inflateReset(&f.z) != Z_OK) return false;
  // One byte of spare room tells an exact fit from an overflow.
  Bytes r(limit + 1);
  f.z.next_in = const_cast<Bytef*>(in.data());
  f.z.avail_in = static_cast<uInt>(in.size());
  f.z.next_out = r.data();
  f.z.avail_out = static_cast<uInt>(r.size());
  // The stream must end within the input and the limit; bytes after its end
  // are ignored, as zlib's one-call inflation ignores them.
  if (inflate(&f.z, Z_FINISH) != Z_STREAM_END) return false;
  const std::size_t n = r.size() - f.z.avail_out;
  // With a limit of 10, an 11-byte result ends in the spare byte and is refused here; a longer one
  // runs out of room and has already failed above.
  if (n > limit) return false;
  r.resize(n);
  out.swap(r);
  return true;
}

Bytes encodeRawFrame(std::uint32_t word, const Bytes& body) {
  Bytes p(4);
  putU32(p, 0, word);
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

Bytes encodeFrame(const Bytes& command, bool compress, bool forceZip) {
  if (command.size() > kMaxCommand) return Bytes();
  // A command of 256 bytes goes plain, one of 257 is compressed.
  if (forceZip || (compress && command.size() > kZipMin)) {
    Bytes z;
    if (!zlibCompress(command, z) || z.size() > kMaxCommand) return Bytes();
    // The length is that of the compressed body: 100 bytes give the word 0x40000064.
    return encodeRawFrame(static_cast<std::uint32_t>(z.size()) | kZipFlag, z);
  }
  return encodeRawFrame(static_cast<std::uint32_t>(command.size()), command);
}

Bytes encodeClientFrame(const Bytes& command) {
  return encodeRawFrame(static_cast<std::uint32_t>(command.size()), command);
}

FrameDecoder::FrameDecoder(bool clientLink, std::size_t maxClientLength)
    : client_(clientLink), maxClient_(maxClientLength) {}

void FrameDecoder::feed(const void* data, std::size_t n) {
  if (!error_.empty() || n == 0) return;
  // Everything fed so far has been consumed, so the buffer restarts without moving any bytes.
  if (off_ > 0 && off_ == buf_.size()) {
    buf_.clear();
    off_ = 0;
  }
  const unsigned char* p = static_cast<const unsigned char*>(data);
  buf_.insert(buf_.end(), p, p + n);
}

// Loops so that empty packets are passed over within one call. `out` is written only when kFrame
// is returned.
FrameDecoder::Result FrameDecoder::next(Frame& out) {
  for (;;) {
    if (!error_.empty()) return kError;
    const std::size_t avail = buf_.size() - off_;
    if (avail < 4) break;
    // Assembled byte by byte, so neither alignment nor host byte order matters. On the framework
    // link 05 00 00 40 is 0x40000005: a compressed body of 5 bytes.
    const std::uint32_t word = static_cast<std::uint32_t>(buf_[off_]) | static_cast<std::uint32_t>(buf_[off_ + 1]) << 8 |
                               static_cast<std::uint32_t>(buf_[off_ + 2]) << 16 |
                               static_cast<std::uint32_t>(buf_[off_ + 3]) << 24;
    std::size_t len;
    bool zipped = false;
    if (client_) {
      if (word > maxClient_) {
        error_ = "frame length " + std::to_string(word) + " over the limit " + std::to_string(maxClient_);
        return kError;
      }
      len = word;
    } else {
      len = word & kLengthMask;
      zipped = (word & kZipFlag) != 0;
      // The mask allows up to 65535, so this catches 65533 to 65535.
      if (len > kMaxCommand) {
        error_ = "body length " + std::to_string(len) + " over 65532";
        return kError;
      }
    }
    // Nothing is consumed until the whole packet is there; the next call reads the same length
    // word again.
    if (avail - 4 < len) break;
    const unsigned char* body = buf_.data() + off_ + 4;
    // `body` remains valid after this, because the buffer itself is not changed before the return.
    off_ += 4 + len;
    if (len == 0) {
      ++empty_;
      continue;
    }
    Frame f;
    f.word = word;
    f.compressed = zipped;
    if (zipped) {
      if (!zlibInflate(Bytes(body, body + len), kMaxCommand, f.command)) {
        error_ = "compressed body of " + std::to_string(len) + " bytes does not inflate within 65532 bytes";
        return kError;
      }
      // A compressed body that inflates to nothing has a non-zero length on the wire, so it has to
      // be caught separately.
      if (f.command.empty()) {
        ++empty_;
        continue;
      }
    } else {
      f.command.assign(body, body + len);
    }
    out = std::move(f);
    return kFrame;
  }
  // Compact once nothing complete is left.
  if (off_ > 0) {
    // Moves the leftover bytes once per batch of packets rather than after each one.
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(off_));
    off_ = 0;
  }
  return kNeedMore;
}

}  // namespace sim
