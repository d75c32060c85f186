// Layout of the command header, the null commands and the zone id, and the
// framework packet length word. Built by both trees: the same table must hold
// under g++ and under mingw-w64.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "zNullCmd.h"
#include "zPacketHeader.h"
#include "zZoneCommand.h"

TEST(Wire, NullCommandLayout) {
  EXPECT_EQ(offsetof(Cmd::t_NullCmd, cmd), 0u);
  EXPECT_EQ(offsetof(Cmd::t_NullCmd, para), 1u);
  EXPECT_EQ(offsetof(Cmd::t_NullCmd, ordernum), 2u);

  Cmd::t_ServerNullCmd s;
  Cmd::t_ClientNullCmd c;
  const unsigned char server_bytes[6] = {0, 0, 0, 0, 0, 0};
  const unsigned char client_bytes[6] = {0, 1, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(&s, server_bytes, 6));
  EXPECT_EQ(0, std::memcmp(&c, client_bytes, 6));
}

TEST(Wire, GameZoneOverlaysGameAndZone) {
  GameZone_t z(3, 17);
  EXPECT_EQ(z.id, 196625u);
  const unsigned char bytes[4] = {0x11, 0x00, 0x03, 0x00};
  EXPECT_EQ(0, std::memcmp(&z, bytes, 4));
  GameZone_t copy;
  EXPECT_EQ(copy.id, 0u);
  copy = z;
  EXPECT_EQ(copy, z);
  EXPECT_EQ(copy.game, 3);
  EXPECT_EQ(copy.zone, 17);
}

TEST(Wire, PacketHeaderWord) {
  struct Row {
    std::uint32_t len;
    bool zip;
    std::uint32_t word;
    unsigned char bytes[4];
  };
  const Row rows[] = {
      {0, false, 0x00000000, {0x00, 0x00, 0x00, 0x00}},
      {6, false, 0x00000006, {0x06, 0x00, 0x00, 0x00}},
      {256, false, 0x00000100, {0x00, 0x01, 0x00, 0x00}},
      {257, true, 0x40000101, {0x01, 0x01, 0x00, 0x40}},
      {65532, false, 0x0000FFFC, {0xFC, 0xFF, 0x00, 0x00}},
      {65535, true, 0x4000FFFF, {0xFF, 0xFF, 0x00, 0x40}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.len);
    EXPECT_EQ(Ostrel::packPacketHeader(r.len, r.zip), r.word);
    unsigned char out[4];
    Ostrel::writePacketHeader(out, r.word);
    EXPECT_EQ(0, std::memcmp(out, r.bytes, 4));
    EXPECT_EQ(Ostrel::readPacketHeader(r.bytes), r.word);
    Ostrel::PacketHeader h = Ostrel::unpackPacketHeader(r.word);
    EXPECT_EQ(h.bodyLen, r.len);
    EXPECT_EQ(h.zipped, r.zip);
  }
  // Bits other than 0-15 and 30 are ignored by the receiver.
  Ostrel::PacketHeader h = Ostrel::unpackPacketHeader(0x8FFF0010);
  EXPECT_EQ(h.bodyLen, 0x10u);
  EXPECT_FALSE(h.zipped);
}
