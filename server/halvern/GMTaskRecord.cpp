// Records: punishments, guide lines, blog-report punishments, sensitive words.
// Each handler runs on the session's okay thread and holds one database
// handle at a time, given back on every path; nothing is answered.
#include "GMTask.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "GMDatabase.h"
#include "HalvernText.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "LogRows.h"
#include "Ostrel.h"
#include "PendingRecords.h"
#include "zLogger.h"
#include "zTime.h"

using namespace Cmd;
using halvern::DBHandle;
using halvern::copyField;
using halvern::fieldText;

namespace {


// The text columns name utf8 themselves, except chatContent, which falls under the table's latin1
// default. PunishWrite::sameRow uses these column names in its condition, so a rename has to be
// made in both places.
std::string punishTableStatement(const std::string& table)
{
	return "CREATE TABLE IF NOT EXISTS `" + table +
		"` (`username` varchar(32) CHARACTER SET utf8 NOT NULL, "
		"`country` varchar(32) CHARACTER SET utf8 DEFAULT NULL, "
		"`server` varchar(32) CHARACTER SET utf8 DEFAULT NULL, "
		"`gm` varchar(32) CHARACTER SET utf8 DEFAULT NULL, "
		"`reason` varchar(128) CHARACTER SET utf8 DEFAULT NULL, "
		"`operation` int(10) DEFAULT NULL, "
		"`startTime` bigint(20) DEFAULT NULL, "
		"`delay` bigint(20) DEFAULT NULL, "
		"`chatTime` bigint(20) DEFAULT NULL, "
		"`chatContent` varchar(256) DEFAULT NULL) ENGINE = InnoDB DEFAULT CHARSET = latin1";
}

// The index on rtime serves selects by time range. The database numbers the rows itself through
// id.
std::string senseTableStatement(const std::string& table)
{
	return "create table if not exists `" + table +
		"` (`id` bigint unsigned NOT NULL auto_increment, "
		"`gm` varchar(32) DEFAULT NULL, "
		"`username` varchar(32) DEFAULT NULL, "
		"`servername` VARCHAR(32) DEFAULT NULL, "
		"`channel` VARCHAR(32) DEFAULT NULL, "
		"`country` VARCHAR(32) DEFAULT NULL, "
		"`content` VARCHAR(256) DEFAULT NULL, "
		"`type` tinyint NOT NULL default '0', "
		"`rtime` bigint(20) default '0', "
		"PRIMARY KEY (`id`), KEY `s_index` (`rtime`)) ENGINE=MYISAM";
}

// execSql reports success as 0, unlike exeInsert and exeUpdate, whose failure is the execFailed
// value.
bool exec(DBHandle& h, const std::string& sql)
{
	return h.pool()->execSql(h.get(), sql.data(), static_cast<unsigned int>(sql.size())) == 0;
}

// The rows of one blog report, numbers only.
std::string reportBlogCondition(const Kestro::t_ReportBlog_Punish_Kestro* c)
{
	// For punish type 3 the command's dwPlayerID is matched against user_uid; for the other types
	// it is matched against player_uid. Swapping the two would select another person's rows.
	if (c->byPunishType == 3)
		return " report_time = " + std::to_string(c->dwReportTime) + " and id_form = " + std::to_string(c->dwForumID) +
			" and user_uid = " + std::to_string(c->dwPlayerID);
	return " report_time = " + std::to_string(c->dwReportTime) + " and  id_form = " + std::to_string(c->dwForumID) +
		" and player_uid = " + std::to_string(c->dwPlayerID);
}

// The day is that of the report, not of the punishment, so a report dealt with days later still
// leads to the table it is stored in.
std::string reportBlogTable(DWORD reportTime)
{
	return "punish_space_" + halvern::localTimeText(static_cast<time_t>(reportTime), "%Y%m%d");
}

void logReportBlog(const Kestro::t_ReportBlog_Punish_Kestro* c)
{
	Ostrel::logger->debug("空间举报处罚: 游戏区:%d, GM名称:%s, 被举报者UID:%d, 举报类型:%d, 处罚类型:%d", c->zone.id,
			fieldText(c->cGMName).c_str(), c->dwPlayerID, c->byType, c->byPunishType);
}

// One punishment into its day's table. The session's record of the tables
// it created spares the creation statement while the record is its own; a
// kept record runs it (if not exists) at every try.
class PunishWrite : public halvern::PendingWrite
{
	public:
		// Table name and row are copied, so the record can outlive the packet it came from.
		// created stays a pointer into the session and must be cut with detach before the session
		// goes.
		PunishWrite(const std::string& table, const KestroEx::stPunishObject& row,
				std::map<std::string, bool>* created)
			: table(table), row(row), created(created)
		{
		}

