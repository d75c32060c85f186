/*
 * Drives one outgoing connection through close, sync, okay and recycle, and back to close for
 * another try. The pool's time action calls connect() and then moves the state on; its threads
 * later call ListeningRecv and ListeningSend on the established link. sendCmd writes directly
 * before the link is established and afterwards fills cmd_queue, which ListeningSend drains. mlock
 * covers that queue and the replacement of the socket, because senders may be on other threads.
 */
#include "zTCPClientTask.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Ostrel.h"
#include "zLogger.h"

// The arguments are evaluated only when a logger exists, so they must have no side effects that
// the code relies on.
#define NET_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	// Waits for a non-blocking connect; 0 when made, else the error.
	int finishConnect(int sock, int msec)
	{
		struct pollfd p;
		p.fd = sock;
		p.events = POLLOUT;
		p.revents = 0;
		int rc;
		do
			rc = ::poll(&p, 1, msec);
		while (rc == -1 && errno == EINTR);
		if (rc == 0)
			return ETIMEDOUT;
		if (rc == -1)
			return errno;
		// poll reports a failed connect as ready too, so the outcome has to be fetched from
		// SO_ERROR, where 0 means connected.
		int err = 0;
		socklen_t len = sizeof(err);
		if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == -1)
			return errno;
		return err;
	}
}

zTCPClientTask::zTCPClientTask(const std::string& ip, unsigned short port, bool compress)
	: pending(false), holder(nullptr), state(close), compress(compress), ip(ip), port(port), lifeTime(), terminate(TM_no), mainloop(false),
	  _tick_timer(TICK_SECONDS), tick(false)
{
}

zTCPClientTask::~zTCPClientTask() { final(); }

void z_tcp_client_task_free(zTCPClientTask* task) { delete task; }

// Leaves the object ready for another connection but does not touch state, which the callers set.
// Clearing mainloop gives the next link its first pass over bytes already buffered.
void zTCPClientTask::final()
{
	{
		zMutex_scope_lock scope(mlock);
		pSocket.reset();
		cmd_queue.clear();
		pending = false;
	}
	terminate = TM_no;
	mainloop = false;
}

const char* zTCPClientTask::getStateString(int s)
{
	switch (s)
	{
		case close: return "close";
		case sync: return "sync";
		case okay: return "okay";
		case recycle: return "recycle";
		default: return nullptr;
	}
}

void zTCPClientTask::logTransition(const char* op, int from, int to) const
{
	// An unnamed state gives a null name, which must not reach %s, so an empty string replaces it.
	NET_LOG(debug, "%s(%s, %u, %s -> %s)", op, ip.c_str(), static_cast<unsigned int>(port),
			getStateString(from) ? getStateString(from) : "", getStateString(to) ? getStateString(to) : "");
}

bool zTCPClientTask::connect()
{
	{
		zMutex_scope_lock scope(mlock);
		pSocket.reset();
	}
	// Non-blocking from the start, so that finishConnect can limit the wait instead of the
	// kernel's own connect timeout.
	int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (sock == -1)
	{
		NET_LOG(error, "创建套接口失败: %s", strerror(errno));
		return false;
	}
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons(port);
	int err = inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) == 1 ? 0 : EINVAL;
	if (err == 0 && ::connect(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) == -1)
	{
		err = errno;
		// After EINTR the kernel goes on connecting in the background, so it is waited for just
		// like EINPROGRESS.
		if (err == EINPROGRESS || err == EINTR)
			err = finishConnect(sock, zSocket::T_CONNECT_MSEC);
	}
	if (err != 0)
	{
		NET_LOG(error, "创建到服务器 %s(%u) 的连接失败", ip.c_str(), static_cast<unsigned int>(port));
		::close(sock);
		return false;
	}
	zSocket* s = new (std::nothrow) zSocket(sock, &addr, zSocket::TCPCon_Master, compress);
	if (s == nullptr)
	{
		NET_LOG(fatal, "没有足够的内存，不能创建zSocket实例");
		::close(sock);
		return false;
	}
	{
		zMutex_scope_lock scope(mlock);
		pSocket.reset(s);
	}
	NET_LOG(info, "创建到服务器 %s:%u 的连接成功", ip.c_str(), static_cast<unsigned int>(port));
	return true;
}

