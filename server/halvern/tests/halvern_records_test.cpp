// Records, settings and log queries end to end: the Halvern executable with
// one simulated information server, the test MariaDB and the scripted GM
// client.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <set>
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
using sim::Received;

namespace {

using sim::kWait;
const Millis kQuiet(400);  // how long "no answer" is waited for
const std::uint32_t kZone = sim::wire::zoneId(5, 1);

// The literals in this source are UTF-8, while the packets and rows the tests compare hold GBK, so
// Chinese text goes through here before it is sent or expected.
std::string gbk(const std::string& utf8) { return sim::utf8ToGbk(utf8); }

// Gives the date suffix of the day tables, for example "20240305", or "202403" with the format
// "%Y%m". The date is in this process's local time zone, so a table name built from it matches
// only while the relay names its tables by the same zone.
std::string localDate(time_t t, const char* format = "%Y%m%d") {
  struct tm tv;
  char text[32];
  localtime_r(&t, &tv);
  strftime(text, sizeof(text), format, &tv);
  return text;
}

// Cut to 32 bits because the time fields of the packets are that wide.
std::uint32_t now() { return static_cast<std::uint32_t>(::time(nullptr)); }

// ---- Commands ----------------------------------------------------------------

// 128/4: 286 bytes, or 546 with the chat line.
Bytes punish(const std::string& user, const std::string& gm, std::uint16_t operation, std::int32_t delay,
             std::uint32_t startTime, bool withChat = false, std::uint32_t chatTime = 0,
             const std::string& chat = "") {
  // The short form ends after startTime, 282 + 4 = 286. The chat form adds a time and a 256-byte
  // line, 286 + 4 + 256 = 546. The size must be chosen here because the chat fields lie beyond the
  // end of the short form.
  Bytes b = sim::wire::command(128, 4, withChat ? 546 : 286);
  sim::putU32(b, 6, kZone);
  sim::putText(b, 10, 32, user);
  sim::putText(b, 42, 32, gbk("国家"));
  sim::putText(b, 74, 32, gbk("一区"));
  sim::putText(b, 106, 32, gm);
  sim::putText(b, 138, 128, gbk("刷屏"));
  sim::putU16(b, 266, operation);
  sim::putU32(b, 268, static_cast<std::uint32_t>(delay));
  // This value and the next are fixed fillers. No test looks them up by themselves; they count as
  // part of the byte-for-byte comparison of the forwarded packet.
  sim::putU16(b, 272, 7);
  sim::putU64(b, 274, 99);
  sim::putU32(b, 282, startTime);
  if (withChat) {
    sim::putU32(b, 286, chatTime);
    sim::putText(b, 290, 256, chat);
  }
  return b;
}

// The structured filter: items of (field, operator, value).
std::string filter(const std::vector<std::vector<std::string>>& items) {
  // Items are joined by 0x1E and the parts of an item by 0x1F: {gm, eq, x} and {level, eq, 10}
  // become gm 1F eq 1F x 1E level 1F eq 1F 10. Nothing is escaped, so a value must not contain
  // either byte. The number of parts is not checked, which lets the refusal test build an item
  // without a value.
  std::string f;
  for (const auto& item : items) {
    if (!f.empty()) f += '\x1E';
    for (std::size_t i = 0; i < item.size(); ++i) {
      if (i) f += '\x1F';
      f += item[i];
    }
  }
  return f;
}

// A 270-byte log query of family 129.
Bytes logQuery(std::uint8_t para, std::uint32_t start, std::uint32_t end, const std::string& condition) {
  // The condition field runs from 14 to the end at 270, which is 256 bytes. At most 255 are
  // copied, so the last byte stays as command() left it. A longer condition is cut without notice,
  // so a test must keep its filter within 255 bytes to have it arrive whole.
  Bytes b = sim::wire::command(129, para, 270);
  sim::putU32(b, 6, start);
  sim::putU32(b, 10, end);
  sim::putBytes(b, 14, condition.data(), std::min<std::size_t>(condition.size(), 255));
  return b;
}

// One layout serves the templates of several kinds; para alone tells them apart (137, 139, 143 and
// 153 in these tests). The text takes the whole rest of the packet, 10 + 4096 = 4106.
Bytes templateText(std::uint8_t para, std::uint32_t uid, const std::string& text) {
  Bytes b = sim::wire::command(129, para, 4106);
  sim::putU32(b, 6, uid);
  sim::putText(b, 10, 4096, text);
  return b;
}

Bytes chatSetting(std::uint32_t uid, std::uint32_t channel, std::uint32_t front, std::uint32_t back) {
  Bytes b = sim::wire::command(129, 129, 22);
  sim::putU32(b, 6, uid);
  sim::putU32(b, 10, channel);
  sim::putU32(b, 14, front);
  sim::putU32(b, 18, back);
  return b;
}

// The type follows the fixed 4096-byte word field at 4106, whatever the length of the words, and
// ends the packet at 4108.
Bytes senseSetting(std::uint32_t uid, const std::string& words, std::uint16_t type) {
  Bytes b = sim::wire::command(129, 131, 4108);
  sim::putU32(b, 6, uid);
  sim::putText(b, 10, 4096, words);
  sim::putU16(b, 4106, type);
  return b;
}

// The fields are packed without gaps: three 32-bit numbers up to 18, the key up to 146 and the
// reason up to 402. The hot-key reply repeats this order in each of its entries.
Bytes bossKey(std::uint32_t uid, std::uint32_t delay, std::uint32_t type, const std::string& key,
              const std::string& reason) {
  Bytes b = sim::wire::command(129, 133, 402);
  sim::putU32(b, 6, uid);
  sim::putU32(b, 10, delay);
  sim::putU32(b, 14, type);
  sim::putText(b, 18, 128, key);
  sim::putText(b, 146, 256, reason);
  return b;
}

Bytes bossKeyRemove(std::uint32_t uid, const std::string& key) {
  Bytes b = sim::wire::command(129, 135, 138);
  sim::putU32(b, 6, uid);
  sim::putText(b, 10, 128, key);
  return b;
}

Bytes templateQuery(std::uint32_t uid) {
  Bytes b = sim::wire::command(129, 121, 10);
  sim::putU32(b, 6, uid);
  return b;
}

// The fixed 2 and 101 are read back from the stored record at offsets 14 and 18 of the reply, so
// changing them here means changing the guide test as well.
Bytes guide(const std::string& gm, const std::string& user, const std::string& content) {
  Bytes b = sim::wire::command(128, 30, 338);
  sim::putU32(b, 6, kZone);
  sim::putU32(b, 10, 2);
  sim::putU32(b, 14, 101);
  sim::putText(b, 18, 256, content);
  sim::putText(b, 274, 32, gm);
  sim::putText(b, 306, 32, user);
  return b;
}

// The channel field is 20 bytes, from 102, and the country starts right behind it at 122. A
// channel of full length therefore leaves no room for a terminating zero between the two.
Bytes senseRecord(const std::string& gm, const std::string& user, const std::string& channel,
                  const std::string& country, const std::string& content, std::uint8_t type) {
  Bytes b = sim::wire::command(129, 111, 411);
  sim::putText(b, 6, 32, gm);
  sim::putText(b, 38, 32, user);
  sim::putText(b, 70, 32, gbk("一区"));
  sim::putText(b, 102, 20, channel);
  sim::putText(b, 122, 32, country);
  sim::putText(b, 154, 256, content);
  sim::putU8(b, 410, type);
  return b;
}

// Names are 33 bytes wide here, not 32 as in the other commands, and the fields are packed, so
// numbers stand at odd offsets such as 43 and 119. Player, forum and reportTime must equal those
// of the stored report for the punishment to land on it.
Bytes blogPunish(const std::string& gm, std::uint32_t player, std::uint32_t forum, std::uint8_t punishType,
                 std::uint32_t decided, std::uint32_t reportTime) {
  Bytes b = sim::wire::command(128, 38, 127);
  sim::putU32(b, 6, kZone);
  sim::putText(b, 10, 33, gm);
  sim::putU32(b, 43, player);
  sim::putText(b, 47, 33, "player");
  sim::putText(b, 80, 33, "country");
  sim::putU8(b, 113, 1);
  sim::putU32(b, 114, forum);
  sim::putU8(b, 118, punishType);
  sim::putU32(b, 119, decided);
  sim::putU32(b, 123, reportTime);
  return b;
}

// The sizes of the paged replies in the order they came.
std::vector<std::uint32_t> sizes(const std::vector<Received>& replies, std::size_t countAt = 6) {
  // The numbers are the rows each reply claims to hold, not its length in bytes. They are read
  // from the 32-bit field at offset 6, the default all callers here use. No reply at all gives an
  // empty list, which differs from {0}, one reply without rows.
  std::vector<std::uint32_t> s;
  for (const Received& r : replies) s.push_back(sim::getU32(r.bytes, countAt));
  return s;
}

// ---- Fixture -------------------------------------------------------------------

class HalvernRecords : public RelaySuite<HalvernRecords> {
 protected:
  // Runs once for the whole suite, so the tests share one relay, one simulator and one database.
  // Rows and received packets outlive a test; hence the user names peculiar to each test and the
  // counts taken before sending.
  static void SetUpTestSuite() { startRelay(RelayOptions("hrec")); }

