#ifndef OSTREL_ZTCPTASKPOOL_H
#define OSTREL_ZTCPTASKPOOL_H

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "wire/ThreadSafety.h"
#include "zMutex.h"
#include "zNoncopyable.h"
#include "zThread.h"

class zTCPTask;
class zSyncThread;
class zRecycleThread;

// Carries every accepted connection of one port through its life: four
// verify threads wait for the first packet (2000 ms at most), one sync thread
// waits until the task is ready, okay threads (one per 256 connections of the
// capacity, four started at once, the rest on demand) read, write, dispatch
// and send the keep-alive, one recycle thread deletes finished tasks. Every
// thread waits at most 50 ms per pass on its epoll set (sync and recycle: on
// their wake-up alone) without holding its mutex; an event, a task handed
// over or a send queued on one of its tasks ends the wait early. It then
// holds its own mutex for the work of the pass.
//
// Threads: construct, init and final on the main thread; addVerify from the
// listener's thread; the other hand-overs from the pool's own threads; the
// size accessors from any thread.
class zTCPTaskPool : private zNoncopyable
{
	public:
		static constexpr int maxVerifyThreads = 4;
		static constexpr int minThreadCount = 4;
		// Longest time from accept to a verified first packet.
		static constexpr unsigned int VERIFY_TIMEOUT_MSEC = 2000;

		// state: 0 normal, 1 maintenance (recorded only).
		explicit zTCPTaskPool(int maxConns, int state = 0);
		~zTCPTaskPool();

		// Creates and starts the threads; false at the first that fails.
		bool init();
		// Stops and deletes the threads (verify, sync, okay, recycle); every
		// task still held is deleted. A second call does nothing.
		void final();

		// Takes a new task (state notuse). false: the task is back in notuse
		// and the caller deletes it; so also when its peer address holds
		// the most connections allowed per address.
		bool addVerify(zTCPTask* task);
		// At most n connections from one peer address (0: no limit). Any
		// thread; applies to the connections that come next.
		void setMaxConnsPerAddress(int n) { maxPerAddress = n; }
		// Connections held from an address (tests).
		int connectionsFrom(const std::string& ip);
		void addSync(zTCPTask* task);
		bool addOkay(zTCPTask* task);
		void addRecycle(zTCPTask* task);

		// Tasks held by all okay threads.
		int getSize();
		int getState() const { return state; }
		int getMaxConns() const { return maxConns; }
		int getMaxThreadCount() const { return maxThreadCount; }

		// Tasks held by verify thread i / okay thread i; -1 without that
		// thread. Whether okay thread i runs.
		int getVerifySize(int i);
		int getOkaySize(int i);
		bool isOkayRunning(int i);

	private:
		const int maxConns;
		zThreadGroup verifyThreads;
		std::unique_ptr<zSyncThread> syncThread;
		int maxThreadCount;
		zThreadGroup okayThreads;
		std::unique_ptr<zRecycleThread> recycleThread;
		const int state;
		bool finished;
		std::atomic<int> maxPerAddress;
		zMutex addressLock;
		// Live tasks by peer address, from addVerify to their deletion.
		std::map<std::string, int> perAddress GUARDED_BY(addressLock);
		// Addresses refused since they last fell below the limit (logged once).
		std::set<std::string> refused GUARDED_BY(addressLock);

		friend class zRecycleThread;
		// The recycle thread, before it deletes a task.
		void releaseAddress(zTCPTask* task);
};

#endif
