// The registry of GM sessions: every session from its entry into the okay
// state until it is recycled, with the broadcasts that relay the game's
// commands to the sessions that want them and the send-queue guard.
//
// Threads: add and remove run on the task pool's threads, the broadcasts on
// the information-server links' thread, checkMemory on the check thread,
// hasCompanion on the okay threads (login). rwlock orders them: add and remove
// write, everything else reads. Lock order: the login lock, then rwlock, then
// database handles. The sessions' leaving action (GMTask::sendOffline) runs
// under the write lock.
#pragma once

#include <string>
#include <vector>

#include "zRWLock.h"
#include "zSingleton.h"
#include "zType.h"

class GMTask;

class GMContainer : public SingletonBase<GMContainer>
{
	friend class SingletonBase<GMContainer>;

	public:
		// The instance, or null.
		static GMContainer* instancePtr() { return instance; }

		void add(GMTask* task);
		// Runs the session's leaving action and drops it; a session that is
		// not registered is left alone.
		void remove(GMTask* task);
		// Another registered session is logged in with the same login name,
		// game and peer address.
		bool hasCompanion(const GMTask* task);
		// The same for a login of name and game that task is attempting.
		bool hasCompanion(const GMTask* task, const std::string& name, WORD game);
		// Another registered session than except is logged in with name and
		// game, from any address.
		bool loggedInHere(const std::string& name, WORD game, const GMTask* except);
		// hasCompanion for a caller that already holds rwlock (the leaving
		// action inside remove).
		bool hasCompanionLocked(const GMTask* task) const REQUIRES_SHARED(rwlock);

		// To every logged-in session.
		void broadcast(const void* cmd, unsigned int len);
		// To the sessions that asked for chat and watch zone.
		void broadcastChat(const void* cmd, unsigned int len, DWORD zone);
		// To the sessions that asked for chat.
		void broadcastGMChat(const void* cmd, unsigned int len);
		// To the sessions that asked for server states.
		void broadcastServerState(const void* cmd, unsigned int len);
		// To the sessions that monitor reports of zone.
		void broadcastReport(const void* cmd, unsigned int len, DWORD zone);

		// Logs sessions whose send queue is over 1 MiB and terminates those at
		// or over send_size MiB (every logged one when send_size is 0).
		void checkMemory();

		// Registered sessions (tests).
		unsigned int size();

	private:
		GMContainer() = default;

		bool companionOf(const GMTask* task, const std::string& name, WORD game) const REQUIRES_SHARED(rwlock);

		zRWLock rwlock;
		std::vector<GMTask*> vecGM GUARDED_BY(rwlock);  // not owned: the task pool owns the sessions
};