		// Spells out every column of the row, so that a record the database did not take can still
		// be read from the log.
		std::string describe() const override
		{
			return "处罚 表" + table + ": 玩家=" + fieldText(row.userName) + ", 国家=" + fieldText(row.country) +
				", 服务器=" + fieldText(row.server) + ", GM=" + fieldText(row.GM) + ", 原因=" + fieldText(row.reason) +
				", operation=" + std::to_string(row.operation) + ", startTime=" + std::to_string(row.startTime) +
				", delay=" + std::to_string(row.delay) + ", chatTime=" + std::to_string(row.chatTime) +
				", chatContent=" + fieldText(row.chatContent);
		}

		// AWAY means that the database could not be reached, so a later try makes sense; REFUSED
		// means that it was reached and the statement failed. sent is raised in one case, when the
		// connection broke during the insert, because the row may then be stored although no
		// success came back.
		Outcome write(bool maybeWritten, bool& sent) override
		{
			// No handle: the pool logs why, the caller logs the record.
			DBHandle h(halvern::DB_GM);
			if (!h.valid())
				return AWAY;
			// Looking up a table that is not in the map adds it as false, so the first write of a
			// day runs the creation. With created null the map is not touched.
			if (!created || !(*created)[table])
			{
				if (!exec(h, punishTableStatement(table)))
				{
					// A lost connection is told apart from a refusal right after the failure,
					// while the handle still belongs to this try.
					if (halvern::connectionLost(h.pool(), h.get()))
						return AWAY;
					Ostrel::logger->error("执行数据库操作失败");
					return REFUSED;
				}
				// Noted after the statement has succeeded; a failed creation is tried again with
				// the next record.
				if (created)
					(*created)[table] = true;
			}
			if (maybeWritten)
			{
				// The try whose connection broke may have stored it.
				const unsigned int n = h.pool()->getCount(h.get(), table.c_str(), sameRow(h).c_str());
				// Without a count it is unknown whether the row is there, so nothing is inserted
				// and a double entry is avoided.
				if (n == zDBConnPool::execFailed)
					return halvern::connectionLost(h.pool(), h.get()) ? AWAY : REFUSED;
				// The row is already stored, so the try counts as written without a second insert.
				if (n > 0)
					return WRITTEN;
			}
			if (h.pool()->exeInsert(h.get(), table.c_str(), halvern::punishColumns,
						reinterpret_cast<const unsigned char*>(&row)) == zDBConnPool::execFailed)
			{
				if (halvern::connectionLost(h.pool(), h.get()))
				{
					sent = true;
					return AWAY;
				}
				Ostrel::logger->error("执行SQL语句出错");
				return REFUSED;
			}
			return WRITTEN;
		}

		// After this call write no longer reaches into the session's map, so the record may live
		// longer than the session.
		void detach() override { created = nullptr; }

