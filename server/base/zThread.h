#ifndef OSTREL_ZTHREAD_H
#define OSTREL_ZTHREAD_H

#include <atomic>
#include <pthread.h>
#include <string>
#include <vector>

#include "zCond.h"
#include "zMutex.h"
#include "zNoncopyable.h"
#include "zRWLock.h"

// Base of every worker thread. The owner calls start(), later final(),
// join() and deletes the object; run() tests isFinal() once per pass.
// The thread runs with every signal blocked and is registered with the
// MySQL client library for its whole life.
// start/join/final are called by the owner's thread; isFinal/isAlive from any.
class zThread : public zNoncopyable
{
	public:
		explicit zThread(const std::string& name = "zThread", bool joinable = true);
		// Neither stops nor joins: final() and join() come first.
		virtual ~zThread();

		static void sleep(long sec);
		static void msleep(long msec);
		static void usleep(long usec);

		// True once the thread runs (also when it already ran).
		bool start();
		// Waits for a started joinable thread to end; returns at once otherwise.
		void join();
		void final() { complete = true; }
		bool isFinal() const { return complete; }
		bool isAlive() const { return alive; }
		bool isJoinable() const { return joinable; }
		const std::string& getThreadName() const { return threadName; }

		// The thread's body.
		virtual void run() = 0;

	private:
		static void* threadFunc(void* arg);

		std::string threadName;
		zMutex mlock;  // guards alive
		zCond cond;    // signalled when alive changes
		std::atomic<bool> alive;
		bool begun;  // under mlock: the thread function has started; start() consumes it
		std::atomic<bool> complete;
		pthread_t thread;
		bool joinable;
};

// An owning list of threads. joinAll() stops the last added first.
// Threads stopped by joinAll() must not call into the same group.
class zThreadGroup : public zNoncopyable
{
	public:
		struct Callback
		{
			virtual void exec(zThread* e) = 0;
			virtual ~Callback() = default;
		};

		zThreadGroup() = default;
		~zThreadGroup();

		// Takes ownership; a pointer already in the group is not added twice.
		void add(zThread* thread);
		// Null when i is not below size().
		zThread* getByIndex(size_t i);
		zThread* operator[](size_t i) { return getByIndex(i); }
		size_t size();
		void joinAll();
		void execAll(Callback& cb);

	private:
		std::vector<zThread*> vts;  // owned
		zRWLock rwlock;
};

#endif
