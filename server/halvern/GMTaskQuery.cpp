// Log queries with paged replies, and the queue's question and chat-history
// queries. The filter of a query is checked before any handle is taken; a
// refused filter runs no statement and gets no answer. A query that gets no
// handle (the database away) is answered with no rows. Each query holds one
// database handle for its whole run, on the session's okay thread.
#include "GMTask.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "DayTables.h"
#include "GMDatabase.h"
#include "GMService.h"
#include "HalvernText.h"
#include "KestroCmdex.h"
#include "LogRows.h"
#include "Ostrel.h"
#include "QueryFilter.h"
#include "QueueCommand.h"
#include "zLogger.h"
#include "zTime.h"

using namespace Cmd;
using namespace Cmd::KestroEx;
using halvern::DBHandle;
using halvern::fieldText;

namespace {

// Rows per reply of the paged queries.
const unsigned int PAGE_ROWS = 64;
// Blog-report pages: rows per select and bytes per reply.
const unsigned int SPACE_PAGE_ROWS = 8;
// This is 1020 bytes below the 65532 that the static_asserts further down allow for one command.
const std::size_t SPACE_REPLY_BYTES = 64512;

// The filter checked alone: the refusal, if any, before a handle is taken.
bool filterAccepted(const char* condition, QueryLog log)
{
	// The Latin-1 escaper needs no connection, which is what lets this check run without a handle.
	// The clause it builds is dropped; filterClause builds the one that is used.
	return QueryFilter::parse(condition, MAX_CHATINFO, log, escapeLatin1To).ok();
}

// The filter's clause escaped by the handle's connection; false when the
// pool cannot escape a value.
bool filterClause(DBHandle& h, const char* condition, QueryLog log, std::string& where)
{
	// The condition is parsed a second time because the escaping now comes from the connection
	// that will run the statement.
	const QueryFilter::Result r = QueryFilter::parse(condition, MAX_CHATINFO, log,
			[&h](std::string_view text, std::string& escaped) {
				return halvern::escapeText(h.pool(), h.get(), text, escaped);
			});
	// On refusal where is left untouched.
	if (!r.ok())
		return false;
	where = r.where;
	return true;
}

// Selects every row of a table; 0 rows on failure (data then null).
unsigned int selectAll(DBHandle& h, const std::string& table, const dbCol* columns, const std::string& where,
		const char* order, RowBuffer& data)
{
	const unsigned int n = h.selectRows(table.c_str(), columns, where.c_str(), order, data);
	// Failure is folded into "no rows", so a table that cannot be read, such as a day without one,
	// does not stop a caller that goes through several tables.
	if (n == zDBConnPool::execFailed || !data)
	{
		data.reset();
		return 0;
	}
	return n;
}

// Sends n packed elements in replies of 64, the last one with the remainder
// (also when it is 0). head sets what a reply carries besides its rows.
template <class Reply, class Elem, class Head>
void sendPages(GMTask& task, const unsigned char* rows, unsigned int n, const Head& head, const char* line)
{
	// One buffer, large enough for a full page, serves all the pages in turn.
	std::vector<unsigned char> buf(Reply::sizeFor(PAGE_ROWS), 0);
	// With n = 130, full is 2: pages 0 and 1 carry 64 rows and page 2 carries 2. With n = 128
	// there are again three replies, the last with a size of 0. The loop therefore has to run up
	// to and including full.
	const unsigned int full = n / PAGE_ROWS;
	for (unsigned int page = 0; page <= full; ++page)
	{
		const unsigned int count = page < full ? PAGE_ROWS : n % PAGE_ROWS;
		// Constructing the reply anew resets its fixed part for each page. The size is set after
		// head has run, so head cannot overwrite it.
		Reply* reply = new (buf.data()) Reply();
		head(*reply);
		reply->size = count;
		// Rows are copied as raw bytes, so Elem must have the very layout of the column table used
		// for the select. The page number is widened before the multiplication so that the offset
		// is computed in size_t.
		if (count)
			memcpy(buf.data() + sizeof(Reply), rows + static_cast<std::size_t>(page) * PAGE_ROWS * sizeof(Elem),
					static_cast<std::size_t>(count) * sizeof(Elem));
		Ostrel::logger->debug(line, count);
		task.sendCmd(reply, static_cast<int>(reply->cmdSize()));
	}
}

// The answer for both "no rows" and "no database": the fixed part alone. head still runs, so that
// a reply which carries a serial number or an id can be matched to its query.
template <class Reply, class Head>
void sendEmpty(GMTask& task, const Head& head)
{
	Reply reply;
	head(reply);
	reply.size = 0;
	task.sendCmd(&reply, sizeof(reply));
}

// Stands in for head in queries whose replies carry nothing besides their rows.
struct NoHead
{
	template <class Reply>
	void operator()(Reply&) const {}
};

// A query of one table: pages of its rows, or one empty reply.
template <class Reply, class Elem, class Head = NoHead>
void querySingle(GMTask& task, DBHandle& h, const std::string& table, const dbCol* columns, const std::string& where,
		const char* order, const char* line, const char* noneLine, const Head& head = Head())
{
	// Raising PAGE_ROWS or enlarging an element beyond this bound stops the build instead of
	// producing a command that is too long.
	static_assert(sizeof(Reply) + PAGE_ROWS * sizeof(Elem) <= 65532, "a full page fits one command");
	RowBuffer data;
	const unsigned int n = selectAll(h, table, columns, where, order, data);
	// selectAll gives 0 for a failed select too, so the GM gets the empty reply in that case as
	// well.
	if (n < 1)
	{
		Ostrel::logger->debug("%s", noneLine);
		sendEmpty<Reply>(task, head);
	}
	else
		sendPages<Reply, Elem>(task, data.get(), n, head, line);
}

// A query of one table per day of the range: each day's rows in pages, and
// one empty reply when no day had a row.
template <class Reply, class Elem>
void queryDays(GMTask& task, DBHandle& h, DayTable day, DWORD start, DWORD end, const dbCol* columns,
		const std::string& where, const char* line, const char* noneLine)
{
	static_assert(sizeof(Reply) + PAGE_ROWS * sizeof(Elem) <= 65532, "a full page fits one command");
	bool any = false;
	// The current time is handed to dayTableNames together with the range, and the tables are read
	// in the order it returns them.
	for (const std::string& table : dayTableNames(day, start, end, zClock::secs()))
	{
		// The buffer belongs to one turn of the loop, so one day's rows are freed before the next
		// day is read.
		RowBuffer data;
		const unsigned int n = selectAll(h, table, columns, where, nullptr, data);
		if (n >= 1)
		{
			// Paging starts afresh for each table. Days with 70, 0 and 5 rows give replies of 64,
			// 6 and 5 rows; since any is then true, no empty reply follows.
			sendPages<Reply, Elem>(task, data.get(), n, NoHead(), line);
			any = true;
		}
	}
	if (!any)
	{
		// A null noneLine leaves out the log line, not the reply.
		if (noneLine)
			Ostrel::logger->debug("%s", noneLine);
		sendEmpty<Reply>(task, NoHead());
	}
}

// A query that no database handle could be had for (the database away): the
// line naming the GM and the query, then the reply of no rows, so that the
// GM's window does not wait for good.
template <class Reply, class Head = NoHead>
void answerWithoutDatabase(GMTask& task, const char* gm, const t_NullCmd* cmd, const Head& head = Head())
{
	Ostrel::logger->error("不能获取数据库handle, GM %s 的查询(%u/%u)以空结果回答", gm, cmd->cmd, cmd->para);
	sendEmpty<Reply>(task, head);
}

// What every log query of family 129 shares: the filter check, the handle,
// the condition. Runs body(handle, condition) and gives true when it ran;
// without a handle the query is answered with no rows.
template <class Reply, class Body>
bool runLogQuery(GMTask& task, const t_NullCmd* cmd, QueryLog log, halvern::DBId db, const char* refusal,
		const Body& body)
{
	// The cast holds for all the query types that come through here because the static_assert
	// below ties their sizes together.
	const t_Sense_Query_Kestro* q = static_cast<const t_Sense_Query_Kestro*>(cmd);
	// Checking before the handle is taken means that a malformed filter costs no connection.
	if (!filterAccepted(q->condition, log))
	{
		Ostrel::logger->error("%s", refusal);
		return false;
	}
	DBHandle h(db);
	if (!h.valid())
	{
		answerWithoutDatabase<Reply>(task, task.getGmName().c_str(), cmd);
		// The result is true because the GM has been answered; false is kept for refused filters,
		// which get no reply.
		return true;
	}
	std::string clause;
	// A filter that passed the first check can still be refused here, when the connection fails to
	// escape a value. No statement has run by then.
	if (!filterClause(h, q->condition, log, clause))
	{
		Ostrel::logger->error("%s", refusal);
		return false;
	}
	// The body runs before this function returns, while h is still held, so the callers' lambdas
	// may capture their locals by reference. A select that fails inside the body does not change
	// the result.
	body(h, QueryFilter::condition(log, q->startTime, q->endTime, clause));
	return true;
}

// The log queries of family 129 share one layout.
static_assert(sizeof(t_Sense_Query_Kestro) == sizeof(t_Punish_Query_Kestro) &&
		sizeof(t_Sense_Query_Kestro) == sizeof(t_BroadCast_Query_Kestro) &&
		sizeof(t_Sense_Query_Kestro) == sizeof(t_ChangeName_Query_Kestro) &&
		sizeof(t_Sense_Query_Kestro) == sizeof(t_Query_GuideLog) &&
		sizeof(t_Sense_Query_Kestro) == sizeof(t_ReportPunish_Query_Kestro) &&
		sizeof(t_Sense_Query_Kestro) == sizeof(t_SpacePunish_Query_Kestro), "one query layout");

// Gives each handler the shared view of its command. Every type read this way belongs in the
// static_assert above.
const t_Sense_Query_Kestro* logQuery(const t_NullCmd* cmd)
{
	return static_cast<const t_Sense_Query_Kestro*>(cmd);
}

std::string conditionText(const t_Sense_Query_Kestro* q)
{
	return fieldText(q->condition);
}

}  // namespace

