#ifndef OSTREL_ZTCPTASK_H
#define OSTREL_ZTCPTASK_H

#include <atomic>
#include <memory>

#include "wire/ThreadSafety.h"
#include "zMutex.h"
#include "zNoncopyable.h"
#include "zProcessor.h"
#include "zSocket.h"
#include "zTime.h"
#include "zWakeup.h"

class zTCPTaskPool;

// One accepted connection as the task pool carries it through the states
// notuse, verify, sync, okay and recycle. A server derives its session from
// it and overrides the hooks.
//
// Threads: the hooks, ListeningRecv, ListeningSend and the state transitions
// are called only by the pool thread that holds the task (during its pass,
// with that thread's lock held). sendCmd, Terminate, getState, getIP and
// getLeftSendSize may be called from any thread. A send queued on an empty
// queue and a termination wake the pool thread that holds the task.
class zTCPTask : public zProcessor, private zNoncopyable
{
	public:
		enum zTCPTask_State
		{
			notuse = 0,
			verify = 1,
			sync = 2,
			okay = 3,
			recycle = 4,
		};

		enum TerminateMethod
		{
			terminate_no = 0,
			terminate_active = 1,
			terminate_passive = 2,
		};

		// Bytes that getLeftSendSize counts per queued buffer.
		static constexpr unsigned int QUEUE_BUFFER_COST = 65560;
		// The server's keep-alive interval, seconds.
		static constexpr int TICK_SECONDS = 300;

		// pool: not owned. Takes over sock; addr (may be null) is the peer.
		zTCPTask(zTCPTaskPool* pool, int sock, const struct sockaddr_in* addr = nullptr,
				bool compress = false, bool checkSignal = true);
		// Closes the connection and frees the queued buffers.
		virtual ~zTCPTask();

		// Hooks: 1 done, 0 not yet (asked again next pass), -1 failed.
		virtual int verifyConn() { return 1; }
		virtual int waitSync() { return 1; }
		// 1: the task may be deleted; otherwise asked again.
		virtual int recycleConn() { return 1; }
		// Called on entering okay and on leaving it.
		virtual void addToContainer() {}
		virtual void removeFromContainer() {}
		// false refuses the connection after its verification.
		virtual bool uniqueAdd() { return true; }
		virtual bool uniqueRemove() { return true; }
		// Asked by the okay thread on every pass: true closes the task (for
		// instance a session that did not log in in time).
		virtual bool expired(const zRTime& /*now*/) { return false; }
		// Called by the thread that queued a send which started a new queue
		// buffer, with getLeftSendSize's figure, without the lock: a guard
		// against a peer that stops reading.
		virtual void queueGrown(unsigned int /*bytes*/) {}

		// Before okay: frames and writes at once (blocking). From okay on:
		// queued, the okay thread writes it out; refused once the task is
		// terminated. Any thread.
		virtual bool sendCmd(const void* pstrCmd, int nCmdLen);
		// Okay thread: reads (when needRecv) and handles every complete
		// command; false closes the connection.
		virtual bool ListeningRecv(bool needRecv);
		// Okay thread: writes the queue out; false closes the connection.
		// The drain takes mutex itself for each look at the queue.
		virtual bool ListeningSend() NO_THREAD_SAFETY_ANALYSIS;
		// The send queue holds data (read without the lock).
		bool sendPending() const { return pending; }

		int getState() const { return state; }
		void setState(int s) { state = s; }
		static const char* getStateString(int s);
		void getNextState();
		void getPreState();
		void resetState();

		void Terminate(TerminateMethod method = terminate_active)
		{
			terminate = method;
			tick = false;
			wakeHolder();
		}
		bool isTerminate() const { return terminate != terminate_no; }

		// More than interval ms between creation and ct.
		bool checkVerifyTimeout(const zRTime& ct, unsigned long long interval) const
		{
			return lifeTime.elapse(ct) > interval;
		}
		// True exactly once.
		bool checkFirstMainLoop()
		{
			if (mainloop)
				return false;
			mainloop = true;
			return true;
		}
		void setUnique() { uniqueVerified = true; }
		bool isUnique() const { return uniqueVerified; }

		bool ifCheckSignal() const { return checkSignal; }
		// The keep-alive interval ran out at the framework clock's now
		// (re-arms it when true).
		bool checkInterval() { return _tick_timer(zRTime()); }
		bool checkTick() const { return tick; }
		void setTick() { tick = true; }
		void clearTick() { tick = false; }

		// Queued buffers times 65560.
		unsigned int getLeftSendSize();

		// The queues of all tasks together, counted as getLeftSendSize counts
		// them (QUEUE_BUFFER_COST per queued buffer). With a cap set (bytes;
		// 0: none), a queue that grows the total past it closes the task whose
		// queue is the largest, then the next largest, until the total is
		// within the cap again; a task closed so, or deleted, no longer counts
		// (it takes no more sends, and its queue goes with it a pass later).
		// Any thread.
		static void setQueuedCap(unsigned long long bytes);
		static unsigned long long getQueuedCap();
		static unsigned long long getQueuedTotal();
		// Peer address, "0.0.0.0" without a socket.
		const char* getIP() const { return pSocket ? pSocket->getIP() : "0.0.0.0"; }
		unsigned short getPort() const { return pSocket ? pSocket->getPort() : 0; }
		zTCPTaskPool* getPool() const { return pool; }

		bool addEpoll(int kdpfd, unsigned int events, void* ptr)
		{
			return pSocket && pSocket->addEpoll(kdpfd, events, ptr);
		}
		bool delEpoll(int kdpfd, unsigned int events)
		{
			return pSocket && pSocket->delEpoll(kdpfd, events);
		}
		bool modEpoll(int kdpfd, unsigned int events, void* ptr)
		{
			return pSocket && pSocket->modEpoll(kdpfd, events, ptr);
		}
		// The wake-up of the pool thread that holds the task, null between
		// threads; set by that thread's task set.
		void setWakeup(zWakeup* w) { holder = w; }

	protected:
		// Derived verifyConn reads the first packet through it.
		std::unique_ptr<zSocket> pSocket;

	private:
		void logTransition(const char* op, int from, int to) const;
		// Brings the task's share of the queued total to its queue's size (to
		// 0 once it no longer counts).
		void recount() REQUIRES(mutex);
		// Closes the largest queues while the total is over the cap.
		static void shedQueues();
		void wakeHolder()
		{
			zWakeup* w = holder;
			if (w)
				w->wake();
		}

		std::atomic<bool> buffered;
		zMutex mutex;
		zSocket::t_BufferCmdQueue cmd_queue GUARDED_BY(mutex);
		std::atomic<bool> pending;  // cmd_queue is not empty; written under mutex
		// Queued buffers this task adds to the total; written under mutex,
		// read by shedQueues under the ledger's lock.
		std::atomic<unsigned int> counted;
		bool uncounted GUARDED_BY(mutex);  // closed by the cap, or being deleted
		std::atomic<zWakeup*> holder;  // not owned: the holding thread's wake-up
		std::atomic<int> state;
		zTCPTaskPool* pool;  // not owned
		std::atomic<int> terminate;
		bool mainloop;
		zRTime lifeTime;
		bool uniqueVerified;
		const bool checkSignal;
		Timer _tick_timer;
		std::atomic<bool> tick;
};

#endif