  // Each call opens a session of its own and the caller owns it. The default login name matters:
  // the punishment tests expect to find "kestro_admin" in the stored rows.
  static std::unique_ptr<GmClient> gm(const char* user = "kestro_admin", const char* password = "admin_pass1") {
    return proc->loggedInGm(user, password);
  }

  // Every command sent before has been handled and answered: the group
  // query is answered after them, on the same link.
  static void sync(GmClient& c) {
    // The target is one more than the answers already received, so an older 129/108 cannot end the
    // wait early. A failing ASSERT leaves this helper but not the test that called it.
    const std::size_t n = c.recorder().count(129, 108) + 1;
    ASSERT_TRUE(c.send(sim::wire::command(129, 107)));
    ASSERT_TRUE(c.waitForCount(129, 108, n, kWait));
  }

  // A query, then every reply (cmd, para) it brought.
  static std::vector<Received> ask(GmClient& c, const Bytes& query, int cmd, int para) {
    // Clearing first means that what is returned belongs to this query alone. Since sync() follows
    // on the same link, an empty result shows that the relay got past the query without answering,
    // and no waiting time is needed to prove silence.
    c.recorder().clear();
    EXPECT_TRUE(c.send(query));
    sync(c);
    return c.recorder().matching(cmd, para);
  }

  // The relay's link to the simulator is up (it connects a few seconds after the start).
  static void requireLink() {
    // A connection alone is not enough: the simulator must also have received a 128/16 from the
    // relay. Tests that count forwarded packets call this before they send, since a command sent
    // without a link could not reach the simulator.
    ASSERT_TRUE(infoSim->waitForConnections(1, Millis(20000)));
    ASSERT_TRUE(infoSim->waitForCount(128, 16, 1, kWait));
  }

  static std::string gmValue(const std::string& sql) { return db->gm().value(sql); }

  static std::string punishTable() { return "kestroPunish" + localDate(::time(nullptr)); }

  // Today's punishment table exists (the server creates it with its first record).
  static void ensurePunishTable(GmClient& c) {
    // Tests that insert rows by SQL call this first, because their INSERT needs the table. The row
    // for "table_maker" stays in it, so such tests filter by their own names or compare counts
    // taken before and after.
    ASSERT_TRUE(c.send(punish("table_maker", "maker", 1, 0, 0)));
    sync(c);
    // COUNT(*) gives a value even when no row matches, so this asks only that the query could run,
    // that is, that the table exists.
    ASSERT_EQ(gmValue("SELECT COUNT(*) FROM " + punishTable() + " WHERE username='table_maker'").empty(), false);
  }
};

}  // namespace

