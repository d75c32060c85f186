/*
 * Moves one connection through its states and, from okay on, queues its sends instead of writing
 * them at once. sendCmd appends under the task's mutex and wakes the holding thread, whose
 * ListeningSend drains the queue; ListeningRecv reads commands and passes them to msgParse. Both
 * sending paths call recount, which keeps a process-wide total of queued buffers in step. When a
 * growing queue takes that total past the cap, shedQueues terminates the tasks with the largest
 * queues until it fits.
 */
#include "zTCPTask.h"

#include <set>

#include "Ostrel.h"
#include "zLogger.h"

#define NET_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	// Every task with its share of the queued total, for the cap's search
	// of the largest queue. Lock order: lock, then a task's mutex.
	struct QueueLedger
	{
		zMutex lock;
		std::set<zTCPTask*> tasks GUARDED_BY(lock);  // not owned
		std::atomic<unsigned long long> total{0};
		std::atomic<unsigned long long> cap{0};
	};

	// Never destroyed: tasks may be deleted during the process's exit.
	QueueLedger& ledger()
	{
		static QueueLedger* l = new QueueLedger;
		return *l;
	}
}

zTCPTask::zTCPTask(zTCPTaskPool* pool, int sock, const struct sockaddr_in* addr, bool compress, bool checkSignal)
	: pSocket(new zSocket(sock, addr, zSocket::TCPCon_Slave, compress)), buffered(false), pending(false), counted(0),
	  uncounted(false), holder(nullptr), state(notuse),
	  pool(pool), terminate(terminate_no), mainloop(false), lifeTime(), uniqueVerified(false),
	  checkSignal(checkSignal), _tick_timer(TICK_SECONDS), tick(false)
{
	QueueLedger& l = ledger();
	zMutex_scope_lock scope(l.lock);
	l.tasks.insert(this);
}

zTCPTask::~zTCPTask()
{
	{
		QueueLedger& l = ledger();
		zMutex_scope_lock scope(l.lock);
		// Leaving the set before anything is torn down keeps shedQueues from picking a
		// half-destroyed task; a search already running holds the lock, so the erase waits for it.
		l.tasks.erase(this);
	}
	pSocket.reset();
	zMutex_scope_lock scope(mutex);
	cmd_queue.clear();
	uncounted = true;
	recount();
}

void zTCPTask::setQueuedCap(unsigned long long bytes) { ledger().cap = bytes; }

unsigned long long zTCPTask::getQueuedCap() { return ledger().cap; }

unsigned long long zTCPTask::getQueuedTotal() { return ledger().total; }

// Applies only the difference from the last recorded share. Growing from 3 buffers to 5 adds 2 *
// 65560 = 131120 bytes to the total; an unchanged size touches nothing.
void zTCPTask::recount()
{
	const unsigned int now = uncounted ? 0 : static_cast<unsigned int>(cmd_queue.size());
	const unsigned int was = counted.load(std::memory_order_relaxed);
	if (now == was)
		return;
	counted.store(now, std::memory_order_relaxed);
	if (now > was)
		ledger().total.fetch_add(static_cast<unsigned long long>(now - was) * QUEUE_BUFFER_COST);
	else
		ledger().total.fetch_sub(static_cast<unsigned long long>(was - now) * QUEUE_BUFFER_COST);
}

// The caller must not hold any task's mutex, since the victim may be that very task.
void zTCPTask::shedQueues()
{
	QueueLedger& l = ledger();
	zMutex_scope_lock scope(l.lock);
	for (;;)
	{
		const unsigned long long cap = l.cap;
		const unsigned long long total = l.total;
		if (cap == 0 || total <= cap)
			return;
		zTCPTask* largest = nullptr;
		unsigned int most = 0;
		for (zTCPTask* t : l.tasks)
		{
			const unsigned int c = t->counted.load(std::memory_order_relaxed);
			if (c > most)
			{
				most = c;
				largest = t;
			}
		}
		// recount lowers a task's share before the total, so the total can still look too high
		// when no share is left to remove.
		if (!largest)
			return;
		if (!largest->isTerminate())
		{
			NET_LOG(warn, "发送队列合计 %llu 字节超过上限 %llu 字节, 关闭队列最大的连接(%s):%u", total, cap,
					largest->getIP(), most * QUEUE_BUFFER_COST);
			largest->Terminate(terminate_active);
		}
		zMutex_scope_lock victim(largest->mutex);
		// Drops the victim's share now, though its buffers remain until later; otherwise the next
		// round would choose it again. With a cap of 1000000 and queues of 10 and 8 buffers
		// (1180080 bytes), removing the 10 leaves 524480 and the loop ends.
		largest->uncounted = true;
		largest->recount();
	}
}

