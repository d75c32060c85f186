// One game's configuration: its own XML file (servers, countries, server
// groups), the notice and batch-reply templates, the element store, and the
// server's replies after login that fill them (zone list, channels, colours,
// words, expressions, hot keys, templates).
//
// The batch-reply templates are also kept in config.ini in the program
// directory, which the customer-service plug-in reads:
//   [text_1] context=<first template>  ...  [text_N] context=...
//   [text_count] number=N
//
// Threads: loading, template editing and the requests run on the
// user-interface thread; the reply handlers on the command client's dispatch
// thread. Every list, map and the zone listener are guarded by one lock; the
// zone listener is called with it released (on the dispatch thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ElementObject.h"
#include "GmNetClient.h"
#include "XMLObject.h"

class GameContext;

class ConfigManager {
 public:
  using ZoneListener = std::function<void(ElementObject& store)>;

  // `game` (not owned; null: no game) outlives the manager.
  ConfigManager(int gameId, GameContext* game);
  ConfigManager(const ConfigManager&) = delete;
  ConfigManager& operator=(const ConfigManager&) = delete;

  // Loads the game's file and reads its countries and server groups.
  bool Load(const std::string& path);

  // ("", 0) when the file did not load or names no server.
  std::pair<std::string, int> GetCommServer() const;
  std::pair<std::string, int> GetChatServer() const;
  std::map<int, std::string> GetCountries() const;
  std::map<int, std::string> GetServerGroups() const;
  // The store lives as long as the manager.
  ElementObject* GetElementObject() { return &m_element; }
  std::vector<std::string> GetNoticeTemplates() const;
  std::vector<std::string> GetBatchReplyTemplates() const;

  // Replaces the groups and writes them to the game's file; false when the
  // file could not be written (the new groups stay in memory).
  bool SaveServerGroups(const std::map<int, std::string>& groups);

  // In memory only; a negative index or one past the end appends / changes nothing.
  void SetNoticeTemplate(int index, const std::string& text);
  void RemoveNoticeTemplate(int index);
  // Also writes config.ini.
  void SetBatchReplyTemplate(int index, const std::string& text);
  void RemoveBatchReplyTemplate(int index);

  // Sends one list to the server: 3 notice templates (129/143), 5 batch
  // replies (129/153), 0, 1, 2, 4 through ElementData::Upload. False when a
  // send failed.
  bool UploadTemplates(int kind);

  // Called with the store after every zone-list reply (replaces an earlier
  // listener; an empty one removes it).
  void AddZoneListener(ZoneListener listener);

  // Asks for the zone list unless it was asked for already (until Reload).
  bool RequestZoneList();
  // Empties the zones and asks again.
  bool ReloadZoneList();
  // After a login: the zone list, the channels (129/141), the GM's templates
  // and settings (129/121). The replies to this query replace the usual
  // words, punishment words, notice and batch-reply templates: the first
  // reply of each list after it starts the list afresh, later ones of the
  // same round append (so a re-login never doubles a list).
  bool RequestChannelsAndTemplates();

  // Reply handlers (command client, dispatch thread). Each checks the
  // received length against the counts before it reads an element.
  bool OnZoneListReply(const CmdPtr& cmd);         // 129/104
  bool OnChatSettingReply(const CmdPtr& cmd);      // 129/122
  bool OnSenseSettingReply(const CmdPtr& cmd);     // 129/123
  bool OnChatTemplateReply(const CmdPtr& cmd);     // 129/124
  bool OnPunishTemplateReply(const CmdPtr& cmd);   // 129/125
  bool OnBossKeyReply(const CmdPtr& cmd);          // 129/126
  bool OnChannelReply(const CmdPtr& cmd);          // 129/142
  bool OnNoticeTemplateReply(const CmdPtr& cmd);   // 129/145
  bool OnBatchReplyTemplateReply(const CmdPtr& cmd);  // 129/152
  // Registers the nine handlers above on the command client; the manager
  // must outlive the registration.
  void RegisterHandlers(CGmNetClient& commandClient);

  // The folder of config.ini (the program directory unless a test moves it).
  void SetBaseDir(const std::string& dir);
  std::string GetIniPath() const;

 private:
  CGmNetClient* CommandClient() const;
  // The lists a template query's replies fill (bits of m_freshLists).
  enum FreshList : unsigned { kUsualWords = 1, kPunishWords = 2, kNoticeTemplates = 4, kBatchReplies = 8 };
  // True once per query for each list: its reply replaces the list.
  bool TakeFresh(FreshList list);
  // Under m_lock.
  bool TakeFreshLocked(FreshList list);
  // Under m_lock.
  void WriteBatchSection(int number, const std::string& text) const;
  // Under m_lock: removes the sections text_<from> to text_<to>.
  void ClearBatchSections(std::size_t from, std::size_t to) const;
  void WriteBatchCount(std::size_t count) const;
  bool SendTemplates(int kind, const std::vector<std::string>& list);

  const int m_gameId;
  GameContext* const m_game;  // not owned
  std::atomic<bool> m_zoneRequested{false};
  ElementObject m_element;
  mutable std::mutex m_lock;  // guards everything below
  ConfigObject m_config;
  std::vector<std::string> m_noticeTemplates;
  std::vector<std::string> m_batchTemplates;
  std::map<int, std::string> m_countries;
  std::map<int, std::string> m_serverGroups;
  ZoneListener m_zoneListener;
  std::string m_baseDir;
  unsigned m_freshLists = 0;  // FreshList bits: lists whose next reply replaces them
};

// The pieces of a text split at every CR and LF, empty pieces skipped.
std::vector<std::string> SplitLines(const std::string& text);
// Whether `count` elements of `elemSize` bytes after `head` bytes lie within
// `length` received bytes (no overflow).
bool CountFits(std::size_t length, std::size_t head, std::uint64_t count, std::size_t elemSize);
