#ifndef OSTREL_ZLOGGERLOCALFILEAPPENDER_H
#define OSTREL_ZLOGGERLOCALFILEAPPENDER_H

#include <memory>
#include <string>

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/dateformat.h>
#include <log4cxx/helpers/timezone.h>

#include "zLogger.h"

// The local log file: events go to "<file><date pattern>" of the current
// period (".%y%m%d-%H": one file per hour), and "<file>" itself is always a
// symbolic link to that file. A plain file "<file>" left by an earlier run is
// moved aside to its modification hour's name at activation.
// Configure and activate on the main thread; append is serialised by the base.
namespace Ostrel { namespace log4 {

// log4cxx's object macros name its helpers unqualified.
namespace helpers = log4cxx::helpers;

class zLoggerLocalFileAppender : public log4cxx::AppenderSkeleton
{
	public:
		DECLARE_LOG4CXX_OBJECT(zLoggerLocalFileAppender)
		BEGIN_LOG4CXX_CAST_MAP()
		LOG4CXX_CAST_ENTRY(zLoggerLocalFileAppender)
		LOG4CXX_CAST_ENTRY_CHAIN(AppenderSkeleton)
		END_LOG4CXX_CAST_MAP()

		zLoggerLocalFileAppender();
		~zLoggerLocalFileAppender() override;

		void setDatePattern(const std::string& pattern) { datePattern = pattern; }
		const std::string& getDatePattern() const { return datePattern; }
		// The plain name, trimmed of surrounding white space.
		void setMyFile(const std::string& file);
		const std::string& getMyFile() const { return my_fileName; }
		// The zone of the period boundaries and the file suffix, shared by
		// all such appenders.
		void setTimeZone(const std::string& id);
		const std::string& getScheduledFilename() const { return scheduledFilename; }

		// Moves an old plain file aside, opens the current file and links
		// the plain name to it. A start-up conflict ends the process with
		// exit status 1.
		void activateOptions(log4cxx::helpers::Pool& pool) override;
		void close() override;
		bool requiresLayout() const override { return true; }

	protected:
		void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override;

	private:
		void subAppend(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool);
		void my_rollOver();
		std::string formatDate(unsigned long long msecs);
		unsigned long long nextCheckAfter(unsigned long long msecs) const;
		bool openFile(const std::string& name);
		bool relink(const std::string& target);
		void reportError(const std::string& message, int code);

		std::string datePattern;
		std::string my_fileName;
		std::string scheduledFilename;
		unsigned long long nextCheck = 0;
		unsigned long long now = 0;
		unsigned long long period = 3600000;  // milliseconds
		std::unique_ptr<log4cxx::helpers::DateFormat> dateFormat;
		int fd = -1;

		static log4cxx::helpers::TimeZonePtr tz;
};

} }

#endif
