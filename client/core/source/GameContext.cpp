/*
 * Keeps one process-wide function that finds a game's context, and looks up punishment names.
 */
#include "GameContext.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_sourceLock;
GameContextSource g_source;  // guarded by g_sourceLock
}  // namespace

void SetGameContextSource(GameContextSource source) {
  std::lock_guard<std::mutex> lock(g_sourceLock);
  g_source = std::move(source);
}

GameContext* GetGameContext(int gameId) {
  GameContextSource source;
  {
    std::lock_guard<std::mutex> lock(g_sourceLock);
    source = g_source;
  }
  // Called on a copy with the lock released, so the source may itself use these functions.
  return source ? source(gameId) : nullptr;
}

std::string PunishNameFor(const std::map<int, std::string>& types, int kind, int duration) {
  // Kind 1 with duration 0 looks up 1001, with duration 60 it looks up 1; kind 3 stays 3 either
  // way.
  int code = (duration != 0 || kind == 3 || kind == 4) ? kind : kind + 1000;
  auto it = types.find(code);
  return it == types.end() ? std::string() : it->second;
}
