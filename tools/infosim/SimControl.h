// The line commands of the simulator program (stdin or its control port).
// One line in, the answer text out; called from one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "GamePlayers.h"
#include "InfoServerSim.h"
#include "QueueServer.h"

namespace sim {

class SimControl {
 public:
  explicit SimControl(InfoServerSim& sim) : sim_(sim) {}  // sim: not owned, outlives this
  // With the queue server's commands ("queue ..."); both not owned.
  SimControl(InfoServerSim& sim, QueueServer* queue) : sim_(sim), queue_(queue) {}
  // With the game's players ("player ..."); all not owned, null: none.
  SimControl(InfoServerSim& sim, QueueServer* queue, GamePlayers* players)
      : sim_(sim), queue_(queue), players_(players) {}

  // Runs one command line; `quit` is set by "quit".
  std::string execute(const std::string& line, bool* quit = nullptr);
  static const char* help();
  // Answers as the game does: the queue server's commands (in queue mode),
  // the player id requests and online questions of the player table, the
  // rest by wire::gameAnswers.
  // Runs on the simulator's I/O thread; this object outlives its use.
  InfoServerSim::Responder responder();
  // "3:17" (game:zone) or a whole id "196625".
  static bool parseZone(const std::string& text, std::uint32_t& zone);

 private:
  std::string queueCommand(const std::string& rest);
  // "blogfile <zone> <type> <file> [player]": a blog report carrying the file.
  std::string blogFileCommand(const std::string& rest);
  // "chatmix ...": lines over several zones and many players, some longer.
  std::string chatMixCommand(const std::string& rest);

  InfoServerSim& sim_;
  QueueServer* queue_ = nullptr;  // null: no queue mode
  GamePlayers* players_ = nullptr;  // null: no player table
};

}  // namespace sim
