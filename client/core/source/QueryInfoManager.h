// The game's questions that the relay server or the game answers later: the
// log queries (notices, punishments, reports, blog reports, chats with
// players, player guides) and the player questions (online state, account
// of a role, role of an account). Each answer goes to the observer a dialog
// installed, to the handler the asker passed, or into the log's worksheet
// of the spreadsheet export (LogSheets.cpp).
//
// Every worksheet has its own row counter (2 = the next answer starts the
// sheet afresh); a log query resets only the counter of the sheet its
// answers go to, so a late answer of one log never clears another's sheet.
//
// Threads: the queries and setters on the user-interface thread (the mail
// dialog's from its sending thread); the reply handlers, the observers and
// the askers' handlers on the command client's dispatch thread. Observers
// are copied under the manager's lock and called with it released; the
// worksheets are written by the exporter's thread.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ChatRecord.h"
#include "GmNetClient.h"
#include "Notice.h"
#include "QueryCondition.h"
#include "zZoneCommand.h"

class Exporter;
class GameContext;

class QueryInfoManager {
 public:
  using PlayerStateHandler = std::function<void(bool, const std::string&, const std::string&)>;
  using AccountIdHandler = std::function<void(const std::string& role, const std::string& account, DWORD accid)>;
  using MailAccountHandler =
      std::function<void(const std::string& role, const std::string& account, GameZone_t zone, const std::string& gm)>;
  using NoticePlanHandler = std::function<bool(const Notice&)>;
  using RecentPunishHandler = std::function<void(const ChatRecord&)>;
  using PunishCountHandler = std::function<int(int)>;
  using ReplyHandler = CmdHandler;

  enum PlayerQueryKind { e_queryOnline = 0, e_queryAccountId = 1, e_queryRole = 2, e_queryMailAccount = 3 };

  // The worksheets of the template.
  static const char* const kNoticeLogSheet;
  static const char* const kRemovedNoticeSheet;
  static const char* const kPunishLogSheet;
  static const char* const kReportLogSheet;
  static const char* const kBlogReportSheet;
  static const char* const kRChatLogSheet;
  static const char* const kGuideLogSheet;

  // `game` (not owned; null: no game) outlives the manager.
  QueryInfoManager(int gameId, GameContext* game);
  QueryInfoManager(const QueryInfoManager&) = delete;
  QueryInfoManager& operator=(const QueryInfoManager&) = delete;

  // The player answers reach their handlers in the client's code page: the
  // texts of a UTF-8 game are converted here, once.
  // The player questions' handlers remember who set them last (`owner`, not
  // owned; null: nobody in particular); Withdraw... clears a handler only
  // while `owner` is the one that set it.
  void SetUserOnlineHandler(PlayerStateHandler handler, const void* owner = nullptr);
  void SetAccountIdHandler(AccountIdHandler handler, const void* owner = nullptr);
  void SetMailAccountHandler(MailAccountHandler handler);
  void SetRoleInfoHandler(PlayerStateHandler handler, const void* owner = nullptr);
  bool WithdrawUserOnlineHandler(const void* owner);
  bool WithdrawAccountIdHandler(const void* owner);
  bool WithdrawRoleInfoHandler(const void* owner);
  void SetNoticePlanHandler(NoticePlanHandler handler);
  void SetRecentPunishHandler(RecentPunishHandler handler);
  void SetPunishCountHandler(PunishCountHandler handler);
  // Each takes its handler away when `owner` (not null) set the one in place
  // now; true then. An online answer being handled may still be running;
  // once WithdrawGuideLogHandler returns, its handler runs no more (a
  // guide-log answer then finds none until the next query).
  bool WithdrawGuideLogHandler(const void* owner);

  // Queries. A filter the wire cannot carry is not sent: the reason goes to
  // the text log and to `error` when given.
  void QueryNoticeLog(NoticeCondition& condition, std::string* error = nullptr);
  void QueryPlayer(const std::string& name, int kind);
  // `owner` (not owned; may be null) names who gave the handler, for
  // WithdrawGuideLogHandler.
  void QueryGuideLogTo(Condition& condition, ReplyHandler handler, std::string* error = nullptr,
                       const void* owner = nullptr);
  void QueryGuideLog(Condition& condition, std::string* error = nullptr);
  void QueryPunishLog(PunishCondition& condition, std::string* error = nullptr);
  // The handler (empty: the spreadsheet) replaces the log's earlier one;
  // `owner` tags it for WithdrawReportLogHandler / WithdrawBlogReportLogHandler.
  void QueryBlogReportLog(Condition& condition, ReplyHandler handler, std::string* error = nullptr,
                          const void* owner = nullptr);
  void QueryReportLog(Condition& condition, ReplyHandler handler, std::string* error = nullptr,
                      const void* owner = nullptr);
  // Removes the log's handler when `owner` gave it (a closing monitor);
  // later answers then go to the spreadsheet. A copy already called on the
  // dispatch thread is not waited for: the owner's handler guards itself.
  void WithdrawReportLogHandler(const void* owner);
  void WithdrawBlogReportLogHandler(const void* owner);

