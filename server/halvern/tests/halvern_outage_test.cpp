// The relay through a database outage, against a MariaDB of the test's own
// that is stopped, frozen (SIGSTOP) and started again, with one simulated
// information server and scripted GM clients:
//   - a GM who left while the database was away logs in again once it is
//     back, and a second login while the first session lives is still refused;
//   - a punishment given while the database is away reaches the punishment
//     log once it is back, exactly once and in order; records still kept when
//     the relay stops, or past the bound, are in its log file whole;
//   - every log query is answered within a second while the database is
//     away, and a notice that cannot be stored is refused at error level.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "InfoServerSim.h"
#include "PrivateMariadb.h"
#include "RelaySuite.h"
#include "TestDb.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;

namespace {

using sim::kWait;
const std::uint32_t kZone = sim::wire::zoneId(5, 1);
const char* const kPrefix = "outage_";

#if defined(__SANITIZE_THREAD__)
// The relay runs several times slower under the thread sanitizer.
const Millis kAnswerBound(3000);
#else
const Millis kAnswerBound(1000);
#endif

std::string gbk(const std::string& utf8) { return sim::utf8ToGbk(utf8); }
std::uint32_t now() { return static_cast<std::uint32_t>(::time(nullptr)); }

std::string today() {
  const time_t t = ::time(nullptr);
  struct tm tv;
  char text[16];
  localtime_r(&t, &tv);
  strftime(text, sizeof(text), "%Y%m%d", &tv);
  return text;
}

// 128/4, 286 bytes.
Bytes punish(const std::string& user, const std::string& reason) {
  Bytes b = sim::wire::command(128, 4, 286);
  sim::putU32(b, 6, kZone);
  sim::putText(b, 10, 32, user);
  sim::putText(b, 42, 32, gbk("国家"));
  sim::putText(b, 74, 32, gbk("一区"));
  sim::putText(b, 106, 32, "kestro_gm");
  sim::putText(b, 138, 128, reason);
  sim::putU16(b, 266, 2);
  sim::putU32(b, 268, 600);
  sim::putU16(b, 272, 7);
  sim::putU64(b, 274, 99);
  sim::putU32(b, 282, now());
  return b;
}

// A 270-byte log query of family 129 with the empty filter.
Bytes logQuery(std::uint8_t para, std::uint32_t start, std::uint32_t end) {
  Bytes b = sim::wire::command(129, para, 270);
  sim::putU32(b, 6, start);
  sim::putU32(b, 10, end);
  return b;
}

// 128/5, an ordinary notice of 326 bytes.
Bytes notice(std::uint32_t id, const std::string& content) {
  Bytes b = sim::wire::command(128, 5, 326);
  sim::putU32(b, 6, kZone);
  sim::putU32(b, 10, 3);
  sim::putText(b, 14, 256, content);
  sim::putU32(b, 270, 3);
  sim::putU32(b, 274, 5);
  sim::putText(b, 278, 32, "notice_gm");
  sim::putU32(b, 310, id);
  sim::putU32(b, 314, 9);
  sim::putU32(b, 318, now() + 3600);
  sim::putU32(b, 322, now() + 7200);
  return b;
}

// 128/21 of 327 bytes: type 0 important, 1 shutdown.
Bytes important(std::uint32_t id, const std::string& content, std::uint8_t type) {
  Bytes b = sim::wire::command(128, 21, 327);
  sim::putU32(b, 6, kZone);
  sim::putU32(b, 10, 2);
  sim::putText(b, 14, 256, content);
  sim::putU32(b, 270, now());
  sim::putU32(b, 274, 1);
  sim::putText(b, 278, 32, "notice_gm");
  sim::putU32(b, 310, id);
  sim::putU32(b, 314, 4);
  sim::putU32(b, 318, 30);
  sim::putU8(b, 322, type);
  sim::putU32(b, 323, now() + 600);
  return b;
}

// The lines of text whose bytes contain every one of parts.
std::vector<std::string> linesWith(const std::string& text, const std::vector<std::string>& parts) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    bool all = true;
    for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
    if (all) found.push_back(line);
    at = end + 1;
  }
  return found;
}

