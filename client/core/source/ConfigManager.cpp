/*
 * Holds one game's settings from three sources: the configuration file read by Load, replies on
 * the command connection, and edits through the setters. RegisterHandlers must run before replies
 * arrive; RequestChannelsAndTemplates then sends the queries and marks four lists as fresh, so
 * that the first reply for a marked list replaces it and later ones append. Notice and batch reply
 * templates are kept here under m_lock, the latter mirrored in config.ini, while zones, channels,
 * words and colours go to m_element. UploadTemplates sends the edited lists back.
 */
#include "ConfigManager.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "ChatRecord.h"
#include "GameContext.h"
#include "KestroCmdex.h"
#include "KeyCmdManager.h"
#include "TxtLog.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

// Cuts at each CR or LF and drops empty pieces, so CRLF counts as one break and blank lines
// vanish: "a\r\nb" gives "a" and "b". The loop runs one step past the last character to close a
// final piece that has no line end.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

namespace {
// More sections than a 4096-byte template text can give.
const UINT kMaxSections = 4096;
}  // namespace

// Divides instead of multiplying, so a huge count cannot overflow the test. With length 100, head
// 10 and elements of 20 bytes, 90 / 20 gives 4: a count of 4 fits, 5 does not. The first check
// keeps the unsigned subtraction from wrapping, and an element size of 0 is taken as 1.
bool CountFits(std::size_t length, std::size_t head, std::uint64_t count, std::size_t elemSize) {
  if (length < head) return false;
  return count <= (length - head) / (elemSize == 0 ? 1 : elemSize);
}

ConfigManager::ConfigManager(int gameId, GameContext* game)
    : m_gameId(gameId), m_game(game), m_element(gameId, game), m_baseDir(GetModuleDir()) {}

// The copies of countries and server groups are replaced only after a successful load; a failed
// one leaves them as they were.
bool ConfigManager::Load(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_config.Load(path)) return false;
  m_countries = m_config.GetCountries();
  m_serverGroups = m_config.GetServerGroups();
  return true;
}

// An exception from m_config becomes an empty string and 0, so the caller needs no handler of its
// own.
std::pair<std::string, int> ConfigManager::GetCommServer() const {
  std::lock_guard<std::mutex> lock(m_lock);
  try {
    return m_config.GetCommServer();
  } catch (...) {
    return {std::string(), 0};
  }
}

// Same fallback as GetCommServer: an empty string and 0.
std::pair<std::string, int> ConfigManager::GetChatServer() const {
  std::lock_guard<std::mutex> lock(m_lock);
  try {
    return m_config.GetChatServer();
  } catch (...) {
    return {std::string(), 0};
  }
}

std::map<int, std::string> ConfigManager::GetCountries() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_countries;
}

std::map<int, std::string> ConfigManager::GetServerGroups() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_serverGroups;
}

std::vector<std::string> ConfigManager::GetNoticeTemplates() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_noticeTemplates;
}

std::vector<std::string> ConfigManager::GetBatchReplyTemplates() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_batchTemplates;
}

// The groups in memory change first; the result tells only whether m_config took them.
bool ConfigManager::SaveServerGroups(const std::map<int, std::string>& groups) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_serverGroups = groups;
  return m_config.SetServerGroups(groups);
}

// An index outside the list appends: with three templates, -1 and 3 both add a fourth. The change
// stays in memory until UploadTemplates(3) sends it.
void ConfigManager::SetNoticeTemplate(int index, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (index < 0 || static_cast<std::size_t>(index) >= m_noticeTemplates.size())
    m_noticeTemplates.push_back(text);
  else
    m_noticeTemplates[static_cast<std::size_t>(index)] = text;
}

// Later templates move down by one, so an index a caller kept from before may now name another
// template.
void ConfigManager::RemoveNoticeTemplate(int index) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (index < 0 || static_cast<std::size_t>(index) >= m_noticeTemplates.size()) return;
  m_noticeTemplates.erase(m_noticeTemplates.begin() + index);
}

void ConfigManager::SetBaseDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_baseDir = dir;
}

// Takes no lock, because the batch template methods call it with m_lock held and a std::mutex
// cannot be locked twice by one thread.
std::string ConfigManager::GetIniPath() const { return m_baseDir + "\\config.ini"; }

