/*
 * Builds punishment commands from chat records and sends them on connection 1, by hand or by rule.
 * Both forms share FillPunish, which takes the zone looked up from the server name and the GM
 * text. AutoPunish first lets the policy write the punishment into the record, then follows the
 * same path as a manual one. The switch and the policy share one lock, and the senders work
 * without it.
 */
#include "PunishManager.h"

#include "ClientCommand.h"
#include "ConfigManager.h"
#include "GameContext.h"
#include "GmNetClient.h"
#include "LoggerManager.h"
#include "Utility.h"

using namespace Cmd::Kestro;

namespace {

// Fills the chat-line part of either form; texts in the game's code page
// when `utf8`, else as given.
void FillPunish(t_Punish_Kestro_FromTool& cmd, const ChatRecord& record, DWORD zone, const std::string& gm, bool utf8) {
  auto text = [utf8](char* field, std::size_t size, const std::string& value) {
    if (utf8)
      CopyTextToField(field, size, AnsiToUtf8(value), true);
    else
      CopyTextToField(field, size, value);
  };
  cmd.zone.id = zone;
  text(cmd.userName, sizeof cmd.userName, record.userName);
  text(cmd.country, sizeof cmd.country, record.country);
  text(cmd.server, sizeof cmd.server, record.server);
  text(cmd.GM, sizeof cmd.GM, gm);
  text(cmd.reason, sizeof cmd.reason, record.reason);
  cmd.operation = record.punishType;
  cmd.delay = record.duration;
  cmd.startTime = 0;
  // A record without a time is stamped with the present one.
  cmd.chatTime = record.time != 0 ? record.time : static_cast<DWORD>(GetNow());
  text(cmd.chatContent, sizeof cmd.chatContent, record.content);
}

}  // namespace

// A lifting is its kind plus 1000: 1001 lifts 1. The map is built on the first call, which C++
// makes safe between threads.
const std::map<int, std::string>& PunishManager::GetPunishTypes() {
  static const std::map<int, std::string> types = {
      {1, "禁言"},       {3, "踢下线"},         {4, "警告"},           {6, "自言自语"},
      {10, "封停"},      {1001, "解除禁言"},    {1006, "解除自言自语"}, {1010, "解除封停"}};
  return types;
}

// Gives 0 when there is no game or no configuration to look the name up in.
DWORD PunishManager::ZoneOf(const std::string& server) const {
  GameContext* game = m_game;
  if (game == nullptr || game->GetConfigManager() == nullptr) return 0;
  return game->GetConfigManager()->GetElementObject()->GetZoneByName(server, false).zone.id;
}

// The record's own GM name goes before that of the logged-in GM. An automatic punishment by "gm1"
// is sent as "gm1_自动".
std::string PunishManager::GmText(const ChatRecord& record, bool automatic) const {
  std::string gm = record.gmName;
  if (gm.empty()) {
    GameContext* game = m_game;
    if (game) gm = game->GetGmName();
  }
  if (automatic) gm += "_自动";
  return gm;
}

// `source` is 0 for a chat line and 1 for a report. Without a logger nothing is written.
void PunishManager::Log(const ChatRecord& record, int source) const {
  GameContext* game = m_game;
  LoggerManager* log = game ? game->GetLoggerManager() : nullptr;
  if (log == nullptr) return;
  PunishLogFields fields;
  fields.punishName = PunishNameFor(GetPunishTypes(), record.punishType, record.duration);
  fields.gmName = record.gmName;
  fields.userName = record.userName;
  fields.server = record.server;
  fields.country = record.country;
  fields.duration = record.duration;
  fields.reason = record.reason;
  fields.content = record.content;
  log->LogPunish(fields, source);
}

bool PunishManager::SendChatPunish(const ChatRecord& record, bool automatic) {
  t_Punish_Kestro_FromTool cmd;
  FillPunish(cmd, record, ZoneOf(record.server), GmText(record, automatic), IsUtf8Game(m_gameId));
  GameContext* game = m_game;
  CGmNetClient* client = game ? game->GetClient(1) : nullptr;
  bool sent = client != nullptr && client->SendCmd(cmd);
  // Automatic punishments are not logged here; manual ones are, whether or not the send succeeded.
  if (!automatic) Log(record, 0);
  return sent;
}

bool PunishManager::SendReportPunish(const ChatRecord& record, bool automatic) {
  t_ReportMsgPunish_FromTool cmd;
  // Filled unconverted, because ConvertPunishCmdToUtf8 below handles the finished command; passing
  // true here would convert the texts twice.
  FillPunish(cmd, record, ZoneOf(record.server), GmText(record, automatic), false);
  cmd.informTime = record.informTime;
  CopyTextToField(cmd.informer, sizeof cmd.informer, record.informer);
  ConvertPunishCmdToUtf8(&cmd, IsUtf8Game(m_gameId));
  if (!automatic) Log(record, 1);
  GameContext* game = m_game;
  CGmNetClient* client = game ? game->GetClient(1) : nullptr;
  return client != nullptr && client->SendCmd(cmd);
}

// False can mean switched off, no match or a failed send. In the last case the record already
// carries the rule's punishment.
bool PunishManager::AutoPunish(ChatRecord& record) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // With the switch off the policy does not see the line, so the player's time and level stay as
    // they are.
    if (!m_auto) return false;
    if (!m_policy.MatchPolicy(record)) return false;
  }
  // Sent with the lock released: a slow send holds up no other monitor.
  return SendChatPunish(record, true);
}

void PunishManager::SetAutoPunish(bool on) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_auto = on;
}

bool PunishManager::IsAutoPunish() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_auto;
}

void PunishManager::ClearPolicy() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_policy.Clear();
}

// The order of adding is the order of escalation: the first rule added is the first step for a
// player.
void PunishManager::AddPolicy(const PunishPolicy::PunishStruct& rule) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_policy.Add(rule);
}

bool PunishManager::GetPlayerState(const std::string& player, PunishPolicy::PlayerState& state) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const PunishPolicy::PlayerState* found = m_policy.GetState(player);
  if (found == nullptr) return false;
  // Copied under the lock, since the found state may be dropped by another thread's match or
  // clear. `state` is left alone when the player is unknown.
  state = *found;
  return true;
}

std::size_t PunishManager::PlayerCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_policy.PlayerCount();
}
