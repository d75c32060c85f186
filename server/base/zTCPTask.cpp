#include "zTCPTask.h"

#include "Ostrel.h"
#include "zLogger.h"

#define NET_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

zTCPTask::zTCPTask(zTCPTaskPool* pool, int sock, const struct sockaddr_in* addr, bool compress, bool checkSignal)
	: pSocket(new zSocket(sock, addr, zSocket::TCPCon_Slave, compress)), buffered(false), pending(false), holder(nullptr),
	  state(notuse),
	  pool(pool), terminate(terminate_no), mainloop(false), lifeTime(), uniqueVerified(false),
	  checkSignal(checkSignal), _tick_timer(TICK_SECONDS), tick(false)
{
}

zTCPTask::~zTCPTask()
{
	pSocket.reset();
	zMutex_scope_lock scope(mutex);
	cmd_queue.clear();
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
		buffers = cmd_queue.size() > before ? cmd_queue.size() : 0;
	}
	if (wasEmpty)
		wakeHolder();
	if (buffers)
		queueGrown(static_cast<unsigned int>(buffers) * QUEUE_BUFFER_COST);
	return true;
}

bool zTCPTask::ListeningRecv(bool needRecv)
{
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
	if (pSocket->drainQueue(cmd_queue, mutex, pending) < 0)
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
