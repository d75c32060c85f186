/*
 * Runs the relay executable as a child in a scratch folder and watches it from outside, through
 * its redirected console file and waitpid. A test writes a configuration, calls start and then
 * waitReady, and ends with waitExit or the destructor's kill. The ports are picked on construction
 * and stand as text in the configuration; waitReady may replace both, so clients should read them
 * after it returns. pid, status and exited tie the calls together: running reaps the child and
 * stores the status that waitExit decodes.
 */
#include "HalvernProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Bytes.h"
#include "GmClient.h"
#include "TestPorts.h"

namespace halverntest {

unsigned short freePort() { return testsupport::freePort(); }

std::vector<pid_t> childHalverns() {
  std::vector<pid_t> found;
  DIR* d = ::opendir("/proc");
  if (!d) return found;
  while (dirent* e = ::readdir(d)) {
    const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
    if (p <= 0) continue;
    std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The name stands in parentheses and may itself hold spaces or parentheses, hence the last ')'
    // as its end. From "123 (Halvern) S 77 ..." the parse below gets state S and parent 77. A
    // process that ended since readdir gives an empty text and is skipped.
    const std::string::size_type open = all.find('('), close = all.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (all.substr(open + 1, close - open - 1) != "Halvern") continue;
    std::istringstream in(all.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    in >> state >> ppid;
    // A zombie has ended and merely awaits its waitpid, so it does not count as live.
    if (ppid == ::getpid() && state != "Z") found.push_back(p);
  }
  ::closedir(d);
  return found;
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
  // An empty list of information servers.
  std::ofstream(folder + "/infoservers.xml") << "<?xml version=\"1.0\"?>\n<InfoServerList>\n</InfoServerList>\n";
  pickPorts();
}

void HalvernProcess::pickPorts() {
  const std::vector<unsigned short> p = testsupport::freePorts(2);
  EXPECT_EQ(p.size(), 2u) << "no free ports";
  // Without two free ports both become 0, and the failed expectation marks the test.
  kestroPort = p.size() == 2 ? p[0] : 0;
  httpPort = p.size() == 2 ? p[1] : 0;
}

HalvernProcess::~HalvernProcess() {
  // running comes first because a reaped child's number may already belong to another process,
  // which the kill would hit.
  if (running()) {
    ::kill(pid, SIGKILL);
    waitExit(Millis(5000));
  }
}

std::size_t HalvernProcess::outputCount(const std::string& bytes) const {
  const std::string text = output();
  std::size_t n = 0;
  // Matches do not overlap: "aa" is found once in "aaa". The empty string is excluded because it
  // would match without ever advancing.
  for (std::size_t at = 0; !bytes.empty() && (at = text.find(bytes, at)) != std::string::npos; at += bytes.size()) ++n;
  return n;
}

void HalvernProcess::writeConfig(const std::string& text) {
  std::ofstream(folder + "/configGM.xml", std::ios::binary | std::ios::trunc) << text;
}

std::string HalvernProcess::standardConfig(ServerDatabases& db, const std::string& extra) {
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Ostrel>\n<global>\n"
         "<threadPoolCapacity>512</threadPoolCapacity>\n</global>\n<Halvern>\n"
         "<kestroPort>" + std::to_string(kestroPort) + "</kestroPort>\n"
         "<httpPort>" + std::to_string(httpPort) + "</httpPort>\n"
         "<log>debug</log>\n<logfilename>" + folder + "/halvern.log</logfilename>\n<startDelay>0</startDelay>\n"
         "<InfoServerListFile>infoservers.xml</InfoServerListFile>\n" +
         db.configElements() + extra + "</Halvern>\n</Ostrel>\n";
}

bool HalvernProcess::start(const std::string& args) {
  startArgs = args;
  exited = false;
  // exec puts the server in the shell's place, so pid, signals and exit status are the server's
  // own. The shell splits args, which lets -f "" pass an empty argument. Each start truncates
  // output.log, so a retry does not see the previous run's bind failure.
  const std::string cmd = "exec '" + std::string(HALVERN_BIN) + "' " + args + " >output.log 2>&1 </dev/null";
  // Taken before the fork: if the parent dies before prctl takes effect, no death signal comes,
  // and the child notices by its changed parent.
  const pid_t parent = ::getpid();
  pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The server dies with the test, even when the test is killed.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return true;
}

bool HalvernProcess::waitReady(Millis timeout) {
  const std::string ready = sim::utf8ToGbk("Halvern 启动完成");
  const std::string bindFailed = sim::utf8ToGbk("不能绑定服务器端口");
  for (int attempt = 0;; ++attempt) {
    // The wait also ends when the server exits, so the output is checked once more. Each attempt
    // has the full timeout; attempts 0 to 3 allow three restarts, four times the timeout at most.
    if (waitUntil([&] { return outputHas(ready) || !running(); }, timeout) && outputHas(ready)) return true;
    // Another process took a port between the pick and the bind: the same
    // configuration on new ports, at most a few times.
    if (running() || !outputHas(bindFailed) || attempt == 3 || !movePorts()) return false;
    if (!start(startArgs)) return false;
  }
}

bool HalvernProcess::movePorts() {
  std::ifstream in(folder + "/configGM.xml", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string config = text.str();
  // Kept before pickPorts overwrites the members, since the old numbers are the search text.
  const unsigned short oldPorts[] = {kestroPort, httpPort};
  pickPorts();
  const unsigned short newPorts[] = {kestroPort, httpPort};
  const char* tags[] = {"kestroPort", "httpPort"};
  for (int i = 0; i < 2; ++i) {
    // The closing "<" makes the whole number match: port 500 does not match in "<httpPort>5001<".
    const std::string from = std::string("<") + tags[i] + ">" + std::to_string(oldPorts[i]) + "<";
    const std::size_t at = config.find(from);
    if (at == std::string::npos) return false;  // the test chose its own ports
    config.replace(at, from.size(), std::string("<") + tags[i] + ">" + std::to_string(newPorts[i]) + "<");
  }
  writeConfig(config);
  return true;
}

bool HalvernProcess::signal(int sig) { return pid > 0 && ::kill(pid, sig) == 0; }

bool HalvernProcess::running() {
  // Once reaped, the child must not be waited for again: waitpid would fail and the exit would go
  // unnoticed.
  if (pid <= 0 || exited) return false;
  // WNOHANG gives 0 while the child lives, which leaves exited false.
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
