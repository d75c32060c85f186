// The relay server program end to end: the Halvern executable on free
// loopback ports against the test MariaDB, driven by the scripted GM client.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "RelaySuite.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;

namespace {

using sim::kWait;

// One server shared by the tests that leave it running.
class HalvernServer : public RelaySuite<HalvernServer> {
 protected:
  static void SetUpTestSuite() {
    RelayOptions o("hsrv");
    o.simulators = 0;
    startRelay(o);
  }

  static std::unique_ptr<GmClient> client(const std::string& bind = "", bool nullFirst = true) {
    GmClient::Options o;
    o.port = proc->kestroPort;
    o.bindAddress = bind;
    o.sendNullFirst = nullFirst;
    auto c = std::make_unique<GmClient>(o);
    EXPECT_TRUE(c->connect());
    return c;
  }

  static std::string onlineRows(const std::string& name) {
    return db->priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='" + name + "'");
  }
};

Bytes reloadPriv(std::uint32_t uid, const std::string& gbkName) {
  Bytes b = sim::wire::command(129, 105, 42);
  sim::putU32(b, 6, uid);
  sim::putText(b, 10, 32, gbkName);
  return b;
}

Bytes loadAttr(std::uint32_t uid, const std::string& gbkName) {
  Bytes b = sim::wire::command(129, 148, 42);
  sim::putU32(b, 6, uid);
  sim::putText(b, 10, 32, gbkName);
  return b;
}

}  // namespace

TEST_F(HalvernServer, FirstPacketOtherThanNullIsDropped) {
  auto c = client("", false);
  ASSERT_TRUE(c->sendLogin("kestro_gm", "kestro_pass", 5));
  EXPECT_TRUE(c->waitClosed(Millis(4000)));
  EXPECT_FALSE(c->waitFor(129, 102, Millis(10)).has_value());
}

TEST_F(HalvernServer, CommandsBeforeLoginAreDiscardedAndLinkStaysOpen) {
  auto c = client();
  // Subscriptions, a zone list, rights and attributes before the login.
  ASSERT_TRUE(c->send(sim::wire::requestChat()));
  ASSERT_TRUE(c->send(sim::wire::watchZone(sim::wire::zoneId(5, 1), "x")));
  ASSERT_TRUE(c->send(sim::wire::watchReportZone(sim::wire::zoneId(5, 1), "x")));
  ASSERT_TRUE(c->send(sim::wire::zoneList(5)));
  ASSERT_TRUE(c->send(reloadPriv(1001, sim::utf8ToGbk("测试GM"))));
  ASSERT_TRUE(c->send(loadAttr(1002, "")));
  // Handled in order: once the last is dropped, so are the others.
  ASSERT_TRUE(waitUntil([] { return proc->outputHas(sim::utf8ToGbk("尚未登录, 丢弃指令(129, 148)")); }, kWait))
      << proc->output();
  EXPECT_EQ(c->recorder().count(129), 0u);
  EXPECT_TRUE(c->connected());
  EXPECT_EQ(onlineRows("kestro_gm"), "0");

  // The same link then logs in and is served; nothing sent before comes late.
  auto r = c->login("kestro_gm", "kestro_pass", 5);
  ASSERT_TRUE(r.answered);
  EXPECT_EQ(r.ret, 1);
  ASSERT_TRUE(c->send(sim::wire::zoneList(5)));
  EXPECT_TRUE(c->waitFor(129, 104, kWait).has_value());
  EXPECT_EQ(c->recorder().count(129, 104), 1u);
  EXPECT_EQ(c->recorder().count(129, 106), 0u);
  EXPECT_EQ(c->recorder().count(129, 149), 0u);
  c->close();
  EXPECT_TRUE(waitUntil([] { return onlineRows("kestro_gm") == "0"; }, kWait));
}

