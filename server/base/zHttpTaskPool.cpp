/*
 * Spreads connections over a fixed set of epoll threads and keeps one count of those held. addHttp
 * picks a thread by a running counter and puts the task into that thread's set. A pass of run
 * waits without the lock, then, holding it, serves the ready tasks, sweeps out old or flagged ones
 * and prepares the next wait. final asks all threads to stop before it joins them, and on the way
 * out they delete what they still hold.
 */
#include "zHttpTaskPool.h"

#include <algorithm>
#include <atomic>
#include <string>

#include <sys/epoll.h>

#include "Ostrel.h"
#include "wire/ThreadSafety.h"
#include "zEpollTaskSet.h"
#include "zHttpTask.h"
#include "zLogger.h"
#include "zTime.h"

#define NET_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	// The longest wait of a pass; events and wake-ups end it early.
	const int PASS_MSEC = 50;
	const unsigned int HTTP_EVENTS = EPOLLIN | EPOLLPRI | EPOLLERR;

	std::atomic<unsigned int> httpCounter{0};
}

// Serves the connections handed to it; deletes each when it is done.
class zHttpThread : public zThread
{
	public:
		zHttpThread(zHttpTaskPool* pool, const std::string& name)
			: zThread(name), pool(pool), currentTime(), set(HTTP_EVENTS)
		{
		}

		bool good()
		{
			zMutex_scope_lock scope(mutex);
			return set.good();
		}

		bool add(zHttpTask* task)
		{
			zMutex_scope_lock scope(mutex);
			if (!set.add(task))
				return false;
			NET_LOG(debug, "zHttpTask:%p, %p", static_cast<void*>(&set.tasks.back()), static_cast<void*>(task));
			return true;
		}

		int size()
		{
			zMutex_scope_lock scope(mutex);
			return static_cast<int>(set.size());
		}

		void run() override
		{
			while (!isFinal())
			{
				int n = waitForWork();
				zMutex_scope_lock scope(mutex);
				for (int i = 0; i < n; ++i)
				{
					zHttpTask* task = set.task(i);
					unsigned int ev = set.eventsOf(i);
					// An error or urgent data ends the connection without a call to httpCore, even
					// when input is waiting too. EPOLLHUP is reported by epoll without being asked
					// for.
					if (ev & (EPOLLERR | EPOLLPRI))
						remove(task);
					else if (ev & (EPOLLIN | EPOLLHUP))
					{
						int r = task->httpCore();
						if (r == 1 || r == -1)
							remove(task);
					}
				}
				currentTime.now();
				// Age counts from creation, so traffic does not extend it. An idle limit of 30000
				// deletes after 30 s, one of 200000 still after 100 s.
				const unsigned int limit = std::min(pool->getIdleLimit(), zHttpTaskPool::HTTP_TIMEOUT_MSEC);
				for (auto it = set.tasks.begin(); it != set.tasks.end();)
				{
					zHttpTask* task = *it;
					if (task->checkHttpTimeout(currentTime, limit) || task->ifdel())
					{
						// Out of the set before the delete, which closes the socket.
						it = set.remove(it);
						destroy(task);
					}
					else
						++it;
				}
				set.prepareWait();
			}
			zMutex_scope_lock scope(mutex);
			while (!set.empty())
			{
				zHttpTask* task = set.tasks.front();
				set.remove(set.tasks.begin());
				destroy(task);
			}
		}

	private:
		// Waits without the lock: the wait touches only the set's event
		// array and epoll instance, which belong to this thread alone.
		int waitForWork() NO_THREAD_SAFETY_ANALYSIS { return set.wait(PASS_MSEC); }

		void remove(zHttpTask* task) REQUIRES(mutex)
		{
			set.remove(task);
			destroy(task);
		}

		void destroy(zHttpTask* task) REQUIRES(mutex)
		{
			delete task;
			--pool->held;
		}

		zHttpTaskPool* pool;  // not owned
		zRTime currentTime;
		zMutex mutex;
		zEpollTaskSet<zHttpTask> set GUARDED_BY(mutex);  // its tasks are owned: deleted on removal
};

zHttpTaskPool::~zHttpTaskPool() { final(); }

bool zHttpTaskPool::init()
{
	for (int i = 0; i < maxHttpThreads; ++i)
	{
		zHttpThread* t = new zHttpThread(this, "zHttpThread[" + std::to_string(i) + "]");
		if (!t->good())
		{
			NET_LOG(fatal, "zHttpTaskPool: %s 不能创建epoll", t->getThreadName().c_str());
			delete t;
			return false;
		}
		if (!t->start())
		{
			delete t;
			return false;
		}
		httpThreads.add(t);
	}
	return true;
}

bool zHttpTaskPool::addHttp(zHttpTask* task)
{
	// The counter wraps at 2^32, a multiple of 8, so the turn stays unbroken.
	unsigned int i = httpCounter++ % maxHttpThreads;
	zThread* t = httpThreads.getByIndex(i);
	if (t == nullptr)
		return false;
	const unsigned int most = maxConns;
	if (most != 0 && held >= most)
	{
		// Logs the first refusal of a run; the next accepted connection rearms it.
		if (!full.exchange(true))
			NET_LOG(warn, "zHttpTaskPool: 连接数已达上限 %u, 拒绝新连接", most);
		return false;
	}
	full = false;
	// Counted before add: the thread may delete the task at once, and a late increment would let
	// the unsigned count wrap below zero.
	++held;
	if (!static_cast<zHttpThread*>(t)->add(task))
	{
		--held;
		return false;
	}
	return true;
}

void zHttpTaskPool::final()
{
	struct Stop : zThreadGroup::Callback
	{
		void exec(zThread* e) override { e->final(); }
	} stop;
	httpThreads.execAll(stop);
	httpThreads.joinAll();
}

int zHttpTaskPool::getThreadSize(int i)
{
	zThread* t = i < 0 ? nullptr : httpThreads.getByIndex(static_cast<size_t>(i));
	return t ? static_cast<zHttpThread*>(t)->size() : -1;
}
