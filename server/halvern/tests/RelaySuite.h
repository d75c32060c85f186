// Test support: one relay server shared by the tests of a suite: its
// databases, the information-server simulators it links to and the Halvern
// executable, started once for the suite and stopped after it.
//
//   class MySuite : public halverntest::RelaySuite<MySuite> {
//    protected:
//     static void SetUpTestSuite() { startRelay(RelayOptions("tag")); }
//   };
//
// The tests reach db, proc and infoSim (the first simulator); they are null
// when the suite has no test database, which SetUp then reports.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HalvernProcess.h"
#include "InfoServerSim.h"

namespace halverntest {

struct RelayOptions {
  explicit RelayOptions(std::string tag) : tag(std::move(tag)) {}
  std::string tag;                    // database name prefix of the suite
  std::size_t simulators = 1;         // information-server simulators, listed in order
  sim::InfoServerSim::Options simOptions;
  std::string extraConfig;            // elements of the Halvern section
  unsigned startDelay = 0;            // seconds before the notice thread starts
  Millis readyWithin = Millis(30000);
  // Runs on the loaded databases before the server starts (seed rows).
  std::function<void(ServerDatabases&)> beforeStart;
};

// The running parts of a relay under test; destroyed server first.
struct RelayStack {
  std::unique_ptr<ServerDatabases> db;
  std::vector<std::unique_ptr<sim::InfoServerSim>> sims;
  std::unique_ptr<HalvernProcess> proc;
  ~RelayStack();
};

// Builds the stack; gtest failures (and a partial stack) when a part does
// not start. Null when there is no test database.
std::unique_ptr<RelayStack> startRelayStack(const RelayOptions& options);

// The fixture of a suite sharing one relay; Suite is the suite itself so
// that every suite has a stack of its own.
template <class Suite>
class RelaySuite : public ::testing::Test {
 protected:
  static void startRelay(const RelayOptions& options) {
    stack = startRelayStack(options);
    if (!stack) return;
    db = stack->db.get();
    proc = stack->proc.get();
    infoSim = stack->sims.empty() ? nullptr : stack->sims[0].get();
  }
  static void TearDownTestSuite() {
    db = nullptr;
    proc = nullptr;
    infoSim = nullptr;
    stack.reset();
  }
  void SetUp() override {
    REQUIRE_TEST_DB();
    ASSERT_TRUE(proc && proc->running());
  }

  // The i-th simulator.
  static sim::InfoServerSim* simulator(std::size_t i) { return stack->sims.at(i).get(); }

  static std::unique_ptr<RelayStack> stack;
  static ServerDatabases* db;           // not owned: the stack's
  static HalvernProcess* proc;          // not owned: the stack's
  static sim::InfoServerSim* infoSim;   // not owned: the stack's first simulator
};

template <class Suite> std::unique_ptr<RelayStack> RelaySuite<Suite>::stack;
template <class Suite> ServerDatabases* RelaySuite<Suite>::db = nullptr;
template <class Suite> HalvernProcess* RelaySuite<Suite>::proc = nullptr;
template <class Suite> sim::InfoServerSim* RelaySuite<Suite>::infoSim = nullptr;

// The list file of information servers on these loopback ports.
std::string infoServerList(const std::vector<std::uint16_t>& ports);

}  // namespace halverntest
