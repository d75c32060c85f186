// Test support: the five databases of one relay server loaded with the schema
// and the test fixtures, a configGM.xml for them in a folder of its own, and
// the Halvern executable started there on free loopback ports, its console
// output in a file.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "TestDb.h"

namespace sim { class GmClient; }

namespace halverntest {

using Millis = std::chrono::milliseconds;

// A TCP port that was free a moment ago, below the range of outgoing ports.
unsigned short freePort();

// Polls pred every 20 ms until it holds or the time is up.
template <class Pred>
bool waitUntil(Pred pred, Millis timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    ::usleep(20000);
  }
}

// The live Halvern processes whose parent is this process (a daemon comes to
// a test that made itself its subreaper).
std::vector<pid_t> childHalverns();

// The five databases (gm, sense, priv, queue, zone) with schema and fixtures.
class ServerDatabases {
 public:
  explicit ServerDatabases(const std::string& tag, bool fixtures = true);
  testdb::Database& gm() { return *dbs.at("gm"); }
  testdb::Database& priv() { return *dbs.at("priv"); }
  testdb::Database& sense() { return *dbs.at("sense"); }
  testdb::Database& queue() { return *dbs.at("queue"); }
  testdb::Database& zone() { return *dbs.at("zone"); }
  std::string url(const std::string& which) { return dbs.at(which)->getUrl(); }
  // The elements of the Halvern section naming them.
  std::string configElements();

 private:
  std::map<std::string, std::unique_ptr<testdb::Database>> dbs;
};

class HalvernProcess {
 public:
  HalvernProcess();
  // Kills a server that still runs.
  ~HalvernProcess();
  HalvernProcess(const HalvernProcess&) = delete;
  HalvernProcess& operator=(const HalvernProcess&) = delete;

  const std::string& dir() const { return folder; }
  // Writes configGM.xml (the whole file) into the folder.
  void writeConfig(const std::string& text);
  // A configuration with the databases, the two ports, level debug and no
  // start delay; extra goes into the Halvern section.
  std::string standardConfig(ServerDatabases& db, const std::string& extra = "");

  // Starts the executable in the folder with these arguments.
  bool start(const std::string& args = "-f \"\"");
  // Waits for the line the server writes when its start is complete; a
  // server that could not bind its ports is started again on new ones.
  bool waitReady(Millis timeout = Millis(15000));
  bool signal(int sig);
  // Waits for the exit: the exit status, or -1 on time-out or a signal end.
  int waitExit(Millis timeout = Millis(15000));
  bool running();

  // The console output so far (GBK lines, as written).
  std::string output() const;
  bool outputHas(const std::string& bytes) const { return output().find(bytes) != std::string::npos; }
  // How often the bytes stand in the output.
  std::size_t outputCount(const std::string& bytes) const;

  // A GM client on the GM port, connected and logged in; a failed connect or
  // login fails the test and the client is returned all the same.
  std::unique_ptr<sim::GmClient> loggedInGm(const char* user, const char* password);

  unsigned short kestroPort = 0;
  unsigned short httpPort = 0;

 private:
  void pickPorts();
  // Rewrites the configuration's two ports to new ones; false when the
  // configuration does not hold the ports picked here.
  bool movePorts();

  testsupport::ScratchDir scratch{"halvern_test"};  // removed after the server stopped
  std::string folder = scratch.path();
  std::string startArgs;
  pid_t pid = -1;
  int status = 0;
  bool exited = false;
};

}  // namespace halverntest