// The state-change time is set before the state is published: the time
// action reads the state, then the time, from another thread.
void zTCPClientTask::getNextState()
{
	int old = state;
	lifeTime.now();
	switch (old)
	{
		case close:
			state = sync;
			break;
		case sync:
			// The hook runs before okay is published, so a thread that sees okay finds the link
			// already added.
			addToContainer();
			state = okay;
			break;
		case okay:
			removeFromContainer();
			state = recycle;
			break;
		case recycle:
			// Must be tested before final(), which sets terminate back to TM_no.
			if (terminate == TM_service_close)
				recycleConn();
			state = close;
			final();
			break;
		default:
			break;
	}
	logTransition("getNextState", old, state);
}

// Goes straight to close from any state without the container hooks or recycleConn; a caller that
// has already passed sync, such as addMain, calls removeFromContainer itself. The new time makes
// the pool wait before it connects again.
void zTCPClientTask::resetState()
{
	int old = state;
	lifeTime.now();
	state = close;
	final();
	logTransition("resetState", old, state);
}

bool zTCPClientTask::sendCmd(const void* pstrCmd, int nCmdLen)
{
	switch (state)
	{
		case close:
		case sync:
		{
			// The lock is held during the whole write, so direct sends from several threads do not
			// mix and the socket cannot be released meanwhile.
			zMutex_scope_lock scope(mlock);
			return pSocket && pSocket->sendCmd(pstrCmd, nCmdLen);
		}
		case okay:
		case recycle:
		{
			if (isTerminate())
				return false;
			bool wasEmpty;
			size_t buffers;
			{
				zMutex_scope_lock scope(mlock);
				if (!pSocket)
					return false;
				// Only the step from empty to filled needs a wake-up; with data already queued,
				// the holder has been woken or is still draining.
				wasEmpty = cmd_queue.empty();
				const size_t before = cmd_queue.size();
				if (!pSocket->appendToQueue(cmd_queue, pstrCmd, nCmdLen))
					return false;
				pending = true;
				// Stays 0 unless this command started a new buffer. Growth from 2 to 3 buffers
				// reports 3 * 65560 = 196680 to queueGrown, after the lock is released.
				buffers = cmd_queue.size() > before ? cmd_queue.size() : 0;
			}
			if (wasEmpty)
				wakeHolder();
			if (buffers)
				queueGrown(static_cast<unsigned int>(buffers) * QUEUE_BUFFER_COST);
			return true;
		}
		default:
			return false;
	}
}

// With needRecv false it reads nothing new and handles just the commands already buffered. The
// socket is used unchecked, so the caller must hold a connected task.
bool zTCPClientTask::ListeningRecv(bool needRecv)
{
	if (needRecv && pSocket->recvToBuf_NoPoll() == -1)
	{
		NET_LOG(error, "%s", "bool zTCPClientTask::ListeningRecv(bool)");
		return false;
	}
	unsigned char cmd[zSocket::MAX_DATASIZE];
	for (;;)
	{
		int len = pSocket->recvToCmd_NoPoll(cmd, sizeof(cmd));
		if (len == 0)
			return true;
		if (len < 0)
		{
			NET_LOG(error, "%s", "bool zTCPClientTask::ListeningRecv(bool)");
			return false;
		}
		const Cmd::t_NullCmd* p = reinterpret_cast<const Cmd::t_NullCmd*>(cmd);
		if (p->cmd == Cmd::CMD_NULL)
		{
			// The peer's keep-alive is echoed back. The other kind answers our own and clears the
			// tick; if that is still set at the next interval, the pool drops the link.
			if (p->para == Cmd::SERVER_PARA_NULL)
				sendCmd(cmd, len);
			else if (p->para == Cmd::CLIENT_PARA_NULL)
				clearTick();
		}
		else
			msgParse(p, static_cast<unsigned int>(len));
		// A handler may have ended the link. Returning true keeps its reason, as false would make
		// the caller overwrite it with TM_sock_error and recycleConn would be skipped.
		if (isTerminate())
			return true;
	}
}

bool zTCPClientTask::ListeningSend()
{
	// Data that the socket does not take leaves pending set, and the I/O thread then registers the
	// link for writability.
	if (pSocket && pSocket->drainQueue(cmd_queue, mlock, pending) < 0)
	{
		NET_LOG(error, "%s", "bool zTCPClientTask::ListeningSend()");
		return false;
	}
	return true;
}