TEST_F(HalvernRecords, PunishmentIsForwardedRecordedAndFoundByAThreeDayQuery) {
  requireLink();
  auto c = gm();
  // The simulator keeps the packets of earlier tests, so the two sent below are found at index
  // before and before + 1.
  const std::size_t before = infoSim->recorder().count(128, 4);
  // The start time 12345 lies far in the past. That makes it easy to tell the client's time, which
  // must reach the simulator, from the relay's own time, which must reach the table.
  const Bytes shortForm = punish("victim_a", "gm_a", 2, 600, 12345);
  const Bytes longForm = punish("victim_a", "gm_a", 3, 0, 12345, true, now() - 90, gbk("骂人的话"));
  const std::uint32_t t0 = now();
  ASSERT_TRUE(c->send(shortForm));
  ASSERT_TRUE(c->send(longForm));
  sync(*c);
  // t0 and t1 enclose the handling of both commands, since sync() returns only after they are
  // done. The recorded time must lie between them, ends included.
  const std::uint32_t t1 = now();

  // Forwarded unchanged, the client's start time included.
  ASSERT_TRUE(infoSim->waitForCount(128, 4, before + 2, kWait));
  const std::vector<Received> fwd = infoSim->recorder().matching(128, 4);
  EXPECT_EQ(fwd[before].bytes, shortForm);
  EXPECT_EQ(fwd[before + 1].bytes, longForm);

  // Recorded in today's table with the server's time.
  const std::string table = punishTable();
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM " + table + " WHERE username='victim_a'"), "2");
  // The query names no user and relies on operation 2 being used in today's table by this test
  // alone; the other tests write operation 1. A new test that records operation 2 there would
  // disturb this check and the next.
  const std::uint32_t recorded =
      static_cast<std::uint32_t>(std::stoul(gmValue("SELECT MIN(startTime) FROM " + table + " WHERE operation=2")));
  EXPECT_GE(recorded, t0);
  EXPECT_LE(recorded, t1);
  // The short form carries no chat, so the row holds time 0 and an empty line beside the delay of
  // 600. CONCAT gives NULL if one of its parts is NULL, so the comparison also shows that the chat
  // columns are filled.
  EXPECT_EQ(gmValue("SELECT CONCAT(chatTime, '|', chatContent, '|', delay) FROM " + table + " WHERE operation=2"),
            "0||600");

  // Both under the session's own login name, not the one the packets give.
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM " + table + " WHERE username='victim_a' AND gm='kestro_admin'"), "2");

  // A query over three days finds both, the chat line with the longer one.
  const std::string f = filter({{"username", "eq", "victim_a"}, {"gm", "has", "kestro_"}});
  // From two days back until now the range touches three calendar days, and days that have no
  // table must not spoil the answer. The part "kestro_" occurs in the session's name but not in
  // the "gm_a" of the packets, so the match again depends on the recorded name.
  auto replies = ask(*c, logQuery(115, now() - 2 * 86400, now(), f), 129, 116);
  ASSERT_EQ(sizes(replies), std::vector<std::uint32_t>{2});
  // This refers into replies and is valid only until replies is assigned again, as happens after
  // the loop.
  const Bytes& r = replies[0].bytes;
  // An entry is 526 bytes: three 32-byte texts, the GM at 96, the reason at 128, operation at 256,
  // start time at 258, delay at 262, chat time at 266 and the chat line from 270 to the end.
  ASSERT_EQ(r.size(), 10u + 2 * 526u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t e = 10 + i * 526;
    EXPECT_EQ(sim::getText(r, e, 32), "victim_a");
    EXPECT_EQ(sim::getText(r, e + 32, 32), gbk("国家"));
    EXPECT_EQ(sim::getText(r, e + 96, 32), "kestro_admin");
    EXPECT_EQ(sim::getText(r, e + 128, 128), gbk("刷屏"));
    // The order of the two rows is not assumed; the operation tells which of the packets an entry
    // came from.
    const std::uint16_t op = sim::getU16(r, e + 256);
    EXPECT_GE(sim::getU32(r, e + 258), t0);
    if (op == 3) {
      EXPECT_EQ(sim::getText(r, e + 270, 256), gbk("骂人的话"));
      EXPECT_NE(sim::getU32(r, e + 266), 0u);
    } else {
      EXPECT_EQ(op, 2);
      EXPECT_EQ(sim::getU32(r, e + 262), 600u);
      EXPECT_EQ(sim::getU32(r, e + 266), 0u);
    }
  }

  // Days without a table and days without a match: one empty reply.
  replies = ask(*c, logQuery(115, now() - 5 * 86400, now() - 3 * 86400, f), 129, 116);
  // The range ends three days ago, so today's two rows must stay out although the filter fits
  // them.
  EXPECT_EQ(sizes(replies), std::vector<std::uint32_t>{0});
  EXPECT_EQ(replies[0].bytes.size(), 10u);
}

TEST_F(HalvernRecords, AnAutomaticPunishmentKeepsItsMarkAfterTheSessionsLoginName) {
  requireLink();
  auto c = gm();
  const std::size_t before = infoSim->recorder().count(128, 4);
  // (GM the packet names, GM recorded): always the session's name, with the
  // mark when the packet's name ends with it.
  const std::pair<std::string, std::string> cases[] = {
      {"kestro_admin" + gbk("_自动"), "kestro_admin" + gbk("_自动")},
      {"kestro_admin_\xE8\x87\xAA\xE5\x8A\xA8", "kestro_admin_\xE8\x87\xAA\xE5\x8A\xA8"},
      {gbk("测试GM_自动"), "kestro_admin" + gbk("_自动")},
      {"kestro_admin" + gbk("_自动x"), "kestro_admin"},
  };
  // The first two cases keep the mark in the very bytes the packet used, once from gbk() and once
  // written as raw bytes. The third names another GM and still gets the session's name before the
  // mark. In the fourth an x follows the mark, so it is not at the end and is dropped.
  for (const auto& k : cases) ASSERT_TRUE(c->send(punish("victim_auto", k.first, 1, 60, 0, true, now(), "x")));
  sync(*c);
  ASSERT_TRUE(infoSim->waitForCount(128, 4, before + 4, kWait));
  const std::string f = filter({{"username", "eq", "victim_auto"}});
  auto replies = ask(*c, logQuery(115, now() - 3600, now() + 60, f), 129, 116);
  ASSERT_EQ(sizes(replies), std::vector<std::uint32_t>{4});
  // Multisets, because the first and third case expect the same name: a plain set would not notice
  // if one of those rows were missing. They also leave the order of the rows open.
  std::multiset<std::string> recorded, expected;
  for (std::size_t i = 0; i < 4; ++i) recorded.insert(sim::getText(replies[0].bytes, 10 + i * 526 + 96, 32));
  for (const auto& k : cases) expected.insert(k.second);
  EXPECT_EQ(recorded, expected);
}

