// Test support: a MariaDB of the test's own (see MariadbServer) holding the
// relay's databases: loads them and makes a configGM.xml for them.
#pragma once

#include <string>

#include "HalvernProcess.h"
#include "MariadbServer.h"

namespace halverntest {

class PrivateMariadb : public testsupport::MariadbServer {
 public:
  // Creates the data folder.
  bool install() { return MariadbServer::install("kestro_faultdb"); }
  // Loads the relay's schema and test fixtures into databases named prefix + gm, sense, ...
  bool load(const std::string& prefix);
  // One statement through the client library on database db: its first
  // value ("" for none), or "ERROR: " and the reason.
  std::string value(const std::string& db, const std::string& sql) const;

  // A configGM.xml for proc on the databases prefix + gm, sense, priv,
  // queue, zone of this server: level debug, no start delay, extra in the
  // Halvern section.
  std::string relayConfig(HalvernProcess& proc, const std::string& prefix, const std::string& extra) const;
};

}  // namespace halverntest
