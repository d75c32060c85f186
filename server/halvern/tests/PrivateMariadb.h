// Test support: a MariaDB of the test's own, on a free loopback port with its
// own data folder, that the test may stop and start again on the same data
// and port, or freeze and thaw (SIGSTOP, SIGCONT), as an operator would meet
// an outage; never the shared test database, which other tests use at the
// same time. The root user needs no password (grants are skipped).
#pragma once

#include <sys/types.h>

#include <string>

#include "HalvernProcess.h"
#include "ScratchDir.h"

namespace halverntest {

class PrivateMariadb {
 public:
  ~PrivateMariadb();
  // Creates the data folder.
  bool install();
  // Starts the server and waits until it takes connections.
  bool start();
  bool up() const;
  // A clean shut-down (every connection to it breaks); waits for the exit.
  void stop();
  // Stopped by SIGSTOP (connections stay open, nothing is answered), and on again.
  void freeze();
  void thaw();
  // Loads the relay's schema and test fixtures into databases named prefix + gm, sense, ...
  bool load(const std::string& prefix);
  std::string url(const std::string& db) const;
  // One statement through the client library on database db: its first
  // value ("" for none), or "ERROR: " and the reason.
  std::string value(const std::string& db, const std::string& sql) const;
  // The install and error logs, for the message of a failed step.
  std::string logs() const;

  // A configGM.xml for proc on the databases prefix + gm, sense, priv,
  // queue, zone of this server: level debug, no start delay, extra in the
  // Halvern section.
  std::string relayConfig(HalvernProcess& proc, const std::string& prefix, const std::string& extra) const;

 private:
  testsupport::ScratchDir folder;  // removed after the server stopped
  std::string dir;                 // its path
  unsigned short port = 0;
  pid_t pid = -1;
  bool frozen = false;
};

}  // namespace halverntest