TEST_F(HalvernRecords, PagesOfSixtyFourWithTheRemainderLast) {
  auto c = gm();
  ensurePunishTable(*c);
  struct Case {
    int rows;
    std::vector<std::uint32_t> pages;
  } cases[] = {
      {64, {64, 0}},
      {65, {64, 1}},
      {128, {64, 64, 0}},
  };
  // A reply with fewer than 64 rows ends the answer. For 65 rows that is the reply with 1; for 64
  // and 128 the last full page is followed by an empty one, so a client can tell that nothing more
  // comes.
  for (const Case& k : cases) {
    // The row count is part of the GM name, and the query asks for exactly that name, so the rows
    // of one case do not turn up in the next.
    const std::string who = "pager" + std::to_string(k.rows);
    std::string sql = "INSERT INTO " + punishTable() + " (username, gm, operation, startTime) VALUES ";
    for (int i = 0; i < k.rows; ++i)
      sql += std::string(i ? "," : "") + "('" + who + "_" + std::to_string(i) + "', '" + who + "', 1, " +
             std::to_string(now()) + ")";
    ASSERT_EQ(db->gm().exec(sql), "");
    auto replies = ask(*c, logQuery(115, now() - 60, now(), filter({{"gm", "eq", who}})), 129, 116);
    EXPECT_EQ(sizes(replies), k.pages) << who;
    // Each row has its own user name. As many different names as rows means that no row was lost
    // or sent twice where one page ends and the next begins.
    std::set<std::string> names;
    for (const Received& r : replies) {
      const std::uint32_t n = sim::getU32(r.bytes, 6);
      ASSERT_EQ(r.bytes.size(), 10u + n * 526u);
      for (std::uint32_t i = 0; i < n; ++i) names.insert(sim::getText(r.bytes, 10 + i * 526, 32));
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(k.rows)) << who;

    // The single-table queries page the same way.
    std::string rules =
        "INSERT INTO BroadCastRule (zone, country, content, `time`, `interval`, GM, id, start_time, stop_time, level) "
        "VALUES ";
    // The ids begin at rows * 1000, giving 64000 to 64063, 65000 to 65064 and 128000 to 128127, so
    // the three cases do not collide in the shared table.
    for (int i = 0; i < k.rows; ++i)
      rules += std::string(i ? "," : "") + "(" + std::to_string(kZone) + ", 0, 'text', 1, 5, '" + who + "', " +
               std::to_string(k.rows * 1000 + i) + ", 100, 200, 10)";
    ASSERT_EQ(db->gm().exec(rules), "");
    // The range from 0 to the largest signed 32-bit number keeps the time condition out of the
    // way, so the filter alone selects the rows.
    replies = ask(*c, logQuery(117, 0, 2147483647, filter({{"gm", "eq", who}, {"level", "eq", "10"}})), 129, 118);
    EXPECT_EQ(sizes(replies), k.pages) << who;
    ASSERT_FALSE(replies.empty());
    // A full page of this log is 10 + 64 * 360 = 23050 bytes.
    EXPECT_EQ(replies[0].bytes.size(), 23050u);
  }
  // Nothing matched: one empty reply.
  auto replies = ask(*c, logQuery(117, 0, 2147483647, filter({{"gm", "eq", "nobody"}})), 129, 118);
  EXPECT_EQ(sizes(replies), std::vector<std::uint32_t>{0});
}

TEST_F(HalvernRecords, SettingsOfEveryKindComeBackInTheFixedOrder) {
  auto c = gm();
  const std::uint32_t uid = 1002;
  ASSERT_TRUE(c->send(chatSetting(uid, 1, 0xff0000, 0xffffff)));
  ASSERT_TRUE(c->send(chatSetting(uid, 2, 0x00ff00, 0)));
  ASSERT_TRUE(c->send(senseSetting(uid, gbk("外挂|私服"), 3)));
  ASSERT_TRUE(c->send(bossKey(uid, 600, 2, "Ctrl+F1", gbk("刷屏"))));
  // The quote in this key would end an SQL string if it were not escaped. The key must be stored
  // here and found again by the removal below.
  ASSERT_TRUE(c->send(bossKey(uid, 60, 1, "Ctrl+'F2", "quote")));
  ASSERT_TRUE(c->send(templateText(137, uid, "punish first")));
  // A second template of the same kind for the same user: the query below must bring this text and
  // not the first.
  ASSERT_TRUE(c->send(templateText(137, uid, "punish second")));
  ASSERT_TRUE(c->send(templateText(139, uid, "chat template")));
  ASSERT_TRUE(c->send(templateText(143, uid, "notice template")));
  // The answers table below does not cover this command; that it was stored is checked directly in
  // the database.
  ASSERT_TRUE(c->send(templateText(153, uid, "batch reply")));
  sync(*c);
  struct Answer {
    int para;
    std::size_t count;
    std::size_t size;
  } answers[] = {{130, 2, 11}, {132, 1, 7}, {134, 2, 7}, {138, 2, 7}, {140, 1, 7}, {144, 1, 7}};
  // The answer to a setting has the next higher para, and there is one for each command sent, so
  // two for the channels, the keys and the punishment templates. Byte 6 is 1 in all of them. The
  // chat setting's answer is 4 bytes longer because it repeats the channel.
  for (const Answer& a : answers) {
    const auto got = c->recorder().matching(129, a.para);
    ASSERT_EQ(got.size(), a.count) << a.para;
    for (const Received& r : got) {
      EXPECT_EQ(r.bytes.size(), a.size) << a.para;
      EXPECT_EQ(sim::getU8(r.bytes, 6), 1) << a.para;
    }
  }
  EXPECT_EQ(sim::getU32(c->recorder().matching(129, 130)[1].bytes, 7), 2u);
  EXPECT_EQ(db->priv().value("SELECT tpl_info FROM gm_batchreply_tpl WHERE gm_user_id=1002"), "batch reply");

  // The key with a quote is removed as that literal text.
  ASSERT_TRUE(c->send(bossKeyRemove(uid, "Ctrl+'F2")));
  sync(*c);
  EXPECT_EQ(db->priv().value("SELECT COUNT(*) FROM gm_bosskey_set WHERE gm_user_id=1002"), "1");

  // Without this the answers to the settings above, which are also of family 129, would be counted
  // among the replies to the query.
  c->recorder().clear();
  ASSERT_TRUE(c->send(templateQuery(uid)));
  sync(*c);
  std::vector<int> order;
  std::vector<Received> got;
  for (const Received& r : c->recorder().matching(129)) {
    // 129/108 answers the group query that sync() sends and is no part of the settings.
    if (r.para() == 108) continue;
    order.push_back(r.para());
    got.push_back(r);
  }
  // The order differs from the one in which the settings were sent: two chat channels, chat
  // template, punishment template, notice template, sensitive words, hot keys, batch reply. The
  // indexes into got below depend on it.
  EXPECT_EQ(order, (std::vector<int>{122, 122, 124, 125, 145, 123, 126, 152}));
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0].bytes.size(), 22u);
  // The two channel replies may come in either order, so they are compared as a set.
  std::set<std::uint32_t> channels{sim::getU32(got[0].bytes, 10), sim::getU32(got[1].bytes, 10)};
  EXPECT_EQ(channels, (std::set<std::uint32_t>{1, 2}));
  EXPECT_EQ(sim::getU32(got[2].bytes, 6), uid);
  EXPECT_EQ(sim::getText(got[2].bytes, 10, 4096), "chat template");
  EXPECT_EQ(sim::getText(got[3].bytes, 10, 4096), "punish second");
  EXPECT_EQ(sim::getText(got[4].bytes, 10, 4096), "notice template");
  EXPECT_EQ(sim::getText(got[5].bytes, 10, 4096), gbk("外挂|私服"));
  EXPECT_EQ(sim::getU16(got[5].bytes, 4106), 3);
  const Bytes& keys = got[6].bytes;
  ASSERT_EQ(sim::getU32(keys, 6), 1u);
  // One entry takes 396 bytes: user id, delay and type with 4 each, the key with 128 and the
  // reason with 256. The single entry is the key that was not removed.
  ASSERT_EQ(keys.size(), 10u + 396u);
  EXPECT_EQ(sim::getU32(keys, 10), uid);
  EXPECT_EQ(sim::getU32(keys, 14), 600u);
  EXPECT_EQ(sim::getU32(keys, 18), 2u);
  EXPECT_EQ(sim::getText(keys, 22, 128), "Ctrl+F1");
  EXPECT_EQ(sim::getText(keys, 150, 256), gbk("刷屏"));
  EXPECT_EQ(sim::getText(got[7].bytes, 10, 4096), "batch reply");

  // A GM without settings gets only the empty hot-key reply.
  auto other = gm("kestro_gm", "kestro_pass");
  ASSERT_TRUE(other->send(templateQuery(1001)));
  sync(*other);
  std::vector<int> otherOrder;
  // This recorder was not cleared after the login, so replies outside the range of the settings,
  // such as the 108 from sync(), are left out here.
  for (const Received& r : other->recorder().matching(129))
    if (r.para() >= 121 && r.para() <= 152 && r.para() != 129) otherOrder.push_back(r.para());
  EXPECT_EQ(otherOrder, std::vector<int>{126});
  EXPECT_EQ(other->recorder().matching(129, 126)[0].bytes.size(), 10u);
}

