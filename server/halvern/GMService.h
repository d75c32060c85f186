// The relay server's service object: brings the databases, the
// information-server links, the task pools, the listeners, the registry and
// the check thread up in init, hands accepted sockets to their pool and tears
// everything down again in final.
//
// Threads: init, newTCPTask, reloadConfig and final run on the main thread
// (the service loop). The static dbConnPool and authMetaData are set in init
// before any worker thread uses them and cleared in final after the last one
// stopped; in between every thread may use them.
#pragma once

#include <memory>
#include <string>

#include "zMNetService.h"
#include "zSingleton.h"

class zTCPTaskPool;
class zHttpTaskPool;
class zDBConnPool;
class MetaData;
class CheckThread;
class InfoTimeTick;

class GMService : public SingletonBase<GMService>, public zMNetService
{
	friend class SingletonBase<GMService>;

	public:
		~GMService() override;

		void reloadConfig() override;
		bool init() override;
		void final() override;
		void newTCPTask(const int sock, const unsigned short srcPort) override;

		unsigned short getKestroPort() const { return kestroPort; }
		unsigned short getHttpPort() const { return httpPort; }
		zTCPTaskPool* getKestroPool() const { return kestroPool.get(); }

		// The notice and purge thread; owned.
		static CheckThread* pCheckThread;
		// The database pool of the whole server; owned.
		static zDBConnPool* dbConnPool;
		// Table metadata of the privilege database; owned.
		static MetaData* authMetaData;

	private:
		GMService();
		// The connection limits of the settings (loginTimeout, maxConnPerIP,
		// httpTimeout, httpMaxConns) onto the pools; at start and reload.
		void applyLimits();

		std::unique_ptr<zTCPTaskPool> kestroPool;
		std::unique_ptr<zHttpTaskPool> httpPool;
		unsigned short kestroPort;
		unsigned short httpPort;
		bool tickStarted;
};

// The pool's hash function: the first 32-bit word of the data AND 3.
unsigned int infoHashCode(const void* data);

// The program's defaults, put into the global settings before anything else.
void putHalvernDefaults();