// Every log file the relay wrote in its folder (one per hour; halvern.log
// is a link to the current one), read together.
std::string logFiles(const std::string& dir) {
  std::string all;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      struct stat st;
      if (name.rfind("halvern.log", 0) == 0 && ::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        all += testdb::readFile(dir + "/" + name);
    }
    ::closedir(d);
  }
  return all;
}

class HalvernOutage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new PrivateMariadb();
    ready = db->install() && db->start() && db->load(kPrefix);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(ready) << db->logs(); }
  void TearDown() override {
    // The next test finds the database up.
    db->thaw();
    if (!db->up()) {
      EXPECT_TRUE(db->start()) << db->logs();
    }
  }

  // The relay on the private databases with one information server, linked.
  void startRelay(const std::string& extra, bool logFile = false) {
    sim::InfoServerSim::Options so;
    so.autoAnswer = false;
    info = std::make_unique<sim::InfoServerSim>(so);
    ASSERT_TRUE(info->start());
    proc = std::make_unique<HalvernProcess>();
    std::ofstream(proc->dir() + "/infoservers.xml") << infoServerList({info->port()});
    std::string more = extra;
    if (logFile) more += "<logfilename>" + proc->dir() + "/halvern.log</logfilename>\n";
    proc->writeConfig(db->relayConfig(*proc, kPrefix, more));
    // Without -f "": the configuration's log file holds.
    ASSERT_TRUE(proc->start(logFile ? "" : "-f \"\""));
    ASSERT_TRUE(proc->waitReady()) << proc->output();
    ASSERT_TRUE(info->waitForCount(128, 16, 1, Millis(15000))) << proc->output();
  }

  std::unique_ptr<GmClient> client(const std::string& address = "127.0.0.1") {
    GmClient::Options o;
    o.port = proc->kestroPort;
    o.bindAddress = address;
    auto c = std::make_unique<GmClient>(o);
    EXPECT_TRUE(c->connect());
    return c;
  }

  std::unique_ptr<GmClient> loggedIn(const std::string& address = "127.0.0.1") {
    auto c = client(address);
    const GmClient::LoginResult r = c->login("kestro_gm", "kestro_pass", 5);
    EXPECT_TRUE(r.answered && r.ret == 1) << "ret " << int(r.ret) << "\n" << proc->output();
    lastUid = r.uid;
    return c;
  }

  std::uint32_t lastUid = 0;  // of the last loggedIn()

  // A command the relay answers without its database: the ones before it were handled.
  static bool sync(GmClient& c) {
    c.recorder().clear();
    return c.send(sim::wire::zoneList(5)) && c.waitFor(129, 104, kWait).has_value();
  }

  // The punishments of the last hour of players named user in 129/115's answer.
  std::size_t punishedInLog(GmClient& c, const std::string& user, std::vector<std::string>* order = nullptr) {
    c.recorder().clear();
    EXPECT_TRUE(c.send(logQuery(115, now() - 3600, now() + 60)));
    EXPECT_TRUE(c.send(sim::wire::zoneList(5)));
    EXPECT_TRUE(c.waitFor(129, 104, kWait).has_value());
    std::size_t n = 0;
    for (const sim::Received& r : c.recorder().matching(129, 116)) {
      const std::uint32_t rows = sim::getU32(r.bytes, 6);
      for (std::uint32_t i = 0; i < rows && 10 + (i + 1) * 526 <= r.bytes.size(); ++i) {
        const std::string name = sim::getText(r.bytes, 10 + i * 526, 32);
        if (order) order->push_back(name);
        if (name == user) ++n;
      }
    }
    return n;
  }

  std::string gmValue(const std::string& sql) { return db->value(std::string(kPrefix) + "gm", sql); }
  std::string privValue(const std::string& sql) { return db->value(std::string(kPrefix) + "priv", sql); }

  static PrivateMariadb* db;
  static bool ready;
  std::unique_ptr<sim::InfoServerSim> info;
  std::unique_ptr<HalvernProcess> proc;  // stopped before the simulator
};