TEST_F(HalvernRecords, FiltersBuiltToInjectSqlFindNoForeignRowsAndChangeNothing) {
  auto c = gm();
  ensurePunishTable(*c);
  // The last two names belong together: used as a LIKE pattern, 50%_off would match both, and
  // taken literally it matches only itself. In the same way a bare % would match all rows as a
  // pattern, but here it must find the one name that contains it.
  ASSERT_EQ(db->gm().exec("INSERT INTO " + punishTable() +
                          " (username, gm, operation, startTime) VALUES ('honest', 'gm_x', 1, " +
                          std::to_string(now()) + "), ('50%_off', 'gm_x', 1, " + std::to_string(now()) +
                          "), ('50ab_off', 'gm_x', 1, " + std::to_string(now()) + ")"),
            "");
  const std::string countPunish = "SELECT COUNT(*) FROM " + punishTable();
  const std::string rowsBefore = gmValue(countPunish);
  const std::string rulesBefore = gmValue("SELECT COUNT(*) FROM BroadCastRule");
  const std::uint32_t from = now() - 60;

  // Values: escaped and quoted, they match only themselves.
  struct ValueCase {
    std::string value;
    const char* op;
    std::vector<std::uint32_t> pages;
  } values[] = {
      {"' OR 1=1 --", "eq", {0}},
      {"x' OR '1'='1", "eq", {0}},
      {"\xD5\x5C' OR 1=1 -- ", "eq", {0}},  // a GBK trail byte 0x5C before the quote
      {"honest'; DROP TABLE BroadCastRule; --", "eq", {0}},
      {"50%_off", "has", {1}},  // % and _ taken literally
      {"%", "has", {1}},
      {"honest", "eq", {1}},
  };
  // In the third value 0xD5 0x5C form one GBK character. Escaping has to respect that: if 0x5C
  // were treated as a backslash of its own, the quote behind it could end the string and the rest
  // would run as SQL.
  for (const ValueCase& v : values) {
    auto replies = ask(*c, logQuery(115, from, now(), filter({{"username", v.op, v.value}})), 129, 116);
    EXPECT_EQ(sizes(replies), v.pages) << v.value;
  }

  // Fields that are not columns of the log, operators it does not take,
  // too many items: refused, no answer at all.
  std::vector<std::string> refused = {
      filter({{"username`='' OR 1=1 -- ", "eq", "x"}}),
      filter({{"password", "eq", "x"}}),
      filter({{"user_name", "eq", "x"}}),
      filter({{"operation", "has", "1"}}),
      filter({{"operation", "eq", "1 OR 1=1"}}),
      filter({{"username", "eq", "x"}, {"username", "eq"}}),
  };
  // One item is 14 bytes, so 17 items with 16 separators make 254, just within the 255 that
  // logQuery() copies. The filter thus arrives whole and is refused for its number of items, not
  // because it was cut. Longer items would change what is tested.
  std::vector<std::vector<std::string>> many(17, std::vector<std::string>{"operation", "eq", "1"});
  refused.push_back(filter(many));
  // user_name is a column of other logs but not of this one; operation is a number, so it takes
  // neither "has" nor a value with text behind the digit; and the last literal case has an item
  // without a value. One bad item is enough to refuse the whole filter.
  for (const std::string& f : refused) {
    auto replies = ask(*c, logQuery(115, from, now(), f), 129, 116);
    EXPECT_TRUE(replies.empty()) << sim::escaped(f);
  }
  // The relay writes its output in GBK, so the message has to be converted before it is searched
  // for.
  EXPECT_TRUE(proc->outputHas(gbk("查询处罚记录where条件出错")));
  // A notice query with a hostile value and one with a hostile field.
  auto replies = ask(*c, logQuery(117, 0, 2147483647, filter({{"gm", "eq", "x' OR 1=1; DELETE FROM BroadCastRule; --"}})),
                     129, 118);
  EXPECT_EQ(sizes(replies), std::vector<std::uint32_t>{0});
  replies = ask(*c, logQuery(117, 0, 2147483647, filter({{"1=1 OR gm", "eq", "x"}})), 129, 118);
  EXPECT_TRUE(replies.empty());

  // Equal counts show that no hostile text deleted or added rows. Had the rule table been dropped,
  // the second query could not return the earlier number.
  EXPECT_EQ(gmValue(countPunish), rowsBefore);
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM BroadCastRule"), rulesBefore);
}

