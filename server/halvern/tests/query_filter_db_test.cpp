// The filter's SQL on a live latin1 connection of the test MariaDB: the pure
// escape equals the library's, every accepted case of the table runs on its
// log's table, and quoted, wildcard, GBK and injected values match what they say.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "QueryFilter.h"
#include "QueryFilterCases.h"

namespace
{
	std::string env(const char* name)
	{
		// getenv gives null for an unset variable, from which no std::string may be built; callers
		// see an empty string instead.
		const char* v = std::getenv(name);
		return v ? v : "";
	}

	// Every test has its own connection. Temporary tables belong to the connection that made them,
	// so two tests can both create BroadCastRule, and closing the connection removes it.
	class FilterDb : public ::testing::Test
	{
		protected:
			void SetUp() override
			{
				const std::string host = env("KESTRO_TEST_DB_HOST");
				ASSERT_FALSE(host.empty()) << "run under scripts/test.sh (KESTRO_TEST_DB_* not set)";
				// Stored in the member at once, since gtest runs TearDown even after a fatal
				// failure in SetUp and the handle then still has to be closed.
				db = mysql_init(nullptr);
				ASSERT_NE(db, nullptr);
				unsigned int timeout = 5;
				ASSERT_EQ(0, mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout));
				// Options count only when set before connecting. The character set decides how the
				// library escapes: under latin1 each byte is a character of its own, so 0x95 does
				// not swallow a following backslash as it would under GBK.
				ASSERT_EQ(0, mysql_options(db, MYSQL_SET_CHARSET_NAME, "latin1"));
				ASSERT_NE(mysql_real_connect(db, host.c_str(), env("KESTRO_TEST_DB_USER").c_str(),
							env("KESTRO_TEST_DB_PASSWORD").c_str(), "kestro_test",
							static_cast<unsigned>(std::atoi(env("KESTRO_TEST_DB_PORT").c_str())), nullptr, 0),
						nullptr)
					<< mysql_error(db);
				ASSERT_STREQ("latin1", mysql_character_set_name(db));
				// Escapes through the live connection, so it may be used only while db is open.
				escape = [this](std::string_view text, std::string& out) {
					// The library needs room for every byte escaped plus a terminator: "O'Neil"
					// reserves 13 bytes and uses 7. The final resize cuts the rest away.
					out.resize(text.size() * 2 + 1);
					const unsigned long n = mysql_real_escape_string(db, &out[0], text.data(),
							static_cast<unsigned long>(text.size()));
					// The library reports failure as -1 in an unsigned type.
					if (n == static_cast<unsigned long>(-1))
						return false;
					out.resize(n);
					return true;
				};
			}

			void TearDown() override
			{
				// SetUp can stop before the handle exists.
				if (db)
					mysql_close(db);
			}

			void exec(const std::string& sql)
			{
				// The length is passed along, so the statement may hold zero bytes.
				ASSERT_EQ(0, mysql_real_query(db, sql.data(), static_cast<unsigned long>(sql.size())))
					<< mysql_error(db) << "\n" << sql;
			}

