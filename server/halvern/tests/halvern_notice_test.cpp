// Notices end to end: the Halvern executable with an information-server
// simulator and the test MariaDB, driven by scripted GM clients. Notices
// stored as rules, removed, forwarded at once; blocks of notice ids; the
// notice thread started by the server firing and purging on its first pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "RelaySuite.h"
#include "InfoServerSim.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;

namespace {

using sim::kWait;
const std::uint32_t kZone = sim::wire::zoneId(5, 1);
const std::uint32_t kBlock = 50;  // idReqAmount of the server under test

std::string gbk(const char* utf8) { return sim::utf8ToGbk(utf8); }
std::uint32_t now() { return static_cast<std::uint32_t>(::time(nullptr)); }

Bytes notice(std::uint32_t id, const std::string& content, std::uint32_t start, std::uint32_t stop) {
  Bytes b = sim::wire::command(128, 5, 326);
  sim::putU32(b, 6, kZone);
  sim::putU32(b, 10, 3);
  sim::putText(b, 14, 256, content);
  sim::putU32(b, 270, 3);
  sim::putU32(b, 274, 5);
  sim::putText(b, 278, 32, gbk("测试GM"));
  sim::putU32(b, 310, id);
  sim::putU32(b, 314, 9);
  sim::putU32(b, 318, start);
  sim::putU32(b, 322, stop);
  return b;
}

Bytes important(std::uint32_t id, const std::string& content, std::uint8_t type, std::uint32_t issue,
                std::uint32_t effect, std::uint32_t shutdown) {
  Bytes b = sim::wire::command(128, 21, 327);
  sim::putU32(b, 6, kZone);
  sim::putU32(b, 10, 2);
  sim::putText(b, 14, 256, content);
  sim::putU32(b, 270, issue);
  sim::putU32(b, 274, 1);
  sim::putText(b, 278, 32, gbk("测试GM"));
  sim::putU32(b, 310, id);
  sim::putU32(b, 314, 4);
  sim::putU32(b, 318, effect);
  sim::putU8(b, 322, type);
  sim::putU32(b, 323, shutdown);
  return b;
}

class HalvernNotices : public RelaySuite<HalvernNotices> {
 protected:
  static void SetUpTestSuite() {
    RelayOptions o("hnot");
    // For the notice thread's first pass: one rule due, one stopped
    // dataSaveDays + 1 days back, one dataSaveDays - 1 days back.
    o.beforeStart = [](ServerDatabases& d) {
      const std::string cols =
          "INSERT INTO BroadCastRule (zone, country, content, `time`, `interval`, GM, id, mapID, start_time, "
          "stop_time, level, send_time) VALUES ";
      const std::string t = "unix_timestamp(now())";
      ASSERT_EQ(d.gm().exec(cols + "(" + std::to_string(kZone) + ", 1, 'due', 1, 5, 'gm', 9001, 0, " + t +
                            " - 60, " + t + " + 3600, 10, now() - interval 10 minute)"),
                "");
      ASSERT_EQ(d.gm().exec(cols + "(0, 0, 'old', 1, 5, 'gm', 9002, 0, " + t + " - 9 * 86400, " + t +
                            " - 8 * 86400, 10, now())"),
                "");
      ASSERT_EQ(d.gm().exec(cols + "(0, 0, 'recent', 1, 5, 'gm', 9003, 0, " + t + " - 9 * 86400, " + t +
                            " - 6 * 86400, 10, now())"),
                "");
    };
    o.extraConfig = "<opBroadcast>1</opBroadcast>\n<dataSaveDays>7</dataSaveDays>\n<idReqAmount>" +
                    std::to_string(kBlock) + "</idReqAmount>\n";
    // The links connect about 5 s after the start: the thread starts after them.
    o.startDelay = 8;
    startRelay(o);
  }

  static std::unique_ptr<GmClient> gm(const char* user = "kestro_gm", const char* password = "kestro_pass") {
    return proc->loggedInGm(user, password);
  }

