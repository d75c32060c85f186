// Punishments of one game: the chat-line form (128/4, 546 bytes) and the
// report form (128/31, 582 bytes) on the command connection, by hand or
// automatically, with the escalation policy and the table of kinds.
//
// Threads: Punish, PunishReport and AutoPunishReport on any thread (they
// take no lock); the switch and the policy under the manager's mutex (the
// page on the user-interface thread, monitors on their workers). AutoPunish
// matches under the mutex and sends with it released.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "ChatRecord.h"
#include "PunishPolicy.h"

class GameContext;

class PunishManager {
 public:
  // `game` (not owned; null: no game) outlives the manager.
  PunishManager(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  PunishManager(const PunishManager&) = delete;
  PunishManager& operator=(const PunishManager&) = delete;

  // Kind -> name: 1, 3, 4, 6, 10 and the liftings 1001, 1006, 1010.
  static const std::map<int, std::string>& GetPunishTypes();

  bool Punish(const ChatRecord& record) { return SendChatPunish(record, false); }
  bool PunishReport(const ChatRecord& record) { return SendReportPunish(record, false); }
  // With the switch on and a matching rule: the rule's punishment, sent
  // with "_自动" after the GM name; false otherwise.
  bool AutoPunish(ChatRecord& record);
  bool AutoPunishReport(const ChatRecord& record) { return SendReportPunish(record, true); }

  void SetAutoPunish(bool on);
  bool IsAutoPunish() const;
  void ClearPolicy();
  void AddPolicy(const PunishPolicy::PunishStruct& rule);
  // Tests: the level and time of a player.
  bool GetPlayerState(const std::string& player, PunishPolicy::PlayerState& state) const;
  // The players whose states the policy holds.
  std::size_t PlayerCount() const;

  bool SendChatPunish(const ChatRecord& record, bool automatic);
  bool SendReportPunish(const ChatRecord& record, bool automatic);

 private:
  // Zone id of the server name, the GM text.
  DWORD ZoneOf(const std::string& server) const;
  std::string GmText(const ChatRecord& record, bool automatic) const;
  void Log(const ChatRecord& record, int source) const;

  const int m_gameId;
  GameContext* const m_game;  // not owned
  mutable std::mutex m_lock;  // guards the two below
  bool m_auto = false;
  PunishPolicy m_policy;
};
