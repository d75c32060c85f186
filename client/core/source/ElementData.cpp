/*
 * Holds one game's channels, words and filter expressions in memory and sends them to the server
 * on request. Setters and getters work on the same members under one lock, and the list and map
 * getters hand out copies. Upload builds its commands from such copies, so the lock is free while
 * a send runs. The lock is not recursive, so code that holds it must not call another public
 * method that takes it.
 */
#include "ElementData.h"

#include "GameContext.h"
#include "GmNetClient.h"
#include "KestroCmdex.h"
#include "TxtLog.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

// The last text gets its line end too: {"a", "b"} gives "a\r\nb\r\n", and an empty list gives "".
std::string JoinLines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += t + "\r\n";
  return out;
}

// Overwrites both colours as well as the name, so colours meant to last have to be set after the
// channel itself. The id is cast for the map key, so -1 would be stored under 4294967295.
void ElementData::SetChannel(const Channel& channel) {
  if (channel.id == 0) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_channels[static_cast<DWORD>(channel.id)] = channel;
}

// operator[] creates the missing entry, so a colour may arrive before its channel; a later
// SetChannel for that id then replaces it.
void ElementData::SetChannelBackColor(DWORD channelId, DWORD color) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_channels[channelId].backColor = color;
}

void ElementData::SetChannelTextColor(DWORD channelId, DWORD color) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_channels[channelId].textColor = color;
}

std::map<DWORD, Channel> ElementData::GetChannels() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_channels;
}

// A result of 0 is ambiguous: it also stands for a known channel whose colour is black.
DWORD ElementData::GetChannelBackColor(DWORD channelId) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_channels.find(channelId);
  return it == m_channels.end() ? 0 : it->second.backColor;
}

DWORD ElementData::GetChannelTextColor(DWORD channelId) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_channels.find(channelId);
  return it == m_channels.end() ? 0 : it->second.textColor;
}

std::string ElementData::GetChannelName(DWORD channelId) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_channels.find(channelId);
  return it == m_channels.end() ? std::string() : it->second.name;
}

std::vector<std::string> ElementData::GetUsualWords() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_usualwords;
}

std::vector<std::string> ElementData::GetPunishWords() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_punishwords;
}

void ElementData::AddUsualWord(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_usualwords.push_back(text);
}

void ElementData::AddPunishWord(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_punishwords.push_back(text);
}

void ElementData::SetUsualWords(const std::vector<std::string>& texts) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_usualwords = texts;
}

void ElementData::SetPunishWords(const std::vector<std::string>& texts) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_punishwords = texts;
}

namespace {
// Expects the caller to hold the data lock. With two entries, index 1 overwrites the second, while
// 2 or -1 appends a third; the new text's position is then the old size, not the index passed in.
void SetAt(std::vector<std::string>& list, int index, const std::string& text) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size())
    list.push_back(text);
  else
    list[static_cast<std::size_t>(index)] = text;
}

void RemoveAt(std::vector<std::string>& list, int index, const char* what) {
  // The sign is tested before the cast, because a negative index turned into size_t would become a
  // huge number. On an empty list even index 0 stops here, so erase gets a valid position.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
    TxtLogBase::Logf(6, "ElementData: index %d out of range of %s\n", index, what);
    return;
  }
  list.erase(list.begin() + index);
}
}  // namespace

void ElementData::SetUsualWord(int index, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  SetAt(m_usualwords, index, text);
}

void ElementData::SetPunishWord(int index, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  SetAt(m_punishwords, index, text);
}

void ElementData::RemoveUsualWord(int index) {
  std::lock_guard<std::mutex> lock(m_lock);
  RemoveAt(m_usualwords, index, "m_usualwords");
}

void ElementData::RemovePunishWord(int index) {
  std::lock_guard<std::mutex> lock(m_lock);
  RemoveAt(m_punishwords, index, "m_punishwords");
}

std::string ElementData::GetFilterWords(const std::string& kind) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return IsReport(kind) ? m_reportFilterWords : m_chatFilterWords;
}

std::string ElementData::GetAutoFilterWords(const std::string& kind) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return IsReport(kind) ? m_reportAutoWords : m_chatAutoWords;
}

// The conditional picks the member itself, not a copy, so the assignment lands in the store. A
// kind other than exactly "report", including "" or "Report", selects the chat text.
void ElementData::SetFilterWords(const std::string& text, const std::string& kind) {
  std::lock_guard<std::mutex> lock(m_lock);
  (IsReport(kind) ? m_reportFilterWords : m_chatFilterWords) = text;
}

void ElementData::SetAutoFilterWords(const std::string& text, const std::string& kind) {
  std::lock_guard<std::mutex> lock(m_lock);
  (IsReport(kind) ? m_reportAutoWords : m_chatAutoWords) = text;
}

bool ElementData::Upload(int kind) {
  GameContext* game = m_game;
  CGmNetClient* client = game ? game->GetClient(1) : nullptr;
  if (client == nullptr) return false;
  // Read once so that all commands of one upload carry the same GM id.
  const DWORD uid = static_cast<DWORD>(game->GetGmId());
  bool ok = true;
  switch (kind) {
    case 0:
      // Iterates over a copy, so replies may change the map during the sends. With no channels
      // nothing is sent and the result is true.
      for (const auto& entry : GetChannels()) {
        t_CHATTP_Setting_Kestro cmd;
        cmd.uid = uid;
        cmd.channelID = entry.first;
        cmd.frontColor = entry.second.textColor;
        cmd.backColor = entry.second.backColor;
        // SendCmd stands first so that a failed channel does not stop the remaining ones; with the
        // operands swapped, && would skip every send after the first failure.
        ok = client->SendCmd(cmd) && ok;
      }
      return ok;
    case 1: {
      t_PunishTP_Setting_Kestro cmd;
      cmd.uid = uid;
      CopyTextToField(cmd.context, sizeof(cmd.context), JoinLines(GetPunishWords()));
      return client->SendCmd(cmd);
    }
    case 4: {
      t_ChatMsg_Setting_Kestro cmd;
      cmd.uid = uid;
      CopyTextToField(cmd.context, sizeof(cmd.context), JoinLines(GetUsualWords()));
      return client->SendCmd(cmd);
    }
    case 2: {
      std::string texts[4];
      {
        // One lock for all four copies keeps them from mixing the states before and after another
        // thread's change; the inner block releases it before sending.
        std::lock_guard<std::mutex> lock(m_lock);
        texts[0] = m_chatFilterWords;
        texts[1] = m_chatAutoWords;
        texts[2] = m_reportAutoWords;
        texts[3] = m_reportFilterWords;
      }
      // Pairs with texts by position: the report monitor's automatic words at index 2 go out as
      // type 3, its filter words at index 3 as type 2. Reordering one array means reordering the
      // other.
      const WORD types[4] = {0, 1, 3, 2};
      for (int i = 0; i < 4; ++i) {
        t_Sense_Setting_Kestro cmd;
        cmd.uid = uid;
        cmd.type = types[i];
        CopyTextToField(cmd.sensewords, sizeof(cmd.sensewords), texts[i]);
        ok = client->SendCmd(cmd) && ok;
      }
      return ok;
    }
    // Unknown kinds, 3 among them, count as success, but only once a client exists; without one
    // the early return has already given false.
    default:
      return true;
  }
}
