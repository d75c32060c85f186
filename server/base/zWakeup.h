#ifndef OSTREL_ZWAKEUP_H
#define OSTREL_ZWAKEUP_H

#include <atomic>

#include "zNoncopyable.h"

// The wake-up of one pool thread: an eventfd that other threads signal when
// they hand the thread a task or queue a send on one of its tasks. The thread
// waits on it (alone, or in its epoll set) for at most one pass.
//
// Threads: wake() from any thread; wait() and consume() from the owning
// thread only.
class zWakeup : private zNoncopyable
{
	public:
		zWakeup();
		~zWakeup();

		// false when the eventfd could not be created.
		bool good() const { return efd != -1; }
		int fd() const { return efd; }

		// Makes the owner's current or next wait return. Signals coalesce:
		// only the first since the owner's last consume() writes.
		void wake();
		// The owner: clears the signal. Call before looking for the work the
		// signal announced, so that work queued later wakes again.
		void consume();
		// The owner, for a thread without an epoll set: waits at most msec
		// for a signal and consumes it; true when woken.
		bool wait(int msec);

	private:
		int efd;
		std::atomic<bool> armed;
};

#endif
