#ifndef HALVERN_QUERYFILTER_H
#define HALVERN_QUERYFILTER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The filter of a log query: the 256-byte condition field of the query
// command holds items separated by 0x1E, each item field, operator and
// value separated by 0x1F. Only the fields and operators of the log queried
// are accepted; the SQL is built here from a fixed table of columns, every
// text value escaped and quoted. Nothing of a refused filter reaches SQL.
//
// Pure functions: any thread may call them; the escape function given is
// called on the caller's thread (for a database handle: the thread that holds it).

// The logs that take a filter.
enum class QueryLog
{
	Notice,        // BroadCastRule
	Punish,        // kestroPunish + day
	Sense,         // sense + day
	ReportPunish,  // kestroReport + day
	SpacePunish,   // punish_space_ + day
	Guide,         // GuideRLog
	ChangeName,    // LOGKESTROSETNAME
	Queue,         // QUEUE
};

// Escapes the bytes of a text value for the connection that runs the
// statement, without adding quotes. Gives false when it cannot.
// The relay passes mysql_real_escape_string of the handle's connection.
using SqlEscape = std::function<bool(std::string_view text, std::string& escaped)>;

// mysql_real_escape_string of a latin1 connection without a handle:
// NUL, LF, CR, backslash, both quotes and 0x1A get a backslash form; every
// other byte (GBK lead and trail bytes included) is copied as it is.
std::string escapeLatin1(std::string_view text);

// The SqlEscape form of escapeLatin1.
bool escapeLatin1To(std::string_view text, std::string& escaped);

class QueryFilter
{
	public:
		enum { CONDITION_SIZE = 256, MAX_ITEMS = 16, MAX_FIELD = 24, MAX_TEXT = 240, MAX_IN = 16 };

		// Why a filter was refused.
		enum class Refusal
		{
			None,
			NoTerminator,      // no zero byte within the field
			TooManyItems,      // more than 16 items
			EmptyItem,         // an item without bytes (separator doubled, leading or trailing)
			BadParts,          // an item of other than three parts
			UnknownField,      // not a field of this log (case included)
			UnknownOperator,   // none of eq ne gt ge lt le has in
			OperatorNotTaken,  // an operator that the field does not take
			BadValue,          // a value that its field's kind refuses
			EscapeFailed,      // the escape function gave false
		};

		struct Result
		{
			Refusal refusal = Refusal::None;
			int item = 0;       // 1-based item of the refusal, 0 for the whole field
			std::string where;  // "(clause AND clause ...)", empty for the empty filter

			bool ok() const { return refusal == Refusal::None; }
			// "item N: tag" (or the tag alone); ASCII only, never a byte of the input.
			std::string describe() const;
		};

		// Parses the condition field of `width` bytes (at most 256 are looked
		// at); the text ends at the first zero byte.
		static Result parse(const char* condition, std::size_t width, QueryLog log, const SqlEscape& escape);

		// The stable tag of a refusal ("none", "no_terminator", ...).
		static const char* refusalName(Refusal refusal);

		// The time-range condition of a log's query, e.g. " `rtime` BETWEEN 1 AND 2 ";
		// the times printed as signed 32-bit numbers.
		static std::string timeRange(QueryLog log, std::uint32_t startTime, std::uint32_t endTime);

		// The whole condition: the time range, then "AND " and the filter's clause
		// when the filter is not empty.
		static std::string condition(QueryLog log, std::uint32_t startTime, std::uint32_t endTime,
				const std::string& where);
};

#endif
