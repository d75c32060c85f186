// Test support for the information-server links: a relay that records what
// the links hand to the sessions, a link owner around it, and the framework
// logger.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "InfoClient.h"
#include "InfoRelay.h"
#include "Ostrel.h"
#include "zLogger.h"

namespace infotest {

inline void ensureLogger()
{
	if (Ostrel::logger == nullptr)
	{
		Ostrel::logger = new zLogger("infotest");
		Ostrel::logger->setLevel("fatal");
	}
}

struct Relayed
{
	std::string target;  // "all", "chat", "gmchat", "serverstate", "report"
	DWORD zone;
	std::vector<unsigned char> bytes;
};

class RecordingRelay : public InfoRelay
{
	public:
		void broadcast(const void* cmd, unsigned int len) override { keep("all", 0, cmd, len); }
		void broadcastChat(const void* cmd, unsigned int len, DWORD zone) override { keep("chat", zone, cmd, len); }
		void broadcastGMChat(const void* cmd, unsigned int len) override { keep("gmchat", 0, cmd, len); }
		void broadcastServerState(const void* cmd, unsigned int len) override { keep("serverstate", 0, cmd, len); }
		void broadcastReport(const void* cmd, unsigned int len, DWORD zone) override { keep("report", zone, cmd, len); }

		std::vector<Relayed> take()
		{
			std::lock_guard<std::mutex> g(m);
			std::vector<Relayed> out;
			out.swap(got);
			return out;
		}

	private:
		void keep(const char* target, DWORD zone, const void* cmd, unsigned int len)
		{
			const unsigned char* p = static_cast<const unsigned char*>(cmd);
			std::lock_guard<std::mutex> g(m);
			got.push_back(Relayed{target, zone, std::vector<unsigned char>(p, p + len)});
		}

		std::mutex m;
		std::vector<Relayed> got;
};

// Owner of links that are driven by hand (not through a pool).
class Host : public InfoLinkHost
{
	public:
		void add(InfoClient*) override { ++added; }
		void remove(InfoClient*) override { ++removed; }
		InfoRelay* relay() override { return &sink; }
		zDBConnPool* dbPool() override { return pool; }

		RecordingRelay sink;
		zDBConnPool* pool = nullptr;  // not owned
		int added = 0;
		int removed = 0;
};

}  // namespace infotest
