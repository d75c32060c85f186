// Outgoing links of zTCPClientTaskPool against a plain loopback peer, with
// the framework clock set by the test: connect, sync without a limit,
// okay with the null commands, reconnect timing after a break.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "net_test_util.h"
#include "zTCPClientTask.h"
#include "zTCPClientTaskPool.h"
#include "zTime.h"

using namespace nettest;

namespace {

std::atomic<int> liveLinks{0};

// Sends (0, 0) as its first packet, like the information-server links.
class Link : public zTCPClientTask {
 public:
  explicit Link(unsigned short port) : zTCPClientTask("127.0.0.1", port) { ++liveLinks; }
  ~Link() override { --liveLinks; }

  bool connect() override {
    {
      std::lock_guard<std::mutex> g(m);
      attempts.push_back(zClock::secs());
    }
    if (!zTCPClientTask::connect()) return false;
    Bytes first = nullCmd(Cmd::PARA_NULL);
    return sendCmd(first.data(), static_cast<int>(first.size()));
  }
  bool msgParse(const Cmd::t_NullCmd* cmd, const unsigned int len) override {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cmd);
    std::lock_guard<std::mutex> g(m);
    parsed.push_back(Bytes(p, p + len));
    return true;
  }
  void addToContainer() override { ++added; }
  void removeFromContainer() override { ++removed; }

  std::vector<time_t> attemptTimes() {
    std::lock_guard<std::mutex> g(m);
    return attempts;
  }
  size_t parsedCount() {
    std::lock_guard<std::mutex> g(m);
    return parsed.size();
  }

  std::mutex m;
  std::vector<time_t> attempts;
  std::vector<Bytes> parsed;
  std::atomic<int> added{0};
  std::atomic<int> removed{0};
};

// Puts the framework clock at a whole second of the test's own time line,
// half a second in, so the few real milliseconds a step takes never cross a
// second.
class TestClock {
 public:
  TestClock() : base((zClock::msecs() / 1000 + 1) * 1000) { at(0); }
  void at(long long sec) { zClock::forward(base + sec * 1000 + 500 - static_cast<long long>(zClock::msecs())); }
  long long sec(time_t t) const { return static_cast<long long>(t) - base / 1000; }

 private:
  long long base;
};

