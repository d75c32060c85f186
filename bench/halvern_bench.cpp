// Benchmark of the relay server over loopback. One information-server
// simulator sends chat lines of one zone, which the relay hands to every GM
// session watching that zone. It prints:
//   (a) nominal load: lines paced at a fixed rate (1,000/s by default) to
//       100 sessions, p50 and p99 of the time from injection to arrival;
//   (b) saturation: lines sent as fast as a window of lines ahead of the
//       slowest session allows (large enough that latency does not bound
//       the rate): the relay's rate, a bare epoll forwarder's rate on the
//       same sessions and lines, their ratio, and the relay's CPU seconds
//       per 1,000 delivered lines (/proc/<pid>/stat);
//   (c) logins per second against MariaDB, several clients at once;
//   (d) the same fan-out through Redis pub/sub (a redis-server started here
//       on loopback without persistence, one subscriber connection per
//       session): its rate and latency, its CPU per 1,000 deliveries, and
//       the relay's ratio to it.
// Every line must reach every session exactly once. Needs the
// KESTRO_TEST_DB_* variables (scripts/bench.sh sets them).
#include <dirent.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Bytes.h"
#include "EpollForwarder.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "InfoServerSim.h"
#include "PeerSocket.h"
#include "WireCommands.h"

using halverntest::HalvernProcess;
using halverntest::Millis;
using halverntest::ServerDatabases;
using sim::Bytes;
using sim::GmClient;
namespace wire = sim::wire;
using Clock = std::chrono::steady_clock;

namespace {

const std::uint32_t ZONE = wire::zoneId(5, 1);
const std::uint32_t PROBE = 0xFFFFFFF0u;
const char* const CHANNEL = "kestro_chat";
// Offsets in the chat command: the sequence number (ordernum) and the send
// time, nanoseconds of the steady clock, inside the text.
const std::size_t SEQ_AT = 2;
const std::size_t SENT_AT = 78;
const std::size_t MIN_LINE = 86;

struct Options {
  std::uint32_t lines = 20000;     // saturation
  std::size_t sessions = 100;
  std::uint32_t window = 4000;     // saturation: lines ahead of the slowest session
  std::uint32_t nominalRate = 1000;  // lines per second
  double nominalSeconds = 3;
  int loginThreads = 8;
  double loginSeconds = 3;
  std::string log = "info";
  bool redis = true;
};

std::uint64_t nowNs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "halvern_bench: %s\n", why.c_str());
  std::exit(1);
}

// One session's view of a run over sequence numbers 0 to total-1. The
// counters are read by the sender; the latencies are written by the
// session's receive thread before it counts the line.
struct Watcher {
  explicit Watcher(std::uint32_t total) : latencyUs(total, UNSEEN) {}
  static constexpr std::uint32_t UNSEEN = 0xFFFFFFFFu;
  std::atomic<std::uint32_t> delivered{0};
  std::atomic<std::uint32_t> probes{0};
  std::atomic<std::uint64_t> duplicates{0};
  std::vector<std::uint32_t> latencyUs;

  void onLine(const std::uint8_t* data, std::size_t n, Clock::time_point at) {
    if (n < MIN_LINE || data[0] != 128 || data[1] != 1) return;
    std::uint32_t seq;
    std::memcpy(&seq, data + SEQ_AT, sizeof(seq));
    if (seq == PROBE) {
      ++probes;
      return;
    }
    if (seq >= latencyUs.size()) return;
    if (latencyUs[seq] != UNSEEN) {
      ++duplicates;
      return;
    }
    std::uint64_t sent;
    std::memcpy(&sent, data + SENT_AT, sizeof(sent));
    const std::uint64_t t = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
    latencyUs[seq] = static_cast<std::uint32_t>(t > sent ? (t - sent) / 1000 : 0);
    delivered.fetch_add(1, std::memory_order_release);
  }
};
typedef std::vector<std::unique_ptr<Watcher>> Watchers;

struct Fanout {
  double linesPerSec = 0;
  std::uint64_t delivered = 0;
  std::uint64_t lost = 0;
  std::uint64_t duplicates = 0;
  double p50ms = 0;
  double p99ms = 0;
  double cpuPer1000 = 0;  // of the process measured, per 1,000 deliveries
};