TEST_F(HalvernRecords, GuideAndSensitiveWordRecordsAreReadBack) {
  requireLink();
  auto c = gm();
  const std::size_t before = infoSim->recorder().count(128, 30);
  const Bytes g = guide("guide_gm", "newbie", gbk("去找村长"));
  ASSERT_TRUE(c->send(g));
  sync(*c);
  ASSERT_TRUE(infoSim->waitForCount(128, 30, before + 1, kWait));
  EXPECT_EQ(infoSim->recorder().matching(128, 30)[before].bytes, g);
  // The record is found by part of the GM name and by opFlag 0, a column for which guide() sends
  // no value of that name.
  auto replies =
      ask(*c, logQuery(150, now() - 60, now() + 60, filter({{"gmName", "has", "guide"}, {"opFlag", "eq", "0"}})), 129,
          151);
  ASSERT_EQ(sizes(replies), std::vector<std::uint32_t>{1});
  const Bytes& r = replies[0].bytes;
  EXPECT_EQ(sim::getU32(r, 10), kZone);
  EXPECT_EQ(sim::getU32(r, 14), 2u);
  EXPECT_EQ(sim::getU32(r, 18), 101u);
  // The packet carries no time, so the stored one is only expected to be near the present. The
  // values are compared as doubles because an unsigned difference would wrap if the clock had
  // moved on by a second.
  EXPECT_NEAR(static_cast<double>(sim::getU32(r, 22)), static_cast<double>(now()), 60.0);
  EXPECT_EQ(sim::getText(r, 26, 256), gbk("去找村长"));
  // Guide records keep the GM name given in the packet, unlike punishments, which are stored under
  // the session's login name. The sensitive-word record below does the same.
  EXPECT_EQ(sim::getText(r, 282, 32), "guide_gm");
  EXPECT_EQ(sim::getText(r, 314, 32), "newbie");

  // A channel name that fills its 20 bytes is kept whole and apart from the country.
  const std::string channel = "channel_of_20_bytes_";
  // Exactly 20 bytes fill the field without a terminating zero. A reader that looked for one would
  // run on into the country.
  ASSERT_EQ(channel.size(), 20u);
  const std::uint32_t t0 = now();
  ASSERT_TRUE(c->send(senseRecord("sense_gm", "talker", channel, gbk("魏国"), gbk("外挂"), 4)));
  sync(*c);
  const std::string table = "sense" + localDate(::time(nullptr));
  // The query has no WHERE and relies on today's table holding just this row. The later test that
  // also writes such records comes after it in the order of definition, which gtest follows unless
  // told to shuffle.
  EXPECT_EQ(db->sense().value("SELECT CONCAT(channel, '|', country, '|', type) FROM " + table), channel + "|" +
                                                                                                     gbk("魏国") + "|4");
  replies = ask(*c, logQuery(113, now() - 60, now(), filter({{"type", "eq", "4"}, {"channel", "eq", channel}})), 129,
                114);
  ASSERT_EQ(sizes(replies), std::vector<std::uint32_t>{1});
  const Bytes& s = replies[0].bytes;
  // An entry has 409 bytes: three texts of 32, the channel with 20, the country with 32, the
  // content with 256, then the 4-byte time and the type in the last byte. The time is the relay's,
  // since the command has no field for it.
  ASSERT_EQ(s.size(), 10u + 409u);
  EXPECT_EQ(sim::getText(s, 10, 32), "sense_gm");
  EXPECT_EQ(sim::getText(s, 42, 32), "talker");
  EXPECT_EQ(sim::getText(s, 106, 20), channel);
  EXPECT_EQ(sim::getText(s, 126, 32), gbk("魏国"));
  EXPECT_EQ(sim::getText(s, 158, 256), gbk("外挂"));
  EXPECT_GE(sim::getU32(s, 414), t0);
  EXPECT_EQ(sim::getU8(s, 418), 4);
  // A field of another log is refused without an answer.
  replies = ask(*c, logQuery(113, now() - 60, now(), filter({{"user_name", "eq", "talker"}})), 129, 114);
  EXPECT_TRUE(replies.empty());
}

TEST_F(HalvernRecords, BlogReportPunishmentsMarkTheReportThenAddRowsAndComeBackInPages) {
  requireLink();
  auto c = gm();
  const std::uint32_t reportTime = now() - 3600;
  // The table is named after the day of the report, not the day of the punishment. In the first
  // hour after midnight that is yesterday's table.
  const std::string table = "punish_space_" + localDate(reportTime);
  ASSERT_EQ(db->gm().exec(
                "create table if not exists `" + table +
                "` (`id` int(11) NOT NULL auto_increment, `game` int(10) unsigned NOT NULL default '0', `zone` int(10) "
                "unsigned NOT NULL default '0', `id_form` int default '0', `user_uid` int(11) NOT NULL default '0', "
                "`user_name` char(32) default NULL, `user_country` char(32) default NULL, `gm_name` char(32) default "
                "NULL, `player_uid` int(11) NOT NULL default '0', `player_name` char(32) default NULL, "
                "`player_country` char(32) default NULL, `punish_time` bigint(20) unsigned default '0', `deal_time` "
                "bigint(20) unsigned default '0', `type` int NOT NULL default '-1', `length` int(10) default NULL, "
                "`is_deal` int default '0', `punish_type` int default '-1', `report_time` bigint(20) unsigned default "
                "'0', `contents` blob NOT NULL, PRIMARY KEY (`id`), UNIQUE KEY `id` (`id`)) ENGINE=MYISAM"),
            "");
  // An open report: is_deal is 0, and form 77, player 4242 and the report time are the values the
  // punishments below refer to. length must be the byte length of contents, 5 for "hello", as the
  // reply is cut by it.
  ASSERT_EQ(db->gm().exec("INSERT INTO `" + table +
                          "` (game, zone, id_form, user_uid, user_name, player_uid, player_name, type, length, "
                          "is_deal, punish_type, report_time, contents) VALUES (5, 1, 77, 11, 'reporter', 4242, "
                          "'player', 1, 5, 0, 0, " +
                          std::to_string(reportTime) + ", 'hello')"),
            "");

  const std::size_t before = infoSim->recorder().count(128, 38);
  ASSERT_TRUE(c->send(blogPunish("first_gm", 4242, 77, 2, reportTime + 10, reportTime)));
  sync(*c);
  ASSERT_TRUE(infoSim->waitForCount(128, 38, before + 1, kWait));
  // Still one row: the first punishment fills in the open report instead of adding to it. With a
  // single row the MIN values are simply its columns.
  EXPECT_EQ(db->gm().value("SELECT CONCAT(COUNT(*), '|', MIN(gm_name), '|', MIN(is_deal), '|', MIN(punish_type)) "
                           "FROM `" + table + "`"),
            "1|first_gm|1|2");
  ASSERT_TRUE(c->send(blogPunish("second_gm", 4242, 77, 4, reportTime + 20, reportTime)));
  sync(*c);
  ASSERT_TRUE(infoSim->waitForCount(128, 38, before + 2, kWait));
  // The report is already dealt with, so the second punishment becomes a new row. Reporter and
  // contents are not in the command and must have been copied from the stored report; the punish
  // time is the decision time of the packet.
  EXPECT_EQ(db->gm().value("SELECT CONCAT(COUNT(*), '|', gm_name, '|', punish_type, '|', punish_time, '|', "
                           "user_name, '|', LEFT(contents, length)) FROM `" + table + "` WHERE gm_name='second_gm'"),
            "1|second_gm|4|" + std::to_string(reportTime + 20) + "|reporter|hello");

  // The range is applied to the report time, which both rows share. The second decision was made
  // at reportTime + 20, beyond the end of the range, and its row must be found all the same.
  auto replies = ask(*c, logQuery(159, reportTime - 10, reportTime + 10, filter({{"player_name", "eq", "player"}})),
                     129, 160);
  ASSERT_EQ(sizes(replies), std::vector<std::uint32_t>{2});
  // Entries of this log vary in size: 199 fixed bytes, with the length of the contents in the last
  // four from 195, followed by the contents themselves.
  EXPECT_EQ(replies[0].bytes.size(), 10u + 2 * (199u + 5u));
  EXPECT_EQ(sim::getU32(replies[0].bytes, 10 + 195), 5u);
  EXPECT_EQ(sim::getText(replies[0].bytes, 10 + 199, 5), "hello");

  // Twenty reports of full pictures: four fit a reply, three are counted.
  std::string sql = "INSERT INTO `" + table +
                    "` (game, zone, id_form, player_uid, player_name, type, length, report_time, contents) VALUES ";
  for (int i = 0; i < 20; ++i)
    sql += std::string(i ? "," : "") + "(5, 2, " + std::to_string(1000 + i) + ", 1, 'bulk', 2, 15360, " +
           std::to_string(reportTime) + ", REPEAT('x', 15360))";
  ASSERT_EQ(db->gm().exec(sql), "");
  replies = ask(*c, logQuery(159, reportTime - 10, reportTime + 10, filter({{"player_name", "eq", "bulk"}})), 129,
                160);
  // Six replies of three make 18 and the last holds the other two. Being shorter than a full page,
  // it ends the answer without an empty reply.
  EXPECT_EQ(sizes(replies), (std::vector<std::uint32_t>{3, 3, 3, 3, 3, 3, 2}));
  std::set<std::uint32_t> forums;
  for (const Received& r : replies) {
    const std::uint32_t n = sim::getU32(r.bytes, 6);
    ASSERT_EQ(r.bytes.size(), 10u + n * (199u + 15360u));
    // A fixed step works here only because all twenty contents are 15360 bytes long; otherwise
    // each entry's own length would have to be added. The form id stands at 145 within an entry.
    for (std::uint32_t i = 0; i < n; ++i) forums.insert(sim::getU32(r.bytes, 10 + i * (199 + 15360) + 145));
  }
  EXPECT_EQ(forums.size(), 20u);
  // A day without rows: one empty reply.
  replies = ask(*c, logQuery(159, reportTime - 10, reportTime + 10, filter({{"player_name", "eq", "none"}})), 129, 160);
  EXPECT_EQ(sizes(replies), std::vector<std::uint32_t>{0});
}

