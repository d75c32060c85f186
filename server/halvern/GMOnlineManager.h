// The online table gm_logininfo of the privilege database: one row per GM and
// game logged in through a relay server (this server's rows carry kestro_IP
// and kestroPort), so that a second login can be refused across servers.
//
// A delete that fails (the database away) is kept in memory and tried again
// once the database answers: by the check thread every second and before a
// login of the same GM and game is checked, so that the row a GM left behind
// while the database was away does not lock that GM out, here or on another
// relay server. A row of this server whose GM has no live session here does
// not refuse a login either.
//
// Threads: any thread; each operation takes its own database handle. One
// lock orders the deletes, their retries and the records of this server's
// rows (taken after the login lock and the registry's lock, never before).
// Created after the database pool and the metadata, deleted before them.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "ThreadSafety.h"
#include "zMutex.h"
#include "zSingleton.h"
#include "zType.h"

class GMOnlineManager : public SingletonBase<GMOnlineManager>
{
	friend class SingletonBase<GMOnlineManager>;

	public:
		// Deletes this server's rows again.
		~GMOnlineManager() override;

		static GMOnlineManager* instancePtr() { return instance; }

		// A row of name and game exists on any server; false on failure. A row
		// of this server counts only when liveHere (a session of this server
		// is logged in with name and game); one that does not is deleted.
		bool checkGMOnline(const std::string& name, WORD game, bool liveHere = true);
		void recordGMOnline(const std::string& name, WORD game);
		void deleteGMOnline(const std::string& name, WORD game);
		void resetGMOnline();

		// Tries the deletes kept since they failed, in no particular order,
		// until one fails again; the number still kept.
		std::size_t retryDeletes();

	private:
		typedef std::pair<std::string, WORD> Login;

		// Deletes this server's rows.
		GMOnlineManager();

		// Deletes this server's rows of name and game; false when the
		// statement could not be run or failed.
		bool deleteRows(const std::string& name, WORD game) REQUIRES(rowsLock);

		zMutex rowsLock;
		std::set<Login> pendingDeletes GUARDED_BY(rowsLock);
};
