// The notice thread's passes in this process, against the test MariaDB and
// an information-server simulator reached through the server's own links:
// due rules fired with their fields and counted, repeats held back, once-only
// important and shutdown notices, the second game's rules, and the purge.
// The framework clock is moved between passes; the database's clock is not,
// so a row's send_time is set back where time has to pass for the database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "Bytes.h"
#include "CheckThread.h"
#include "GMContainer.h"
#include "GMService.h"
#include "InfoClientManager.h"
#include "InfoServerSim.h"
#include "Ostrel.h"
#include "TestDb.h"
#include "WireCommands.h"
#include "zDBConnPool.h"
#include "zLogger.h"
#include "zTime.h"
#include "ScratchDir.h"

using sim::Bytes;

namespace {

using sim::kWait;

// A rule row; times are seconds from the database's now.
struct Rule {
  std::uint32_t id = 0;
  std::uint32_t level = 10;
  std::uint32_t zone = sim::wire::zoneId(5, 1);
  std::uint32_t country = 3;
  std::string content = "notice";
  std::uint32_t times = 1;
  std::uint32_t interval = 5;
  std::string gm = "gm";
  std::uint32_t mapID = 7;
  long long start = -60;
  long long stop = 3600;
  long long sent = -600;  // send_time
  std::uint32_t optime = 0;
  std::uint32_t priority = 0;
  std::uint32_t color = 0;
};

std::string hexOf(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string h = "X'";
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h + "'";
}

std::string at(long long offset) { return "unix_timestamp(now()) + (" + std::to_string(offset) + ")"; }

class CheckThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testdb::available()) return;
    if (!Ostrel::logger) {
      Ostrel::logger = new zLogger("checktest");
      Ostrel::logger->setLevel("fatal");
    }
    gmDb = new testdb::Database("chk_gm");
    ASSERT_EQ(gmDb->load(std::string(HALVERN_SQL_DIR) + "/schema/gm.sql"), "");
    GMService::dbConnPool = zDBConnPool::newInstance(infoHashCode);
    ASSERT_TRUE(GMService::dbConnPool->putURL(0, gmDb->getUrl().c_str()));
    GMContainer::newInstance();

    infoSim = new sim::InfoServerSim();
    ASSERT_TRUE(infoSim->start());
    folder = testsupport::ScratchDir("chk_test");
    ASSERT_FALSE(folder.empty());
    const std::string list = folder.path() + "/infoservers.xml";
    std::ofstream(list) << "<?xml version=\"1.0\"?>\n<InfoServerList>\n<server ip=\"127.0.0.1\" port=\""
                        << infoSim->port() << "\"/>\n</InfoServerList>\n";
    Ostrel::global.set("InfoServerListFile", list);
    Ostrel::global.set("sendToAllInfo", "1");
    InfoClientManager::newInstance();
    ASSERT_TRUE(InfoClientManager::getInstance().init());
    // The first time action connects the link once it has waited in close.
    zClock::forward(10000);
    InfoClientManager::getInstance().timeAction(zTime());
    ASSERT_TRUE(infoSim->waitForConnections(1, kWait));
    ASSERT_TRUE(waitEstablished());
  }

  static bool waitEstablished() {
    for (int i = 0; i < 150; ++i) {
      if (InfoClientManager::getInstance().established() == 1) return true;
      ::usleep(20000);
    }
    return false;
  }

  // The manager holds n links that can take commands.
  static bool waitUntilLinks(std::size_t n) {
    for (int i = 0; i < 150; ++i) {
      if (InfoClientManager::getInstance().anyLive() == (n > 0)) return true;
      ::usleep(20000);
    }
    return false;
  }

  static void TearDownTestSuite() {
    InfoClientManager::delInstance();
    GMContainer::delInstance();
    if (GMService::dbConnPool) zDBConnPool::delInstance(&GMService::dbConnPool);
    delete infoSim;
    infoSim = nullptr;
    delete gmDb;
    gmDb = nullptr;
    folder.remove();
    zClock::reset();
  }

  void SetUp() override {
    REQUIRE_TEST_DB();
    ASSERT_EQ(gmDb->exec("DELETE FROM BroadCastRule"), "");
    Ostrel::global.set("opBroadcast", "1");
    Ostrel::global.set("tavik", "0");
    Ostrel::global.set("shutdown_delay", "0");
    Ostrel::global.set("dataSaveDays", "0");
    infoSim->recorder().clear();
    sentinels = 0;
  }

  static void insert(const Rule& r) {
    const std::string sql =
        "INSERT INTO BroadCastRule (zone, country, content, `time`, `interval`, GM, id, mapID, start_time, "
        "stop_time, level, optime, IsValid, priority, color, send_time) VALUES (" +
        std::to_string(r.zone) + ", " + std::to_string(r.country) + ", " + hexOf(r.content) + ", " +
        std::to_string(r.times) + ", " + std::to_string(r.interval) + ", " + hexOf(r.gm) + ", " +
        std::to_string(r.id) + ", " + std::to_string(r.mapID) + ", " + at(r.start) + ", " + at(r.stop) + ", " +
        std::to_string(r.level) + ", " + std::to_string(r.optime) + ", 1, " + std::to_string(r.priority) + ", " +
        std::to_string(r.color) + ", from_unixtime(" + at(r.sent) + "))";
    ASSERT_EQ(gmDb->exec(sql), "") << sql;
  }

  static std::string column(std::uint32_t id, const std::string& col) {
    return gmDb->value("SELECT " + col + " FROM BroadCastRule WHERE id = " + std::to_string(id));
  }
  static std::uint32_t number(std::uint32_t id, const std::string& col) {
    return static_cast<std::uint32_t>(std::strtoul(column(id, col).c_str(), nullptr, 10));
  }
  // Time passes for the database: the row last changed `ago` seconds back.
  static void lastChanged(std::uint32_t id, long long ago) {
    ASSERT_EQ(gmDb->exec("UPDATE BroadCastRule SET send_time = from_unixtime(" + at(-ago) + ") WHERE id = " +
                         std::to_string(id)),
              "");
  }

  // Everything sent before this has reached the simulator: a marker sent
  // after it on the same link has.
  void drain() {
    Bytes marker = sim::wire::requestChat();
    ASSERT_TRUE(InfoClientManager::getInstance().broadcast(marker.data(), static_cast<int>(marker.size())));
    ASSERT_TRUE(infoSim->waitForCount(128, 16, ++sentinels, kWait));
  }

  std::size_t count(int cmd, int para) { return infoSim->recorder().count(cmd, para); }
  std::vector<sim::Received> got(int cmd, int para) { return infoSim->recorder().matching(cmd, para); }

  static void nextMinute() { zClock::forward(60000); }

  static testdb::Database* gmDb;
  static sim::InfoServerSim* infoSim;
  static testsupport::ScratchDir folder;
  std::size_t sentinels = 0;
};

