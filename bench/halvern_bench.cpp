// Benchmark of the relay server over loopback, printing one line of figures:
//   - chat fan-out: one information-server simulator sends chat lines of one
//     zone, which the relay hands to every GM session watching that zone;
//     lines per second taken in, lines lost (must be 0), p50 and p99 of the
//     time from injection to arrival at a session, and the relay's CPU
//     seconds per 1,000 delivered lines (/proc/<pid>/stat);
//   - logins per second against MariaDB, several clients at once;
//   - the same fan-out through a bare epoll forwarder, and the ratio of the
//     relay's rate to it.
// Lines are sent with a window: at most `window` lines ahead of the slowest
// session. Needs the KESTRO_TEST_DB_* variables (scripts/bench.sh sets them).
#include <dirent.h>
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

struct Options {
  std::uint32_t lines = 20000;
  std::size_t sessions = 100;
  std::uint32_t window = 1000;
  int loginThreads = 8;
  double loginSeconds = 3;
  std::string log = "info";
};

std::uint64_t nowNs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "halvern_bench: %s\n", why.c_str());
  std::exit(1);
}

// One GM session's view of the run. The counters are read by the sender;
// the rest is written by the session's receive thread only and read after
// the session is closed.
struct Watcher {
  explicit Watcher(std::uint32_t lines) : seen(lines, 0) { latencyUs.reserve(lines); }
  std::atomic<std::uint32_t> delivered{0};
  std::atomic<std::uint32_t> probes{0};
  std::vector<std::uint8_t> seen;
  std::vector<std::uint32_t> latencyUs;
  std::uint64_t duplicates = 0;

  void onReceived(const sim::Received& r) {
    if (!r.is(128, 1) || r.bytes.size() < 86) return;
    const std::uint32_t seq = r.ordernum();
    if (seq == PROBE) {
      ++probes;
      return;
    }
    if (seq >= seen.size()) return;
    if (seen[seq]) {
      ++duplicates;
      return;
    }
    seen[seq] = 1;
    const std::uint64_t sent = sim::getU64(r.bytes, 78);
    const std::uint64_t at = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(r.at.time_since_epoch()).count());
    latencyUs.push_back(static_cast<std::uint32_t>(at > sent ? (at - sent) / 1000 : 0));
    delivered.fetch_add(1, std::memory_order_release);
  }
};