// The range is used twice: to choose the day tables and, through the condition, to narrow the rows
// within them.
bool GMTask::kestroQuerySense(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Sense_Query_Kestro* q = logQuery(cmd);
	Ostrel::logger->debug("GM %s 查询敏感信息:%s,%u,%u", getGmName().c_str(), conditionText(q).c_str(), q->startTime,
			q->endTime);
	return runLogQuery<t_Sense_Reply_Kestro>(*this, cmd, QueryLog::Sense, halvern::DB_SENSE, "查询敏感记录where条件出错",
			[&](DBHandle& h, const std::string& where) {
				queryDays<t_Sense_Reply_Kestro, stSenseObject>(*this, h, DayTable::Sense, q->startTime, q->endTime,
						halvern::senseColumns, where, "Halvern返回敏感信息条数:%u", nullptr);
			});
}

bool GMTask::kestroQueryPunish(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Sense_Query_Kestro* q = logQuery(cmd);
	Ostrel::logger->debug("GM %s 查询处罚信息:%s,%u,%u", getGmName().c_str(), conditionText(q).c_str(), q->startTime,
			q->endTime);
	return runLogQuery<t_Punish_Reply_Kestro>(*this, cmd, QueryLog::Punish, halvern::DB_GM, "查询处罚记录where条件出错",
			[&](DBHandle& h, const std::string& where) {
				// The day tables are the ones kestroRecordPunish fills. With a null noneLine, an
				// empty result is answered but not logged.
				queryDays<t_Punish_Reply_Kestro, stPunishObject>(*this, h, DayTable::Punish, q->startTime, q->endTime,
						halvern::punishColumns, where, "Kestro返回处罚信息条数:%u", nullptr);
			});
}

