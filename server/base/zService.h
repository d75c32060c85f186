#ifndef OSTREL_ZSERVICE_H
#define OSTREL_ZSERVICE_H

#include <atomic>
#include <functional>
#include <string>

#include "zNoncopyable.h"
#include "zProperties.h"

// Base of a server process: copies the environment, installs the signal
// handlers and runs init, the repeated callback and final on the main thread.
// SIGINT, SIGQUIT, SIGABRT and SIGTERM ask the loop to stop; SIGHUP asks it
// to call reloadConfig before its next pass; SIGPIPE is ignored.
//
// Threads: main() and every virtual operation run on the main thread, the
// only thread that receives signals (framework threads block them all).
// Terminate() and isTerminate() may be called from any thread.
class zService : private zNoncopyable
{
	public:
		virtual ~zService();

		// init, validate, then the loop until a stop request, then final
		// (also when init or validate failed). False when init or validate
		// failed: the process's start failed.
		bool main();
		// Called once on the main thread when init and validate succeeded,
		// before the first pass: the start is complete (a daemon tells the
		// shell that started it). Set before main().
		void onReady(std::function<void()> hook) { readyHook = std::move(hook); }

		// Rereads the configuration; runs on the main thread before a pass.
		virtual void reloadConfig();
		// Environment and signal handlers; derived services extend it.
		virtual bool init();
		virtual bool validate() { return true; }
		// One pass of work; false ends the loop.
		virtual bool serviceCallback() = 0;
		// Releases what init created.
		virtual void final() = 0;

		bool isTerminate() const { return terminate; }
		// Asks the loop to stop after the current pass.
		void Terminate() { terminate = true; }
		// Asks the loop to call reloadConfig before its next pass.
		void requestReload() { reload = true; }

		static zService* serviceInstance() { return serviceInst; }

		// The process environment, filled by init.
		zProperties env;

	protected:
		explicit zService(const std::string& name);

		const std::string& getServiceName() const { return name; }

	private:
		static zService* serviceInst;  // not owned: the one service of the process

		std::string name;
		std::atomic<bool> terminate;
		std::atomic<bool> reload;
		std::function<void()> readyHook;
};

#endif
