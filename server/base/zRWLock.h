#ifndef OSTREL_ZRWLOCK_H
#define OSTREL_ZRWLOCK_H

#include <pthread.h>

#include "ThreadSafety.h"
#include "zNoncopyable.h"

// A POSIX read-write lock; unlock() releases either kind.
class CAPABILITY("rwlock") zRWLock : public zNoncopyable
{
	public:
		zRWLock() { pthread_rwlock_init(&rwlock, nullptr); }
		~zRWLock() { pthread_rwlock_destroy(&rwlock); }

		void rdlock() ACQUIRE_SHARED() { pthread_rwlock_rdlock(&rwlock); }
		void wrlock() ACQUIRE() { pthread_rwlock_wrlock(&rwlock); }
		void unlock() RELEASE_GENERIC() { pthread_rwlock_unlock(&rwlock); }

	private:
		pthread_rwlock_t rwlock;
};

// Holds the read lock for the life of the scope.
class SCOPED_CAPABILITY zRWLock_scope_rdlock : public zNoncopyable
{
	public:
		explicit zRWLock_scope_rdlock(zRWLock& l) ACQUIRE_SHARED(l) : rwlock(l) { rwlock.rdlock(); }
		~zRWLock_scope_rdlock() RELEASE() { rwlock.unlock(); }

	private:
		zRWLock& rwlock;
};

// Holds the write lock for the life of the scope.
class SCOPED_CAPABILITY zRWLock_scope_wrlock : public zNoncopyable
{
	public:
		explicit zRWLock_scope_wrlock(zRWLock& l) ACQUIRE(l) : rwlock(l) { rwlock.wrlock(); }
		~zRWLock_scope_wrlock() RELEASE() { rwlock.unlock(); }

	private:
		zRWLock& rwlock;
};

#endif
