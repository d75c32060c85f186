#include "RelaySuite.h"

#include <fstream>

namespace halverntest {

RelayStack::~RelayStack() {
  proc.reset();
  sims.clear();
  db.reset();
}

std::string infoServerList(const std::vector<std::uint16_t>& ports) {
  std::string s = "<?xml version=\"1.0\"?>\n<InfoServerList>\n";
  for (std::uint16_t p : ports) s += "<server ip=\"127.0.0.1\" port=\"" + std::to_string(p) + "\"/>\n";
  return s + "</InfoServerList>\n";
}

std::unique_ptr<RelayStack> startRelayStack(const RelayOptions& o) {
  if (!testdb::available()) return nullptr;
  auto stack = std::make_unique<RelayStack>();
  std::vector<std::uint16_t> ports;
  for (std::size_t i = 0; i < o.simulators; ++i) {
    stack->sims.push_back(std::make_unique<sim::InfoServerSim>(o.simOptions));
    EXPECT_TRUE(stack->sims.back()->start());
    ports.push_back(stack->sims.back()->port());
  }
  stack->db = std::make_unique<ServerDatabases>(o.tag);
  if (o.beforeStart) o.beforeStart(*stack->db);
  stack->proc = std::make_unique<HalvernProcess>();
  HalvernProcess& proc = *stack->proc;
  if (o.simulators > 0) std::ofstream(proc.dir() + "/infoservers.xml") << infoServerList(ports);
  std::string config = proc.standardConfig(*stack->db, o.extraConfig);
  if (o.startDelay != 0) {
    const std::string noDelay = "<startDelay>0</startDelay>";
    config.replace(config.find(noDelay), noDelay.size(),
                   "<startDelay>" + std::to_string(o.startDelay) + "</startDelay>");
  }
  proc.writeConfig(config);
  EXPECT_TRUE(proc.start());
  EXPECT_TRUE(proc.waitReady(o.readyWithin)) << proc.output();
  return stack;
}

}  // namespace halverntest
