// zHttpTaskPool: connections in strict turn over eight threads, httpCore
// results, errors, the 100 s limit under the moved clock, and the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "net_test_util.h"
#include "zHttpTask.h"
#include "zHttpTaskPool.h"
#include "zTime.h"

using namespace nettest;

namespace {

std::atomic<int> liveTasks{0};
std::atomic<int> cores{0};

// Answers "pong:<request>" and ends; "keep" keeps the connection waiting.
class PingTask : public zHttpTask {
 public:
  PingTask(zHttpTaskPool* pool, int sock) : zHttpTask(pool, sock) { ++liveTasks; }
  ~PingTask() override { --liveTasks; }
  int httpCore() override {
    ++cores;
    char buf[256];
    int n = pSocket->recvToBuf_NoPoll(buf, sizeof(buf));
    if (n < 0) return -1;
    std::string req(buf, n > 0 ? n : 0);
    if (n == 0 || req == "keep") return 0;
    std::string answer = "pong:" + req;
    sendCmd(answer.data(), static_cast<int>(answer.size()));
    return -1;
  }
};


std::vector<int> sizes(zHttpTaskPool& pool) {
  std::vector<int> v;
  for (int i = 0; i < zHttpTaskPool::maxHttpThreads; ++i) v.push_back(pool.getThreadSize(i));
  return v;
}

// Accepts one connection from a new client into a task of the pool; the
// thread that took it, or -1.
int addOne(zHttpTaskPool& pool, int listener, unsigned short port, std::vector<int>& clients) {
  int c = connectTo(port);
  int a = acceptWithin(listener, 1000);
  if (c < 0 || a < 0) return -1;
  clients.push_back(c);
  std::vector<int> before = sizes(pool);
  if (!pool.addHttp(new PingTask(&pool, a))) return -1;
  std::vector<int> after = sizes(pool);
  for (int i = 0; i < zHttpTaskPool::maxHttpThreads; ++i)
    if (after[i] == before[i] + 1) return i;
  return -1;
}

TEST(HttpPool, ConnectionsInTurnRepliesAndTimeOut) {
  ensureLogger();
  unsigned short port = 0;
  int listener = listenOn(0, &port);
  std::vector<int> clients;
  {
    zHttpTaskPool pool;
    ASSERT_TRUE(pool.init());
    std::vector<int> threads;
    for (int i = 0; i < 9; ++i) threads.push_back(addOne(pool, listener, port, clients));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}), threads);

    // A request is answered and the connection closed.
    ASSERT_TRUE(writeAll(clients[0], Bytes{'p', 'i', 'n', 'g'}));
    unsigned char answer[9];
    ASSERT_TRUE(readExactly(clients[0], answer, sizeof(answer), 1000));
    EXPECT_EQ("pong:ping", std::string(answer, answer + 9));
    EXPECT_TRUE(waitClosed(clients[0], 500));
    // httpCore giving 0 keeps it.
    ASSERT_TRUE(writeAll(clients[1], Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(waitUntil([] { return cores.load() == 2; }, 500));
    EXPECT_TRUE(staysQuiet(clients[1], 100));
    // A reset before any request: deleted without httpCore.
    linger hard{1, 0};
    setsockopt(clients[2], SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    ::close(clients[2]);
    clients[2] = -1;
    EXPECT_TRUE(waitUntil([] { return liveTasks.load() == 7; }, 500));
    EXPECT_EQ(2, cores.load());

    // Silent and kept connections end once more than 100 s have passed.
    std::vector<int> open(clients.begin() + 3, clients.end());
    open.push_back(clients[1]);
    zClock::forward(99000);  // plus the real time the test took so far
    // A request on a new connection of each thread (eight in turn): once it
    // is answered and the thread's lock taken, that thread's timeout walk
    // after the move has run (the walk follows the requests in a pass, under
    // the lock).
    for (int i = 0; i < zHttpTaskPool::maxHttpThreads; ++i) {
      const int fd = connectTo(port), accepted = acceptWithin(listener, 1000);
      ASSERT_GE(fd, 0);
      ASSERT_GE(accepted, 0);
      ASSERT_TRUE(pool.addHttp(new PingTask(&pool, accepted)));
      ASSERT_TRUE(writeAll(fd, Bytes{'p', 'r', 'o', 'b', 'e'}));
      unsigned char probed[10];
      ASSERT_TRUE(readExactly(fd, probed, sizeof(probed), 2000));
      EXPECT_TRUE(waitClosed(fd, 2000));
      ::close(fd);
    }
    sizes(pool);
    for (int fd : open) EXPECT_TRUE(staysQuiet(fd, 0));
    EXPECT_EQ(7, liveTasks.load());
    zClock::forward(1100);
    std::vector<Clock::time_point> closed = closeTimes(open, 500);
    for (size_t i = 0; i < open.size(); ++i) EXPECT_NE(Clock::time_point{}, closed[i]) << i;
    EXPECT_EQ(0, liveTasks.load());

    // The stop closes what is still open.
    threads.clear();
    for (int i = 0; i < 3; ++i) threads.push_back(addOne(pool, listener, port, clients));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), threads) << "the turn goes on";
    EXPECT_EQ(3, liveTasks.load());
  }
  EXPECT_EQ(0, liveTasks.load());
  for (size_t i = 9; i < clients.size(); ++i) EXPECT_TRUE(waitClosed(clients[i], 10));
  for (int fd : clients)
    if (fd >= 0) ::close(fd);
  ::close(listener);
}

}  // namespace