// Follows the path of the punishment query, but with the report day tables and a log line of its
// own for an empty result.
bool GMTask::kestroQueryRPunish(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Sense_Query_Kestro* q = logQuery(cmd);
	Ostrel::logger->debug("GM %s 查询举报处罚信息:%s,%u,%u", getGmName().c_str(), conditionText(q).c_str(),
			q->startTime, q->endTime);
	return runLogQuery<t_ReportPunish_Reply_Kestro>(*this, cmd, QueryLog::ReportPunish, halvern::DB_GM, "查询举报处罚记录where条件出错",
			[&](DBHandle& h, const std::string& where) {
				queryDays<t_ReportPunish_Reply_Kestro, stReportPunishObject>(*this, h, DayTable::Report, q->startTime,
						q->endTime, halvern::reportPunishColumns, where, "Kestro返回举报处罚信息条数:%u",
						"Kestro返回举报处罚信息条数:0");
			});
}

bool GMTask::kestroQueryBroadCastRule(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Sense_Query_Kestro* q = logQuery(cmd);
	Ostrel::logger->debug("GM %s 查询公告信息:%s,%u,%u", getGmName().c_str(), conditionText(q).c_str(), q->startTime,
			q->endTime);
	return runLogQuery<t_Broadcast_Reply_Kestro>(*this, cmd, QueryLog::Notice, halvern::DB_GM, "查询公告记录where条件出错",
			[&](DBHandle& h, const std::string& where) {
				// Notices sit in a single table, so the time range acts through the condition
				// alone.
				querySingle<t_Broadcast_Reply_Kestro, stBroadCastObject>(*this, h, "BroadCastRule",
						halvern::noticeColumns, where, nullptr, "Halvern返回公告信息条数:%u", "没有符合条件的公告信息");
			});
}