TEST_F(HalvernRecords, QueueQueriesCarryTheirSerialNumbers) {
  auto c = gm();
  const std::uint32_t asked = now() - 7200;
  // Queue entry 555 is inserted first but has the later rec_time, so neither the order of
  // insertion nor the id gives the order the reply must have.
  ASSERT_EQ(db->queue().exec("INSERT INTO QUEUE (zone, accid, user_name, type, message, gm_name, queue_id, rec_time, "
                             "state, group_id) VALUES (" +
                             std::to_string(kZone) + ", 9, 'asker', 3, 'help', 'cs_gm', 555, " +
                             std::to_string(asked + 5) + ", 2, 1), (" + std::to_string(kZone) +
                             ", 9, 'asker', 3, 'again', 'cs_gm', 556, " + std::to_string(asked) + ", 4, 1)"),
            "");
  Bytes q = sim::wire::command(132, 22, 306);
  sim::putU32(q, 6, 4711);
  sim::putText(q, 10, 32, "cs_gm");
  sim::putU32(q, 42, asked - 10);
  sim::putU32(q, 46, asked + 10);
  const std::string f = filter({{"gm_name", "eq", "cs_gm"}, {"state", "in", "2,4"}});
  // The condition field is the 256 bytes from 50 to the end of the packet. Nothing limits the copy
  // here as logQuery() does, so the filter has to fit by itself; this one is 29 bytes.
  sim::putBytes(q, 50, f.data(), f.size());
  auto replies = ask(*c, q, 132, 23);
  ASSERT_EQ(replies.size(), 1u);
  const Bytes& r = replies[0].bytes;
  EXPECT_EQ(sim::getU32(r, 6), 4711u);
  EXPECT_EQ(sim::getText(r, 10, 32), "cs_gm");
  ASSERT_EQ(sim::getU32(r, 42), 2u);
  // Serial number, GM name and row count come before the entries, which therefore start at 46 and
  // not at 10 as in the family 129 logs.
  ASSERT_EQ(r.size(), 46u + 2 * 381u);
  // In the order of rec_time.
  EXPECT_EQ(sim::getU32(r, 46 + 361), 556u);
  EXPECT_EQ(sim::getU32(r, 46 + 381 + 361), 555u);
  EXPECT_EQ(sim::getText(r, 46 + 73, 256), "again");

  // Chat lines are kept in a table for each month. Its name comes from the same time that the
  // query below carries at offset 46, and the two must agree for the lines to be found.
  const std::string month = "chatinfo" + localDate(asked, "%Y%m");
  ASSERT_EQ(db->queue().exec("CREATE TABLE IF NOT EXISTS " + month + " LIKE chatinfo_template"), "");
  // The later line is inserted first, to show that the reply is sorted by chatTime, and the line
  // of queue entry 999 must not appear in it.
  ASSERT_EQ(db->queue().exec("INSERT INTO " + month +
                             " (queueID, userName, gmName, content, chatFlag, chatTime) VALUES (555, 'asker', "
                             "'cs_gm', 'second', 1, 20), (555, 'asker', 'cs_gm', 'first', 0, 10), (999, 'x', 'y', "
                             "'other', 0, 5)"),
            "");
  Bytes chat = sim::wire::command(132, 24, 50);
  sim::putU32(chat, 6, 4712);
  sim::putText(chat, 10, 32, "cs_gm");
  sim::putU32(chat, 42, 555);
  sim::putU32(chat, 46, asked);
  replies = ask(*c, chat, 132, 25);
  ASSERT_EQ(replies.size(), 1u);
  const Bytes& h = replies[0].bytes;
  EXPECT_EQ(sim::getU32(h, 6), 4712u);
  EXPECT_EQ(sim::getText(h, 10, 32), "cs_gm");
  EXPECT_EQ(sim::getU32(h, 42), 555u);
  ASSERT_EQ(sim::getU32(h, 46), 2u);
  ASSERT_EQ(h.size(), 50u + 2 * 329u);
  EXPECT_EQ(sim::getText(h, 50 + 68, 256), "first");
  EXPECT_EQ(sim::getText(h, 50 + 329 + 68, 256), "second");

  // A month without a table: one empty reply with the serial number.
  sim::putU32(chat, 46, 86400 * 40);
  // The packet is otherwise the one sent before. Its time is now 3456000 seconds, forty days after
  // the epoch, which falls in February 1970 and so asks for chatinfo197002.
  replies = ask(*c, chat, 132, 25);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].bytes.size(), 50u);
  EXPECT_EQ(sim::getU32(replies[0].bytes, 6), 4712u);
}

