/*
 * Moves framed commands over one TCP socket. Sending packs a command behind a length word,
 * compressed if worthwhile, and either writes it at once under the socket's mutex or appends it to
 * a caller's queue of 64 KiB buffers that sendQueue or drainQueue later empties. Receiving reads
 * bytes into one buffer, from which recvToCmd_NoPoll takes complete packets; size and offset mark
 * the unread part. The INCOMPLETE bits remember that the last transfer was short, so the next
 * blocking-style call polls before it tries.
 */
#include "zSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "Ostrel.h"
#include "zLogger.h"
#include "zNullCmd.h"

// The do-while makes the macro a single statement, so it can stand under an if without braces.
// Nothing is logged, and the arguments are not evaluated, while there is no logger.
#define NET_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	const unsigned int CMD_HEADER_LEN = sizeof(Cmd::t_NullCmd);

	// MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of SIGPIPE,
	// and MSG_DONTWAIT keeps the call from blocking even if O_NONBLOCK could not be set. An
	// interrupted call is simply repeated.
	ssize_t sendOnce(int sock, const void* p, size_t n)
	{
		ssize_t rc;
		do
			rc = ::send(sock, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
		while (rc == -1 && errno == EINTR);
		return rc;
	}

	ssize_t recvOnce(int sock, void* p, size_t n)
	{
		ssize_t rc;
		do
			rc = ::recv(sock, p, n, MSG_DONTWAIT);
		while (rc == -1 && errno == EINTR);
		return rc;
	}

	// Reads errno, so it must directly follow the failed call; a log call in between could change
	// the answer.
	bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

	// Frames one command into room bytes at out; 0 when it does not fit.
	// zip asks for compression; a failed compression sends the body plain.
	unsigned int pack(const void* pData, int nLen, unsigned char* out, unsigned int room, bool zip,
			const char* signature)
	{
		// nLen may carry PACKET_ZIP beside the length, which marks a body that is already
		// compressed: it is not compressed again and keeps the flag in its header. Any other bit
		// above the length makes the value exceed MAX_DATASIZE and is refused.
		const unsigned int word = static_cast<unsigned int>(nLen);
		const unsigned int n = word & zSocket::PACKET_MASK;
		if (pData == nullptr || nLen < 1 || (word & ~zSocket::PACKET_ZIP) > zSocket::MAX_DATASIZE)
			return 0;
		if (zip && n > zSocket::PACKET_ZIP_MIN && !(word & zSocket::PACKET_ZIP) && room > zSocket::PH_LEN)
		{
			// The body is compressed straight into its final place behind the header. destLen goes
			// in as the capacity and comes back as the compressed size, so the header can only be
			// written afterwards.
			uLongf destLen = std::min(room - zSocket::PH_LEN, zSocket::MAX_DATASIZE);
			int rc = compress(out + zSocket::PH_LEN, &destLen, static_cast<const Bytef*>(pData), n);
			if (rc == Z_OK)
			{
				Ostrel::writePacketHeader(out, static_cast<unsigned int>(destLen) | zSocket::PACKET_ZIP);
				return static_cast<unsigned int>(destLen) + zSocket::PH_LEN;
			}
			if (rc == Z_MEM_ERROR)
				fprintf(stderr, "(%s)Z_MEM_ERROR.\n", signature);
			else if (rc == Z_BUF_ERROR)
				fprintf(stderr, "(%s)Z_BUF_ERROR.\n", signature);
		}
		// Reached for plain bodies and after a failed compression; the copy overwrites whatever
		// compress left in out.
		if (n + zSocket::PH_LEN > room)
			return 0;
		memcpy(out + zSocket::PH_LEN, pData, n);
		Ostrel::writePacketHeader(out, word);
		return n + zSocket::PH_LEN;
	}
}

zSocket::t_BufferCmd::t_BufferCmd() : pstrCmd(new unsigned char[MAX_DATABUFFERSIZE]), begin(2000) {}

zSocket::t_BufferCmd::~t_BufferCmd()
{
	if (!left)
		leave();
}

void zSocket::t_BufferCmd::leave()
{
	// Set first so that the destructor does not log the same delay a second time.
	left = true;
	zRTime now;
	if (begin < now)
		NET_LOG(debug, "指令排队超时,超时时间:%u", static_cast<unsigned int>(begin.elapse(now)));
}

