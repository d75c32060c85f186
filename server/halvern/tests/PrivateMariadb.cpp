#include "PrivateMariadb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mysql.h>

#include <cstdlib>

#include "TestDb.h"

namespace halverntest {

PrivateMariadb::~PrivateMariadb() { stop(); }

bool PrivateMariadb::install() {
  folder = testsupport::ScratchDir("kestro_faultdb");
  dir = folder.path();
  if (dir.empty()) return false;
  port = freePort();
  // A temporary folder of its own: servers bootstrapped at the same time in
  // the shared one clash over their temporary tables.
  return std::system(("mkdir -p " + dir + "/tmp && mariadb-install-db --no-defaults --user=root --datadir=" + dir +
                      "/data --tmpdir=" + dir + "/tmp --auth-root-authentication-method=normal >" + dir +
                      "/install.log 2>&1")
                         .c_str()) == 0;
}

bool PrivateMariadb::start() {
  const pid_t parent = ::getpid();
  pid = ::fork();
  if (pid == 0) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    const std::string datadir = "--datadir=" + dir + "/data";
    const std::string sock = "--socket=" + dir + "/sock";
    const std::string portArg = "--port=" + std::to_string(port);
    const std::string errlog = "--log-error=" + dir + "/error.log";
    const std::string pidfile = "--pid-file=" + dir + "/mariadbd.pid";
    const std::string tmpdir = "--tmpdir=" + dir + "/tmp";
    ::execlp("mariadbd", "mariadbd", "--no-defaults", "--user=root", datadir.c_str(), sock.c_str(), portArg.c_str(),
             "--bind-address=127.0.0.1", "--skip-grant-tables", "--skip-log-bin", "--innodb-buffer-pool-size=16M",
             errlog.c_str(), pidfile.c_str(), tmpdir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  frozen = false;
  return pid > 0 && waitUntil([this] { return up(); }, Millis(20000));
}

bool PrivateMariadb::up() const {
  MYSQL* m = mysql_init(nullptr);
  unsigned int secs = 2;
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &secs);
  const bool ok = mysql_real_connect(m, "127.0.0.1", "root", "", nullptr, port, nullptr, 0) != nullptr;
  mysql_close(m);
  return ok;
}

void PrivateMariadb::stop() {
  if (pid <= 0) return;
  thaw();
  ::kill(pid, SIGTERM);
  if (!waitUntil([this] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, Millis(20000))) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

void PrivateMariadb::freeze() {
  if (pid <= 0 || frozen) return;
  ::kill(pid, SIGSTOP);
  frozen = true;
  // Until the kernel shows it stopped.
  waitUntil(
      [this] {
        const std::string stat = testdb::readFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
      },
      Millis(2000));
}

void PrivateMariadb::thaw() {
  if (pid <= 0 || !frozen) return;
  ::kill(pid, SIGCONT);
  frozen = false;
}

bool PrivateMariadb::load(const std::string& prefix) {
  return std::system((std::string(HALVERN_SQL_DIR) + "/load.sh --prefix " + prefix + " --fixtures test -- -h127.0.0.1 -P" +
                      std::to_string(port) + " -uroot >/dev/null 2>&1")
                         .c_str()) == 0;
}

std::string PrivateMariadb::url(const std::string& db) const {
  return "mysql://root:unused@127.0.0.1:" + std::to_string(port) + "/" + db;
}

std::string PrivateMariadb::value(const std::string& db, const std::string& sql) const {
  MYSQL* m = mysql_init(nullptr);
  unsigned int secs = 5;
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &secs);
  mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &secs);
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin1");
  std::string out;
  if (!mysql_real_connect(m, "127.0.0.1", "root", "", db.c_str(), port, nullptr, 0) ||
      mysql_real_query(m, sql.data(), sql.size()) != 0) {
    out = std::string("ERROR: ") + mysql_error(m);
  } else if (MYSQL_RES* r = mysql_store_result(m)) {
    MYSQL_ROW row = mysql_fetch_row(r);
    if (row && row[0]) out = row[0];
    mysql_free_result(r);
  }
  mysql_close(m);
  return out;
}

std::string PrivateMariadb::logs() const {
  return "== install.log\n" + testdb::readFile(dir + "/install.log") + "\n== error.log\n" +
         testdb::readFile(dir + "/error.log");
}

std::string PrivateMariadb::relayConfig(HalvernProcess& proc, const std::string& prefix,
                                        const std::string& extra) const {
  std::string elements;
  for (const char* which : {"gm", "sense", "priv", "queue"})
    elements += std::string("<") + which + "_mysql>" + url(prefix + which) + "</" + which + "_mysql>\n";
  elements += "<zoneInfo_mysql>" + url(prefix + "zone") + "</zoneInfo_mysql>\n";
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Ostrel>\n<global>\n"
         "<threadPoolCapacity>512</threadPoolCapacity>\n</global>\n<Halvern>\n"
         "<kestroPort>" + std::to_string(proc.kestroPort) + "</kestroPort>\n"
         "<httpPort>" + std::to_string(proc.httpPort) + "</httpPort>\n"
         "<log>debug</log>\n<startDelay>0</startDelay>\n"
         "<InfoServerListFile>infoservers.xml</InfoServerListFile>\n" + elements + extra +
         "</Halvern>\n</Ostrel>\n";
}

}  // namespace halverntest
