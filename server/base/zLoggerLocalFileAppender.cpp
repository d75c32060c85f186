/*
 * Writes log events to a dated file and moves to a new one when the period changes.
 * activateOptions derives the period from the date pattern, moves a leftover plain file aside,
 * opens the dated file and links the plain name to it. From then on append compares the clock with
 * nextCheck; once that is reached, my_rollOver builds the name for the current time and switches
 * if it differs from scheduledFilename. A clash over the leftover file ends the process, while
 * failures to open, link or write are reported and logging goes on.
 */
#include "zLoggerLocalFileAppender.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <log4cxx/helpers/loglog.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/strftimedateformat.h>
#include <log4cxx/layout.h>
#include <log4cxx/spi/errorhandler.h>

#include "zTime.h"

using log4cxx::helpers::LogLog;
using Appender = Ostrel::log4::zLoggerLocalFileAppender;

// log4cxx's class object (its registration by name is not needed).
const ::log4cxx::helpers::Class& Appender::getClass() const { return getStaticClass(); }
const ::log4cxx::helpers::Class& Appender::getStaticClass()
{
	static ClazzzLoggerLocalFileAppender theClass;
	return theClass;
}
const ::log4cxx::helpers::ClassRegistration& Appender::registerClass()
{
	static ::log4cxx::helpers::ClassRegistration classReg(Appender::getStaticClass);
	return classReg;
}

log4cxx::helpers::TimeZonePtr Appender::tz;

namespace
{
	const char* const ABORT_LINE = "程序异常退出。";

	bool isRegular(const std::string& name, struct stat* st = nullptr)
	{
		struct stat s;
		// lstat does not follow links. With stat, the link left by the last run would count as a
		// plain file and be moved aside.
		if (lstat(name.c_str(), &s) != 0)
			return false;
		if (st)
			*st = s;
		return S_ISREG(s.st_mode);
	}

	// A start-up conflict's lines: written as they are (UTF-8), since the
	// library's diagnostics re-encode by the locale and may lose them.
	void startupError(const std::string& text)
	{
		std::string line = "log4cxx: " + text + "\n";
		const char* p = line.data();
		size_t left = line.size();
		while (left > 0)
		{
			ssize_t w = ::write(STDERR_FILENO, p, left);
			if (w < 0 && errno == EINTR)
				continue;
			if (w <= 0)
				return;
			p += w;
			left -= static_cast<size_t>(w);
		}
	}

	bool exists(const std::string& name)
	{
		struct stat s;
		return lstat(name.c_str(), &s) == 0;
	}
}

Appender::zLoggerLocalFileAppender() = default;

Appender::~zLoggerLocalFileAppender()
{
	if (fd >= 0)
		::close(fd);
}

void Appender::setMyFile(const std::string& file)
{
	const char* ws = " \t\r\n\f\v";
	size_t b = file.find_first_not_of(ws);
	if (b == std::string::npos)
	{
		// A blank name becomes empty, and activateOptions then stops with a warning.
		my_fileName.clear();
		return;
	}
	size_t e = file.find_last_not_of(ws);
	// " a.log " has b = 1 and e = 5, which gives 5 characters.
	my_fileName = file.substr(b, e - b + 1);
}

void Appender::setTimeZone(const std::string& id)
{
	std::string tzstr;
	zRTime::save_timezone(tzstr);
	// The local TZ text maps to the same fixed offset in log4cxx's terms.
	std::string zoneId = id == zRTime::getLocalTZ() ? Ostrel::localZoneId() : id;
	tz = log4cxx::helpers::TimeZone::getTimeZone(zoneId);
	zRTime::restore_timezone(tzstr);
}

std::string Appender::formatDate(unsigned long long msecs)
{
	log4cxx::LogString out;
	log4cxx::helpers::Pool pool;
	// log4cxx counts time in microseconds.
	dateFormat->format(out, static_cast<log4cxx::log4cxx_time_t>(msecs) * 1000, pool);
	return std::string(out.begin(), out.end());
}

unsigned long long Appender::nextCheckAfter(unsigned long long msecs) const
{
	// Period boundaries in the fixed local zone.
	long long shift = -static_cast<long long>(zRTime::getTimezone()) * 1000;
	// Example at UTC+8 with a daily period: msecs 60000000 is 88800000 local, the next multiple of
	// 86400000 is 172800000, and minus the shift of 28800000 that is 144000000, local midnight. A
	// time exactly on a boundary yields the following one.
	long long local = static_cast<long long>(msecs) + shift;
	long long next = (local / static_cast<long long>(period) + 1) * static_cast<long long>(period);
	return static_cast<unsigned long long>(next - shift);
}

// Reads errno, so call it before anything else can change it. Without a handler, that text and
// code are left out.
void Appender::reportError(const std::string& message, int code)
{
	auto handler = getErrorHandler();
	if (handler)
		handler->error(message, std::runtime_error(strerror(errno)), code);
	else
		LogLog::error(message);
}

bool Appender::openFile(const std::string& name)
{
	// O_APPEND lets a restart within the same hour continue its file. The old descriptor is closed
	// after the new one is open, so a failure here leaves fd as it was.
	int nfd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (nfd < 0)
		return false;
	if (fd >= 0)
		::close(fd);
	fd = nfd;
	return true;
}

