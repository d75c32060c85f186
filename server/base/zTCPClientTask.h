#ifndef OSTREL_ZTCPCLIENTTASK_H
#define OSTREL_ZTCPCLIENTTASK_H

#include <atomic>
#include <memory>
#include <string>

#include "wire/ThreadSafety.h"
#include "zMutex.h"
#include "zNoncopyable.h"
#include "zProcessor.h"
#include "zSocket.h"
#include "zTime.h"
#include "zWakeup.h"

// One outgoing connection to another framework server, in the states close
// (no connection), sync (connected, waiting for the peer's first bytes),
// okay (established) and recycle (broken, closed for good 4 s later).
// A derived class overrides msgParse and, as needed, connect (to send its
// first commands), checkRebound and the container hooks.
//
// Threads: connect and the close/recycle transitions run on the owner's
// time-action thread; checkRebound on the check-wait thread; msgParse,
// ListeningRecv and ListeningSend on the I/O thread, with its lock held
// (msgParse must not call into that thread's add or remove). sendCmd,
// getState, getIP and Terminate may be called from any thread. A send queued
// on an empty queue and a termination wake the thread that holds the link.
class zTCPClientTask : public zProcessor, private zNoncopyable
{
	public:
		enum ConnState
		{
			close = 0,
			sync = 1,
			okay = 2,
			recycle = 3,
		};

		enum TerminateMethod
		{
			TM_no = 0,
			TM_sock_error = 1,
			TM_service_close = 2,
		};

		// The client keep-alive interval, seconds.
		static constexpr int TICK_SECONDS = 300;
		// Bytes that a queued buffer counts for queueGrown.
		static constexpr unsigned int QUEUE_BUFFER_COST = 65560;

		zTCPClientTask(const std::string& ip, unsigned short port, bool compress = false);
		// final().
		virtual ~zTCPClientTask();

		// Releases the socket and the queued buffers; TM_no, first pass not seen.
		void final();

		// 1 ready for okay, 0 not yet, -1 failed; called when the peer's
		// first bytes arrive.
		virtual int checkRebound() { return 1; }
		// Called leaving recycle when the service ended the link.
		virtual void recycleConn() {}
		virtual void addToContainer() {}
		virtual void removeFromContainer() {}
		// Opens the connection (at most T_CONNECT_MSEC); the state stays close.
		virtual bool connect();
		// Called by the thread that queued a send which started a new queue
		// buffer, with the queued buffers times QUEUE_BUFFER_COST, without
		// the lock: a guard against a peer that stops reading.
		virtual void queueGrown(unsigned int /*bytes*/) {}

		// close/sync: frames and writes at once (blocking). okay/recycle:
		// queued for the I/O thread; refused once the link is terminated.
		// Any thread.
		bool sendCmd(const void* pstrCmd, int nCmdLen);
		// I/O thread: false ends the link.
		bool ListeningRecv(bool needRecv);
		// The drain takes mlock itself for each look at the queue.
		bool ListeningSend() NO_THREAD_SAFETY_ANALYSIS;
		// The send queue holds data (read without the lock).
		bool sendPending() const { return pending; }

		void getNextState();
		void resetState();
		int getState() const { return state; }
		void setState(int s) { state = s; }
		// Null for a value that names no state.
		static const char* getStateString(int s);

		void Terminate(TerminateMethod method)
		{
			terminate = method;
			tick = false;
			wakeHolder();
		}
		bool isTerminate() const { return terminate != TM_no; }
		bool checkFirstMainLoop()
		{
			if (mainloop)
				return false;
			mainloop = true;
			return true;
		}
		// In state s for at least timeout seconds at ct.
		bool checkStateTimeout(ConnState s, const zTime& ct, time_t timeout) const
		{
			return state == s && lifeTime.elapse(ct) >= timeout;
		}
		// The keep-alive interval ran out now (re-arms it when true).
		bool checkInterval() { return _tick_timer(zRTime()); }
		bool checkTick() const { return tick; }
		void setTick() { tick = true; }
		void clearTick() { tick = false; }

		// I/O and check-wait threads only (the task is theirs then).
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
		// The wake-up of the pool thread that holds the link, null between
		// threads; set by that thread's task set.
		void setWakeup(zWakeup* w) { holder = w; }

		const char* getIP() const { return ip.c_str(); }
		unsigned short getPort() const { return port; }

	protected:
		// The connection; owned. Touched only by the thread that holds the
		// task, and by sendCmd and final under mlock.
		std::unique_ptr<zSocket> pSocket;

	private:
		void logTransition(const char* op, int from, int to) const;
		void wakeHolder()
		{
			zWakeup* w = holder;
			if (w)
				w->wake();
		}

		zMutex mlock;  // guards cmd_queue and the socket's release
		zSocket::t_BufferCmdQueue cmd_queue GUARDED_BY(mlock);
		std::atomic<bool> pending;  // cmd_queue is not empty; written under mlock
		std::atomic<zWakeup*> holder;  // not owned: the holding thread's wake-up
		std::atomic<int> state;
		const bool compress;
		const std::string ip;
		const unsigned short port;
		zTime lifeTime;  // last state change
		std::atomic<int> terminate;
		bool mainloop;
		Timer _tick_timer;
		std::atomic<bool> tick;
};

void z_tcp_client_task_free(zTCPClientTask* task);

#endif
