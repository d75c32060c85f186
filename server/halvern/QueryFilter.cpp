/*
 * Turns a client's filter text into a parenthesised SQL condition, and builds the time range that
 * goes before it. The text is split into items and each item into field, operator and value. The
 * field is looked up in the table of the chosen log, whose kind decides which operators pass and
 * how the clause is written. Column names and operators come from constants here, numbers are
 * reprinted from their parsed value, and text goes through the caller's escape. The first item
 * that breaks a rule ends the parse with a refusal and an empty condition.
 */
#include "QueryFilter.h"

#include <cstring>
#include <vector>

namespace
{
	// What a field's value is and which operators it takes.
	enum class Kind
	{
		Integer,   // eq ne gt ge lt le in
		Text,      // eq ne has
		Expired,   // eq 0 / eq 1
		Finished,  // eq 1
		ChatDelay, // gt n
	};

	struct Field
	{
		// Compared byte for byte with the first part of an item, so "GM" does not match a field
		// named "gm".
		const char* name;   // as the filter names it, case included
		Kind kind;
		// Goes into the statement without escaping, so it must stay a constant of these tables and
		// never come from the filter.
		const char* column; // the table's column, put between backquotes
	};

	// expired and finished share the column stop_time; their kinds make the clauses differ. Kind
	// Finished also writes the column rm_time by name, so it fits only a table that has one.
	const Field noticeFields[] = {
		{"zone", Kind::Integer, "zone"},
		{"country", Kind::Integer, "country"},
		{"gm", Kind::Text, "GM"},
		{"content", Kind::Text, "content"},
		{"level", Kind::Integer, "level"},
		{"id", Kind::Integer, "id"},
		{"optime", Kind::Integer, "optime"},
		{"isvalid", Kind::Integer, "IsValid"},
		{"rm_time", Kind::Integer, "rm_time"},
		{"expired", Kind::Expired, "stop_time"},
		{"finished", Kind::Finished, "stop_time"},
	};

	// Kind ChatDelay writes startTime by name next to the column given here, so it too depends on
	// this table's columns.
	const Field punishFields[] = {
		{"username", Kind::Text, "username"},
		{"gm", Kind::Text, "gm"},
		{"country", Kind::Text, "country"},
		{"server", Kind::Text, "server"},
		{"reason", Kind::Text, "reason"},
		{"operation", Kind::Integer, "operation"},
		{"delay", Kind::Integer, "delay"},
		{"chat_delay", Kind::ChatDelay, "chatTime"},
	};

	const Field senseFields[] = {
		{"type", Kind::Integer, "type"},
		{"username", Kind::Text, "username"},
		{"gm", Kind::Text, "gm"},
		{"country", Kind::Text, "country"},
		{"servername", Kind::Text, "servername"},
		{"channel", Kind::Text, "channel"},
		{"content", Kind::Text, "content"},
	};

	const Field reportFields[] = {
		{"informer", Kind::Text, "informer"},
		{"username", Kind::Text, "username"},
		{"server", Kind::Text, "server"},
		{"gm", Kind::Text, "gm"},
		{"informTime", Kind::Integer, "informTime"},
		{"operation", Kind::Integer, "operation"},
		{"punished", Kind::Integer, "punished"},
	};

	const Field spaceFields[] = {
		{"user_name", Kind::Text, "user_name"},
		{"player_name", Kind::Text, "player_name"},
		{"gm_name", Kind::Text, "gm_name"},
		{"game", Kind::Integer, "game"},
		{"zone", Kind::Integer, "zone"},
		{"type", Kind::Integer, "type"},
		{"punish_type", Kind::Integer, "punish_type"},
		{"is_deal", Kind::Integer, "is_deal"},
	};

	const Field guideFields[] = {
		{"zone", Kind::Integer, "ZONE"},
		{"country", Kind::Integer, "country"},
		{"mapID", Kind::Integer, "mapID"},
		{"username", Kind::Text, "userName"},
		{"gmName", Kind::Text, "gmName"},
		{"content", Kind::Text, "content"},
		{"opFlag", Kind::Integer, "opFlag"},
		{"chatFlag", Kind::Integer, "chatFlag"},
	};

	const Field changeNameFields[] = {
		{"zone", Kind::Integer, "ZONE"},
		{"charID", Kind::Integer, "charID"},
		{"state", Kind::Integer, "state"},
		{"GM", Kind::Text, "GM"},
		{"cmd", Kind::Text, "cmd"},
		{"content", Kind::Text, "content"},
	};

	const Field queueFields[] = {
		{"gm_name", Kind::Text, "gm_name"},
		{"user_name", Kind::Text, "user_name"},
		{"group_id", Kind::Integer, "group_id"},
		{"state", Kind::Integer, "state"},
		{"zone", Kind::Integer, "zone"},
		{"accid", Kind::Integer, "accid"},
		{"type", Kind::Integer, "type"},
	};