bool Appender::relink(const std::string& target)
{
	// symlink fails on an existing name, so the old link goes first; having none (ENOENT) is fine.
	if (unlink(my_fileName.c_str()) != 0 && errno != ENOENT)
		return false;
	return symlink(target.c_str(), my_fileName.c_str()) == 0;
}

void Appender::activateOptions(log4cxx::helpers::Pool& /*pool*/)
{
	if (!tz)
		tz = log4cxx::helpers::TimeZone::getTimeZone(Ostrel::localZoneId());

	if (datePattern.empty())
	{
		LogLog::error("DatePattern options are not set for appender [" + getName() + "].");
		return;
	}

	// The finest unit wins, so minutes are tested before hours. Case matters: ".%y%m%d-%H" holds
	// %m, the month, not %M, and gives 3600000.
	if (datePattern.find("%M") != std::string::npos)
	{
		period = 60000;
		LogLog::debug("Appender [" + getName() + "] to be rolled every minute.");
	}
	else if (datePattern.find("%H") != std::string::npos || datePattern.find("%I") != std::string::npos)
	{
		period = 3600000;
		LogLog::debug("Appender [" + getName() + "] to be rolled at the top of every hour.");
	}
	else
	{
		period = 86400000;
		LogLog::debug("Appender [" + getName() + "] to be rolled at midnight.");
	}

	now = zClock::msecs();
	// Already past, so the first event goes through my_rollOver and sets the real boundary.
	nextCheck = now - 1;
	auto df = std::make_unique<log4cxx::helpers::StrftimeDateFormat>(datePattern);
	df->setTimeZone(tz);
	dateFormat = std::move(df);

	if (my_fileName.empty())
	{
		LogLog::warn("File option not set for appender [" + getName() + "].");
		LogLog::warn("Are you using FileAppender instead of ConsoleAppender?");
		return;
	}

	scheduledFilename = my_fileName + formatDate(now);

	struct stat st;
	if (isRegular(my_fileName, &st))
	{
		// Named by its last write: a file last changed at 09:20 gets the suffix of hour 09.
		std::string newName = my_fileName
			+ formatDate(static_cast<unsigned long long>(st.st_mtime) * 1000ULL);
		// An existing log is not overwritten; the process stops so that the two can be sorted out
		// by hand.
		if (isRegular(newName))
		{
			startupError(my_fileName + "不是符号连接，必须重新命名为" + newName
					+ "，但是新文件已经存在并且为普通文件，为了避免日志遗漏，请将新文件名重新命名为其他文件，或者对两个文件的内容进行拼接。");
			startupError(ABORT_LINE);
			exit(EXIT_FAILURE);
		}
		if (exists(newName))
			unlink(newName.c_str());
		if (rename(my_fileName.c_str(), newName.c_str()) == 0)
			LogLog::debug(my_fileName + " -> " + newName);
		else
		{
			startupError("Failed to rename [" + my_fileName + "] to [" + newName + "].");
			startupError(ABORT_LINE);
			exit(EXIT_FAILURE);
		}
	}

	if (!openFile(scheduledFilename) || !relink(scheduledFilename))
		reportError("Unable to open file: " + scheduledFilename,
				log4cxx::spi::ErrorCode::FILE_OPEN_FAILURE);
}

void Appender::close()
{
	if (fd >= 0)
	{
		::close(fd);
		// Keeps the destructor from closing the same number twice.
		fd = -1;
	}
}

void Appender::append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool)
{
	subAppend(event, pool);
}

void Appender::subAppend(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool)
{
	// Still null when activation has not run or found no date pattern.
	if (!dateFormat)
		return;
	unsigned long long n = zClock::msecs();
	if (n >= nextCheck)
	{
		now = n;
		// Set before the attempt, so a failed roll-over is not repeated for each event but waits
		// for the next boundary.
		nextCheck = nextCheckAfter(n);
		try
		{
			my_rollOver();
		}
		catch (const std::exception& e)
		{
			LogLog::error("my_rollOver() failed.", e);
		}
	}

	// After a failed roll-over, events are dropped here until a later one opens a file.
	if (fd < 0)
		return;
	log4cxx::LogString line;
	getLayout()->format(line, event, pool);
	const char* p = line.data();
	size_t left = line.size();
	while (left > 0)
	{
		ssize_t w = ::write(fd, p, left);
		if (w < 0)
		{
			if (errno == EINTR)
				continue;
			reportError("Failed to write [" + scheduledFilename + "].",
					log4cxx::spi::ErrorCode::WRITE_FAILURE);
			return;
		}
		p += w;
		left -= static_cast<size_t>(w);
	}
}

void Appender::my_rollOver()
{
	if (datePattern.empty())
	{
		getErrorHandler()->error("Missing DatePattern option in my_rollOver().");
		return;
	}
	std::string dated = my_fileName + formatDate(now);
	// The usual case for the first event after activation.
	if (dated == scheduledFilename)
		return;
	// Closed before the open: if that fails, fd stays -1 and no event lands in the previous
	// period's file.
	close();
	if (!openFile(dated))
		reportError("setFile(" + dated + ", false) call failed.", log4cxx::spi::ErrorCode::FILE_OPEN_FAILURE);
	else if (!relink(dated))
		reportError("Unable to link " + my_fileName + " to " + dated, log4cxx::spi::ErrorCode::FILE_OPEN_FAILURE);
	scheduledFilename = dated;
}
