#ifndef OSTREL_ZLOGGERCONSOLEAPPENDER_H
#define OSTREL_ZLOGGERCONSOLEAPPENDER_H

#include <log4cxx/appenderskeleton.h>

namespace Ostrel { namespace log4 {

// log4cxx's object macros name its helpers unqualified.
namespace helpers = log4cxx::helpers;

// Console output that writes each formatted line to standard output as the
// bytes it was formatted to (UTF-8 framework texts, GBK program texts),
// whatever the process's locale. Append is serialised by the base.
class zLoggerConsoleAppender : public log4cxx::AppenderSkeleton
{
	public:
		DECLARE_LOG4CXX_OBJECT(zLoggerConsoleAppender)
		BEGIN_LOG4CXX_CAST_MAP()
		LOG4CXX_CAST_ENTRY(zLoggerConsoleAppender)
		LOG4CXX_CAST_ENTRY_CHAIN(AppenderSkeleton)
		END_LOG4CXX_CAST_MAP()

		explicit zLoggerConsoleAppender(int fd = 1) : fd(fd) {}

		void close() override { closed = true; }
		bool requiresLayout() const override { return true; }

	protected:
		void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override;

	private:
		int fd;
		bool closed = false;
};

} }

#endif