  // Every command this client sent before has been handled: a command that
  // the server forwards, sent after them, has reached the simulator.
  static void drain(GmClient& c) {
    const std::size_t n = infoSim->recorder().count(128, 8) + 1;
    ASSERT_TRUE(c.send(sim::wire::command(128, 8, 15)));
    ASSERT_TRUE(infoSim->waitForCount(128, 8, n, kWait));
  }

  // The commands (cmd, para) the simulator received with this notice id.
  static std::vector<Bytes> forwarded(int cmd, int para, std::uint32_t id, std::size_t idOffset = 310) {
    std::vector<Bytes> out;
    for (const auto& r : infoSim->recorder().matching(cmd, para))
      if (sim::getU32(r.bytes, idOffset) == id) out.push_back(r.bytes);
    return out;
  }

  static std::string rule(std::uint32_t id, const std::string& col) {
    return db->gm().value("SELECT " + col + " FROM BroadCastRule WHERE id = " + std::to_string(id));
  }

  static std::pair<std::uint32_t, std::uint32_t> block(GmClient& c) {
    EXPECT_TRUE(c.send(sim::wire::command(129, 119)));
    auto r = c.waitFor(129, 120, kWait);
    EXPECT_TRUE(r.has_value());
    if (!r) return {0, 0};
    EXPECT_EQ(r->bytes.size(), 14u);
    return {sim::getU32(r->bytes, 6), sim::getU32(r->bytes, 10)};
  }

};


TEST_F(HalvernNotices, NoticeThreadFiresDueRulesAndPurgesOnItsFirstPass) {
  // The first pass runs as the notice thread starts, which the server's ready
  // line follows. The links connect about 5 s after the start, within the
  // start delay; on a machine too slow for that, the pass finds no link, says
  // so and leaves the rule due for the next one. Either outcome is checked
  // now, without waiting a minute for the next pass.
  const std::string noLink = "没有已连接的信息服务器";
  bool fired = false;
  ASSERT_TRUE(waitUntil(
      [&] {
        fired = !forwarded(128, 5, 9001).empty();
        return fired || proc->outputHas(noLink) || proc->outputHas(gbk(noLink.c_str()));
      },
      kWait))
      << proc->output();
  if (fired) {
    const Bytes b = forwarded(128, 5, 9001).at(0);
    ASSERT_EQ(b.size(), 326u);
    EXPECT_EQ(sim::getU32(b, 6), kZone);
    EXPECT_EQ(sim::getText(b, 14, 256), "due");
    EXPECT_EQ(sim::getU32(b, 270), 1u);
    EXPECT_EQ(rule(9001, "optime"), "1");
  } else {
    EXPECT_EQ(rule(9001, "optime"), "0") << "a pass without links leaves the rule due";
  }
  // The purge follows in the same pass, links or not.
  EXPECT_TRUE(waitUntil([] { return rule(9002, "id").empty(); }, kWait));
  EXPECT_EQ(rule(9003, "id"), "9003");
}

TEST_F(HalvernNotices, TwoSessionsGetDisjointBlocksOfIdReqAmount) {
  auto a = gm();
  auto b = gm("kestro_admin", "admin_pass1");
  // Both ask at once, several times.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(a->send(sim::wire::command(129, 119)));
    ASSERT_TRUE(b->send(sim::wire::command(129, 119)));
  }
  ASSERT_TRUE(a->waitForCount(129, 120, 4, kWait));
  ASSERT_TRUE(b->waitForCount(129, 120, 4, kWait));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
  for (GmClient* c : {a.get(), b.get()})
    for (const auto& r : c->recorder().matching(129, 120))
      blocks.push_back({sim::getU32(r.bytes, 6), sim::getU32(r.bytes, 10)});
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_GE(blocks[i].first, 1u);
    EXPECT_EQ(blocks[i].second - blocks[i].first + 1, kBlock);
    highest = std::max(highest, blocks[i].second);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_TRUE(blocks[i].second < blocks[j].first || blocks[j].second < blocks[i].first)
          << blocks[i].first << "-" << blocks[i].second << " and " << blocks[j].first << "-" << blocks[j].second;
  }
  EXPECT_EQ(db->gm().value("SELECT MAX(id) FROM BroadCastMaxID"), std::to_string(highest));
  EXPECT_EQ(db->gm().value("SELECT COUNT(*) FROM BroadCastMaxID"), "1");
}

