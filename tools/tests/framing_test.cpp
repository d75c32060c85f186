// The test peers' framing, byte helpers and raw command layouts.
#include <gtest/gtest.h>

#include "Bytes.h"
#include "FrameCodec.h"
#include "WireCommands.h"

using namespace sim;

namespace {

// Builds a repeatable command of n bytes: byte i is i * 13 + 1 modulo 256, then the first two are
// replaced by cmd and para. With the defaults, n = 6 gives 128, 1, 27, 40, 53, 66. The pattern
// repeats after 256 bytes, so long commands compress well. The size checks keep n = 0 and n = 1
// within bounds.
Bytes filled(std::size_t n, std::uint8_t cmd = 128, std::uint8_t para = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 13 + 1);
  if (n > 0) b[0] = cmd;
  if (n > 1) b[1] = para;
  return b;
}

// Takes out every complete frame and leaves a partial one in the decoder for the next feed. The
// loop stops alike on missing data and on an error, so a test that must tell them apart calls
// next() itself.
std::vector<Frame> decodeAll(FrameDecoder& d) {
  std::vector<Frame> v;
  Frame f;
  while (d.next(f) == FrameDecoder::kFrame) v.push_back(f);
  return v;
}

}  // namespace

// The rows sit on both sides of the limit: 256 bytes stay plain, 257 are compressed. Force
// compresses even 6 bytes with compress off, and without either flag even the largest command,
// 65532 bytes, goes out plain.
TEST(Framing, CompressesOnlyBodiesOver256WhenAsked) {
  struct Row {
    std::size_t size;
    bool compress, force;
    bool zipped;
  } rows[] = {
      {6, true, false, false},    {256, true, false, false}, {257, true, false, true},
      {257, false, false, false}, {6, false, true, true},    {65532, true, false, true},
      {65532, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    const Bytes cmd = filled(r.size);
    const Bytes packet = encodeFrame(cmd, r.compress, r.force);
    ASSERT_FALSE(packet.empty());
    const std::uint32_t word = getU32(packet, 0);
    EXPECT_EQ((word & kZipFlag) != 0, r.zipped);
    // The length counts what follows the four-byte word, in its compressed form if it was
    // compressed. A plain 6-byte command makes a 10-byte packet whose word is 6.
    EXPECT_EQ(word & kLengthMask, packet.size() - 4);
    EXPECT_EQ(word & ~(kZipFlag | kLengthMask), 0u);
    FrameDecoder d;
    d.feed(packet.data(), packet.size());
    const std::vector<Frame> got = decodeAll(d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, cmd);
    EXPECT_EQ(got[0].compressed, r.zipped);
  }
  // One byte over the largest command. The encoder reports this by an empty result, so callers
  // have to check for it before sending.
  EXPECT_TRUE(encodeFrame(filled(65533), false).empty());
}

TEST(Framing, OtherBitsOfTheLengthWordAreIgnored) {
  const Bytes cmd = filled(10);
  Bytes z;
  ASSERT_TRUE(zlibCompress(cmd, z));
  FrameDecoder d;
  // 0xBFFF0000 sets bits 16 to 29 and bit 31, with the length 10 in the low half. Bit 30 is the
  // compression flag and stays clear, so the body must come out as it is.
  const Bytes a = encodeRawFrame(0xBFFF0000u | 10u, cmd);  // all bits but 30
  // The counterpart: bits 16 to 30 are set, the flag among them, and the body is real zlib data.
  // Both packets go through one decoder, so a wrong length for the first would also spoil the
  // second.
  const Bytes b = encodeRawFrame(0x7FFF0000u | static_cast<std::uint32_t>(z.size()), z);
  d.feed(a.data(), a.size());
  d.feed(b.data(), b.size());
  const std::vector<Frame> got = decodeAll(d);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].command, cmd);
  EXPECT_FALSE(got[0].compressed);
  EXPECT_EQ(got[1].command, cmd);
  EXPECT_TRUE(got[1].compressed);
}