testdb::Database* CheckThreadTest::gmDb = nullptr;
sim::InfoServerSim* CheckThreadTest::infoSim = nullptr;
testsupport::ScratchDir CheckThreadTest::folder;

TEST_F(CheckThreadTest, DueOrdinaryRuleGoesOutWithItsFieldsAndIsCountedThreeTimes) {
  Rule r;
  r.id = 101;
  r.content = sim::utf8ToGbk("今晚八点维护");
  r.gm = sim::utf8ToGbk("测试GM");
  r.times = 3;
  r.interval = 5;
  r.country = 4;
  r.mapID = 12;
  insert(r);
  const std::uint32_t start = number(101, "start_time");
  const std::uint32_t stop = number(101, "stop_time");

  CheckThread t;
  t.runOnce(zRTime());
  ASSERT_TRUE(infoSim->waitForCount(128, 5, 1, kWait));
  const Bytes b = got(128, 5).at(0).bytes;
  ASSERT_EQ(b.size(), 326u);
  EXPECT_EQ(sim::getU32(b, 6), r.zone);
  EXPECT_EQ(sim::getU32(b, 10), 4u);
  EXPECT_EQ(sim::getText(b, 14, 256), r.content);
  EXPECT_EQ(sim::getU32(b, 270), 1u);  // each sending shows it once
  EXPECT_EQ(sim::getU32(b, 274), 5u);
  EXPECT_EQ(sim::getText(b, 278, 32), r.gm);
  EXPECT_EQ(sim::getU32(b, 310), 101u);
  EXPECT_EQ(sim::getU32(b, 314), 12u);
  EXPECT_EQ(sim::getU32(b, 318), start);
  EXPECT_EQ(sim::getU32(b, 322), stop);
  EXPECT_EQ(number(101, "optime"), 1u);

  // A minute later for this thread, but the row changed just now: not yet.
  nextMinute();
  t.runOnce(zRTime());
  drain();
  EXPECT_EQ(count(128, 5), 1u);

  // Each time five minutes have passed since the row's last change.
  for (std::uint32_t n = 2; n <= 3; ++n) {
    lastChanged(101, 301);
    nextMinute();
    t.runOnce(zRTime());
    ASSERT_TRUE(infoSim->waitForCount(128, 5, n, kWait));
    EXPECT_EQ(number(101, "optime"), n);
  }
  // Sent three times: no more.
  lastChanged(101, 3000);
  nextMinute();
  t.runOnce(zRTime());
  drain();
  EXPECT_EQ(count(128, 5), 3u);
  EXPECT_EQ(number(101, "optime"), 3u);
}