void zSocket::t_BufferCmd::refill()
{
	nCmdLen = 0;
	offset = 0;
	bitmask = 0;
	begin.nowByDelay(2000);
	left = false;
}

// Both INCOMPLETE bits start set, so the first sendRawData and the first recvToBuf wait for
// readiness before touching the socket. Failures of the socket options are at most logged; the
// object is built all the same.
zSocket::zSocket(int sock, const struct sockaddr_in* addr, TCPCon_type type, bool compress)
	: sock(sock), rd_msec(T_RD_MSEC), wr_msec(T_WR_MSEC), size(0), offset(0),
	  buffer(new unsigned char[MAX_DATABUFFERSIZE]), type(type),
	  bitmask(INCOMPLETE_READ | INCOMPLETE_WRITE | (compress ? PACKET_ZIP : 0)), compress(compress),
	  r_packets(0), w_packets(0), r_bytes(0), w_bytes(0)
{
	memset(&this->addr, 0, sizeof(this->addr));
	memset(&local_addr, 0, sizeof(local_addr));
	if (addr != nullptr)
		this->addr = *addr;
	else
	{
		socklen_t len = sizeof(this->addr);
		if (getpeername(sock, reinterpret_cast<struct sockaddr*>(&this->addr), &len) == -1)
			NET_LOG(debug, "zSocket: getpeername: %s", strerror(errno));
	}
	socklen_t len = sizeof(local_addr);
	if (getsockname(sock, reinterpret_cast<struct sockaddr*>(&local_addr), &len) == -1)
		NET_LOG(debug, "zSocket: getsockname: %s", strerror(errno));
	if (inet_ntop(AF_INET, &this->addr.sin_addr, ip, sizeof(ip)) == nullptr)
		strcpy(ip, "0.0.0.0");

	// Keeps the descriptor from leaking into programs started with exec.
	int flags = fcntl(sock, F_GETFD);
	if (flags == -1 || fcntl(sock, F_SETFD, flags | FD_CLOEXEC) == -1)
		NET_LOG(debug, "zSocket: FD_CLOEXEC: %s", strerror(errno));
	setReadBufferSize(SOCKET_READBUFFERSIZE);
	setWriteBufferSize(SOCKET_WRITEBUFFERSIZE);
	setNonblock();
}

zSocket::~zSocket()
{
	NET_LOG(debug, "关闭套接口连接");
	if (sock != -1)
	{
		::shutdown(sock, SHUT_RDWR);
		// Linux releases the descriptor even when close is interrupted:
		// retrying could close a descriptor another thread just opened.
		::close(sock);
		sock = -1;
	}
	size = 0;
	offset = 0;
	NET_LOG(debug, "%s(%llu, %llu, %llu, %llu)", "zSocket::~zSocket()", r_packets.load(),
			w_packets.load(), r_bytes.load(), w_bytes.load());
}

bool zSocket::setNonblock()
{
	// TCP_NODELAY sends small commands at once instead of holding them back to be merged with
	// later data.
	int on = 1;
	bool ok = setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0;
	int flags = fcntl(sock, F_GETFL);
	if (flags == -1 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) == -1)
		ok = false;
	return ok;
}

bool zSocket::setReadBufferSize(unsigned int sz)
{
	int v = static_cast<int>(sz);
	return setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &v, sizeof(v)) == 0;
}

bool zSocket::setWriteBufferSize(unsigned int sz)
{
	int v = static_cast<int>(sz);
	return setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &v, sizeof(v)) == 0;
}

int zSocket::poll1(short events, int msec)
{
	struct pollfd p;
	p.fd = sock;
	p.events = events;
	p.revents = 0;
	int rc;
	do
		rc = ::poll(&p, 1, msec);
	while (rc == -1 && errno == EINTR);
	if (rc == -1)
		return -1;
	if (rc == 0)
		return 0;
	// POLLHUP is not treated as an error here: the result is 1, and the following recv or send
	// reports the state of the connection.
	if (p.revents & (POLLERR | POLLPRI | POLLNVAL))
		return -1;
	return 1;
}

