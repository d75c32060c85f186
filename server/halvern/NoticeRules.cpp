/*
 * Stores, selects, marks and purges the notice rules of the BroadCastRule table and hands out
 * blocks of notice ids. A rule is written whole through PendingRecords, which can keep it while
 * the database is away; the other calls work directly on a database handle. selectDue fetches the
 * rows matching one of the conditions below, and markSent then sets `optime`, which those
 * conditions compare with `time` to decide whether a rule is due for the first time, again or no
 * more. Removal only clears `IsValid`, which takes the rule out of every condition; purgeRules
 * deletes rows.
 */
#include "NoticeRules.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HalvernText.h"
#include "NoticeSettings.h"
#include "Ostrel.h"
#include "PendingRecords.h"
#include "zLogger.h"

using namespace Cmd;

namespace halvern {

namespace {

const char* const RULE_TABLE = "`BroadCastRule`";
const unsigned int FAILED = zDBConnPool::execFailed;

// The select fills these rows as raw bytes, so their size must equal the sum of the column sizes.
// NormalDueRow has ten DWORDs (40 bytes) and two texts (288), which makes 328.
static_assert(sizeof(NormalDueRow) == 328 && sizeof(IMDueRow) == 321 && sizeof(TavikDueRow) == 333, "rule rows");

// The pool gets only a pointer to the row and this table, so order and sizes must follow the
// packed struct exactly. `optime` is not listed, so a REPLACE leaves it at the column's default.
const dbCol normalRuleCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`level`", zDBConnPool::DB_DWORD, 4},
	{"`IsValid`", zDBConnPool::DB_BYTE, 1},
	{nullptr, 0, 0},
};

const dbCol imRuleCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`level`", zDBConnPool::DB_DWORD, 4},
	{"`optime`", zDBConnPool::DB_DWORD, 4},
	{"`IsValid`", zDBConnPool::DB_BYTE, 1},
	{nullptr, 0, 0},
};

// `optime` stands before `level` here but after it in imRuleCols; each order follows its own row
// struct, so the tables cannot be swapped or merged.
const dbCol tavikRuleCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`optime`", zDBConnPool::DB_DWORD, 4},
	{"`level`", zDBConnPool::DB_DWORD, 4},
	{"`priority`", zDBConnPool::DB_DWORD, 4},
	{"`color`", zDBConnPool::DB_DWORD, 4},
	{"`IsValid`", zDBConnPool::DB_BYTE, 1},
	{nullptr, 0, 0},
};

const dbCol tipsRuleCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`optime`", zDBConnPool::DB_DWORD, 4},
	{"`level`", zDBConnPool::DB_DWORD, 4},
	{"`IsValid`", zDBConnPool::DB_BYTE, 1},
	{nullptr, 0, 0},
};