	// A half-open range, so that field arrays of different lengths can be returned as one type.
	struct FieldTable
	{
		const Field* begin;
		const Field* end;
	};

	// N is deduced from the array, so a row added to a field table needs no count changed.
	template <std::size_t N>
	FieldTable table(const Field (&fields)[N])
	{
		return FieldTable{fields, fields + N};
	}

	FieldTable fieldsOf(QueryLog log)
	{
		switch (log)
		{
			case QueryLog::Notice: return table(noticeFields);
			case QueryLog::Punish: return table(punishFields);
			case QueryLog::Sense: return table(senseFields);
			case QueryLog::ReportPunish: return table(reportFields);
			case QueryLog::SpacePunish: return table(spaceFields);
			case QueryLog::Guide: return table(guideFields);
			case QueryLog::ChangeName: return table(changeNameFields);
			case QueryLog::Queue: return table(queueFields);
		}
		// Reached when log holds a value outside the enumeration. The empty range makes findField
		// find nothing, and parse answers UnknownField.
		return FieldTable{nullptr, nullptr};
	}

	const Field* findField(QueryLog log, std::string_view name)
	{
		const FieldTable t = fieldsOf(log);
		for (const Field* f = t.begin; f != t.end; ++f)
			if (name == f->name)
				return f;
		return nullptr;
	}

	enum class Op { Eq, Ne, Gt, Ge, Lt, Le, Has, In };

	// op is written only on success; the caller leaves it uninitialised and must not read it after
	// false.
	bool findOp(std::string_view text, Op& op)
	{
		static const struct { const char* name; Op op; } ops[] = {
			{"eq", Op::Eq}, {"ne", Op::Ne}, {"gt", Op::Gt}, {"ge", Op::Ge},
			{"lt", Op::Lt}, {"le", Op::Le}, {"has", Op::Has}, {"in", Op::In},
		};
		for (const auto& o : ops)
			if (text == o.name)
			{
				op = o.op;
				return true;
			}
		return false;
	}

	// Keeps the operator and the value's form in step: parse builds a list only for In, and only
	// the Integer case knows how. A new kind needs a case both here and in parse.
	bool takes(Kind kind, Op op)
	{
		switch (kind)
		{
			case Kind::Integer: return op != Op::Has;
			case Kind::Text: return op == Op::Eq || op == Op::Ne || op == Op::Has;
			case Kind::Expired:
			case Kind::Finished: return op == Op::Eq;
			case Kind::ChatDelay: return op == Op::Gt;
		}
		return false;
	}

	const char* sqlOp(Op op)
	{
		switch (op)
		{
			case Op::Eq: return "=";
			case Op::Ne: return "<>";
			case Op::Gt: return ">";
			case Op::Ge: return ">=";
			case Op::Lt: return "<";
			case Op::Le: return "<=";
			case Op::Has: return "LIKE";
			case Op::In: return "IN";
		}
		return "";
	}

	// An optional minus and 1 to 10 digits, from -2147483648 to 4294967295;
	// gives the number in decimal.
	bool parseInteger(std::string_view text, std::string& decimal)
	{
		std::size_t i = 0;
		bool negative = false;
		if (i < text.size() && text[i] == '-')
		{
			negative = true;
			++i;
		}
		const std::size_t digits = text.size() - i;
		// Ten digits at most keep the sum far inside long long, so the range check below sees the
		// true value: 4294967296 has ten digits and is refused there, not by an overflow.
		if (digits < 1 || digits > 10)
			return false;
		long long value = 0;
		for (; i < text.size(); ++i)
		{
			if (text[i] < '0' || text[i] > '9')
				return false;
			value = value * 10 + (text[i] - '0');
		}
		if (negative)
			value = -value;
		if (value < -2147483648LL || value > 4294967295LL)
			return false;
		// Printed anew from the number, so "007" becomes "7" and "-0" becomes "0", and none of the
		// client's own characters reach the statement.
		decimal = std::to_string(value);
		return true;
	}

	// 1 to 240 bytes, none below 0x20 and none 0x7F.
	bool validText(std::string_view text)
	{
		if (text.empty() || text.size() > QueryFilter::MAX_TEXT)
			return false;
		for (const char c : text)
		{
			// char may be signed; without the cast bytes from 0x80 up would be negative, count as
			// below 0x20, and non-ASCII text would be refused.
			const unsigned char b = static_cast<unsigned char>(c);
			if (b < 0x20 || b == 0x7F)
				return false;
		}
		return true;
	}