int zSocket::waitForRead() { return poll1(POLLIN | POLLPRI, rd_msec); }
int zSocket::waitForWrite() { return poll1(POLLOUT | POLLPRI, wr_msec); }
int zSocket::checkIOForRead() { return poll1(POLLIN | POLLPRI, 0); }
int zSocket::checkIOForWrite() { return poll1(POLLOUT | POLLPRI, 0); }

bool zSocket::addEpoll(int kdpfd, unsigned int events, void* ptr)
{
	struct epoll_event ev;
	memset(&ev, 0, sizeof(ev));
	ev.events = events;
	ev.data.ptr = ptr;
	return epoll_ctl(kdpfd, EPOLL_CTL_ADD, sock, &ev) == 0;
}

bool zSocket::delEpoll(int kdpfd, unsigned int events)
{
	struct epoll_event ev;
	memset(&ev, 0, sizeof(ev));
	ev.events = events;
	return epoll_ctl(kdpfd, EPOLL_CTL_DEL, sock, &ev) == 0;
}

bool zSocket::modEpoll(int kdpfd, unsigned int events, void* ptr)
{
	struct epoll_event ev;
	memset(&ev, 0, sizeof(ev));
	ev.events = events;
	ev.data.ptr = ptr;
	return epoll_ctl(kdpfd, EPOLL_CTL_MOD, sock, &ev) == 0;
}

int zSocket::sendRawData_NoPoll(const void* pBuffer, int nSize)
{
	if (pBuffer == nullptr || nSize < 1)
		return -1;
	ssize_t n = sendOnce(sock, pBuffer, static_cast<size_t>(nSize));
	if (n == -1)
		return wouldBlock() ? 0 : -1;
	w_bytes += static_cast<unsigned long long>(n);
	// A short write means the send buffer is full, so the next sendRawData should poll first.
	if (n < nSize)
		bitmask |= INCOMPLETE_WRITE;
	return static_cast<int>(n);
}

int zSocket::sendRawData(const void* pBuffer, int nSize)
{
	if (pBuffer == nullptr || nSize < 1)
		return -1;
	ssize_t n;
	// fetch_and clears the bit and tells whether it was set. If it was, the last write was short
	// and an immediate send would probably fail, so the wait comes first; otherwise the send is
	// tried at once and the wait follows only on EAGAIN. Either way there is at most one wait.
	if (bitmask.fetch_and(~INCOMPLETE_WRITE) & INCOMPLETE_WRITE)
	{
		int r = waitForWrite();
		if (r != 1)
			return r;
		n = sendOnce(sock, pBuffer, static_cast<size_t>(nSize));
	}
	else
	{
		n = sendOnce(sock, pBuffer, static_cast<size_t>(nSize));
		if (n == -1 && wouldBlock())
		{
			int r = waitForWrite();
			if (r != 1)
				return r;
			n = sendOnce(sock, pBuffer, static_cast<size_t>(nSize));
		}
	}
	if (n > 0)
	{
		w_bytes += static_cast<unsigned long long>(n);
		if (n < nSize)
			bitmask |= INCOMPLETE_WRITE;
		return static_cast<int>(n);
	}
	if (n == 0 || wouldBlock())
		return 0;
	return -1;
}

bool zSocket::sendRawDataIM(const void* pBuffer, int nSize)
{
	if (pBuffer == nullptr || nSize < 1)
		return false;
	const unsigned char* p = static_cast<const unsigned char*>(pBuffer);
	// Held for the whole message, because sendRawData may write only part of it; another thread's
	// bytes in between would break the framing for the peer.
	zMutex_scope_lock scope(mutex);
	int done = 0;
	int timeouts = 0;
	while (done < nSize)
	{
		int r = sendRawData(p + done, nSize - done);
		if (r > 0)
		{
			done += r;
			timeouts = 0;
		}
		else if (r == 0)
		{
			// Any progress resets the count. With the default wr_msec of 5100 and a limit of 2, a
			// stalled peer holds the mutex for about 10 seconds before the send fails.
			if (++timeouts >= MAX_WRITE_TIMEOUTS)
			{
				NET_LOG(error, "zSocket::sendRawDataIM: %s 写超时", ip);
				return false;
			}
		}
		else
			return false;
	}
	return true;
}

