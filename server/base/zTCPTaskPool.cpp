#include "zTCPTaskPool.h"

#include <climits>
#include <list>
#include <string>
#include <vector>

#include <sys/epoll.h>

#include "Ostrel.h"
#include "wire/ThreadSafety.h"
#include "zLogger.h"
#include "zEpollTaskSet.h"
#include "zNullCmd.h"
#include "zTCPTask.h"
#include "zTime.h"

#define NET_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	// The longest wait of a pass; events and wake-ups end it early.
	const int PASS_MSEC = 50;
	const unsigned int READ_EVENTS = EPOLLIN | EPOLLERR | EPOLLPRI;

	std::string indexedName(const char* base, int i)
	{
		return std::string(base) + "[" + std::to_string(i) + "]";
	}

	// A pool thread with an epoll set of its tasks' sockets. Each pass waits
	// on the set without the lock, then holds mutex while it works; add()
	// and size() take it too.
	class zEpollThread : public zThread
	{
		public:
			zEpollThread(zTCPTaskPool* pool, const std::string& name, unsigned int events)
				: zThread(name), pool(pool), set(events)
			{
			}

			bool good()
			{
				zMutex_scope_lock scope(mutex);
				return set.good();
			}

			// false when the kernel refuses the registration.
			bool add(zTCPTask* task)
			{
				zMutex_scope_lock scope(mutex);
				return set.add(task);
			}

			int size()
			{
				zMutex_scope_lock scope(mutex);
				return static_cast<int>(set.size());
			}

		protected:
			// Waits without the lock: the wait touches only the set's event
			// array and epoll instance, which belong to this thread alone.
			int waitForWork() NO_THREAD_SAFETY_ANALYSIS { return set.wait(PASS_MSEC); }

			zTCPTaskPool* pool;  // not owned
			zMutex mutex;
			zEpollTaskSet<zTCPTask> set GUARDED_BY(mutex);
	};

	// A pool thread without sockets: waits on its wake-up alone.
	class zListThread : public zThread
	{
		public:
			zListThread(zTCPTaskPool* pool, const char* name) : zThread(name), pool(pool) {}

			bool good() const { return wakeup->good(); }

			void add(zTCPTask* task)
			{
				{
					zMutex_scope_lock scope(mutex);
					tasks.push_front(task);
				}
				wakeup->wake();
			}

		protected:
			zTCPTaskPool* pool;  // not owned
			zMutex mutex;
			std::list<zTCPTask*> tasks GUARDED_BY(mutex);  // not owned
			const std::shared_ptr<zWakeup> wakeup = zWakeup::create();
	};
}

// Waits for each connection's first packet; 2000 ms at most.
class zVerifyThread : public zEpollThread
{
	public:
		zVerifyThread(zTCPTaskPool* pool, int i)
			: zEpollThread(pool, indexedName("zVerifyThread", i), READ_EVENTS)
		{
		}

		void run() override
		{
			while (!isFinal())
			{
				int n = waitForWork();
				zMutex_scope_lock scope(mutex);
				for (int i = 0; i < n; ++i)
				{
					zTCPTask* task = set.task(i);
					unsigned int ev = set.eventsOf(i);
					if (ev & (EPOLLERR | EPOLLPRI))
						fail(task);
					else if (ev & (EPOLLIN | EPOLLHUP))
					{
						switch (task->verifyConn())
						{
							case 1:
								set.remove(task);
								if (task->uniqueAdd())
								{
									task->setUnique();
									pool->addSync(task);
								}
								else
								{
									task->resetState();
									pool->addRecycle(task);
								}
								break;
							case -1:
								fail(task);
								break;
							default:
								break;
						}
					}
				}
				currentTime.now();
				for (auto it = set.tasks.begin(); it != set.tasks.end();)
				{
					zTCPTask* task = *it;
					if (task->checkVerifyTimeout(currentTime, zTCPTaskPool::VERIFY_TIMEOUT_MSEC))
					{
						it = set.remove(it);
						task->resetState();
						pool->addRecycle(task);
					}
					else
						++it;
				}
				set.prepareWait();
			}
			zMutex_scope_lock scope(mutex);
			while (!set.empty())
			{
				zTCPTask* task = set.tasks.front();
				set.remove(set.tasks.begin());
				task->resetState();
				pool->addRecycle(task);
			}
		}