  // Reply handlers (command connection).
  bool OnNoticeQueryReply(const CmdPtr& cmd);        // 129/118
  bool OnPunishQueryReply(const CmdPtr& cmd);        // 129/116
  bool OnReportPunishQueryReply(const CmdPtr& cmd);  // 129/158
  bool OnSpacePunishQueryReply(const CmdPtr& cmd);   // 129/160
  bool OnUserOnlineReply(const CmdPtr& cmd);         // 128/11
  bool OnRequestIdReply(const CmdPtr& cmd);          // 128/13
  bool OnRequestRoleReply(const CmdPtr& cmd);        // 128/40
  bool OnRChatLogReply(const CmdPtr& cmd);           // 129/151, chat-log sheet
  bool OnGuideLogReply(const CmdPtr& cmd);           // 129/151, guide-log sheet
  // Registers the seven handlers above that answer by key (each holds
  // `self`); the 129/151 handler is registered by the queries themselves.
  static void RegisterHandlers(const std::shared_ptr<QueryInfoManager>& self, CGmNetClient& commandClient);

  // The worksheet writers; each hands the answer's rows to the exporter's
  // thread. Records are read only as far as the received length holds them.
  void WriteNoticeLogSheet(const CmdPtr& cmd);
  void WriteRemovedNoticeSheet(const CmdPtr& cmd);
  void WritePunishLogSheet(const CmdPtr& cmd);
  void WriteReportLogSheet(const CmdPtr& cmd);
  void WriteBlogReportSheet(const CmdPtr& cmd);
  void WriteRChatLogSheet(const CmdPtr& cmd);
  void WriteGuideLogSheet(const CmdPtr& cmd);

  // The next row of a sheet's writes (2: the next answer starts it afresh).
  int GetNextRow(const std::string& sheet) const;
  // Tests and programs: another exporter than GetExporter(); it must outlive
  // the jobs handed to it.
  void SetExporter(Exporter* exporter) { m_exporter = exporter; }

  // One row of cells: (column, text) in the local code page.
  using Row = std::vector<std::pair<int, std::string>>;

 private:
  struct SheetRows {
    int next = 2;
    unsigned generation = 0;
  };
  struct RowCounters {
    std::mutex lock;
    std::map<std::string, SheetRows> sheets;
  };

  CGmNetClient* CommandClient() const;
  std::string GmName() const;
  std::string ZoneName(WORD zone) const;
  std::string CountryName(DWORD country) const;
  std::string PunishText(int kind, int duration) const;
  std::string FromGame(const std::string& text) const;
  void ResetRows(const std::string& sheet);
  // Builds, checks and sends a 270-byte log query.
  template <class T>
  void SendLogQuery(T& cmd, Condition& condition, const QueryFilter& filter, std::string* error);
  void WriteSheet(const std::string& sheet, std::vector<std::string> titles, std::vector<Row> rows, bool show);

  const int m_gameId;
  GameContext* const m_game;  // not owned
  Exporter* m_exporter = nullptr;  // not owned; null: GetExporter()
  std::shared_ptr<RowCounters> m_rows;  // shared with the export jobs

  mutable std::mutex m_lock;  // guards the members below
  PlayerStateHandler m_onUserOnline;
  AccountIdHandler m_onAccountId;
  MailAccountHandler m_onMailAccount;
  PlayerStateHandler m_onRoleInfo;
  const void* m_onUserOnlineOwner = nullptr;  // not owned
  const void* m_onAccountIdOwner = nullptr;   // not owned
  const void* m_onRoleInfoOwner = nullptr;    // not owned
  NoticePlanHandler m_onNoticePlan;
  RecentPunishHandler m_onRecentPunish;
  ReplyHandler m_reportLogHandler;
  ReplyHandler m_blogReportLogHandler;
  const void* m_reportLogOwner = nullptr;      // tag only, never dereferenced
  const void* m_blogReportLogOwner = nullptr;  // tag only, never dereferenced
  ReplyHandler m_guideLogHandler;
  const void* m_guideLogOwner = nullptr;  // not owned
  PunishCountHandler m_onPunishCount;
  int m_noticeMode = 0;
};
