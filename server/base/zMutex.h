#ifndef OSTREL_ZMUTEX_H
#define OSTREL_ZMUTEX_H

#include <pthread.h>

#include "ThreadSafety.h"
#include "zNoncopyable.h"

// A POSIX mutex. Kind 0 (the only kind the system uses) is the default,
// non-recursive type: a thread must not lock it twice.
// Any thread may call any operation.
class CAPABILITY("mutex") zMutex : public zNoncopyable
{
	friend class zCond;

	public:
		explicit zMutex(int kind = 0)
		{
			pthread_mutexattr_t attr;
			pthread_mutexattr_init(&attr);
			pthread_mutexattr_settype(&attr, kind);
			pthread_mutex_init(&mutex, &attr);
			pthread_mutexattr_destroy(&attr);
		}
		~zMutex() { pthread_mutex_destroy(&mutex); }

		void lock() ACQUIRE() { pthread_mutex_lock(&mutex); }
		void unlock() RELEASE() { pthread_mutex_unlock(&mutex); }

	private:
		pthread_mutex_t mutex;
};

// Holds a zMutex for the life of the scope.
class SCOPED_CAPABILITY zMutex_scope_lock : public zNoncopyable
{
	public:
		explicit zMutex_scope_lock(zMutex& m) ACQUIRE(m) : mlock(m) { mlock.lock(); }
		~zMutex_scope_lock() RELEASE() { mlock.unlock(); }

	private:
		zMutex& mlock;
};

#endif