PrivateMariadb* HalvernOutage::db = nullptr;
bool HalvernOutage::ready = false;

}  // namespace

// Log in, stop the database, disconnect, start it, log in again:
// accepted. The online row the GM left is deleted once the database is back,
// without waiting for a login (another relay server would refuse the GM
// until then); a second login while the first session is live is refused.
TEST_F(HalvernOutage, AGmWhoLeftWhileTheDatabaseWasAwayLogsInAgain) {
  startRelay("<checkGMOnline>1</checkGMOnline>\n");
  const std::string rows = "SELECT COUNT(*) FROM gm_logininfo WHERE name = 'kestro_gm' AND game_type = 5";
  {
    auto first = loggedIn();
    ASSERT_EQ(privValue(rows), "1");
    // Another address: no companion, the duplicate check holds.
    auto other = client("127.0.0.2");
    EXPECT_EQ(other->login("kestro_gm", "kestro_pass", 5).ret, 3);

    db->stop();
    first->close();
    EXPECT_TRUE(waitUntil([&] { return proc->outputHas(gbk("清除gm_logininfo记录失败")); }, kWait)) << proc->output();
  }
  ASSERT_EQ(privValue(rows).rfind("ERROR", 0), 0u);  // still away
  ASSERT_TRUE(db->start()) << db->logs();
  // The check thread deletes the row once the pool answers again.
  EXPECT_TRUE(waitUntil([&] { return privValue(rows) == "0"; }, Millis(10000))) << proc->output();

  auto again = client("127.0.0.2");
  const GmClient::LoginResult r = again->login("kestro_gm", "kestro_pass", 5);
  EXPECT_TRUE(r.answered);
  EXPECT_EQ(r.ret, 1) << proc->output();
  EXPECT_EQ(privValue(rows), "1");
  // The first session of this login is live: a second one is refused.
  auto second = client("127.0.0.3");
  EXPECT_EQ(second->login("kestro_gm", "kestro_pass", 5).ret, 3);
  again->close();
  EXPECT_TRUE(waitUntil([&] { return privValue(rows) == "0"; }, kWait));
  ASSERT_TRUE(proc->running());
}

// The same lock-out met at the login itself: a row of this relay whose GM
// has no session here (left by a delete that never ran) does not refuse the
// login, and is replaced by the new session's row. A row of another relay
// still refuses it.
TEST_F(HalvernOutage, ARowOfThisRelayWithoutALiveSessionDoesNotRefuseALogin) {
  startRelay("<checkGMOnline>1</checkGMOnline>\n");
  const std::string rows = "SELECT COUNT(*) FROM gm_logininfo WHERE name = 'kestro_gm' AND game_type = 5";
  std::string ip, port;
  {
    auto first = loggedIn();
    ip = privValue("SELECT server_ip FROM gm_logininfo WHERE name = 'kestro_gm'");
    port = privValue("SELECT server_port FROM gm_logininfo WHERE name = 'kestro_gm'");
    ASSERT_FALSE(port.empty());
  }
  ASSERT_TRUE(waitUntil([&] { return privValue(rows) == "0"; }, kWait));
  ASSERT_EQ(privValue("INSERT INTO gm_logininfo (name, game_type, server_ip, server_port) VALUES ('kestro_gm', 5, '" +
                      ip + "', " + port + ")"),
            "");
  auto c = client("127.0.0.2");
  EXPECT_EQ(c->login("kestro_gm", "kestro_pass", 5).ret, 1) << proc->output();
  EXPECT_EQ(privValue(rows), "1");
  c->close();
  ASSERT_TRUE(waitUntil([&] { return privValue(rows) == "0"; }, kWait));

  // Another relay server's row.
  ASSERT_EQ(privValue("INSERT INTO gm_logininfo (name, game_type, server_ip, server_port) VALUES ('kestro_gm', 5, "
                      "'10.9.9.9', 9904)"),
            "");
  auto d = client("127.0.0.2");
  EXPECT_EQ(d->login("kestro_gm", "kestro_pass", 5).ret, 3);
  ASSERT_EQ(privValue("DELETE FROM gm_logininfo"), "");
}

