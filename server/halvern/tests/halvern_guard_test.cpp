// The Halvern executable against peers that hold its resources: connections
// that never log in, idle and unlisted HTTP connections, a process out of
// descriptors, and a GM client that stops reading while chat flows.
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "InfoServerSim.h"
#include "PeerSocket.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;
namespace wire = sim::wire;
using Clock = std::chrono::steady_clock;

namespace {

const std::uint32_t ZONE = wire::zoneId(5, 1);

// A connection from bind; with first set, (0, 0) is sent as its first packet.
sim::Fd open(unsigned short port, const std::string& bind, bool first) {
  std::string err;
  sim::Fd fd = sim::connectTcp("127.0.0.1", port, bind, Millis(3000), &err);
  if (fd.valid() && first) {
    const unsigned char packet[10] = {6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    (void)::send(fd.get(), packet, sizeof(packet), MSG_NOSIGNAL);
  }
  return fd;
}

// The server closed the connection (end of stream or reset); what it sends
// first (a keep-alive) is read and dropped.
bool closedWithin(const sim::Fd& fd, Millis timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<Millis>(end - Clock::now()).count();
    if (left < 0) return false;
    pollfd p = {fd.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[256];
    const ssize_t n = ::recv(fd.get(), buf, sizeof(buf), MSG_DONTWAIT);
    if (n <= 0) return true;
  }
}

std::size_t countClosed(const std::vector<sim::Fd>& fds, Millis each) {
  std::size_t n = 0;
  for (const sim::Fd& fd : fds) n += closedWithin(fd, each) ? 1 : 0;
  return n;
}

// The Halvern this process started, by its parent.
pid_t halvernPid() {
  const std::vector<pid_t> found = childHalverns();
  return found.empty() ? -1 : found.back();
}

// User and system time of a process, seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::istringstream in(all.substr(all.rfind(')') + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 15 && in >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stoull(field);
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Resident memory of a process, KiB.
long residentKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int loginFrom(unsigned short port, const std::string& bind, double* seconds) {
  GmClient::Options o;
  o.port = port;
  o.bindAddress = bind;
  GmClient c(o);
  const auto t0 = Clock::now();
  if (!c.connect()) return -1;
  const GmClient::LoginResult r = c.login("kestro_gm", "kestro_pass", 5, Millis(5000));
  if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return r.answered ? r.ret : -1;
}

class HalvernGuard : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TEST_DB(); }
  void start(const std::string& extra) {
    db = std::make_unique<ServerDatabases>("hguard");
    proc = std::make_unique<HalvernProcess>();
    proc->writeConfig(proc->standardConfig(*db, "<checkGMOnline>0</checkGMOnline>\n" + extra));
    ASSERT_TRUE(proc->start());
    ASSERT_TRUE(proc->waitReady()) << proc->output();
  }
  std::unique_ptr<ServerDatabases> db;
  std::unique_ptr<HalvernProcess> proc;
};

// 300 connections that send the first packet and never log in, from one
// address, against one okay thread of 256: the address's cap refuses the
// ones beyond 200 at once, a GM from another address logs in at once, and
// the idle ones are closed when their login limit runs out.
TEST_F(HalvernGuard, ConnectionsThatNeverLogInLockNobodyOut) {
  start("<threadPoolCapacity>256</threadPoolCapacity>\n<maxConnPerIP>200</maxConnPerIP>\n"
        "<loginTimeout>4</loginTimeout>\n");
  const auto opened = Clock::now();
  std::vector<sim::Fd> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(open(proc->kestroPort, "127.0.0.1", true));
    ASSERT_TRUE(idle.back().valid()) << i;
  }
  double took = 0;
  EXPECT_EQ(1, loginFrom(proc->kestroPort, "127.0.0.2", &took));
  EXPECT_LT(took, 1.0) << "the login waited";
  std::size_t refused = 0;
  waitUntil([&] { return (refused = countClosed(idle, Millis(0))) >= 100; }, Millis(3000));
  EXPECT_EQ(100u, refused) << "the connections beyond the address's cap are refused at once";
  EXPECT_EQ(1u, proc->outputCount(sim::utf8ToGbk("127.0.0.1 的连接数已达上限 200"))) << "logged once";

  // The login limit closes the rest, a little after 4 s.
  EXPECT_EQ(300u, countClosed(idle, Millis(6000)));
  EXPECT_GE(Clock::now() - opened, std::chrono::seconds(4));
  EXPECT_GE(proc->outputCount(sim::utf8ToGbk("秒内没有登录, 关闭连接")), 200u);
  EXPECT_EQ(1, loginFrom(proc->kestroPort, "127.0.0.1", nullptr)) << "the address may connect again";
}

