// The filter parser against the shared case table, and what the table cannot show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "QueryFilter.h"
#include "QueryFilterCases.h"

namespace
{
	// Problems are noted with EXPECT because gtest's ASSERT macros work only in functions that
	// return void. A failed read still hands back whatever was loaded, and the caller decides
	// whether to go on.
	std::vector<QueryFilterCase> loadCases()
	{
		std::vector<QueryFilterCase> cases;
		std::string error;
		EXPECT_TRUE(readQueryFilterCases(QUERY_FILTER_CASES, cases, error)) << error;
		return cases;
	}

	QueryFilter::Result parseBytes(const std::string& bytes, QueryLog log, const SqlEscape& escape = escapeLatin1To)
	{
		// The field starts as zeros, so text shorter than it ends up terminated; text of the full
		// width or more fills it and leaves no terminator. memcpy keeps zeros inside the bytes,
		// where a string copy would stop.
		char field[QueryFilter::CONDITION_SIZE] = {};
		std::memcpy(field, bytes.data(), std::min(bytes.size(), sizeof(field)));
		return QueryFilter::parse(field, sizeof(field), log, escape);
	}
}

TEST(QueryFilter, SharedCaseTable)
{
	const std::vector<QueryFilterCase> cases = loadCases();
	ASSERT_FALSE(cases.empty());
	std::set<std::string> ids;
	for (const QueryFilterCase& c : cases)
	{
		SCOPED_TRACE("line " + std::to_string(c.line) + " case " + c.id);
		EXPECT_TRUE(ids.insert(c.id).second) << "case id repeated";
		// A longer case would be clipped by parseBytes and would then test other text than the
		// table shows, so the test stops here.
		ASSERT_LE(c.condition.size(), static_cast<size_t>(QueryFilter::CONDITION_SIZE));
		if (c.form != "-")
		{
			// What a client form writes always fits and never holds a zero.
			EXPECT_LT(c.condition.size(), static_cast<size_t>(QueryFilter::CONDITION_SIZE));
			EXPECT_EQ(c.condition.find('\0'), std::string::npos);
		}

		const QueryFilter::Result r = parseBytes(c.condition, c.log);
		if (c.refused)
		{
			EXPECT_FALSE(r.ok());
			EXPECT_EQ(c.refusal, QueryFilter::refusalName(r.refusal)) << r.describe();
			EXPECT_TRUE(r.where.empty());
		}
		else
		{
			EXPECT_TRUE(r.ok()) << r.describe();
			EXPECT_EQ(c.sql, r.where);
		}
	}
}

TEST(QueryFilter, EscapeLatin1MatchesTheLibraryRules)
{
	// The length 7 is given because the first byte is zero and would otherwise end the literal.
	// Octal 032 is the byte 26, which comes out as \Z.
	EXPECT_EQ("\\0\\n\\r\\\\\\'\\\"\\Z", escapeLatin1(std::string("\0\n\r\\'\"\032", 7)));
	// Every other byte passes unchanged, GBK lead bytes included.
	for (int b = 1; b < 256; ++b)
	{
		const std::string one(1, static_cast<char>(b));
		// The loop starts at 1 since strchr also finds the terminating zero, which would make byte
		// 0 look listed; that byte is covered above.
		if (std::strchr("\n\r\\'\"\032", b) == nullptr)
		{
			EXPECT_EQ(one, escapeLatin1(one)) << b;
		}
	}
	// A GBK trail byte 0x5C is a backslash to latin1 and is escaped.
	EXPECT_EQ("\x95\\\\", escapeLatin1("\x95\\"));
}

