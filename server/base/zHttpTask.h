#ifndef OSTREL_ZHTTPTASK_H
#define OSTREL_ZHTTPTASK_H

#include <memory>

#include "zNoncopyable.h"
#include "zSocket.h"
#include "zTime.h"

class zHttpTaskPool;

// One connection of a raw request-and-reply port. The framework does no
// parsing: a derived httpCore reads the bytes, answers with sendCmd and
// decides whether the connection ends. Deleted 100 s after its creation at
// the latest.
// Threads: everything on the zHttpThread that holds the task.
class zHttpTask : private zNoncopyable
{
	public:
		// pool: not owned. Takes over sock; addr (may be null) is the peer.
		zHttpTask(zHttpTaskPool* pool, int sock, const struct sockaddr_in* addr = nullptr);
		// Closes the connection.
		virtual ~zHttpTask();

		// Called when the connection is readable: 1 or -1 done (the task is
		// deleted), 0 or any other value keep waiting.
		virtual int httpCore() { return 1; }

		// Writes the bytes as they are, blocking until written.
		bool sendCmd(const void* pstrCmd, int nCmdLen);

		// More than interval ms between creation and ct.
		bool checkHttpTimeout(const zRTime& ct, unsigned long long interval) const
		{
			return lifeTime.elapse(ct) > interval;
		}
		bool ifdel() const { return delflag; }
		void setflag(bool flag) { delflag = flag; }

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
		const char* getIP() const { return pSocket ? pSocket->getIP() : "0.0.0.0"; }
		zHttpTaskPool* getPool() const { return pool; }

	protected:
		// httpCore reads through it (recvToBuf_NoPoll with a buffer).
		std::unique_ptr<zSocket> pSocket;

	private:
		zHttpTaskPool* pool;  // not owned
		zRTime lifeTime;
		bool delflag;
};

#endif