bool zSocket::sendCmd(const void* pstrCmd, int nCmdLen)
{
	if (pstrCmd == nullptr || nCmdLen < 1)
		return false;
	unsigned char out[MAX_DATABUFFERSIZE];
	unsigned int n = packetPack(pstrCmd, nCmdLen, out);
	if (n == 0)
		return false;
	if (!sendRawDataIM(out, static_cast<int>(n)))
		return false;
	// Counted once the whole packet is written, whereas appendToQueue counts when a packet is
	// queued.
	++w_packets;
	return true;
}

unsigned int zSocket::packetPack(const void* pData, int nLen, unsigned char* pBuffer)
{
	return pack(pData, nLen, pBuffer, MAX_DATABUFFERSIZE, compressed(),
			"unsigned int zSocket::packetPack(const void*, int, unsigned char*)");
}

bool zSocket::packetAppend(const void* pData, int nLen, unsigned char* pBuffer, unsigned int& nSendCmdLen)
{
	const unsigned int word = static_cast<unsigned int>(nLen);
	const unsigned int n = word & PACKET_MASK;
	const bool zip = compressed() && n > PACKET_ZIP_MIN && !(word & PACKET_ZIP);
	// Compression can enlarge a body that does not shrink, so a margin is required up front: 1000
	// bytes need 1000 * 120 / 100 + 16 = 1216 bytes of room, against 1004 when sent plain. This
	// also leaves space for the plain fallback.
	const unsigned int need = zip ? n * 120 / 100 + 16 : n + PH_LEN;
	if (nSendCmdLen < need)
		return false;
	unsigned int written = pack(pData, nLen, pBuffer, nSendCmdLen, zip,
			"bool zSocket::packetAppend(const void*, int, unsigned char*, unsigned int*)");
	if (written == 0)
		return false;
	// The parameter changes meaning here, from free room on entry to bytes used on success.
	nSendCmdLen = written;
	return true;
}

int zSocket::packetUnpack(const unsigned char* in, unsigned int nPacketLen, unsigned char* out, unsigned int nOutLen)
{
	if (nPacketLen < PH_LEN)
		return -1;
	const unsigned int word = Ostrel::readPacketHeader(in);
	const unsigned int n = nPacketLen - PH_LEN;
	// uncompress fails when the inflated body exceeds this, so a small packet cannot expand past
	// the caller's buffer.
	const unsigned int room = std::min(nOutLen, MAX_DATASIZE);
	if (word & PACKET_ZIP)
	{
		uLongf destLen = room;
		if (uncompress(out, &destLen, in + PH_LEN, n) != Z_OK)
			return -1;
		return static_cast<int>(destLen);
	}
	if (n > room)
		return -1;
	memcpy(out, in + PH_LEN, n);
	return static_cast<int>(n);
}

int zSocket::recvToCmd_NoPoll(void* pstrCmd, int nCmdLen)
{
	const unsigned int room = nCmdLen > 0 ? static_cast<unsigned int>(nCmdLen) : 0;
	unsigned char* out = static_cast<unsigned char*>(pstrCmd);
	for (;;)
	{
		// At least the length word must be there before it can be read; a partial header or body
		// stays in the buffer until more bytes arrive.
		const unsigned int held = size - offset;
		if (held < PH_LEN)
			break;
		const unsigned int body = Ostrel::readPacketHeader(&buffer[offset]) & PACKET_MASK;
		// Checked before waiting for the body: a packet longer than MAX_DATASIZE plus the header
		// could never be complete in the buffer.
		if (body > MAX_DATASIZE)
		{
			NET_LOG(error, "zSocket::recvToCmd_NoPoll: %s 包长度错误 %u", ip, body);
			return -1;
		}
		const unsigned int psize = body + PH_LEN;
		if (held < psize)
			break;
		int len = packetUnpack(&buffer[offset], psize, out, room);
		// The packet counts as consumed before its result is checked, so a dropped short command
		// cannot be read again and the loop goes on with the next packet.
		offset += psize;
		++r_packets;
		if (len < 0)
		{
			NET_LOG(error, "zSocket::recvToCmd_NoPoll: %s 数据包无法解压", ip);
			return -1;
		}
		if (static_cast<unsigned int>(len) < CMD_HEADER_LEN)
		{
			NET_LOG(debug, "zSocket::recvToCmd_NoPoll: %s 丢弃长度为 %d 的指令", ip, len);
			continue;
		}
		return len;
	}
	// Nothing complete is left, so the partial packet moves to the front. Reads append at size,
	// and only with offset back at 0 is there room for the largest packet: 65532 + 4 bytes fill
	// the buffer exactly. The areas may overlap, hence memmove.
	if (offset != 0)
	{
		const unsigned int held = size - offset;
		if (held > 0)
			memmove(&buffer[0], &buffer[offset], held);
		size = held;
		offset = 0;
	}
	return 0;
}

