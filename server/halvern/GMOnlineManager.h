// The online table gm_logininfo of the privilege database: one row per GM and
// game logged in through a relay server (this server's rows carry kestro_IP
// and kestroPort), so that a second login can be refused across servers.
//
// Threads: any thread; each operation takes its own database handle.
// Created after the database pool and the metadata, deleted before them.
#pragma once

#include <string>

#include "zSingleton.h"
#include "zType.h"

class GMOnlineManager : public SingletonBase<GMOnlineManager>
{
	friend class SingletonBase<GMOnlineManager>;

	public:
		// Deletes this server's rows again.
		~GMOnlineManager() override;

		static GMOnlineManager* instancePtr() { return instance; }

		// A row of name and game exists on any server; false on failure.
		bool checkGMOnline(const std::string& name, WORD game);
		void recordGMOnline(const std::string& name, WORD game);
		void deleteGMOnline(const std::string& name, WORD game);
		void resetGMOnline();

	private:
		// Deletes this server's rows.
		GMOnlineManager();
};
