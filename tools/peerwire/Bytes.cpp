/*
 * Reads and writes little-endian integers and zero-padded text at byte offsets of a buffer, and
 * turns buffers and text into hex, escaped or re-encoded form. The fixed-width functions only
 * choose a size; getLE() and putLE() hold the bounds check and the growth. A read outside the
 * buffer is not reported, so a caller that must tell a missing field from a zero one checks the
 * size itself. Hex parsing and code page conversion build their result aside and swap it in only
 * on success.
 */
#include "Bytes.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// The lowest byte comes first: 34 12 reads as 0x1234. A field cut by the end of the buffer gives
// 0, not its partial value: with 5 bytes, offset 3 and width 4, only 2 remain.
std::uint64_t getLE(const Bytes& b, std::size_t off, std::size_t n) {
  // Testing the offset first keeps the subtraction from wrapping, and no sum of offset and width
  // is formed that could overflow.
  if (off > b.size() || b.size() - off < n) return 0;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[off + i]) << (8 * i);
  return v;
}

// Bits of `v` above the n bytes are dropped, and bytes outside the field keep their values.
void putLE(Bytes& b, std::size_t off, std::size_t n, std::uint64_t v) {
  if (b.size() < off + n) b.resize(off + n, 0);
  for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<unsigned char>(v >> (8 * i));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One iconv pass; false when the input does not convert completely.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // A GBK character takes at most three bytes in UTF-8 and the other direction does not grow, so
  // four per input byte are enough for a single pass. The extra 16 keep the buffer non-empty for
  // empty input.
  std::string result(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = &result[0];
  std::size_t dstLeft = result.size();
  const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || srcLeft != 0) return false;
  result.resize(result.size() - dstLeft);
  out.swap(result);
  return true;
}

}  // namespace

std::uint8_t getU8(const Bytes& b, std::size_t off) { return static_cast<std::uint8_t>(getLE(b, off, 1)); }
std::uint16_t getU16(const Bytes& b, std::size_t off) { return static_cast<std::uint16_t>(getLE(b, off, 2)); }
std::uint32_t getU32(const Bytes& b, std::size_t off) { return static_cast<std::uint32_t>(getLE(b, off, 4)); }
std::uint64_t getU64(const Bytes& b, std::size_t off) { return getLE(b, off, 8); }

std::string getText(const Bytes& b, std::size_t off, std::size_t width) {
  if (off >= b.size()) return std::string();
  const std::size_t avail = std::min(width, b.size() - off);
  const unsigned char* p = b.data() + off;
  // The search is limited to the bytes that exist, so a field without a zero byte yields its full
  // available width.
  const void* z = std::memchr(p, 0, avail);
  const std::size_t n = z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - p) : avail;
  return std::string(reinterpret_cast<const char*>(p), n);
}

void putU8(Bytes& b, std::size_t off, std::uint8_t v) { putLE(b, off, 1, v); }
void putU16(Bytes& b, std::size_t off, std::uint16_t v) { putLE(b, off, 2, v); }
void putU32(Bytes& b, std::size_t off, std::uint32_t v) { putLE(b, off, 4, v); }
void putU64(Bytes& b, std::size_t off, std::uint64_t v) { putLE(b, off, 8, v); }

void putText(Bytes& b, std::size_t off, std::size_t width, const std::string& text) {
  if (b.size() < off + width) b.resize(off + width, 0);
  // Clears what a longer earlier text left behind: "ab" over "hello" in a field of 5 leaves "ab"
  // and three zeros.
  std::memset(b.data() + off, 0, width);
  std::memcpy(b.data() + off, text.data(), std::min(width, text.size()));
}

void putBytes(Bytes& b, std::size_t off, const void* data, std::size_t n) {
  if (b.size() < off + n) b.resize(off + n, 0);
  // memcpy must not be given a null pointer even for zero bytes, and empty data may come with one.
  if (n) std::memcpy(b.data() + off, data, n);
}

bool fromHex(const std::string& text, Bytes& out) {
  Bytes r;
  // The first digit of a byte waiting for its second; -1 when none is pending.
  int high = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == ',' || c == ':' || c == '\n' || c == '\r') {
      // A separator may not split a byte: "0a 1b" passes, "0 a" fails.
      if (high >= 0) return false;
      continue;
    }
    // The prefix is recognised only at the start of a byte, so "0x1F" skips two characters and
    // gives the single byte 1f.
    if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && high < 0) {
      ++i;
      continue;
    }
    const int d = hexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      r.push_back(static_cast<unsigned char>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) return false;
  out.swap(r);
  return true;
}

std::string toHex(const Bytes& b, std::size_t max) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  const std::size_t n = std::min(max, b.size());
  // Three characters per byte, plus four for the " ..." of a shortened dump.
  s.reserve(n * 3 + 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  if (n < b.size()) s += " ...";
  return s;
}

std::string escaped(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) {
    // The backslash is escaped too, as \x5c, so a literal one cannot be mistaken for the start of
    // an escape. The unsigned loop variable keeps bytes from 0x80 up from becoming negative
    // indexes.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      r += static_cast<char>(c);
    } else {
      r += "\\x";
      r += digits[c >> 4];
      r += digits[c & 15];
    }
  }
  return r;
}

std::string gbkToUtf8(const std::string& gbk) {
  std::string out;
  return convert("UTF-8", "GBK", gbk, out) ? out : gbk;
}

std::string utf8ToGbk(const std::string& utf8) {
  std::string out;
  return convert("GBK", "UTF-8", utf8, out) ? out : utf8;
}

}  // namespace sim