	private:
		void fail(zTCPTask* task) REQUIRES(mutex)
		{
			set.remove(task);
			task->resetState();
			pool->addRecycle(task);
		}

		zRTime currentTime;
};

// Waits until each verified task is ready for okay.
class zSyncThread : public zListThread
{
	public:
		explicit zSyncThread(zTCPTaskPool* pool) : zListThread(pool, "zSyncThread") {}

		void run() override
		{
			while (!isFinal())
			{
				wakeup->wait(PASS_MSEC);
				zMutex_scope_lock scope(mutex);
				for (auto it = tasks.begin(); it != tasks.end();)
				{
					zTCPTask* task = *it;
					int r = task->waitSync();
					if (r == 1)
					{
						it = tasks.erase(it);
						if (!pool->addOkay(task))
						{
							task->resetState();
							pool->addRecycle(task);
						}
					}
					else if (r == -1)
					{
						it = tasks.erase(it);
						task->resetState();
						pool->addRecycle(task);
					}
					else
						++it;
				}
			}
			zMutex_scope_lock scope(mutex);
			for (zTCPTask* task : tasks)
			{
				task->resetState();
				pool->addRecycle(task);
			}
			tasks.clear();
		}
};

// Reads, writes, dispatches and keeps alive up to 256 established tasks.
// A task's socket is registered for writability only while its send queue
// holds data that the socket did not take at once.
class zOkayThread : public zEpollThread
{
	public:
		static constexpr int connPerThread = 256;

		zOkayThread(zTCPTaskPool* pool, int i)
			: zEpollThread(pool, indexedName("zOkayThread", i), READ_EVENTS)
		{
		}

		void run() override
		{
			while (!isFinal())
			{
				int n = waitForWork();
				zMutex_scope_lock scope(mutex);
				receive(n);
				flush();
				// Handed over only now: the events of this pass may name them.
				for (zTCPTask* task : finished)
					pool->addRecycle(task);
				finished.clear();
				set.prepareWait();
			}
			zMutex_scope_lock scope(mutex);
			while (!set.empty())
			{
				zTCPTask* task = set.tasks.front();
				set.remove(set.tasks.begin());
				task->getNextState();
				pool->addRecycle(task);
			}
		}

	private:
		// The walk (keep-alive, first pass, terminated tasks) and the events
		// of one pass. What the handlers queue for other threads wakes each
		// of them once, at the end.
		void receive(int n) REQUIRES(mutex)
		{
			zWakeup::Batch batch(set.waker());
			passTime.now();
			for (auto it = set.tasks.begin(); it != set.tasks.end();)
			{
				zTCPTask* task = *it;
				if (task->ifCheckSignal() && task->checkInterval())
				{
					if (!task->checkTick())
					{
						Cmd::t_ServerNullCmd tick;
						if (task->sendCmd(&tick, sizeof(tick)))
							task->setTick();
					}
					else
					{
						NET_LOG(error, "套接口检查测试信号失败，ip=%s", task->getIP());
						task->Terminate(zTCPTask::terminate_active);
					}
				}
				if (!task->isTerminate() && task->expired(passTime))
					task->Terminate(zTCPTask::terminate_active);
				if (!task->isTerminate())
				{
					if (task->checkFirstMainLoop() && !task->ListeningRecv(false))
						task->Terminate(zTCPTask::terminate_active);
					++it;
				}
				else
				{
					it = set.remove(it);
					task->getNextState();
					finished.push_back(task);
				}
			}
			for (int i = 0; i < n; ++i)
			{
				zTCPTask* task = set.task(i);
				unsigned int ev = set.eventsOf(i);
				if (task->isTerminate())
					continue;
				if (ev & (EPOLLERR | EPOLLPRI))
				{
					task->Terminate(zTCPTask::terminate_active);
					continue;
				}
				if ((ev & (EPOLLIN | EPOLLHUP)) && !task->ListeningRecv(true))
					task->Terminate(zTCPTask::terminate_active);
			}
		}