// Section numbers start at 1, so the template at index 0 is text_1. A failed write is only logged,
// and the list in memory keeps the change.
void ConfigManager::WriteBatchSection(int number, const std::string& text) const {
  char section[32];
  wsprintfA(section, "text_%d", number);
  if (!WritePrivateProfileStringA(section, "context", text.c_str(), GetIniPath().c_str()))
    TxtLogBase::Logf(6, "ConfigManager: cannot write %s of %s (%lu)\n", section, GetIniPath().c_str(),
                     static_cast<unsigned long>(GetLastError()));
}

// Both ends are included: 4 to 6 removes text_4, text_5 and text_6, and a start above the end
// removes nothing. The caller holds m_lock.
void ConfigManager::ClearBatchSections(std::size_t from, std::size_t to) const {
  for (std::size_t n = from; n <= to; ++n) {
    char section[32];
    wsprintfA(section, "text_%d", static_cast<int>(n));
    // A null key name makes Windows delete the whole section, not just one value.
    if (!WritePrivateProfileStringA(section, nullptr, nullptr, GetIniPath().c_str()))
      TxtLogBase::Logf(6, "ConfigManager: cannot remove %s of %s (%lu)\n", section, GetIniPath().c_str(),
                       static_cast<unsigned long>(GetLastError()));
  }
}

// The next fresh reply reads this count back to find sections left over from an earlier run.
void ConfigManager::WriteBatchCount(std::size_t count) const {
  if (!WritePrivateProfileStringA("text_count", "number", std::to_string(count).c_str(), GetIniPath().c_str()))
    TxtLogBase::Logf(6, "ConfigManager: cannot write text_count of %s (%lu)\n", GetIniPath().c_str(),
                     static_cast<unsigned long>(GetLastError()));
}

void ConfigManager::SetBatchReplyTemplate(int index, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (index < 0 || static_cast<std::size_t>(index) >= m_batchTemplates.size()) {
    m_batchTemplates.push_back(text);
    // The size after the push is the new template's 1-based number.
    WriteBatchSection(static_cast<int>(m_batchTemplates.size()), text);
  } else {
    m_batchTemplates[static_cast<std::size_t>(index)] = text;
    WriteBatchSection(index + 1, text);
  }
  WriteBatchCount(m_batchTemplates.size());
}

void ConfigManager::RemoveBatchReplyTemplate(int index) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (index < 0 || static_cast<std::size_t>(index) >= m_batchTemplates.size()) return;
  m_batchTemplates.erase(m_batchTemplates.begin() + index);
  // Sections are numbered by place, so the templates after the removed one need new numbers; the
  // whole list is simply rewritten.
  for (std::size_t i = 0; i < m_batchTemplates.size(); ++i)
    WriteBatchSection(static_cast<int>(i + 1), m_batchTemplates[i]);
  // The section past the new end is blanked, not deleted. Removing one of three templates rewrites
  // text_1 and text_2, empties text_3 and sets the count to 2.
  WriteBatchSection(static_cast<int>(m_batchTemplates.size() + 1), std::string());
  WriteBatchCount(m_batchTemplates.size());
}

CGmNetClient* ConfigManager::CommandClient() const {
  GameContext* game = m_game;
  return game ? game->GetClient(1) : nullptr;
}

// Kind 3 goes out as the notice template command, every other kind as the batch reply one. The
// list is the caller's copy, so no lock is held while sending.
bool ConfigManager::SendTemplates(int kind, const std::vector<std::string>& list) {
  GameContext* game = m_game;
  CGmNetClient* client = game ? game->GetClient(1) : nullptr;
  if (client == nullptr) return false;
  const DWORD uid = static_cast<DWORD>(game->GetGmId());
  if (kind == 3) {
    t_BroadCastTP_Setting_Kestro cmd;
    cmd.uid = uid;
    CopyTextToField(cmd.context, sizeof(cmd.context), JoinLines(list));
    return client->SendCmd(cmd);
  }
  t_BatchRpyTpl_Setting_Kestro cmd;
  cmd.uid = uid;
  CopyTextToField(cmd.context, sizeof(cmd.context), JoinLines(list));
  return client->SendCmd(cmd);
}

// The two getters copy their list under m_lock and release it before the send. Kinds 0, 1, 2 and 4
// are left to the element data; an unknown kind sends nothing and still gives true.
bool ConfigManager::UploadTemplates(int kind) {
  switch (kind) {
    case 3: return SendTemplates(3, GetNoticeTemplates());
    case 5: return SendTemplates(5, GetBatchReplyTemplates());
    case 0: case 1: case 2: case 4: return m_element.GetData().Upload(kind);
    default: return true;
  }
}

