// The queue server stand-in on its own: its answers to the GMs' queue
// commands, the questions it keeps and its control lines.
#include <gtest/gtest.h>

#include "Bytes.h"
#include "QueueServer.h"
#include "SimControl.h"
#include "WireCommands.h"

using namespace sim;

namespace {

// Stands in for a command arriving on a link, so QueueServer can be tested without sockets or
// threads; conn tells one GM link from another.
Received from(std::uint64_t conn, const Bytes& b) {
  Received r;
  r.conn = conn;
  r.bytes = b;
  return r;
}

// The data length at offset 39 is always taken from the data itself, and the data follows at 43; a
// four-byte value gives a command of 47 bytes.
Bytes toQueue(std::uint8_t sub, const std::string& gm, const Bytes& data = Bytes()) {
  Bytes b = wire::command(133, 1, 43);
  putU8(b, 6, sub);
  putText(b, 7, 32, gm);
  putU32(b, 39, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The name usually starts at offset 6, but 132/8 carries it at 7. All other bytes are left for the
// caller to fill, such as an id or a flag at 38.
Bytes gmCommand(std::uint8_t para, std::size_t size, const std::string& gm, std::size_t nameAt = 6) {
  Bytes b = wire::command(132, para, size);
  putText(b, nameAt, 32, gm);
  return b;
}

// The queueId is left alone because addQuestion hands it out; an asked time of 0 is replaced there
// by the queue's clock.
QueueServer::Question question(std::uint32_t accid, const std::string& name, std::uint32_t asked) {
  QueueServer::Question q;
  q.zone = wire::zoneId(5, 1);
  q.accid = accid;
  q.name = name;
  q.country = "c";
  q.type = 2;
  q.message = "help " + name;
  q.askTime = asked;
  return q;
}

}  // namespace

TEST(QueueServer, LogOnAnswersTheTimeOnceThenZeroUntilLoggedOff) {
  QueueServer q;
  q.setClock(1700000000);
  // Anything but exactly one answer yields 0xFFFFFFFF, so a missing answer cannot pass for the
  // time 0 that refuses a second log-on.
  const auto time = [](const std::vector<Bytes>& a) { return a.size() == 1 ? getU32(a[0], 43) : 0xFFFFFFFFu; };
  std::vector<Bytes> a = q.answer(from(1, toQueue(22, "cs1")));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].size(), 47u);
  EXPECT_EQ(getU8(a[0], 1), 2);
  EXPECT_EQ(getU8(a[0], 6), 1);
  EXPECT_EQ(getText(a[0], 7, 32), "cs1");
  EXPECT_EQ(getU32(a[0], 39), 4u);
  EXPECT_EQ(time(a), 1700000000u);
  EXPECT_EQ(time(q.answer(from(2, toQueue(22, "cs1")))), 0u);
  // The refusal goes by name, not by link: link 1 already holds cs1 and may still log on cs2.
  EXPECT_EQ(time(q.answer(from(1, toQueue(22, "cs2")))), 1700000000u);
  Bytes off = gmCommand(6, 39, "cs1");
  EXPECT_TRUE(q.answer(from(1, off)).empty());  // flag 0
  // The log-off has freed cs1, so link 2, refused a moment ago, now gets the real time.
  EXPECT_EQ(time(q.answer(from(2, toQueue(22, "cs1")))), 1700000000u);
  EXPECT_EQ(q.loggedOn(), (std::set<std::string>{"cs1", "cs2"}));
}

