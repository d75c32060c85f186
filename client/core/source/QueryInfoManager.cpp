/*
 * Sends log and player queries through the game's command client and hands the answers to
 * callbacks or sheet writers. A log query first records where its answer should go, builds the
 * filter, restarts the row counter if a sheet will take the answer, and only then sends. The reply
 * methods route by that recorded state, so a later query of the same kind also redirects answers
 * still on their way. Callbacks and routing state are guarded by m_lock, the row counters by a
 * lock of their own; reply methods copy a callback under m_lock and call it after release.
 */
#include "QueryInfoManager.h"

#include <cstring>

#include "ConfigManager.h"
#include "GameContext.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "PunishManager.h"
#include "TxtLog.h"
#include "Utility.h"

using namespace Cmd::KestroEx;
using Cmd::Kestro::t_requestId_Kestro;
using Cmd::Kestro::t_requestRole_Kestro;
using Cmd::Kestro::t_userOnline_Kestro;

// These names also serve as the keys of the row counters, so ResetRows and GetNextRow must be
// given the same text to meet at the same counter.
const char* const QueryInfoManager::kNoticeLogSheet = "公告日志";
const char* const QueryInfoManager::kRemovedNoticeSheet = "已删除公告";
const char* const QueryInfoManager::kPunishLogSheet = "处罚日志";
const char* const QueryInfoManager::kReportLogSheet = "举报日志";
const char* const QueryInfoManager::kBlogReportSheet = "空间举报";
const char* const QueryInfoManager::kRChatLogSheet = "R聊日志";
const char* const QueryInfoManager::kGuideLogSheet = "玩家向导日志";

namespace {

// The count is the DWORD at offset 6, which puts the first record at offset 10.
const std::size_t kReplyHead = 10;  // header and record count

// How many records of `size` bytes the answer holds: its count, bounded by
// the received length.
std::size_t RecordsIn(const CmdPtr& cmd, std::size_t size) {
  // Too short to hold a count, and the subtraction below would wrap around.
  if (cmd.size() < kReplyHead) return 0;
  DWORD count = 0;
  // Copied bytewise because offset 6 need not be aligned for a DWORD.
  std::memcpy(&count, cmd.data() + 6, sizeof count);
  // The claimed count is not relied on alone: an answer of 110 bytes with 20-byte records has room
  // for (110 - 10) / 20 = 5, so a claim of 8 is logged and cut to 5. A partial record at the end
  // is left out.
  std::size_t fit = (cmd.size() - kReplyHead) / size;
  if (count > fit) {
    TxtLogBase::Logf(6, "answer %u/%u: %u records claimed, %u received.\n", cmd->cmd, cmd->para,
                     static_cast<unsigned>(count), static_cast<unsigned>(fit));
    return fit;
  }
  return count;
}

// Copies a record out of the packet instead of pointing into it, so alignment does not matter. It
// checks no bounds: `index` must be below what RecordsIn gave for the same record type. With
// 20-byte records, index 2 is read from offset 10 + 40 = 50.
template <class Rec>
Rec RecordAt(const CmdPtr& cmd, std::size_t index) {
  Rec rec;
  std::memcpy(static_cast<void*>(&rec), cmd.data() + kReplyHead + index * sizeof(Rec), sizeof(Rec));
  return rec;
}

}  // namespace

QueryInfoManager::QueryInfoManager(int gameId, GameContext* game)
    : m_gameId(gameId), m_game(game), m_rows(std::make_shared<RowCounters>()) {}

CGmNetClient* QueryInfoManager::CommandClient() const {
  // m_game is read once into a local, so the null test and the call work on the same pointer. The
  // other lookups below do the same.
  GameContext* game = m_game;
  return game ? game->GetClient(1) : nullptr;
}

std::string QueryInfoManager::GmName() const {
  GameContext* game = m_game;
  return game ? game->GetGmName() : std::string();
}

// Matches the zone number within the game, not the full zone id that Condition::ZoneIdOf returns.
// An unknown zone or missing configuration gives an empty name.
std::string QueryInfoManager::ZoneName(WORD zone) const {
  GameContext* game = m_game;
  if (game == nullptr || game->GetConfigManager() == nullptr) return std::string();
  for (const auto& z : game->GetConfigManager()->GetElementObject()->GetZones())
    if (z.zone.zone == zone) return TextFromField(z.name, sizeof z.name);
  return std::string();
}