// Punishments given while the database is stopped, and while it is
// frozen, reach the game at once and the punishment log once the database is
// back: each exactly once, in the order given.
TEST_F(HalvernOutage, APunishmentGivenWhileTheDatabaseIsAwayIsRecordedOnceItIsBack) {
  startRelay("<checkGMOnline>0</checkGMOnline>\n");
  auto c = loggedIn();
  ASSERT_TRUE(c->send(punish("before_outage", "r0")));
  ASSERT_TRUE(sync(*c)) << proc->output();

  db->stop();
  ASSERT_TRUE(c->send(punish("outage_first", "r1")));
  ASSERT_TRUE(c->send(punish("outage_second", "r2")));
  ASSERT_TRUE(info->waitForCount(128, 4, 3, kWait)) << "the punishments did not reach the game";
  ASSERT_TRUE(sync(*c)) << proc->output();
  // Kept, with the player and the GM named.
  const std::vector<std::string> kept = linesWith(proc->output(), {"ERROR", gbk("记录暂存"), "outage_first", "kestro_gm"});
  EXPECT_EQ(kept.size(), 1u) << proc->output();
  // Answered meanwhile, with nothing.
  EXPECT_EQ(punishedInLog(*c, "outage_first"), 0u);

  ASSERT_TRUE(db->start()) << db->logs();
  EXPECT_TRUE(waitUntil([&] { return punishedInLog(*c, "outage_second") == 1; }, Millis(15000))) << proc->output();
  std::vector<std::string> order;
  EXPECT_EQ(punishedInLog(*c, "outage_first", &order), 1u);
  EXPECT_EQ(punishedInLog(*c, "before_outage"), 1u);
  std::vector<std::string> ours;
  for (const std::string& n : order)
    if (n.rfind("outage_", 0) == 0 || n == "before_outage") ours.push_back(n);
  EXPECT_EQ(ours, (std::vector<std::string>{"before_outage", "outage_first", "outage_second"}));

  // Frozen: the punishment goes out at once, and is written after the thaw.
  db->freeze();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(c->send(punish("outage_frozen", "r3")));
  ASSERT_TRUE(info->waitForCount(128, 4, 4, kWait));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kAnswerBound);
  ASSERT_TRUE(sync(*c)) << proc->output();
  db->thaw();
  EXPECT_TRUE(waitUntil([&] { return punishedInLog(*c, "outage_frozen") == 1; }, Millis(15000))) << proc->output();

  // Given after the recovery: written at once, nothing written twice.
  ASSERT_TRUE(c->send(punish("after_outage", "r4")));
  ASSERT_TRUE(sync(*c)) << proc->output();
  ::usleep(1500000);  // two passes of the check thread
  for (const char* who : {"before_outage", "outage_first", "outage_second", "outage_frozen", "after_outage"})
    EXPECT_EQ(punishedInLog(*c, who), 1u) << who;
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM kestroPunish" + today() + " WHERE username LIKE 'outage%'"), "3");
  EXPECT_EQ(linesWith(proc->output(), {gbk("暂存记录已写入数据库"), "outage_first"}).size(), 1u);
}