TEST(QueueServer, QuestionsGoOutOldestFirstAndAreDropped) {
  QueueServer q;
  q.setClock(1000);
  const std::uint32_t a = q.addQuestion(question(11, "a", 300));
  const std::uint32_t b = q.addQuestion(question(12, "b", 100));
  const std::uint32_t c = q.addQuestion(question(13, "c", 0));  // asked now: 1000
  // The order follows the asked time, not the order of adding: b (100), a (300), c (1000).
  EXPECT_EQ(q.waiting().front().queueId, b);

  // 132/8 lists them all with their times, in the plug-in's layout.
  std::vector<Bytes> list = q.answer(from(1, gmCommand(8, 39, "cs1", 7)));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].size(), 39u + 3 * 337);
  EXPECT_EQ(getText(list[0], 6, 32), "cs1");
  EXPECT_EQ(getU8(list[0], 38), 3);
  EXPECT_EQ(getU32(list[0], 39 + 4), b);
  EXPECT_EQ(getU32(list[0], 39 + 333), 100u);
  // The third object starts at 39 + 2 * 337 = 713 and its time lies 333 bytes further, in the last
  // four bytes of the 1050-byte command.
  EXPECT_EQ(getU32(list[0], 39 + 2 * 337 + 333), 1000u);

  // 132/2 hands out the oldest and takes it out of the queue.
  Bytes req = gmCommand(2, 43, "cs1");
  std::vector<Bytes> got = q.answer(from(1, req));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 379u);
  EXPECT_EQ(getU8(got[0], 1), 3);
  // The count is taken after the handed-out question has left the queue: three were added, two
  // remain.
  EXPECT_EQ(getU32(got[0], 38), 2u);  // still waiting
  EXPECT_EQ(getU32(got[0], 42 + 4), b);
  EXPECT_EQ(getU32(got[0], 42 + 8), 12u);
  EXPECT_EQ(getText(got[0], 42 + 12, 32), "b");
  EXPECT_EQ(getU8(got[0], 42 + 76), 2);
  EXPECT_EQ(getText(got[0], 42 + 77, 256), "help b");
  EXPECT_EQ(getU32(got[0], 42 + 333), 100u);

  // 132/11 and 132/4 drop questions; an empty queue answers nothing.
  Bytes clear = gmCommand(11, 43, "cs1");
  putU32(clear, 38, a);
  q.answer(from(1, clear));
  Bytes del = gmCommand(4, 43, "cs1");
  putU32(del, 38, c);
  q.answer(from(1, del));
  EXPECT_TRUE(q.waiting().empty());
  EXPECT_TRUE(q.answer(from(1, req)).empty());
  // Five commands were answered or at least received: 132/8, 132/2, 132/11, 132/4 and the second
  // 132/2. Traffic also counts those that got no answer.
  EXPECT_EQ(q.traffic().size(), 5u);
}

TEST(QueueServer, AccountTypeLimitAndOtherCommands) {
  QueueServer q;
  q.markVip(77);
  Bytes type = gmCommand(21, 44, "cs1");
  putU32(type, 38, 77);
  std::vector<Bytes> a = q.answer(from(1, type));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].size(), 44u);
  EXPECT_EQ(getU16(a[0], 42), 4u);
  putU32(type, 38, 78);
  // Account 78 was never marked, so it gets type 0 instead of 4; it is still answered, and at(0)
  // would throw if it were not.
  EXPECT_EQ(getU16(q.answer(from(1, type)).at(0), 42), 0u);

  Bytes limit(4, 0);
  putU32(limit, 0, 30);
  a = q.answer(from(1, toQueue(21, "cs1", limit)));
  ASSERT_EQ(a.size(), 1u);
  // The limit is sent under sub-command 21 but confirmed under 23, with the same value as data.
  EXPECT_EQ(getU8(a[0], 6), 23);
  EXPECT_EQ(getU32(a[0], 43), 30u);

  EXPECT_TRUE(q.answer(from(1, toQueue(23, "cs1", Bytes{3}))).empty());
  EXPECT_TRUE(q.answer(from(1, gmCommand(7, 330, "cs1"))).empty());
  EXPECT_TRUE(q.answer(from(1, wire::command(128, 13, 127))).empty());  // not a queue command
  // Two account type requests, the limit, the 133/1 with sub-command 23 and the 132/7 make five;
  // the 128/13 is not a queue command and is not counted.
  EXPECT_EQ(q.traffic().size(), 5u);
}

TEST(QueueServer, ControlLines) {
  InfoServerSim::Options o;
  // The simulator is never started: control lines work without it running, and a line to be sent
  // reports 0 links.
  InfoServerSim simulator(o);
  QueueServer q;
  SimControl ctl(simulator, &q);
  EXPECT_EQ(ctl.execute("queue clock 1234"), "clock 1234");
  EXPECT_EQ(ctl.execute("queue add 5:1 77 3 玩家甲 充值没到账"), "question 1");
  ASSERT_EQ(q.waiting().size(), 1u);
  EXPECT_EQ(q.waiting()[0].zone, wire::zoneId(5, 1));
  EXPECT_EQ(q.waiting()[0].name, utf8ToGbk("玩家甲"));
  EXPECT_EQ(q.waiting()[0].message, utf8ToGbk("充值没到账"));
  EXPECT_EQ(q.waiting()[0].askTime, 1234u);
  EXPECT_EQ(ctl.execute("queue vip 77"), "vip 77");
  // The zone is printed as one number, 5 * 65536 + 1 = 327681, and the stored GBK texts come back
  // as UTF-8.
  EXPECT_NE(ctl.execute("queue list").find("question 1 zone 327681 accid 77 type 3 asked 1234 玩家甲: 充值没到账"),
            std::string::npos);
  EXPECT_EQ(ctl.execute("queue say 5:1 cs1 玩家甲 你好"), "queued on 0 link(s)");
  EXPECT_EQ(ctl.execute("queue add x"), "usage: queue add <zone> <accid> <type> <player> <question>");
  // A SimControl built without a queue server refuses queue lines with a message.
  EXPECT_EQ(SimControl(simulator).execute("queue list"), "not in queue mode (--queue)");
}
