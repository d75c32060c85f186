// An echo service on zMNetService with a zTCPTaskPool, run on the main
// thread (the one that receives signals) while a framework thread plays the
// clients: verification, framing, keep-alive, signals, ports, okay threads
// and 2,000 connections.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <set>

#include "net_test_util.h"
#include "zMNetService.h"
#include "zSocket.h"
#include "zTCPTask.h"
#include "zTCPTaskPool.h"
#include "zThread.h"
#include "zTime.h"

using namespace nettest;

namespace {

std::atomic<int> liveTasks{0};
std::atomic<int> parsedCmds{0};

// Verifies a first packet (0, 0) and echoes every command.
class EchoTask : public zTCPTask {
 public:
  EchoTask(zTCPTaskPool* pool, int sock, bool compress) : zTCPTask(pool, sock, nullptr, compress, true) {
    ++liveTasks;
  }
  ~EchoTask() override { --liveTasks; }

  int verifyConn() override {
    if (pSocket->recvToBuf_NoPoll() == -1) return -1;
    unsigned char buf[zSocket::MAX_DATASIZE];
    int n = pSocket->recvToCmd_NoPoll(buf, sizeof(buf));
    if (n <= 0) return n;
    const Cmd::t_NullCmd* c = reinterpret_cast<const Cmd::t_NullCmd*>(buf);
    return c->cmd == Cmd::CMD_NULL && c->para == Cmd::PARA_NULL ? 1 : -1;
  }
  bool msgParse(const Cmd::t_NullCmd* cmd, const unsigned int len) override {
    ++parsedCmds;
    return sendCmd(cmd, static_cast<int>(len));
  }
};

class EchoService : public zMNetService {
 public:
  EchoService(std::vector<unsigned short> ports, int capacity = 2048, bool compress = false)
      : zMNetService("EchoService"), ports(std::move(ports)), capacity(capacity), compress(compress) {}

  bool init() override {
    if (!zMNetService::init()) return false;
    for (unsigned short p : ports)
      if (!bind("echo", p)) return false;
    bindAgain = bind("again", ports[0]);
    if (takenPort) bindTaken = bind("taken", takenPort);
    pool.reset(new zTCPTaskPool(capacity));
    if (!pool->init()) return false;
    ready = true;
    return true;
  }
  void newTCPTask(const int sock, const unsigned short srcPort) override {
    {
      std::lock_guard<std::mutex> g(m);
      accepted.push_back(srcPort);
    }
    EchoTask* task = new EchoTask(pool.get(), sock, compress);
    if (!pool->addVerify(task)) delete task;
  }
  void final() override {
    pool.reset();
    zMNetService::final();
  }
  void reloadConfig() override { ++reloads; }

  std::vector<unsigned short> acceptedPorts() {
    std::lock_guard<std::mutex> g(m);
    return accepted;
  }

  std::vector<unsigned short> ports;
  int capacity;
  bool compress;
  unsigned short takenPort = 0;
  std::unique_ptr<zTCPTaskPool> pool;
  std::atomic<bool> ready{false};
  std::atomic<int> reloads{0};
  bool bindAgain = true;
  bool bindTaken = true;
  std::mutex m;
  std::vector<unsigned short> accepted;
};

// The clients' thread: a framework thread, so signals reach the main thread.
class Driver : public zThread {
 public:
  explicit Driver(std::function<void()> body) : zThread("Driver"), body(std::move(body)) {}
  void run() override { body(); }
  std::function<void()> body;
};

// Runs svc on this thread and body on a driver thread, then stops the
// service with SIGTERM and checks that it stopped in time with every task
// deleted.
void runService(EchoService& svc, const std::function<void()>& body) {
  ensureLogger();
  std::atomic<long long> sentAt{0};
  Driver d([&] {
    if (waitUntil([&] { return svc.ready.load(); }, 3000)) body();
    sentAt = Clock::now().time_since_epoch().count();
    kill(getpid(), SIGTERM);
  });
  ASSERT_TRUE(d.start());
  svc.main();
  Clock::time_point stopped = Clock::now();
  d.join();
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     stopped - Clock::time_point(Clock::duration(sentAt.load())))
                     .count();
  EXPECT_TRUE(svc.ready.load());
  EXPECT_LE(ms, 2200) << "stop after SIGTERM";
  EXPECT_EQ(0, liveTasks.load()) << "tasks left after the stop";
}