TEST_F(CheckThreadTest, RuleChangedLessThanAMinuteBeforeIsARepeatAndWaits) {
  Rule r;
  r.id = 102;
  r.sent = -30;
  insert(r);
  CheckThread t;
  t.runOnce(zRTime());
  drain();
  EXPECT_EQ(count(128, 5), 0u);
  EXPECT_EQ(number(102, "optime"), 0u);

  lastChanged(102, 90);
  nextMinute();
  t.runOnce(zRTime());
  ASSERT_TRUE(infoSim->waitForCount(128, 5, 1, kWait));
  EXPECT_EQ(number(102, "optime"), 1u);
}

TEST_F(CheckThreadTest, RulesOutsideTheirWindowOrRemovedAreNotFired) {
  Rule later;
  later.id = 103;
  later.start = 600;
  insert(later);
  Rule over;
  over.id = 104;
  over.start = -7200;
  over.stop = -3600;
  insert(over);
  Rule removed;
  removed.id = 105;
  insert(removed);
  ASSERT_EQ(gmDb->exec("UPDATE BroadCastRule SET IsValid = 0, send_time = send_time WHERE id = 105"), "");
  CheckThread t;
  t.runOnce(zRTime());
  drain();
  EXPECT_EQ(count(128, 5), 0u);
}