		// Writes out every queue that holds data and registers writability
		// for the sockets that did not take all of it. Terminated tasks are
		// left to the next pass's walk.
		void flush() REQUIRES(mutex)
		{
			for (zTCPTask* task : set.tasks)
			{
				if (task->isTerminate())
					continue;
				if (task->sendPending() && !task->ListeningSend())
				{
					task->Terminate(zTCPTask::terminate_active);
					continue;
				}
				set.setWriting(task, task->sendPending());
			}
		}

		// This thread's alone, used within a pass.
		std::vector<zTCPTask*> finished;  // removed this pass, not yet recycled
		zRTime passTime;
};

// Deletes finished tasks once recycleConn allows it.
class zRecycleThread : public zListThread
{
	public:
		explicit zRecycleThread(zTCPTaskPool* pool) : zListThread(pool, "zRecycleThread") {}

		void run() override
		{
			while (!isFinal())
			{
				wakeup->wait(PASS_MSEC);
				zMutex_scope_lock scope(mutex);
				for (auto it = tasks.begin(); it != tasks.end();)
				{
					zTCPTask* task = *it;
					if (task->recycleConn() == 1)
					{
						it = tasks.erase(it);
						release(task);
					}
					else
						++it;
				}
			}
			zMutex_scope_lock scope(mutex);
			for (zTCPTask* task : tasks)
				release(task);
			tasks.clear();
		}

	private:
		void release(zTCPTask* task)
		{
			if (task->isUnique())
				task->uniqueRemove();
			task->getNextState();
			pool->releaseAddress(task);
			delete task;
		}
};

namespace
{
	std::atomic<unsigned int> verifyCounter{0};
}

zTCPTaskPool::zTCPTaskPool(int maxConns, int state)
	: maxConns(maxConns), maxThreadCount(minThreadCount), state(state), finished(false), maxPerAddress(0)
{
}

zTCPTaskPool::~zTCPTaskPool() { final(); }

bool zTCPTaskPool::init()
{
	for (int i = 0; i < maxVerifyThreads; ++i)
	{
		zVerifyThread* t = new zVerifyThread(this, i);
		verifyThreads.add(t);
		if (!t->good())
		{
			NET_LOG(fatal, "zTCPTaskPool: %s 不能创建epoll", t->getThreadName().c_str());
			return false;
		}
		if (!t->start())
			return false;
	}
	syncThread.reset(new zSyncThread(this));
	if (!syncThread->good())
	{
		NET_LOG(fatal, "zTCPTaskPool: zSyncThread 不能创建eventfd");
		return false;
	}
	if (!syncThread->start())
		return false;
	maxThreadCount = maxConns > 0 ? (maxConns + zOkayThread::connPerThread - 1) / zOkayThread::connPerThread : 0;
	for (int i = 0; i < maxThreadCount; ++i)
	{
		zOkayThread* t = new zOkayThread(this, i);
		okayThreads.add(t);
		if (!t->good())
		{
			NET_LOG(fatal, "zTCPTaskPool: %s 不能创建epoll", t->getThreadName().c_str());
			return false;
		}
		if (i < minThreadCount && !t->start())
			return false;
	}
	recycleThread.reset(new zRecycleThread(this));
	if (!recycleThread->good())
	{
		NET_LOG(fatal, "zTCPTaskPool: zRecycleThread 不能创建eventfd");
		return false;
	}
	return recycleThread->start();
}

namespace
{
	// Tells every thread of a stage to stop, so that joining them costs one
	// pass rather than one pass each.
	void askAllToStop(zThreadGroup& group)
	{
		struct Stop : zThreadGroup::Callback
		{
			void exec(zThread* e) override { e->final(); }
		} stop;
		group.execAll(stop);
	}
}

void zTCPTaskPool::final()
{
	if (finished)
		return;
	finished = true;
	askAllToStop(verifyThreads);
	verifyThreads.joinAll();
	if (syncThread)
	{
		syncThread->final();
		syncThread->join();
		syncThread.reset();
	}
	askAllToStop(okayThreads);
	okayThreads.joinAll();
	if (recycleThread)
	{
		recycleThread->final();
		recycleThread->join();
		recycleThread.reset();
	}
}

