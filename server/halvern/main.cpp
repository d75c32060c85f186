// Halvern, the GM relay server: defaults, configGM.xml, command line,
// logging, then the service until a stop signal.
#include <argp.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The daemon's report to the command that started it, on a pipe: "ready\n"
// once the start is complete, or "failed\n" and the error lines of the start.
const char REPORT_READY[] = "ready\n";
const char REPORT_FAILED[] = "failed\n";

bool writeAll(int fd, const std::string& text)
{
	std::string::size_type done = 0;
	while (done < text.size())
	{
		const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += static_cast<std::string::size_type>(n);
	}
	return true;
}

// The started command's side: waits until the daemon has said how its start
// went (or has ended without a word) and gives the command's exit status,
// the reason of a failure on standard error.
int awaitDaemon(int fd, pid_t daemonPid, const std::string& logfile)
{
	std::string report;
	char buf[4096];
	for (;;)
	{
		const ssize_t n = ::read(fd, buf, sizeof(buf));
		if (n > 0)
			report.append(buf, static_cast<size_t>(n));
		else if (n < 0 && errno == EINTR)
			continue;
		else
			break;
	}
	::close(fd);
	if (report == REPORT_READY)
		return 0;

	// The daemon has stopped, or is about to: its status, once it has gone,
	// so that its ports and files are free when the shell has the answer.
	int status = 0;
	pid_t r;
	while ((r = ::waitpid(daemonPid, &status, 0)) < 0 && errno == EINTR)
	{
	}
	std::vector<std::string> lines;
	if (report.compare(0, sizeof(REPORT_FAILED) - 1, REPORT_FAILED) == 0)
	{
		std::string rest = report.substr(sizeof(REPORT_FAILED) - 1);
		std::string::size_type from = 0, nl;
		while ((nl = rest.find('\n', from)) != std::string::npos)
		{
			if (nl > from)
				lines.push_back(rest.substr(from, nl - from));
			from = nl + 1;
		}
	}
	else if (r == daemonPid && WIFSIGNALED(status))
		lines.push_back("the daemon was ended by signal " + std::to_string(WTERMSIG(status)) +
				" before its start was complete");
	else
		lines.push_back("the daemon ended before its start was complete");
	for (const std::string& line : lines)
		fprintf(stderr, "Halvern: start-up failed: %s\n", line.c_str());
	if (lines.empty() || !logfile.empty())
		fprintf(stderr, "Halvern: start-up failed; the log: %s\n",
				logfile.empty() ? "none (logfilename is empty)" : logfile.c_str());
	fflush(stderr);
	return 1;
}

// Turns the process into a daemon whose start the command waits for. In the
// command's process: never returns (exits with the start's status). In the
// daemon: returns the write end of the report pipe, -1 when none could be
// made (the command has then ended with status 1).
int daemonize(const std::string& logfile)
{
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
	{
		Ostrel::logger->error("daemon 失败: pipe");
		fprintf(stderr, "Halvern: start-up failed: no pipe for the daemon's report\n");
		return -1;
	}
	const pid_t pid = ::fork();
	if (pid < 0)
	{
		Ostrel::logger->error("daemon 失败: fork");
		fprintf(stderr, "Halvern: start-up failed: the daemon could not be forked\n");
		::close(fds[0]);
		::close(fds[1]);
		return -1;
	}
	if (pid > 0)
	{
		::close(fds[1]);
		// Nothing of the parent's (logger, singletons) is torn down: they are
		// the daemon's.
		::_exit(awaitDaemon(fds[0], pid, logfile));
	}
	::close(fds[0]);
	::setsid();
	// A command that has gone away makes the report's write fail, not end
	// the daemon.
	::signal(SIGPIPE, SIG_IGN);
	// What makes the start fail is also told to the command.
	Ostrel::logger->keepErrors(true);
	return fds[1];
}

// The daemon's start is complete: tell the command, then detach the
// standard streams from its terminal.
void reportReady(int& fd)
{
	if (fd < 0)
		return;
	Ostrel::logger->keepErrors(false);
	writeAll(fd, REPORT_READY);
	::close(fd);
	fd = -1;
	const int null = ::open("/dev/null", O_RDWR);
	if (null >= 0)
	{
		::dup2(null, STDIN_FILENO);
		::dup2(null, STDOUT_FILENO);
		::dup2(null, STDERR_FILENO);
		if (null > STDERR_FILENO)
			::close(null);
	}
}

void reportFailed(int& fd)
{
	if (fd < 0)
		return;
	std::string report = REPORT_FAILED;
	for (const std::string& line : Ostrel::logger->keptErrors())
		report += line + "\n";
	Ostrel::logger->keepErrors(false);
	writeAll(fd, report);
	::close(fd);
	fd = -1;
}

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
	// A daemon keeps its working directory; the command that started it ends
	// with the start's status (the reason of a failure on its standard
	// error) once the daemon is ready or has failed, and the daemon's
	// standard streams are then detached.
	int report = -1;
	if (Ostrel::global.get("daemon") == "true")
	{
		Ostrel::logger->info("Program will be run as a daemon");
		Ostrel::logger->removeConsoleLog();
		report = daemonize(logfile);
		if (report < 0)
		{
			IPContainer::delInstance();
			return 1;
		}
	}

	GMService::newInstance();
	if (report >= 0)
		SingletonBase<GMService>::getInstance().onReady([&report] { reportReady(report); });
	// A start that failed (a port in use, a database away) ends with status 1.
	const bool started = SingletonBase<GMService>::getInstance().main();
	if (!started)
		reportFailed(report);
	GMService::delInstance();
	IPContainer::delInstance();
	zArg::removeArg();
	return started ? 0 : 1;
}
