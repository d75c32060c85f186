/*
 * Keeps the list of registered GM sessions and does the work that has to look across them: fanning
 * out commands, finding a second login, cutting off connections whose queue has grown too long.
 * add and remove change the list under the write lock and the other public entry points walk it
 * under the read lock, so no session leaves it in the middle of a loop. The pointers are not
 * owned, so a session must be removed before it is destroyed.
 */
#include "GMContainer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "GMTask.h"
#include "SendGuard.h"
#include "Ostrel.h"
#include "zLogger.h"

void GMContainer::add(GMTask* task)
{
	if (!task)
		return;
	zRWLock_scope_wrlock lock(rwlock);
	// Duplicates are not looked for: a session added twice would get each broadcast twice, and
	// remove would drop one entry only.
	vecGM.push_back(task);
}

void GMContainer::remove(GMTask* task)
{
	if (!task)
		return;
	zRWLock_scope_wrlock lock(rwlock);
	std::vector<GMTask*>::iterator it = std::find(vecGM.begin(), vecGM.end(), task);
	if (it == vecGM.end())
		return;
	// Runs with the write lock held and the task still listed, so it must use hasCompanionLocked;
	// hasCompanion or a broadcast would ask for rwlock again on the same thread.
	task->sendOffline();
	vecGM.erase(std::find(vecGM.begin(), vecGM.end(), task));
}

bool GMContainer::companionOf(const GMTask* task, const std::string& name, WORD game) const
{
	if (name.empty())
		return false;
	for (GMTask* other : vecGM)
	{
		if (!other || other == task || !other->isLoggedIn())
			continue;
		if (other->getGame() == game && other->getName() == name && strcmp(other->getIP(), task->getIP()) == 0)
			return true;
	}
	return false;
}

bool GMContainer::hasCompanionLocked(const GMTask* task) const
{
	return task && companionOf(task, task->getName(), task->getGame());
}

bool GMContainer::hasCompanion(const GMTask* task)
{
	zRWLock_scope_rdlock lock(rwlock);
	return hasCompanionLocked(task);
}

bool GMContainer::hasCompanion(const GMTask* task, const std::string& name, WORD game)
{
	zRWLock_scope_rdlock lock(rwlock);
	// Only the address is taken from task; its own name and game play no part here.
	return task && companionOf(task, name, game);
}

bool GMContainer::loggedInHere(const std::string& name, WORD game, const GMTask* except)
{
	if (name.empty())
		return false;
	zRWLock_scope_rdlock lock(rwlock);
	for (GMTask* other : vecGM)
		if (other && other != except && other->isLoggedIn() && other->getGame() == game && other->getName() == name)
			return true;
	return false;
}

void GMContainer::broadcast(const void* cmd, unsigned int len)
{
	zRWLock_scope_rdlock lock(rwlock);
	for (GMTask* t : vecGM)
		if (t && t->isLoggedIn())
			t->sendCmd(cmd, static_cast<int>(len));
}

void GMContainer::broadcastChat(const void* cmd, unsigned int len, DWORD zone)
{
	zRWLock_scope_rdlock lock(rwlock);
	for (GMTask* t : vecGM)
		if (t && t->isLoggedIn() && t->getChatFlag() && t->findZone(zone))
			t->sendCmd(cmd, static_cast<int>(len));
}

void GMContainer::broadcastGMChat(const void* cmd, unsigned int len)
{
	zRWLock_scope_rdlock lock(rwlock);
	for (GMTask* t : vecGM)
		if (t && t->isLoggedIn() && t->getChatFlag())
			t->sendCmd(cmd, static_cast<int>(len));
}

void GMContainer::broadcastServerState(const void* cmd, unsigned int len)
{
	zRWLock_scope_rdlock lock(rwlock);
	for (GMTask* t : vecGM)
		if (t && t->isLoggedIn() && t->getServerStateFlag())
			t->sendCmd(cmd, static_cast<int>(len));
}

void GMContainer::broadcastReport(const void* cmd, unsigned int len, DWORD zone)
{
	zRWLock_scope_rdlock lock(rwlock);
	for (GMTask* t : vecGM)
		if (t && t->isLoggedIn() && t->getReportFlag() && t->findReportZone(zone))
			t->sendCmd(cmd, static_cast<int>(len));
}

void GMContainer::checkMemory()
{
	zRWLock_scope_rdlock lock(rwlock);
	for (GMTask* t : vecGM)
	{
		if (!t)
			continue;
		unsigned int left = t->getLeftSendSize();
		// 0xFFFFF is 1048575, so a queue of 1048576 bytes is the first to be logged.
		if (left <= 0xFFFFF)
			continue;
		Ostrel::logger->info("发现连接(%s)缓冲数据量过大:%u", t->getIP(), left);
		// The queue is measured again, so the decision can rest on another figure than the logged
		// one. Terminate runs under the read lock and must not lead into remove on this thread.
		if (halvern::overSendLimit(t->getLeftSendSize()))
			t->Terminate(zTCPTask::terminate_active);
	}
}

unsigned int GMContainer::size()
{
	zRWLock_scope_rdlock lock(rwlock);
	return static_cast<unsigned int>(vecGM.size());
}