TEST_F(HalvernNotices, FailedIdRequestAnswersNoBlock) {
  auto c = gm();
  ASSERT_EQ(db->gm().exec("RENAME TABLE BroadCastMaxID TO BroadCastMaxID_away"), "");
  auto none = block(*c);
  ASSERT_EQ(db->gm().exec("RENAME TABLE BroadCastMaxID_away TO BroadCastMaxID"), "");
  EXPECT_EQ(none.first, 0u);
  EXPECT_EQ(none.second, 0u);
  // The table is usable again afterwards (the lock was released).
  auto next = block(*c);
  EXPECT_GE(next.first, 1u);
  EXPECT_EQ(next.second - next.first + 1, kBlock);

  // A block size reloaded as 0 reserves nothing.
  auto reload = [](const std::string& amount) {
    std::string config = proc->standardConfig(*db, "<idReqAmount>" + amount + "</idReqAmount>\n");
    proc->writeConfig(config);
    const std::size_t before = proc->output().size();
    ASSERT_TRUE(proc->signal(SIGHUP));
    ASSERT_TRUE(waitUntil([&] { return proc->output().find(gbk("重新读取配置文件"), before) != std::string::npos; },
                          kWait));
  };
  const std::string held = db->gm().value("SELECT id FROM BroadCastMaxID");
  reload("0");
  auto zero = block(*c);
  EXPECT_EQ(zero.first, 0u);
  EXPECT_EQ(zero.second, 0u);
  EXPECT_EQ(db->gm().value("SELECT id FROM BroadCastMaxID"), held);
  reload(std::to_string(kBlock));
  EXPECT_EQ(block(*c).first, std::stoul(held) + 1);
}

TEST_F(HalvernNotices, OrdinaryNoticeIsStoredAndReplacedNotForwarded) {
  auto c = gm();
  const std::uint32_t start = now() + 3600;
  ASSERT_TRUE(c->send(notice(7001, gbk("维护公告"), start, start + 600)));
  drain(*c);
  EXPECT_TRUE(forwarded(128, 5, 7001).empty());
  EXPECT_EQ(rule(7001, "CONCAT_WS('|', zone, country, `time`, `interval`, mapID, start_time, stop_time, level, optime, "
                       "IsValid)"),
            std::to_string(kZone) + "|3|3|5|9|" + std::to_string(start) + "|" + std::to_string(start + 600) +
                "|10|0|1");
  EXPECT_EQ(rule(7001, "content"), gbk("维护公告"));
  EXPECT_EQ(rule(7001, "GM"), gbk("测试GM"));

  // Stored again with other times: replaced, its send count starts anew.
  ASSERT_EQ(db->gm().exec("UPDATE BroadCastRule SET optime = 2 WHERE id = 7001"), "");
  ASSERT_TRUE(c->send(notice(7001, gbk("维护公告"), start + 60, start + 1200)));
  drain(*c);
  EXPECT_EQ(rule(7001, "CONCAT_WS('|', start_time, stop_time, optime)"),
            std::to_string(start + 60) + "|" + std::to_string(start + 1200) + "|0");
  EXPECT_EQ(db->gm().value("SELECT COUNT(*) FROM BroadCastRule WHERE id = 7001"), "1");
}