TEST_F(HalvernServer, LoginReplyCodes) {
  struct Case {
    const char* user;
    const char* password;
    std::uint16_t game;
    int ret;
    std::uint32_t uid;
    const char* gmNameUtf8;
    const char* privlist;
  };
  const Case cases[] = {
      {"kestro_gm", "kestro_pass", 5, 1, 1001, "测试GM", "serverstate&sendnotice&shownoticetmp&rungmop&punish&redeemmail"},
      {"kestro_gm", "kestro_pass", 1, 1, 1003, "测试GM", "serverstate"},
      {"kestro_gm", "wrong", 5, 0, 0, "", ""},
      {"kestro_gm", "", 5, 0, 0, "", ""},
      {"nobody", "kestro_pass", 5, 0, 0, "", ""},
      {"kestro_admin", "admin_pass1", 1, 2, 0, "", ""},  // password right, no GM of game 1
      {"kestro_gm' OR '1'='1", "kestro_pass", 5, 0, 0, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.user) + "/" + k.password + "/" + std::to_string(k.game));
    auto c = client();
    auto r = c->login(k.user, k.password, k.game);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.ret, k.ret);
    EXPECT_EQ(r.gotServerTime, k.ret == 1);
    if (k.ret == 1) {
      EXPECT_EQ(r.uid, k.uid);
      EXPECT_EQ(r.gmName, sim::utf8ToGbk(k.gmNameUtf8));
      EXPECT_EQ(r.privlist, k.privlist);
      EXPECT_NEAR(static_cast<double>(r.serverTime), static_cast<double>(time(nullptr)), 5.0);
    }
    c->close();
    EXPECT_TRUE(waitUntil([&] { return onlineRows(k.user) == "0"; }, kWait));
  }
  // No log line holds a password, neither the GM's nor the database's.
  EXPECT_FALSE(proc->outputHas("kestro_pass"));
  EXPECT_FALSE(proc->outputHas("admin_pass1"));
  EXPECT_FALSE(proc->outputHas(testdb::env("KESTRO_TEST_DB_PASSWORD")));
}

TEST_F(HalvernServer, DuplicateLoginAndCompanion) {
  auto first = client();
  ASSERT_EQ(first->login("kestro_gm", "kestro_pass", 5).ret, 1);
  EXPECT_EQ(onlineRows("kestro_gm"), "1");

  // Another address: duplicate.
  auto other = client("127.0.0.2");
  EXPECT_EQ(other->login("kestro_gm", "kestro_pass", 5).ret, 3);
  EXPECT_TRUE(other->connected());
  // The same GM for another game is another login.
  EXPECT_EQ(other->login("kestro_gm", "kestro_pass", 1).ret, 1);

  // The chat connection of the same client: companion, no second row.
  auto companion = client();
  EXPECT_EQ(companion->login("kestro_gm", "kestro_pass", 5).ret, 1);
  EXPECT_EQ(db->priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='kestro_gm' AND game_type=5"), "1");

  // The companion leaves first: the row stays until the last one leaves.
  // The server logs the session's removal once it handled the row.
  const std::string removed = "getNextState(127.0.0.1, okay -> recycle)";
  const std::size_t removedBefore = proc->outputCount(removed);
  companion->close();
  ASSERT_TRUE(waitUntil([&] { return proc->outputCount(removed) > removedBefore; }, kWait)) << proc->output();
  EXPECT_EQ(db->priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='kestro_gm' AND game_type=5"), "1");
  first->close();
  EXPECT_TRUE(waitUntil([] {
    return db->priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='kestro_gm' AND game_type=5") == "0";
  }, kWait));
  other->close();
  EXPECT_TRUE(waitUntil([] { return onlineRows("kestro_gm") == "0"; }, kWait));

  // Once the GM is gone, the other address may log in.
  auto later = client("127.0.0.2");
  EXPECT_EQ(later->login("kestro_gm", "kestro_pass", 5).ret, 1);
  later->close();
  EXPECT_TRUE(waitUntil([] { return onlineRows("kestro_gm") == "0"; }, kWait));
}

TEST_F(HalvernServer, FiveRefusedLoginsCloseTheConnection) {
  auto c = client();
  for (int i = 0; i < 4; ++i) {
    auto r = c->login("kestro_gm", "wrong", 5);
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.ret, 0);
  }
  EXPECT_TRUE(c->connected());
  c->sendLogin("kestro_gm", "wrong", 5);
  EXPECT_TRUE(c->waitClosed(kWait));

  // A success in between starts the count again.
  auto d = client();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d->login("kestro_gm", "wrong", 5).ret, 0);
  EXPECT_EQ(d->login("kestro_gm", "kestro_pass", 5).ret, 1);
  EXPECT_EQ(d->login("kestro_gm", "wrong", 5).ret, 0);
  EXPECT_TRUE(d->connected());
  d->close();
  EXPECT_TRUE(waitUntil([] { return onlineRows("kestro_gm") == "0"; }, kWait));
}

