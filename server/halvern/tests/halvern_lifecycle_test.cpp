// Start-up, reload and shutdown of the Halvern executable: configuration
// files, the stop order, the online rows of this server, the rights tables.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "zSocket.h"

using namespace halverntest;
using sim::GmClient;

namespace {


std::unique_ptr<GmClient> client(unsigned short port, const std::string& bind = "") {
  GmClient::Options o;
  o.port = port;
  o.bindAddress = bind;
  auto c = std::make_unique<GmClient>(o);
  EXPECT_TRUE(c->connect());
  return c;
}

std::string gbk(const char* utf8) { return sim::utf8ToGbk(utf8); }

}  // namespace

TEST(HalvernLifecycle, StopsInOrderAndRemovesItsOwnOnlineRows) {
  REQUIRE_TEST_DB();
  ServerDatabases db("hstop");
  HalvernProcess proc;
  const std::string ip = zSocket::getIPByIfName("eth0");
  const std::string port = std::to_string(proc.kestroPort);
  // Left by an earlier run of this server, and a row of another server.
  ASSERT_EQ(db.priv().exec("INSERT INTO gm_logininfo VALUES ('stale', 5, '" + ip + "', " + port + "),"
                           "('elsewhere', 5, '10.9.9.9', " + port + ")"), "");
  proc.writeConfig(proc.standardConfig(db));
  ASSERT_TRUE(proc.start());
  ASSERT_TRUE(proc.waitReady()) << proc.output();
  EXPECT_EQ(db.priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='stale'"), "0");

  auto c = client(proc.kestroPort);
  ASSERT_EQ(c->login("kestro_gm", "kestro_pass", 5).ret, 1);
  EXPECT_EQ(db.priv().value("SELECT CONCAT(server_ip, ':', server_port) FROM gm_logininfo WHERE name='kestro_gm'"),
            ip + ":" + port);

  ASSERT_TRUE(proc.signal(SIGTERM));
  EXPECT_EQ(proc.waitExit(), 0) << proc.output();
  EXPECT_EQ(db.priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='kestro_gm'"), "0");
  EXPECT_EQ(db.priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='elsewhere'"), "1");

  const char* const order[] = {
      "停止服务: 关闭监听端口",     "停止服务: 停止时钟线程",       "停止服务: 删除GM任务池",
      "停止服务: 删除HTTP任务池",   "停止服务: 停止公告线程",       "停止服务: 删除信息服务器管理器",
      "停止服务: 删除表元数据",     "停止服务: 删除会话注册表",     "停止服务: 删除在线表管理器",
      "停止服务: 删除网络类型表",   "停止服务: 删除数据库连接池",
  };
  const std::string out = proc.output();
  std::string::size_type at = 0;
  for (const char* step : order) {
    std::string::size_type next = out.find(gbk(step), at);
    ASSERT_NE(next, std::string::npos) << step;
    at = next;
  }
  // The session left while the online table was there: its row went then.
  EXPECT_LT(out.find("GM  kestro_gm"), out.find(gbk("停止服务: 删除在线表管理器")));
  EXPECT_EQ(out.find(gbk("重置GM  在线记录失败")), std::string::npos);
}

TEST(HalvernLifecycle, HangUpReloadsTheConfiguration) {
  REQUIRE_TEST_DB();
  ServerDatabases db("hhup");
  HalvernProcess proc;
  proc.writeConfig(proc.standardConfig(db, "<checkGMOnline>1</checkGMOnline>\n"));
  ASSERT_TRUE(proc.start());
  ASSERT_TRUE(proc.waitReady()) << proc.output();

  auto a = client(proc.kestroPort);
  ASSERT_EQ(a->login("kestro_gm", "kestro_pass", 5).ret, 1);
  auto b = client(proc.kestroPort, "127.0.0.2");
  EXPECT_EQ(b->login("kestro_gm", "kestro_pass", 5).ret, 3);

  proc.writeConfig(proc.standardConfig(db, "<checkGMOnline>0</checkGMOnline>\n"));
  ASSERT_TRUE(proc.signal(SIGHUP));
  ASSERT_TRUE(waitUntil([&] { return proc.outputHas(gbk("重新读取配置文件 configGM.xml")); }, Millis(5000)));
  EXPECT_EQ(b->login("kestro_gm", "kestro_pass", 5).ret, 1);
  EXPECT_EQ(db.priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='kestro_gm'"), "2");
  EXPECT_TRUE(proc.running());

  ASSERT_TRUE(proc.signal(SIGTERM));
  EXPECT_EQ(proc.waitExit(), 0);
  EXPECT_EQ(db.priv().value("SELECT COUNT(*) FROM gm_logininfo WHERE name='kestro_gm'"), "0");
}

TEST(HalvernLifecycle, WithoutItsSectionTheServerStartsOnDefaultsWithAWarning) {
  REQUIRE_TEST_DB();
  ServerDatabases db("hnosec");
  HalvernProcess proc;
  // Everything in the global section, nothing of the program's own.
  proc.writeConfig("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Ostrel>\n<global>\n"
                   "<kestroPort>" + std::to_string(proc.kestroPort) + "</kestroPort>\n"
                   "<httpPort>" + std::to_string(proc.httpPort) + "</httpPort>\n"
                   "<threadPoolCapacity>512</threadPoolCapacity>\n<startDelay>0</startDelay>\n"
                   "<InfoServerListFile>infoservers.xml</InfoServerListFile>\n" +
                   db.configElements() + "</global>\n</Ostrel>\n");
  ASSERT_TRUE(proc.start("-f \"\" -l debug"));
  ASSERT_TRUE(proc.waitReady()) << proc.output();
  EXPECT_TRUE(proc.outputHas(sim::utf8ToGbk("无 Halvern 配置段落.")));  // the framework's line, GBK too
  auto a = client(proc.kestroPort);
  EXPECT_EQ(a->login("kestro_gm", "kestro_pass", 5).ret, 1);
  // checkGMOnline defaults to "1".
  auto b = client(proc.kestroPort, "127.0.0.2");
  EXPECT_EQ(b->login("kestro_gm", "kestro_pass", 5).ret, 3);
  ASSERT_TRUE(proc.signal(SIGTERM));
  EXPECT_EQ(proc.waitExit(), 0);
}

TEST(HalvernLifecycle, AnUnusableConfigurationEndsWithExitCode1) {
  struct Case {
    const char* what;
    const char* text;  // null: no file
  };
  const Case cases[] = {
      {"no file", nullptr},
      {"not XML", "<Ostrel><Halvern>"},
      {"another root", "<?xml version=\"1.0\"?>\n<Config><Halvern/></Config>\n"},
      {"set without ip", "<?xml version=\"1.0\"?>\n<Ostrel><Halvern><set>reg</set></Halvern></Ostrel>\n"},
      {"set without commands", "<?xml version=\"1.0\"?>\n<Ostrel><Halvern><set ip=\"1.2.3.4\"/></Halvern></Ostrel>\n"},
      {"empty zoneInfo_mysql",
       "<?xml version=\"1.0\"?>\n<Ostrel><Halvern><zoneInfo_mysql></zoneInfo_mysql></Halvern></Ostrel>\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HalvernProcess proc;
    if (k.text) proc.writeConfig(k.text);
    ASSERT_TRUE(proc.start());
    EXPECT_EQ(proc.waitExit(Millis(5000)), 1) << proc.output();
  }
}

TEST(HalvernLifecycle, AnUnreachableDatabaseStopsTheStartWithoutItsPassword) {
  REQUIRE_TEST_DB();
  ServerDatabases db("hnodb", false);
  HalvernProcess proc;
  const std::string bad = "mysql://kestro:Secret-PW-42@127.0.0.1:1/none";
  proc.writeConfig("<?xml version=\"1.0\"?>\n<Ostrel>\n<global><mysql>" + bad + "</mysql></global>\n<Halvern>\n"
                   "<kestroPort>" + std::to_string(proc.kestroPort) + "</kestroPort>\n"
                   "<httpPort>" + std::to_string(proc.httpPort) + "</httpPort>\n<log>debug</log>\n"
                   "<gm_mysql>" + db.url("gm") + "</gm_mysql>\n<sense_mysql>" + bad + "</sense_mysql>\n"
                   "</Halvern>\n</Ostrel>\n");
  ASSERT_TRUE(proc.start());
  EXPECT_EQ(proc.waitExit(Millis(20000)), 1) << proc.output();
  EXPECT_TRUE(proc.outputHas(gbk("连接数据库失败 mysql://kestro:***@127.0.0.1:1/none"))) << proc.output();
  EXPECT_FALSE(proc.outputHas("Secret-PW-42"));
  EXPECT_FALSE(proc.outputHas(gbk("Halvern 启动完成")));
}

TEST(HalvernLifecycle, WithoutTheRightsTablesNobodyLogsIn) {
  REQUIRE_TEST_DB();
  ServerDatabases db("hnorights");
  ASSERT_EQ(db.priv().exec("DROP TABLE gm_tool_auth"), "");
  HalvernProcess proc;
  proc.writeConfig(proc.standardConfig(db));
  ASSERT_TRUE(proc.start());
  ASSERT_TRUE(proc.waitReady()) << proc.output();
  auto a = client(proc.kestroPort);
  auto r = a->login("kestro_gm", "kestro_pass", 5);
  EXPECT_EQ(r.ret, 2);
  EXPECT_FALSE(r.gotServerTime);
  EXPECT_EQ(db.priv().value("SELECT COUNT(*) FROM gm_logininfo"), "0");
  ASSERT_TRUE(proc.signal(SIGTERM));
  EXPECT_EQ(proc.waitExit(), 0);
}