TEST_F(HalvernNotices, ShortNoticesAreForwardedUnchangedAndLogOnlyWhatArrived) {
  auto c = gm();
  Bytes full = notice(7010, "short notice", now(), now() + 60);
  const Bytes shortOne(full.begin(), full.begin() + 200);
  const Bytes headOnly(full.begin(), full.begin() + 12);  // zone and half of the country
  ASSERT_TRUE(c->send(shortOne));
  ASSERT_TRUE(c->send(headOnly));
  drain(*c);
  const auto got = infoSim->recorder().matching(128, 5);
  int seen200 = 0, seen12 = 0;
  for (const auto& r : got) {
    if (r.bytes == shortOne) ++seen200;
    if (r.bytes == headOnly) ++seen12;
  }
  EXPECT_EQ(seen200, 1);
  EXPECT_EQ(seen12, 1);
  EXPECT_EQ(rule(7010, "id"), "");
  const std::string z = std::to_string(kZone);
  EXPECT_TRUE(proc->outputHas(gbk("发送公告信息: ") + z + ", 3, short notice\n")) << proc->output();
  EXPECT_TRUE(proc->outputHas(gbk("删除公告信息: ") + z + "\n"));

  // The same for an important notice of 326 bytes or less.
  Bytes im = important(7011, "im short", 0, now(), 5, 0);
  im.resize(326);
  ASSERT_TRUE(c->send(im));
  drain(*c);
  ASSERT_EQ(forwarded(128, 21, 7011).size(), 1u);
  EXPECT_EQ(forwarded(128, 21, 7011)[0], im);
  EXPECT_EQ(rule(7011, "id"), "");
}

TEST_F(HalvernNotices, RemovalMarksTheRuleAndStopsANoticeThatHasStarted) {
  auto c = gm("kestro_admin", "admin_pass1");
  const std::uint32_t t = now();
  ASSERT_TRUE(c->send(notice(7020, "started", t - 30, t + 3600)));
  ASSERT_TRUE(c->send(notice(7021, "not yet", t + 3600, t + 7200)));
  drain(*c);
  ASSERT_EQ(rule(7020, "IsValid"), "1");

  const std::string remover = gbk("管理员");
  for (std::uint32_t id : {7020u, 7021u}) {
    Bytes rm = notice(id, "", id == 7020 ? t - 30 : t + 3600, t + 7200);
    sim::putText(rm, 278, 32, remover);
    ASSERT_TRUE(c->send(rm));
  }
  drain(*c);
  std::size_t emptyForwards = 0;
  for (const Bytes& b : forwarded(128, 5, 7020))
    if (sim::getText(b, 14, 256).empty()) ++emptyForwards;
  EXPECT_EQ(emptyForwards, 1u);
  EXPECT_TRUE(forwarded(128, 5, 7021).empty());
  for (std::uint32_t id : {7020u, 7021u}) {
    EXPECT_EQ(rule(id, "IsValid"), "0");
    EXPECT_EQ(rule(id, "rmer"), remover);
    const long removedAt = std::stol(rule(id, "rm_time"));
    EXPECT_LE(std::labs(removedAt - static_cast<long>(now())), 5);
  }
}

TEST_F(HalvernNotices, ShutdownNoticeIsForwardedAtOnceImportantOneIsStored) {
  auto c = gm();
  const std::uint32_t t = now();
  const Bytes shutdown = important(7030, gbk("十分钟后停机"), 1, t, 10, t + 600);
  const Bytes im = important(7031, gbk("重要公告"), 0, t + 3600, 30, 0);
  ASSERT_TRUE(c->send(shutdown));
  ASSERT_TRUE(c->send(im));
  drain(*c);
  ASSERT_EQ(forwarded(128, 21, 7030).size(), 1u);
  EXPECT_EQ(forwarded(128, 21, 7030)[0], shutdown);
  EXPECT_EQ(rule(7030, "CONCAT_WS('|', level, `time`, start_time, stop_time, optime, IsValid)"),
            "1|1|" + std::to_string(t) + "|" + std::to_string(t + 600) + "|1|1");
  EXPECT_TRUE(forwarded(128, 21, 7031).empty());
  EXPECT_EQ(rule(7031, "CONCAT_WS('|', level, start_time, stop_time, optime)"),
            "0|" + std::to_string(t + 3600) + "|" + std::to_string(t + 3600 + 1800) + "|0");

  // Removal of an important notice: forwarded always, stopped now.
  const Bytes rm = important(7031, "", 0, t + 3600, 30, 0);
  ASSERT_TRUE(c->send(rm));
  drain(*c);
  ASSERT_EQ(forwarded(128, 21, 7031).size(), 1u);
  EXPECT_EQ(forwarded(128, 21, 7031)[0], rm);
  EXPECT_EQ(rule(7031, "CONCAT_WS('|', IsValid, rm_time)"), "0|" + std::to_string(t + 3600));
  EXPECT_LE(std::labs(std::stol(rule(7031, "stop_time")) - static_cast<long>(now())), 5);
}