TEST(Framing, SplitMergedAndEmptyPackets) {
  Bytes stream;
  // The 6-byte command travels plain and the other two, being over 256 bytes, compressed, so the
  // stream mixes both forms.
  const Bytes c1 = filled(6, 0, 0), c2 = filled(1000, 128, 15), c3 = filled(300, 132, 2);
  for (const Bytes* c : {&c1, &c2, &c3}) {
    const Bytes p = encodeFrame(*c, true);
    stream.insert(stream.end(), p.begin(), p.end());
    // A length word of zero with no body, four bytes in all. One follows each command, which gives
    // the count of three below.
    const Bytes empty = encodeRawFrame(0, Bytes());
    stream.insert(stream.end(), empty.begin(), empty.end());
  }
  // One byte at a time.
  FrameDecoder one;
  std::vector<Frame> got;
  // Feeding single bytes splits the stream at every possible place, inside length words and inside
  // zlib bodies. The decoder must hold what it has and deliver a frame only with its last byte.
  for (unsigned char byte : stream) {
    one.feed(&byte, 1);
    for (Frame& f : decodeAll(one)) got.push_back(f);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].command, c1);
  EXPECT_EQ(got[1].command, c2);
  EXPECT_EQ(got[2].command, c3);
  // Empty packets are skipped and counted but never delivered as frames. That nothing stays
  // buffered shows that even the last of them was consumed.
  EXPECT_EQ(one.emptyPackets(), 3u);
  EXPECT_EQ(one.buffered(), 0u);
  // All at once.
  FrameDecoder all;
  all.feed(stream.data(), stream.size());
  EXPECT_EQ(decodeAll(all).size(), 3u);
}

