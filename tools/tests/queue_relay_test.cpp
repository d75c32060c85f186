// The queue path end to end: scripted GM clients -> the real Halvern (test
// MariaDB) -> the information-server simulator playing the queue server,
// and back. Every answer and every injected command reaches the GM clients
// byte for byte; a second log-on under one name gets time 0; a closing
// session tells the queue that its GM went offline.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "InfoServerSim.h"
#include "QueueServer.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::QueueServer;

namespace {

using sim::kWait;
const std::uint32_t kTime = 1700000000;

Bytes toQueue(std::uint8_t sub, const std::string& gm, const Bytes& data = Bytes()) {
  Bytes b = sim::wire::command(133, 1, 43);
  sim::putU8(b, 6, sub);
  sim::putText(b, 7, 32, gm);
  sim::putU32(b, 39, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes word(std::uint32_t v) {
  Bytes b(4, 0);
  sim::putU32(b, 0, v);
  return b;
}

class QueueRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    queue.setClock(kTime);
    simulator.setResponder([this](const sim::Received& r) {
      if (r.is(sim::wire::CMD_QUEUE_GM) || r.is(sim::wire::CMD_QUEUE_COMMON)) return queue.answer(r);
      return sim::wire::gameAnswers(r.bytes);
    });
    ASSERT_TRUE(simulator.start());
    db.reset(new ServerDatabases("queue_relay"));
    proc.reset(new HalvernProcess());
    std::ofstream(proc->dir() + "/infoservers.xml")
        << "<?xml version=\"1.0\"?>\n<InfoServerList>\n<server ip=\"127.0.0.1\" port=\"" << simulator.port()
        << "\"/>\n</InfoServerList>\n";
    proc->writeConfig(proc->standardConfig(*db, "<checkGMOnline>0</checkGMOnline>\n"));
    ASSERT_TRUE(proc->start());
    ASSERT_TRUE(proc->waitReady()) << proc->output();
    ASSERT_TRUE(simulator.waitForCount(128, 16, 1, Millis(10000))) << proc->output();
    ASSERT_TRUE(simulator.waitForCount(0, 0, 1, kWait));
  }

  // The next (cmd, para) command the client receives, byte for byte.
  static Bytes next(sim::GmClient& c, int cmd, int para) {
    auto r = c.waitFor(cmd, para, kWait);
    return r ? r->bytes : Bytes();
  }

  QueueServer queue;
  sim::InfoServerSim simulator{sim::InfoServerSim::Options()};
  std::unique_ptr<ServerDatabases> db;
  std::unique_ptr<HalvernProcess> proc;
};

TEST_F(QueueRelay, AnswersAndInjectedCommandsReachTheGmsUnchanged) {
  auto a = proc->loggedInGm("kestro_gm", "kestro_pass");
  auto b = proc->loggedInGm("kestro_admin", "admin_pass1");

  // Log-on: the panel announces itself, then asks for the queue's time.
  Bytes online = sim::wire::command(132, 6, 39);
  sim::putText(online, 6, 32, "cs1");
  sim::putU8(online, 38, 1);
  ASSERT_TRUE(a->send(online));
  ASSERT_TRUE(a->send(toQueue(22, "cs1")));
  const Bytes timeAnswer = QueueServer::envelope(1, "cs1", word(kTime));
  EXPECT_EQ(next(*a, 133, 2), timeAnswer);
  EXPECT_EQ(next(*b, 133, 2), timeAnswer);  // every session gets the queue's commands
  ASSERT_TRUE(simulator.waitForCount(132, 6, 1, kWait));
  EXPECT_EQ(simulator.recorder().matching(132, 6).at(0).bytes, online);

  // The same name from a second GM link: time 0.
  ASSERT_TRUE(b->send(toQueue(22, "cs1")));
  const Bytes forced = QueueServer::envelope(1, "cs1", word(0));
  EXPECT_EQ(next(*b, 133, 2), forced);
  EXPECT_EQ(next(*a, 133, 2), forced);

  // A question: 132/2 brings the 379-byte 132/3.
  QueueServer::Question q;
  q.zone = sim::wire::zoneId(5, 1);
  q.accid = 77;
  q.name = sim::utf8ToGbk("玩家甲");
  q.country = sim::utf8ToGbk("魏国");
  q.type = 3;
  q.message = sim::utf8ToGbk("人物卡住了");
  q.askTime = kTime - 60;
  const std::uint32_t id = queue.addQuestion(q);
  q.queueId = id;
  queue.addQuestion(QueueServer::Question());  // a second one, asked now
  Bytes request = sim::wire::command(132, 2, 43);
  sim::putText(request, 6, 32, "cs1");
  sim::putU8(request, 38, 1);
  ASSERT_TRUE(a->send(request));
  const Bytes assigned = next(*a, 132, 3);
  EXPECT_EQ(assigned.size(), 379u);
  EXPECT_EQ(assigned, QueueServer::returnQueue("cs1", 1, q));

  // The refresh of the pre-processing list: 337-byte objects in 132/9.
  Bytes refresh = sim::wire::command(132, 8, 39);
  sim::putText(refresh, 7, 32, "cs1");
  ASSERT_TRUE(a->send(refresh));
  const Bytes list = next(*a, 132, 9);
  EXPECT_EQ(list, QueueServer::questionList("cs1", queue.waiting()));
  EXPECT_EQ(list.size(), 39u + 337u);

  // The account type of a VIP and the total order limit.
  queue.markVip(77);
  Bytes type = sim::wire::command(132, 21, 44);
  sim::putText(type, 6, 32, "cs1");
  sim::putU32(type, 38, 77);
  ASSERT_TRUE(a->send(type));
  Bytes vip = type;
  sim::putU16(vip, 42, 4);
  EXPECT_EQ(next(*a, 132, 21), vip);
  ASSERT_TRUE(a->send(toQueue(21, "cs1", word(30))));
  EXPECT_EQ(next(*a, 133, 2), QueueServer::envelope(23, "cs1", word(30)));

  // Commands of the queue itself.
  const Bytes line = QueueServer::playerLine(q.zone, "cs1", q.name, sim::utf8ToGbk("在吗"));
  const Bytes left = QueueServer::playerLeft("cs1", id, q.name);
  const Bytes state = QueueServer::stateChanged("cs1");
  for (const Bytes& cmd : {line, left, state}) ASSERT_EQ(simulator.send(cmd), 1u);
  EXPECT_EQ(next(*a, 132, 7), line);
  EXPECT_EQ(next(*a, 132, 5), left);
  EXPECT_EQ(next(*a, 133, 2), state);

  // A line from the GM and the end of the conversation reach the queue.
  const Bytes reply = QueueServer::playerLine(q.zone, "cs1", q.name, sim::utf8ToGbk("您好"));
  Bytes done = sim::wire::command(132, 4, 43);
  sim::putText(done, 6, 32, "cs1");
  sim::putU32(done, 38, id);
  ASSERT_TRUE(a->send(reply));
  ASSERT_TRUE(a->send(done));
  ASSERT_TRUE(simulator.waitForCount(132, 4, 1, kWait));
  EXPECT_EQ(simulator.recorder().matching(132, 7).at(0).bytes, reply);
  EXPECT_EQ(simulator.recorder().matching(132, 4).at(0).bytes, done);

  // The session closes: the relay tells the queue the GM went offline.
  a->close();
  ASSERT_TRUE(simulator.waitForCount(132, 6, 2, kWait)) << proc->output();
  const Bytes offline = simulator.recorder().matching(132, 6).at(1).bytes;
  EXPECT_EQ(offline.size(), 39u);
  EXPECT_EQ(sim::getText(offline, 6, 32), "cs1");
  EXPECT_EQ(sim::getU8(offline, 38), 0);
  EXPECT_TRUE(waitUntil([&] { return queue.loggedOn().count("cs1") == 0; }, kWait));
}

}  // namespace
