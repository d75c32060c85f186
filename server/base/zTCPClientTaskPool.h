#ifndef OSTREL_ZTCPCLIENTTASKPOOL_H
#define OSTREL_ZTCPCLIENTTASKPOOL_H

#include <list>
#include <memory>

#include "wire/ThreadSafety.h"
#include "zMutex.h"
#include "zNoncopyable.h"
#include "zTime.h"

class zTCPClientTask;
class zCheckwaitThread;
class zTCPClientTaskThread;

// A fixed set of outgoing links. The owner calls timeAction every 5 s: it
// connects links closed for at least 4 s, sends the keep-alive on
// established ones and closes broken ones 4 s after they broke (a broken link
// is thus tried again 9 to 14 s after the break, then every 5 s). The
// check-wait thread waits for each new link's first bytes; the I/O thread
// runs every established link. Both wait at most 50 ms per pass on their
// epoll set without their lock; an event, a link handed over or a send
// queued on one of their links ends the wait early.
//
// Threads: construct, init, put and delete on the owner's thread;
// timeAction on one thread (the owner's tick thread); addCheckwait from
// timeAction, addMain from the check-wait thread.
class zTCPClientTaskPool : private zNoncopyable
{
	public:
		// A link waits this long in close or recycle before the next step.
		static constexpr time_t STATE_WAIT_SECONDS = 4;

		zTCPClientTaskPool();
		// Stops both threads, then deletes every task.
		~zTCPClientTaskPool();

		// Starts "zCheckwaitThread" and "zTCPClientTaskThread".
		bool init();
		// Takes ownership; links are visited in the reverse order of put.
		bool put(zTCPClientTask* task);
		// One time action at ct (the framework clock's now).
		void timeAction(const zTime& ct);

		// close -> sync, or reset to close when the thread refuses the task.
		void addCheckwait(zTCPClientTask* task);
		// sync -> okay, or reset to close when the thread refuses the task.
		void addMain(zTCPClientTask* task);

	private:
		std::unique_ptr<zCheckwaitThread> checkwaitThread;
		std::unique_ptr<zTCPClientTaskThread> taskThread;
		zMutex mlock;
		std::list<zTCPClientTask*> tasks GUARDED_BY(mlock);  // owned
};

#endif
