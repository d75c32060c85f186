// Framing, extraction, queued and blocking sends of zSocket, and the
// receive/keep-alive rules of zTCPTask, over loopback TCP pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "net_test_util.h"
#include "zSocket.h"
#include "zTCPTask.h"

using namespace nettest;

namespace {

// A zSocket on the accepted end of a loopback pair; the raw client end is
// the independent peer.
struct Pair {
  explicit Pair(bool compress) {
    ensureLogger();
    auto p = tcpPair();
    client = p.first;
    sock.reset(new zSocket(p.second, nullptr, zSocket::TCPCon_Slave, compress));
  }
  ~Pair() {
    sock.reset();
    ::close(client);
  }
  // Buffers n more bytes from the peer; false when they do not come.
  bool buffer(size_t n) {
    return waitUntil([&] {
      int r = sock->recvToBuf_NoPoll();
      if (r > 0) n -= std::min(n, static_cast<size_t>(r));
      return n == 0 || r < 0;
    }, 1000) && n == 0;
  }
  // Reads whatever arrived until a command is complete (or ms pass).
  int nextCmd(unsigned char* out, int room, int ms = 1000) {
    auto start = Clock::now();
    for (;;) {
      int n = sock->recvToCmd_NoPoll(out, room);
      if (n != 0 || msSince(start) > ms) return n;
      if (sock->recvToBuf_NoPoll() == -1) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  int client;
  std::unique_ptr<zSocket> sock;
};

TEST(Socket, CompressesBodiesOver256OnCompressingSocketsOnly) {
  struct Case {
    bool compress;
    size_t len;
    bool zipped;
  } cases[] = {
      {true, 6, false},      {true, 256, false}, {true, 257, true},
      {true, 65532, true},   {false, 257, false}, {false, 65532, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "compress=" << c.compress << " len=" << c.len);
    Pair p(c.compress);
    Bytes cmd = command(1, 2, c.len);
    ASSERT_TRUE(p.sock->sendCmd(cmd.data(), static_cast<int>(cmd.size())));
    Received r = recvPacket(p.client);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(c.zipped, r.zipped);
    EXPECT_EQ(cmd, r.cmd);
  }
}

TEST(Socket, RefusesCommandsOverTheLimit) {
  Pair p(false);
  Bytes big = command(1, 2, 65533);
  unsigned char out[zSocket::MAX_DATABUFFERSIZE];
  EXPECT_EQ(0u, p.sock->packetPack(big.data(), static_cast<int>(big.size()), out));
  EXPECT_FALSE(p.sock->sendCmd(big.data(), static_cast<int>(big.size())));
  // 65536 + 6 would wrap to a 6-byte body in 16 bits.
  EXPECT_FALSE(p.sock->sendCmd(big.data(), 65536 + 6));
}

TEST(Socket, ExtractsWhateverTheLengthWordsSay) {
  Pair p(false);  // inflates flagged bodies although it does not compress
  Bytes a = command(3, 4, 300);
  Bytes b = command(5, 6, 10);
  Bytes c = command(7, 8, 20);
  // Merged: a zipped one, one with stray high bits, then a plain one.
  ASSERT_TRUE(writeAll(p.client, concat({packet(a, true), packet(b, false, 0x80010000u), packet(c)})));
  unsigned char out[zSocket::MAX_DATASIZE];
  for (const Bytes* want : {&a, &b, &c}) {
    int n = p.nextCmd(out, sizeof(out));
    ASSERT_EQ(static_cast<int>(want->size()), n);
    EXPECT_EQ(*want, Bytes(out, out + n));
  }
  // Split over three writes: complete only after the last byte.
  Bytes whole = packet(command(9, 1, 1000));
  ASSERT_TRUE(writeAll(p.client, Bytes(whole.begin(), whole.begin() + 2)));
  EXPECT_EQ(0, p.nextCmd(out, sizeof(out), 50));
  ASSERT_TRUE(writeAll(p.client, Bytes(whole.begin() + 2, whole.begin() + 500)));
  EXPECT_EQ(0, p.nextCmd(out, sizeof(out), 50));
  ASSERT_TRUE(writeAll(p.client, Bytes(whole.begin() + 500, whole.end())));
  EXPECT_EQ(1000, p.nextCmd(out, sizeof(out)));
}

TEST(Socket, DropsShortAndEmptyCommandsWithoutStallingTheRest) {
  Pair p(false);
  Bytes good = command(1, 1, 6);
  Bytes wire = concat({packet({}), packet({1, 2, 3}), packet({}, true), packet(good)});
  ASSERT_TRUE(writeAll(p.client, wire));
  ASSERT_TRUE(p.buffer(wire.size()));
  unsigned char out[zSocket::MAX_DATASIZE];
  int n = p.sock->recvToCmd_NoPoll(out, sizeof(out));  // one call, nothing held up
  ASSERT_EQ(6, n);
  EXPECT_EQ(good, Bytes(out, out + n));
  EXPECT_EQ(0, p.sock->recvToCmd_NoPoll(out, sizeof(out)));
}

TEST(Socket, RefusesBodiesThatCannotBeCommands) {
  struct Case {
    const char* name;
    Bytes wire;
  };
  Bytes bomb(70000, 'x');  // inflates past 65532
  Bytes garbage = packet(command(1, 1, 40));
  Ostrel::writePacketHeader(garbage.data(), 40 | Ostrel::PACKET_ZIP);
  Bytes overlong(4);
  Ostrel::writePacketHeader(overlong.data(), 65533);
  Case cases[] = {{"does not inflate", garbage}, {"inflates too far", packet(bomb, true)},
                  {"announces over 65532", overlong}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p(false);
    ASSERT_TRUE(writeAll(p.client, c.wire));
    std::vector<unsigned char> out(zSocket::MAX_DATASIZE + 64, 0xEE);
    EXPECT_EQ(-1, p.nextCmd(out.data(), zSocket::MAX_DATASIZE));
    for (size_t i = zSocket::MAX_DATASIZE; i < out.size(); ++i) ASSERT_EQ(0xEE, out[i]) << i;
  }
}

TEST(Socket, QueueCoalescesAndRefusesWhatCannotFit) {
  Pair zip(true);
  zSocket::t_BufferCmdQueue q;
  Bytes fits = command(1, 1, 54600);
  Bytes tooBig = command(1, 1, 54601);
  EXPECT_FALSE(zip.sock->appendToQueue(q, tooBig.data(), static_cast<int>(tooBig.size())));
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(zip.sock->appendToQueue(q, fits.data(), static_cast<int>(fits.size())));
  ASSERT_EQ(1u, q.size());
  Bytes small = command(2, 2, 6);
  EXPECT_TRUE(zip.sock->appendToQueue(q, small.data(), 6));
  EXPECT_TRUE(zip.sock->appendToQueue(q, small.data(), 6));
  EXPECT_EQ(1u, q.size());  // small ones share the buffer
  EXPECT_TRUE(zip.sock->appendToQueue(q, fits.data(), static_cast<int>(fits.size())));
  EXPECT_EQ(2u, q.size());  // no room left behind the first
  ASSERT_TRUE(zip.sock->sendQueue(q));
  for (const Bytes* want : {&fits, &small, &small, &fits}) {
    Received r = recvPacket(zip.client);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(*want, r.cmd);
  }

  Pair plain(false);
  zSocket::t_BufferCmdQueue q2;
  Bytes max = command(1, 1, 65532);
  EXPECT_TRUE(plain.sock->appendToQueue(q2, max.data(), static_cast<int>(max.size())));
  EXPECT_TRUE(plain.sock->appendToQueue(q2, small.data(), 6));
  EXPECT_EQ(2u, q2.size());
}

TEST(Socket, BlockingSendGivesUpWhenThePeerStopsReading) {
  Pair p(false);
  p.sock->setWriteTimeout(100);
  Bytes lots(8 << 20, 'a');
  auto start = Clock::now();
  EXPECT_FALSE(p.sock->sendRawDataIM(lots.data(), static_cast<int>(lots.size())));
  EXPECT_LT(msSince(start), 1500);
}

TEST(Socket, AddressHelpers) {
  ensureLogger();
  auto p1 = tcpPair();
  auto p2 = tcpPair();
  sockaddr_in a1{}, a2{};
  a1.sin_family = a2.sin_family = AF_INET;
  inet_pton(AF_INET, "10.1.2.3", &a1.sin_addr);
  inet_pton(AF_INET, "10.4.5.6", &a2.sin_addr);
  zSocket s1(p1.second, &a1, zSocket::TCPCon_Slave, false);
  zSocket s2(p2.second, &a2, zSocket::TCPCon_Slave, false);
  const char* ip1 = s1.getIP();
  const char* ip2 = s2.getIP();
  EXPECT_STREQ("10.1.2.3", ip1);  // not overwritten by the second call
  EXPECT_STREQ("10.4.5.6", ip2);
  std::atomic<int> wrong{0};
  std::thread t([&] {
    for (int i = 0; i < 10000; ++i)
      if (strcmp(s2.getIP(), "10.4.5.6") != 0) ++wrong;
  });
  for (int i = 0; i < 10000; ++i)
    if (strcmp(s1.getIP(), "10.1.2.3") != 0) ++wrong;
  t.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ("0.0.0.0", zSocket::getIPByIfName("nosuchif0"));
  EXPECT_EQ("0.0.0.0", zSocket::getIPByIfName(nullptr));
  EXPECT_EQ("127.0.0.1", zSocket::getIPByIfName("lo"));
  ::close(p1.first);
  ::close(p2.first);
}

// A task driven by hand through notuse -> verify -> sync -> okay.
class RecordingTask : public zTCPTask {
 public:
  RecordingTask(int sock) : zTCPTask(nullptr, sock) {}
  bool msgParse(const Cmd::t_NullCmd* cmd, const unsigned int len) override {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cmd);
    parsed.push_back(Bytes(p, p + len));
    if (cmd->cmd == 9) Terminate(terminate_active);
    return true;
  }
  std::vector<Bytes> parsed;
};

TEST(TCPTask, HandlesNullCommandsAndStopsAtTermination) {
  ensureLogger();
  auto p = tcpPair();
  RecordingTask task(p.second);
  EXPECT_STREQ("notuse", zTCPTask::getStateString(task.getState()));
  EXPECT_STREQ("none", zTCPTask::getStateString(7));
  task.getNextState();
  task.getNextState();
  // Before okay a send is written at once.
  Bytes early = command(4, 4, 6);
  ASSERT_TRUE(task.sendCmd(early.data(), 6));
  EXPECT_EQ(early, recvPacket(p.first).cmd);
  task.getNextState();
  ASSERT_EQ(zTCPTask::okay, task.getState());

  // From okay on it is queued until ListeningSend.
  ASSERT_TRUE(task.sendCmd(early.data(), 6));
  EXPECT_EQ(zTCPTask::QUEUE_BUFFER_COST, task.getLeftSendSize());
  EXPECT_TRUE(staysQuiet(p.first, 30));
  ASSERT_TRUE(task.ListeningSend());
  EXPECT_EQ(0u, task.getLeftSendSize());
  EXPECT_EQ(early, recvPacket(p.first).cmd);

  task.setTick();
  Bytes client1 = nullCmd(Cmd::CLIENT_PARA_NULL);
  client1[2] = 0x55;  // echoed byte for byte
  ASSERT_TRUE(writeAll(p.first, concat({packet(nullCmd(7)), packet(client1), packet(nullCmd(0)),
                                        packet(command(1, 1, 8)), packet(command(9, 9, 6)),
                                        packet(command(2, 2, 8))})));
  ASSERT_TRUE(waitUntil([&] { return task.ListeningRecv(true) && !task.parsed.empty(); }, 1000));
  EXPECT_FALSE(task.checkTick());
  ASSERT_EQ(2u, task.parsed.size());  // the command behind the terminating one waits
  EXPECT_EQ(command(1, 1, 8), task.parsed[0]);
  ASSERT_TRUE(task.ListeningSend());
  EXPECT_EQ(client1, recvPacket(p.first).cmd);
  EXPECT_TRUE(staysQuiet(p.first, 30));
  ::close(p.first);
}

}  // namespace
