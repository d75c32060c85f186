#ifndef HALVERN_DAYTABLES_H
#define HALVERN_DAYTABLES_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The logs kept in one table per day, and the days of a query's range.
// Table names are only ever a fixed prefix and a local date "%Y%m%d".
// Pure functions over the process's local time zone; any thread may call them.

enum class DayTable
{
	Sense,        // "sense" + day
	Punish,       // "kestroPunish" + day
	Report,       // "kestroReport" + day
	SpacePunish,  // "punish_space_" + day
};

// The fixed prefix of a day table.
const char* dayTablePrefix(DayTable table);

// Local midnight of the day of t.
time_t getDayZeroTime(time_t t);

// Appends to `list`, in day order, the "%Y%m%d" suffix of every local day
// from the day of `start` to the day of the smallest of `end`, `start` + 31
// days and `now`, both included: at most 32 days. An end before the start,
// or a start after `now`, gives no day.
void TableNameSuffix(std::uint32_t start, std::uint32_t end, std::vector<std::string>& list, time_t now);

// The same, with the current time.
void TableNameSuffix(std::uint32_t start, std::uint32_t end, std::vector<std::string>& list);

// The full table names of a range: prefix + suffix for every day of it.
std::vector<std::string> dayTableNames(DayTable table, std::uint32_t start, std::uint32_t end, time_t now);

#endif