	// Backslash, percent sign and underscore get a backslash before them.
	std::string likePattern(std::string_view text)
	{
		// The outer percent signs stay bare and match anything around the text: a_b becomes
		// %a\_b%, which finds the underscore itself and not any character in its place.
		std::string pattern;
		pattern.reserve(text.size() * 2 + 2);
		pattern += '%';
		for (const char c : text)
		{
			if (c == '\\' || c == '%' || c == '_')
				pattern += '\\';
			pattern += c;
		}
		pattern += '%';
		return pattern;
	}

	// Gives at least one part: an empty text yields one empty part, and "3," yields "3" and an
	// empty one. Callers rely on this to refuse stray separators. The parts are views into text
	// and live no longer than its buffer.
	std::vector<std::string_view> split(std::string_view text, char separator)
	{
		std::vector<std::string_view> parts;
		std::size_t from = 0;
		for (;;)
		{
			const std::size_t at = text.find(separator, from);
			if (at == std::string_view::npos)
			{
				parts.push_back(text.substr(from));
				return parts;
			}
			parts.push_back(text.substr(from, at - from));
			from = at + 1;
		}
	}

	std::string quoted(const char* column)
	{
		return std::string("`") + column + "`";
	}
}

// Works byte by byte without regard to multi-byte characters, so it fits a connection whose
// character set has one byte per character, such as latin1. A byte becomes two at most, hence the
// reserve. The surrounding quotes are left to the caller.
std::string escapeLatin1(std::string_view text)
{
	std::string out;
	out.reserve(text.size() * 2);
	for (const char c : text)
	{
		switch (c)
		{
			case '\0': out += "\\0"; break;
			case '\n': out += "\\n"; break;
			case '\r': out += "\\r"; break;
			case '\\': out += "\\\\"; break;
			case '\'': out += "\\'"; break;
			case '"': out += "\\\""; break;
			case '\032': out += "\\Z"; break;
			default: out += c; break;
		}
	}
	return out;
}

// Has the form in which parse calls its escape and cannot fail; the bool is there for escapes that
// can.
bool escapeLatin1To(std::string_view text, std::string& escaped)
{
	escaped = escapeLatin1(text);
	return true;
}

const char* QueryFilter::refusalName(Refusal refusal)
{
	switch (refusal)
	{
		case Refusal::None: return "none";
		case Refusal::NoTerminator: return "no_terminator";
		case Refusal::TooManyItems: return "too_many_items";
		case Refusal::EmptyItem: return "empty_item";
		case Refusal::BadParts: return "bad_parts";
		case Refusal::UnknownField: return "unknown_field";
		case Refusal::UnknownOperator: return "unknown_operator";
		case Refusal::OperatorNotTaken: return "operator_not_taken";
		case Refusal::BadValue: return "bad_value";
		case Refusal::EscapeFailed: return "escape_failed";
	}
	return "?";
}

std::string QueryFilter::Result::describe() const
{
	// Item 0 stands for the condition as a whole, and items count from 1: a bad value in the
	// second gives "item 2: bad_value".
	if (item == 0)
		return refusalName(refusal);
	return "item " + std::to_string(item) + ": " + refusalName(refusal);
}

