/*
 * Turns printf-style calls into log4cxx events. The level methods, log and forceLog all end in
 * write, which drops a message below the threshold before taking the lock, then formats, escapes,
 * perhaps keeps and forwards it under msgMut. The lock guards the two text buffers shared by all
 * callers. threshold mirrors the level of the log4cxx logger, so setLevel changes both. Outputs
 * are appenders found again by name: a fixed one for the console, a prefix plus the path for a
 * local file.
 */
#include "zLogger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <log4cxx/helpers/pool.h>
#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/spi/location/locationinfo.h>

#include "zLoggerConsoleAppender.h"
#include "zLoggerLocalFileAppender.h"
#include "zString.h"
#include "zTime.h"

using log4cxx::Level;
using log4cxx::LevelPtr;

// These four share their integers with built-in levels: ALARM with ERROR, IFFY with WARN, TRACE
// with INFO, GBUG with DEBUG. Filtering compares integers, so a threshold of ERROR lets ALARM
// through and the other way round. TRACE thus ranks above DEBUG, unlike log4cxx's own.
const LevelPtr zLogger::LEVELALARM = std::make_shared<Level>(40000, LOG4CXX_STR("ALARM"), 3);
const LevelPtr zLogger::LEVELIFFY = std::make_shared<Level>(30000, LOG4CXX_STR("IFFY"), 3);
const LevelPtr zLogger::LEVELTRACE = std::make_shared<Level>(20000, LOG4CXX_STR("TRACE"), 3);
const LevelPtr zLogger::LEVELGBUG = std::make_shared<Level>(10000, LOG4CXX_STR("GBUG"), 3);

namespace
{
	// These must stay below the LEVEL constants: objects in one file are initialised in order of
	// definition, and a wrapper built earlier would copy a null level.
	const zLogger::zLevel offLevel(Level::getOff());
	const zLogger::zLevel fatalLevel(Level::getFatal());
	const zLogger::zLevel alarmLevel(zLogger::LEVELALARM);
	const zLogger::zLevel errorLevel(Level::getError());
	const zLogger::zLevel iffyLevel(zLogger::LEVELIFFY);
	const zLogger::zLevel warnLevel(Level::getWarn());
	const zLogger::zLevel traceLevel(zLogger::LEVELTRACE);
	const zLogger::zLevel infoLevel(Level::getInfo());
	const zLogger::zLevel gbugLevel(zLogger::LEVELGBUG);
	const zLogger::zLevel debugLevel(Level::getDebug());
	const zLogger::zLevel allLevel(Level::getAll());

	const struct
	{
		const char* name;
		const zLogger::zLevel* level;
	} levelNames[] = {
		{"off", &offLevel},     {"fatal", &fatalLevel}, {"alarm", &alarmLevel},
		{"error", &errorLevel}, {"iffy", &iffyLevel},   {"warn", &warnLevel},
		{"trace", &traceLevel}, {"info", &infoLevel},   {"gbug", &gbugLevel},
		{"debug", &debugLevel}, {"all", &allLevel},
	};

	const char* const CONSOLE = "console";
	const char* const LOCALFILE = "localfile:";

	// The layout with the date in the fixed local zone.
	std::shared_ptr<log4cxx::PatternLayout> makeLayout()
	{
		// Same text as PATTERN, plus the second brace pair of %d, which names the zone.
		std::string pattern = "%d{%y%m%d-%H:%M:%S }{" + Ostrel::localZoneId() + "}%c %5p: %m%n";
		auto layout = std::make_shared<log4cxx::PatternLayout>(pattern);
		log4cxx::helpers::Pool pool;
		layout->activateOptions(pool);
		return layout;
	}
}