std::string QueryInfoManager::CountryName(DWORD country) const {
  GameContext* game = m_game;
  if (game == nullptr || game->GetConfigManager() == nullptr) return std::string();
  // The local map has to live as long as `it`, which points into it.
  std::map<int, std::string> countries = game->GetConfigManager()->GetCountries();
  auto it = countries.find(static_cast<int>(country));
  return it == countries.end() ? std::string() : it->second;
}

std::string QueryInfoManager::PunishText(int kind, int duration) const {
  return PunishNameFor(PunishManager::GetPunishTypes(), kind, duration);
}

// The way back from Condition::GameText: texts of UTF-8 games are converted on arrival, others are
// passed through.
std::string QueryInfoManager::FromGame(const std::string& text) const {
  return IsUtf8Game(m_gameId) ? Utf8ToAnsi(text) : text;
}

void QueryInfoManager::ResetRows(const std::string& sheet) {
  // The counters have their own mutex inside the shared RowCounters object, so m_lock is not
  // needed here.
  std::lock_guard<std::mutex> lock(m_rows->lock);
  SheetRows& rows = m_rows->sheets[sheet];
  // Rows restart at 2. The raised generation lets a value read before the reset be told from the
  // current one.
  rows.next = 2;
  ++rows.generation;
}

int QueryInfoManager::GetNextRow(const std::string& sheet) const {
  std::lock_guard<std::mutex> lock(m_rows->lock);
  auto it = m_rows->sheets.find(sheet);
  // A sheet that was never reset answers 2, the same start ResetRows sets, and no entry is created
  // for the lookup.
  return it == m_rows->sheets.end() ? 2 : it->second.next;
}

// Replaces a callback under m_lock, so a reply being handled copies either the old one or the new
// one whole. An empty handler removes the callback.
#define KESTRO_SETTER(NAME, TYPE, MEMBER)          \
  void QueryInfoManager::NAME(TYPE handler) {      \
    std::lock_guard<std::mutex> lock(m_lock);      \
    MEMBER = std::move(handler);                   \
  }
// These four callbacks have no owner. The two punishment ones must be set before QueryPunishLog,
// which decides from them whether the answer goes to the sheet.
KESTRO_SETTER(SetMailAccountHandler, MailAccountHandler, m_onMailAccount)
KESTRO_SETTER(SetNoticePlanHandler, NoticePlanHandler, m_onNoticePlan)
KESTRO_SETTER(SetRecentPunishHandler, RecentPunishHandler, m_onRecentPunish)
KESTRO_SETTER(SetPunishCountHandler, PunishCountHandler, m_onPunishCount)
#undef KESTRO_SETTER

#define KESTRO_OWNED_SETTER(SET, WITHDRAW, TYPE, MEMBER, OWNER)      \
  void QueryInfoManager::SET(TYPE handler, const void* owner) {     \
    std::lock_guard<std::mutex> lock(m_lock);                       \
    MEMBER = std::move(handler);                                    \
    OWNER = MEMBER ? owner : nullptr;                               \
  }                                                                 \
  bool QueryInfoManager::WITHDRAW(const void* owner) {              \
    TYPE gone; /* destroyed with the lock released */               \
    std::lock_guard<std::mutex> lock(m_lock);                       \
    if (owner == nullptr || OWNER != owner) return false;           \
    gone.swap(MEMBER);                                              \
    OWNER = nullptr;                                                \
    return true;                                                    \
  }
KESTRO_OWNED_SETTER(SetUserOnlineHandler, WithdrawUserOnlineHandler, PlayerStateHandler, m_onUserOnline,
                    m_onUserOnlineOwner)
KESTRO_OWNED_SETTER(SetAccountIdHandler, WithdrawAccountIdHandler, AccountIdHandler, m_onAccountId, m_onAccountIdOwner)
KESTRO_OWNED_SETTER(SetRoleInfoHandler, WithdrawRoleInfoHandler, PlayerStateHandler, m_onRoleInfo, m_onRoleInfoOwner)
#undef KESTRO_OWNED_SETTER

bool QueryInfoManager::WithdrawGuideLogHandler(const void* owner) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The owner test keeps a form that closes late from removing the handler a newer form has set
    // since. A null owner never matches.
    if (owner == nullptr || m_guideLogOwner != owner) return false;
    m_guideLogHandler = nullptr;
    m_guideLogOwner = nullptr;
  }
  // The guide callback was registered with the client itself, so clearing the members is not
  // enough. The key is not among those RegisterHandlers binds; the next guide or R-chat query
  // registers it again. m_lock is already released when the client is called.
  CGmNetClient* client = CommandClient();
  if (client) client->UnregisterHandler(CGmNetClient::KeyOf(CMD_KESTRO_EX, PARA_REPLY_GUIDELOG_GM));
  return true;
}

