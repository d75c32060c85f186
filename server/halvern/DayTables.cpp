/*
 * Turns a time range into the names of the per-day log tables it touches. dayTableNames has the
 * four-argument TableNameSuffix build the date suffixes and puts the table's prefix before each;
 * the three-argument form only supplies the clock.
 */
#include "DayTables.h"

namespace
{
	const time_t MAX_SPAN = 2678400;  // 31 days

	bool dayOf(time_t t, struct tm& tv)
	{
		return localtime_r(&t, &tv) != nullptr;
	}
}

const char* dayTablePrefix(DayTable table)
{
	switch (table)
	{
		case DayTable::Sense: return "sense";
		case DayTable::Punish: return "kestroPunish";
		case DayTable::Report: return "kestroReport";
		case DayTable::SpacePunish: return "punish_space_";
	}
	// Reached only by a value outside the enumerators; a table name would then be the bare date.
	return "";
}

time_t getDayZeroTime(time_t t)
{
	struct tm tv;
	if (!dayOf(t, tv))
		return t;
	tv.tm_hour = 0;
	tv.tm_min = 0;
	tv.tm_sec = 0;
	// -1 lets mktime decide whether daylight saving holds at midnight; the flag of t may differ on
	// a changeover day.
	tv.tm_isdst = -1;
	return mktime(&tv);
}

void TableNameSuffix(std::uint32_t start, std::uint32_t end, std::vector<std::string>& list, time_t now)
{
	const time_t first = static_cast<time_t>(start);
	time_t last = static_cast<time_t>(end);
	// 1 March 10:00 plus 31 days is 1 April 10:00, so the longest range touches 32 dates.
	if (first + MAX_SPAN < last)
		last = first + MAX_SPAN;
	if (now < last)
		last = now;
	if (last < first)
		return;

	struct tm day;
	struct tm lastDay;
	if (!dayOf(first, day) || !dayOf(last, lastDay))
		return;
	// Step by calendar day, so that a daylight-saving change neither skips
	// nor repeats a day; 33 bounds the loop whatever the library does.
	for (int n = 0; n < 33; ++n)
	{
		char suffix[16];
		if (strftime(suffix, sizeof(suffix), "%Y%m%d", &day) == 0)
			return;
		list.push_back(suffix);
		if (day.tm_year == lastDay.tm_year && day.tm_yday == lastDay.tm_yday)
			return;
		// May pass the month's end: mktime turns 32 January into 1 February and refreshes tm_yday
		// for the end test.
		day.tm_mday += 1;
		day.tm_hour = 12;  // noon: never lands on a missing or doubled hour
		day.tm_min = 0;
		day.tm_sec = 0;
		day.tm_isdst = -1;
		if (mktime(&day) == static_cast<time_t>(-1))
			return;
	}
}

void TableNameSuffix(std::uint32_t start, std::uint32_t end, std::vector<std::string>& list)
{
	TableNameSuffix(start, end, list, time(nullptr));
}

std::vector<std::string> dayTableNames(DayTable table, std::uint32_t start, std::uint32_t end, time_t now)
{
	std::vector<std::string> suffixes;
	TableNameSuffix(start, end, suffixes, now);
	std::vector<std::string> names;
	names.reserve(suffixes.size());
	for (const std::string& s : suffixes)
		names.push_back(dayTablePrefix(table) + s);
	return names;
}