TEST(Framing, MalformedPacketsAreErrors) {
  // 70000 equal bytes shrink to a small zlib body, so the length word is legal and the limit of
  // 65532 can only be noticed while inflating.
  Bytes big(70000, 0), bigZ;
  ASSERT_TRUE(zlibCompress(big, bigZ));
  const Bytes notZlib = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Row {
    const char* name;
    Bytes packet;
  } rows[] = {
      {"body over 65532", encodeRawFrame(65533, Bytes(65533, 1))},
      {"not zlib", encodeRawFrame(kZipFlag | 8, notZlib)},
      {"inflates over 65532", encodeRawFrame(kZipFlag | static_cast<std::uint32_t>(bigZ.size()), bigZ)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FrameDecoder d;
    d.feed(r.packet.data(), r.packet.size());
    Frame f;
    // Each row must fail on the first call, with a text in error(), rather than be skipped or wait
    // for more input.
    EXPECT_EQ(d.next(f), FrameDecoder::kError);
    EXPECT_FALSE(d.error().empty());
    // Sticky: later good data is not taken.
    const Bytes good = encodeFrame(filled(6), false);
    d.feed(good.data(), good.size());
    EXPECT_EQ(d.next(f), FrameDecoder::kError);
  }
}

// GM-link frames carry no compression: 1067 bytes is well over the framework's 256, yet the word
// is the bare length and the command comes back uncompressed.
TEST(Framing, ClientLinkLengthIsPlainAndBounded) {
  const Bytes cmd = filled(1067, 129, 102);
  const Bytes p = encodeClientFrame(cmd);
  EXPECT_EQ(getU32(p, 0), 1067u);
  FrameDecoder d(true, 65536);
  d.feed(p.data(), p.size());
  Frame f;
  ASSERT_EQ(d.next(f), FrameDecoder::kFrame);
  EXPECT_EQ(f.command, cmd);
  EXPECT_FALSE(f.compressed);
  // Bit 30 is no flag on this link: a length word with it is just too long.
  const Bytes flagged = encodeRawFrame(kZipFlag | 6, filled(6));
  // Read as a plain length, the word is 0x40000006, over a thousand million and far beyond the
  // decoder's limit of 65536. It has to fail at once instead of waiting for that many bytes.
  d.feed(flagged.data(), flagged.size());
  EXPECT_EQ(d.next(f), FrameDecoder::kError);
}

TEST(Bytes, FieldsAndHex) {
  Bytes b;
  // The puts enlarge the buffer as needed. The text is cut to its field of four, and the number
  // then takes bytes 4 to 7, which gives the size of 8.
  putText(b, 0, 4, "abcdef");
  putU32(b, 4, 0x01020304);
  EXPECT_EQ(b.size(), 8u);
  EXPECT_EQ(getText(b, 0, 4), "abcd");  // full field, no zero, nothing of the next field
  EXPECT_EQ(getU32(b, 4), 0x01020304u);
  // Four bytes from offset 6 would end at 10 in a buffer of 8. Reads past the end give 0 or an
  // empty text, not a partial value.
  EXPECT_EQ(getU32(b, 6), 0u);          // beyond the end
  EXPECT_EQ(getText(b, 100, 4), "");
  // The second argument limits the bytes shown, and the dots mark the rest. The fifth byte being
  // 04 also shows that numbers are stored lowest byte first.
  EXPECT_EQ(toHex(b, 5), "61 62 63 64 04 ...");
  Bytes h;
  // Accepts a 0x prefix, blanks, commas and colons between bytes, and runs of digits: "0000" is
  // two bytes. A lone digit or a letter that is no hex digit is refused below.
  EXPECT_TRUE(fromHex("0x80 1c,00:00 0000", h));
  EXPECT_EQ(h, (Bytes{0x80, 0x1c, 0, 0, 0, 0}));
  EXPECT_FALSE(fromHex("8", h));
  EXPECT_FALSE(fromHex("zz", h));
  EXPECT_EQ(utf8ToGbk("\xe4\xb8\xad"), "\xd6\xd0");  // 中
  EXPECT_EQ(gbkToUtf8("\xd6\xd0"), "\xe4\xb8\xad");
}

TEST(Wire, LayoutsAtTheirOffsets) {
  wire::ChatLine c;
  c.zone = wire::zoneId(3, 17);
  c.channel = 5;
  c.content = "hi";
  c.data = Bytes(100, 0xAB);
  const Bytes chat = wire::chat(c);
  EXPECT_EQ(chat.size(), 482u);
  // The zone id holds the first argument in its upper 16 bits and the second in its lower: 3 and
  // 17 make 0x00030011, stored lowest byte first as 11 00 03 00.
  EXPECT_EQ(Bytes(chat.begin() + 6, chat.begin() + 10), (Bytes{0x11, 0x00, 0x03, 0x00}));
  EXPECT_EQ(getU32(chat, 86), 5u);
  EXPECT_EQ(getText(chat, 90, 256), "hi");
  // The data length sits at 378 and the data follows at 382, so 100 bytes end at 481 and the
  // command is 482 long.
  EXPECT_EQ(getU32(chat, 378), 100u);
  EXPECT_EQ(chat[481], 0xAB);

  wire::BlogReport blog;
  blog.type = 1;
  blog.picture = Bytes(10, 7);
  blog.time = 1293800000;
  const Bytes b = wire::reportBlog(blog);
  // 163 bytes come before the picture, the last four of them its length at 159. With 10 bytes of
  // picture that makes 173.
  EXPECT_EQ(b.size(), 173u);
  EXPECT_EQ(b[150], 1);
  EXPECT_EQ(getU32(b, 155), 1293800000u);
  EXPECT_EQ(getU32(b, 159), 10u);
  // Lets a test declare a length that differs from the picture carried: here the field says 15360
  // while the picture still has 10 bytes.
  blog.overrideSize = true;
  blog.declaredSize = 15360;
  EXPECT_EQ(getU32(wire::reportBlog(blog), 159), 15360u);

  struct Row {
    Bytes cmd;
    std::uint8_t c, p;
    std::size_t size;
  } rows[] = {
      {wire::reportChat(wire::ReportLine()), 128, 32, 406},
      {wire::gmCommandLog(wire::GmCommandLog()), 128, 7, 375},
      {wire::serverInfo(wire::ServerRecord()), 2, 14, 65},
      {wire::authRequest("u", "p", 3), 129, 101, 72},
      {wire::requestChat(), 128, 16, 6},
      {wire::watchZone(1, "gm"), 128, 19, 42},
      {wire::unwatchZone(1, "gm"), 128, 20, 42},
      {wire::getServerList(0), 128, 26, 10},
      {wire::cancelServerList(), 128, 27, 10},
      {wire::monitorReport(true, "gm"), 129, 154, 39},
      {wire::watchReportZone(1, "gm"), 129, 155, 42},
      {wire::unwatchReportZone(1, "gm"), 129, 156, 42},
      {wire::execCommand(1, "gm", "x"), 128, 15, 298},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.p));
    EXPECT_EQ(r.cmd.size(), r.size);
    EXPECT_EQ(r.cmd[0], r.c);
    EXPECT_EQ(r.cmd[1], r.p);
    // Bytes 2 to 5 hold the order number, which the builders leave at zero for the sender to fill
    // in.
    EXPECT_EQ(getU32(r.cmd, 2), 0u);
  }
  const Bytes auth = wire::authRequest("gm1", "secret", 7);
  EXPECT_EQ(getText(auth, 6, 32), "gm1");
  EXPECT_EQ(getText(auth, 38, 32), "secret");
  EXPECT_EQ(getU16(auth, 70), 7u);
  // The printable description must not show the password, since such text may end up in a log.
  EXPECT_EQ(wire::describe(auth).find("secret"), std::string::npos);
}

