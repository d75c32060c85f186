#ifndef OSTREL_ZLOGGER_H
#define OSTREL_ZLOGGER_H

#include <atomic>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "zMutex.h"
#include "zNoncopyable.h"

namespace log4cxx
{
	class Level;
	class Logger;
}

namespace Ostrel { namespace log4 { class zLoggerLocalFileAppender; } }

// The process's logger over log4cxx: nine levels, printf-style messages
// formatted into one buffer under a lock, console output and an hourly
// local file behind a symbolic link. Every thread may log; a logging call
// must not be made from inside another on the same thread.
// Add/remove outputs and set the level from the main thread; add the local
// file before worker threads start (it sets the process's TZ once).
// Texts from configuration, network or database go only into the arguments,
// never into the pattern. Every message is written with its control
// characters (0x00-0x1F, 0x7F) escaped (\n, \x07; Ostrel::escapeControl), so
// that one message is one line whatever its arguments held; bytes from 0x80
// up (GBK texts) pass unchanged.
class zLogger : public zNoncopyable
{
	public:
		// One log4cxx level.
		class zLevel
		{
			public:
				explicit zLevel(std::shared_ptr<log4cxx::Level> level) : zlevel(std::move(level)) {}
				const std::shared_ptr<log4cxx::Level>& level() const { return zlevel; }

			private:
				std::shared_ptr<log4cxx::Level> zlevel;
		};

		// The framework's own levels.
		static const std::shared_ptr<log4cxx::Level> LEVELALARM;
		static const std::shared_ptr<log4cxx::Level> LEVELIFFY;
		static const std::shared_ptr<log4cxx::Level> LEVELTRACE;
		static const std::shared_ptr<log4cxx::Level> LEVELGBUG;

		static const zLevel* const OFF;
		static const zLevel* const FATAL;
		static const zLevel* const ALARM;
		static const zLevel* const ERROR;
		static const zLevel* const IFFY;
		static const zLevel* const WARN;
		static const zLevel* const TRACE;
		static const zLevel* const INFO;
		static const zLevel* const GBUG;
		static const zLevel* const DEBUG;
		static const zLevel* const ALL;

		// The layout of every output.
		static const char* const PATTERN;

		// The hourly local file output (zLoggerLocalFileAppender.h).
		using zLoggerLocalFileAppender = Ostrel::log4::zLoggerLocalFileAppender;

		// Level DEBUG, console output attached.
		explicit zLogger(const std::string& name = "Ostrel");
		~zLogger();

		const std::string& getName();
		// Moves the outputs and the level to the library's logger of that name.
		void setName(const std::string& name);

		bool addConsoleLog();
		void removeConsoleLog();
		// The file "<file>.YYMMDD-HH" of the current hour, "<file>" a link to it.
		bool addLocalFileLog(const std::string& file);
		void removeLocalFileLog(const std::string& file);

		void setLevel(const zLevel* level);
		// "off", "fatal", "alarm", "error", "iffy", "warn", "trace", "info",
		// "gbug", "debug", "all"; anything else changes nothing.
		void setLevel(const std::string& level);

		bool log(const zLevel* level, const char* pattern, ...) __attribute__((format(printf, 3, 4)));
		bool forceLog(const zLevel* level, const char* pattern, ...) __attribute__((format(printf, 3, 4)));
		bool fatal(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
		bool alarm(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
		bool error(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
		bool iffy(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
		bool warn(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
		bool trace(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
		bool info(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
		bool gbug(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
		bool debug(const char* pattern, ...) __attribute__((format(printf, 2, 3)));

		// While on, every message at ERROR level or above (FATAL, ALARM,
		// ERROR), written or below the threshold, is also kept (the last
		// MAX_KEPT of them, escaped as written): what a daemon's start-up
		// tells the shell that started it. Turning it on empties the store.
		// Any thread.
		void keepErrors(bool on);
		std::vector<std::string> keptErrors();
		static constexpr size_t MAX_KEPT = 16;

	private:
		bool write(const zLevel* level, bool force, const char* pattern, va_list ap);

		std::shared_ptr<log4cxx::Logger> logger;
		std::string name;
		char message[4096];
		// message with its control characters escaped, when it has any.
		char shown[4 * 4096];
		zMutex msgMut;
		std::atomic<bool> keeping;
		std::vector<std::string> kept GUARDED_BY(msgMut);
		// The threshold set last, as log4cxx's integer level: a message
		// below it is dropped before it is formatted or the mutex taken.
		std::atomic<int> threshold;
};

#endif