// The HTTP port holds connections from listed addresses only, at most
// httpMaxConns of them and for httpTimeout seconds; the GM port is not
// affected.
TEST_F(HalvernGuard, HttpConnectionsAreListedCappedAndShort) {
  start("<set ip=\"127.0.0.1\">info</set>\n<httpTimeout>3</httpTimeout>\n<httpMaxConns>5</httpMaxConns>\n");
  sim::Fd stranger = open(proc->httpPort, "127.0.0.3", false);
  ASSERT_TRUE(stranger.valid());
  EXPECT_TRUE(closedWithin(stranger, Millis(1000))) << "an unlisted address is closed at accept";

  const auto opened = Clock::now();
  std::vector<sim::Fd> held;
  for (int i = 0; i < 5; ++i) held.push_back(open(proc->httpPort, "127.0.0.1", false));
  std::vector<sim::Fd> extra;
  for (int i = 0; i < 2; ++i) extra.push_back(open(proc->httpPort, "127.0.0.1", false));
  EXPECT_EQ(2u, countClosed(extra, Millis(1000))) << "past the cap";
  EXPECT_EQ(0u, countClosed(held, Millis(50))) << "within the cap";
  EXPECT_EQ(1u, proc->outputCount(sim::utf8ToGbk("连接数已达上限 5"))) << "logged once";
  EXPECT_EQ(1, loginFrom(proc->kestroPort, "127.0.0.1", nullptr)) << "the GM port still serves";

  EXPECT_EQ(5u, countClosed(held, Millis(5000))) << "the idle limit";
  EXPECT_GE(Clock::now() - opened, std::chrono::milliseconds(2900));
  sim::Fd again = open(proc->httpPort, "127.0.0.1", false);
  const std::string request = "GET /info?account=kestro_gm HTTP/1.1\r\n\r\n";
  ASSERT_EQ(static_cast<ssize_t>(request.size()), ::send(again.get(), request.data(), request.size(), MSG_NOSIGNAL));
  pollfd p = {again.get(), POLLIN, 0};
  ASSERT_EQ(1, ::poll(&p, 1, 3000));
  char buf[16] = {};
  EXPECT_EQ(2, ::recv(again.get(), buf, 2, 0));
  EXPECT_EQ(std::string("0|"), std::string(buf, 2));
}

// Out of descriptors, the listener stays readable: the main thread pauses
// between attempts instead of spinning, and says so once.
TEST_F(HalvernGuard, OutOfDescriptorsTheListenerDoesNotSpin) {
  rlimit saved{};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  rlimit low = saved;
  low.rlim_cur = 160;  // the child inherits it; its start needs about 60
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
  start("");
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
  const pid_t pid = halvernPid();
  ASSERT_GT(pid, 0);

  // At least one descriptor per GM connection: the server runs out well
  // before 300.
  std::vector<sim::Fd> conns;
  for (int i = 0; i < 300; ++i) conns.push_back(open(proc->kestroPort, "127.0.0.1", true));
  const std::string line = sim::utf8ToGbk("接受连接失败, 描述符用尽");
  ASSERT_TRUE(waitUntil([&] { return proc->outputHas(line); }, Millis(5000)));
  const double before = cpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double used = cpuSeconds(pid) - before;
  EXPECT_LT(used, 0.5) << "CPU seconds over 3 s";
  EXPECT_EQ(1u, proc->outputCount(line));
  EXPECT_TRUE(proc->running());
}