TEST_F(HalvernServer, ZoneListHoldsTheInUseZonesOfTheGame) {
  auto c = client();
  ASSERT_EQ(c->login("kestro_gm", "kestro_pass", 5).ret, 1);
  ASSERT_TRUE(c->send(sim::wire::zoneList(5)));
  auto z = c->waitFor(129, 104, kWait);
  ASSERT_TRUE(z.has_value());
  const Bytes& b = z->bytes;
  EXPECT_EQ(sim::getU8(b, 6), 1);
  ASSERT_EQ(sim::getU8(b, 7), 2);
  ASSERT_EQ(b.size(), 8u + 2 * 144u);
  EXPECT_EQ(sim::getU32(b, 8), sim::wire::zoneId(5, 1));
  EXPECT_EQ(sim::getU32(b, 12), 1u);  // zoneType
  EXPECT_EQ(sim::getText(b, 16, 32), sim::utf8ToGbk("一区"));
  EXPECT_EQ(sim::getU32(b, 8 + 144), sim::wire::zoneId(5, 2));
  EXPECT_EQ(sim::getText(b, 8 + 144 + 8, 32), sim::utf8ToGbk("二区"));
  EXPECT_EQ(sim::getU16(b, 8 + 144 + 40), 1);                       // type
  EXPECT_EQ(sim::getText(b, 8 + 144 + 42, 100), sim::utf8ToGbk("二区"));  // desc
  EXPECT_EQ(sim::getU16(b, 8 + 144 + 142), 1);                      // isUse
  c->close();
}

TEST_F(HalvernServer, RightsGroupsChannelsAndAttributesOfTheOwnUid) {
  auto c = client();
  auto r = c->login("kestro_admin", "admin_pass1", 5);
  ASSERT_EQ(r.ret, 1);
  ASSERT_EQ(r.uid, 1002u);

  // Another GM's uid is refused: no answer.
  const std::size_t answered = c->recorder().count(129);
  ASSERT_TRUE(c->send(reloadPriv(1001, sim::utf8ToGbk("测试GM"))));
  ASSERT_TRUE(c->send(loadAttr(1001, "x")));
  Bytes otherTemplates = sim::wire::command(129, 121, 10);
  sim::putU32(otherTemplates, 6, 1001);
  ASSERT_TRUE(c->send(otherTemplates));

  // The own uid: its answer is the only one since the refused three.
  ASSERT_TRUE(c->send(reloadPriv(1002, sim::utf8ToGbk("管理员"))));
  auto p = c->waitFor(129, 106, kWait);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(sim::getU32(p->bytes, 6), 1002u);
  EXPECT_EQ(c->recorder().count(129), answered + 1);
  EXPECT_EQ(c->recorder().count(129, 149), 0u);
  EXPECT_TRUE(proc->outputHas(sim::utf8ToGbk("指定了他人的uid=1001")));
  EXPECT_EQ(sim::getText(p->bytes, 42, 1024),
            "serverstate&sendnotice&shownoticetmp&normalnotice&querynotice&punishplayer");
  // The own uid with a name that is not the GM's: an empty list.
  ASSERT_TRUE(c->send(reloadPriv(1002, "other")));
  p = c->waitFor(129, 106, kWait);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(sim::getText(p->bytes, 10, 32), "other");
  EXPECT_EQ(sim::getText(p->bytes, 42, 1024), "");

  ASSERT_TRUE(c->send(sim::wire::command(129, 107)));
  auto g = c->waitFor(129, 108, kWait);
  ASSERT_TRUE(g.has_value());
  ASSERT_EQ(sim::getU32(g->bytes, 6), 1u);
  EXPECT_EQ(g->bytes.size(), 10u + 36u);
  EXPECT_EQ(sim::getU32(g->bytes, 10), 1u);
  EXPECT_EQ(sim::getText(g->bytes, 14, 32), sim::utf8ToGbk("客服组"));

  ASSERT_TRUE(c->send(sim::wire::command(129, 141)));
  auto ch = c->waitFor(129, 142, kWait);
  ASSERT_TRUE(ch.has_value());
  ASSERT_EQ(sim::getU32(ch->bytes, 6), 2u);
  EXPECT_EQ(sim::getText(ch->bytes, 14, 32), sim::utf8ToGbk("世界"));
  EXPECT_EQ(sim::getText(ch->bytes, 14 + 36, 32), sim::utf8ToGbk("国家"));

  ASSERT_TRUE(c->send(loadAttr(1002, sim::utf8ToGbk("管理员"))));
  auto a = c->waitFor(129, 149, kWait);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->bytes.size(), 4134u);
  const std::string xml = sim::getText(a->bytes, 38, 4096);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>", 0), 0u) << xml;
  EXPECT_NE(xml.find("<quorvel>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<group_id>1</group_id>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<max_auto_works>5</max_auto_works>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<group_name>" + sim::utf8ToGbk("客服组") + "</group_name>"), std::string::npos) << xml;
  c->close();
}