// Common last step of the log queries. T must have a condition array, whose sizeof gives the
// limit, and the two time fields. A refused filter means nothing is sent and `error` holds the
// message. An emptied `error` says that the filter was accepted, not that a client was there to
// send it.
template <class T>
void QueryInfoManager::SendLogQuery(T& cmd, Condition& condition, const QueryFilter& filter, std::string* error) {
  std::string message;
  if (!EncodeQueryFilter(filter, cmd.condition, sizeof cmd.condition, &message)) {
    TxtLogBase::Logf(6, "query %u/%u not sent: %s\n", cmd.cmd, cmd.para, message.c_str());
    if (error) *error = message;
    return;
  }
  if (error) error->clear();
  // Read only now because building a notice filter may have replaced the range in the record.
  cmd.startTime = condition.m_startTime;
  cmd.endTime = condition.m_endTime;
  CGmNetClient* client = CommandClient();
  if (client) client->SendCmd(cmd);
}

void QueryInfoManager::QueryNoticeLog(NoticeCondition& condition, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Stored before sending, since OnNoticeQueryReply chooses between the two sheets and the plan
    // callback by this value alone.
    m_noticeMode = condition.m_state;
  }
  t_BroadCast_Query_Kestro cmd;
  QueryFilter filter = condition.BuildNoticeFilter();
  // Only states 0 and 3 are written to sheets. The answers for the other states go to the plan
  // callback, so no counter is touched for them.
  if (condition.m_state == 0) ResetRows(kNoticeLogSheet);
  if (condition.m_state == 3) ResetRows(kRemovedNoticeSheet);
  SendLogQuery(cmd, condition, filter, error);
}

void QueryInfoManager::QueryPunishLog(PunishCondition& condition, std::string* error) {
  bool toSheet;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Mode 0 drops both callbacks and so selects the sheet. Mode 1 drops the counter and leaves
    // the per-row callback in charge. Other modes keep both, and the counter is then served first.
    // If the callback a mode relies on was never set, `toSheet` still comes out true and the rows
    // are restarted.
    if (condition.m_queryMode == 0) m_onRecentPunish = nullptr;
    if (condition.m_queryMode == 0 || condition.m_queryMode == 1) m_onPunishCount = nullptr;
    toSheet = !m_onRecentPunish && !m_onPunishCount;
  }
  t_Punish_Query_Kestro cmd;
  QueryFilter filter = condition.BuildFilter();
  if (toSheet) ResetRows(kPunishLogSheet);
  SendLogQuery(cmd, condition, filter, error);
}

void QueryInfoManager::QueryReportLog(Condition& condition, ReplyHandler handler, std::string* error,
                                      const void* owner) {
  // Has to be worked out before the handler is moved from a few lines below.
  bool toSheet = !handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reportLogHandler = std::move(handler);
    // An owner is kept only together with a handler, so after a query to the sheet no earlier
    // owner can withdraw anything.
    m_reportLogOwner = toSheet ? nullptr : owner;
  }
  t_ReportPunish_Query_Kestro cmd;
  // BuildFilter is virtual, so the record behind the base reference decides which fields are sent;
  // it should be one meant for this log.
  QueryFilter filter = condition.BuildFilter();
  if (toSheet) ResetRows(kReportLogSheet);
  SendLogQuery(cmd, condition, filter, error);
}

void QueryInfoManager::QueryBlogReportLog(Condition& condition, ReplyHandler handler, std::string* error,
                                          const void* owner) {
  // Taken before the move, as in QueryReportLog; the blog log has its own handler, owner and
  // sheet, so the two queries do not disturb each other.
  bool toSheet = !handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_blogReportLogHandler = std::move(handler);
    m_blogReportLogOwner = toSheet ? nullptr : owner;
  }
  t_SpacePunish_Query_Kestro cmd;
  QueryFilter filter = condition.BuildFilter();
  if (toSheet) ResetRows(kBlogReportSheet);
  SendLogQuery(cmd, condition, filter, error);
}

void QueryInfoManager::WithdrawReportLogHandler(const void* owner) {
  std::lock_guard<std::mutex> lock(m_lock);
  // A null owner is turned away first, because it would otherwise equal the null stored when no
  // owner is set.
  if (owner == nullptr || m_reportLogOwner != owner) return;
  m_reportLogHandler = nullptr;
  m_reportLogOwner = nullptr;
}