// Carries no level, since both NORMAL conditions admit level 10 alone. The time of the select is
// taken from the database, the same clock the conditions use.
const dbCol normalDueCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"unix_timestamp(now())", zDBConnPool::DB_DWORD, 4},
	{"unix_timestamp(`send_time`)", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

// `start_time` takes the place that `time` has in the other tables, and `time` is not read.
// `level` is fetched as one byte although the rule tables write it as a DWORD.
const dbCol imDueCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`level`", zDBConnPool::DB_BYTE, 1},
	{"unix_timestamp(now())", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

const dbCol tavikDueCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`level`", zDBConnPool::DB_BYTE, 1},
	{"`priority`", zDBConnPool::DB_DWORD, 4},
	{"`color`", zDBConnPool::DB_DWORD, 4},
	{"unix_timestamp(now())", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

const dbCol removeCols[] = {
	{"`IsValid`", zDBConnPool::DB_BYTE, 1},
	{"`rmer`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`rm_time`", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

const dbCol removeIMCols[] = {
	{"`IsValid`", zDBConnPool::DB_BYTE, 1},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`rmer`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`rm_time`", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

const dbCol storedCols[] = {
	{"`optime`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{nullptr, 0, 0},
};

const dbCol maxIdCols[] = {
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

#pragma pack(push, 1)
struct RemoveRow
{
	BYTE IsValid;
	char rmer[MAX_NAMESIZE];
	DWORD rm_time;
};

struct RemoveIMRow
{
	BYTE IsValid;
	DWORD stop_time;
	char rmer[MAX_NAMESIZE];
	DWORD rm_time;
};
#pragma pack(pop)

// The column table of each row kind.
template <class Row> struct ColumnsOf;
// The general template has no body, so selectDue for a row kind without a line here does not
// compile.
template <> struct ColumnsOf<NormalDueRow> { static const dbCol* get() { return normalDueCols; } };
template <> struct ColumnsOf<IMDueRow> { static const dbCol* get() { return imDueCols; } };
template <> struct ColumnsOf<TavikDueRow> { static const dbCol* get() { return tavikDueCols; } };

// The fields every kind of rule row has, as one log text.
template <class Row>
std::string ruleHead(const Row& r)
{
	return "公告 id=" + std::to_string(r.id) + ", level=" + std::to_string(r.level) + ": GM=" + fieldText(r.GM) +
		", zone=" + std::to_string(r.zone) + ", 内容=" + fieldText(r.content) + ", start_time=" +
		std::to_string(r.start_time) + ", stop_time=" + std::to_string(r.stop_time) + ", time=" +
		std::to_string(r.time) + ", interval=" + std::to_string(r.interval);
}

std::string describeRule(const NormalRuleRow& r)
{
	return ruleHead(r) + ", country=" + std::to_string(r.country) + ", mapID=" + std::to_string(r.mapID);
}

std::string describeRule(const IMRuleRow& r)
{
	return ruleHead(r) + ", country=" + std::to_string(r.country) + ", mapID=" + std::to_string(r.mapID) +
		", optime=" + std::to_string(r.optime);
}

std::string describeRule(const TavikRuleRow& r)
{
	return ruleHead(r) + ", country=" + std::to_string(r.country) + ", mapID=" + std::to_string(r.mapID) +
		", optime=" + std::to_string(r.optime) + ", priority=" + std::to_string(r.priority) + ", color=" +
		std::to_string(r.color);
}

// Tips rows have no country and no map, so the text leaves both out.
std::string describeRule(const TipsRuleRow& r)
{
	return ruleHead(r) + ", optime=" + std::to_string(r.optime);
}

// One rule stored whole (REPLACE INTO): writing it twice leaves one row.
class RuleWrite : public PendingWrite
{
	public:
		// Copies the bytes of the row, because the write may be tried again after the caller's row
		// is gone. size must be that of the struct cols describes.
		RuleWrite(const dbCol* cols, const void* row, std::size_t size, std::string text)
			: cols(cols), row(static_cast<const unsigned char*>(row), static_cast<const unsigned char*>(row) + size),
			  text(std::move(text))
		{
		}

		std::string describe() const override { return text; }

		// The hint that an earlier try may have got through is not needed: a repeated REPLACE ends
		// in the same single row. AWAY means the database could not be reached, REFUSED that it
		// answered with an error.
		Outcome write(bool /*maybeWritten*/, bool& sent) override
		{
			// No handle: the pool logs why, the caller logs the rule.
			DBHandle h(DB_GM);
			if (!h.valid())
				return AWAY;
			if (h.pool()->exeReplace(h.get(), RULE_TABLE, cols, row.data()) == FAILED)
			{
				if (connectionLost(h.pool(), h.get()))
				{
					// The connection broke during the statement, so it may have been carried out;
					// without a handle nothing was sent and the flag is left alone.
					sent = true;
					return AWAY;
				}
				Ostrel::logger->error("执行SQL语句出错");
				return REFUSED;
			}
			return WRITTEN;
		}

	private:
		const dbCol* const cols;
		const std::vector<unsigned char> row;
		const std::string text;
};

// Stores the rule behind the records kept; one that went out already is
// kept while the database is away, any other is refused with an error line
// naming the GM and the notice.
template <class Row>
bool replaceRule(const dbCol* cols, const Row& row, bool sent)
{
	// The text is built twice, once for the record and again for the error line, as the record is
	// handed over to PendingRecords.
	switch (PendingRecords::instance().write(std::make_unique<RuleWrite>(cols, &row, sizeof(row), describeRule(row)),
				sent))
	{
		case PendingRecords::STORED:
		case PendingRecords::KEPT:
			return true;
		case PendingRecords::NOT_KEPT:
			Ostrel::logger->error("数据库不可用, 公告未能存储: %s", describeRule(row).c_str());
			return false;
		// Ends as false like NOT_KEPT, but adds no error line here.
		case PendingRecords::LOST:
			break;
	}
	return false;
}

}  // namespace

// First sending: `optime` is still 0 and `time` is at least 1, within the start and stop times.
// Once markSent raises `optime`, this no longer matches and NORMAL_AGAIN takes over.
const char NORMAL_FIRST[] =
	" unix_timestamp(now()) >= `start_time` and unix_timestamp(now()) <= `stop_time` and `level` = 10 and "
	"`optime` = 0 and `time` > `optime` and `IsValid` = 1 ";
// Repeats: `interval` is in minutes, so 5 means at least 300 seconds since `send_time`. With
// `time` 3 the rule matches while `optime` is 1 or 2 and is finished at 3. A repeat may come up to
// 120 seconds after `stop_time`.
const char NORMAL_AGAIN[] =
	" unix_timestamp(now()) - unix_timestamp(`send_time`)  >= 60 * `interval` and unix_timestamp(now()) <= "
	"`stop_time` + 120 and `level` = 10 and `time` > `optime` and `optime` > 0 and `IsValid` = 1 ";
// These rules have no repeat condition: any `optime` other than 0 ends them, and `time` plays no
// part.
const char IM_ONLY[] =
	" unix_timestamp(now()) >= `start_time` and unix_timestamp(now()) <= `stop_time` and `level` = 0 and "
	"`optime` = 0 and `IsValid` = 1 ";
const char IM_AND_SHUTDOWN[] =
	" unix_timestamp(now()) >= `start_time` and unix_timestamp(now()) <= `stop_time` and (`level` = 0 or "
	"`level` = 1) and `optime` = 0 and `IsValid` = 1 ";
// Unlike NORMAL_FIRST, the first sending too may come up to 120 seconds after `stop_time`, and
// level 11 is taken as well as 10.
const char TAVIK_FIRST[] =
	" unix_timestamp(now()) >= `start_time` and unix_timestamp(now()) <= `stop_time` + 120 and (`level` = 10 or "
	"`level` = 11) and `optime` = 0 and `time` > `optime` and `IsValid` = 1 ";
const char TAVIK_AGAIN[] =
	" unix_timestamp(now()) - unix_timestamp(`send_time`)  >= 60 * `interval` and unix_timestamp(now()) <= "
	"`stop_time` + 120 and (`level` = 10 or `level` = 11)  and `time` > `optime` and `optime` > 0 and "
	"`IsValid` = 1 ";

// The row type picks the column table, so these overloads cannot pair a row with the columns of
// another kind.
bool storeRule(const NormalRuleRow& row, bool sent) { return replaceRule(normalRuleCols, row, sent); }
bool storeRule(const IMRuleRow& row, bool sent) { return replaceRule(imRuleCols, row, sent); }
bool storeRule(const TavikRuleRow& row, bool sent) { return replaceRule(tavikRuleCols, row, sent); }
bool storeRule(const TipsRuleRow& row, bool sent) { return replaceRule(tipsRuleCols, row, sent); }

// Keeps the row and records who removed it and when. The array reference fixes the size of rmer at
// compile time, so copying the full field stays within it. Any result but FAILED counts as
// success.
bool markRemoved(DBHandle& h, DWORD id, const char (&rmer)[MAX_NAMESIZE], DWORD rmTime)
{
	RemoveRow row;
	memset(&row, 0, sizeof(row));
	row.IsValid = 0;
	memcpy(row.rmer, rmer, sizeof(row.rmer));
	row.rm_time = rmTime;
	const std::string where = "id = " + std::to_string(id);
	return h.pool()->exeUpdate(h.get(), RULE_TABLE, removeCols, reinterpret_cast<const unsigned char*>(&row),
			where.c_str()) != FAILED;
}

// Also moves `stop_time` to the given value, in the same statement, so the rule is never seen with
// only one of the two changed.
bool markRemovedIM(DBHandle& h, DWORD id, DWORD stopTime, const char (&rmer)[MAX_NAMESIZE], DWORD rmTime)
{
	RemoveIMRow row;
	memset(&row, 0, sizeof(row));
	row.IsValid = 0;
	row.stop_time = stopTime;
	memcpy(row.rmer, rmer, sizeof(row.rmer));
	row.rm_time = rmTime;
	const std::string where = "id = " + std::to_string(id);
	return h.pool()->exeUpdate(h.get(), RULE_TABLE, removeIMCols, reinterpret_cast<const unsigned char*>(&row),
			where.c_str()) != FAILED;
}

StoredRule readStored(DBHandle& h, DWORD id)
{
	StoredRule stored;
	// The result of the select is not checked: without a row, `optime` 0 and an empty content are
	// what the caller gets.
	memset(&stored, 0, sizeof(stored));
	const std::string where = "id = " + std::to_string(id);
	h.pool()->exeSelectLimit(h.get(), RULE_TABLE, storedCols, where.c_str(), nullptr, 1,
			reinterpret_cast<unsigned char*>(&stored));
	return stored;
}

template <class Row>
DueRules<Row> selectDue(DBHandle& h, const char* condition)
{
	DueRules<Row> due;
	// The row count is taken over only when the select succeeded and delivered a buffer, so a
	// failure looks like no due rules.
	const unsigned int rows = h.selectRows(RULE_TABLE, ColumnsOf<Row>::get(), condition, nullptr, due.buf);
	if (rows != FAILED && due.buf)
		due.rows = rows;
	return due;
}

// The template body is in this source file, so each row kind used elsewhere needs its own line
// here.
template DueRules<NormalDueRow> selectDue<NormalDueRow>(DBHandle&, const char*);
template DueRules<IMDueRow> selectDue<IMDueRow>(DBHandle&, const char*);
template DueRules<TavikDueRow> selectDue<TavikDueRow>(DBHandle&, const char*);

// setOptime is an SQL expression placed unquoted in the statement, so it can refer to the column
// itself; it must not be null. sql, when given, receives the statement before it runs and so also
// when it fails; with no ids it is left unchanged.
bool markSent(DBHandle& h, const char* setOptime, const std::vector<DWORD>& ids, DWORD selectedAt,
		std::string* sql)
{
	// An empty list would give "in ()", which is not valid SQL.
	if (ids.empty())
		return true;
	std::string list;
	for (DWORD id : ids)
		list += (list.empty() ? "" : ",") + std::to_string(id);
	// The time limit passes over rules whose `send_time` moved on after the select: with
	// selectedAt 1000, a row at 1005 keeps its `optime`.
	const std::string stmt = std::string("UPDATE `BroadCastRule` SET `optime` = ") + setOptime + " WHERE `id` in (" +
		list + ") and unix_timestamp(`send_time`) <= " + std::to_string(selectedAt);
	if (sql)
		*sql = stmt;
	// execSql reports success as 0, whereas the other pool calls here report failure as FAILED.
	return h.pool()->execSql(h.get(), stmt.c_str(), static_cast<unsigned int>(stmt.size())) == 0;
}

// The product is taken in 64 bits, since 49711 days already exceed 32 bits of seconds; 30 days
// give 2592000. where is handed back to the caller even when the delete fails.
unsigned int purgeRules(DBHandle& h, DWORD days, std::string& where)
{
	where = "stop_time < unix_timestamp(now()) - " + std::to_string(static_cast<unsigned long long>(days) * 86400ull);
	return h.pool()->exeDelete(h.get(), RULE_TABLE, where.c_str());
}

// Takes the next n ids by raising the stored maximum: with 100 stored and n 50, the table then
// holds 150 and the caller gets 101 to 150, both included. beginID and endID change only on
// success.
bool reserveNoticeIds(DWORD& beginID, DWORD& endID)
{
	const DWORD n = noticeIdBlockSize();
	if (n == 0)
	{
		Ostrel::logger->error("idReqAmount 设置无效(%s), 不分配公告ID", Ostrel::global.get("idReqAmount").c_str());
		return false;
	}
	DBHandle h(DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return false;
	}
	zDBConnPool* pool = h.pool();
	// Reading the maximum and writing the new one must not interleave with another session, or
	// both would get the same ids. The lock belongs to the connection, so every later statement,
	// the unlock included, uses this handle.
	const char lockSql[] = "LOCK TABLES BroadCastMaxID write";
	if (pool->execSql(h.get(), lockSql, sizeof(lockSql) - 1) != 0)
	{
		Ostrel::logger->error("执行数据库操作失败");
		return false;
	}
	bool ok = false;
	DWORD id = 0;
	const unsigned int rows = pool->exeSelectLimit(h.get(), "`BroadCastMaxID`", maxIdCols, nullptr, nullptr, 1,
			reinterpret_cast<unsigned char*>(&id));
	if (rows != FAILED)
	{
		if (rows == 0)
			id = 0;
		// Summed in 64 bits so that the test itself cannot wrap: from 4294967280, a block of 15
		// still fits and one of 16 is refused.
		if (static_cast<unsigned long long>(id) + n > 0xFFFFFFFFull)
			Ostrel::logger->error("公告ID已用尽: 当前最大ID %u, 每次分配 %u", id, n);
		else
		{
			const DWORD end = id + n;
			// An empty table and a stored 0 both come here. Deleting first leaves the new maximum
			// as the only row.
			if (id == 0)
				ok = pool->exeDelete(h.get(), "`BroadCastMaxID`", nullptr) != FAILED &&
					pool->exeInsert(h.get(), "`BroadCastMaxID`", maxIdCols,
							reinterpret_cast<const unsigned char*>(&end)) != FAILED;
			else
			{
				const std::string where = "`id` = " + std::to_string(id);
				ok = pool->exeUpdate(h.get(), "`BroadCastMaxID`", maxIdCols,
						reinterpret_cast<const unsigned char*>(&end), where.c_str()) != FAILED;
			}
			if (ok)
			{
				beginID = id + 1;
				endID = end;
			}
		}
	}
	if (!ok)
		Ostrel::logger->error("执行数据库操作失败");
	// Reached after success and failure alike once the lock is held. A failed unlock is logged but
	// does not change the result, as the new maximum is already stored.
	const char unlockSql[] = "UNLOCK TABLES";
	if (pool->execSql(h.get(), unlockSql, sizeof(unlockSql) - 1) != 0 && ok)
		Ostrel::logger->error("执行数据库操作失败");
	return ok;
}

}  // namespace halvern
