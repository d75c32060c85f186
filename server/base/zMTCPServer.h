#ifndef OSTREL_ZMTCPSERVER_H
#define OSTREL_ZMTCPSERVER_H

#include <map>
#include <string>
#include <vector>

#include <sys/epoll.h>

#include "zMutex.h"
#include "zNoncopyable.h"

// Listener over any number of TCP ports on one epoll instance.
// Threads: bind and accept are serialised by mlock; in practice both run on
// the main thread (bind in the service's init, accept in its loop).
class zMTCPServer : private zNoncopyable
{
	public:
		typedef std::map<int, unsigned short> Sock2Port;

		// Longest wait of one accept, milliseconds.
		static constexpr int T_MSEC = 2100;
		// Listen backlog.
		static constexpr int MAX_WAITQUEUE = 2000;
		// Pause of an accept that found no free descriptor, milliseconds.
		static constexpr long T_BACKOFF_MSEC = 100;

		explicit zMTCPServer(const std::string& name);
		// Closes the epoll instance and every listening socket.
		~zMTCPServer();

		// false when the epoll instance could not be created.
		bool good() const { return kdpfd != -1; }

		// Opens, configures and registers one listening socket on every local
		// IPv4 address; name only labels the log line.
		bool bind(const std::string& name, unsigned short port);
		// Waits up to T_MSEC (returns early on a signal), accepts at most one
		// connection per ready port into res (descriptor to port; -1 for a
		// failed accept). Returns the number of ready ports handled. When
		// the process has no descriptor left, logs it once (until an accept
		// succeeds again) and pauses T_BACKOFF_MSEC rather than spin.
		int accept(Sock2Port& res);

	private:
		std::string name;
		Sock2Port mapper;  // listening descriptor to port; owned descriptors
		zMutex mlock;
		int kdpfd;
		std::vector<struct epoll_event> epfds;
		bool descriptorsOut = false;  // under mlock: the last accept found none
};

#endif