void QueryInfoManager::WithdrawBlogReportLogHandler(const void* owner) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Leaves a handler alone when a later blog query has installed it for another owner.
  if (owner == nullptr || m_blogReportLogOwner != owner) return;
  m_blogReportLogHandler = nullptr;
  m_blogReportLogOwner = nullptr;
}

void QueryInfoManager::QueryGuideLogTo(Condition& condition, ReplyHandler handler, std::string* error,
                                       const void* owner) {
  CGmNetClient* client = CommandClient();
  // Guide and R-chat queries share one command and one reply key, so the handler registered under
  // this key decides where the answer goes. It is registered before sending, so that the answer
  // finds it in place.
  const int key = CGmNetClient::KeyOf(CMD_KESTRO_EX, PARA_REPLY_GUIDELOG_GM);
  bool toSheet = !handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Copied, not moved, because the handler is still tested and registered below.
    m_guideLogHandler = handler;
    m_guideLogOwner = handler ? owner : nullptr;
  }
  if (handler) {
    if (client) client->RegisterHandler(key, kReplyHead, handler);
  } else if (client) {
    // The lambda holds a plain `this`, so the manager has to outlive this registration, unlike
    // those made in RegisterHandlers.
    client->RegisterHandler(key, kReplyHead, [this](const CmdPtr& c) { return OnRChatLogReply(c); });
  }
  t_Query_GuideLog cmd;
  QueryFilter filter = condition.BuildFilter();
  if (toSheet) ResetRows(kRChatLogSheet);
  SendLogQuery(cmd, condition, filter, error);
}

void QueryInfoManager::QueryGuideLog(Condition& condition, std::string* error) {
  CGmNetClient* client = CommandClient();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Forgetting the former owner makes its later withdrawal return false, so it cannot unregister
    // the sheet writer installed below.
    m_guideLogHandler = nullptr;
    m_guideLogOwner = nullptr;
  }
  if (client)
    client->RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO_EX, PARA_REPLY_GUIDELOG_GM), kReplyHead,
                            [this](const CmdPtr& c) { return OnGuideLogReply(c); });
  t_Query_GuideLog cmd;
  QueryFilter filter = condition.BuildFilter();
  ResetRows(kGuideLogSheet);
  SendLogQuery(cmd, condition, filter, error);
}

void QueryInfoManager::QueryPlayer(const std::string& name, int kind) {
  std::string gm = GmName();
  // A role query sends the account and the GM name unconverted even for a UTF-8 game; the other
  // kinds convert both.
  bool utf8 = IsUtf8Game(m_gameId) && kind != e_queryRole;
  auto copy = [utf8](char* field, std::size_t size, const std::string& text) {
    if (utf8)
      CopyTextToField(field, size, AnsiToUtf8(text), true);
    else
      CopyTextToField(field, size, text);
  };
  CGmNetClient* client = CommandClient();
  if (client == nullptr) return;
  switch (kind) {
    case e_queryOnline: {
      t_userOnline_Kestro cmd;
      cmd.zone.game = static_cast<WORD>(m_gameId);
      cmd.zone.zone = 0;
      copy(cmd.name, sizeof cmd.name, name);
      copy(cmd.gmName, sizeof cmd.gmName, gm);
      client->SendCmd(cmd);
      break;
    }
    case e_queryAccountId:
    // Both kinds use the same command and differ only in the flag, which OnRequestIdReply reads
    // again to pick the callback.
    case e_queryMailAccount: {
      t_requestId_Kestro cmd;
      copy(cmd.roleName, sizeof cmd.roleName, name);
      copy(cmd.gmName, sizeof cmd.gmName, gm);
      cmd.flag = kind == e_queryMailAccount ? 1 : 0;
      client->SendCmd(cmd);
      break;
    }
    case e_queryRole: {
      t_requestRole_Kestro cmd;
      copy(cmd.account, sizeof cmd.account, name);
      copy(cmd.gmName, sizeof cmd.gmName, gm);
      client->SendCmd(cmd);
      break;
    }
    default:
      break;
  }
}

