/*
 * Adds an atomic offset to the system clock to give the milliseconds the time types read, and
 * turns seconds into local calendar fields with a zone offset captured once. getLocalTZ() captures
 * that offset, so the conversions here call it before using it. save_timezone() returns holding a
 * lock that restore_timezone() releases, so the two calls must be paired.
 */
#include "zTime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/time.h>

#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/strftimedateformat.h>
#include <log4cxx/helpers/timezone.h>

namespace
{
	std::atomic<long long> clockOffset{0};

	std::once_flag tzOnce;
	std::string localTZ;
	zMutex tz_lock;
	// putenv() keeps this pointer instead of copying the text, so the buffer has to outlive the
	// call.
	char tzEnv[257];
}

long zRTime::my_timezone = 0;

unsigned long long zClock::msecs()
{
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	unsigned long long ms = static_cast<unsigned long long>(tv.tv_sec) * 1000ULL
		+ static_cast<unsigned long long>(tv.tv_usec) / 1000ULL;
	// A negative offset still works: the unsigned sum wraps, so an offset of -1000 gives ms -
	// 1000.
	return ms + static_cast<unsigned long long>(clockOffset.load());
}

void zClock::forward(long long msecs) { clockOffset += msecs; }
void zClock::reset() { clockOffset = 0; }
long long zClock::offset() { return clockOffset.load(); }

const std::string& zRTime::getLocalTZ()
{
	std::call_once(tzOnce, [] {
		tzset();
		if (my_timezone == 0)
			my_timezone = ::timezone;
		char buf[64];
		snprintf(buf, sizeof(buf), "%s%ld", tzname[0], ::timezone / 3600);
		localTZ = buf;
	});
	return localTZ;
}

void zRTime::getLocalTime(struct tm& tv1, time_t timValue)
{
	getLocalTZ();
	// The offset counts seconds west, so subtracting -28800 adds eight hours. gmtime_r() then
	// splits the shifted value without looking at TZ.
	timValue -= my_timezone;
	gmtime_r(&timValue, &tv1);
}

// save_timezone takes tz_lock and restore_timezone gives it back: a pair
// across two calls, which the analysis cannot follow.
void zRTime::save_timezone(std::string& tzstr) NO_THREAD_SAFETY_ANALYSIS
{
	const std::string& tz = getLocalTZ();
	tz_lock.lock();
	tzstr = "TZ=" + tz;
}

void zRTime::restore_timezone(const std::string& tzstr) NO_THREAD_SAFETY_ANALYSIS
{
	memset(tzEnv, 0, sizeof(tzEnv));
	strncpy(tzEnv, tzstr.c_str(), sizeof(tzEnv) - 1);
	putenv(tzEnv);
	tzset();
	tz_lock.unlock();
}

std::string Ostrel::localZoneId()
{
	zRTime::getLocalTZ();
	// The id counts east as positive, hence the flip: -28800 becomes 28800 and prints as
	// GMT+08:00.
	long east = -zRTime::getTimezone();
	char sign = east < 0 ? '-' : '+';
	if (east < 0)
		east = -east;
	char buf[32];
	snprintf(buf, sizeof(buf), "GMT%c%02ld:%02ld", sign, east / 3600, (east % 3600) / 60);
	return buf;
}

zDateFormat::zDateFormat() = default;
zDateFormat::~zDateFormat() = default;

std::string& zDateFormat::format(const std::string& format, time_t t, std::string& buf)
{
	zMutex_scope_lock scope(mlock);
	auto it = mp.find(format);
	if (it == mp.end())
	{
		auto df = std::make_unique<log4cxx::helpers::StrftimeDateFormat>(format);
		df->setTimeZone(log4cxx::helpers::TimeZone::getTimeZone(Ostrel::localZoneId()));
		it = mp.emplace(format, std::move(df)).first;
	}
	log4cxx::helpers::Pool pool;
	log4cxx::LogString out;
	// log4cxx takes microseconds, so the seconds are scaled by a million.
	it->second->format(out, static_cast<log4cxx::log4cxx_time_t>(t) * 1000000, pool);
	buf.assign(out.begin(), out.end());
	return buf;
}

size_t zDateFormat::size()
{
	zMutex_scope_lock scope(mlock);
	return mp.size();
}