TEST_F(CheckThreadTest, ImportantNoticesGoOutOnceWithTheirDuration) {
  Rule half;
  half.id = 201;
  half.level = 0;
  half.start = -10;
  half.stop = -10 + 1800;
  insert(half);
  Rule brief;
  brief.id = 202;
  brief.level = 0;
  brief.start = -5;
  brief.stop = -5 + 20;
  insert(brief);
  Rule shutdown;
  shutdown.id = 203;
  shutdown.level = 1;
  shutdown.start = -10;
  shutdown.stop = 600;
  insert(shutdown);

  // shutdown_delay "0": shutdown notices are the handler's, not the thread's.
  CheckThread t;
  t.runOnce(zRTime());
  ASSERT_TRUE(infoSim->waitForCount(128, 21, 2, kWait));
  drain();
  std::map<std::uint32_t, Bytes> byId;
  for (const auto& r : got(128, 21)) byId[sim::getU32(r.bytes, 310)] = r.bytes;
  ASSERT_EQ(byId.size(), 2u);
  const Bytes& b = byId.at(201);
  ASSERT_EQ(b.size(), 327u);
  EXPECT_EQ(sim::getU32(b, 270), number(201, "start_time"));
  EXPECT_EQ(sim::getU32(b, 318), 30u);
  EXPECT_EQ(sim::getU8(b, 322), 0u);
  EXPECT_EQ(sim::getU32(byId.at(202), 318), 1u);
  EXPECT_EQ(number(201, "optime"), 1u);
  EXPECT_EQ(number(203, "optime"), 0u);

  // Sent once: a minute later nothing goes out again.
  nextMinute();
  t.runOnce(zRTime());
  drain();
  EXPECT_EQ(count(128, 21), 2u);

  // With a delay the thread fires the shutdown notice.
  Ostrel::global.set("shutdown_delay", "1");
  nextMinute();
  t.runOnce(zRTime());
  ASSERT_TRUE(infoSim->waitForCount(128, 21, 3, kWait));
  const Bytes s = got(128, 21).at(2).bytes;
  EXPECT_EQ(sim::getU32(s, 310), 203u);
  EXPECT_EQ(sim::getU8(s, 322), 1u);
  EXPECT_EQ(sim::getU32(s, 323), number(203, "stop_time"));
  EXPECT_EQ(sim::getU32(s, 318), number(203, "stop_time"));
  EXPECT_EQ(number(203, "optime"), 1u);
}

TEST_F(CheckThreadTest, WithTavikTheRulesGoOutAsSecondGameNotices) {
  Ostrel::global.set("tavik", "1");
  Rule planned;
  planned.id = 301;
  planned.content = "今晚维护";  // UTF-8, as the second game's texts are
  planned.priority = 2;
  planned.color = 0xff0000;
  planned.times = 2;
  insert(planned);
  Rule full = planned;
  full.id = 302;
  full.level = 11;
  insert(full);
  Rule important;
  important.id = 303;
  important.level = 0;
  insert(important);

  CheckThread t;
  t.runOnce(zRTime());
  ASSERT_TRUE(infoSim->waitForCount(136, 6, 2, kWait));
  drain();
  EXPECT_EQ(count(128, 5), 0u);
  EXPECT_EQ(count(128, 21), 0u);
  std::map<std::uint32_t, Bytes> byId;
  for (const auto& r : got(136, 6)) byId[sim::getU32(r.bytes, 310)] = r.bytes;
  const Bytes& b = byId.at(301);
  ASSERT_EQ(b.size(), 335u);
  EXPECT_EQ(sim::getU32(b, 6), planned.zone);
  EXPECT_EQ(sim::getU32(b, 10), planned.country);
  EXPECT_EQ(sim::getText(b, 14, 256), "今晚维护");
  EXPECT_EQ(sim::getU32(b, 270), 1u);
  EXPECT_EQ(sim::getU32(b, 274), planned.interval);
  EXPECT_EQ(sim::getU32(b, 318), number(301, "start_time"));
  EXPECT_EQ(sim::getU32(b, 322), number(301, "stop_time"));
  EXPECT_EQ(sim::getU8(b, 326), 10u);
  EXPECT_EQ(sim::getU32(b, 327), 2u);
  EXPECT_EQ(sim::getU32(b, 331), 0xff0000u);
  EXPECT_EQ(sim::getU8(byId.at(302), 326), 11u);
  EXPECT_EQ(number(301, "optime"), 1u);
  EXPECT_EQ(number(303, "optime"), 0u);

  // The second sending after the interval.
  lastChanged(301, 301);
  nextMinute();
  t.runOnce(zRTime());
  ASSERT_TRUE(infoSim->waitForCount(136, 6, 3, kWait));
  EXPECT_EQ(number(301, "optime"), 2u);
}

