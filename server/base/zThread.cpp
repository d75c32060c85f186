/*
 * Runs an object's run() on a POSIX thread and keeps groups of such threads that are stopped and
 * deleted together. begun and alive, signalled through cond under mlock, tie the two sides:
 * threadFunc sets both, start() waits for begun and clears it, and join() waits for alive to drop.
 * A joinable object is deleted by its owner, a detached one by its own thread.
 */
#include "zThread.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cerrno>
#include <mysql.h>

#include "Ostrel.h"
#include "zLogger.h"

zThread::zThread(const std::string& name, bool joinable)
	: threadName(name), alive(false), begun(false), complete(false), thread(0), joinable(joinable)
{
}

zThread::~zThread() = default;

namespace
{
	void sleepFor(long sec, long nsec)
	{
		struct timespec ts;
		// nanosleep rejects a nanosecond part of a full second or more, so msleep(1500) becomes 1
		// s and 500000000 ns.
		ts.tv_sec = sec + nsec / 1000000000L;
		ts.tv_nsec = nsec % 1000000000L;
		// The unslept time is written back into ts, so an interrupted sleep resumes with the
		// remainder.
		while (nanosleep(&ts, &ts) == -1 && errno == EINTR)
		{
		}
	}
}

void zThread::sleep(long sec) { sleepFor(sec, 0); }
void zThread::msleep(long msec) { sleepFor(0, msec * 1000000L); }
void zThread::usleep(long usec) { sleepFor(0, usec * 1000L); }

bool zThread::start()
{
	if (alive)
	{
		if (Ostrel::logger)
			Ostrel::logger->warn("线程 %s 已经创建运行，还在尝试运行线程", threadName.c_str());
		return true;
	}

	pthread_attr_t attr;
	pthread_attr_init(&attr);
	if (!joinable)
		pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	int rc = pthread_create(&thread, &attr, threadFunc, this);
	pthread_attr_destroy(&attr);
	if (rc != 0)
	{
		thread = 0;
		if (Ostrel::logger)
			Ostrel::logger->error("创建线程 %s 失败", threadName.c_str());
		return false;
	}

	// Waits for the start, not for alive: a short run() may already have
	// ended (and a detached thread deleted itself) once this wakes up.
	mlock.lock();
	while (!begun)
		cond.wait(mlock);
	// Releases a detached thread to delete itself, so no member may be used once the mutex is
	// unlocked.
	begun = false;
	cond.broadcast();
	mlock.unlock();
	return true;
}

void zThread::join()
{
	if (thread != 0 && joinable)
	{
		pthread_join(thread, nullptr);
		// Makes a second join() do nothing; a POSIX thread may be joined only once.
		thread = 0;
		mlock.lock();
		while (alive)
			cond.wait(mlock);
		mlock.unlock();
	}
}

void* zThread::threadFunc(void* arg)
{
	zThread* thread = static_cast<zThread*>(arg);

	thread->mlock.lock();
	thread->alive = true;
	thread->begun = true;
	thread->cond.broadcast();
	thread->mlock.unlock();

	sigset_t sig_mask;
	sigfillset(&sig_mask);
	// Leaves signals sent to the process to threads that do not block them.
	pthread_sigmask(SIG_SETMASK, &sig_mask, nullptr);

	mysql_thread_init();
	thread->run();
	mysql_thread_end();

	thread->mlock.lock();
	thread->alive = false;
	thread->cond.broadcast();
	// A detached object may go only after start() has seen it begin.
	if (!thread->isJoinable())
		while (thread->begun)
			thread->cond.wait(thread->mlock);
	thread->mlock.unlock();

	if (!thread->isJoinable())
		delete thread;
	pthread_exit(nullptr);
	return nullptr;
}

zThreadGroup::~zThreadGroup() { joinAll(); }

void zThreadGroup::add(zThread* thread)
{
	zRWLock_scope_wrlock scope(rwlock);
	// A duplicate entry would make joinAll delete the same thread twice.
	if (std::find(vts.begin(), vts.end(), thread) == vts.end())
		vts.push_back(thread);
}

zThread* zThreadGroup::getByIndex(size_t i)
{
	zRWLock_scope_rdlock scope(rwlock);
	return i < vts.size() ? vts[i] : nullptr;
}

size_t zThreadGroup::size()
{
	zRWLock_scope_rdlock scope(rwlock);
	return vts.size();
}

void zThreadGroup::joinAll()
{
	// Held until the last join returns, so a run() that is still ending must not call into its own
	// group.
	zRWLock_scope_wrlock scope(rwlock);
	while (!vts.empty())
	{
		zThread* t = vts.back();
		vts.pop_back();
		if (t)
		{
			t->final();
			t->join();
			delete t;
		}
	}
}

void zThreadGroup::execAll(Callback& cb)
{
	// The callback runs under the read lock and must not call add or joinAll on this group.
	zRWLock_scope_rdlock scope(rwlock);
	for (zThread* t : vts)
		cb.exec(t);
}
