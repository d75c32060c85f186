#ifndef OSTREL_ZMNETSERVICE_H
#define OSTREL_ZMNETSERVICE_H

#include <memory>
#include <string>

#include "zMTCPServer.h"
#include "zService.h"

// A network service: its loop accepts connections on every bound port and
// hands each, with the port it arrived on, to newTCPTask.
// Threads: everything on the main thread (see zService).
class zMNetService : public zService
{
	public:
		~zMNetService() override;

		// zService::init, then the listener; false when either fails.
		bool init() override;
		// One accept pass (waits at most 2100 ms); always true.
		bool serviceCallback() override;
		// Deletes the listener, closing its ports.
		void final() override;

		// The listener's bind; false before init.
		bool bind(const std::string& name, unsigned short port);

		// Takes over an accepted descriptor: hand it to a pool or close it.
		// Must not block.
		virtual void newTCPTask(const int sock, const unsigned short srcPort) = 0;

		static zMNetService* getInstance() { return instance; }

	protected:
		explicit zMNetService(const std::string& name);

	private:
		static zMNetService* instance;  // not owned: the one network service

		std::string serviceName;
		std::unique_ptr<zMTCPServer> tcpServer;
};

#endif
