// Parts of the relay server program in-process: the program's configuration
// section, the HTTP allow-list, masking of database addresses, u2g, the zone
// subscriptions of a session and the records kept while the database is away.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GMConfile.h"
#include "GMContainer.h"
#include "GMTask.h"
#include "HalvernText.h"
#include "IPContainer.h"
#include "KestroCommand.h"
#include "Ostrel.h"
#include "PendingRecords.h"
#include "u2g.h"
#include "zLogger.h"
#include "zString.h"
#include "ScratchDir.h"

namespace {

class LoggerEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!Ostrel::logger) Ostrel::logger = new zLogger("halvern_units");
    Ostrel::logger->setLevel("error");
  }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new LoggerEnv);

std::string writeTemp(const std::string& text) {
  std::string path = testsupport::writeTempFile("halvern_conf", text);
  EXPECT_FALSE(path.empty());
  return path;
}

bool parseSection(const std::string& body) {
  const std::string path = writeTemp("<?xml version=\"1.0\"?>\n<Ostrel><Halvern>" + body + "</Halvern></Ostrel>\n");
  GMConfile conf(path.c_str());
  bool ok = conf.parse("Halvern");
  ::unlink(path.c_str());
  return ok;
}

}  // namespace

TEST(HalvernText, DatabaseAddressesAreLoggedWithoutTheirPassword) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"mysql://kestro:secret@127.0.0.1:3306/db", "mysql://kestro:***@127.0.0.1:3306/db"},
      {"mysql://kestro:p@ss@host/db", "mysql://kestro:***@host/db"},
      {"mysql://kestro@host:3306/db", "mysql://kestro@host:3306/db"},
      {"mysql://host:3306/db", "mysql://host:3306/db"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(halvern::maskUrl(c.in), c.out) << c.in;
}

TEST(GMConfile, ProgramSectionFillsSettingsAndAllowList) {
  IPContainer::newInstance();
  std::string encoded;
  Ostrel::base64_encrypt("mysql://z:pw@10.0.0.1:3306/zone", encoded);
  ASSERT_TRUE(parseSection("<ZoneInfo_MySQL encode=\"YES\" hashcode=\"7\">" + encoded + "</ZoneInfo_MySQL>"
                           "<SET ip=\"10.1.1.1\">reg,,chgpass,</SET>"
                           "<set ip=\"10.1.1.2\">info</set>"
                           "<set ip=\"10.1.1.2\">reg</set>"
                           "<sendToAllInfo>1</sendToAllInfo>"));
  EXPECT_EQ(Ostrel::global.get("zoneInfo_mysql"), "mysql://z:pw@10.0.0.1:3306/zone");
  EXPECT_EQ(Ostrel::global.get("zoneInfo_mysql_hashcode"), "7");
  EXPECT_EQ(Ostrel::global.get("sendToAllInfo"), "1");
  IPContainer& allow = IPContainer::getInstance();
  EXPECT_TRUE(allow.FindIpmap("10.1.1.1", "reg"));
  EXPECT_TRUE(allow.FindIpmap("10.1.1.1", "chgpass"));
  EXPECT_FALSE(allow.FindIpmap("10.1.1.1", "info"));
  EXPECT_FALSE(allow.FindIpmap("10.1.1.1", ""));
  EXPECT_FALSE(allow.FindIpmap("10.1.1.1", "Reg"));
  // A later set of the same address replaces its list.
  EXPECT_TRUE(allow.FindIpmap("10.1.1.2", "reg"));
  EXPECT_FALSE(allow.FindIpmap("10.1.1.2", "info"));
  EXPECT_FALSE(allow.FindIpmap("10.1.1.3", "reg"));
  IPContainer::delInstance();
}

TEST(GMConfile, AFaultyElementStopsTheSection) {
  IPContainer::newInstance();
  Ostrel::global.set("afterFault", "before");
  EXPECT_FALSE(parseSection("<set>reg</set><afterFault>after</afterFault>"));
  EXPECT_EQ(Ostrel::global.get("afterFault"), "before");
  EXPECT_FALSE(parseSection("<set ip=\"1.2.3.4\"></set>"));
  EXPECT_FALSE(parseSection("<zoneInfo_mysql hashcode=\"5\"/>"));
  EXPECT_TRUE(parseSection("<afterFault>after</afterFault>"));
  EXPECT_EQ(Ostrel::global.get("afterFault"), "after");
  IPContainer::delInstance();
}