const zLogger::zLevel* const zLogger::OFF = &offLevel;
const zLogger::zLevel* const zLogger::FATAL = &fatalLevel;
const zLogger::zLevel* const zLogger::ALARM = &alarmLevel;
const zLogger::zLevel* const zLogger::ERROR = &errorLevel;
const zLogger::zLevel* const zLogger::IFFY = &iffyLevel;
const zLogger::zLevel* const zLogger::WARN = &warnLevel;
const zLogger::zLevel* const zLogger::TRACE = &traceLevel;
const zLogger::zLevel* const zLogger::INFO = &infoLevel;
const zLogger::zLevel* const zLogger::GBUG = &gbugLevel;
const zLogger::zLevel* const zLogger::DEBUG = &debugLevel;
const zLogger::zLevel* const zLogger::ALL = &allLevel;

const char* const zLogger::PATTERN = "%d{%y%m%d-%H:%M:%S }%c %5p: %m%n";

zLogger::zLogger(const std::string& name) : name(name), keeping(false), threshold(Level::getDebug()->toInt())
{
	memset(message, 0, sizeof(message));
	memset(shown, 0, sizeof(shown));
	// The zone is fixed before any worker thread starts.
	zRTime::getLocalTZ();
	// log4cxx hands out one logger per name, so a second zLogger of the same name works on the
	// same outputs and level.
	logger = log4cxx::Logger::getLogger(name);
	logger->setLevel(Level::getDebug());
	addConsoleLog();
}

zLogger::~zLogger() = default;

const std::string& zLogger::getName() { return name; }

void zLogger::setName(const std::string& newName)
{
	zMutex_scope_lock scope(msgMut);
	auto renamed = log4cxx::Logger::getLogger(newName);
	for (auto& appender : logger->getAllAppenders())
	{
		renamed->addAppender(appender);
		logger->removeAppender(appender);
	}
	// The level moves along, so threshold stays right without a change.
	renamed->setLevel(logger->getLevel());
	logger = renamed;
	name = newName;
}

bool zLogger::addConsoleLog()
{
	// Standard output; lines are written as the bytes they were formatted to.
	auto console = std::make_shared<Ostrel::log4::zLoggerConsoleAppender>(STDOUT_FILENO);
	console->setLayout(makeLayout());
	log4cxx::helpers::Pool pool;
	console->activateOptions(pool);
	console->setName(CONSOLE);
	logger->addAppender(console);
	return true;
}

void zLogger::removeConsoleLog()
{
	auto appender = logger->getAppender(CONSOLE);
	if (appender)
	{
		logger->removeAppender(appender);
		appender->close();
	}
}

bool zLogger::addLocalFileLog(const std::string& file)
{
	auto appender = std::make_shared<zLoggerLocalFileAppender>();
	// Layout, pattern, zone and file come before activateOptions, which opens the file from them.
	// "game.log" at 14:00 on 5 March 2024 gives "game.log.240305-14".
	appender->setLayout(makeLayout());
	appender->setDatePattern(".%y%m%d-%H");
	appender->setTimeZone(zRTime::getLocalTZ());
	appender->setMyFile(file);
	log4cxx::helpers::Pool pool;
	appender->activateOptions(pool);
	// Named by the text as given, while setMyFile trims it: removeLocalFileLog needs the identical
	// string.
	appender->setName(LOCALFILE + file);
	logger->addAppender(appender);
	return true;
}

void zLogger::removeLocalFileLog(const std::string& file)
{
	auto appender = logger->getAppender(LOCALFILE + file);
	if (appender)
	{
		logger->removeAppender(appender);
		appender->close();
	}
}

// Null changes nothing.
void zLogger::setLevel(const zLevel* level)
{
	if (level)
	{
		logger->setLevel(level->level());
		threshold = level->level()->toInt();
	}
}

void zLogger::setLevel(const std::string& level)
{
	for (const auto& entry : levelNames)
	{
		// The match is exact and in lower case: "ERROR" leaves the level as it was.
		if (level == entry.name)
		{
			setLevel(entry.level);
			return;
		}
	}
}

