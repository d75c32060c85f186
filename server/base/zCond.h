#ifndef OSTREL_ZCOND_H
#define OSTREL_ZCOND_H

#include <pthread.h>

#include "zMutex.h"
#include "zNoncopyable.h"

// A POSIX condition variable. wait() is called with the mutex held.
class zCond : public zNoncopyable
{
	public:
		zCond() { pthread_cond_init(&cond, nullptr); }
		~zCond() { pthread_cond_destroy(&cond); }

		void broadcast() { pthread_cond_broadcast(&cond); }
		void signal() { pthread_cond_signal(&cond); }
		void wait(zMutex& m) REQUIRES(m) { pthread_cond_wait(&cond, &m.mutex); }

	private:
		pthread_cond_t cond;
};

#endif
