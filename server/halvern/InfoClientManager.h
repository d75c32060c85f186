// The links to the game's information servers: one InfoClient per entry of
// the list file named by InfoServerListFile, owned by one client-task pool;
// the established ones take the GMs' commands (one at random, or all when
// sendToAllInfo is not "0"). InfoTimeTick drives their reconnection and
// keep-alive once a second.
//
// Threads: newInstance, init and delInstance on the main thread (delete
// while the session registry and the database pool still exist: the links
// route to them until their threads stop); timeAction on the tick thread;
// add and remove on the pool's threads (write lock); broadcast from any
// thread (read lock, then each link's queue lock). Lock order: a pool
// thread's lock, the registry's, this manager's, a link's queue lock.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "InfoClient.h"
#include "zRWLock.h"
#include "zSingleton.h"
#include "zThread.h"
#include "zTime.h"

class zTCPClientTaskPool;

class InfoClientManager : public SingletonBase<InfoClientManager>, public InfoLinkHost
{
	friend class SingletonBase<InfoClientManager>;

	public:
		// Seconds between two time actions of the pool.
		static constexpr time_t ACTION_SECONDS = 5;

		// Stops the pool's threads and deletes every link.
		~InfoClientManager() override;

		// Creates the pool and one link per list entry (not yet connected);
		// false when the pool cannot start or the list cannot be read.
		bool init();
		// At most every 5 s: the pool's time action at ct.
		void timeAction(const zTime& ct);

		// Sends the command, unchanged, to one established link chosen at
		// random, or to every one when sendToAllInfo is not "0". True when a
		// link queued it; a link that has broken is never sent to.
		bool broadcast(const void* pstrCmd, int nCmdLen);

		void add(InfoClient* client) override;
		void remove(InfoClient* client) override;
		InfoRelay* relay() override;
		zDBConnPool* dbPool() override;

		// Tests: where relayed commands go and the database pool, instead of
		// the session registry and the server's pool. Before init.
		void setRelay(InfoRelay* r) { relayTo = r; }
		void setDBPool(zDBConnPool* p) { pool = p; }

		// Established links (tests).
		std::size_t established();
		// Some established link can take a command now (broadcast would try it).
		bool anyLive();

		static InfoClientManager* instancePtr() { return instance; }

	private:
		InfoClientManager();

		// The established links whose socket has not failed.
		std::vector<InfoClient*> liveLinks() const REQUIRES_SHARED(rwlock);

		std::unique_ptr<zTCPClientTaskPool> InfoClientPool;  // owns every link
		zTime actionTimer;                // last time action
		zRWLock rwlock;                   // write: add, remove; read: broadcast
		std::vector<InfoClient*> allClients GUARDED_BY(rwlock);  // established, in order; not owned
		InfoRelay* relayTo;               // not owned; null: the session registry
		zDBConnPool* pool;                // not owned; null: the server's pool
};

// Ticks once a second and calls InfoClientManager::timeAction with the time.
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
