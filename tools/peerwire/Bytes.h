// Byte buffers of the test peers: little-endian fields at fixed offsets,
// bounded text fields, hex text and GBK <-> UTF-8 for display.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<unsigned char>;

// Readers give 0 (or an empty text) for fields that lie beyond the buffer.
std::uint8_t getU8(const Bytes& b, std::size_t off);
std::uint16_t getU16(const Bytes& b, std::size_t off);
std::uint32_t getU32(const Bytes& b, std::size_t off);
std::uint64_t getU64(const Bytes& b, std::size_t off);
// Text of a fixed field: up to its first zero byte or the field's end,
// never beyond the buffer.
std::string getText(const Bytes& b, std::size_t off, std::size_t width);

// Writers grow the buffer with zero bytes when the field lies beyond it.
void putU8(Bytes& b, std::size_t off, std::uint8_t v);
void putU16(Bytes& b, std::size_t off, std::uint16_t v);
void putU32(Bytes& b, std::size_t off, std::uint32_t v);
void putU64(Bytes& b, std::size_t off, std::uint64_t v);
// Zero-fills the field, then copies at most `width` bytes of the text (a text
// that fills the field carries no terminating zero).
void putText(Bytes& b, std::size_t off, std::size_t width, const std::string& text);
void putBytes(Bytes& b, std::size_t off, const void* data, std::size_t n);

// "0a 1B,ff" -> bytes; blanks, commas, colons and a leading 0x are skipped.
// False (and `out` untouched) on an odd digit count or a non-hex character.
bool fromHex(const std::string& text, Bytes& out);
// Lower-case hex, one blank between bytes; at most `max` bytes then "...".
std::string toHex(const Bytes& b, std::size_t max = SIZE_MAX);
// Printable ASCII kept, everything else as \xNN.
std::string escaped(const std::string& s);

// Code page conversions through iconv; a text that does not convert comes
// back unchanged.
std::string gbkToUtf8(const std::string& gbk);
std::string utf8ToGbk(const std::string& utf8);

}  // namespace sim
