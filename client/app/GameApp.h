// One enabled game: its two network clients (1 commands, 2 chat), its
// managers, the binding of the server's replies to them, and the chat, report
// and blog-report streams of the chat connection turned into records.
//
// Threads: Init, Connect, Disconnect and SetMsgListener on the user-interface
// thread. The reply handlers run on the dispatch thread of the client that
// received the command (OnChat, OnReportChat, OnReportBlog on the chat
// client's, OnServerTime on the command client's; the re-login of a rebuilt
// connection and its answer on that client's). The getters may be called
// from any thread once Init has returned; the managers guard their own state.
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "BlogRecord.h"
#include "ChatFilterManager.h"
#include "ChatManager.h"
#include "ChatRecord.h"
#include "ConfigManager.h"
#include "GameContext.h"
#include "GmCmdManager.h"
#include "KeyCmdManager.h"
#include "LoggerManager.h"
#include "NoticeManager.h"
#include "PrivilegeManager.h"
#include "PunishManager.h"
#include "QueryInfoManager.h"
#include "QuorvelManager.h"
#include "ReportManager.h"
#include "ServerManager.h"
#include "clientfornet.h"

class GameApp : public GameContext {
 public:
  using MsgListener = std::function<void(const std::string& text)>;

  // `keyUi` (not owned, may be null: no hot keys) is the window layer's side
  // of the hot keys; it outlives the application object.
  explicit GameApp(int gameId, KeyCmdUi* keyUi = nullptr);
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;
  // Closes both clients when they are still open and waits for their threads.
  virtual ~GameApp();

  // Creates the clients and managers, binds the replies and loads the game's
  // file; true when the file was loaded. Once only.
  virtual bool Init(const char* cfgpath);
  // Command client, then chat client; false at the first failure (a
  // connected command client stays connected).
  virtual bool Connect();
  // Closes both clients (their handlers go with them) and returns once their
  // dispatch, receive and socket threads have ended.
  virtual void Disconnect();
  // Hands the listener to the chat client, then the command client.
  virtual void SetMsgListener(MsgListener listener);
  // 1: the command client; any other id the chat client.
  NetClient* GetClient(int clientId) override;

  bool RegisterHandler(int key, std::size_t minLength, CmdHandler handler, int clientId);
  bool AddResponse(CmdResponseInterface* response, int clientId);
  bool RemoveResponse(CmdResponseInterface* response, int clientId);

  void SetName(const std::string& name);
  std::string GetName() const;
  int GetId() const { return m_id; }
  // Local clock minus the server's, seconds (0 before the server-time reply).
  int GetTimeDiff() const { return m_timeDiff.load(); }

  PrivilegeManager* GetPrivilegeManager() override { return m_privmanager.get(); }
  ChatFilterManager* GetChatFilterManager() { return m_chatfiltermanager.get(); }
  ChatAutoFilterManager* GetChatAutoFilterManager() { return m_chatautofiltermanager.get(); }
  ChatManager* GetChatManager() { return m_chatmanager.get(); }
  PunishManager* GetPunishManager() { return m_punishmanager.get(); }
  NoticeManager* GetNoticeManager() override { return m_noticemanager.get(); }
  LoggerManager* GetLoggerManager() override { return m_loggermanager.get(); }
  ConfigManager* GetConfigManager() override { return m_configmanager.get(); }
  QueryInfoManager* GetQueryInfoManager() { return m_queryinfomanager.get(); }
  CServerManager* GetServerManager() { return m_servermanager.get(); }
  ReportManager* GetReportManager() { return m_reportmanager.get(); }
  ReportBlogManager* GetReportBlogManager() { return m_reportblogmanager.get(); }
  CQuorvelManager* GetQuorvelManager() { return m_quorvelmanager.get(); }
  GmCmdManager* GetGmCmdManager() { return m_gmcmdmanager.get(); }
  KeyCmdManager* GetKeyCmdManager() override { return m_keycmdmanager.get(); }

  // GameContext.
  int GetGameId() const override { return m_id; }
  int GetGmId() const override;
  std::string GetGmName() const override;
  std::map<int, std::string> GetPunishTypes() const override;
  bool Punish(const ChatRecord& record) override;
  bool PunishReport(const ChatRecord& record) override;

  // Reply handlers.
  bool OnChat(const CmdPtr& cmd);        // 128/1, chat client
  bool OnReportChat(const CmdPtr& cmd);  // 128/32, chat client
  bool OnReportBlog(const CmdPtr& cmd);  // 128/37, chat client
  bool OnServerTime(const CmdPtr& cmd);  // 129/112, command client
  // A rebuilt connection (1 commands, 2 chat): logs in again on it when
  // the GM logged in.
  void OnReconnected(int clientId);
  // The 129/102 answer on a connection: after a re-login, ret 1 restores
  // the subscriptions (chat connection); any other ret is a lost login.
  void OnAuthAnswer(int clientId, const CmdPtr& cmd);

  // The text between the last ">" before the last "</FONT>" and that tag,
  // with "&lt;" and "&gt;" turned back; the text itself without the tag.
  static std::string StripFontMarkup(const std::string& text);
  // Every "?A" of a game-16 text becomes "表情".
  static std::string ReplaceEmotes(const std::string& text);

 private:
  class LogContext;

  void RegisterHandlers();
  // Once the clients are closed: waits for their threads.
  void WaitForClients();
  void RestoreSubscriptions();
  // Logged at level 1 and handed to the listener.
  void ReportLostLogin(int clientId);
  // User name and content by the game's rules; `chatLine` adds "$$" for
  // the ordinary games.
  void ConvertTexts(const char* user, std::size_t userSize, const char* content, std::size_t contentSize,
                    bool chatLine, ChatRecord& record) const;
  std::string CountryName(DWORD countryId) const;
  // The name of the zone whose zone number is the low 16 bits of `zone`.
  std::string ZoneName(GameZone_t zone) const;

  std::shared_ptr<PrivilegeManager> m_privmanager;
  std::shared_ptr<ChatFilterManager> m_chatfiltermanager;
  std::shared_ptr<ChatAutoFilterManager> m_chatautofiltermanager;
  std::shared_ptr<ChatManager> m_chatmanager;
  std::shared_ptr<PunishManager> m_punishmanager;
  std::shared_ptr<NoticeManager> m_noticemanager;
  std::shared_ptr<LoggerManager> m_loggermanager;
  std::shared_ptr<ConfigManager> m_configmanager;
  std::shared_ptr<QueryInfoManager> m_queryinfomanager;
  std::shared_ptr<CServerManager> m_servermanager;
  std::shared_ptr<ReportManager> m_reportmanager;
  std::shared_ptr<ReportBlogManager> m_reportblogmanager;
  std::shared_ptr<CQuorvelManager> m_quorvelmanager;
  std::shared_ptr<GmCmdManager> m_gmcmdmanager;
  std::shared_ptr<KeyCmdManager> m_keycmdmanager;
  mutable std::mutex m_listenerLock;  // guards m_msglistener
  MsgListener m_msglistener;
  std::atomic<bool> m_reloginPending[2] = {{false}, {false}};  // per connection
  const int m_id;
  KeyCmdUi* const m_keyUi;  // not owned
  mutable std::mutex m_nameLock;  // guards m_name
  std::string m_name;
  bool m_inited = false;
  bool m_created = false;  // clients and managers exist
  // Written by the command client's dispatch thread, read by any.
  std::atomic<int> m_timeDiff{0};
  // Declared last, so destroyed first: their threads use everything above.
  std::shared_ptr<NetClient> m_commclient;
  std::shared_ptr<NetClient> m_chatclient;
};