struct Fanout {
  double linesPerSec = 0;
  std::uint64_t delivered = 0;
  std::uint64_t lost = 0;
  std::uint64_t duplicates = 0;
  double p50ms = 0;
  double p99ms = 0;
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

// Sends the lines through the simulator and waits for every session to have
// them (or for the deliveries to stall).
Fanout measure(sim::InfoServerSim& source, std::vector<std::unique_ptr<Watcher>>& watchers,
               std::vector<std::unique_ptr<GmClient>>& sessions, const Options& o) {
  wire::ChatLine line;
  line.zone = ZONE;
  line.userName = "bench_player";
  line.channel = 1;
  line.content = "benchmark line benchmark line benchmark line";
  line.server = "S1";
  Bytes cmd = wire::chat(line);

  // Every session watches the zone: a probe line reached each.
  const auto probeEnd = Clock::now() + std::chrono::seconds(15);
  for (;;) {
    bool all = true;
    for (auto& w : watchers) all = all && w->probes.load() > 0;
    if (all) break;
    if (Clock::now() > probeEnd) fail("not every session receives the zone's chat");
    sim::putU32(cmd, 2, PROBE);
    source.send(cmd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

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
  const auto t0 = Clock::now();
  for (std::uint32_t seq = 0; seq < o.lines; ++seq) {
    while (seq - slowest() >= o.window) std::this_thread::sleep_for(std::chrono::microseconds(50));
    sim::putU32(cmd, 2, seq);
    sim::putU64(cmd, 78, nowNs());
    if (source.send(cmd) != 1) fail("the simulator has no single link to send on");
  }
  const std::uint64_t want = static_cast<std::uint64_t>(o.lines) * watchers.size();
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
  for (auto& s : sessions) s->close();  // the receive threads end: the records are ours now

  Fanout f;
  std::vector<std::uint32_t> lat;
  lat.reserve(want);
  for (auto& w : watchers) {
    f.delivered += w->delivered.load();
    f.duplicates += w->duplicates;
    lat.insert(lat.end(), w->latencyUs.begin(), w->latencyUs.end());
  }
  f.lost = want - f.delivered;
  f.linesPerSec = o.lines / secs;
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

// Sessions of the fan-out, connected to a port; login when user is given.
void openSessions(std::uint16_t port, bool login, const Options& o, std::vector<std::unique_ptr<Watcher>>& watchers,
                  std::vector<std::unique_ptr<GmClient>>& sessions) {
  for (std::size_t i = 0; i < o.sessions; ++i) {
    GmClient::Options co;
    co.port = port;
    co.recordLimit = 16;
    auto w = std::make_unique<Watcher>(o.lines);
    auto c = std::make_unique<GmClient>(co);
    Watcher* wp = w.get();
    c->setListener([wp](const sim::Received& r) { wp->onReceived(r); });
    std::string err;
    if (!c->connect(&err)) fail("session connect: " + err);
    if (login) {
      const GmClient::LoginResult r = c->login("kestro_gm", "kestro_pass", 5);
      if (!r.answered || r.ret != 1) fail("session login failed");
      c->send(wire::requestChat());
      c->send(wire::watchZone(ZONE, "kestro_gm"));
    }
    watchers.push_back(std::move(w));
    sessions.push_back(std::move(c));
  }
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
    else if (a == "--login-threads") o.loginThreads = std::stoi(next());
    else if (a == "--login-seconds") o.loginSeconds = std::stod(next());
    else if (a == "--log") o.log = next();
    else {
      std::printf("usage: halvern_bench [--lines N] [--sessions N] [--window N] [--login-threads N]\n"
                  "                     [--login-seconds S] [--log LEVEL]\n");
      std::exit(a == "--help" ? 0 : 2);
    }
  }
  if (o.lines == 0 || o.sessions == 0 || o.window == 0) fail("lines, sessions and window must be above 0");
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

  ServerDatabases db("bench");
  Fanout relay;
  double cpuPer1000 = 0;
  double logins = 0;
  std::uint64_t loginFailures = 0;
  {
    HalvernProcess proc;
    std::ofstream(proc.dir() + "/infoservers.xml")
        << "<?xml version=\"1.0\"?>\n<InfoServerList>\n<server ip=\"127.0.0.1\" port=\"" << source.port()
        << "\"/>\n</InfoServerList>\n";
    std::string config = proc.standardConfig(db, "<sendToAllInfo>0</sendToAllInfo>\n<checkGMOnline>0</checkGMOnline>\n");
    const std::string::size_type at = config.find("<log>debug</log>");
    if (at != std::string::npos) config.replace(at, 16, "<log>" + o.log + "</log>");
    proc.writeConfig(config);
    if (!proc.start() || !proc.waitReady()) fail("Halvern did not start:\n" + proc.output());
    if (!source.waitForCount(128, 16, 1, Millis(15000))) fail("Halvern did not link to the simulator");
    const pid_t pid = halvernPid();
    if (pid <= 0) fail("cannot find the Halvern process");

    std::vector<std::unique_ptr<Watcher>> watchers;
    std::vector<std::unique_ptr<GmClient>> sessions;
    openSessions(proc.kestroPort, true, o, watchers, sessions);
    const double cpu0 = cpuSeconds(pid);
    relay = measure(source, watchers, sessions, o);
    const double cpu = cpuSeconds(pid) - cpu0;
    cpuPer1000 = relay.delivered ? cpu / (static_cast<double>(relay.delivered) / 1000.0) : 0;
    sessions.clear();
    logins = loginsPerSecond(proc.kestroPort, o, loginFailures);
  }  // the relay stops: its link to the simulator closes
  if (!source.waitForNoConnections(Millis(10000))) fail("the relay's link did not close");

  Fanout bare;
  {
    bench::EpollForwarder fwd;
    if (!fwd.start(&err)) fail("forwarder: " + err);
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::vector<std::unique_ptr<GmClient>> sessions;
    openSessions(fwd.port(), false, o, watchers, sessions);
    if (!fwd.connectSource("127.0.0.1", source.port(), &err)) fail("forwarder: " + err);
    bare = measure(source, watchers, sessions, o);
  }

  std::printf(
      "halvern_bench: %zu sessions, %u lines: relay %.0f lines/s (%.0f delivered/s), lost %llu, duplicated %llu, "
      "p50 %.2f ms, p99 %.2f ms, %.4f CPU s per 1000 delivered; logins %.0f/s (%llu failed); "
      "epoll forwarder %.0f lines/s, p50 %.2f ms, p99 %.2f ms, lost %llu; relay/forwarder %.3f\n",
      o.sessions, o.lines, relay.linesPerSec, relay.linesPerSec * static_cast<double>(o.sessions),
      static_cast<unsigned long long>(relay.lost), static_cast<unsigned long long>(relay.duplicates), relay.p50ms, relay.p99ms, cpuPer1000, logins,
      static_cast<unsigned long long>(loginFailures), bare.linesPerSec, bare.p50ms, bare.p99ms,
      static_cast<unsigned long long>(bare.lost + bare.duplicates),
      bare.linesPerSec > 0 ? relay.linesPerSec / bare.linesPerSec : 0.0);
  return relay.lost + relay.duplicates == 0 ? 0 : 1;
}