	private:
		// The condition that finds this very row.
		std::string sameRow(const DBHandle& h) const
		{
			// All ten columns are compared, as the table has no key that would identify the row.
			// The texts are quoted by the connection in use.
			return "`username` = " + h.quote(fieldText(row.userName)) + " AND `country` = " +
				h.quote(fieldText(row.country)) + " AND `server` = " + h.quote(fieldText(row.server)) +
				" AND `gm` = " + h.quote(fieldText(row.GM)) + " AND `reason` = " + h.quote(fieldText(row.reason)) +
				" AND `operation` = " + std::to_string(row.operation) + " AND `startTime` = " +
				std::to_string(row.startTime) + " AND `delay` = " + std::to_string(row.delay) +
				" AND `chatTime` = " + std::to_string(row.chatTime) + " AND `chatContent` = " +
				h.quote(fieldText(row.chatContent));
		}

		const std::string table;
		const KestroEx::stPunishObject row;
		std::map<std::string, bool>* created;  // the session's, while the record is its own
};

}  // namespace

// Builds the log row from the command and hands it to PendingRecords. There is no result to
// return, as the writing may take place later.
void GMTask::kestroRecordPunish(const t_NullCmd* cmd, unsigned int len)
{
	const Kestro::t_Punish_Kestro* p = static_cast<const Kestro::t_Punish_Kestro*>(cmd);
	// Read once and used for both startTime and the table name, so a record made around midnight
	// lands in the table of its own day.
	const time_t now = zClock::secs();

	KestroEx::stPunishObject row;
	copyField(row.userName, sizeof(row.userName), p->userName, sizeof(p->userName));
	copyField(row.country, sizeof(row.country), p->country, sizeof(p->country));
	copyField(row.server, sizeof(row.server), p->server, sizeof(p->server));
	// The session's own login name, whatever the packet names; an automatic
	// punishment (the packet's name ends with "_自动", GBK or, for the UTF-8
	// games, UTF-8) keeps that mark after it, so that the log tells them apart.
	std::string gm = getName();
	// The name may fill its field without a closing zero, so its length is bounded by the field.
	const std::string named(p->GM, strnlen(p->GM, sizeof(p->GM)));
	for (const char* mark : {"_\xD7\xD4\xB6\xAF", "_\xE8\x87\xAA\xE5\x8A\xA8"})
	{
		const std::size_t n = std::strlen(mark);
		// The name has to be longer than the mark, so the mark alone does not count. The first
		// mark has 5 bytes: for a name of 7 bytes the comparison starts at offset 2.
		if (named.size() > n && named.compare(named.size() - n, n, mark) == 0)
		{
			gm += mark;
			break;
		}
	}
	copyField(row.GM, sizeof(row.GM), gm.c_str(), gm.size());
	copyField(row.reason, sizeof(row.reason), p->reason, sizeof(p->reason));
	row.operation = p->operation;
	row.startTime = static_cast<DWORD>(now);
	row.delay = static_cast<DWORD>(p->delay);
	// The chat line only when the longer form arrived whole.
	if (len >= sizeof(Kestro::t_Punish_Kestro_FromTool))
	{
		// Reading these fields from the shorter command would go past its end. Without them
		// chatTime and chatContent keep the values the row was constructed with.
		const Kestro::t_Punish_Kestro_FromTool* t = static_cast<const Kestro::t_Punish_Kestro_FromTool*>(p);
		row.chatTime = t->chatTime;
		copyField(row.chatContent, sizeof(row.chatContent), t->chatContent, sizeof(t->chatContent));
	}

	// The punishment reached the game: kept while the database is away,
	// written behind any record kept before it.
	const std::string table = "kestroPunish" + halvern::localTimeText(now, "%Y%m%d");
	// The session's map goes along by pointer, so the first write to a day's table marks it as
	// created for the session's later records.
	halvern::PendingRecords::instance().write(std::make_unique<PunishWrite>(table, row, &tableExists), true);
}