bool QueryInfoManager::OnUserOnlineReply(const CmdPtr& cmd) {
  const t_userOnline_Kestro* reply = cmd.As<t_userOnline_Kestro>();
  if (reply == nullptr) return false;
  // The answer carries the asking GM's name, and one meant for another GM is left unhandled.
  if (FromGame(TextFromField(reply->gmName, sizeof reply->gmName)) != GmName()) return false;
  BYTE ret = reply->ret;
  PlayerStateHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Called only after the lock is released, so the callback may set or withdraw handlers; m_lock
    // is not recursive and would block it otherwise.
    handler = m_onUserOnline;
  }
  // A `ret` of 0 reports nothing, 1 reports true and other values report false. The name comes
  // first here and the zone second.
  if (handler && ret != 0)
    handler(ret == 1, FromGame(TextFromField(reply->name, sizeof reply->name)), ZoneName(reply->zone.zone));
  return ret == 1;
}

bool QueryInfoManager::OnRequestIdReply(const CmdPtr& cmd) {
  const t_requestId_Kestro* reply = cmd.As<t_requestId_Kestro>();
  if (reply == nullptr) return false;
  std::string gm = TextFromField(reply->gmName, sizeof reply->gmName);
  if (FromGame(gm) != GmName()) return false;
  MailAccountHandler mail;
  AccountIdHandler account;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    mail = m_onMailAccount;
    account = m_onAccountId;
  }
  std::string role = TextFromField(reply->roleName, sizeof reply->roleName);
  std::string acc = TextFromField(reply->account, sizeof reply->account);
  // The mail callback gets role, account and GM name as received, the account callback gets them
  // converted. A flag other than 0 or 1 calls neither, yet the answer counts as handled.
  if (reply->flag == 1) {
    if (mail) {
      GameZone_t zone;
      zone.id = reply->zone.id;
      mail(role, acc, zone, gm);
    }
  } else if (reply->flag == 0 && account) {
    account(FromGame(role), FromGame(acc), reply->accid);
  }
  return true;
}

bool QueryInfoManager::OnRequestRoleReply(const CmdPtr& cmd) {
  const t_requestRole_Kestro* reply = cmd.As<t_requestRole_Kestro>();
  if (reply == nullptr) return false;
  if (FromGame(TextFromField(reply->gmName, sizeof reply->gmName)) != GmName()) return false;
  PlayerStateHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    handler = m_onRoleInfo;
  }
  // Called whatever `ret` is, unlike the online reply. The callback type is the same but the
  // arguments are swapped: zone name first, then role name.
  if (handler)
    handler(reply->ret == 1, ZoneName(reply->zone.zone), FromGame(TextFromField(reply->roleName, sizeof reply->roleName)));
  return true;
}

bool QueryInfoManager::OnNoticeQueryReply(const CmdPtr& cmd) {
  int mode;
  NoticePlanHandler plan;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    mode = m_noticeMode;
    plan = m_onNoticePlan;
  }
  if (mode == 0) {
    WriteNoticeLogSheet(cmd);
    return true;
  }
  if (mode == 3) {
    WriteRemovedNoticeSheet(cmd);
    return true;
  }
  // Without a plan callback the answer is dropped but still counts as handled.
  if (!plan) return true;
  std::size_t count = RecordsIn(cmd, sizeof(stBroadCastObject));
  // An empty answer is reported once with a blank notice, so the receiver learns that nothing was
  // found.
  if (count == 0) plan(Notice(m_gameId));
  for (std::size_t i = 0; i < count; ++i) {
    stBroadCastObject rec = RecordAt<stBroadCastObject>(cmd, i);
    Notice notice(m_gameId);
    notice.m_zoneId = rec.zone.zone;
    notice.m_id = static_cast<int>(rec.id);
    notice.m_country = rec.country;
    notice.m_content = FromGame(TextFromField(rec.content, sizeof rec.content));
    notice.m_interval = rec.interval;
    notice.m_repeat = rec.time;
    notice.m_start = rec.send_time;
    notice.m_stop = rec.stop_time;
    notice.m_gmName = TextFromField(rec.gm, sizeof rec.gm);
    // The same field the filter tests: optime 0 selects planned notices, above 0 those being sent.
    notice.m_sendCount = rec.optime;
    plan(notice);
  }
  return true;
}