QueryFilter::Result QueryFilter::parse(const char* condition, std::size_t width, QueryLog log,
		const SqlEscape& escape)
{
	Result result;
	// Clears where, so a refused filter never hands back a condition built in part.
	auto refuse = [&result](Refusal why, int item) {
		result.refusal = why;
		result.item = item;
		result.where.clear();
		return result;
	};

	// The search for the terminator stays within the smaller of the caller's width and
	// CONDITION_SIZE. A null condition is refused like one without a terminator.
	if (width > CONDITION_SIZE)
		width = CONDITION_SIZE;
	const void* zero = condition ? std::memchr(condition, 0, width) : nullptr;
	if (!zero)
		return refuse(Refusal::NoTerminator, 0);
	const std::string_view text(condition, static_cast<const char*>(zero) - condition);
	// No items means no restriction. Returning here also avoids "()", which is not valid SQL.
	if (text.empty())
		return result;

	const std::vector<std::string_view> items = split(text, '\x1E');
	if (items.size() > MAX_ITEMS)
		return refuse(Refusal::TooManyItems, 0);

	// Two notice items, level ge 5 and gm eq Bob, end up as (`level` >= 5 AND `GM` = 'Bob'). The
	// outer parentheses keep the whole together when the caller puts it behind another condition.
	std::string where = "(";
	int index = 0;
	for (const std::string_view item : items)
	{
		++index;
		if (item.empty())
			return refuse(Refusal::EmptyItem, index);
		const std::vector<std::string_view> parts = split(item, '\x1F');
		// Exactly three parts, so a value that holds the separator 0x1F itself is refused here and
		// not cut short.
		if (parts.size() != 3)
			return refuse(Refusal::BadParts, index);
		const Field* field = findField(log, parts[0]);
		if (!field)
			return refuse(Refusal::UnknownField, index);
		Op op;
		if (!findOp(parts[1], op))
			return refuse(Refusal::UnknownOperator, index);
		if (!takes(field->kind, op))
			return refuse(Refusal::OperatorNotTaken, index);
		const std::string_view value = parts[2];

		std::string clause;
		switch (field->kind)
		{
			case Kind::Integer:
			{
				std::string list;
				if (op == Op::In)
				{
					// "3,007" becomes (3,7). An empty element fails parseInteger, so an empty list
					// cannot get through.
					const std::vector<std::string_view> numbers = split(value, ',');
					if (numbers.size() > MAX_IN)
						return refuse(Refusal::BadValue, index);
					for (const std::string_view n : numbers)
					{
						std::string decimal;
						if (!parseInteger(n, decimal))
							return refuse(Refusal::BadValue, index);
						if (!list.empty())
							list += ',';
						list += decimal;
					}
					list = "(" + list + ")";
				}
				else if (!parseInteger(value, list))
					return refuse(Refusal::BadValue, index);
				clause = quoted(field->column) + " " + sqlOp(op) + " " + list;
				break;
			}
			case Kind::Text:
			{
				if (!validText(value))
					return refuse(Refusal::BadValue, index);
				std::string escaped;
				// The pattern must be made before the escape. The backslashes it adds are then
				// doubled, the string literal halves them again, and LIKE sees the single one it
				// needs. The other way round, LIKE would treat the escape's own backslashes as
				// text to match.
				const std::string raw = op == Op::Has ? likePattern(value) : std::string(value);
				if (!escape || !escape(raw, escaped))
					return refuse(Refusal::EscapeFailed, index);
				clause = quoted(field->column) + " " + sqlOp(op) + " '" + escaped + "'";
				break;
			}
			// Measured by the database's clock. A stop time equal to now counts as not expired, so
			// values 1 and 0 split the rows without overlap.
			case Kind::Expired:
				if (value == "1")
					clause = "(unix_timestamp(now()) > " + quoted(field->column) + ")";
				else if (value == "0")
					clause = "(" + quoted(field->column) + " >= unix_timestamp(now()))";
				else
					return refuse(Refusal::BadValue, index);
				break;
			case Kind::Finished:
				if (value != "1")
					return refuse(Refusal::BadValue, index);
				// The parentheses are needed: items are joined with AND, which binds tighter than
				// OR.
				clause = "(unix_timestamp(now()) > " + quoted(field->column) + " OR `rm_time` <> 0)";
				break;
			case Kind::ChatDelay:
			{
				std::string decimal;
				if (!parseInteger(value, decimal))
					return refuse(Refusal::BadValue, index);
				// A row with chatTime 0 is left out whatever the number asked for. With startTime
				// 1000 and chatTime 400 the difference is 600, so gt 500 matches and gt 600 does
				// not.
				clause = "(" + quoted(field->column) + " > 0 AND (`startTime` - " + quoted(field->column) +
					") > " + decimal + ")";
				break;
			}
		}
		// index was already counted up, so the first item has 1 and gets no AND before it.
		if (index > 1)
			where += " AND ";
		where += clause;
	}
	where += ")";
	result.where = std::move(where);
	return result;
}

std::string QueryFilter::timeRange(QueryLog log, std::uint32_t startTime, std::uint32_t endTime)
{
	const char* column = "";
	bool timestamp = false;
	switch (log)
	{
		case QueryLog::Notice: column = "start_time"; break;
		case QueryLog::Punish: column = "startTime"; break;
		case QueryLog::Sense: column = "rtime"; break;
		case QueryLog::ReportPunish: column = "informTime"; break;
		case QueryLog::SpacePunish: column = "report_time"; break;
		case QueryLog::Guide: column = "rTime"; timestamp = true; break;
		case QueryLog::ChangeName: column = "time"; break;
		case QueryLog::Queue: column = "rec_time"; break;
	}
	// The Guide column is converted to Unix seconds so that it compares with the bounds; the
	// others are compared as they are.
	const std::string col = timestamp ? "unix_timestamp(" + quoted(column) + ")" : quoted(column);
	// Both ends are included. Notice from 100 to 200 gives `start_time` BETWEEN 100 AND 200, with
	// a space on either side so that condition can append its AND directly.
	return " " + col + " BETWEEN " + std::to_string(static_cast<std::int32_t>(startTime)) + " AND " +
		std::to_string(static_cast<std::int32_t>(endTime)) + " ";
}

std::string QueryFilter::condition(QueryLog log, std::uint32_t startTime, std::uint32_t endTime,
		const std::string& where)
{
	std::string text = timeRange(log, startTime, endTime);
	// where is expected in the parentheses parse gives it, since it is appended as it stands. When
	// it is empty the time range alone is the condition.
	if (!where.empty())
		text += "AND " + where;
	return text;
}