			// The first column of every row, or "error: ..." when the query fails.
			std::vector<std::string> column(const std::string& sql)
			{
				std::vector<std::string> values;
				// An error comes back as a value, so that a failed comparison prints the server's
				// message instead of an empty list.
				if (mysql_real_query(db, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
					return {std::string("error: ") + mysql_error(db)};
				// Fetches the whole result at once, which leaves the connection free for the next
				// statement after the free below.
				MYSQL_RES* res = mysql_store_result(db);
				if (!res)
					return {std::string("error: ") + mysql_error(db)};
				while (MYSQL_ROW row = mysql_fetch_row(res))
					values.push_back(row[0] ? row[0] : "NULL");
				mysql_free_result(res);
				return values;
			}

			// Turns a filter into the text that follows WHERE, using the same parse and condition
			// steps as the table test.
			std::string where(QueryLog log, const std::string& filter)
			{
				// The parser is given the whole fixed-size field, so the filter has to fit into it
				// and the rest stays zero.
				char field[QueryFilter::CONDITION_SIZE] = {};
				std::memcpy(field, filter.data(), filter.size());
				const QueryFilter::Result r = QueryFilter::parse(field, sizeof(field), log, escape);
				EXPECT_TRUE(r.ok()) << r.describe();
				// The range from 0 to 2147483647, the largest signed 32-bit value, is wide enough
				// not to exclude rows by time, such as those with a start_time of 5.
				return QueryFilter::condition(log, 0, 2147483647u, r.where);
			}

			// The parts of one condition are parted by 0x1f; several conditions are joined by
			// 0x1e, as in the last filter of this file.
			std::string item(const char* field, const char* op, const std::string& value)
			{
				return std::string(field) + '\x1f' + op + '\x1f' + value;
			}

			MYSQL* db = nullptr;  // owned, closed in TearDown
			SqlEscape escape;
	};

	// The names have to match the temporary tables created in the test below; logs kept by day use
	// one fixed day.
	const char* tableOf(QueryLog log)
	{
		switch (log)
		{
			case QueryLog::Notice: return "BroadCastRule";
			case QueryLog::Punish: return "kestroPunish20240101";
			case QueryLog::Sense: return "sense20240101";
			case QueryLog::ReportPunish: return "kestroReport20240101";
			case QueryLog::SpacePunish: return "punish_space_20240101";
			case QueryLog::Guide: return "GuideRLog";
			case QueryLog::ChangeName: return "LOGKESTROSETNAME";
			case QueryLog::Queue: return "QUEUE";
		}
		return "";
	}
}

TEST_F(FilterDb, PureEscapeEqualsTheLibraryOnLatin1)
{
	std::string every;
	// An int counter, because an eight-bit one would wrap to 0 before reaching 256 and never end
	// the loop.
	for (int b = 0; b < 256; ++b)
		every += static_cast<char>(b);
	// 0x95 with a backslash is one GBK character, and 0xbf looks like the first byte of one. On
	// latin1 the backslash or quote behind them must still be escaped by itself.
	const std::vector<std::string> texts = {
		every, "\x95\\", "\x95\\'", "\xbf'", "O'Neil", "' OR 1=1 --", "a\\b\"c", std::string("\0z", 2),
	};
	for (const std::string& t : texts)
	{
		std::string library;
		ASSERT_TRUE(escape(t, library));
		EXPECT_EQ(library, escapeLatin1(t));
	}
}

TEST_F(FilterDb, EveryAcceptedCaseRunsOnItsTable)
{
	// Shared by the punish and report tables. The names and the reason are utf8 while chatContent
	// takes the table's latin1, so one query can meet both character sets.
	const char* punishColumns =
		"`username` varchar(32) CHARACTER SET utf8 NOT NULL, `country` varchar(32) CHARACTER SET utf8 DEFAULT NULL, "
		"`server` varchar(32) CHARACTER SET utf8 DEFAULT NULL, `gm` varchar(32) CHARACTER SET utf8 DEFAULT NULL, "
		"`reason` varchar(128) CHARACTER SET utf8 DEFAULT NULL, `operation` int(10) DEFAULT NULL, "
		"`startTime` bigint(20) DEFAULT NULL, `delay` bigint(20) DEFAULT NULL, `chatTime` bigint(20) DEFAULT NULL, "
		"`chatContent` varchar(256) DEFAULT NULL";
	// A temporary table hides a permanent one of the same name on this connection, so the queries
	// run on the empty tables made here.
	exec("CREATE TEMPORARY TABLE `BroadCastRule` (`zone` INT UNSIGNED, `country` INT, `content` VARCHAR(256), "
			"`time` INT, `interval` INT, `GM` VARCHAR(32), `id` INT, `mapID` INT, `start_time` INT, `stop_time` INT, "
			"`level` INT, `optime` INT, `IsValid` TINYINT, `priority` INT, `color` INT, `rmer` VARCHAR(32), "
			"`rm_time` INT) DEFAULT CHARSET = latin1");
	exec(std::string("CREATE TEMPORARY TABLE `kestroPunish20240101` (") + punishColumns +
			") ENGINE = InnoDB DEFAULT CHARSET = latin1");
	exec(std::string("CREATE TEMPORARY TABLE `kestroReport20240101` (") + punishColumns +
			", `informer` VARCHAR(32), `informTime` INT UNSIGNED, `punished` TINYINT) DEFAULT CHARSET = latin1");
	exec("CREATE TEMPORARY TABLE `sense20240101` (`id` bigint unsigned NOT NULL auto_increment, "
			"`gm` varchar(32) DEFAULT NULL, `username` varchar(32) DEFAULT NULL, `servername` VARCHAR(32) DEFAULT NULL, "
			"`channel` VARCHAR(32) DEFAULT NULL, `country` VARCHAR(32) DEFAULT NULL, `content` VARCHAR(256) DEFAULT NULL, "
			"`type` tinyint NOT NULL default '0', `rtime` bigint(20) default '0', PRIMARY KEY (`id`), KEY `s_index` (`rtime`)) "
			"ENGINE=MYISAM");
	exec("CREATE TEMPORARY TABLE `punish_space_20240101` (`id` int(11) NOT NULL auto_increment, "
			"`game` int(10) unsigned NOT NULL default '0', `zone` int(10) unsigned NOT NULL default '0', "
			"`id_form` int default '0', `user_uid` int(11) NOT NULL default '0', `user_name` char(32) default NULL, "
			"`user_country` char(32) default NULL, `gm_name` char(32) default NULL, `player_uid` int(11) NOT NULL default '0', "
			"`player_name` char(32) default NULL, `player_country` char(32) default NULL, "
			"`punish_time` bigint(20) unsigned default '0', `deal_time` bigint(20) unsigned default '0', "
			"`type` int NOT NULL default '-1', `length` int(10) default NULL, `is_deal` int default '0', "
			"`punish_type` int default '-1', `report_time` bigint(20) unsigned default '0', `contents` blob NOT NULL, "
			"PRIMARY KEY (`id`)) ENGINE=MYISAM");
	exec("CREATE TEMPORARY TABLE `GuideRLog` (`ZONE` INT UNSIGNED, `country` INT, `mapID` INT, `rTime` DATETIME, "
			"`content` VARCHAR(256), `gmName` VARCHAR(32), `userName` VARCHAR(32), `opFlag` SMALLINT, `chatFlag` SMALLINT) "
			"DEFAULT CHARSET = latin1");
	exec("CREATE TEMPORARY TABLE `LOGKESTROSETNAME` (`ZONE` INT UNSIGNED, `charID` INT UNSIGNED, `time` INT, "
			"`state` SMALLINT, `GM` VARCHAR(32), `cmd` VARCHAR(64), `content` VARCHAR(256)) DEFAULT CHARSET = latin1");
	exec("CREATE TEMPORARY TABLE `QUEUE` (`zone` INT UNSIGNED, `accid` INT UNSIGNED, `user_name` VARCHAR(32), "
			"`country_name` VARCHAR(32), `type` TINYINT, `message` VARCHAR(256), `gm_name` VARCHAR(32), "
			"`queue_id` INT UNSIGNED, `rec_time` INT UNSIGNED, `reply_time` INT UNSIGNED, `state` INT, `group_id` INT) "
			"DEFAULT CHARSET = latin1");

	std::vector<QueryFilterCase> cases;
	std::string error;
	ASSERT_TRUE(readQueryFilterCases(QUERY_FILTER_CASES, cases, error)) << error;
	int ran = 0;
	for (const QueryFilterCase& c : cases)
	{
		// A refused condition yields no SQL to run.
		if (c.refused)
			continue;
		SCOPED_TRACE("case " + c.id);
		char field[QueryFilter::CONDITION_SIZE] = {};
		// A condition longer than the field is cut at its size.
		std::memcpy(field, c.condition.data(), std::min(c.condition.size(), sizeof(field)));
		const QueryFilter::Result r = QueryFilter::parse(field, sizeof(field), c.log, escape);
		ASSERT_TRUE(r.ok()) << r.describe();
		const std::string sql = std::string("SELECT COUNT(*) FROM `") + tableOf(c.log) + "` WHERE" +
			QueryFilter::condition(c.log, 0, 2147483647u, r.where);
		const std::vector<std::string> count = column(sql);
		ASSERT_EQ(1u, count.size()) << sql;
		// The tables are empty, so "0" shows only that the statement is valid and its columns
		// exist. A failed query also gives one value, its error text, and is caught here.
		EXPECT_EQ("0", count[0]) << sql;
		++ran;
	}
	// Without this the test would pass if the case file held no accepted case.
	EXPECT_GT(ran, 0);
}

TEST_F(FilterDb, ValuesMatchOnlyWhatTheySay)
{
	exec("CREATE TEMPORARY TABLE `BroadCastRule` (`id` INT, `content` VARCHAR(256), `GM` VARCHAR(32), "
			"`start_time` INT) DEFAULT CHARSET = latin1");
	// The id of a row is its position counted from 1, which is what the expected lists below refer
	// to: "O'Neil" is 1 and "x' OR 1=1 --" is 9.
	const std::vector<std::string> contents = {
		"O'Neil", "O Neil", "50%_off sale", "50% off", "50x_off", "\x95\\", "a\\b", "ab", "x' OR 1=1 --",
	};
	for (size_t i = 0; i < contents.size(); ++i)
	{
		std::string escaped;
		ASSERT_TRUE(escape(contents[i], escaped));
		exec("INSERT INTO `BroadCastRule` VALUES (" + std::to_string(i + 1) + ", '" + escaped + "', 'gm', 5)");
	}
	// Gives the matching ids as one text in ascending order; an SQL error appears in it as its
	// message.
	auto ids = [this](const std::string& filter) {
		std::vector<std::string> found = column("SELECT `id` FROM `BroadCastRule` WHERE" +
				where(QueryLog::Notice, filter) + " ORDER BY `id`");
		std::string joined;
		for (const std::string& f : found)
			joined += (joined.empty() ? "" : ",") + f;
		return joined;
	};
	EXPECT_EQ("1", ids(item("content", "eq", "O'Neil")));
	EXPECT_EQ("2,3,4,5,6,7,8,9", ids(item("content", "ne", "O'Neil")));
	// Percent sign and underscore stand for themselves. As wildcards they would also match rows 4,
	// "50% off", and 5, "50x_off".
	EXPECT_EQ("3", ids(item("content", "has", "50%_off")));
	EXPECT_EQ("3,4", ids(item("content", "has", "50%")));
	EXPECT_EQ("6", ids(item("content", "eq", "\x95\\")));
	EXPECT_EQ("6", ids(item("content", "has", "\x95\\")));
	// The backslash has to survive both the string literal and LIKE, where a single one before b
	// would match "ab", row 8, instead.
	EXPECT_EQ("7", ids(item("content", "has", "a\\b")));
	EXPECT_EQ("", ids(item("content", "eq", "' OR 1=1 --")));
	// The same text as in the line before is found as plain content of row 9, the only row that
	// holds it.
	EXPECT_EQ("9", ids(item("content", "has", "' OR 1=1 --")));
	EXPECT_EQ("", ids(item("gm", "eq", "gm' OR '1'='1")));
	// Two conditions joined by 0x1e must both hold; each of them is true for all nine rows.
	EXPECT_EQ("1,2,3,4,5,6,7,8,9", ids(item("gm", "eq", "gm") + '\x1e' + item("id", "in", "1,2,3,4,5,6,7,8,9")));
	// All rows are still there, so none of the filters did more than select.
	EXPECT_EQ(std::vector<std::string>{"9"}, column("SELECT COUNT(*) FROM `BroadCastRule`"));
}