// Connects, sends (0, 0) plus extra bytes, and expects the server's first
// keep-alive; -1 when any of that fails.
int establish(unsigned short port, const Bytes& extra = {}) {
  int fd = connectTo(port);
  if (fd < 0 || !writeAll(fd, concat({packet(nullCmd(0)), extra}))) return -1;
  Received r = recvPacket(fd, 1000);
  if (!r.ok || r.cmd != nullCmd(Cmd::SERVER_PARA_NULL)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<int> verifySizes(zTCPTaskPool& pool) {
  std::vector<int> v;
  for (int i = 0; i < zTCPTaskPool::maxVerifyThreads; ++i) v.push_back(pool.getVerifySize(i));
  return v;
}

int sum(const std::vector<int>& v) {
  int s = 0;
  for (int x : v) s += x;
  return s;
}

TEST(TCPService, VerifyRoundRobinTimeoutAndFirstPacket) {
  unsigned short port = freePort();
  EchoService svc({port});
  runService(svc, [&] {
    std::vector<int> silent;
    std::vector<Clock::time_point> connectedAt;
    std::vector<int> threadOf;
    for (int i = 0; i < 5; ++i) {
      std::vector<int> before = verifySizes(*svc.pool);
      int fd = connectTo(port);
      ASSERT_GE(fd, 0);
      connectedAt.push_back(Clock::now());
      silent.push_back(fd);
      ASSERT_TRUE(waitUntil([&] { return sum(verifySizes(*svc.pool)) == sum(before) + 1; }, 1000));
      std::vector<int> after = verifySizes(*svc.pool);
      for (int t = 0; t < zTCPTaskPool::maxVerifyThreads; ++t)
        if (after[t] == before[t] + 1) threadOf.push_back(t);
    }
    ASSERT_EQ(5u, threadOf.size());
    for (size_t k = 1; k < threadOf.size(); ++k) EXPECT_EQ((threadOf[k - 1] + 1) % 4, threadOf[k]) << k;

    int wrong = connectTo(port);
    ASSERT_TRUE(writeAll(wrong, packet(command(1, 1, 6))));
    EXPECT_TRUE(waitClosed(wrong, 500)) << "a first packet other than (0, 0) is refused at once";
    ::close(wrong);
    int good = establish(port);
    EXPECT_GE(good, 0);

    std::vector<Clock::time_point> closed = closeTimes(silent, 3000);
    for (size_t i = 0; i < silent.size(); ++i) {
      ASSERT_NE(Clock::time_point{}, closed[i]) << i;
      long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(closed[i] - connectedAt[i]).count();
      EXPECT_GE(ms, 2000) << i;
      EXPECT_LE(ms, 2200) << i;
      ::close(silent[i]);
    }
    // The verified link stays: it still echoes.
    const Bytes probe = command(2, 2, 8);
    ASSERT_TRUE(writeAll(good, packet(probe)));
    EXPECT_EQ(probe, recvPacket(good).cmd) << "the verified link stays";
    ::close(good);
  });
}

TEST(TCPService, EchoesFramedCommands) {
  unsigned short port = freePort();
  EchoService svc({port}, 2048, true);
  runService(svc, [&] {
    // A command right behind the first packet is handled on the first pass.
    Bytes behind = command(3, 3, 12);
    int c = establish(port, packet(behind));
    ASSERT_GE(c, 0);
    EXPECT_EQ(behind, recvPacket(c).cmd);

    // 54600 is the largest reply that fits a queue buffer on a compressing
    // socket (room for zlib's worst case).
    for (size_t len : {6, 256, 257, 4000, 54600, 65532}) {
      SCOPED_TRACE(len);
      Bytes cmd = command(1, 2, len);
      ASSERT_TRUE(writeAll(c, packet(cmd)));
      if (len > 54600) {
        // Refused by the queue, link kept: the next command's echo comes first.
        const Bytes next = command(1, 3, 6);
        ASSERT_TRUE(writeAll(c, packet(next)));
        Received r = recvPacket(c);
        ASSERT_TRUE(r.ok) << "link kept";
        EXPECT_EQ(next, r.cmd);
        continue;
      }
      Received r = recvPacket(c);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(len > 256, r.zipped);
      EXPECT_EQ(cmd, r.cmd);
    }
    Bytes zipped = command(1, 4, 3000);  // a compressed body from the client
    ASSERT_TRUE(writeAll(c, packet(zipped, true)));
    EXPECT_EQ(zipped, recvPacket(c).cmd);

    Bytes a = command(5, 1, 20), b = command(5, 2, 30);
    ASSERT_TRUE(writeAll(c, concat({packet(a), packet(b)})));
    EXPECT_EQ(a, recvPacket(c).cmd);
    EXPECT_EQ(b, recvPacket(c).cmd);

    Bytes split = packet(command(6, 1, 500));
    ASSERT_TRUE(writeAll(c, Bytes(split.begin(), split.begin() + 3)));
    zThread::msleep(70);
    ASSERT_TRUE(writeAll(c, Bytes(split.begin() + 3, split.begin() + 200)));
    zThread::msleep(70);
    ASSERT_TRUE(writeAll(c, Bytes(split.begin() + 200, split.end())));
    EXPECT_EQ(command(6, 1, 500), recvPacket(c).cmd);

    int before = parsedCmds;
    Bytes after = command(7, 1, 6);
    ASSERT_TRUE(writeAll(c, concat({packet({}), packet({1, 2, 3}), packet(after)})));
    EXPECT_EQ(after, recvPacket(c).cmd);
    EXPECT_EQ(before + 1, parsedCmds.load()) << "short and empty commands never reach msgParse";

    Bytes client1 = nullCmd(Cmd::CLIENT_PARA_NULL);
    client1[3] = 0x42;
    ASSERT_TRUE(writeAll(c, concat({packet(nullCmd(7)), packet(client1)})));
    EXPECT_EQ(client1, recvPacket(c).cmd) << "(0, 1) comes back byte for byte, (0, 7) not at all";

    Bytes corrupt = packet(command(1, 1, 40));
    Ostrel::writePacketHeader(corrupt.data(), 40 | Ostrel::PACKET_ZIP);
    ASSERT_TRUE(writeAll(c, corrupt));
    EXPECT_TRUE(waitClosed(c, 500)) << "a body that does not inflate closes the link";
    ::close(c);
  });
}

// The okay thread wakes on the command's arrival and the reply's queueing
// rather than at its next 50 ms pass: twenty round trips one after another
// take far less than twenty passes would (a generous bound, not a timing).
TEST(TCPService, AnswersWithoutWaitingForAPass) {
  unsigned short port = freePort();
  EchoService svc({port});
  runService(svc, [&] {
    int c = establish(port);
    ASSERT_GE(c, 0);
    const int trips = 20;
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < trips; ++i) {
      Bytes cmd = command(9, 1, 40);
      ASSERT_TRUE(writeAll(c, packet(cmd)));
      Received r = recvPacket(c, 1000);
      ASSERT_TRUE(r.ok) << i;
      EXPECT_EQ(cmd, r.cmd);
    }
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_LT(ms, trips * 50 / 4) << "mean round trip " << ms / trips << " ms";
    ::close(c);
  });
}

TEST(TCPService, KeepAliveClosesLinksThatDoNotAnswer) {
  unsigned short port = freePort();
  EchoService svc({port});
  runService(svc, [&] {
    int answers = establish(port);
    int silent = establish(port);
    ASSERT_GE(answers, 0);
    ASSERT_GE(silent, 0);
    // An echo that comes back was read in a pass whose keep-alive walk came
    // after the send (the walk precedes the reads); only the answer (0, 0)
    // clears the mark, so the echo leaves a silent link silent.
    auto echoed = [](int fd) {
      const Bytes probe = command(8, 1, 6);
      Received r;
      if (writeAll(fd, packet(probe))) r = recvPacket(fd);
      return r.ok && r.cmd == probe;
    };
    ASSERT_TRUE(writeAll(answers, packet(nullCmd(Cmd::SERVER_PARA_NULL))));
    ASSERT_TRUE(echoed(answers)) << "the answer is read";

    zClock::forward(299 * 1000);
    EXPECT_TRUE(echoed(silent)) << "not closed before 300 s";
    EXPECT_TRUE(echoed(answers)) << "no keep-alive before 300 s";
    zClock::forward(2 * 1000);
    EXPECT_TRUE(waitClosed(silent, 2000));
    Received r = recvPacket(answers);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(nullCmd(Cmd::SERVER_PARA_NULL), r.cmd) << "the next keep-alive";
    EXPECT_TRUE(echoed(answers)) << "one keep-alive per interval";
    ::close(answers);
    ::close(silent);
  });
}

TEST(TCPService, SignalsReloadAndStop) {
  setenv("S2_NET_EQUALS", "B=C", 1);
  setenv("S2_NET_EMPTY", "", 1);
  unsigned short port = freePort();
  EchoService svc({port});
  std::vector<int> fds;
  runService(svc, [&] {
    kill(getpid(), SIGPIPE);  // ignored
    int c = establish(port);
    ASSERT_GE(c, 0);
    fds.push_back(c);
    kill(getpid(), SIGHUP);
    EXPECT_TRUE(waitUntil([&] { return svc.reloads.load() == 1; }, 500));
    int d = establish(port);
    EXPECT_GE(d, 0) << "the loop goes on after the reload";
    fds.push_back(d);
    fds.push_back(connectTo(port));  // still in verify when the stop comes
    zThread::msleep(20);
  });
  EXPECT_EQ(1, svc.reloads.load());
  EXPECT_EQ("B=C", svc.env.get("s2_net_equals")) << "split once, names without case";
  EXPECT_FALSE(svc.env.find("S2_NET_EMPTY"));
  for (int fd : fds) {
    EXPECT_TRUE(waitClosed(fd, 10));
    ::close(fd);
  }
}

TEST(TCPService, ListensOnSeveralPorts) {
  unsigned short p1 = freePort(), p2 = freePort(), taken = 0;
  int other = listenOn(0, &taken);
  EchoService svc({p1, p2});
  svc.takenPort = taken;
  runService(svc, [&] {
    int a = establish(p1);
    int b = establish(p2);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    std::vector<unsigned short> got = svc.acceptedPorts();
    EXPECT_EQ((std::multiset<unsigned short>{p1, p2}), std::multiset<unsigned short>(got.begin(), got.end()));
    ::close(a);
    ::close(b);
  });
  EXPECT_FALSE(svc.bindAgain) << "a port bound twice";
  EXPECT_FALSE(svc.bindTaken) << "a port another socket listens on";
  ::close(other);
}

TEST(TCPService, OkayThreadsStartOnDemand) {
  ensureLogger();
  for (auto c : {std::make_pair(1, 1), std::make_pair(257, 2)}) {
    zTCPTaskPool pool(c.first);
    ASSERT_TRUE(pool.init());
    EXPECT_EQ(c.second, pool.getMaxThreadCount()) << c.first;
  }

  unsigned short port = freePort();
  EchoService svc({port});
  runService(svc, [&] {
    zTCPTaskPool& pool = *svc.pool;
    EXPECT_EQ(8, pool.getMaxThreadCount());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(i < 4, pool.isOkayRunning(i)) << i;
    std::vector<int> fds;
    for (int k = 0; k < 5; ++k) {
      int fd = establish(port);
      ASSERT_GE(fd, 0);
      fds.push_back(fd);
      int expect = k < 4 ? 4 + k : 0;
      EXPECT_TRUE(waitUntil([&] { return pool.getOkaySize(expect) == 1; }, 500)) << k;
      EXPECT_EQ(k + 1, pool.getSize());
    }
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(pool.isOkayRunning(i)) << i;
    for (int fd : fds) ::close(fd);
  });
}

TEST(TCPService, FullPoolRefusesTheNextConnection) {
  unsigned short port = freePort();
  EchoService svc({port}, 1);  // one okay thread of 256
  runService(svc, [&] {
    std::vector<int> fds;
    for (int i = 0; i < 256; ++i) {
      fds.push_back(connectTo(port));
      ASSERT_TRUE(writeAll(fds.back(), packet(nullCmd(0)))) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return svc.pool->getSize() == 256; }, 3000));
    int extra = connectTo(port);
    ASSERT_TRUE(writeAll(extra, packet(nullCmd(0))));
    EXPECT_TRUE(waitClosed(extra, 1000));
    ::close(extra);
    EXPECT_EQ(256, svc.pool->getSize());
    for (int fd : fds) ::close(fd);
  });
}