bool zTCPTaskPool::addVerify(zTCPTask* task)
{
	unsigned int i = verifyCounter++ % maxVerifyThreads;
	zVerifyThread* t = static_cast<zVerifyThread*>(verifyThreads.getByIndex(i));
	if (t == nullptr)
		return false;
	const std::string ip = task->getIP();
	{
		zMutex_scope_lock scope(addressLock);
		int& held = perAddress[ip];
		const int limit = maxPerAddress;
		if (limit > 0 && held >= limit)
		{
			if (refused.insert(ip).second)
				NET_LOG(warn, "zTCPTaskPool: 地址 %s 的连接数已达上限 %d, 拒绝新连接", ip.c_str(), limit);
			return false;
		}
		++held;
	}
	task->getNextState();
	if (!t->add(task))
	{
		task->getPreState();
		releaseAddress(task);
		return false;
	}
	return true;
}

void zTCPTaskPool::releaseAddress(zTCPTask* task)
{
	const std::string ip = task->getIP();
	zMutex_scope_lock scope(addressLock);
	auto it = perAddress.find(ip);
	if (it == perAddress.end())
		return;
	bool below = true;
	if (--it->second <= 0)
		perAddress.erase(it);
	else
		below = it->second < maxPerAddress;
	if (below)
		refused.erase(ip);
}

int zTCPTaskPool::connectionsFrom(const std::string& ip)
{
	zMutex_scope_lock scope(addressLock);
	auto it = perAddress.find(ip);
	return it == perAddress.end() ? 0 : it->second;
}

void zTCPTaskPool::addSync(zTCPTask* task)
{
	task->getNextState();
	syncThread->add(task);
}

bool zTCPTaskPool::addOkay(zTCPTask* task)
{
	zOkayThread* least = nullptr;
	zOkayThread* idle = nullptr;
	int leastSize = INT_MAX;
	for (int i = 0; i < maxThreadCount; ++i)
	{
		zOkayThread* t = static_cast<zOkayThread*>(okayThreads.getByIndex(i));
		if (t == nullptr)
			break;
		if (!t->isAlive())
		{
			idle = t;
			break;
		}
		int s = t->size();
		if (s < leastSize)
		{
			least = t;
			leastSize = s;
		}
	}
	zOkayThread* chosen = nullptr;
	if (idle != nullptr)
	{
		if (idle->start())
		{
			NET_LOG(debug, " zTCPTaskPool创建工作线程");
			chosen = idle;
		}
		else
			NET_LOG(fatal, "zTCPTaskPool不能创建工作线程");
	}
	if (chosen == nullptr && least != nullptr && leastSize < zOkayThread::connPerThread)
		chosen = least;
	if (chosen == nullptr)
	{
		NET_LOG(fatal, "zTCPTaskPool没有找到合适的线程来处理连接");
		return false;
	}
	task->getNextState();
	if (!chosen->add(task))
	{
		task->getPreState();
		return false;
	}
	return true;
}

void zTCPTaskPool::addRecycle(zTCPTask* task) { recycleThread->add(task); }

int zTCPTaskPool::getSize()
{
	struct Sum : zThreadGroup::Callback
	{
		int total = 0;
		void exec(zThread* e) override { total += static_cast<zOkayThread*>(e)->size(); }
	} sum;
	okayThreads.execAll(sum);
	return sum.total;
}

int zTCPTaskPool::getVerifySize(int i)
{
	zThread* t = i < 0 ? nullptr : verifyThreads.getByIndex(static_cast<size_t>(i));
	return t ? static_cast<zVerifyThread*>(t)->size() : -1;
}

int zTCPTaskPool::getOkaySize(int i)
{
	zThread* t = i < 0 ? nullptr : okayThreads.getByIndex(static_cast<size_t>(i));
	return t ? static_cast<zOkayThread*>(t)->size() : -1;
}

bool zTCPTaskPool::isOkayRunning(int i)
{
	zThread* t = i < 0 ? nullptr : okayThreads.getByIndex(static_cast<size_t>(i));
	return t && t->isAlive();
}
