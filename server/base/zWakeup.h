#ifndef OSTREL_ZWAKEUP_H
#define OSTREL_ZWAKEUP_H

#include <atomic>
#include <memory>
#include <vector>

#include "zNoncopyable.h"

// The wake-up of one pool thread: an eventfd that other threads signal when
// they hand the thread a task or queue a send on one of its tasks. The thread
// waits on it (alone, or in its epoll set) for at most one pass.
//
// Threads: wake() from any thread; wait() and consume() from the owning
// thread only. Always held by a shared_ptr (create()), so that a Batch can
// keep one alive until it wakes it.
class zWakeup : public std::enable_shared_from_this<zWakeup>, private zNoncopyable
{
	public:
		static std::shared_ptr<zWakeup> create() { return std::shared_ptr<zWakeup>(new zWakeup()); }
		~zWakeup();

		// While one lives on a thread, the wake-ups that thread makes are
		// collected and made when it ends, once each: a thread that queues
		// many sends in one pass wakes each receiver once, and the receiver
		// finds them all at once. A wake-up of self (the collecting thread's
		// own, whose pass goes on) is dropped. Nests.
		class Batch : private zNoncopyable
		{
			public:
				explicit Batch(const zWakeup* self = nullptr);
				~Batch();

			private:
				friend class zWakeup;
				const zWakeup* self;  // not owned
				Batch* outer;  // not owned: the enclosing batch of this thread
				std::vector<std::shared_ptr<zWakeup>> pending;
		};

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
		zWakeup();
		// wake() without a batch.
		void wakeNow();

		int efd;
		std::atomic<bool> armed;
};

#endif