TEST(TCPService, TwoThousandConnections) {
  const int n = 2000;
  rlimit lim{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &lim));
  const rlim_t need = 2 * n + 200;
  if (lim.rlim_cur < need) {
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < need) GTEST_SKIP() << "descriptor limit " << lim.rlim_max;
    lim.rlim_cur = need;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &lim));
  }
  unsigned short port = freePort();
  EchoService svc({port});
  runService(svc, [&] {
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
      int fd = connectTo(port);
      ASSERT_GE(fd, 0) << i << ": " << strerror(errno);
      ASSERT_TRUE(writeAll(fd, concat({packet(nullCmd(0)), packet(command(8, 8, 16))})));
      fds.push_back(fd);
    }
    for (int i = 0; i < n; ++i) {
      Received keepAlive = recvPacket(fds[i], 3000);
      Received echo = recvPacket(fds[i], 3000);
      ASSERT_TRUE(keepAlive.ok && echo.ok) << i;
      EXPECT_EQ(command(8, 8, 16), echo.cmd);
    }
    EXPECT_EQ(n, svc.pool->getSize());
    EXPECT_EQ(n, liveTasks.load());
    for (int fd : fds) ::close(fd);
  });
}

}  // namespace

namespace {

// A task in okay state outside any pool on one end of a socket pair whose
// other end never reads: its sends only queue.
EchoTask* queueingTask(int& peer) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return nullptr;
  peer = sv[1];
  EchoTask* t = new EchoTask(nullptr, sv[0], false);
  for (int i = 0; i < 3; ++i) t->getNextState();  // notuse -> verify -> sync -> okay
  return t;
}

