/*
 * Sends notices to a game's servers and logs each attempt. Publish takes an id from the game's
 * pool and calls the virtual SendBroadcast, where each kind fills its command, sends it and writes
 * the log entry. Prepare must run first, because it sets the GM name that both the command and the
 * log use; if it fails, nothing is sent or logged. The game and its services are looked up again
 * at each step, not kept in the notice.
 */
#include "Notice.h"

#include <cstring>

#include "ConfigManager.h"
#include "GameContext.h"
#include "GmNetClient.h"
#include "KestroCommand.h"
#include "LoggerManager.h"
#include "NoticeManager.h"
#include "TxtLog.h"
#include "Utility.h"

using namespace Cmd::Kestro;

namespace {

// Log actions: publish / remove of ordinary, important and shutdown notices.
const int kLogNormal = 0;
// These bases leave room for a removal, which is logged as the base plus 1: removing an important
// notice gives 3.
const int kLogImportant = 2;
const int kLogShutdown = 4;

// This is the lead-byte range of GBK; 0x80 and 0xFF count as single bytes.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The content as the game's servers read it, into a 256-byte field.
void CopyContent(char* field, std::size_t size, const std::string& content, int gameId) {
  // The field size applies to the converted text: a Chinese character of two bytes in the local
  // code page takes three in UTF-8, so 200 bytes of them need 300.
  if (IsUtf8Game(gameId))
    CopyTextToField(field, size, AnsiToUtf8(content), true);
  else
    CopyTextToField(field, size, content);
}

}  // namespace

// The id stays in m_id when the send fails, and -1 stays there when there is no game, pool or free
// id.
bool Notice::Publish() {
  GameContext* game = GetGameContext(m_gameId);
  NoticeManager* pool = game ? game->GetNoticeManager() : nullptr;
  m_id = pool ? pool->AllocNoticeId() : -1;
  if (m_id == -1) return false;
  return SendBroadcast(false);
}

void Notice::RequestIds() {
  GameContext* game = GetGameContext(m_gameId);
  if (game && game->GetNoticeManager()) game->GetNoticeManager()->RequestNoticeIds();
}

// Overwrites m_gmName with the logged-in GM, also for a removal, so the log names whoever acts
// now. m_zoneId is only the key of the lookup; the id found there goes into the command.
bool Notice::Prepare(DWORD& zone) {
  GameContext* game = GetGameContext(m_gameId);
  if (game == nullptr) return false;
  m_gmName = game->GetGmName();
  zone = game->GetConfigManager()->GetElementObject()->GetZone(m_zoneId).zone.id;
  return true;
}

bool Notice::SendCommand(const void* cmd, std::size_t size) {
  GameContext* game = GetGameContext(m_gameId);
  CGmNetClient* client = game ? game->GetClient(1) : nullptr;
  return client != nullptr && client->SendCmd(cmd, size);
}

void Notice::Log(int action) {
  GameContext* game = GetGameContext(m_gameId);
  LoggerManager* log = game ? game->GetLoggerManager() : nullptr;
  if (log == nullptr) return;
  NoticeLogFields fields;
  fields.gmName = m_gmName;
  fields.zoneId = m_zoneId;
  fields.countryId = static_cast<int>(m_country);
  fields.startTime = m_start;
  fields.endTime = m_stop;
  fields.content = m_content;
  log->LogNotice(fields, action);
}

bool Notice::SendNormal(bool remove) {
  t_Broadcast_Kestro cmd;
  DWORD zone = 0;
  if (!Prepare(zone)) return false;
  cmd.zone.id = zone;
  cmd.country = m_country;
  if (!remove) CopyContent(cmd.content, sizeof cmd.content, m_content, m_gameId);
  cmd.time = m_repeat;
  cmd.interval = m_interval;
  CopyTextToField(cmd.GM, sizeof cmd.GM, m_gmName);
  cmd.id = static_cast<DWORD>(m_id);
  cmd.startTime = m_start;
  cmd.stopTime = m_stop;
  bool sent = SendCommand(&cmd, sizeof cmd);
  // The entry is written whether or not the command went out; only the return value tells the two
  // apart.
  Log(kLogNormal + (remove ? 1 : 0));
  return sent;
}

bool Notice::SendBroadcast(bool remove) { return SendNormal(remove); }

// SendNormal does not send m_kind, so what this kind fixes in the command is one play and an
// interval of 0. Both members are overwritten, whatever the caller had set, and the log shows an
// ordinary notice.
bool FullScreenNotice::SendBroadcast(bool remove) {
  m_repeat = 1;
  m_interval = 0;
  return SendNormal(remove);
}

