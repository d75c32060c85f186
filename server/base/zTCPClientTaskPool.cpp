#include "zTCPClientTaskPool.h"

#include <sys/epoll.h>

#include "Ostrel.h"
#include "wire/ThreadSafety.h"
#include "zEpollTaskSet.h"
#include "zLogger.h"
#include "zNullCmd.h"
#include "zTCPClientTask.h"
#include "zThread.h"

#define NET_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	// The longest wait of a pass; events and wake-ups end it early.
	const int PASS_MSEC = 50;
	const unsigned int LINK_EVENTS = EPOLLIN | EPOLLPRI | EPOLLERR;

	// A pool thread with an epoll set of its links' sockets. Each pass
	// waits on the set without the lock, then holds mlock while it works;
	// add() takes it too.
	class zClientEpollThread : public zThread
	{
		public:
			zClientEpollThread(const char* name, unsigned int events) : zThread(name), set(events) {}

			bool good()
			{
				zMutex_scope_lock scope(mlock);
				return set.good();
			}

			// false when the kernel refuses the registration.
			bool add(zTCPClientTask* task)
			{
				zMutex_scope_lock scope(mlock);
				return set.add(task);
			}

		protected:
			// Waits without the lock: the wait touches only the set's event
			// array and epoll instance, which belong to this thread alone.
			int waitForWork() NO_THREAD_SAFETY_ANALYSIS { return set.wait(PASS_MSEC); }

			zMutex mlock;
			zEpollTaskSet<zTCPClientTask> set GUARDED_BY(mlock);
	};
}

// Waits for the first bytes of each new link.
class zCheckwaitThread : public zClientEpollThread
{
	public:
		explicit zCheckwaitThread(zTCPClientTaskPool* pool)
			: zClientEpollThread("zCheckwaitThread", LINK_EVENTS), pool(pool)
		{
		}

		void run() override
		{
			while (!isFinal())
			{
				int n = waitForWork();
				zMutex_scope_lock scope(mlock);
				for (int i = 0; i < n; ++i)
				{
					zTCPClientTask* task = set.task(i);
					unsigned int ev = set.eventsOf(i);
					if (ev & (EPOLLERR | EPOLLPRI))
					{
						set.remove(task);
						task->resetState();
					}
					else if (ev & (EPOLLIN | EPOLLHUP))
					{
						int r = task->checkRebound();
						if (r == 1)
						{
							set.remove(task);
							pool->addMain(task);
						}
						else if (r == -1)
						{
							set.remove(task);
							task->resetState();
						}
					}
				}
				set.prepareWait();
			}
			zMutex_scope_lock scope(mlock);
			while (!set.empty())
			{
				zTCPClientTask* task = set.tasks.front();
				set.remove(set.tasks.begin());
				task->resetState();
			}
		}

	private:
		zTCPClientTaskPool* pool;  // not owned
};

// Runs every established link: reads, dispatches, writes. A link's socket is
// registered for writability only while its send queue holds data that the
// socket did not take at once.
class zTCPClientTaskThread : public zClientEpollThread
{
	public:
		static constexpr int connPerThread = 256;

		zTCPClientTaskThread() : zClientEpollThread("zTCPClientTaskThread", LINK_EVENTS) {}

		void run() override
		{
			while (!isFinal())
			{
				int n = waitForWork();
				zMutex_scope_lock scope(mlock);
				receive(n);
				for (zTCPClientTask* task : set.tasks)
				{
					if (task->isTerminate())
						continue;
					if (task->sendPending() && !task->ListeningSend())
					{
						task->Terminate(zTCPClientTask::TM_sock_error);
						continue;
					}
					set.setWriting(task, task->sendPending());
				}
				set.prepareWait();
			}
			zMutex_scope_lock scope(mlock);
			while (!set.empty())
			{
				zTCPClientTask* task = set.tasks.front();
				set.remove(set.tasks.begin());
				task->getNextState();
			}
		}