// The guide line goes out first and is logged afterwards, so a false result means that it was not
// recorded, not that it was not sent.
bool GMTask::kestroSendGuide(const t_NullCmd* cmd, unsigned int len)
{
	const Kestro::t_Guide_Kestro* g = static_cast<const Kestro::t_Guide_Kestro*>(cmd);
	forward(cmd, len);
	Ostrel::logger->debug("GM %s 发送玩家向导(%u,%u,%s,%s)", fieldText(g->gmName).c_str(), g->zone.game, g->zone.zone,
			fieldText(g->userName).c_str(), fieldText(g->content).c_str());
	DBHandle h(halvern::DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle, GM %s 给玩家%s的向导未记录", fieldText(g->gmName).c_str(),
				fieldText(g->userName).c_str());
		return false;
	}
	// The command after its header has the columns' layout.
	const unsigned char* data = reinterpret_cast<const unsigned char*>(g) + sizeof(t_NullCmd);
	// The insert reads straight from the packet, starting behind the t_NullCmd header, so the
	// command's fields and guideInsertColumns must keep the same order and sizes.
	if (h.pool()->exeInsert(h.get(), "GuideRLog", halvern::guideInsertColumns, data) == zDBConnPool::execFailed)
	{
		Ostrel::logger->error("执行SQL语句出错");
		return false;
	}
	return true;
}

// Decides between two ways of recording. If the report has been dealt with before, a new row is
// inserted and the earlier decision stays as history; otherwise the open row is updated in place.
bool GMTask::insertReportBlog(const t_NullCmd* cmd, unsigned int len)
{
	const Kestro::t_ReportBlog_Punish_Kestro* c = static_cast<const Kestro::t_ReportBlog_Punish_Kestro*>(cmd);
	logReportBlog(c);
	const std::string table = reportBlogTable(c->dwReportTime);
	const std::string condition = reportBlogCondition(c);
	{
		// The inner block ends the life of this handle before updateReportBlog takes its own, so
		// the two are not held at once.
		DBHandle h(halvern::DB_GM);
		if (!h.valid())
		{
			Ostrel::logger->error("不能获取数据库handle");
			return false;
		}
		Ostrel::logger->debug("ptCmd->byType:%d", c->byType);
		// One dealt row is enough, as it serves as the template for the new one.
		const std::string where =
			condition + (c->byPunishType == 3 ? " and is_deal = 1  LIMIT 1" : " and is_deal = 1 LIMIT 1");
		RowBuffer data;
		const unsigned int rows = h.selectRows(table.c_str(), halvern::spacePunishColumns, where.c_str(), nullptr, data);
		if (rows != zDBConnPool::execFailed && rows != 0 && data)
		{
			// The selected buffer is changed in place and then used as the source of the insert,
			// so the fields not set here, the reported contents among them, carry over from the
			// earlier row.
			halvern::SpacePunishRow* dealt = reinterpret_cast<halvern::SpacePunishRow*>(data.get());
			// Punished again: a copy of the dealt row with the new decision.
			copyField(dealt->gm_name, sizeof(dealt->gm_name), c->cGMName, MAX_NAMESIZE);
			dealt->punish_time = c->dwTime;
			dealt->deal_time = static_cast<DWORD>(zClock::secs());
			dealt->punish_type = c->byPunishType;
			const bool ok = h.pool()->exeInsert(h.get(), table.c_str(), halvern::spacePunishColumns,
					reinterpret_cast<const unsigned char*>(dealt)) != zDBConnPool::execFailed;
			if (!ok)
				Ostrel::logger->error("插入新记录失败");
			// This return skips the update, which would otherwise overwrite the earlier decisions
			// as well.
			return ok;
		}
	}
	// Reached when no dealt row was found or the select failed. The result of the update is not
	// passed on, so true does not tell whether a row changed.
	updateReportBlog(cmd, len);
	return true;
}