const char* zTCPTask::getStateString(int s)
{
	switch (s)
	{
		case notuse: return "notuse";
		case verify: return "verify";
		case sync: return "sync";
		case okay: return "okay";
		case recycle: return "recycle";
		default: return "none";
	}
}

void zTCPTask::logTransition(const char* op, int from, int to) const
{
	NET_LOG(debug, "%s(%s, %s -> %s)", op, getIP(), getStateString(from), getStateString(to));
}

void zTCPTask::getNextState()
{
	int old = state;
	switch (old)
	{
		case notuse:
			state = verify;
			break;
		case verify:
			state = sync;
			break;
		case sync:
			// Set before the container can expose the task, so a sender that finds it there queues
			// its data rather than writing to the socket directly.
			buffered = true;
			addToContainer();
			state = okay;
			break;
		case okay:
			removeFromContainer();
			state = recycle;
			break;
		case recycle:
			state = notuse;
			break;
		default:
			break;
	}
	logTransition("getNextState", old, state);
}

// Steps back after a refused hand-over. Only verify and okay have a way back; other states stay
// unchanged.
void zTCPTask::getPreState()
{
	int old = state;
	switch (old)
	{
		case verify:
			state = notuse;
			break;
		case okay:
			removeFromContainer();
			state = sync;
			break;
		default:
			break;
	}
	logTransition("getPreState", old, state);
}

// Skips removeFromContainer, so it suits tasks that are not in okay; those leave through
// getNextState.
void zTCPTask::resetState()
{
	int old = state;
	state = recycle;
	logTransition("resetState", old, state);
}

bool zTCPTask::sendCmd(const void* pstrCmd, int nCmdLen)
{
	if (!pSocket)
		return false;
	if (!buffered)
		return pSocket->sendCmd(pstrCmd, nCmdLen);
	if (isTerminate())
		return false;
	bool wasEmpty;
	size_t buffers;
	{
		zMutex_scope_lock scope(mutex);
		wasEmpty = cmd_queue.empty();
		const size_t before = cmd_queue.size();
		if (!pSocket->appendToQueue(cmd_queue, pstrCmd, nCmdLen))
			return false;
		pending = true;
		// Zero unless the append started a new buffer, so a command that fits into the last one
		// skips the hook and the cap check.
		buffers = cmd_queue.size() > before ? cmd_queue.size() : 0;
		recount();
	}
	if (wasEmpty)
		wakeHolder();
	if (buffers)
	{
		queueGrown(static_cast<unsigned int>(buffers) * QUEUE_BUFFER_COST);
		const unsigned long long cap = ledger().cap;
		if (cap != 0 && ledger().total > cap)
			shedQueues();
	}
	return true;
}

bool zTCPTask::ListeningRecv(bool needRecv)
{
	// Without needRecv only bytes already buffered are handled, such as commands that arrived
	// along with the first packet.
	if (needRecv && pSocket->recvToBuf_NoPoll() == -1)
	{
		NET_LOG(error, "%s", "virtual bool zTCPTask::ListeningRecv(bool)");
		return false;
	}
	unsigned char cmd[zSocket::MAX_DATASIZE];
	for (;;)
	{
		int len = pSocket->recvToCmd_NoPoll(cmd, sizeof(cmd));
		if (len == 0)
			break;
		if (len < 0)
		{
			NET_LOG(error, "%s", "virtual bool zTCPTask::ListeningRecv(bool)");
			return false;
		}
		const Cmd::t_NullCmd* p = reinterpret_cast<const Cmd::t_NullCmd*>(cmd);
		// Keep-alive commands stop here: a server one clears the tick awaited by the okay thread,
		// a client one is echoed back.
		if (p->cmd == Cmd::CMD_NULL)
		{
			if (p->para == Cmd::SERVER_PARA_NULL)
				clearTick();
			else if (p->para == Cmd::CLIENT_PARA_NULL)
				sendCmd(cmd, len);
		}
		else
			msgParse(p, static_cast<unsigned int>(len));
		if (isTerminate())
			break;
	}
	return true;
}

bool zTCPTask::ListeningSend()
{
	const int drained = pSocket->drainQueue(cmd_queue, mutex, pending);
	{
		zMutex_scope_lock scope(mutex);
		// Runs before the result is checked, so the total is right even when the drain failed.
		recount();
	}
	if (drained < 0)
	{
		NET_LOG(error, "%s", "virtual bool zTCPTask::ListeningSend()");
		return false;
	}
	return true;
}

unsigned int zTCPTask::getLeftSendSize()
{
	zMutex_scope_lock scope(mutex);
	return static_cast<unsigned int>(cmd_queue.size()) * QUEUE_BUFFER_COST;
}