// Utime + stime of a process, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::string::size_type close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(all.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The Halvern started by this process (HalvernProcess execs it in a child).
pid_t halvernPid() {
  DIR* d = ::opendir("/proc");
  if (!d) return -1;
  pid_t found = -1;
  while (dirent* e = ::readdir(d)) {
    const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
    if (p <= 0) continue;
    std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string::size_type open = all.find('('), close = all.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (all.substr(open + 1, close - open - 1) != "Halvern") continue;
    std::istringstream in(all.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    in >> state >> ppid;
    if (ppid == ::getpid()) found = p;
  }
  ::closedir(d);
  return found;
}

Bytes chatLine() {
  wire::ChatLine line;
  line.zone = ZONE;
  line.userName = "bench_player";
  line.channel = 1;
  line.content = "benchmark line benchmark line benchmark line";
  line.server = "S1";
  Bytes cmd = wire::chat(line);
  if (cmd.size() < MIN_LINE) fail("the chat command is shorter than the benchmark's stamp");
  return cmd;
}

// Sends probe lines until every session has one: all of them watch.
void awaitWatching(const std::function<void(const Bytes&)>& send, Watchers& watchers) {
  Bytes cmd = chatLine();
  sim::putU32(cmd, SEQ_AT, PROBE);
  const auto end = Clock::now() + std::chrono::seconds(15);
  for (;;) {
    bool all = true;
    for (auto& w : watchers) all = all && w->probes.load() > 0;
    if (all) break;
    if (Clock::now() > end) fail("not every session receives the zone's chat");
    send(cmd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Sends lines first..first+count-1 and waits for every session to have
// them (or for the deliveries to stall). intervalNs 0: as fast as the window
// allows; otherwise one line per interval on a fixed schedule. cpuPid, when
// positive, is the process whose CPU time is counted.
Fanout runPhase(const std::function<void(const Bytes&)>& send, Watchers& watchers, std::uint32_t first,
                std::uint32_t count, std::uint32_t window, std::uint64_t intervalNs, pid_t cpuPid) {
  Bytes cmd = chatLine();
  auto slowest = [&] {
    std::uint32_t m = UINT32_MAX;
    for (auto& w : watchers) m = std::min(m, w->delivered.load(std::memory_order_acquire));
    return m;
  };
  auto total = [&] {
    std::uint64_t t = 0;
    for (auto& w : watchers) t += w->delivered.load(std::memory_order_acquire);
    return t;
  };
  const std::uint64_t base = total();
  const double cpu0 = cpuPid > 0 ? cpuSeconds(cpuPid) : 0;
  const auto t0 = Clock::now();
  for (std::uint32_t k = 0; k < count; ++k) {
    if (intervalNs) std::this_thread::sleep_until(t0 + std::chrono::nanoseconds(intervalNs * k));
    while (first + k - slowest() >= window) std::this_thread::sleep_for(std::chrono::microseconds(50));
    sim::putU32(cmd, SEQ_AT, first + k);
    sim::putU64(cmd, SENT_AT, nowNs());
    send(cmd);
  }
  const std::uint64_t want = base + static_cast<std::uint64_t>(count) * watchers.size();
  std::uint64_t last = total();
  auto lastProgress = Clock::now();
  while (last < want && Clock::now() - lastProgress < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::uint64_t t = total();
    if (t != last) {
      last = t;
      lastProgress = Clock::now();
    }
  }
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();

  Fanout f;
  f.delivered = last - base;
  f.lost = want - last;
  f.linesPerSec = count / secs;
  if (cpuPid > 0 && f.delivered) f.cpuPer1000 = (cpuSeconds(cpuPid) - cpu0) / (static_cast<double>(f.delivered) / 1000.0);
  std::vector<std::uint32_t> lat;
  lat.reserve(want - base);
  for (auto& w : watchers) {
    f.duplicates += w->duplicates.load();
    for (std::uint32_t q = first; q < first + count; ++q)
      if (w->latencyUs[q] != Watcher::UNSEEN) lat.push_back(w->latencyUs[q]);
  }
  if (!lat.empty()) {
    auto pct = [&](double p) {
      const std::size_t k = std::min(lat.size() - 1, static_cast<std::size_t>(p * static_cast<double>(lat.size())));
      std::nth_element(lat.begin(), lat.begin() + static_cast<std::ptrdiff_t>(k), lat.end());
      return lat[k] / 1000.0;
    };
    f.p50ms = pct(0.50);
    f.p99ms = pct(0.99);
  }
  return f;
}

// The two phases on one set of sessions: nominal (when asked) then
// saturation, over consecutive sequence numbers.
struct Phases {
  Fanout nominal;
  Fanout saturation;
};

std::uint32_t nominalLines(const Options& o) {
  return static_cast<std::uint32_t>(o.nominalRate * o.nominalSeconds);
}

Phases runPhases(const std::function<void(const Bytes&)>& send, Watchers& watchers, const Options& o, bool nominal,
                 pid_t cpuPid) {
  awaitWatching(send, watchers);
  Phases p;
  std::uint32_t first = 0;
  if (nominal) {
    const std::uint32_t n = nominalLines(o);
    p.nominal = runPhase(send, watchers, 0, n, o.window, 1000000000ull / o.nominalRate, -1);
    first = n;
  }
  p.saturation = runPhase(send, watchers, first, o.lines, o.window, 0, cpuPid);
  return p;
}

Watchers makeWatchers(const Options& o) {
  Watchers w;
  for (std::size_t i = 0; i < o.sessions; ++i) w.push_back(std::make_unique<Watcher>(nominalLines(o) + o.lines));
  return w;
}

// Sessions of the fan-out, connected to a port; logged in and watching the
// zone when login is set.
std::vector<std::unique_ptr<GmClient>> openSessions(std::uint16_t port, bool login, Watchers& watchers) {
  std::vector<std::unique_ptr<GmClient>> sessions;
  for (auto& w : watchers) {
    GmClient::Options co;
    co.port = port;
    co.recordLimit = 16;
    auto c = std::make_unique<GmClient>(co);
    Watcher* wp = w.get();
    c->setListener([wp](const sim::Received& r) { wp->onLine(r.bytes.data(), r.bytes.size(), r.at); });
    std::string err;
    if (!c->connect(&err)) fail("session connect: " + err);
    if (login) {
      const GmClient::LoginResult r = c->login("kestro_gm", "kestro_pass", 5);
      if (!r.answered || r.ret != 1) fail("session login failed");
      c->send(wire::requestChat());
      c->send(wire::watchZone(ZONE, "kestro_gm"));
    }
    sessions.push_back(std::move(c));
  }
  return sessions;
}

double loginsPerSecond(std::uint16_t port, const Options& o, std::uint64_t& failed) {
  std::atomic<std::uint64_t> ok{0}, bad{0};
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.loginSeconds));
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < o.loginThreads; ++i)
    threads.emplace_back([&] {
      while (Clock::now() < end) {
        GmClient::Options co;
        co.port = port;
        GmClient c(co);
        if (c.connect() && c.login("kestro_gm", "kestro_pass", 5).ret == 1)
          ++ok;
        else
          ++bad;
        c.close();
      }
    });
  for (auto& t : threads) t.join();
  failed = bad.load();
  return static_cast<double>(ok.load()) / std::chrono::duration<double>(Clock::now() - t0).count();
}

// A redis-server of its own on a free loopback port, without persistence;
// stopped on destruction.
class RedisServer {
 public:
  bool start(std::string* err) {
    sim::Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      *err = "no free port";
      return false;
    }
    port_ = ntohs(a.sin_port);
    probe.reset();
    const std::string port = std::to_string(port_);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execlp("redis-server", "redis-server", "--bind", "127.0.0.1", "--port", port.c_str(), "--save", "",
               "--appendonly", "no", "--daemonize", "no", "--loglevel", "warning", "--dir", "/tmp",
               static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    if (pid_ < 0) {
      *err = "fork failed";
      return false;
    }
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      redisContext* c = redisConnect("127.0.0.1", port_);
      const bool up = c && !c->err;
      if (c) redisFree(c);
      if (up) return true;
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        *err = "redis-server ended at start (is it installed?)";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *err = "redis-server did not answer";
    return false;
  }
  ~RedisServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// One subscriber connection and the thread that reads its messages.
class RedisSubscriber {
 public:
  RedisSubscriber(std::uint16_t port, Watcher* w) : watcher_(w) {
    ctx_ = redisConnect("127.0.0.1", port);
    if (!ctx_ || ctx_->err) fail("redis subscriber: cannot connect");
    redisReply* r = static_cast<redisReply*>(redisCommand(ctx_, "SUBSCRIBE %s", CHANNEL));
    if (!r) fail("redis subscriber: SUBSCRIBE failed");
    freeReplyObject(r);
    thread_ = std::thread([this] { run(); });
  }
  ~RedisSubscriber() {
    ::shutdown(ctx_->fd, SHUT_RDWR);
    thread_.join();
    redisFree(ctx_);
  }

 private:
  void run() {
    void* reply = nullptr;
    while (redisGetReply(ctx_, &reply) == REDIS_OK) {
      const redisReply* r = static_cast<const redisReply*>(reply);
      if (r && r->type == REDIS_REPLY_ARRAY && r->elements == 3 && r->element[2]->type == REDIS_REPLY_STRING)
        watcher_->onLine(reinterpret_cast<const std::uint8_t*>(r->element[2]->str),
                         static_cast<std::size_t>(r->element[2]->len), Clock::now());
      freeReplyObject(reply);
    }
  }

  Watcher* watcher_;  // not owned
  redisContext* ctx_ = nullptr;
  std::thread thread_;
};

// Publishes without waiting for each answer: a thread reads the answers
// off the socket and drops them.
class RedisPublisher {
 public:
  explicit RedisPublisher(std::uint16_t port) {
    ctx_ = redisConnect("127.0.0.1", port);
    if (!ctx_ || ctx_->err) fail("redis publisher: cannot connect");
    drain_ = std::thread([this] {
      char buf[65536];
      while (::recv(ctx_->fd, buf, sizeof(buf), 0) > 0) {
      }
    });
  }
  ~RedisPublisher() {
    ::shutdown(ctx_->fd, SHUT_RDWR);
    drain_.join();
    redisFree(ctx_);
  }
  void publish(const Bytes& b) {
    redisAppendCommand(ctx_, "PUBLISH %s %b", CHANNEL, b.data(), b.size());
    int done = 0;
    while (!done)
      if (redisBufferWrite(ctx_, &done) != REDIS_OK) fail("redis publisher: write failed");
  }

 private:
  redisContext* ctx_ = nullptr;
  std::thread drain_;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value of " + a);
      return argv[++i];
    };
    if (a == "--lines") o.lines = static_cast<std::uint32_t>(std::stoul(next()));
    else if (a == "--sessions") o.sessions = std::stoul(next());
    else if (a == "--window") o.window = static_cast<std::uint32_t>(std::stoul(next()));
    else if (a == "--nominal-rate") o.nominalRate = static_cast<std::uint32_t>(std::stoul(next()));
    else if (a == "--nominal-seconds") o.nominalSeconds = std::stod(next());
    else if (a == "--login-threads") o.loginThreads = std::stoi(next());
    else if (a == "--login-seconds") o.loginSeconds = std::stod(next());
    else if (a == "--log") o.log = next();
    else if (a == "--no-redis") o.redis = false;
    else {
      std::printf("usage: halvern_bench [--lines N] [--sessions N] [--window N] [--nominal-rate N]\n"
                  "                     [--nominal-seconds S] [--login-threads N] [--login-seconds S]\n"
                  "                     [--log LEVEL] [--no-redis]\n");
      std::exit(a == "--help" ? 0 : 2);
    }
  }
  if (o.lines == 0 || o.sessions == 0 || o.window == 0 || o.nominalRate == 0)
    fail("lines, sessions, window and nominal rate must be above 0");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  if (!testdb::available()) fail("KESTRO_TEST_DB_* not set (run scripts/bench.sh)");

  sim::InfoServerSim::Options so;
  so.autoAnswer = false;
  sim::InfoServerSim source(so);
  std::string err;
  if (!source.start(&err)) fail("simulator: " + err);
  auto viaSimulator = [&](const Bytes& cmd) {
    // Probes may go out before the link is up; lines may not.
    const int links = source.send(cmd);
    if (links != 1 && sim::getU32(cmd, SEQ_AT) != PROBE)
      fail("the simulator has " + std::to_string(links) + " links to send on, not one");
  };

  ServerDatabases db("bench");
  Phases relay;
  double logins = 0;
  std::uint64_t loginFailures = 0;
  {
    HalvernProcess proc;
    std::ofstream(proc.dir() + "/infoservers.xml")
        << "<?xml version=\"1.0\"?>\n<InfoServerList>\n<server ip=\"127.0.0.1\" port=\"" << source.port()
        << "\"/>\n</InfoServerList>\n";
    std::string config = proc.standardConfig(
        db, "<sendToAllInfo>0</sendToAllInfo>\n<checkGMOnline>0</checkGMOnline>\n<send_size>64</send_size>\n");
    // The server's default capacity: eight okay threads.
    const std::string::size_type cap = config.find("<threadPoolCapacity>512</threadPoolCapacity>");
    if (cap != std::string::npos) config.replace(cap, 44, "<threadPoolCapacity>2048</threadPoolCapacity>");
    const std::string::size_type at = config.find("<log>debug</log>");
    if (at != std::string::npos) config.replace(at, 16, "<log>" + o.log + "</log>");
    proc.writeConfig(config);
    if (!proc.start() || !proc.waitReady()) fail("Halvern did not start:\n" + proc.output());
    if (!source.waitForCount(128, 16, 1, Millis(15000))) fail("Halvern did not link to the simulator");
    const pid_t pid = halvernPid();
    if (pid <= 0) fail("cannot find the Halvern process");

    Watchers watchers = makeWatchers(o);
    auto sessions = openSessions(proc.kestroPort, true, watchers);
    relay = runPhases(viaSimulator, watchers, o, true, pid);
    for (auto& s : sessions) s->close();
    sessions.clear();
    logins = loginsPerSecond(proc.kestroPort, o, loginFailures);
  }  // the relay stops: its link to the simulator closes
  if (!source.waitForNoConnections(Millis(10000))) fail("the relay's link did not close");

  Phases bare;
  {
    bench::EpollForwarder fwd;
    if (!fwd.start(&err)) fail("forwarder: " + err);
    Watchers watchers = makeWatchers(o);
    auto sessions = openSessions(fwd.port(), false, watchers);
    if (!fwd.connectSource("127.0.0.1", source.port(), &err)) fail("forwarder: " + err);
    bare = runPhases(viaSimulator, watchers, o, true, -1);
    for (auto& s : sessions) s->close();
  }

  Phases redis;
  if (o.redis) {
    RedisServer server;
    if (!server.start(&err)) fail("redis: " + err);
    Watchers watchers = makeWatchers(o);
    std::vector<std::unique_ptr<RedisSubscriber>> subs;
    for (auto& w : watchers) subs.push_back(std::make_unique<RedisSubscriber>(server.port(), w.get()));
    RedisPublisher pub(server.port());
    redis = runPhases([&](const Bytes& b) { pub.publish(b); }, watchers, o, true, server.pid());
    subs.clear();
  }

  const unsigned cores = std::thread::hardware_concurrency();
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("halvern_bench: %u cores, %zu sessions, nominal %u lines/s for %.0f s, saturation %u lines (window %u)\n",
              cores, o.sessions, o.nominalRate, o.nominalSeconds, o.lines, o.window);
  std::printf("  (a) nominal:    relay p50 %.2f ms, p99 %.2f ms (forwarder p50 %.2f ms, p99 %.2f ms)\n",
              relay.nominal.p50ms, relay.nominal.p99ms, bare.nominal.p50ms, bare.nominal.p99ms);
  std::printf("  (b) saturation: relay %.0f lines/s (%.0f deliveries/s), %.4f CPU s per 1000 delivered; "
              "forwarder %.0f lines/s; relay/forwarder %.3f\n",
              relay.saturation.linesPerSec, relay.saturation.linesPerSec * static_cast<double>(o.sessions),
              relay.saturation.cpuPer1000, bare.saturation.linesPerSec,
              ratio(relay.saturation.linesPerSec, bare.saturation.linesPerSec));
  std::printf("  (c) logins:     %.0f/s (%llu failed)\n", logins, static_cast<unsigned long long>(loginFailures));
  if (o.redis)
    std::printf("  (d) redis:      %.0f lines/s, nominal p50 %.2f ms, p99 %.2f ms, %.4f server CPU s per 1000 "
                "deliveries; relay/redis %.3f\n",
                redis.saturation.linesPerSec, redis.nominal.p50ms, redis.nominal.p99ms, redis.saturation.cpuPer1000,
                ratio(relay.saturation.linesPerSec, redis.saturation.linesPerSec));
  const std::uint64_t relayBad = relay.nominal.lost + relay.nominal.duplicates + relay.saturation.lost +
                                 relay.saturation.duplicates;
  std::printf("  lost or duplicated: relay %llu, forwarder %llu, redis %llu\n",
              static_cast<unsigned long long>(relayBad),
              static_cast<unsigned long long>(bare.nominal.lost + bare.nominal.duplicates + bare.saturation.lost +
                                              bare.saturation.duplicates),
              static_cast<unsigned long long>(redis.nominal.lost + redis.nominal.duplicates + redis.saturation.lost +
                                              redis.saturation.duplicates));
  return relayBad == 0 ? 0 : 1;
}