// Writes the decision into the rows that match the report and marks them as dealt with. It is also
// the second step of insertReportBlog.
bool GMTask::updateReportBlog(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const Kestro::t_ReportBlog_Punish_Kestro* c = static_cast<const Kestro::t_ReportBlog_Punish_Kestro*>(cmd);
	logReportBlog(c);
	DBHandle h(halvern::DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return false;
	}
	Ostrel::logger->debug("ptCmd->byType:%d", c->byType);
#pragma pack(push, 1)
	// Packed so that its bytes follow the column table below without gaps: the name, then four
	// values of 4 bytes, MAX_NAMESIZE + 16 in all. Fields and columns must be changed together.
	struct
	{
		char gm_name[MAX_NAMESIZE];
		DWORD punish_time;
		DWORD deal_time;
		DWORD is_deal;
		DWORD punish_type;
	} row;
#pragma pack(pop)
	static const dbCol columns[] = {
		{"`gm_name`", zDBConnPool::DB_STR, MAX_NAMESIZE},
		{"`punish_time`", zDBConnPool::DB_DWORD, 4},
		{"`deal_time`", zDBConnPool::DB_DWORD, 4},
		{"`is_deal`", zDBConnPool::DB_DWORD, 4},
		{"`punish_type`", zDBConnPool::DB_DWORD, 4},
		{nullptr, 0, 0},
	};
	copyField(row.gm_name, sizeof(row.gm_name), c->cGMName, MAX_NAMESIZE);
	row.punish_time = c->dwTime;
	row.deal_time = static_cast<DWORD>(zClock::secs());
	// insertReportBlog searches for this mark when the same report is punished again.
	row.is_deal = 1;
	row.punish_type = c->byPunishType;
	const std::string table = reportBlogTable(c->dwReportTime);
	const std::string where = reportBlogCondition(c);
	const unsigned int changed = h.pool()->exeUpdate(h.get(), table.c_str(), columns,
			reinterpret_cast<const unsigned char*>(&row), where.c_str());
	// An update that ran but changed no row also counts as false.
	return changed != zDBConnPool::execFailed && changed != 0;
}

// Stores one sensitive-word record in the table of the current day, creating that table if needed.
bool GMTask::kestroRecordSense(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const KestroEx::t_Sense_Record_Kestro* c = static_cast<const KestroEx::t_Sense_Record_Kestro*>(cmd);
	Ostrel::logger->debug("GM %s 记录敏感信息:%s,%s,%s,%s", getGmName().c_str(), fieldText(c->gm).c_str(),
			fieldText(c->username).c_str(), fieldText(c->servername).c_str(), fieldText(c->channel).c_str());
	// One reading of the clock serves the row and the table name, so the two cannot fall on
	// different days.
	const time_t now = zClock::secs();
	KestroEx::stSenseObject row;
	copyField(row.gm, sizeof(row.gm), c->gm, sizeof(c->gm));
	copyField(row.username, sizeof(row.username), c->username, sizeof(c->username));
	copyField(row.servername, sizeof(row.servername), c->servername, sizeof(c->servername));
	copyField(row.channel, sizeof(row.channel), c->channel, sizeof(c->channel));
	copyField(row.country, sizeof(row.country), c->country, sizeof(c->country));
	copyField(row.content, sizeof(row.content), c->content, sizeof(c->content));
	row.time = static_cast<DWORD>(now);
	row.type = c->type;

	DBHandle h(halvern::DB_SENSE);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return false;
	}
	const std::string table = "sense" + halvern::localTimeText(now, "%Y%m%d");
	// Runs before each insert, with no note of the tables already created; "if not exists" makes
	// the repeat harmless.
	if (!exec(h, senseTableStatement(table)))
	{
		Ostrel::logger->error("执行SQL语句出错");
		return false;
	}
	// The row goes in as raw bytes, so stSenseObject must keep the layout described by
	// senseColumns, which kestroQuerySense also uses to read it back.
	if (h.pool()->exeInsert(h.get(), table.c_str(), halvern::senseColumns,
				reinterpret_cast<const unsigned char*>(&row)) == zDBConnPool::execFailed)
	{
		Ostrel::logger->error("执行SQL语句出错");
		return false;
	}
	return true;
}