// With pendingRecords 2 a third punishment
// is not kept but logged whole at error level; the relay stopped before the
// database is back writes the two kept into its log file, whole. An
// immediate shutdown notice that went out is kept the same way.
TEST_F(HalvernOutage, RecordsKeptWhenTheRelayStopsArePutInItsLogWhole) {
  startRelay("<checkGMOnline>0</checkGMOnline>\n<pendingRecords>3</pendingRecords>\n<shutdown_delay>0</shutdown_delay>\n",
             true);
  auto c = loggedIn();
  db->stop();
  ASSERT_TRUE(c->send(punish("kept_one", gbk("刷屏"))));
  ASSERT_TRUE(c->send(important(7301, "shutting down", 1)));
  ASSERT_TRUE(c->send(punish("kept_two", "reason two")));
  ASSERT_TRUE(c->send(punish("over_bound", "reason three")));
  ASSERT_TRUE(info->waitForCount(128, 4, 3, kWait));
  ASSERT_TRUE(info->waitForCount(128, 21, 1, kWait));
  ASSERT_TRUE(sync(*c)) << proc->output();
  c->close();

  ASSERT_TRUE(proc->signal(SIGTERM));
  EXPECT_EQ(proc->waitExit(Millis(20000)), 0) << proc->output();
  const std::string log = logFiles(proc->dir());
  // Past the bound: logged whole at once.
  const auto over = linesWith(log, {"ERROR", gbk("上限"), "over_bound", "kestro_gm", "reason three", "operation=2",
                                    "delay=600"});
  EXPECT_EQ(over.size(), 1u) << log;
  // Still kept at the stop: every field of each record.
  const auto one = linesWith(log, {"ERROR", gbk("停止"), "kept_one", gbk("国家"), gbk("一区"), "kestro_gm", gbk("刷屏"),
                                   "operation=2", "delay=600", "kestroPunish" + today()});
  EXPECT_EQ(one.size(), 1u) << log;
  EXPECT_EQ(linesWith(log, {"ERROR", gbk("停止"), "kept_two", "reason two"}).size(), 1u) << log;
  EXPECT_EQ(linesWith(log, {"ERROR", gbk("停止"), "id=7301", "level=1", "notice_gm", "shutting down"}).size(), 1u)
      << log;
  EXPECT_TRUE(linesWith(log, {"over_bound", gbk("停止")}).empty());
  // Nothing of it was written meanwhile, nor ever twice.
  ASSERT_TRUE(db->start());
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM kestroPunish" + today() + " WHERE username LIKE 'kept_%'"), "0");
}

