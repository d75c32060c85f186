#include "InfoClientManager.h"

#include <algorithm>
#include <new>
#include <string>

#include "GMContainer.h"
#include "GMService.h"
#include "InfoRelay.h"
#include "InfoServerList.h"
#include "Ostrel.h"
#include "zLogger.h"
#include "zMisc.h"
#include "zProperties.h"
#include "zTCPClientTaskPool.h"

namespace {

// The session registry as the links' relay target; nothing while the
// registry does not exist (before step 14 of the start, after shutdown).
class GMContainerRelay : public InfoRelay
{
	public:
		void broadcast(const void* cmd, unsigned int len) override
		{
			if (GMContainer* c = GMContainer::instancePtr())
				c->broadcast(cmd, len);
		}
		void broadcastChat(const void* cmd, unsigned int len, DWORD zone) override
		{
			if (GMContainer* c = GMContainer::instancePtr())
				c->broadcastChat(cmd, len, zone);
		}
		void broadcastGMChat(const void* cmd, unsigned int len) override
		{
			if (GMContainer* c = GMContainer::instancePtr())
				c->broadcastGMChat(cmd, len);
		}
		void broadcastServerState(const void* cmd, unsigned int len) override
		{
			if (GMContainer* c = GMContainer::instancePtr())
				c->broadcastServerState(cmd, len);
		}
		void broadcastReport(const void* cmd, unsigned int len, DWORD zone) override
		{
			if (GMContainer* c = GMContainer::instancePtr())
				c->broadcastReport(cmd, len, zone);
		}
};

GMContainerRelay registryRelay;

}  // namespace

InfoClientManager::InfoClientManager() : relayTo(nullptr), pool(nullptr) {}

InfoClientManager::~InfoClientManager()
{
	// The pool's threads call add and remove until they stop: stop them while
	// the lock and the list still exist.
	InfoClientPool.reset();
}

bool InfoClientManager::init()
{
	InfoClientPool.reset(new (std::nothrow) zTCPClientTaskPool());
	if (!InfoClientPool || !InfoClientPool->init())
		return false;
	const std::string file = Ostrel::global.get("InfoServerListFile");
	std::vector<InfoServerAddr> servers;
	if (!readInfoServerList(file, servers))
	{
		Ostrel::logger->error("加载连接 InfoServer的服务%s 失败", file.c_str());
		return false;
	}
	for (const InfoServerAddr& s : servers)
		InfoClientPool->put(new InfoClient(s.ip, s.port, *this));
	Ostrel::logger->info("加载连接 InfoServer的服务列表成功");
	return true;
}

void InfoClientManager::timeAction(const zTime& ct)
{
	if (actionTimer.elapse(ct) < ACTION_SECONDS)
		return;
	if (InfoClientPool)
		InfoClientPool->timeAction(ct);
	actionTimer = ct;
}

void InfoClientManager::add(InfoClient* client)
{
	if (!client)
		return;
	zRWLock_scope_wrlock lock(rwlock);
	allClients.push_back(client);
}

void InfoClientManager::remove(InfoClient* client)
{
	if (!client)
		return;
	zRWLock_scope_wrlock lock(rwlock);
	allClients.erase(std::remove(allClients.begin(), allClients.end(), client), allClients.end());
}

InfoRelay* InfoClientManager::relay() { return relayTo ? relayTo : &registryRelay; }

zDBConnPool* InfoClientManager::dbPool() { return pool ? pool : GMService::dbConnPool; }

std::size_t InfoClientManager::established()
{
	zRWLock_scope_rdlock lock(rwlock);
	return allClients.size();
}

std::vector<InfoClient*> InfoClientManager::liveLinks() const
{
	// A link whose socket failed stays in the list until the I/O thread's
	// next pass; whatever it queued meanwhile would be thrown away.
	std::vector<InfoClient*> live;
	live.reserve(allClients.size());
	for (InfoClient* c : allClients)
		if (c->getState() == zTCPClientTask::okay && !c->isTerminate())
			live.push_back(c);
	return live;
}

bool InfoClientManager::anyLive()
{
	zRWLock_scope_rdlock lock(rwlock);
	return !liveLinks().empty();
}

bool InfoClientManager::broadcast(const void* pstrCmd, int nCmdLen)
{
	zRWLock_scope_rdlock lock(rwlock);
	const std::vector<InfoClient*> live = liveLinks();
	if (live.empty())
		return false;
	if (Ostrel::global.get("sendToAllInfo") == "0")
		return live[zMisc::randBetween(0, static_cast<int>(live.size()) - 1)]->sendCmd(pstrCmd, nCmdLen);
	bool sent = false;
	for (InfoClient* c : live)
	{
		if (c->sendCmd(pstrCmd, nCmdLen))
			sent = true;
		else
			Ostrel::logger->debug("Halvern->InfoServer 发送失败!");
	}
	return sent;
}

void InfoTimeTick::run()
{
	while (!isFinal())
	{
		// One second, in steps that let the shutdown end the thread quickly.
		for (int i = 0; i < 10 && !isFinal(); ++i)
			zThread::msleep(100);
		if (isFinal())
			break;
		zTime ct;
		if (InfoClientManager* m = InfoClientManager::instancePtr())
			m->timeAction(ct);
	}
}
