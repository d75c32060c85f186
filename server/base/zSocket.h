#ifndef OSTREL_ZSOCKET_H
#define OSTREL_ZSOCKET_H

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "zMutex.h"
#include "zNoncopyable.h"
#include "zPacketHeader.h"
#include "zTime.h"

// One connected TCP socket of the server and the framing of every framework
// link: a 4-byte little-endian length word (low 16 bits the body length,
// bit 30 a zlib body) followed by one command of at most 65532 bytes.
//
// Threads: the receive side (recvTo*, packetUnpack, the buffer) belongs to the
// one thread that currently holds the connection. The blocking sends
// (sendCmd, sendRawDataIM) may be called from any thread; they are serialised
// by the socket's own mutex. The no-wait send and the queue helpers are
// called under the owner's queue lock. getIP, getPort, addEpoll and delEpoll
// may be called from any thread.
class zSocket : private zNoncopyable
{
	public:
		static constexpr int T_RD_MSEC = 2100;
		static constexpr int T_WR_MSEC = 5100;
		static constexpr int SOCKET_READBUFFERSIZE = 131072;
		static constexpr int SOCKET_WRITEBUFFERSIZE = 131072;
		static constexpr unsigned int PH_LEN = Ostrel::PH_LEN;
		static constexpr unsigned int PACKET_MASK = Ostrel::PACKET_MASK;
		static constexpr unsigned int PACKET_ZIP = Ostrel::PACKET_ZIP;
		static constexpr unsigned int PACKET_ZIP_MIN = 256;
		static constexpr unsigned int MAX_DATABUFFERSIZE = 65536;
		static constexpr unsigned int MAX_DATASIZE = Ostrel::MAX_DATASIZE;
		static constexpr unsigned int INCOMPLETE_READ = 1;
		static constexpr unsigned int INCOMPLETE_WRITE = 2;
		// Longest wait for an outgoing connection to be made.
		static constexpr int T_CONNECT_MSEC = 3000;
		// Consecutive timed-out write waits after which a blocking send fails.
		static constexpr int MAX_WRITE_TIMEOUTS = 2;

		enum TCPCon_type
		{
			TCPCon_Master = 1,  // opened by this process
			TCPCon_Slave = 2,   // accepted
		};

		// One 64 KiB buffer of a send queue: whole packets back to back.
		struct t_BufferCmd : private zNoncopyable
		{
			t_BufferCmd();
			// Logs the delay when the buffer leaves after its deadline
			// (unless leave() did).
			~t_BufferCmd();
			// The buffer has been written out: logs its delay as the
			// destructor would.
			void leave();
			// Empty again, deadline 2000 ms from now: for reuse.
			void refill();

			unsigned int nCmdLen = 0;  // bytes filled
			unsigned int offset = 0;   // bytes already written
			unsigned int bitmask = 0;
			std::unique_ptr<unsigned char[]> pstrCmd;  // MAX_DATABUFFERSIZE bytes
			zRTime begin;  // creation plus 2000 ms: when it should have left
			bool left = false;  // leave() logged it
		};
		typedef std::deque<std::unique_ptr<t_BufferCmd>> t_BufferCmdQueue;

		// Takes over an open descriptor. addr may be null: the peer address is
		// then asked of the socket. compress turns on compression of bodies
		// over 256 bytes on this socket's sends.
		zSocket(int sock, const struct sockaddr_in* addr, TCPCon_type type, bool compress);
		// Shuts the connection down and closes the descriptor.
		~zSocket();

		// Frames one command and writes it, blocking until written.
		bool sendCmd(const void* pstrCmd, int nCmdLen);
		// Writes raw bytes, blocking until written; fails after
		// MAX_WRITE_TIMEOUTS consecutive write waits of wr_msec without progress.
		bool sendRawDataIM(const void* pBuffer, int nSize);
		// One attempt with at most one wait: bytes written, 0 on time-out, -1 on error.
		int sendRawData(const void* pBuffer, int nSize);
		// One attempt without waiting: bytes written, 0 when the socket takes
		// nothing now, -1 on error.
		int sendRawData_NoPoll(const void* pBuffer, int nSize);

		// One read without waiting into the buffer: bytes read, 0 when nothing
		// is there, -1 when the peer closed, on error or with a full buffer.
		int recvToBuf_NoPoll();
		// One raw read without waiting into a caller buffer (no framing).
		int recvToBuf_NoPoll(void* pstrBuffer, int nBufferLen);
		// Takes the next command out of the buffer into pstrCmd (room for
		// nCmdLen bytes, at most MAX_DATASIZE used), inflated when flagged.
		// Packets whose command is shorter than the 6-byte header (also empty
		// ones) are consumed and dropped. Returns the command length, 0 when no
		// complete packet is buffered, -1 for a packet that cannot be a command
		// (body over 65532 bytes, does not inflate, or does not fit pstrCmd):
		// the caller closes the connection.
		int recvToCmd_NoPoll(void* pstrCmd, int nCmdLen);
		// Blocking counterpart: reads until a command is complete. -1 on error
		// or close; 0 when a read wait timed out and wait is false.
		int recvToCmd(void* pstrCmd, int nCmdLen, bool wait);

