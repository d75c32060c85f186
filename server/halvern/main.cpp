// Halvern, the GM relay server: defaults, configGM.xml, command line,
// logging, then the service until a stop signal.
#include <argp.h>
#include <cstdlib>
#include <unistd.h>

#include "GMConfile.h"
#include "GMService.h"
#include "IPContainer.h"
#include "Ostrel.h"
#include "zArg.h"
#include "zLogger.h"

namespace {

const struct argp_option halvern_options[] = {
	{"daemon", 'd', nullptr, 0, "Run service as daemon", 0},
	{"log", 'l', "level", 0, "Log level", 0},
	{"logfilename", 'f', "filename", 0, "Log file name", 0},
	{nullptr, 0, nullptr, 0, nullptr, 0},
};

error_t halvern_parse_opt(int key, char* arg, struct argp_state* /*state*/)
{
	switch (key)
	{
		case 'd':
			Ostrel::global.set("daemon", "true");
			break;
		case 'l':
			Ostrel::global.set("log", arg ? arg : "");
			break;
		case 'f':
			Ostrel::global.set("logfilename", arg ? arg : "");
			break;
		default:
			return ARGP_ERR_UNKNOWN;
	}
	return 0;
}

const char halvern_doc[] = "\nHalvern\n\t信息集中服务器。";

}  // namespace

int main(int argc, char** argv)
{
	Ostrel::logger = new zLogger("Halvern");
	putHalvernDefaults();
	IPContainer::newInstance();

	{
		GMConfile conf;
		if (!conf.load("Halvern"))
		{
			Ostrel::logger->error("读取配置文件 configGM.xml 失败");
			IPContainer::delInstance();
			return 1;
		}
	}

	zArg::getArg()->add(halvern_options, halvern_parse_opt, nullptr, halvern_doc);
	zArg::getArg()->parse(argc, argv);

	Ostrel::logger->setLevel(Ostrel::global.get("log"));
	const std::string logfile = Ostrel::global.get("logfilename");
	if (!logfile.empty())
		Ostrel::logger->addLocalFileLog(logfile);
	if (Ostrel::global.get("daemon") == "true")
	{
		Ostrel::logger->info("Program will be run as a daemon");
		Ostrel::logger->removeConsoleLog();
		if (daemon(1, 1) != 0)
		{
			Ostrel::logger->error("daemon 失败");
			return 1;
		}
	}

	GMService::newInstance();
	// A start that failed (a port in use, a database away) ends with status 1.
	const bool started = SingletonBase<GMService>::getInstance().main();
	GMService::delInstance();
	IPContainer::delInstance();
	zArg::removeArg();
	return started ? 0 : 1;
}
