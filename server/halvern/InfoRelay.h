// Where the information-server links relay what the game sends: the GM
// sessions, reached through the session registry's broadcasts. Every call
// passes the command and its length unchanged.
//
// Threads: called on the links' I/O thread.
#pragma once

#include "zType.h"

class InfoRelay
{
	public:
		virtual ~InfoRelay() = default;

		// Every logged-in session.
		virtual void broadcast(const void* cmd, unsigned int len) = 0;
		// Sessions that asked for chat and watch zone.
		virtual void broadcastChat(const void* cmd, unsigned int len, DWORD zone) = 0;
		// Sessions that asked for chat, whatever zones they watch.
		virtual void broadcastGMChat(const void* cmd, unsigned int len) = 0;
		// Sessions that asked for server states.
		virtual void broadcastServerState(const void* cmd, unsigned int len) = 0;
		// Sessions that monitor reports of zone.
		virtual void broadcastReport(const void* cmd, unsigned int len, DWORD zone) = 0;
};