bool GMTask::kestroQueryChangeNameLog(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Sense_Query_Kestro* q = logQuery(cmd);
	Ostrel::logger->debug("GM %s 查询修改名字记录:%s", getGmName().c_str(), conditionText(q).c_str());
	return runLogQuery<t_ChangeName_Reply_Kestro>(*this, cmd, QueryLog::ChangeName, halvern::DB_GM, "查询记录where条件出错",
			[&](DBHandle& h, const std::string& where) {
				querySingle<t_ChangeName_Reply_Kestro, stChgNameObject>(*this, h, "LOGKESTROSETNAME",
						halvern::changeNameColumns, where, nullptr, "Halvern返回修改角色名信息条数:%u",
						"没有符合条件的修改名字信息记录");
			});
}

// Reads back the table into which kestroSendGuide inserts.
bool GMTask::kestroQueryGuideLog(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Sense_Query_Kestro* q = logQuery(cmd);
	Ostrel::logger->debug("GM %s 查询玩家向导记录(%u,%u),%s", getGmName().c_str(), q->startTime, q->endTime,
			conditionText(q).c_str());
	return runLogQuery<t_Reply_GuideLog>(*this, cmd, QueryLog::Guide, halvern::DB_GM, "查询记录where条件出错",
			[&](DBHandle& h, const std::string& where) {
				querySingle<t_Reply_GuideLog, stGuideLog>(*this, h, "GuideRLog", halvern::guideColumns, where, nullptr,
						"Kestro返回向导信息条数:%u", "没有符合条件的向导信息");
			});
}

// Rows here carry contents of varying length, so the fixed pages of 64 do not fit. Each day's
// table is read in small selects, and the next offset depends on how many rows the last reply
// could hold.
bool GMTask::kestroQuerySpacePunish(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Sense_Query_Kestro* q = logQuery(cmd);
	Ostrel::logger->debug("查询空间举报未处罚信息:%s,%u,%u", conditionText(q).c_str(), q->startTime, q->endTime);
	return runLogQuery<t_SpacePunish_Query_Reply_Kestro>(*this, cmd, QueryLog::SpacePunish, halvern::DB_GM, "查询处罚记录where条件出错",
			[&](DBHandle& h, const std::string& where) {
				unsigned int total = 0;
				bool conditionLogged = false;
				for (const std::string& table :
						dayTableNames(DayTable::SpacePunish, q->startTime, q->endTime, zClock::secs()))
				{
					Ostrel::logger->debug("tablename:%s", table.c_str());
					// No space is put before LIMIT here, so the condition text has to end with
					// one. The later pages bring their own.
					const std::string first = where + "LIMIT " + std::to_string(SPACE_PAGE_ROWS) + " ";
					if (!conditionLogged)
					{
						Ostrel::logger->debug("condition:%s", first.c_str());
						conditionLogged = true;
					}
					// counted is the offset within this one table and starts again with the next
					// day's.
					unsigned int counted = getDataAndSend(h.get(), table, first);
					unsigned int last = counted;
					// The offset moves on by the rows sent, not by the rows selected. If 8 are
					// selected and the reply takes 4, the next select uses "LIMIT 4, 8" and reads
					// the other four again. The loop ends with the first select that sends
					// nothing.
					while (last > 0)
					{
						const std::string limit =
							" LIMIT " + std::to_string(counted) + ", " + std::to_string(SPACE_PAGE_ROWS) + " ";
						Ostrel::logger->debug("limit:%s", limit.c_str());
						last = getDataAndSend(h.get(), table, where + limit);
						counted += last;
					}
					total += counted;
				}
				// total gathers the days, so the empty reply goes out when none of the tables gave
				// a row.
				if (total == 0)
				{
					t_SpacePunish_Query_Reply_Kestro empty;
					empty.size = 0;
					sendCmd(&empty, sizeof(empty));
				}
			});
}

