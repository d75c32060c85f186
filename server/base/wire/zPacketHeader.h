// The framework packet's 4-byte length word: low 16 bits the body length,
// bit 30 a zlib-compressed body, every other bit written as 0 and ignored.
// Pure functions; any thread.
#pragma once

#include <cstdint>

namespace Ostrel {

const std::uint32_t PH_LEN = 4;
const std::uint32_t PACKET_MASK = 0xFFFF;
const std::uint32_t PACKET_ZIP = 0x40000000;
const std::uint32_t MAX_DATASIZE = 65532;

struct PacketHeader {
  std::uint32_t bodyLen;
  bool zipped;
};

inline std::uint32_t packPacketHeader(std::uint32_t bodyLen, bool zipped) {
  return (bodyLen & PACKET_MASK) | (zipped ? PACKET_ZIP : 0);
}

inline PacketHeader unpackPacketHeader(std::uint32_t word) {
  return PacketHeader{word & PACKET_MASK, (word & PACKET_ZIP) != 0};
}

// Little-endian on the wire whatever the host order.
inline void writePacketHeader(unsigned char* out, std::uint32_t word) {
  out[0] = static_cast<unsigned char>(word);
  out[1] = static_cast<unsigned char>(word >> 8);
  out[2] = static_cast<unsigned char>(word >> 16);
  out[3] = static_cast<unsigned char>(word >> 24);
}

inline std::uint32_t readPacketHeader(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace Ostrel