TEST(QueryFilter, RefusesWhenTheEscapeFails)
{
	const SqlEscape failing = [](std::string_view, std::string&) { return false; };
	// The literals are split after \x1f because a hex escape swallows the hex digits behind it:
	// the e of eq would join it. Item 1 passes although the escape always fails, so the refusal
	// names item 2.
	const QueryFilter::Result r = parseBytes(std::string("level\x1f" "eq\x1f" "1\x1egm\x1f" "eq\x1f" "a"), QueryLog::Notice, failing);
	EXPECT_EQ(QueryFilter::Refusal::EscapeFailed, r.refusal);
	EXPECT_EQ(2, r.item);
	EXPECT_EQ("item 2: escape_failed", r.describe());
	EXPECT_TRUE(r.where.empty());

	const QueryFilter::Result none = parseBytes(std::string("gm\x1f" "eq\x1f" "a"), QueryLog::Notice, SqlEscape());
	EXPECT_EQ(QueryFilter::Refusal::EscapeFailed, none.refusal);
}

TEST(QueryFilter, TheEscapeSeesTheWholeLikePattern)
{
	std::vector<std::string> seen;
	const SqlEscape recording = [&seen](std::string_view text, std::string& out) {
		seen.emplace_back(text);
		out = escapeLatin1(text);
		return true;
	};
	const QueryFilter::Result r = parseBytes(std::string("content\x1fhas\x1f" "a_b"), QueryLog::Notice, recording);
	ASSERT_TRUE(r.ok());
	ASSERT_EQ(1u, seen.size());
	// The percent signs and the LIKE backslash before the underscore are in place before the
	// escape runs; escaping the parts separately would give more than one call.
	EXPECT_EQ("%a\\_b%", seen[0]);
}

TEST(QueryFilter, FieldWidthBoundsTheText)
{
	// A field narrower than 256 bytes without a zero is refused; the bytes
	// after the width are never read.
	const char text[] = "level\x1f" "eq\x1f" "10";
	// The text is 11 bytes plus its zero: width 11 leaves the zero outside the field, width 12
	// takes it in.
	EXPECT_EQ(QueryFilter::Refusal::NoTerminator,
			QueryFilter::parse(text, sizeof(text) - 1, QueryLog::Notice, escapeLatin1To).refusal);
	EXPECT_TRUE(QueryFilter::parse(text, sizeof(text), QueryLog::Notice, escapeLatin1To).ok());
	EXPECT_EQ(QueryFilter::Refusal::NoTerminator,
			QueryFilter::parse(nullptr, 256, QueryLog::Notice, escapeLatin1To).refusal);

	// Only 256 bytes are looked at, whatever the width given.
	std::vector<char> wide(300, 'a');
	wide[280] = '\0';
	EXPECT_EQ(QueryFilter::Refusal::NoTerminator,
			QueryFilter::parse(wide.data(), wide.size(), QueryLog::Notice, escapeLatin1To).refusal);
}

TEST(QueryFilter, TimeRangeAndCondition)
{
	EXPECT_EQ(" `rtime` BETWEEN 1 AND 2 ", QueryFilter::timeRange(QueryLog::Sense, 1, 2));
	EXPECT_EQ(" `start_time` BETWEEN 0 AND 2147483647 ", QueryFilter::timeRange(QueryLog::Notice, 0, 2147483647u));
	// The end 0xFFFFFFFF is written as a signed 32-bit number and becomes -1, while 2147483647
	// above is the largest value that stays positive.
	EXPECT_EQ(" unix_timestamp(`rTime`) BETWEEN 5 AND -1 ", QueryFilter::timeRange(QueryLog::Guide, 5, 0xFFFFFFFFu));
	EXPECT_EQ(" `startTime` BETWEEN 1 AND 2 ", QueryFilter::condition(QueryLog::Punish, 1, 2, ""));
	EXPECT_EQ(" `informTime` BETWEEN 1 AND 2 AND (`punished` = 1)",
			QueryFilter::condition(QueryLog::ReportPunish, 1, 2, "(`punished` = 1)"));
	EXPECT_EQ(" `report_time` BETWEEN 1 AND 2 ", QueryFilter::timeRange(QueryLog::SpacePunish, 1, 2));
	EXPECT_EQ(" `time` BETWEEN 1 AND 2 ", QueryFilter::timeRange(QueryLog::ChangeName, 1, 2));
	EXPECT_EQ(" `rec_time` BETWEEN 1 AND 2 ", QueryFilter::timeRange(QueryLog::Queue, 1, 2));
}