void zLogger::keepErrors(bool on)
{
	zMutex_scope_lock scope(msgMut);
	// Turning it off leaves the store intact, so keptErrors can still be read afterwards.
	if (on)
		kept.clear();
	keeping = on;
}

std::vector<std::string> zLogger::keptErrors()
{
	zMutex_scope_lock scope(msgMut);
	return kept;
}

bool zLogger::write(const zLevel* level, bool force, const char* pattern, va_list ap)
{
	const int value = level->level()->toInt();
	const bool keep = keeping.load(std::memory_order_relaxed) && value >= Level::ERROR_INT;
	// With the threshold at WARN (30000), info (20000) returns here unformatted and error (40000)
	// goes on. While keeping is on, an error goes on even at level "off".
	if (!force && !keep && value < threshold.load(std::memory_order_relaxed))
		return true;
	zMutex_scope_lock scope(msgMut);
	memset(message, 0, sizeof(message));
	// Given 4095 bytes, vsnprintf stores at most 4094 characters and the zero, yet returns the
	// untruncated length; hence the cap on len. A text of 5000 bytes is cut to 4094, and a failed
	// format gives an empty message.
	const int formatted = vsnprintf(message, sizeof(message) - 1, pattern, ap);
	// Outside text may hold line breaks and other control characters (a
	// zero byte of a %c too): one message stays one line of the log.
	const size_t len = formatted <= 0 ? 0
		: std::min(static_cast<size_t>(formatted), sizeof(message) - 2);
	const char* text = message;
	size_t textLen = len;
	for (size_t i = 0; i < len; ++i)
	{
		if (Ostrel::isControl(static_cast<unsigned char>(message[i])))
		{
			// A byte such as 0x07 grows to four characters, so 4094 bytes need at most 16376 of
			// the 16384 in shown.
			textLen = Ostrel::escapeControl(message, len, shown, sizeof(shown));
			text = shown;
			break;
		}
	}
	if (keep)
	{
		// The 17th message pushes out the first.
		if (kept.size() >= MAX_KEPT)
			kept.erase(kept.begin());
		kept.emplace_back(text, textLen);
	}
	// The level is asked again because a message may have come this far just to be kept: error()
	// at level "fatal" is stored but not written. forcedLogLS itself does no level check.
	if (force || logger->isEnabledFor(level->level()))
		logger->forcedLogLS(level->level(), log4cxx::LogString(text, textLen),
				log4cxx::spi::LocationInfo::getLocationUnavailable());
	return true;
}

// A va_list must be opened and closed in the variadic function itself, so the bodies are
// generated. They return true even for a dropped message.
#define ZLOGGER_FORWARD(fn, lvl, force)                     \
	bool zLogger::fn(const char* pattern, ...)              \
	{                                                       \
		va_list ap;                                         \
		va_start(ap, pattern);                              \
		write(lvl, force, pattern, ap);                     \
		va_end(ap);                                         \
		return true;                                        \
	}

ZLOGGER_FORWARD(fatal, FATAL, false)
ZLOGGER_FORWARD(alarm, ALARM, false)
ZLOGGER_FORWARD(error, ERROR, false)
ZLOGGER_FORWARD(iffy, IFFY, false)
ZLOGGER_FORWARD(warn, WARN, false)
ZLOGGER_FORWARD(trace, TRACE, false)
ZLOGGER_FORWARD(info, INFO, false)
ZLOGGER_FORWARD(gbug, GBUG, false)
ZLOGGER_FORWARD(debug, DEBUG, false)

bool zLogger::log(const zLevel* level, const char* pattern, ...)
{
	va_list ap;
	va_start(ap, pattern);
	write(level, false, pattern, ap);
	va_end(ap);
	return true;
}

// Passes both level checks in write; the level still supplies the printed name and decides whether
// the message is kept.
bool zLogger::forceLog(const zLevel* level, const char* pattern, ...)
{
	va_list ap;
	va_start(ap, pattern);
	write(level, true, pattern, ap);
	va_end(ap);
	return true;
}
