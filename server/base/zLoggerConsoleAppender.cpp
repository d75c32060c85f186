/*
 * Formats an event into one string and hands it to the system call directly, so neither stdio
 * buffering nor a locale conversion touches the bytes. close just sets a flag: later events are
 * dropped and the descriptor stays open.
 */
#include "zLoggerConsoleAppender.h"

#include <cerrno>
#include <unistd.h>

#include <log4cxx/layout.h>

using Appender = Ostrel::log4::zLoggerConsoleAppender;

// log4cxx's class object (its registration by name is not needed).
const ::log4cxx::helpers::Class& Appender::getClass() const { return getStaticClass(); }
const ::log4cxx::helpers::Class& Appender::getStaticClass()
{
	static ClazzzLoggerConsoleAppender theClass;
	return theClass;
}
const ::log4cxx::helpers::ClassRegistration& Appender::registerClass()
{
	static ::log4cxx::helpers::ClassRegistration classReg(Appender::getStaticClass);
	return classReg;
}

void Appender::append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool)
{
	if (closed)
		return;
	log4cxx::LogString line;
	getLayout()->format(line, event, pool);
	const char* p = line.data();
	size_t left = line.size();
	while (left > 0)
	{
		// write may take part of the line; the loop sends the rest from p.
		ssize_t w = ::write(fd, p, left);
		if (w < 0)
		{
			if (errno == EINTR)
				continue;
			return;  // a closed or full console loses the line
		}
		p += w;
		left -= static_cast<size_t>(w);
	}
}
