#include "HalvernProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Bytes.h"
#include "GmClient.h"

namespace halverntest {

unsigned short freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t n = sizeof(a);
  unsigned short port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

ServerDatabases::ServerDatabases(const std::string& tag, bool fixtures) {
  for (const char* which : {"gm", "sense", "priv", "queue", "zone"}) {
    auto db = std::make_unique<testdb::Database>(tag + "_" + which);
    std::string e = db->load(std::string(HALVERN_SQL_DIR) + "/schema/" + which + ".sql");
    EXPECT_EQ(e, "") << which;
    if (fixtures) {
      // Not every database has fixtures.
      const std::string f = std::string(HALVERN_SQL_DIR) + "/fixtures-test/" + which + ".sql";
      if (std::ifstream(f).good()) {
        EXPECT_EQ(db->load(f), "") << f;
      }
    }
    dbs[which] = std::move(db);
  }
}

std::string ServerDatabases::configElements() {
  return "<gm_mysql>" + url("gm") + "</gm_mysql>\n" + "<sense_mysql>" + url("sense") + "</sense_mysql>\n" +
         "<priv_mysql>" + url("priv") + "</priv_mysql>\n" + "<queue_mysql>" + url("queue") + "</queue_mysql>\n" +
         "<zoneInfo_mysql>" + url("zone") + "</zoneInfo_mysql>\n";
}

HalvernProcess::HalvernProcess() {
  char tmpl[] = "/tmp/halvern_test_XXXXXX";
  if (const char* d = ::mkdtemp(tmpl)) folder = d;
  // An empty list of information servers.
  std::ofstream(folder + "/infoservers.xml") << "<?xml version=\"1.0\"?>\n<InfoServerList>\n</InfoServerList>\n";
  kestroPort = freePort();
  httpPort = freePort();
  while (httpPort == kestroPort) httpPort = freePort();
}

HalvernProcess::~HalvernProcess() {
  if (running()) {
    ::kill(pid, SIGKILL);
    waitExit(Millis(5000));
  }
  if (!folder.empty()) {
    std::string cmd = "rm -rf '" + folder + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
}

void HalvernProcess::writeConfig(const std::string& text) {
  std::ofstream(folder + "/configGM.xml", std::ios::binary | std::ios::trunc) << text;
}

std::string HalvernProcess::standardConfig(ServerDatabases& db, const std::string& extra) {
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Ostrel>\n<global>\n"
         "<threadPoolCapacity>512</threadPoolCapacity>\n</global>\n<Halvern>\n"
         "<kestroPort>" + std::to_string(kestroPort) + "</kestroPort>\n"
         "<httpPort>" + std::to_string(httpPort) + "</httpPort>\n"
         "<log>debug</log>\n<startDelay>0</startDelay>\n"
         "<InfoServerListFile>infoservers.xml</InfoServerListFile>\n" +
         db.configElements() + extra + "</Halvern>\n</Ostrel>\n";
}

bool HalvernProcess::start(const std::string& args) {
  exited = false;
  const std::string cmd = "exec '" + std::string(HALVERN_BIN) + "' " + args + " >output.log 2>&1 </dev/null";
  pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return true;
}

bool HalvernProcess::waitReady(Millis timeout) {
  const std::string ready = sim::utf8ToGbk("Halvern 启动完成");
  return waitUntil([&] { return outputHas(ready) || !running(); }, timeout) && outputHas(ready);
}

bool HalvernProcess::signal(int sig) { return pid > 0 && ::kill(pid, sig) == 0; }

bool HalvernProcess::running() {
  if (pid <= 0 || exited) return false;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) exited = true;
  return !exited;
}

int HalvernProcess::waitExit(Millis timeout) {
  if (pid <= 0) return -1;
  if (!waitUntil([&] { return !running(); }, timeout)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string HalvernProcess::output() const {
  std::ifstream in(folder + "/output.log", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<sim::GmClient> HalvernProcess::loggedInGm(const char* user, const char* password) {
  sim::GmClient::Options o;
  o.port = kestroPort;
  auto c = std::make_unique<sim::GmClient>(o);
  EXPECT_TRUE(c->connect()) << user;
  EXPECT_EQ(c->login(user, password, 5).ret, 1) << user;
  return c;
}

}  // namespace halverntest