// While the database is stopped, and while it is frozen, every log
// query is answered within a second with no rows, and a notice that cannot
// be stored is refused at error level, naming the GM and the notice. A
// shutdown notice that went out is kept and stored once the database is back.
TEST_F(HalvernOutage, QueriesAreAnsweredAndRefusedNoticesLoggedWhileTheDatabaseIsAway) {
  startRelay("<checkGMOnline>0</checkGMOnline>\n<shutdown_delay>0</shutdown_delay>\n");
  auto c = loggedIn();
  struct Query {
    Bytes cmd;
    int para;        // of the reply
    int family;      // of the reply
    std::size_t emptySize;
  };
  Bytes queue = sim::wire::command(132, 22, 306);
  sim::putU32(queue, 6, 4711);
  sim::putText(queue, 10, 32, "cs_gm");
  sim::putU32(queue, 42, now() - 60);
  sim::putU32(queue, 46, now());
  Bytes templateQuery = sim::wire::command(129, 121, 10);
  sim::putU32(templateQuery, 6, lastUid);
  Bytes chat = sim::wire::command(132, 24, 50);
  sim::putU32(chat, 6, 4712);
  sim::putText(chat, 10, 32, "cs_gm");
  sim::putU32(chat, 42, 555);
  sim::putU32(chat, 46, now());
  const std::vector<Query> queries = {
      {logQuery(113, now() - 60, now()), 114, 129, 10}, {logQuery(115, now() - 60, now()), 116, 129, 10},
      {logQuery(117, 0, 2147483647), 118, 129, 10},     {logQuery(146, now() - 60, now()), 147, 129, 10},
      {logQuery(150, now() - 60, now()), 151, 129, 10}, {logQuery(157, now() - 60, now()), 158, 129, 10},
      {logQuery(159, now() - 60, now()), 160, 129, 10}, {queue, 23, 132, 46},
      {chat, 25, 132, 50},
      // The GM's templates and settings: the empty hot-key list ends them.
      {templateQuery, 126, 129, 10},
  };
  auto askAll = [&](const char* phase) {
    for (const Query& q : queries) {
      c->recorder().clear();
      const auto t0 = std::chrono::steady_clock::now();
      ASSERT_TRUE(c->send(q.cmd));
      const auto reply = c->waitFor(q.family, q.para, Millis(5000));
      ASSERT_TRUE(reply.has_value()) << phase << ": no answer to " << q.family << "/" << q.para - 1 << "\n"
                                     << proc->output();
      EXPECT_LT(std::chrono::steady_clock::now() - t0, kAnswerBound) << phase << ": " << q.family << "/" << q.para - 1;
      EXPECT_EQ(reply->bytes.size(), q.emptySize) << phase << ": " << q.family << "/" << q.para - 1;
    }
  };

  db->stop();
  askAll("stopped");
  // An ordinary and an important notice: refused, at error level.
  ASSERT_TRUE(c->send(notice(7101, "planned notice")));
  ASSERT_TRUE(c->send(important(7102, "important notice", 0)));
  // A shutdown notice sent at once: it reached the game, it is kept.
  ASSERT_TRUE(c->send(important(7103, "shutdown notice", 1)));
  ASSERT_TRUE(info->waitForCount(128, 21, 1, kWait));
  ASSERT_TRUE(sync(*c)) << proc->output();
  EXPECT_EQ(linesWith(proc->output(), {"ERROR", gbk("公告未能存储"), "id=7101", "notice_gm", "planned notice"}).size(), 1u)
      << proc->output();
  EXPECT_EQ(linesWith(proc->output(), {"ERROR", gbk("公告未能存储"), "id=7102", "notice_gm"}).size(), 1u);
  EXPECT_TRUE(linesWith(proc->output(), {gbk("公告未能存储"), "id=7103"}).empty());

  ASSERT_TRUE(db->start()) << db->logs();
  EXPECT_TRUE(waitUntil([&] { return gmValue("SELECT COUNT(*) FROM BroadCastRule WHERE id = 7103") == "1"; },
                        Millis(15000)))
      << proc->output();
  EXPECT_EQ(gmValue("SELECT optime FROM BroadCastRule WHERE id = 7103"), "1");
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM BroadCastRule WHERE id IN (7101, 7102)"), "0");
  // Back: the notice query finds the rule.
  c->recorder().clear();
  ASSERT_TRUE(c->send(logQuery(117, 0, 2147483647)));
  const auto back = c->waitFor(129, 118, kWait);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(sim::getU32(back->bytes, 6), 1u);

  db->freeze();
  askAll("frozen");
  ASSERT_TRUE(c->send(notice(7104, "frozen notice")));
  ASSERT_TRUE(sync(*c)) << proc->output();
  EXPECT_EQ(linesWith(proc->output(), {"ERROR", gbk("公告未能存储"), "id=7104", "notice_gm"}).size(), 1u);
  db->thaw();
  EXPECT_TRUE(waitUntil(
      [&] {
        c->recorder().clear();
        c->send(logQuery(117, 0, 2147483647));
        const auto r = c->waitFor(129, 118, Millis(2000));
        return r && sim::getU32(r->bytes, 6) == 1;
      },
      Millis(15000)));
  ASSERT_TRUE(proc->running());
}