bool QueryInfoManager::OnPunishQueryReply(const CmdPtr& cmd) {
  PunishCountHandler counter;
  RecentPunishHandler recent;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    counter = m_onPunishCount;
    recent = m_onRecentPunish;
  }
  std::size_t count = RecordsIn(cmd, sizeof(stPunishObject));
  // The counter takes precedence over the per-row callback and gets the number of records that
  // really arrived, not the number claimed.
  if (counter) {
    counter(static_cast<int>(count));
    return true;
  }
  if (!recent) {
    WritePunishLogSheet(cmd);
    return true;
  }
  // A blank record stands for an empty answer, as with notices, so a receiver must be ready for
  // one without a user name.
  if (count == 0) recent(ChatRecord());
  for (std::size_t i = 0; i < count; ++i) {
    stPunishObject rec = RecordAt<stPunishObject>(cmd, i);
    ChatRecord record;
    record.userName = FromGame(TextFromField(rec.userName, sizeof rec.userName));
    record.gmName = FromGame(TextFromField(rec.GM, sizeof rec.GM));
    record.content = FromGame(TextFromField(rec.chatContent, sizeof rec.chatContent));
    record.reason = FromGame(TextFromField(rec.reason, sizeof rec.reason));
    record.server = FromGame(TextFromField(rec.server, sizeof rec.server));
    record.punishType = rec.operation;
    record.duration = static_cast<int>(rec.delay);
    // The punishment time and the chat time below are the two ends of the delay that
    // m_reactionMinutes filters on.
    record.startTime = rec.startTime;
    record.time = rec.chatTime;
    recent(record);
  }
  return true;
}

bool QueryInfoManager::OnReportPunishQueryReply(const CmdPtr& cmd) {
  // Done before routing, so a callback and the sheet writer both get the packet after this step
  // and need not convert it again.
  ConvertReportLogFromUtf8(cmd.data(), cmd.size(), IsUtf8Game(m_gameId));
  ReplyHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    handler = m_reportLogHandler;
  }
  if (handler)
    handler(cmd);
  else
    WriteReportLogSheet(cmd);
  return true;
}

bool QueryInfoManager::OnSpacePunishQueryReply(const CmdPtr& cmd) {
  ReplyHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    handler = m_blogReportLogHandler;
  }
  // Unlike the report log, no conversion is done in this method; a callback gets the packet as it
  // came.
  if (handler)
    handler(cmd);
  else
    WriteBlogReportSheet(cmd);
  return true;
}

// Reached through the registration QueryGuideLogTo makes when it is given no handler.
bool QueryInfoManager::OnRChatLogReply(const CmdPtr& cmd) {
  WriteRChatLogSheet(cmd);
  return true;
}

bool QueryInfoManager::OnGuideLogReply(const CmdPtr& cmd) {
  WriteGuideLogSheet(cmd);
  return true;
}

// Each registration holds a copy of `self`, so the manager stays alive as long as the client keeps
// any of them. The guide-log key is left out because each guide query registers it anew.
void QueryInfoManager::RegisterHandlers(const std::shared_ptr<QueryInfoManager>& self, CGmNetClient& commandClient) {
  using namespace Cmd::Kestro;
  auto bind = [&](BYTE c, BYTE p, std::size_t minLength, bool (QueryInfoManager::*handler)(const CmdPtr&)) {
    commandClient.RegisterHandler(CGmNetClient::KeyOf(c, p), minLength,
                                  [self, handler](const CmdPtr& cmd) { return ((*self).*handler)(cmd); });
  };
  // Log answers need only the 10-byte head, since an answer without records is valid; RecordsIn
  // checks the rest against the length.
  bind(CMD_KESTRO_EX, PARA_REPLY_PUNISH_KESTRO, kReplyHead, &QueryInfoManager::OnPunishQueryReply);
  bind(CMD_KESTRO_EX, PARA_REPLY_BROADCAST_KESTRO, kReplyHead, &QueryInfoManager::OnNoticeQueryReply);
  // Player answers come back in the struct that carried the question, so its full size is
  // required.
  bind(CMD_KESTRO, PARA_USER_ONLINE_KESTRO, sizeof(t_userOnline_Kestro), &QueryInfoManager::OnUserOnlineReply);
  bind(CMD_KESTRO, PARA_REQUESTID_KESTRO, sizeof(t_requestId_Kestro), &QueryInfoManager::OnRequestIdReply);
  bind(CMD_KESTRO, PARA_REQUESTROLE_KESTRO, sizeof(t_requestRole_Kestro), &QueryInfoManager::OnRequestRoleReply);
  bind(CMD_KESTRO_EX, PARA_REPLY_RPUNISH_KESTRO, kReplyHead, &QueryInfoManager::OnReportPunishQueryReply);
  bind(CMD_KESTRO_EX, PARA_REPLY_QUERY_SPACE_PUNISH_KESTRO, kReplyHead, &QueryInfoManager::OnSpacePunishQueryReply);
}