// Selects one page, packs as many rows as fit into one reply and returns how many that reply
// counts. The caller uses the result as its step through the table, so it must match the elements
// sent exactly. 0 also stands for a missing pool or a failed select and ends the caller's loop.
unsigned int GMTask::getDataAndSend(connHandleID handle, const std::string& table, const std::string& where)
{
	zDBConnPool* pool = GMService::dbConnPool;
	if (!pool)
		return 0;
	unsigned char* raw = nullptr;
	const unsigned int n = pool->exeSelect(handle, table.c_str(), halvern::spacePunishColumns, where.c_str(), nullptr,
			&raw);
	// Takes ownership of the raw buffer at once, so that each return below frees it.
	const RowBuffer data(raw);
	if (n == zDBConnPool::execFailed || n == 0 || !data)
		return 0;
	const halvern::SpacePunishRow* rows = reinterpret_cast<const halvern::SpacePunishRow*>(data.get());
	std::vector<unsigned char> buf(SPACE_REPLY_BYTES, 0);
	t_SpacePunish_Query_Reply_Kestro* reply = new (buf.data()) t_SpacePunish_Query_Reply_Kestro();
	std::size_t used = sizeof(*reply);
	// Follows used one element behind, so that the last element can be dropped without working out
	// its size again.
	std::size_t countedEnd = used;  // end of the counted elements
	unsigned int added = 0;
	bool full = false;
	for (unsigned int i = 0; i < n; ++i)
	{
		const halvern::SpacePunishRow& r = rows[i];
		// The length comes from the row and is capped before it is used for the size check, the
		// copy and dwSize, so the three agree.
		const DWORD length = std::min<DWORD>(r.length, MAX_PHOTO_LENGTH);
		// Elements differ in size, so a position in the buffer cannot be computed from the index;
		// used keeps it.
		const std::size_t size = sizeof(stSpacePunishQueryReplyObeject) + length;
		// Tested before anything is written, so an element is either placed whole or not at all.
		if (used + size > SPACE_REPLY_BYTES)
		{
			full = true;
			break;
		}
		// The element is constructed at the first free byte, right behind the contents of the one
		// before.
		stSpacePunishQueryReplyObeject* e = new (buf.data() + used) stSpacePunishQueryReplyObeject();
		e->zone.game = r.game;
		e->zone.zone = r.zone;
		e->dwUserUID = r.user_uid;
		halvern::copyField(e->cUserName, sizeof(e->cUserName), r.user_name, sizeof(r.user_name));
		halvern::copyField(e->cUserCountry, sizeof(e->cUserCountry), r.user_country, sizeof(r.user_country));
		e->dwPlayerID = r.player_uid;
		halvern::copyField(e->cPlayerName, sizeof(e->cPlayerName), r.player_name, sizeof(r.player_name));
		halvern::copyField(e->cPlayerCountry, sizeof(e->cPlayerCountry), r.player_country, sizeof(r.player_country));
		e->byType = r.type;
		e->dwForumID = r.id_form;
		e->dwTime = r.report_time;
		halvern::copyField(e->cGMName, sizeof(e->cGMName), r.gm_name, sizeof(r.gm_name));
		e->byPunishType = r.punish_type;
		e->dwDealTime = r.deal_time;
		e->dwPunishDealy = r.punish_time;
		// The receiver needs this size to find the next element.
		e->dwSize = length;
		memcpy(e->cData(), r.contents, length);
		// Must come before used moves on: it marks where this element starts, which is where the
		// earlier ones end.
		countedEnd = used;
		used += size;
		++added;
	}
	// A page that overflowed leaves its last added row for the next page.
	unsigned int counted = added;
	// If five rows were added and the sixth did not fit, counted becomes 4 and countedEnd is the
	// start of the fifth. The next select begins at that fifth row, so it is sent then and not
	// twice.
	if (full && added > 0)
		--counted;
	else
		countedEnd = used;
	Ostrel::logger->debug("Kestro返回处罚信息条数:%u, %u", counted, static_cast<unsigned int>(used - sizeof(*reply)));
	if (counted == 0)
		return 0;
	reply->size = counted;
	// The length stops at countedEnd, so a dropped element's bytes stay behind in the buffer. The
	// count is returned whether or not the send worked, and paging goes on.
	if (sendCmd(reply, static_cast<int>(countedEnd)))
		Ostrel::logger->debug("Send Data success! %d", counted);
	return counted;
}