TEST_F(HalvernRecords, ASessionCreatesTheDaysPunishmentTableOnceTheSenseTableBeforeEveryRecord) {
  requireLink();
  auto c = gm();
  ASSERT_TRUE(c->send(punish("once_a", "gm_once", 1, 0, 0)));
  sync(*c);
  const std::string table = punishTable();
  ASSERT_EQ(gmValue("SELECT COUNT(*) FROM " + table + " WHERE username='once_a'"), "1");
  // This also removes the rows that earlier tests wrote today, so no test may count on another's
  // rows in this table.
  ASSERT_EQ(db->gm().exec("DROP TABLE " + table), "");
  // The session has created today's table: it does not run the statement again.
  ASSERT_TRUE(c->send(punish("once_b", "gm_once", 1, 0, 0)));
  sync(*c);
  // Asks the catalogue, because counting rows in the missing table would itself fail. The
  // punishment of "once_b" has therefore left no row.
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema=DATABASE() AND "
                    "table_name='" + table + "'"),
            "0");
  // Another session creates it again.
  auto d = gm();
  ASSERT_TRUE(d->send(punish("once_c", "gm_once", 1, 0, 0)));
  sync(*d);
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM " + table + " WHERE username='once_c'"), "1");
  // A total of one shows that the table is new and that "once_b" was not added to it afterwards.
  EXPECT_EQ(gmValue("SELECT COUNT(*) FROM " + table), "1");

  const std::string sense = "sense" + localDate(::time(nullptr));
  ASSERT_TRUE(c->send(senseRecord("g", "u", "c", "k", "x", 1)));
  sync(*c);
  // The table is dropped between two records of the same session. The punishment table would stay
  // missing in this case, but the second sensitive-word record must find its table created again.
  ASSERT_EQ(db->sense().exec("DROP TABLE IF EXISTS " + sense), "");
  ASSERT_TRUE(c->send(senseRecord("g", "after_drop", "c", "k", "x", 1)));
  sync(*c);
  EXPECT_EQ(db->sense().value("SELECT COUNT(*) FROM " + sense), "1");
}

// The report-punishment log (the day tables other programs write) and the
// change-name log: the rows that match the filter within the query's times,
// field by field; nothing matching gives one empty reply.
TEST_F(HalvernRecords, ReportPunishmentAndChangeNameLogsAnswerTheirFilters) {
  auto c = gm();
  // One moment is taken for all rows and queries, so the times in the replies can be compared
  // exactly and do not depend on how long the test runs.
  const std::uint32_t t = now();
  const std::string ts = std::to_string(t);
  const std::string day = "kestroReport" + localDate(::time(nullptr));
  ASSERT_EQ(db->gm().exec("CREATE TABLE IF NOT EXISTS `" + day + "` LIKE kestroReport_template"), "");
  // Both rows have the same GM, reason and time, so it is the informer that decides which one the
  // query finds.
  ASSERT_EQ(db->gm().exec("INSERT INTO `" + day + "` (username, country, server, gm, reason, operation, startTime, "
                          "delay, chatTime, chatContent, informer, informTime, punished) VALUES "
                          "('reported_a', 'c1', 's1', 'gm_r', 'bad words', 2, " + ts + ", 600, " + ts +
                          ", 'the line', 'informer_a', " + ts + ", 1), "
                          "('reported_b', 'c1', 's1', 'gm_r', 'bad words', 2, " + ts + ", 600, 0, '', 'informer_b', " +
                          ts + ", 0)"),
            "");
  auto replies = ask(*c, logQuery(157, t - 60, t + 60, filter({{"informer", "eq", "informer_a"}})), 129, 158);
  ASSERT_EQ(sizes(replies), std::vector<std::uint32_t>{1});
  const Bytes& r = replies[0].bytes;
  // The offsets below count from the start of the packet. The first entry begins at 10 and ends
  // with the one-byte punished flag at 572, which gives the 563 bytes.
  ASSERT_EQ(r.size(), 10u + 563u);
  EXPECT_EQ(sim::getText(r, 10, 32), "reported_a");
  EXPECT_EQ(sim::getText(r, 106, 32), "gm_r");
  EXPECT_EQ(sim::getText(r, 138, 128), "bad words");
  EXPECT_EQ(sim::getU16(r, 266), 2);
  EXPECT_EQ(sim::getU32(r, 268), t);
  EXPECT_EQ(sim::getU32(r, 272), 600u);
  EXPECT_EQ(sim::getText(r, 280, 256), "the line");
  EXPECT_EQ(sim::getText(r, 536, 32), "informer_a");
  EXPECT_EQ(sim::getU32(r, 568), t);
  EXPECT_EQ(r[572], 1);
  replies = ask(*c, logQuery(157, t - 60, t + 60, filter({{"informer", "eq", "nobody"}})), 129, 158);
  EXPECT_EQ(sizes(replies), std::vector<std::uint32_t>{0});

  const std::uint32_t zone = sim::wire::zoneId(5, 1);
  ASSERT_EQ(db->gm().exec("INSERT INTO LOGKESTROSETNAME (ZONE, charID, `time`, state, GM, cmd, content) VALUES (" +
                          std::to_string(zone) + ", 4711, " + ts + ", 1, 'gm_n', 'setname', 'old to new'), (" +
                          std::to_string(zone) + ", 4712, " + ts + ", 1, 'gm_other', 'setname', 'x')"),
            "");
  // The filter field of this log is written GM, while the punishment log takes gm.
  replies = ask(*c, logQuery(146, t - 60, t + 60, filter({{"GM", "eq", "gm_n"}})), 129, 147);
  ASSERT_EQ(sizes(replies), std::vector<std::uint32_t>{1});
  const Bytes& n = replies[0].bytes;
  // An entry has 366 bytes: zone, character id and time with 4 each, the state with 2, then GM,
  // cmd and content with 32, 64 and 256.
  ASSERT_EQ(n.size(), 10u + 366u);
  EXPECT_EQ(sim::getU32(n, 10), zone);
  EXPECT_EQ(sim::getU32(n, 14), 4711u);
  EXPECT_EQ(sim::getU32(n, 18), t);
  EXPECT_EQ(sim::getU16(n, 22), 1);
  EXPECT_EQ(sim::getText(n, 24, 32), "gm_n");
  EXPECT_EQ(sim::getText(n, 56, 64), "setname");
  EXPECT_EQ(sim::getText(n, 120, 256), "old to new");
  replies = ask(*c, logQuery(146, t - 60, t + 60, filter({{"GM", "eq", "nobody"}})), 129, 147);
  EXPECT_EQ(sizes(replies), std::vector<std::uint32_t>{0});
}
