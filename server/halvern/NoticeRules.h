// The notice rules of table BroadCastRule (pool id 0) and the blocks of
// notice ids of BroadCastMaxID: the rows the handlers store, the rows the
// notice thread selects, their column tables and conditions, and the
// statements over them.
//
// Threads: any thread; every operation takes a database handle of its own
// or works on the caller's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "GMDatabase.h"
#include "KestroCommand.h"
#include "zDBConnPool.h"
#include "zType.h"

namespace halvern {

// Rows as their column tables lay them.
#pragma pack(push, 1)
// Stored by the handlers (REPLACE INTO).
struct NormalRuleRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD start_time;
	DWORD stop_time;
	DWORD level;
	BYTE IsValid;
};

struct IMRuleRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD start_time;
	DWORD stop_time;
	DWORD level;
	DWORD optime;
	BYTE IsValid;
};

struct TavikRuleRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD start_time;
	DWORD stop_time;
	DWORD optime;
	DWORD level;
	DWORD priority;
	DWORD color;
	BYTE IsValid;
};

struct TipsRuleRow
{
	DWORD zone;
	char content[MAX_CHATINFO];
	DWORD time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD start_time;
	DWORD stop_time;
	DWORD optime;
	DWORD level;
	BYTE IsValid;
};

// Selected by the notice thread; now is the database's time of the selection.
struct NormalDueRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD start_time;
	DWORD stop_time;
	DWORD now;
	DWORD send_time;
};

struct IMDueRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD start_time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD stop_time;
	BYTE level;
	DWORD now;
};

struct TavikDueRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD start_time;
	DWORD stop_time;
	BYTE level;
	DWORD priority;
	DWORD color;
	DWORD now;
};

// What a removal reads back of the rule.
struct StoredRule
{
	DWORD optime;
	char content[MAX_CHATINFO];
};
#pragma pack(pop)

// Conditions of the notice thread's selections.
extern const char NORMAL_FIRST[];
extern const char NORMAL_AGAIN[];
extern const char IM_ONLY[];
extern const char IM_AND_SHUTDOWN[];
extern const char TAVIK_FIRST[];
extern const char TAVIK_AGAIN[];

// Stores the rule whole (REPLACE INTO), behind the records kept while the
// database was away (PendingRecords). sent: the notice went out to the game
// already; while the database is away it is then kept and stored once the
// database is back. Any other rule that cannot be stored is refused with an
// error line naming the GM and the notice. False when the rule was neither
// stored nor kept.
bool storeRule(const NormalRuleRow& row, bool sent = false);
bool storeRule(const IMRuleRow& row, bool sent = false);
bool storeRule(const TavikRuleRow& row, bool sent = false);
bool storeRule(const TipsRuleRow& row, bool sent = false);

// Marks rule id removed by rmer at rmTime; the important and shutdown form
// also sets its stop time. False when the statement failed.
bool markRemoved(DBHandle& h, DWORD id, const char (&rmer)[MAX_NAMESIZE], DWORD rmTime);
bool markRemovedIM(DBHandle& h, DWORD id, DWORD stopTime, const char (&rmer)[MAX_NAMESIZE], DWORD rmTime);
// optime and content of rule id; zeros when there is none.
StoredRule readStored(DBHandle& h, DWORD id);

// The rows of one selection of due rules, in the order selected.
template <class Row>
class DueRules
{
	public:
		std::size_t size() const { return rows; }
		bool empty() const { return rows == 0; }
		const Row& operator[](std::size_t i) const { return reinterpret_cast<const Row*>(buf.get())[i]; }
		// The database's time of the selection; 0 when there are no rows.
		DWORD selectedAt() const { return rows ? (*this)[0].now : 0; }

	private:
		template <class R>
		friend DueRules<R> selectDue(DBHandle& h, const char* condition);
		RowBuffer buf;
		std::size_t rows = 0;
};

// The rules that meet condition; none when the selection fails.
template <class Row>
DueRules<Row> selectDue(DBHandle& h, const char* condition);

// Counts the rules ids as sent: optime set to setOptime ("1", "`optime` + 1")
// for those of them not changed after selectedAt, the database's time of
// their selection. True when there are none; false when the statement failed
// (sql is the statement).
bool markSent(DBHandle& h, const char* setOptime, const std::vector<DWORD>& ids, DWORD selectedAt,
		std::string* sql = nullptr);

// Deletes the rules whose stop time lies more than days back: the rows
// deleted, or zDBConnPool::execFailed; where is the condition used.
unsigned int purgeRules(DBHandle& h, DWORD days, std::string& where);

// Takes the next block of idReqAmount notice ids under the table's write
// lock; false (and begin, end untouched) when no block was reserved.
bool reserveNoticeIds(DWORD& beginID, DWORD& endID);

}  // namespace halvern