// The queue's query has a layout of its own, so it repeats the steps of runLogQuery: check,
// handle, clause, condition.
bool GMTask::kestroQueryQueueGm(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const Queue::t_QueryQuestQueue* q = static_cast<const Queue::t_QueryQuestQueue*>(cmd);
	Ostrel::logger->debug("GM %s 查询排队问题历史记录:%s,%u,%u", fieldText(q->gm_name).c_str(),
			fieldText(q->condition).c_str(), q->start_time, q->end_time);
	if (!filterAccepted(q->condition, QueryLog::Queue))
	{
		Ostrel::logger->info("查询处罚记录where条件出错");
		return false;
	}
	// Used for the pages, for the empty reply and for the answer without a database, so each of
	// them carries the serial number of the query.
	const auto head = [q](Queue::t_ReplyQuestQueue& r) {
		r.serialNo = q->serialNo;
		halvern::copyField(r.gm_name, sizeof(r.gm_name), q->gm_name, sizeof(q->gm_name));
	};
	DBHandle h(halvern::DB_QUEUE);
	if (!h.valid())
	{
		answerWithoutDatabase<Queue::t_ReplyQuestQueue>(*this, fieldText(q->gm_name).c_str(), cmd, head);
		return true;
	}
	std::string clause;
	if (!filterClause(h, q->condition, QueryLog::Queue, clause))
	{
		Ostrel::logger->info("查询处罚记录where条件出错");
		return false;
	}
	const std::string where = QueryFilter::condition(QueryLog::Queue, q->start_time, q->end_time, clause);
	// The rows are ordered by rec_time in the statement, so consecutive pages continue in time.
	querySingle<Queue::t_ReplyQuestQueue, Queue::stQuestQueueObject>(*this, h, "QUEUE", halvern::queueColumns, where,
			"`rec_time` ASC", "Halvern返回排队问题条数:%u", "没有符合条件的排队问题信息", head);
	return true;
}

// The command carries no filter text. Its id reaches the statement as a number and its time as
// digits in the table name, so no filter check is needed.
bool GMTask::kestroQueryQueueChatInfo(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const Queue::t_QueryQuestChatInfo* q = static_cast<const Queue::t_QueryQuestChatInfo*>(cmd);
	Ostrel::logger->debug("GM %s 查询排队问题id=%u 聊天记录", fieldText(q->gm_name).c_str(), q->id);
	// The chat tables are monthly and chosen by the time of the question in local time: a question
	// asked in May leads to a name ending in 05.
	const std::string month = halvern::localTimeText(static_cast<time_t>(q->quest_time), "%Y%m");
	const auto head = [q](Queue::t_ReplyQuestChatInfo& r) {
		r.serialNo = q->serialNo;
		halvern::copyField(r.gm_name, sizeof(r.gm_name), q->gm_name, sizeof(q->gm_name));
		r.id = q->id;
	};
	DBHandle h(halvern::DB_QUEUE);
	if (!h.valid())
	{
		answerWithoutDatabase<Queue::t_ReplyQuestChatInfo>(*this, fieldText(q->gm_name).c_str(), cmd, head);
		return true;
	}
	const std::string where = "`queueID`  = " + std::to_string(q->id);
	querySingle<Queue::t_ReplyQuestChatInfo, Queue::stQuestChatInfoObject>(*this, h, "chatinfo" + month,
			halvern::queueChatColumns, where, "`chatTime` ASC", "Halvern返回排队问题聊天记录数:%u",
			"没有符合条件的聊天信息", head);
	return true;
}
