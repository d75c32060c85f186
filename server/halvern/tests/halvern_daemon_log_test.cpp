// What an operator sees of the Halvern executable: "Halvern -d" ends with the
// start's real status (the reason of a failure on its standard error) and
// leaves a serving daemon with its standard streams detached; the log file
// and --help are GBK line by line; outside text with control characters
// (a GM name with a line break, an HTTP value with %00) stays on one line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "PeerSocket.h"

using namespace halverntest;
using sim::GmClient;

namespace {

std::string gbk(const std::string& utf8) { return sim::utf8ToGbk(utf8); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::string::size_type from = 0, nl;
  while ((nl = text.find('\n', from)) != std::string::npos) {
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

// Strictly decodable in the encoding: every byte sequence valid and complete.
bool decodes(const std::string& bytes, const char* encoding) {
  iconv_t cd = ::iconv_open("UTF-32LE", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(bytes.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* o = &out[0];
  size_t outLeft = out.size();
  const size_t r = ::iconv(cd, &in, &inLeft, &o, &outLeft);
  ::iconv_close(cd);
  return r != static_cast<size_t>(-1) && inLeft == 0;
}

bool ascii(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

// Every line of text: GBK, and not UTF-8 text that GBK happens to accept;
// the offending lines otherwise.
std::string notGbkLines(const std::string& text) {
  std::string bad;
  for (const std::string& line : splitLines(text)) {
    if (!decodes(line, "GBK"))
      bad += "not GBK: " + line + "\n";
    else if (!ascii(line) && decodes(line, "UTF-8"))
      bad += "UTF-8: " + line + "\n";
  }
  return bad;
}

// The Halvern executable in dir with args, its standard output and error in
// files of their own; the command's pid.
pid_t runIn(const std::string& dir, const std::string& args) {
  const std::string cmd = "exec '" + std::string(HALVERN_BIN) + "' " + args + " >stdout.log 2>stderr.log </dev/null";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The exit status of pid, -1 on time-out or an end by a signal.
int exitOf(pid_t pid, Millis timeout) {
  int status = 0;
  const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HalvernDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    // An orphaned daemon is re-parented here, so that the test can find,
    // stop and reap it.
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
  }
  void TearDown() override {
    for (pid_t p : childHalverns()) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
};

// The database is down: the command ends with status 1 and says why on its
// error output; no daemon is left.
TEST_F(HalvernDaemon, WithTheDatabaseDownTheCommandFailsWithTheReason) {
  ServerDatabases db("hdaemon_down", false);
  HalvernProcess proc;
  std::string config = proc.standardConfig(db);
  const std::string gmUrl = db.url("gm");
  const std::string down = "mysql://kestro:Secret-PW-42@127.0.0.1:1/none";
  config.replace(config.find(gmUrl), gmUrl.size(), down);
  proc.writeConfig(config);

  const pid_t pid = runIn(proc.dir(), "-d");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(1, exitOf(pid, Millis(20000)));
  const std::string err = readFile(proc.dir() + "/stderr.log");
  EXPECT_NE(err.find("Halvern: start-up failed: " + gbk("连接数据库失败")), std::string::npos) << err;
  EXPECT_NE(err.find("gm_mysql: mysql://kestro:***@127.0.0.1:1/none"), std::string::npos) << err;
  EXPECT_EQ(err.find("Secret-PW-42"), std::string::npos) << "no password";
  EXPECT_NE(err.find(proc.dir() + "/halvern.log"), std::string::npos) << "where the log is: " << err;
  EXPECT_EQ("", notGbkLines(err));
  EXPECT_TRUE(waitUntil([] { return childHalverns().empty(); }, Millis(5000))) << "the daemon is gone";
  const std::string log = readFile(proc.dir() + "/halvern.log");
  EXPECT_NE(log.find(gbk("连接数据库失败")), std::string::npos) << log;
}

// The database is up: the command ends with 0 once the daemon serves, and
// the daemon's standard streams no longer hold the command's.
TEST_F(HalvernDaemon, WithTheDatabaseUpTheCommandEndsWhenTheDaemonServes) {
  ServerDatabases db("hdaemon_up");
  HalvernProcess proc;
  proc.writeConfig(proc.standardConfig(db));

  const pid_t pid = runIn(proc.dir(), "-d");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, exitOf(pid, Millis(30000))) << readFile(proc.dir() + "/stderr.log");
  EXPECT_EQ("", readFile(proc.dir() + "/stderr.log"));
  // Ready before the command ended: no wait here.
  EXPECT_NE(readFile(proc.dir() + "/halvern.log").find(gbk("Halvern 启动完成")), std::string::npos);
  GmClient::Options o;
  o.port = proc.kestroPort;
  GmClient c(o);
  ASSERT_TRUE(c.connect());
  EXPECT_EQ(1, c.login("kestro_gm", "kestro_pass", 5).ret);

  const std::vector<pid_t> daemons = childHalverns();
  ASSERT_EQ(1u, daemons.size());
  const pid_t daemon = daemons[0];
  for (int fd = 0; fd <= 2; ++fd) {
    char target[256] = {};
    const std::string link = "/proc/" + std::to_string(daemon) + "/fd/" + std::to_string(fd);
    ASSERT_GT(::readlink(link.c_str(), target, sizeof(target) - 1), 0) << link;
    EXPECT_STREQ("/dev/null", target) << "standard stream " << fd;
  }
  EXPECT_EQ(daemon, ::getsid(daemon)) << "a session of its own";

  ASSERT_EQ(0, ::kill(daemon, SIGTERM));
  EXPECT_EQ(0, exitOf(daemon, Millis(15000)));
  EXPECT_EQ(readFile(proc.dir() + "/stdout.log").find(gbk("Halvern 启动完成")), std::string::npos)
      << "the console log is off in a daemon";
}

// One start and stop with a little of everything: every line of the log file
// (and of the console) is GBK, the framework's lines too; a GM name with a
// line break and an HTTP value with a zero byte stay on their line.
TEST(HalvernLog, EveryLineIsGbkAndOutsideTextStaysOnItsLine) {
  REQUIRE_TEST_DB();
  ServerDatabases db("hlog");
  HalvernProcess proc;
  proc.writeConfig(proc.standardConfig(db, "<set ip=\"127.0.0.1\">reg,chgpass,info</set>\n"));
  ASSERT_TRUE(proc.start(""));
  ASSERT_TRUE(proc.waitReady()) << proc.output();

  GmClient::Options o;
  o.port = proc.kestroPort;
  {
    GmClient good(o);
    ASSERT_TRUE(good.connect());
    EXPECT_EQ(1, good.login("kestro_gm", "kestro_pass", 5).ret);
  }
  {
    GmClient forger(o);
    ASSERT_TRUE(forger.connect());
    const std::string name = "kestro_gm\n240101 forged";  // the name field holds 31 bytes
    EXPECT_NE(1, forger.login(name, "kestro_pass", 5).ret);
  }
  {
    std::string err;
    sim::Fd http = sim::connectTcp("127.0.0.1", proc.httpPort, "", Millis(3000), &err);
    ASSERT_TRUE(http.valid()) << err;
    const std::string request = "GET /info?account=kestro_gm%00junk&x=%0Aforged HTTP/1.1\r\n\r\n";
    ASSERT_EQ(static_cast<ssize_t>(request.size()), ::send(http.get(), request.data(), request.size(), MSG_NOSIGNAL));
    pollfd p = {http.get(), POLLIN, 0};
    ASSERT_EQ(1, ::poll(&p, 1, 5000));
    char buf[16] = {};
    EXPECT_EQ(2, ::recv(http.get(), buf, sizeof(buf), 0));
    EXPECT_EQ(std::string("1|"), std::string(buf, 2));
  }
  ASSERT_TRUE(proc.signal(SIGTERM));
  ASSERT_EQ(0, proc.waitExit());

  // The hourly files (the plain name is a link to the last one).
  std::string log;
  DIR* d = ::opendir(proc.dir().c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = ::readdir(d))
    if (std::string(e->d_name).rfind("halvern.log.", 0) == 0) log += readFile(proc.dir() + "/" + e->d_name);
  ::closedir(d);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("", notGbkLines(log));
  EXPECT_EQ("", notGbkLines(proc.output())) << "the console";

  // The framework's lines are among them, in GBK.
  for (const std::string& line :
       {gbk("服务器 kestro端口:" + std::to_string(proc.kestroPort) + " 端口初始化绑定成功"),
        gbk("服务器 web服务端口:" + std::to_string(proc.httpPort) + " 端口初始化绑定成功"),
        gbk("停止服务: 删除数据库连接池")})
    EXPECT_NE(log.find(line), std::string::npos) << sim::gbkToUtf8(line);

  // Outside text: escaped on its own line, nothing starts a forged one.
  EXPECT_NE(log.find("kestro_gm\\n240101 forged"), std::string::npos);
  EXPECT_NE(log.find("GET /info?account=kestro_gm%00junk&x=%0Aforged HTTP/1.1\\r\\n\\r\\n"), std::string::npos);
  for (const std::string& line : splitLines(log)) {
    EXPECT_NE(line.rfind("240101 forged", 0), 0u) << line;
    EXPECT_NE(line.rfind("forged", 0), 0u) << line;
  }
}

// --help in the same encoding.
TEST(HalvernLog, HelpIsGbk) {
  HalvernProcess proc;
  proc.writeConfig("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Ostrel>\n<Halvern>\n</Halvern>\n</Ostrel>\n");
  const pid_t pid = runIn(proc.dir(), "--help");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(0, exitOf(pid, Millis(10000)));
  const std::string help = readFile(proc.dir() + "/stdout.log");
  EXPECT_NE(help.find(gbk("信息集中服务器。")), std::string::npos) << help;
  EXPECT_NE(help.find("Run service as daemon"), std::string::npos) << help;
  EXPECT_EQ("", notGbkLines(help));
  EXPECT_EQ("", notGbkLines(readFile(proc.dir() + "/stderr.log")));
}

}  // namespace