int zSocket::recvToBuf_NoPoll()
{
	// The room is counted from size alone, so consumed bytes still take up space. Call
	// recvToCmd_NoPoll until it returns 0 first, which resets offset.
	if (offset != 0)
		NET_LOG(debug, "offset=%d", static_cast<int>(offset));
	int room = static_cast<int>(MAX_DATABUFFERSIZE - size);
	if (room < 1)
	{
		NET_LOG(debug, "zSocket::recvToBuf_NoPoll错误len=%d", room);
		return -1;
	}
	ssize_t n = recvOnce(sock, &buffer[size], static_cast<size_t>(room));
	if (n > 0)
	{
		size += static_cast<unsigned int>(n);
		r_bytes += static_cast<unsigned long long>(n);
		return static_cast<int>(n);
	}
	// recv returns 0 when the peer has closed its side; this is reported as -1 because 0 means no
	// data yet.
	if (n == 0)
	{
		NET_LOG(debug, "zSocket::recvToBuf_NoPoll错误retcode=%d", 0);
		return -1;
	}
	return wouldBlock() ? 0 : -1;
}

int zSocket::recvToBuf_NoPoll(void* pstrBuffer, int nBufferLen)
{
	if (pstrBuffer == nullptr || nBufferLen < 1)
		return -1;
	ssize_t n = recvOnce(sock, pstrBuffer, static_cast<size_t>(nBufferLen));
	if (n > 0)
	{
		r_bytes += static_cast<unsigned long long>(n);
		return static_cast<int>(n);
	}
	if (n == 0)
		return -1;
	return wouldBlock() ? 0 : -1;
}

// Unlike recvToBuf_NoPoll, this does not advance size; recvToCmd adds the returned count.
int zSocket::recvToBuf()
{
	if (offset != 0)
		NET_LOG(debug, "offset=%d", static_cast<int>(offset));
	int room = static_cast<int>(MAX_DATABUFFERSIZE - size);
	if (room < 1)
		return -1;
	ssize_t n;
	if (bitmask.fetch_and(~INCOMPLETE_READ) & INCOMPLETE_READ)
	{
		int r = waitForRead();
		if (r != 1)
			return r;
		n = recvOnce(sock, &buffer[size], static_cast<size_t>(room));
	}
	else
	{
		n = recvOnce(sock, &buffer[size], static_cast<size_t>(room));
		if (n == -1 && wouldBlock())
		{
			int r = waitForRead();
			if (r != 1)
				return r;
			n = recvOnce(sock, &buffer[size], static_cast<size_t>(room));
		}
	}
	if (n > 0)
	{
		r_bytes += static_cast<unsigned long long>(n);
		// Less than asked for means the socket was emptied, so the next call waits first instead
		// of trying a recv that would likely find nothing.
		if (n < room)
			bitmask |= INCOMPLETE_READ;
		return static_cast<int>(n);
	}
	if (n == -1 && wouldBlock())
		return 0;
	return -1;
}

int zSocket::recvToCmd(void* pstrCmd, int nCmdLen, bool wait)
{
	for (;;)
	{
		// Commands already buffered are served before the socket is read, since one read may bring
		// several. A result of 0 also guarantees a compacted buffer for recvToBuf.
		int len = recvToCmd_NoPoll(pstrCmd, nCmdLen);
		if (len != 0)
			return len;
		int r = recvToBuf();
		if (r < 0)
			return -1;
		if (r == 0)
		{
			if (!wait)
				return 0;
			continue;
		}
		size += static_cast<unsigned int>(r);
	}
}