bool ShutDownNotice::SendBroadcast(bool remove) {
  t_Importance_Broadcast_Kestro cmd;
  DWORD zone = 0;
  if (!Prepare(zone)) return false;
  cmd.broadcastType = static_cast<BYTE>(m_kind);
  cmd.zone.id = zone;
  if (!remove) CopyContent(cmd.content, sizeof cmd.content, m_content, m_gameId);
  cmd.shutdownTime = m_stop;
  cmd.interval = m_interval;
  cmd.id = static_cast<DWORD>(m_id);
  cmd.issueTime = m_start;
  CopyTextToField(cmd.GM, sizeof cmd.GM, m_gmName);
  bool sent = SendCommand(&cmd, sizeof cmd);
  Log(kLogShutdown + (remove ? 1 : 0));
  return sent;
}

// Text after a zero byte is ignored, and at most 799 bytes are used. A text of 600 single-byte
// characters ends its pieces at 250, 500 and 600. Empty text gives no pieces.
std::vector<std::size_t> ImportantNotice::SplitPieces(const std::string& text) {
  std::size_t length = FitAnsi(text.data(), strnlen(text.c_str(), text.size()), kMaxBytes);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::vector<std::size_t> ends;
  std::size_t pos = 0;
  while (pos < length) {
    std::size_t take = length - pos;
    if (take > kPieceBytes) {
      // More than 250 bytes remain here, so the byte at pos + 250 exists and can be taken as a
      // trail byte. Every piece starts on a character, which is what lets the walk tell lead bytes
      // from trail bytes.
      take = kPieceBytes;
      // Walk the piece by characters: a double-byte character that begins at
      // its last byte goes with it whole.
      std::size_t i = pos;
      while (i < pos + kPieceBytes - 1) i += IsLeadByte(bytes[i]) ? 2 : 1;
      // If a double-byte character begins at index 249 of the piece, the piece takes 251 bytes. If
      // one ends there, the walk has stepped past that index and 250 stands.
      if (i == pos + kPieceBytes - 1 && IsLeadByte(bytes[i])) take = kPieceBytes + 1;
    }
    pos += take;
    ends.push_back(pos);
  }
  return ends;
}

bool ImportantNotice::SendBroadcast(bool remove) {
  t_Importance_Broadcast_Kestro cmd;
  DWORD zone = 0;
  if (!Prepare(zone)) return false;
  cmd.broadcastType = static_cast<BYTE>(m_kind);
  cmd.zone.id = zone;
  cmd.id = static_cast<DWORD>(m_id);
  cmd.issueTime = m_start;
  cmd.effectTime = m_stop;
  CopyTextToField(cmd.GM, sizeof cmd.GM, m_gmName);

  bool sent = false;
  if (remove) {
    sent = SendCommand(&cmd, sizeof cmd);
  } else if (IsUtf8Game(m_gameId)) {
    CopyContent(cmd.content, sizeof cmd.content, m_content, m_gameId);
    sent = SendCommand(&cmd, sizeof cmd);
  } else {
    std::vector<std::size_t> ends = SplitPieces(m_content);
    // Every further piece is a notice of its own with an id of its own; all
    // ids are taken before the first piece goes, so that a notice is never
    // sent in part for want of ids.
    std::vector<int> ids{m_id};
    GameContext* game = GetGameContext(m_gameId);
    NoticeManager* pool = game ? game->GetNoticeManager() : nullptr;
    while (ids.size() < ends.size() && pool != nullptr) {
      int id = pool->AllocNoticeId();
      if (id == -1) break;
      ids.push_back(id);
    }
    if (ends.empty()) {
      sent = false;
    } else if (ids.size() < ends.size()) {
      TxtLogBase::Logf(6, "important notice: %u pieces, too few notice ids.\n", static_cast<unsigned>(ends.size()));
      sent = false;
    } else {
      sent = true;
      std::size_t begin = 0;
      for (std::size_t i = 0; i < ends.size(); ++i) {
        // The command is reused, so a 100-byte piece after one of 250 would otherwise keep 150
        // bytes of the earlier text.
        std::memset(cmd.content, 0, sizeof cmd.content);
        std::memcpy(cmd.content, m_content.data() + begin, ends[i] - begin);
        cmd.id = static_cast<DWORD>(ids[i]);
        // A failed piece does not stop the later ones; it only makes the result false.
        if (!SendCommand(&cmd, sizeof cmd)) sent = false;
        begin = ends[i];
      }
    }
  }
  Log(kLogImportant + (remove ? 1 : 0));
  return sent;
}