TEST_F(CheckThreadTest, WithoutOpBroadcastNothingIsFired) {
  Rule r;
  r.id = 401;
  insert(r);
  Rule im;
  im.id = 402;
  im.level = 0;
  insert(im);
  for (const char* v : {"0", ""}) {
    Ostrel::global.set("opBroadcast", v);
    CheckThread t;
    t.runOnce(zRTime());
    drain();
  }
  EXPECT_EQ(count(128, 5), 0u);
  EXPECT_EQ(count(128, 21), 0u);
  EXPECT_EQ(number(401, "optime"), 0u);
}

TEST_F(CheckThreadTest, RulesDueWhileNoInformationServerIsUpWaitUntilOneIsBack) {
  infoSim->drop();
  ASSERT_TRUE(waitUntilLinks(0));
  Rule r;
  r.id = 451;
  insert(r);
  Rule im;
  im.id = 452;
  im.level = 0;
  insert(im);
  CheckThread t;
  t.runOnce(zRTime());
  EXPECT_EQ(number(451, "optime"), 0u);
  EXPECT_EQ(number(452, "optime"), 0u);

  ASSERT_TRUE(infoSim->restore());
  // The broken link is recycled by its pool thread, then reconnected by a
  // time action once it has waited in close.
  bool back = false;
  for (int i = 0; i < 20 && !back; ++i) {
    zClock::forward(10000);
    InfoClientManager::getInstance().timeAction(zTime());
    back = infoSim->waitForConnections(1, sim::Millis(200));
  }
  ASSERT_TRUE(back);
  ASSERT_TRUE(waitEstablished());
  // The first pass after the link is back sends both and counts them.
  nextMinute();
  t.runOnce(zRTime());
  ASSERT_TRUE(infoSim->waitForCount(128, 5, 1, kWait));
  ASSERT_TRUE(infoSim->waitForCount(128, 21, 1, kWait));
  EXPECT_EQ(sim::getU32(got(128, 5).at(0).bytes, 310), 451u);
  EXPECT_EQ(sim::getU32(got(128, 21).at(0).bytes, 310), 452u);
  EXPECT_EQ(number(451, "optime"), 1u);
  EXPECT_EQ(number(452, "optime"), 1u);
}

TEST_F(CheckThreadTest, PurgeDeletesRulesStoppedMoreThanDataSaveDaysBackEveryHour) {
  Ostrel::global.set("opBroadcast", "0");
  const long long day = 86400;
  Rule gone;
  gone.id = 501;
  gone.start = -4 * day;
  gone.stop = -3 * day;  // dataSaveDays + 1 back
  insert(gone);
  Rule kept;
  kept.id = 502;
  kept.start = -3 * day;
  kept.stop = -2 * day + 60;  // dataSaveDays back
  insert(kept);

  // "0": nothing is ever deleted.
  {
    CheckThread none;
    none.runOnce(zRTime());
    EXPECT_EQ(column(501, "id"), "501");
  }

  Ostrel::global.set("dataSaveDays", "2");
  CheckThread t;
  t.runOnce(zRTime());
  EXPECT_EQ(column(501, "id"), "");
  EXPECT_EQ(column(502, "id"), "502");

  // The next purge comes an hour later.
  Rule late = gone;
  late.id = 503;
  insert(late);
  nextMinute();
  t.runOnce(zRTime());
  EXPECT_EQ(column(503, "id"), "503");
  zClock::forward(3600 * 1000);
  t.runOnce(zRTime());
  EXPECT_EQ(column(503, "id"), "");
  EXPECT_EQ(column(502, "id"), "502");
}

TEST_F(CheckThreadTest, RunsAsAThreadAndStops) {
  Rule r;
  r.id = 601;
  insert(r);
  CheckThread t;
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(infoSim->waitForCount(128, 5, 1, kWait));
  t.final();
  t.join();
  EXPECT_EQ(number(601, "optime"), 1u);
}

}  // namespace