	private:
		// The walk and the events of one pass. What they queue for other
		// threads (the relayed commands) wakes each of those threads once,
		// when the pass has read everything.
		void receive(int n) REQUIRES(mlock)
		{
			zWakeup::Batch batch(set.waker());
			for (auto it = set.tasks.begin(); it != set.tasks.end();)
			{
				zTCPClientTask* task = *it;
				if (task->isTerminate())
				{
					it = set.remove(it);
					task->getNextState();
					continue;
				}
				if (task->checkFirstMainLoop() && !task->ListeningRecv(false))
					task->Terminate(zTCPClientTask::TM_sock_error);
				++it;
			}
			// Links taken out above stay in the pool's list, so their events
			// may still be read: they are terminated and skipped.
			for (int i = 0; i < n; ++i)
			{
				zTCPClientTask* task = set.task(i);
				unsigned int ev = set.eventsOf(i);
				if (task->isTerminate() || task->getState() != zTCPClientTask::okay)
					continue;
				if (ev & (EPOLLERR | EPOLLPRI))
				{
					task->Terminate(zTCPClientTask::TM_sock_error);
					continue;
				}
				if ((ev & (EPOLLIN | EPOLLHUP)) && !task->ListeningRecv(true))
					task->Terminate(zTCPClientTask::TM_sock_error);
			}
		}
};

zTCPClientTaskPool::zTCPClientTaskPool() = default;

zTCPClientTaskPool::~zTCPClientTaskPool()
{
	if (checkwaitThread)
	{
		checkwaitThread->final();
		checkwaitThread->join();
		checkwaitThread.reset();
	}
	if (taskThread)
	{
		taskThread->final();
		taskThread->join();
		taskThread.reset();
	}
	zMutex_scope_lock scope(mlock);
	for (zTCPClientTask* task : tasks)
		delete task;
	tasks.clear();
}

bool zTCPClientTaskPool::init()
{
	checkwaitThread.reset(new zCheckwaitThread(this));
	if (!checkwaitThread->good())
	{
		NET_LOG(fatal, "zTCPClientTaskPool: zCheckwaitThread 不能创建epoll");
		return false;
	}
	if (!checkwaitThread->start())
		return false;
	taskThread.reset(new zTCPClientTaskThread());
	if (!taskThread->good())
	{
		NET_LOG(fatal, "zTCPClientTaskPool: zTCPClientTaskThread 不能创建epoll");
		return false;
	}
	return taskThread->start();
}

bool zTCPClientTaskPool::put(zTCPClientTask* task)
{
	if (task == nullptr)
		return false;
	zMutex_scope_lock scope(mlock);
	tasks.push_front(task);
	return true;
}

void zTCPClientTaskPool::timeAction(const zTime& ct)
{
	zMutex_scope_lock scope(mlock);
	for (zTCPClientTask* task : tasks)
	{
		switch (task->getState())
		{
			case zTCPClientTask::close:
				if (task->checkStateTimeout(zTCPClientTask::close, ct, STATE_WAIT_SECONDS) && task->connect())
					addCheckwait(task);
				break;
			case zTCPClientTask::sync:
				break;
			case zTCPClientTask::okay:
				if (task->checkInterval())
				{
					if (!task->checkTick())
					{
						// Marked before the send: the receiving thread may
						// read the answer before sendCmd returns.
						task->setTick();
						Cmd::t_ClientNullCmd tick;
						if (!task->sendCmd(&tick, sizeof(tick)))
							task->clearTick();
					}
					else
					{
						// A peer that no longer answers is hung: the link is
						// dropped and connected again like a broken one.
						NET_LOG(error, "连接 %s:%u 的测试信号没有回应, 断开", task->getIP(),
								static_cast<unsigned int>(task->getPort()));
						task->Terminate(zTCPClientTask::TM_sock_error);
					}
				}
				break;
			case zTCPClientTask::recycle:
				if (task->checkStateTimeout(zTCPClientTask::recycle, ct, STATE_WAIT_SECONDS))
					task->getNextState();
				break;
			default:
				break;
		}
	}
}

// The state moves before the hand-over, so the receiving thread never sees
// the task in its previous state.
void zTCPClientTaskPool::addCheckwait(zTCPClientTask* task)
{
	task->getNextState();
	if (!checkwaitThread || !checkwaitThread->add(task))
		task->resetState();
}

void zTCPClientTaskPool::addMain(zTCPClientTask* task)
{
	task->getNextState();
	if (!taskThread || !taskThread->add(task))
	{
		task->removeFromContainer();
		task->resetState();
	}
}
