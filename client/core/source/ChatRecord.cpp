/*
 * Finds a punishment's name in a game's table; empty without a game.
 */
#include "ChatRecord.h"

#include "GameContext.h"

std::string ChatRecord::GetPunishName(int gameId) const {
  GameContext* game = GetGameContext(gameId);
  if (game == nullptr) return std::string();
  return PunishNameFor(game->GetPunishTypes(), punishType, duration);
}
