#include "Ostrel.h"

#include "zLogger.h"

namespace Ostrel
{
	zProperties global;
	zLogger* logger = nullptr;

	void initGlobal()
	{
		global.set("threadPoolCapacity", "2048");
		global.set("server", "127.0.0.1");
		global.set("port", "10000");
		global.set("ifname", "eth0");
		global.set("log", "debug");
	}

	void finalGlobal()
	{
		zLogger* old = logger;
		logger = nullptr;
		delete old;
	}
}

namespace
{
	// Runs right after global is constructed and before it is destroyed.
	struct GlobalGuard
	{
		GlobalGuard() { Ostrel::initGlobal(); }
		~GlobalGuard() { Ostrel::finalGlobal(); }
	} globalGuard;
}