TEST(ClientLink, ConnectsKeepsAliveAndReconnects) {
  ensureLogger();
  unsigned short port = 0;
  int listener = listenOn(0, &port);
  ASSERT_GE(listener, 0);
  TestClock clock;
  {
    zTCPClientTaskPool pool;
    ASSERT_TRUE(pool.init());
    Link* link = new Link(port);
    ASSERT_TRUE(pool.put(link));
    long long now = 0;
    auto tick = [&] {
      now += 5;
      clock.at(now);
      pool.timeAction(zTime());
    };
    auto waitState = [&](int s) { return waitUntil([&] { return link->getState() == s; }, 1000); };

    EXPECT_STREQ("close", zTCPClientTask::getStateString(link->getState()));
    EXPECT_EQ(nullptr, zTCPClientTask::getStateString(4));
    tick();  // closed for 5 s
    ASSERT_EQ(zTCPClientTask::sync, link->getState());
    int peer = acceptWithin(listener, 1000);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(nullCmd(0), recvPacket(peer).cmd) << "the link's first packet";

    // In sync without a limit and without keep-alives: the time actions
    // write on this thread, so the echo below is the first packet after them.
    tick();
    tick();
    EXPECT_EQ(zTCPClientTask::sync, link->getState());

    // The peer's first bytes, a (0, 0), make it okay; it is echoed.
    ASSERT_TRUE(writeAll(peer, packet(nullCmd(Cmd::SERVER_PARA_NULL))));
    EXPECT_EQ(nullCmd(Cmd::SERVER_PARA_NULL), recvPacket(peer).cmd) << "nothing sent in sync";
    ASSERT_TRUE(waitState(zTCPClientTask::okay));
    EXPECT_EQ(1, link->added.load());

    // The next time action sends (0, 1); the peer answers it.
    tick();
    EXPECT_EQ(nullCmd(Cmd::CLIENT_PARA_NULL), recvPacket(peer).cmd);
    EXPECT_TRUE(link->checkTick());
    ASSERT_TRUE(writeAll(peer, concat({packet(nullCmd(Cmd::CLIENT_PARA_NULL)), packet(nullCmd(2)),
                                       packet(command(5, 5, 10))})));
    ASSERT_TRUE(waitUntil([&] { return link->parsedCount() == 1; }, 1000));
    EXPECT_FALSE(link->checkTick());
    EXPECT_EQ(command(5, 5, 10), link->parsed[0]) << "(0, 2) dropped, the command parsed";
    // A (0, 0) is echoed through the send queue: the echo comes first when
    // the time action queued nothing before it.
    tick();
    ASSERT_TRUE(writeAll(peer, packet(nullCmd(Cmd::SERVER_PARA_NULL))));
    EXPECT_EQ(nullCmd(Cmd::SERVER_PARA_NULL), recvPacket(peer).cmd) << "the next keep-alive only 300 s later";
    now += 300;
    tick();
    EXPECT_EQ(nullCmd(Cmd::CLIENT_PARA_NULL), recvPacket(peer).cmd);
    // Unanswered at the next interval: the peer is taken as hung and the
    // link dropped like a broken one, then connected again.
    now += 300;
    tick();
    ASSERT_TRUE(waitState(zTCPClientTask::recycle));
    EXPECT_EQ(1, link->removed.load());
    size_t before = link->attemptTimes().size();
    for (int i = 0; i < 4 && link->attemptTimes().size() == before; ++i) tick();
    ASSERT_EQ(before + 1, link->attemptTimes().size()) << "connected again";
    EXPECT_TRUE(waitClosed(peer, 1000)) << "the hung peer's connection is closed";
    ::close(peer);
    peer = acceptWithin(listener, 1000);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(nullCmd(0), recvPacket(peer).cmd);
    ASSERT_TRUE(writeAll(peer, packet(nullCmd(Cmd::SERVER_PARA_NULL))));
    ASSERT_TRUE(waitState(zTCPClientTask::okay));

    // Breaks at a given second after a time action, and when the next
    // attempt comes.
    struct Case {
      int phase;
      long long delay;
    } cases[] = {{1, 9}, {2, 13}, {4, 11}};
    int breaks = link->removed.load();
    auto breakAndWait = [&](int phase) -> long long {
      size_t tried = link->attemptTimes().size();
      long long brokeAt = now + phase;
      clock.at(brokeAt);
      ::close(peer);
      peer = -1;
      if (!waitState(zTCPClientTask::recycle)) return -1;
      EXPECT_EQ(++breaks, link->removed.load()) << "removeFromContainer once per break";
      while (link->attemptTimes().size() == tried && now < brokeAt + 60) tick();
      return clock.sec(link->attemptTimes().back()) - brokeAt;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.phase);
      EXPECT_EQ(c.delay, breakAndWait(c.phase));
      peer = acceptWithin(listener, 1000);
      ASSERT_GE(peer, 0);
      EXPECT_EQ(nullCmd(0), recvPacket(peer).cmd);
      ASSERT_TRUE(writeAll(peer, packet(nullCmd(Cmd::SERVER_PARA_NULL))));
      ASSERT_TRUE(waitState(zTCPClientTask::okay));
    }

    // The peer goes away for good: one attempt at each time action, 5 s apart.
    ::close(listener);
    listener = -1;
    long long delay = breakAndWait(2);
    EXPECT_GE(delay, 9);
    EXPECT_LE(delay, 14);
    tick();
    tick();
    std::vector<time_t> at = link->attemptTimes();
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(5, at[at.size() - 1] - at[at.size() - 2]);
    EXPECT_EQ(5, at[at.size() - 2] - at[at.size() - 3]);
    EXPECT_EQ(zTCPClientTask::close, link->getState());
  }
  EXPECT_EQ(0, liveLinks.load()) << "the pool deletes its links";
}

}  // namespace