TEST(U2g, ConvertsUtf8ToGb2312) {
  char* out = u2g("中文ab");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out), "\xD6\xD0\xCE\xC4" "ab");
  free(out);
  EXPECT_EQ(u2g("\xFF\xFE"), nullptr);
  out = u2g("");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out), "");
  free(out);
}

TEST(GMTaskZones, ChatAndReportSubscriptions) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  GMTask task(nullptr, sv[0]);
  const DWORD a = GameZone_t(5, 1).id, b = GameZone_t(5, 2).id;

  // Nothing named: every zone's chat, no zone's reports.
  EXPECT_TRUE(task.findZone(a));
  EXPECT_FALSE(task.findReportZone(a));

  Cmd::t_NullCmd requestChat(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_REQUEST_CHAT);
  EXPECT_TRUE(task.msgParse_kestro(&requestChat, sizeof(requestChat)));
  EXPECT_TRUE(task.getChatFlag());
  EXPECT_TRUE(task.findZone(b));

  task.addZone(a);
  EXPECT_TRUE(task.findZone(a));
  EXPECT_FALSE(task.findZone(b));
  task.removeZone(b);  // not watched: nothing changes
  EXPECT_TRUE(task.findZone(a));
  task.removeZone(a);  // the last one: no chat at all
  EXPECT_FALSE(task.findZone(a));
  EXPECT_FALSE(task.findZone(b));
  task.addZone(b);
  EXPECT_TRUE(task.findZone(b));
  EXPECT_FALSE(task.findZone(a));

  task.addReportZone(b);
  EXPECT_TRUE(task.findReportZone(b));
  EXPECT_FALSE(task.findReportZone(a));
  task.removeReportZone(b);
  EXPECT_FALSE(task.findReportZone(b));

  // Server states: 26 sets, 27 clears; an unlisted para is refused.
  Cmd::t_NullCmd cancel(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_CANCEL_SERVER_LIST_GM);
  EXPECT_TRUE(task.msgParse_kestro(&cancel, sizeof(cancel)));
  EXPECT_FALSE(task.getServerStateFlag());
  Cmd::t_NullCmd unlisted(Cmd::Kestro::CMD_KESTRO, 99);
  EXPECT_FALSE(task.msgParse_kestro(&unlisted, sizeof(unlisted)));
  ::close(sv[1]);
}

namespace {

// A registered session on one end of a socket pair whose peer never reads.
struct QueuedSession {
  int sv[2] = {-1, -1};
  std::unique_ptr<GMTask> task;
  QueuedSession() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    task.reset(new GMTask(nullptr, sv[0]));
    for (int i = 0; i < 3; ++i) task->getNextState();  // notuse -> okay: registered, sends queued
  }
  ~QueuedSession() {
    task->getNextState();  // okay -> recycle: unregistered
    ::close(sv[1]);
  }
  // Queues n send buffers (one big command each).
  void queue(unsigned int n) {
    std::vector<unsigned char> cmd(40000, 0);
    cmd[0] = 129;
    cmd[1] = 1;
    for (unsigned int i = 0; i < n; ++i) task->sendCmd(cmd.data(), static_cast<int>(cmd.size()));
  }
};

}  // namespace

TEST(GMContainer, SendQueueGuard) {
  GMContainer::newInstance();
  struct Case {
    const char* sendSize;  // null: absent
    unsigned int buffers;
    bool terminated;
  };
  const Case cases[] = {
      {"2", 16, false}, {"2", 32, true}, {nullptr, 15, false}, {nullptr, 16, true}, {"0", 16, true},
      {"4096", 32, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.sendSize ? k.sendSize : "absent") + " " + std::to_string(k.buffers));
    Ostrel::global.set("send_size", k.sendSize ? k.sendSize : "");
    QueuedSession s;
    s.queue(k.buffers);
    ASSERT_EQ(s.task->getLeftSendSize(), k.buffers * 65560u);
    EXPECT_EQ(GMContainer::getInstance().size(), 1u);
    GMContainer::getInstance().checkMemory();
    EXPECT_EQ(s.task->isTerminate(), k.terminated);
  }
  EXPECT_EQ(GMContainer::getInstance().size(), 0u);
  GMContainer::delInstance();
}