TEST_F(HalvernServer, APunishmentThatNoInformationServerTookIsNotRecorded) {
  // This server has no information-server link at all.
  auto c = proc->loggedInGm("kestro_gm", "kestro_pass");
  Bytes p = sim::wire::command(128, 4, 286);
  sim::putU32(p, 6, sim::wire::zoneId(5, 1));
  sim::putText(p, 10, 32, "unpunished");
  ASSERT_TRUE(c->send(p));
  EXPECT_TRUE(waitUntil([] { return proc->outputHas(sim::utf8ToGbk("未能发往信息服务器, 不记录")); }, kWait));
  char day[16];
  const time_t t = ::time(nullptr);
  struct tm tmv;
  ::localtime_r(&t, &tmv);
  ::strftime(day, sizeof day, "%Y%m%d", &tmv);
  EXPECT_EQ(db->gm().value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema=DATABASE() AND "
                           "table_name='kestroPunish" + std::string(day) + "'"),
            "0");
}

TEST_F(HalvernServer, AShutdownNoticeThatNoInformationServerTookIsStoredAsNotSent) {
  auto c = proc->loggedInGm("kestro_gm", "kestro_pass");
  const std::uint32_t t = static_cast<std::uint32_t>(::time(nullptr));
  Bytes b = sim::wire::command(128, 21, 327);
  sim::putU32(b, 6, sim::wire::zoneId(5, 1));
  sim::putText(b, 14, 256, "stop");
  sim::putU32(b, 270, t);
  sim::putText(b, 278, 32, "gm");
  sim::putU32(b, 310, 7950);
  sim::putU8(b, 322, 1);  // shutdown, sent at once with shutdown_delay "0"
  sim::putU32(b, 323, t + 600);
  ASSERT_TRUE(c->send(b));
  const auto optime = [] { return db->gm().value("SELECT optime FROM BroadCastRule WHERE id = 7950"); };
  ASSERT_TRUE(waitUntil([&] { return !optime().empty(); }, kWait));
  EXPECT_EQ(optime(), "0");
}

TEST_F(HalvernServer, ALoginAgainOnALoggedInLink) {
  auto a = client();
  ASSERT_EQ(a->login("kestro_gm", "kestro_pass", 5).ret, 1);
  auto b = client("127.0.0.2");
  ASSERT_EQ(b->login("kestro_gm", "kestro_pass", 1).ret, 1);
  const auto zonesOf = [](GmClient& c) {
    c.send(sim::wire::zoneList(0));
    auto z = c.waitFor(129, 104, kWait);
    return z ? static_cast<int>(sim::getU8(z->bytes, 7)) : -1;
  };
  EXPECT_EQ(zonesOf(*b), 1);  // game 1 has one zone in use

  // Refused attempts leave the link as it was: logged in for game 1.
  EXPECT_EQ(b->login("kestro_gm", "kestro_pass", 5).ret, 3);
  EXPECT_EQ(b->login("kestro_admin", "admin_pass1", 1).ret, 2);
  EXPECT_EQ(b->login("kestro_gm", "wrong", 5).ret, 0);
  EXPECT_EQ(zonesOf(*b), 1);
  // The same login again is no duplicate of itself.
  EXPECT_EQ(b->login("kestro_gm", "kestro_pass", 1).ret, 1);
  EXPECT_EQ(db->priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='kestro_gm' AND game_type=1"), "1");

  // Another login replaces the earlier one and its online row.
  EXPECT_EQ(b->login("kestro_admin", "admin_pass1", 5).ret, 1);
  EXPECT_EQ(zonesOf(*b), 2);
  EXPECT_EQ(db->priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='kestro_gm' AND game_type=1"), "0");
  EXPECT_EQ(onlineRows("kestro_admin"), "1");
  b->close();
  a->close();
  EXPECT_TRUE(waitUntil([] { return onlineRows("kestro_gm") == "0" && onlineRows("kestro_admin") == "0"; }, kWait));
}
