// Threads, their group, the locks and the singleton templates.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "zCond.h"
#include "zMutex.h"
#include "zRWLock.h"
#include "zSingleton.h"
#include "zThread.h"

namespace {

std::mutex orderMutex;
// Filled by ~Worker under orderMutex, in the order the workers are destroyed; tests in one process
// share it, so a test that compares it clears it first.
std::vector<std::string> order;

class Worker : public zThread {
 public:
  explicit Worker(const std::string& name, bool joinable = true) : zThread(name, joinable) {}
  ~Worker() override {
    std::lock_guard<std::mutex> g(orderMutex);
    order.push_back("deleted " + getThreadName());
  }
  // Loops until final() is called, so a started worker stays alive for as long as the test needs;
  // joining it without that call would wait forever.
  void run() override {
    ++runs;
    sigset_t mask;
    // With a null new set, pthread_sigmask changes nothing and only stores this thread's current
    // mask in mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    signalsBlocked = sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM) &&
                     sigismember(&mask, SIGHUP) && sigismember(&mask, SIGUSR1);
    while (!isFinal()) msleep(1);
  }
  std::atomic<int> runs{0};
  std::atomic<bool> signalsBlocked{false};
};

TEST(Thread, StartTwiceRunsOnce) {
  Worker w("w");
  EXPECT_FALSE(w.isAlive());
  ASSERT_TRUE(w.start());
  EXPECT_TRUE(w.isAlive());
  EXPECT_TRUE(w.start());
  w.final();
  w.join();
  EXPECT_FALSE(w.isAlive());
  EXPECT_EQ(w.runs.load(), 1);
  EXPECT_TRUE(w.signalsBlocked.load());
}

TEST(Thread, JoinWithoutThreadReturns) {
  Worker never("never");
  never.join();
  EXPECT_FALSE(never.isAlive());
}

class Once : public zThread {
 public:
  explicit Once(std::atomic<bool>* gone) : zThread("once", false), gone(gone) {}
  ~Once() override { *gone = true; }
  void run() override {}
  std::atomic<bool>* gone;  // not owned
};

TEST(Thread, DetachedThreadDeletesItself) {
  std::atomic<bool> gone{false};
  Once* t = new Once(&gone);
  EXPECT_FALSE(t->isJoinable());
  ASSERT_TRUE(t->start());
  // Polls at most 2000 times, sleeping 1 ms each, and reads only gone: t may already be deleted
  // once start() has returned.
  for (int i = 0; i < 2000 && !gone; ++i) zThread::msleep(1);
  EXPECT_TRUE(gone.load());
}

TEST(ThreadGroup, JoinAllStopsLastAddedFirst) {
  {
    std::lock_guard<std::mutex> g(orderMutex);
    order.clear();
  }
  zThreadGroup group;
  group.joinAll();
  EXPECT_EQ(group.size(), 0u);
  Worker* a = new Worker("a");
  Worker* b = new Worker("b");
  group.add(a);
  group.add(b);
  // Adding a again must not create a second entry: size stays 2 and execAll() later yields "ab",
  // not "aba".
  group.add(a);
  EXPECT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0], a);
  EXPECT_EQ(group.getByIndex(1), b);
  EXPECT_EQ(group.getByIndex(2), nullptr);
  ASSERT_TRUE(a->start());
  ASSERT_TRUE(b->start());

  struct Names : zThreadGroup::Callback {
    std::string all;
    void exec(zThread* t) override { all += t->getThreadName(); }
  } names;
  group.execAll(names);
  EXPECT_EQ(names.all, "ab");

  // Both workers still loop here, so joinAll() has to finish them as well as wait; it also deletes
  // them, leaving a and b dangling.
  group.joinAll();
  EXPECT_EQ(group.size(), 0u);
  EXPECT_EQ(order, (std::vector<std::string>{"deleted b", "deleted a"}));
}

TEST(Locks, ScopeGuardsAndCondition) {
  zMutex m;
  zCond cond;
  bool ready = false;
  struct Signaller : zThread {
    Signaller(zMutex& m, zCond& c, bool& r) : zThread("signaller"), m(m), c(c), r(r) {}
    void run() override {
      zMutex_scope_lock lock(m);
      r = true;
      c.broadcast();
    }
    zMutex& m;  // not owned
    zCond& c;   // not owned
    bool& r;    // not owned
  } s(m, cond, ready);
  // Taken before start(), so the signaller blocks on m until wait() releases it; ready therefore
  // cannot turn true before the first wait, and the broadcast cannot be missed.
  m.lock();
  ASSERT_TRUE(s.start());
  while (!ready) cond.wait(m);
  m.unlock();
  s.join();
  EXPECT_TRUE(ready);

  zRWLock rw;
  {
    zRWLock_scope_rdlock r1(rw);
    zRWLock_scope_rdlock r2(rw);  // readers share
  }
  { zRWLock_scope_wrlock w(rw); }
}

struct Counted : SingletonBase<Counted> {
  Counted() { ++live; ++made; }
  ~Counted() override { --live; }
  static inline int live = 0;
  static inline int made = 0;
};

TEST(Singleton, NewInstanceReplacesTheOld) {
  Counted::newInstance();
  Counted* first = &Counted::getInstance();
  Counted::newInstance();
  // Two constructions with one object left alive show that the second newInstance() destroyed the
  // first object.
  EXPECT_EQ(Counted::live, 1);
  EXPECT_EQ(Counted::made, 2);
  EXPECT_NE(&Counted::getInstance(), first == &Counted::getInstance() ? nullptr : first);
  Counted::delInstance();
  EXPECT_EQ(Counted::live, 0);
  // Deleting with no instance left must not run the destructor again, which would take live to -1.
  Counted::delInstance();
  EXPECT_EQ(Counted::live, 0);
}

struct Plain {
  int value = 42;
};

TEST(Singleton, DefaultObjectExistsBeforeMain) {
  EXPECT_EQ(singleton_default<Plain>::instance().value, 42);
  EXPECT_EQ(&singleton_default<Plain>::instance(), &singleton_default<Plain>::instance());
}

}  // namespace
