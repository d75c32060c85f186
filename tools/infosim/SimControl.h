// The line commands of the simulator program (stdin or its control port).
// One line in, the answer text out; called from one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "InfoServerSim.h"
#include "QueueServer.h"

namespace sim {

class SimControl {
 public:
  explicit SimControl(InfoServerSim& sim) : sim_(sim) {}  // sim: not owned, outlives this
  // With the queue server's commands ("queue ..."); both not owned.
  SimControl(InfoServerSim& sim, QueueServer* queue) : sim_(sim), queue_(queue) {}

  // Runs one command line; `quit` is set by "quit".
  std::string execute(const std::string& line, bool* quit = nullptr);
  static const char* help();
  // "3:17" (game:zone) or a whole id "196625".
  static bool parseZone(const std::string& text, std::uint32_t& zone);

 private:
  std::string queueCommand(const std::string& rest);

  InfoServerSim& sim_;
  QueueServer* queue_ = nullptr;  // null: no queue mode
};

}  // namespace sim