// There is one slot: a second call replaces the earlier listener.
void ConfigManager::AddZoneListener(ZoneListener listener) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_zoneListener = std::move(listener);
}

// Sends the query once. The flag is set only after a successful send, so a call that found no
// client or failed can be repeated, while later calls give true without sending.
bool ConfigManager::RequestZoneList() {
  if (m_zoneRequested.load()) return true;
  CGmNetClient* client = CommandClient();
  t_ZoneList_Kestro cmd;
  cmd.game = static_cast<WORD>(m_gameId);
  bool sent = client != nullptr && client->SendCmd(cmd);
  if (sent) m_zoneRequested.store(true);
  return sent;
}

bool ConfigManager::ReloadZoneList() {
  // The zones go first because a reply adds to the store. The flag must be cleared as well, or
  // RequestZoneList would return without sending.
  m_element.ClearZones();
  m_zoneRequested.store(false);
  return RequestZoneList();
}

bool ConfigManager::TakeFresh(FreshList list) {
  std::lock_guard<std::mutex> lock(m_lock);
  return TakeFreshLocked(list);
}

// Tests and clears one bit, leaving the others: after a query the first call for a list gives true
// and the next false. The caller holds m_lock; TakeFresh is the variant that takes it.
bool ConfigManager::TakeFreshLocked(FreshList list) {
  bool fresh = (m_freshLists & list) != 0;
  m_freshLists &= ~static_cast<unsigned>(list);
  return fresh;
}

bool ConfigManager::RequestChannelsAndTemplates() {
  bool ok = RequestZoneList();
  GameContext* game = m_game;
  CGmNetClient* client = game ? game->GetClient(1) : nullptr;
  // Returns before the lists are marked, so without a client they keep their contents and later
  // replies still append.
  if (client == nullptr) return false;
  // The send stands left of && so that it happens even when the zone request failed; the same goes
  // for the last send. The result is true only when all of them succeeded.
  ok = client->SendCmd(t_Channel_Query_Kestro()) && ok;
  {
    // Before the query goes: its replies may come at once.
    std::lock_guard<std::mutex> lock(m_lock);
    m_freshLists = kUsualWords | kPunishWords | kNoticeTemplates | kBatchReplies;
  }
  t_TemplateSetting_Query_Kestro query;
  query.uid = static_cast<DWORD>(game->GetGmId());
  return client->SendCmd(query) && ok;
}

bool ConfigManager::OnZoneListReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_ZoneList_Reply_Kestro>();
  if (reply == nullptr || reply->ret == 0) return false;
  // Checked before the first zone is added, so a reply whose count exceeds its bytes changes
  // nothing.
  if (!CountFits(cmd.size(), sizeof(*reply), reply->size, sizeof(stZoneObject))) {
    TxtLogBase::Logf(6, "zone list: %u zones in %u bytes, dropped\n", static_cast<unsigned>(reply->size),
                     static_cast<unsigned>(cmd.size()));
    return false;
  }
  for (unsigned i = 0; i < reply->size; ++i) {
    stZoneObject zone;
    // Copied into a local, since an element inside the received bytes need not be aligned for its
    // type.
    std::memcpy(&zone, cmd.data() + sizeof(*reply) + i * sizeof(stZoneObject), sizeof(zone));
    m_element.AddZone(zone);
  }
  // The listener is copied under the lock and called without it, so it may call methods of this
  // class that lock m_lock. It runs once per accepted reply, after all its zones were added.
  ZoneListener listener;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    listener = m_zoneListener;
  }
  if (listener) listener(m_element);
  return true;
}

bool ConfigManager::OnChatSettingReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_ChatSetting_Reply_Kestro>();
  if (reply == nullptr) return false;
  ElementData& data = m_element.GetData();
  data.SetChannelBackColor(reply->channelID, reply->backColor);
  data.SetChannelTextColor(reply->channelID, reply->frontColor);
  return true;
}