TEST_F(HalvernNotices, SecondGameNoticesAreStoredAndTipsForwarded) {
  auto c = gm();
  const std::uint32_t t = now() + 3600;
  Bytes tb = sim::wire::command(136, 6, 335);
  sim::putU32(tb, 6, kZone);
  sim::putU32(tb, 10, 1);
  sim::putText(tb, 14, 256, "全屏公告");  // UTF-8
  sim::putU32(tb, 270, 2);
  sim::putU32(tb, 274, 3);
  sim::putText(tb, 278, 32, "tavikgm");
  sim::putU32(tb, 310, 7040);
  sim::putU32(tb, 318, t);
  sim::putU32(tb, 322, t + 600);
  sim::putU8(tb, 326, 11);
  sim::putU32(tb, 327, 5);
  sim::putU32(tb, 331, 0x00ff00);
  ASSERT_TRUE(c->send(tb));

  auto tip = [](std::uint32_t id, const std::string& avatar) {
    Bytes b = sim::wire::command(136, 8, 334);
    sim::putU32(b, 6, kZone);
    sim::putU32(b, 10, id);
    sim::putText(b, 14, 32, "tavikgm");
    sim::putText(b, 46, 256, "小提示");
    sim::putText(b, 302, 32, avatar);
    return b;
  };
  const Bytes forOne = tip(7041, "hero");
  const Bytes forAll = tip(7042, "");
  ASSERT_TRUE(c->send(forOne));
  ASSERT_TRUE(c->send(forAll));
  drain(*c);

  EXPECT_TRUE(forwarded(136, 6, 7040).empty());
  EXPECT_EQ(rule(7040, "CONCAT_WS('|', level, `time`, `interval`, priority, color, optime, IsValid)"),
            "11|2|3|5|65280|0|1");
  EXPECT_EQ(rule(7040, "content"), "全屏公告");

  ASSERT_EQ(forwarded(136, 8, 7041, 10).size(), 1u);
  EXPECT_EQ(forwarded(136, 8, 7041, 10)[0], forOne);
  ASSERT_EQ(forwarded(136, 8, 7042, 10).size(), 1u);
  EXPECT_EQ(rule(7041, "id"), "");
  EXPECT_EQ(rule(7042, "CONCAT_WS('|', level, `time`, `interval`, optime, IsValid, GM, content)"),
            "12|1|0|1|1|tavikgm|小提示");
  EXPECT_EQ(rule(7042, "start_time"), rule(7042, "stop_time"));
}

// A block of notice ids holds at least one id: the server refuses to start
// without one.
TEST(HalvernNoticeSettings, IdReqAmountBelowOneIsRefusedAtStart) {
  REQUIRE_TEST_DB();
  ServerDatabases db("hnid", false);
  for (const char* amount : {"0", "-5", "abc"}) {
    HalvernProcess proc;
    proc.writeConfig(proc.standardConfig(db, std::string("<idReqAmount>") + amount + "</idReqAmount>\n"));
    ASSERT_TRUE(proc.start());
    EXPECT_EQ(proc.waitExit(), 1) << amount;
    EXPECT_FALSE(proc.outputHas(gbk("Halvern 启动完成"))) << amount;
    EXPECT_TRUE(proc.outputHas(std::string("idReqAmount ") + gbk("必须是不小于1的整数"))) << proc.output();
  }
}

}  // namespace
