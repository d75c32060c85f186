// Test support: a MariaDB of the test's own, on a free loopback port with its
// own data folder, that the test may stop and start again on the same data
// and port, or freeze and thaw (SIGSTOP, SIGCONT), as an operator would meet
// an outage; never the shared test database, which other tests use at the
// same time. The root user needs no password (grants are skipped).
// One thread uses an object; the server is killed with the test process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mysql.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ScratchDir.h"
#include "TestDb.h"
#include "TestPorts.h"

namespace testsupport {

class MariadbServer {
 public:
  MariadbServer() = default;
  ~MariadbServer() { stop(); }
  MariadbServer(const MariadbServer&) = delete;
  MariadbServer& operator=(const MariadbServer&) = delete;

  // Creates the data folder, named after tag, and picks the port.
  bool install(const std::string& tag) {
    folder = ScratchDir(tag);
    dir = folder.path();
    if (dir.empty()) return false;
    serverPort = freePort();
    // A temporary folder of its own: servers bootstrapped at the same time in
    // the shared one clash over their temporary tables.
    return std::system(("mkdir -p " + dir + "/tmp && mariadb-install-db --no-defaults --user=root --datadir=" + dir +
                        "/data --tmpdir=" + dir + "/tmp --auth-root-authentication-method=normal >" + dir +
                        "/install.log 2>&1")
                           .c_str()) == 0;
  }

  // Starts the server and waits until it takes connections.
  bool start() {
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
      const std::string portArg = "--port=" + std::to_string(serverPort);
      const std::string errlog = "--log-error=" + dir + "/error.log";
      const std::string pidfile = "--pid-file=" + dir + "/mariadbd.pid";
      const std::string tmpdir = "--tmpdir=" + dir + "/tmp";
      ::execlp("mariadbd", "mariadbd", "--no-defaults", "--user=root", datadir.c_str(), sock.c_str(), portArg.c_str(),
               "--bind-address=127.0.0.1", "--skip-grant-tables", "--skip-log-bin", "--innodb-buffer-pool-size=16M",
               errlog.c_str(), pidfile.c_str(), tmpdir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    frozen = false;
    return pid > 0 && until([this] { return up(); }, 20000);
  }

  bool up() const {
    MYSQL* m = mysql_init(nullptr);
    unsigned int secs = 2;
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &secs);
    const bool ok = mysql_real_connect(m, "127.0.0.1", "root", "", nullptr, serverPort, nullptr, 0) != nullptr;
    mysql_close(m);
    return ok;
  }

  // A clean shut-down (every connection to it breaks); waits for the exit.
  void stop() {
    if (pid <= 0) return;
    thaw();
    ::kill(pid, SIGTERM);
    if (!until([this] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 20000)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }

  // Stopped by SIGSTOP (connections stay open, nothing is answered) until
  // the kernel shows it stopped, and on again.
  void freeze() {
    if (pid <= 0 || frozen) return;
    ::kill(pid, SIGSTOP);
    frozen = true;
    until(
        [this] {
          const std::string stat = testdb::readFile("/proc/" + std::to_string(pid) + "/stat");
          const std::size_t close = stat.rfind(')');
          return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
        },
        2000);
  }
  void thaw() {
    if (pid <= 0 || !frozen) return;
    ::kill(pid, SIGCONT);
    frozen = false;
  }

  unsigned short port() const { return serverPort; }
  // A pool address of database db as root.
  std::string url(const std::string& db) const {
    return "mysql://root:unused@127.0.0.1:" + std::to_string(serverPort) + "/" + db;
  }
  // The install and error logs, for the message of a failed step.
  std::string logs() const {
    return "== install.log\n" + testdb::readFile(dir + "/install.log") + "\n== error.log\n" +
           testdb::readFile(dir + "/error.log");
  }

 private:
  template <class Pred>
  static bool until(Pred pred, int millis) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
      if (pred()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  ScratchDir folder;  // removed after the server stopped
  std::string dir;    // its path
  unsigned short serverPort = 0;
  pid_t pid = -1;
  bool frozen = false;
};

}  // namespace testsupport