bool ConfigManager::OnSenseSettingReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_SenseSetting_Reply_Kestro>();
  if (reply == nullptr) return false;
  std::string words = TextFromField(reply->content, sizeof(reply->content));
  ElementData& data = m_element.GetData();
  // The type selects the list and its key. Types 0 and 1 fill "chat" and "autoall", the words that
  // ChatFilterManager and ChatAutoFilterManager search with; an unknown type is ignored but still
  // counts as handled.
  switch (reply->type) {
    case 0: data.SetFilterWords(words, "chat"); break;
    case 1: data.SetAutoFilterWords(words, "autoall"); break;
    case 2: data.SetFilterWords(words, "report"); break;
    case 3: data.SetAutoFilterWords(words, "report"); break;
    default: break;
  }
  return true;
}

bool ConfigManager::OnChatTemplateReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_ChatTemplate_Reply_Kestro>();
  if (reply == nullptr) return false;
  std::vector<std::string> pieces = SplitLines(TextFromField(reply->content, sizeof(reply->content)));
  ElementData& data = m_element.GetData();
  // The first reply after a query replaces the list, even with an empty one; further replies of
  // the same round append, so a long list may come in several commands.
  if (TakeFresh(kUsualWords)) {
    data.SetUsualWords(pieces);
  } else {
    for (const std::string& piece : pieces) data.AddUsualWord(piece);
  }
  return true;
}

bool ConfigManager::OnPunishTemplateReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_PunishTemplate_Reply_Kestro>();
  if (reply == nullptr) return false;
  std::vector<std::string> pieces = SplitLines(TextFromField(reply->content, sizeof(reply->content)));
  ElementData& data = m_element.GetData();
  // Same replace-then-append rule as for the usual words, with its own bit, so the replies of the
  // two lists may interleave.
  if (TakeFresh(kPunishWords)) {
    data.SetPunishWords(pieces);
  } else {
    for (const std::string& piece : pieces) data.AddPunishWord(piece);
  }
  return true;
}

bool ConfigManager::OnNoticeTemplateReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_BroadCastTP_Reply_Kestro>();
  if (reply == nullptr) return false;
  std::vector<std::string> pieces = SplitLines(TextFromField(reply->content, sizeof(reply->content)));
  // One lock covers the bit, the clearing and the insertion, so a reader never sees the list half
  // replaced. TakeFresh would lock m_lock again here, hence the Locked variant.
  std::lock_guard<std::mutex> lock(m_lock);
  if (TakeFreshLocked(kNoticeTemplates)) m_noticeTemplates.clear();
  m_noticeTemplates.insert(m_noticeTemplates.end(), pieces.begin(), pieces.end());
  return true;
}

bool ConfigManager::OnBatchReplyTemplateReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_BatchRpyTplSetting_Reply_Kestro>();
  if (reply == nullptr) return false;
  std::vector<std::string> pieces = SplitLines(TextFromField(reply->content, sizeof(reply->content)));
  std::lock_guard<std::mutex> lock(m_lock);
  if (TakeFreshLocked(kBatchReplies)) {
    // The sections of the earlier list (this run's or the file's) that the
    // new one does not overwrite go: text_count then names every section.
    const UINT inFile = GetPrivateProfileIntA("text_count", "number", 0, GetIniPath().c_str());
    // With 3 templates in memory, 5 named by the file and 2 received, this gives 5 and text_3 to
    // text_5 are removed. The cap keeps a wild number in the file from causing an endless run of
    // deletions.
    const std::size_t stale = std::max<std::size_t>(m_batchTemplates.size(), std::min<UINT>(inFile, kMaxSections));
    ClearBatchSections(pieces.size() + 1, stale);
    m_batchTemplates.clear();
  }
  // Numbered by their place in the list, so a second reply of one round
  // follows the first.
  for (const std::string& piece : pieces) {
    m_batchTemplates.push_back(piece);
    WriteBatchSection(static_cast<int>(m_batchTemplates.size()), piece);
  }
  // Written after the sections, from the whole list, so it also covers the pieces of earlier
  // replies in this round.
  WriteBatchCount(m_batchTemplates.size());
  return true;
}

bool ConfigManager::OnChannelReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_Channel_Reply_Kestro>();
  if (reply == nullptr) return false;
  // This also bounds the loop below, whose offsets then stay inside the received bytes.
  if (!CountFits(cmd.size(), sizeof(*reply), reply->size, sizeof(stChannel))) {
    TxtLogBase::Logf(6, "channel list: %lu channels in %u bytes, dropped\n", static_cast<unsigned long>(reply->size),
                     static_cast<unsigned>(cmd.size()));
    return false;
  }
  for (DWORD i = 0; i < reply->size; ++i) {
    stChannel channel;
    std::memcpy(&channel, cmd.data() + sizeof(*reply) + i * sizeof(stChannel), sizeof(channel));
    m_element.AddChannel(channel);
  }
  return true;
}

