// The links to the game's information servers, as the rest of the server
// sees them: init from the list file, broadcast of a GM command to one or all
// links, and the once-a-second time action of the tick thread.
//
// This version holds no links yet: init accepts any list and broadcast
// forwards to nowhere (a debug line). The link code replaces the bodies
// behind this same interface.
//
// Threads: newInstance/init/delInstance on the main thread; broadcast from
// any thread (GM okay threads, the check thread); timeAction from the tick
// thread.
#pragma once

#include "zNullCmd.h"
#include "zSingleton.h"
#include "zThread.h"

class InfoClientManager : public SingletonBase<InfoClientManager>
{
	friend class SingletonBase<InfoClientManager>;

	public:
		~InfoClientManager() override;

		// Reads the list file named by InfoServerListFile and opens the links.
		bool init();
		// Sends the command, unchanged, to one information server chosen at
		// random, or to all when sendToAllInfo is not "0". False when no link
		// took it.
		bool broadcast(const void* pstrCmd, int nCmdLen);
		// Reconnects and keeps the links alive; called once a second.
		void timeAction();

		static InfoClientManager* instancePtr() { return instance; }

	private:
		InfoClientManager() = default;
};

// Ticks once a second and drives InfoClientManager::timeAction.
class InfoTimeTick : public SingletonBase<InfoTimeTick>, public zThread
{
	friend class SingletonBase<InfoTimeTick>;

	public:
		~InfoTimeTick() override = default;
		void run() override;

		static InfoTimeTick* instancePtr() { return instance; }

	private:
		InfoTimeTick() : zThread("TimeTick") {}
};