// A GM client that stops reading while chat flows is closed as soon as its
// queue passes send_size (here 1 MiB), long before the guard's pass once a
// minute; the server's memory stays near where it was; the other GM gets
// every line.
TEST_F(HalvernGuard, StalledClientClosedWhenItsQueuePassesTheLimit) {
  sim::InfoServerSim::Options so;
  so.autoAnswer = false;
  sim::InfoServerSim info(so);
  ASSERT_TRUE(info.start());
  db = std::make_unique<ServerDatabases>("hguard");
  proc = std::make_unique<HalvernProcess>();
  std::ofstream(proc->dir() + "/infoservers.xml")
      << "<?xml version=\"1.0\"?>\n<InfoServerList>\n<server ip=\"127.0.0.1\" port=\"" << info.port()
      << "\"/>\n</InfoServerList>\n";
  proc->writeConfig(proc->standardConfig(*db, "<checkGMOnline>0</checkGMOnline>\n<send_size>1</send_size>\n"));
  ASSERT_TRUE(proc->start());
  ASSERT_TRUE(proc->waitReady()) << proc->output();
  ASSERT_TRUE(info.waitForCount(128, 16, 1, Millis(15000))) << proc->output();
  const pid_t pid = halvernPid();
  ASSERT_GT(pid, 0);

  GmClient::Options o;
  o.port = proc->kestroPort;
  GmClient reader(o);
  o.receiveBufferBytes = 4096;
  GmClient stalled(o);
  std::atomic<std::uint32_t> readerLines{0}, stalledLines{0};
  reader.setListener([&](const sim::Received& r) { if (r.is(128, 1)) ++readerLines; });
  stalled.setListener([&](const sim::Received& r) { if (r.is(128, 1)) ++stalledLines; });
  for (GmClient* c : {&reader, &stalled}) {
    ASSERT_TRUE(c->connect());
    ASSERT_EQ(1, c->login("kestro_gm", "kestro_pass", 5).ret);
    ASSERT_TRUE(c->send(wire::requestChat()));
    ASSERT_TRUE(c->send(wire::watchZone(ZONE, "kestro_gm")));
  }
  wire::ChatLine line;
  line.zone = ZONE;
  line.userName = "flooder";
  line.content = "flood";
  ASSERT_TRUE(waitUntil(
      [&] {
        info.send(wire::chat(line));
        return readerLines > 0 && stalledLines > 0;
      },
      Millis(10000)));
  stalled.pauseReading(true);
  const std::uint32_t before = readerLines;
  const long rss0 = residentKiB(pid);

  // About 10 MB of chat in about two seconds, much more than the kernel
  // holds for the link.
  const auto flooded = Clock::now();
  const std::uint32_t flood = 600;
  line.data = Bytes(16000, 0x41);
  // Paced so that the reading client keeps up and stays under the limit.
  for (std::uint32_t i = 0; i < flood; ++i) {
    ASSERT_EQ(1u, info.send(wire::chat(line)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(waitUntil([&] { return readerLines >= before + flood; }, Millis(20000)))
      << readerLines - before << " lines, reader connected " << reader.connected();
  const std::string closed = sim::utf8ToGbk("发现连接(127.0.0.1)缓冲数据量过大");
  EXPECT_TRUE(waitUntil([&] { return proc->outputHas(closed); }, Millis(5000)));
  EXPECT_LT(Clock::now() - flooded, std::chrono::seconds(30)) << "before the guard's pass";
  EXPECT_LT(residentKiB(pid) - rss0, 32 * 1024) << "KiB grown";

  stalled.pauseReading(false);
  EXPECT_TRUE(stalled.waitClosed(Millis(10000)));
  EXPECT_LT(stalledLines.load(), flood);
  EXPECT_TRUE(reader.connected());
}

}  // namespace

namespace {

// The totals that the cap's lines report ("... 合计 N 字节超过上限 M 字节 ...").
std::vector<std::pair<unsigned long long, unsigned long long>> capTotals(const std::string& out) {
  const std::string head = sim::utf8ToGbk("发送队列合计 ");
  const std::string mid = sim::utf8ToGbk(" 字节超过上限 ");
  std::vector<std::pair<unsigned long long, unsigned long long>> found;
  for (std::size_t at = 0; (at = out.find(head, at)) != std::string::npos; ++at) {
    const std::size_t n = at + head.size();
    const std::size_t m = out.find(mid, n);
    if (m == std::string::npos) break;
    found.emplace_back(std::stoull(out.substr(n, m - n)), std::stoull(out.substr(m + mid.size())));
  }
  return found;
}

}  // namespace

// Three GM clients with valid logins stop reading while chat flows; each
// queue alone stays far below send_size (64 MiB), but the queues together
// reach send_size_total (here 4 MiB): the largest is closed each time the
// total passes it, until none of the silent ones is left, while the reading
// GM gets every line and stays connected.
TEST_F(HalvernGuard, SilentClientsClosedWhenAllQueuesTogetherPassTheCap) {
  sim::InfoServerSim::Options so;
  so.autoAnswer = false;
  sim::InfoServerSim info(so);
  ASSERT_TRUE(info.start());
  db = std::make_unique<ServerDatabases>("hguard");
  proc = std::make_unique<HalvernProcess>();
  std::ofstream(proc->dir() + "/infoservers.xml")
      << "<?xml version=\"1.0\"?>\n<InfoServerList>\n<server ip=\"127.0.0.1\" port=\"" << info.port()
      << "\"/>\n</InfoServerList>\n";
  proc->writeConfig(proc->standardConfig(
      *db, "<checkGMOnline>0</checkGMOnline>\n<send_size>64</send_size>\n<send_size_total>4</send_size_total>\n"));
  ASSERT_TRUE(proc->start());
  ASSERT_TRUE(proc->waitReady()) << proc->output();
  ASSERT_TRUE(info.waitForCount(128, 16, 1, Millis(15000))) << proc->output();

  GmClient::Options o;
  o.port = proc->kestroPort;
  GmClient reader(o);
  o.receiveBufferBytes = 4096;
  std::vector<std::unique_ptr<GmClient>> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<GmClient>(o));
  std::atomic<std::uint32_t> readerLines{0}, silentLines{0};
  reader.setListener([&](const sim::Received& r) { if (r.is(128, 1)) ++readerLines; });
  std::vector<GmClient*> all = {&reader};
  for (auto& s : silent) {
    s->setListener([&](const sim::Received& r) { if (r.is(128, 1)) ++silentLines; });
    all.push_back(s.get());
  }
  for (GmClient* c : all) {
    ASSERT_TRUE(c->connect());
    ASSERT_EQ(1, c->login("kestro_gm", "kestro_pass", 5).ret);
    ASSERT_TRUE(c->send(wire::requestChat()));
    ASSERT_TRUE(c->send(wire::watchZone(ZONE, "kestro_gm")));
  }
  wire::ChatLine line;
  line.zone = ZONE;
  line.userName = "flooder";
  line.content = "flood";
  ASSERT_TRUE(waitUntil(
      [&] {
        info.send(wire::chat(line));
        return readerLines > 0 && silentLines >= 3;
      },
      Millis(10000)));
  for (auto& s : silent) s->pauseReading(true);
  const std::uint32_t before = readerLines;

  // About 10 MB of chat for each client, 30 MB for the silent ones together.
  const std::uint32_t flood = 600;
  line.data = Bytes(16000, 0x41);
  for (std::uint32_t i = 0; i < flood; ++i) {
    ASSERT_EQ(1u, info.send(wire::chat(line)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(waitUntil([&] { return readerLines >= before + flood; }, Millis(20000)))
      << readerLines - before << " lines, reader connected " << reader.connected();
  const std::string closing = sim::utf8ToGbk("关闭队列最大的连接(127.0.0.1)");
  EXPECT_TRUE(waitUntil([&] { return proc->outputCount(closing) >= 3; }, Millis(5000))) << proc->output();
  EXPECT_EQ(3u, proc->outputCount(closing)) << "each silent client once, the reader never";
  // Each close came as the total passed the cap: at most one queue buffer
  // (65560 bytes) beyond it.
  const auto totals = capTotals(proc->output());
  ASSERT_EQ(3u, totals.size());
  for (const auto& t : totals) {
    EXPECT_EQ(4ull * 1048576, t.second);
    EXPECT_GT(t.first, t.second);
    EXPECT_LE(t.first, t.second + 65560) << "closed when the cap was passed, not later";
  }

  // What the kernel still holds for them drains once they read again, then
  // the close shows.
  for (auto& s : silent) s->pauseReading(false);
  for (auto& s : silent) EXPECT_TRUE(s->waitClosed(Millis(20000)));
  EXPECT_LT(silentLines.load(), 3 * flood);
  EXPECT_TRUE(reader.connected());
}
