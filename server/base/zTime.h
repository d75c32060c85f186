#ifndef OSTREL_ZTIME_H
#define OSTREL_ZTIME_H

#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "zMutex.h"
#include "zNoncopyable.h"
#include "zSingleton.h"

namespace log4cxx { namespace helpers { class DateFormat; } }

// The one clock every zRTime, zTime and Timer reads: the system time plus an
// offset that only tests move. Any thread may read it.
class zClock
{
	public:
		// Milliseconds since the epoch, offset included.
		static unsigned long long msecs();
		// Seconds since the epoch, offset included.
		static time_t secs() { return static_cast<time_t>(msecs() / 1000); }

		// Tests: move the clock forward (or back with a negative value).
		static void forward(long long msecs);
		// Tests: back to the system time.
		static void reset();
		static long long offset();
};

// A millisecond real-time value. Plain value, owned by one thread.
class zRTime
{
	public:
		explicit zRTime(int delay = 0) { nowByDelay(delay); }

		static unsigned long long _now() { return zClock::msecs(); }
		void now() { _msecs = _now(); }
		void nowByDelay(int delay) { _msecs = _now() + static_cast<long long>(delay); }
		// A negative delay moves the time back.
		void addDelay(int delay) { _msecs += static_cast<long long>(delay); }

		unsigned long long msecs() const { return _msecs; }
		unsigned long long sec() const { return _msecs / 1000; }

		bool operator<(const zRTime& rt) const { return _msecs < rt._msecs; }
		bool operator<=(const zRTime& rt) const { return _msecs <= rt._msecs; }

		// Milliseconds from this time to rt; 0 when rt is not later.
		unsigned long long elapse(const zRTime& rt) const
		{
			return rt._msecs > _msecs ? rt._msecs - _msecs : 0;
		}

		// The local zone as a TZ text ("CST-8"), computed once on the first
		// call (the main thread, before workers start) and cached.
		static const std::string& getLocalTZ();
		// Local offset in seconds west of UTC (-28800 for UTC+8); set by the
		// first getLocalTZ().
		static long getTimezone() { return my_timezone; }
		// Broken-down local time of timValue at the fixed local offset.
		static void getLocalTime(struct tm& tv1, time_t timValue);

		// Bracket around library calls that change TZ: save locks the
		// process's time-zone lock, restore puts the local TZ back and unlocks.
		// Same thread; no nesting.
		static void save_timezone(std::string& tzstr);
		static void restore_timezone(const std::string& tzstr);

	private:
		unsigned long long _msecs = 0;
		static long my_timezone;
};

// Calendar time in seconds with its local broken-down time.
class zTime
{
	public:
		zTime() { now(); }
		zTime(const zTime& rt) : secs(rt.secs) { zRTime::getLocalTime(tv, secs); }
		zTime& operator=(const zTime& rt)
		{
			secs = rt.secs;
			zRTime::getLocalTime(tv, secs);
			return *this;
		}

		void now()
		{
			secs = zClock::secs();
			zRTime::getLocalTime(tv, secs);
		}

		time_t sec() const { return secs; }
		const struct tm& getTm() const { return tv; }
		int getYear() const { return tv.tm_year + 1900; }
		int getMonth() const { return tv.tm_mon + 1; }
		int getMDay() const { return tv.tm_mday; }
		int getHour() const { return tv.tm_hour; }
		int getMin() const { return tv.tm_min; }
		int getSec() const { return tv.tm_sec; }

		// Seconds from this time to rt; 0 when rt is not later.
		time_t elapse(const zTime& rt) const { return rt.secs > secs ? rt.secs - secs : 0; }
		// Seconds from this time to now; negative when this lies ahead.
		time_t elapse() const { return zClock::secs() - secs; }

	private:
		time_t secs = 0;
		struct tm tv {};
};

// Interval test for periodic loops: true once per interval.
class Timer
{
	public:
		explicit Timer(int how_long) : _long(how_long * 1000), _timer() {}

		// True when due; the next due moment counts from this test.
		bool operator()(const zRTime& current)
		{
			if (_timer <= current)
			{
				_timer = current;
				_timer.addDelay(_long);
				return true;
			}
			return false;
		}

	private:
		int _long;
		zRTime _timer;
};

// Formats a Unix time by a strftime-style pattern in the fixed local zone.
// One formatter per pattern is cached; any thread may call format().
// Formatters use a fixed-offset zone, so making one never changes TZ.
class zDateFormat : public zNoncopyable
{
	public:
		zDateFormat();
		~zDateFormat();

		std::string& format(const std::string& format, time_t t, std::string& buf);
		// Number of cached formatters.
		size_t size();

	private:
		zMutex mlock;
		std::map<std::string, std::unique_ptr<log4cxx::helpers::DateFormat>> mp;
};

namespace Ostrel
{
	// log4cxx time-zone id of the fixed local offset ("GMT+08:00").
	std::string localZoneId();
}

#endif