TEST(Wire, GameAnswersTheForwardedRequests) {
  struct Row {
    Bytes request;
    std::uint8_t c, p;
    std::size_t size;
  } rows[] = {
      {wire::command(128, 11, 75), 128, 11, 75},    {wire::command(128, 13, 127), 128, 13, 127},
      {wire::execCommand(1, "gm", "kick x"), 128, 7, 375},
      {wire::command(128, 18, 140), 128, 18, 140},  {wire::command(128, 22, 76), 128, 23, 3148},
      {wire::command(128, 25, 81), 128, 25, 81},    {wire::getServerList(5), 2, 14, 65},
      {wire::command(128, 28, 6), 128, 28, 6},      {wire::command(128, 29, 6), 128, 29, 6},
      {wire::command(128, 33, 43), 128, 34, 51296}, {wire::command(128, 35, 43), 128, 36, 44},
      {wire::command(128, 40, 127), 128, 40, 127},  {wire::command(132, 2, 43), 132, 3, 375},
      {wire::command(132, 8, 38), 132, 9, 372},     {wire::command(132, 12, 38), 132, 13, 105},
      {wire::command(132, 14, 74), 132, 14, 74},    {wire::command(132, 16, 42), 132, 17, 199},
      {wire::command(132, 21, 44), 132, 21, 44},    {wire::command(133, 1, 43), 133, 2, 43},
      {wire::command(136, 9, 20), 136, 9, 20},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.request[0]) + "/" + std::to_string(r.request[1]));
    // A number other than the default zero, so that finding it in the answer proves it was copied
    // from the request.
    putU32(r.request, 2, 4242);
    const std::vector<Bytes> a = wire::gameAnswers(r.request);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][0], r.c);
    EXPECT_EQ(a[0][1], r.p);
    EXPECT_EQ(a[0].size(), r.size);
    EXPECT_EQ(getU32(a[0], 2), 4242u);
  }
  // The answer to an executed command is built from the request: zone at 6, GM name at 22, the
  // first word of the line at 86 and the whole line at 118.
  const Bytes exec = wire::gameAnswers(wire::execCommand(wire::zoneId(3, 17), "gm", "kick x"))[0];
  EXPECT_EQ(getU32(exec, 6), wire::zoneId(3, 17));
  EXPECT_EQ(getText(exec, 22, 32), "gm");
  EXPECT_EQ(getText(exec, 86, 32), "kick");
  EXPECT_EQ(getText(exec, 118, 256), "kick x");
  // Nothing comes back for what the game does not answer, nor for short requests.
  for (const Bytes& q : {wire::command(128, 5, 326), wire::command(128, 12, 75), wire::command(128, 13, 20),
                         wire::command(132, 6, 39), wire::command(136, 5, 10), wire::command(130, 1, 6)})
    EXPECT_TRUE(wire::gameAnswers(q).empty());
}

TEST(Framing, RandomBytesNeverCrashOrGrowWithoutBound) {
  // A fixed seed makes every run feed the same bytes, so a failure can be repeated. The generator
  // returns its upper half because the low bits of such a generator repeat after very few steps.
  std::uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int run = 0; run < 200; ++run) {
    // Odd runs decode with GM-link framing, even runs with the framework's, so both paths meet the
    // noise.
    FrameDecoder d(run % 2 == 1, 65536);
    Frame f;
    for (int chunk = 0; chunk < 50; ++chunk) {
      Bytes b(rnd() % 700);
      for (unsigned char& c : b) c = static_cast<unsigned char>(rnd());
      // Now and then a valid compressed packet among the noise.
      if (rnd() % 4 == 0) b = encodeFrame(filled(300 + rnd() % 2000), true);
      d.feed(b.data(), b.size());
      while (d.next(f) == FrameDecoder::kFrame) EXPECT_LE(f.command.size(), kMaxCommand);
      EXPECT_LE(d.buffered(), 65536u + 4u + 700u * 2u + 4096u);
    }
  }
}