// One command that fills a queue buffer of its own.
bool sendBuffer(zTCPTask* t) {
  std::vector<unsigned char> cmd(60000, 0x41);
  cmd[0] = 1;  // cmd 1, para 0
  cmd[1] = 0;
  return t->sendCmd(cmd.data(), static_cast<int>(cmd.size()));
}

}  // namespace

// The bytes queued by all tasks together: past the cap, the task whose queue
// is the largest is closed and no longer counts; the others keep theirs.
TEST(TCPTaskQueues, PastTheCapTheLargestQueueIsClosedFirst) {
  ensureLogger();
  const unsigned long long cost = zTCPTask::QUEUE_BUFFER_COST;
  const unsigned long long base = zTCPTask::getQueuedTotal();
  zTCPTask::setQueuedCap(base + 6 * cost);
  int bigPeer = -1, smallPeer = -1;
  EchoTask* big = queueingTask(bigPeer);
  EchoTask* small = queueingTask(smallPeer);
  ASSERT_TRUE(big && small);
  ASSERT_EQ(zTCPTask::okay, big->getState());

  for (int i = 0; i < 2; ++i) ASSERT_TRUE(sendBuffer(small));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(sendBuffer(big));
  EXPECT_EQ(base + 6 * cost, zTCPTask::getQueuedTotal());
  EXPECT_EQ(4 * cost, big->getLeftSendSize());
  EXPECT_FALSE(big->isTerminate()) << "at the cap, not past it";
  EXPECT_FALSE(small->isTerminate());

  ASSERT_TRUE(sendBuffer(big));  // past the cap
  EXPECT_TRUE(big->isTerminate()) << "the largest queue";
  EXPECT_FALSE(small->isTerminate());
  EXPECT_EQ(base + 2 * cost, zTCPTask::getQueuedTotal()) << "a closed task no longer counts";
  EXPECT_FALSE(sendBuffer(big)) << "a closed task takes no more";

  // Now the small one is the largest.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(sendBuffer(small));
  EXPECT_FALSE(small->isTerminate());
  ASSERT_TRUE(sendBuffer(small));
  EXPECT_TRUE(small->isTerminate());
  EXPECT_EQ(base, zTCPTask::getQueuedTotal());

  // Without a cap nothing is closed; deleting a task takes its share away.
  zTCPTask::setQueuedCap(0);
  int peer = -1;
  EchoTask* uncapped = queueingTask(peer);
  ASSERT_NE(uncapped, nullptr);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(sendBuffer(uncapped));
  EXPECT_FALSE(uncapped->isTerminate());
  EXPECT_EQ(base + 20 * cost, zTCPTask::getQueuedTotal());
  delete uncapped;
  delete big;
  delete small;
  EXPECT_EQ(base, zTCPTask::getQueuedTotal());
  for (int fd : {bigPeer, smallPeer, peer}) ::close(fd);
}