bool ConfigManager::OnBossKeyReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_BossKey_Reply_Kestro>();
  if (reply == nullptr) return false;
  if (!CountFits(cmd.size(), sizeof(*reply), reply->size, sizeof(stBosskey))) {
    TxtLogBase::Logf(6, "hot keys: %lu keys in %u bytes, dropped\n", static_cast<unsigned long>(reply->size),
                     static_cast<unsigned>(cmd.size()));
    return false;
  }
  GameContext* game = m_game;
  KeyCmdManager* keys = game ? game->GetKeyCmdManager() : nullptr;
  // Without a key manager the reply is refused, as the keys are not stored here.
  if (keys == nullptr) return false;
  std::map<int, ChatRecord> received;
  for (DWORD i = 0; i < reply->size; ++i) {
    stBosskey key;
    std::memcpy(&key, cmd.data() + sizeof(*reply) + i * sizeof(stBosskey), sizeof(key));
    std::string text = TextFromField(key.bosskey, sizeof(key.bosskey));
    // An entry without key text is skipped silently; one with unusable text is logged and skipped,
    // and the rest of the list is still used.
    if (text.empty()) continue;
    int code = 0;
    // Accepts 1 to 65535: "112" passes, "0" and "70000" do not.
    if (!ParseDecimal(text, code) || code <= 0 || code > 0xFFFF) {
      TxtLogBase::Logf(6, "hot keys: key text %s is not a key code\n", text.c_str());
      continue;
    }
    // Only kind, duration and reason come from the server; the other fields keep their defaults.
    ChatRecord record;
    record.punishType = static_cast<WORD>(key.type);
    record.duration = static_cast<int>(key.delay);
    record.reason = TextFromField(key.reason, sizeof(key.reason));
    received.emplace(code, record);  // the first of a repeated key, as when each was added
  }
  // The whole list replaces the keys, on the user-interface thread, which
  // owns the accelerator table.
  keys->ApplyServerKeys(std::move(received));
  return true;
}

// Ties each reply to its handler together with the size of the reply's fixed part. The handlers
// that read a list of elements check its length themselves with CountFits.
void ConfigManager::RegisterHandlers(CGmNetClient& client) {
  using K = CGmNetClient;
  // Wraps a member function as a callback. It captures this as a plain pointer, so the manager
  // must live as long as the client can still call the handlers.
  auto bind = [this](bool (ConfigManager::*fn)(const CmdPtr&)) {
    return [this, fn](const CmdPtr& cmd) { return (this->*fn)(cmd); };
  };
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_REPLY_PUNISHTEMPLATE_KESTRO), sizeof(t_PunishTemplate_Reply_Kestro),
                         bind(&ConfigManager::OnPunishTemplateReply));
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_ZONELIST_REPLY_KESTRO), sizeof(t_ZoneList_Reply_Kestro),
                         bind(&ConfigManager::OnZoneListReply));
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_REPLY_CHATTEMPLATE_KESTRO), sizeof(t_ChatTemplate_Reply_Kestro),
                         bind(&ConfigManager::OnChatTemplateReply));
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_REPLY_CHATSETTING_KESTRO), sizeof(t_ChatSetting_Reply_Kestro),
                         bind(&ConfigManager::OnChatSettingReply));
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_REPLY_BOSSKEY_KESTRO), sizeof(t_BossKey_Reply_Kestro),
                         bind(&ConfigManager::OnBossKeyReply));
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_REPLY_SENSESETTING_KESTRO), sizeof(t_SenseSetting_Reply_Kestro),
                         bind(&ConfigManager::OnSenseSettingReply));
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_CHANNEL_REPLY_KESTRO), sizeof(t_Channel_Reply_Kestro),
                         bind(&ConfigManager::OnChannelReply));
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_REPLY_BROADCASTTP_KESTRO), sizeof(t_BroadCastTP_Reply_Kestro),
                         bind(&ConfigManager::OnNoticeTemplateReply));
  client.RegisterHandler(K::KeyOf(CMD_KESTRO_EX, PARA_REPLY_BATCHRPY_SETTING_KESTRO),
                         sizeof(t_BatchRpyTplSetting_Reply_Kestro), bind(&ConfigManager::OnBatchReplyTemplateReply));
}