namespace {

// The database as the scripted records meet it.
enum class Db { UP, AWAY, AWAY_AFTER_SENDING };

// A record whose tries answer as the database stands; names beginning with
// "bad" are refused by it. Every try is noted ("?" when it was told that an
// earlier try may have stored it).
class ScriptedWrite : public halvern::PendingWrite {
 public:
  ScriptedWrite(std::string name, const Db& db, std::vector<std::string>& tries)
      : name(std::move(name)), db(db), tries(tries) {}
  std::string describe() const override { return name; }
  Outcome write(bool maybeWritten, bool& sent) override {
    tries.push_back(name + (maybeWritten ? "?" : ""));
    if (db == Db::AWAY) return AWAY;
    if (db == Db::AWAY_AFTER_SENDING) {
      sent = true;
      return AWAY;
    }
    return name.rfind("bad", 0) == 0 ? REFUSED : WRITTEN;
  }

 private:
  const std::string name;
  const Db& db;                      // not owned: the test's
  std::vector<std::string>& tries;  // not owned: the test's
};

}  // namespace

// Records kept while the database is away: written in the order given once
// it is back, each once, those behind them waiting their turn; a record that
// may have been stored by a broken try is looked for first; the bound, a
// refusal and the stop drop records (logged whole), never reorder them.
TEST(PendingRecords, KeptRecordsAreWrittenInOrderOnceTheDatabaseIsBack) {
  using halvern::PendingRecords;
  PendingRecords& kept = PendingRecords::instance();
  ASSERT_EQ(kept.size(), 0u);
  Ostrel::global.set("pendingRecords", "3");
  Db db = Db::AWAY;
  std::vector<std::string> tries;
  auto record = [&](const char* name) { return std::make_unique<ScriptedWrite>(name, db, tries); };

  EXPECT_EQ(kept.write(record("a"), true), PendingRecords::KEPT);
  // Not to be kept: refused while anything waits, without a try of its own.
  EXPECT_EQ(kept.write(record("not_kept"), false), PendingRecords::NOT_KEPT);
  EXPECT_EQ(kept.write(record("b"), true), PendingRecords::KEPT);
  db = Db::AWAY_AFTER_SENDING;
  EXPECT_EQ(kept.flush(), 2u);  // a's statement went out before the link broke
  db = Db::AWAY;
  EXPECT_EQ(kept.write(record("c"), true), PendingRecords::KEPT);
  EXPECT_EQ(kept.write(record("over"), true), PendingRecords::LOST);  // the bound: 3
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(tries, (std::vector<std::string>{"a", "a", "a", "a", "a?", "a?"}));

  tries.clear();
  db = Db::UP;
  EXPECT_EQ(kept.write(record("d"), false), PendingRecords::STORED);
  EXPECT_EQ(tries, (std::vector<std::string>{"a?", "b", "c", "d"}));
  EXPECT_EQ(kept.size(), 0u);

  // A refused record is dropped, the next one still written.
  db = Db::AWAY;
  EXPECT_EQ(kept.write(record("bad"), true), PendingRecords::KEPT);
  EXPECT_EQ(kept.write(record("e"), true), PendingRecords::KEPT);
  tries.clear();
  db = Db::UP;
  EXPECT_EQ(kept.flush(), 0u);
  EXPECT_EQ(tries, (std::vector<std::string>{"bad", "e"}));
  EXPECT_EQ(kept.write(record("bad_now"), true), PendingRecords::LOST);

  // At the stop: dropped (each logged whole).
  db = Db::AWAY;
  EXPECT_EQ(kept.write(record("f"), true), PendingRecords::KEPT);
  kept.abandon();
  EXPECT_EQ(kept.size(), 0u);
  Ostrel::global.set("pendingRecords", "10000");
}