bool zSocket::appendToQueue(t_BufferCmdQueue& queue, const void* pstrCmd, int nCmdLen)
{
	if (pstrCmd == nullptr || nCmdLen < 1)
		return false;
	if (!queue.empty())
	{
		// Packing behind the last buffer lets many small commands leave in one write. room goes in
		// as the free space and comes back as the packet size.
		t_BufferCmd* last = queue.back().get();
		unsigned int room = MAX_DATABUFFERSIZE - last->nCmdLen;
		if (packetAppend(pstrCmd, nCmdLen, last->pstrCmd.get() + last->nCmdLen, room))
		{
			last->nCmdLen += room;
			++w_packets;
			return true;
		}
	}
	std::unique_ptr<t_BufferCmd> fresh;
	if (spare)
	{
		fresh = std::move(spare);
		fresh->refill();
	}
	else
		fresh.reset(new t_BufferCmd);
	unsigned int room = MAX_DATABUFFERSIZE;
	if (!packetAppend(pstrCmd, nCmdLen, fresh->pstrCmd.get(), room))
	{
		// Nothing was queued, so left suppresses a delay message for this buffer, and it is kept
		// for the next append.
		fresh->left = true;
		spare = std::move(fresh);
		return false;
	}
	fresh->nCmdLen = room;
	queue.push_back(std::move(fresh));
	++w_packets;
	return true;
}

bool zSocket::sendQueue(t_BufferCmdQueue& queue)
{
	while (!queue.empty())
	{
		t_BufferCmd* first = queue.front().get();
		int r = sendRawData_NoPoll(first->pstrCmd.get() + first->offset,
				static_cast<int>(first->nCmdLen - first->offset));
		if (r < 0)
			return false;
		if (r == 0)
			return true;
		first->offset += static_cast<unsigned int>(r);
		// A partial write means the socket is full. offset keeps the position, and the next call
		// continues from there.
		if (first->offset < first->nCmdLen)
			return true;
		popWritten(queue);
	}
	return true;
}

void zSocket::popWritten(t_BufferCmdQueue& queue)
{
	std::unique_ptr<t_BufferCmd> done = std::move(queue.front());
	queue.pop_front();
	done->leave();
	// One spare is enough; a further buffer is freed here, without a second log entry because
	// leave has already run.
	if (!spare)
		spare = std::move(done);
}

int zSocket::drainQueue(t_BufferCmdQueue& queue, zMutex& lock, std::atomic<bool>& pending)
{
	for (;;)
	{
		// The pointer stays valid after the lock is released: producers only push at the back, the
		// deque holds pointers to the buffers, and only the draining thread pops. nCmdLen is read
		// under lock because producers advance it; bytes below end no longer change.
		t_BufferCmd* first;
		unsigned int end;
		{
			zMutex_scope_lock scope(lock);
			if (queue.empty())
			{
				// Cleared under the same lock that producers hold to append, so a command queued
				// afterwards cannot have its own setting of the flag overwritten.
				pending = false;
				return 0;
			}
			first = queue.front().get();
			end = first->nCmdLen;
		}
		if (first->offset < end)
		{
			int r = sendRawData_NoPoll(first->pstrCmd.get() + first->offset, static_cast<int>(end - first->offset));
			if (r < 0)
				return -1;
			first->offset += static_cast<unsigned int>(r);
			if (first->offset < end)
				return 1;
		}
		// A producer may have appended during the write. If 100 bytes were sent and nCmdLen is now
		// 140, the buffer stays and the next round sends the other 40; it is popped only when both
		// values agree under the lock.
		zMutex_scope_lock scope(lock);
		if (first->offset == first->nCmdLen)
			popWritten(queue);
	}
}

std::string zSocket::getIPByIfName(const char* ifName)
{
	if (ifName == nullptr)
		return "0.0.0.0";
	// The socket carries no traffic; ioctl just needs a descriptor to ask the kernel about an
	// interface.
	int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (s == -1)
		return "0.0.0.0";
	struct ifreq ifr;
	memset(&ifr, 0, sizeof(ifr));
	// Copying at most IFNAMSIZ - 1 bytes into the zeroed structure keeps the name terminated; a
	// longer name is cut.
	strncpy(ifr.ifr_name, ifName, IFNAMSIZ - 1);
	int rc = ioctl(s, SIOCGIFADDR, &ifr);
	::close(s);
	if (rc == -1)
		return "0.0.0.0";
	char text[INET_ADDRSTRLEN];
	const struct sockaddr_in* sin = reinterpret_cast<const struct sockaddr_in*>(&ifr.ifr_addr);
	if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text)) == nullptr)
		return "0.0.0.0";
	return text;
}
