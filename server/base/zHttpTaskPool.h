#ifndef OSTREL_ZHTTPTASKPOOL_H
#define OSTREL_ZHTTPTASKPOOL_H

#include <atomic>

#include "zNoncopyable.h"
#include "zThread.h"

class zHttpTask;

// Eight zHttpThreads; connections go to them in strict turn. Each thread
// waits at most 50 ms on its epoll set (a new connection or a readable one
// ends the wait), calls httpCore of readable tasks and deletes finished tasks
// and those older than 100 s.
// Threads: init, final and the destructor on the main thread; addHttp from
// the listener's thread; getThreadSize from any thread.
class zHttpTaskPool : private zNoncopyable
{
	public:
		static constexpr int maxHttpThreads = 8;
		// A task is deleted once it is older than this.
		static constexpr unsigned int HTTP_TIMEOUT_MSEC = 100000;

		zHttpTaskPool() = default;
		// final().
		~zHttpTaskPool();

		// Starts "zHttpThread[0]" to "zHttpThread[7]"; false at the first
		// that fails (those started stay in the group).
		bool init();
		// Hands the task to the next thread in turn; false: the caller deletes
		// it, so also when the pool holds the most connections allowed.
		bool addHttp(zHttpTask* task);
		// A connection is deleted once it is older than msec (at most
		// HTTP_TIMEOUT_MSEC). Any thread.
		void setIdleLimit(unsigned int msec) { idleLimit = msec; }
		unsigned int getIdleLimit() const { return idleLimit; }
		// At most n connections at once (0: no limit). Any thread.
		void setMaxConns(unsigned int n) { maxConns = n; }
		// Connections held by all threads.
		unsigned int size() const { return held; }
		// Stops the threads, the last first; they delete their tasks.
		void final();

		// Tasks held by thread i; -1 without that thread.
		int getThreadSize(int i);

	private:
		friend class zHttpThread;

		zThreadGroup httpThreads;
		std::atomic<unsigned int> idleLimit{HTTP_TIMEOUT_MSEC};
		std::atomic<unsigned int> maxConns{0};
		std::atomic<unsigned int> held{0};  // raised by addHttp, lowered by the threads
		std::atomic<bool> full{false};  // the last refusal was logged
};

#endif
