// Day tables of a query's range, in a fixed local zone (UTC+8, no daylight saving).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "DayTables.h"

namespace
{
	class DayTables : public ::testing::Test
	{
		protected:
			void SetUp() override
			{
				const char* tz = std::getenv("TZ");
				hadTz = tz != nullptr;
				if (hadTz)
					oldTz = tz;
				setenv("TZ", "CST-8", 1);
				tzset();
			}

			void TearDown() override
			{
				if (hadTz)
					setenv("TZ", oldTz.c_str(), 1);
				else
					unsetenv("TZ");
				tzset();
			}

			// Local time of UTC+8 as Unix seconds.
			static time_t local(int year, int month, int day, int hour, int minute)
			{
				struct tm tv = {};
				tv.tm_year = year - 1900;
				tv.tm_mon = month - 1;
				tv.tm_mday = day;
				tv.tm_hour = hour;
				tv.tm_min = minute;
				tv.tm_isdst = -1;
				return mktime(&tv);
			}

			static std::vector<std::string> suffixes(time_t start, time_t end, time_t now)
			{
				std::vector<std::string> list;
				TableNameSuffix(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), list, now);
				return list;
			}

			bool hadTz = false;
			std::string oldTz;
	};
}

TEST_F(DayTables, DayZeroIsLocalMidnight)
{
	EXPECT_EQ(local(2024, 3, 5, 0, 0), getDayZeroTime(local(2024, 3, 5, 23, 59)));
	EXPECT_EQ(local(2024, 3, 5, 0, 0), getDayZeroTime(local(2024, 3, 5, 0, 0)));
	// 16:00 UTC is already the next local day.
	EXPECT_EQ(local(2024, 3, 7, 0, 0), getDayZeroTime(1709744400 /* 2024-03-06 17:00 UTC */));
}

TEST_F(DayTables, ElevenPmToOneAmTwoDaysLaterIsThreeDays)
{
	const time_t now = local(2024, 6, 1, 0, 0);
	EXPECT_EQ((std::vector<std::string>{"20240228", "20240229", "20240301"}),
			suffixes(local(2024, 2, 28, 23, 0), local(2024, 3, 1, 1, 0), now));
}

TEST_F(DayTables, FortyDaysGiveThirtyTwo)
{
	const time_t start = local(2023, 12, 20, 10, 0);
	const std::vector<std::string> days = suffixes(start, start + 40 * 86400, local(2025, 1, 1, 0, 0));
	ASSERT_EQ(32u, days.size());
	EXPECT_EQ("20231220", days.front());
	EXPECT_EQ("20240120", days.back());  // start + 31 days, across the year's end
}

TEST_F(DayTables, RangeStopsAtNowAndRefusesBackwardsAndFuture)
{
	const time_t now = local(2024, 3, 10, 12, 0);
	EXPECT_EQ((std::vector<std::string>{"20240309", "20240310"}),
			suffixes(local(2024, 3, 9, 8, 0), local(2024, 3, 20, 0, 0), now));
	EXPECT_TRUE(suffixes(local(2024, 3, 9, 8, 0), local(2024, 3, 8, 0, 0), now).empty());
	EXPECT_TRUE(suffixes(now + 60, now + 86400, now).empty());
	EXPECT_EQ((std::vector<std::string>{"20240310"}), suffixes(now, now, now));
}

TEST_F(DayTables, TheWholeRangeOfTheCommandIsBounded)
{
	// The client's widest range: 0 to 2147483647.
	const std::vector<std::string> days = suffixes(0, 2147483647, local(2024, 3, 10, 12, 0));
	ASSERT_EQ(32u, days.size());
	EXPECT_EQ("19700101", days.front());
	EXPECT_EQ("19700201", days.back());
}

TEST_F(DayTables, NamesAreFixedPrefixesAndDates)
{
	const time_t day = local(2024, 3, 9, 8, 0);
	const time_t now = local(2024, 3, 10, 12, 0);
	EXPECT_EQ((std::vector<std::string>{"sense20240309", "sense20240310"}),
			dayTableNames(DayTable::Sense, day, now, now));
	EXPECT_EQ((std::vector<std::string>{"kestroPunish20240309"}), dayTableNames(DayTable::Punish, day, day, now));
	EXPECT_EQ((std::vector<std::string>{"kestroReport20240309"}), dayTableNames(DayTable::Report, day, day, now));
	EXPECT_EQ((std::vector<std::string>{"punish_space_20240309"}),
			dayTableNames(DayTable::SpacePunish, day, day, now));
}

TEST_F(DayTables, DaylightSavingNeitherSkipsNorRepeatsADay)
{
	// A zone with a 23-hour and a 25-hour day.
	setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
	tzset();
	const time_t now = local(2025, 1, 1, 0, 0);
	EXPECT_EQ((std::vector<std::string>{"20240309", "20240310", "20240311", "20240312"}),
			suffixes(local(2024, 3, 9, 0, 30), local(2024, 3, 12, 0, 30), now));
	EXPECT_EQ((std::vector<std::string>{"20241102", "20241103", "20241104", "20241105"}),
			suffixes(local(2024, 11, 2, 0, 0), local(2024, 11, 5, 0, 0), now));
}