		// One packet into pBuffer (room for MAX_DATABUFFERSIZE bytes); its
		// size, or 0 when the command is longer than MAX_DATASIZE.
		unsigned int packetPack(const void* pData, int nLen, unsigned char* pBuffer);
		// The same into free room of nSendCmdLen bytes; false and nothing
		// written when it might not fit. On success nSendCmdLen is the size
		// written.
		bool packetAppend(const void* pData, int nLen, unsigned char* pBuffer, unsigned int& nSendCmdLen);
		// Body of the complete packet at in (nPacketLen bytes) into out (room
		// for nOutLen bytes); the command length, -1 when it does not inflate
		// or does not fit.
		static int packetUnpack(const unsigned char* in, unsigned int nPacketLen, unsigned char* out,
				unsigned int nOutLen = MAX_DATASIZE);
		static unsigned int packetSize(const unsigned char* in)
		{
			return (Ostrel::readPacketHeader(in) & PACKET_MASK) + PH_LEN;
		}
		static unsigned int packetMinSize() { return PH_LEN; }

		// Queued sending; the caller holds the lock that guards the queue.
		// Appends behind the last buffer or in a new one; false, queue
		// unchanged, when the command does not fit an empty buffer.
		bool appendToQueue(t_BufferCmdQueue& queue, const void* pstrCmd, int nCmdLen);
		// Writes queued buffers without waiting until the socket takes no more;
		// false on a write error.
		bool sendQueue(t_BufferCmdQueue& queue);
		// The same for the one thread that drains a queue which producers
		// fill under lock: lock is held only to look at and pop the queue,
		// not while writing (producers append behind the part being written).
		// pending becomes, under lock, whether data remains. 1 data remains,
		// 0 the queue is empty, -1 on a write error.
		int drainQueue(t_BufferCmdQueue& queue, zMutex& lock, std::atomic<bool>& pending);

		// One wait of at most rd_msec / wr_msec: 1 ready, 0 time-out, -1 on an
		// error condition or urgent data.
		int waitForRead();
		int waitForWrite();
		// The same test without waiting.
		int checkIOForRead();
		int checkIOForWrite();

		bool setNonblock();
		bool setReadBufferSize(unsigned int size);
		bool setWriteBufferSize(unsigned int size);
		void setReadTimeout(int msec) { rd_msec = msec; }
		void setWriteTimeout(int msec) { wr_msec = msec; }

		// Registers (removes) the socket in a pool thread's epoll instance
		// with ptr, the owning task, as the event's data.
		bool addEpoll(int kdpfd, unsigned int events, void* ptr);
		bool delEpoll(int kdpfd, unsigned int events);
		// Changes the events the socket is registered for in kdpfd.
		bool modEpoll(int kdpfd, unsigned int events, void* ptr);

		// Peer address as dotted text; fixed for the socket's life.
		const char* getIP() const { return ip; }
		unsigned short getPort() const { return ntohs(addr.sin_port); }
		int getFd() const { return sock; }
		bool compressed() const { return compress; }

		// IPv4 address of a network interface as dotted text, "0.0.0.0" when
		// the name is null or unknown or the interface has no address.
		static std::string getIPByIfName(const char* ifName);

	private:
		int poll1(short events, int msec);
		int recvToBuf();

		// The drain step of both queued-send paths: pops a written buffer and
		// keeps it as the spare. Under the queue owner's lock.
		void popWritten(t_BufferCmdQueue& queue);

		int sock;
		struct sockaddr_in addr;
		struct sockaddr_in local_addr;
		char ip[INET_ADDRSTRLEN];
		int rd_msec;
		int wr_msec;
		unsigned int size;    // bytes held in buffer
		unsigned int offset;  // bytes of buffer consumed
		std::unique_ptr<unsigned char[]> buffer;  // MAX_DATABUFFERSIZE bytes
		TCPCon_type type;
		zTime last_check_time;
		std::atomic<unsigned int> bitmask;
		// PACKET_ZIP of bitmask, fixed at construction: read by the threads
		// that queue sends without touching the line the writer changes.
		const bool compress;
		zMutex mutex;  // serialises blocking sends
		std::atomic<unsigned long long> r_packets;
		// Counted by the threads that queue sends; on a cache line of its
		// own, away from the writer's counters.
		alignas(64) std::atomic<unsigned long long> w_packets;
		alignas(64) std::atomic<unsigned long long> r_bytes;
		std::atomic<unsigned long long> w_bytes;
		// A written buffer kept for the next append, so that a queue that
		// drains after every command does not allocate 64 KiB each time.
		// Under the queue owner's lock.
		std::unique_ptr<t_BufferCmd> spare;
};

#endif
