/*
 * Runs a server process as one loop on the calling thread. init copies the environment and
 * installs the handlers; once validate agrees, main repeats serviceCallback until it returns false
 * or a stop is requested. The stop and reload handlers reach the object through serviceInst and
 * only set atomic flags, which the loop reads between passes.
 */
#include "zService.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Ostrel.h"
#include "zLogger.h"
#include "zString.h"
#include "zTime.h"

extern char** environ;

zService* zService::serviceInst = nullptr;

namespace
{
	static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers store atomic flags");

	void stopHandler(int)
	{
		if (zService* s = zService::serviceInstance())
			s->Terminate();
	}

	void reloadHandler(int)
	{
		if (zService* s = zService::serviceInstance())
			s->requestReload();
	}

	bool install(int sig, void (*handler)(int))
	{
		struct sigaction sa;
		memset(&sa, 0, sizeof(sa));
		sa.sa_handler = handler;
		sigemptyset(&sa.sa_mask);
		// Without SA_RESTART a blocking call such as read fails with EINTR on a signal, so the
		// loop can get back to its flags.
		sa.sa_flags = 0;
		return sigaction(sig, &sa, nullptr) == 0;
	}
}

zService::zService(const std::string& name) : name(name), terminate(false), reload(false)
{
	serviceInst = this;
}

zService::~zService()
{
	if (serviceInst == this)
		serviceInst = nullptr;
}

void zService::reloadConfig()
{
	if (Ostrel::logger)
		Ostrel::logger->debug("%s", "virtual void zService::reloadConfig()");
}

bool zService::init()
{
	for (char** e = environ; e != nullptr && *e != nullptr; ++e)
	{
		std::vector<std::string> parts;
		Ostrel::stringtok(parts, *e, "=", 1);
		if (parts.size() == 2)
			env.set(parts[0], parts[1]);
	}

	bool ok = install(SIGINT, stopHandler) && install(SIGQUIT, stopHandler) && install(SIGABRT, stopHandler)
		&& install(SIGTERM, stopHandler) && install(SIGHUP, reloadHandler) && install(SIGPIPE, SIG_IGN);
	if (!ok)
	{
		if (Ostrel::logger)
			Ostrel::logger->fatal("zService: 不能安装信号处理: %s", strerror(errno));
		return false;
	}

	srand(static_cast<unsigned int>(zClock::secs()));
	zRTime::getLocalTZ();
	return true;
}

bool zService::main()
{
	const bool started = init() && validate();
	if (started)
	{
		if (readyHook)
			readyHook();
		while (!isTerminate())
		{
			// exchange reads and clears in one step: a SIGHUP during reloadConfig sets the flag
			// again and causes another reload, while several before a pass count as one.
			if (reload.exchange(false))
				reloadConfig();
			if (!serviceCallback())
				break;
		}
	}
	// Also reached after a failed init, so an override must cope with objects that were not
	// created.
	final();
	return started;
}
