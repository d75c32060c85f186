#include "zMNetService.h"

#include "Ostrel.h"
#include "zLogger.h"

zMNetService* zMNetService::instance = nullptr;

zMNetService::zMNetService(const std::string& name) : zService(name), serviceName(name)
{
	instance = this;
}

zMNetService::~zMNetService()
{
	if (instance == this)
		instance = nullptr;
}

bool zMNetService::init()
{
	if (!zService::init())
		return false;
	if (Ostrel::logger)
		Ostrel::logger->debug("%s", "virtual bool zMNetService::init()");
	tcpServer.reset(new zMTCPServer(serviceName));
	return tcpServer->good();
}

bool zMNetService::bind(const std::string& name, unsigned short port)
{
	return tcpServer && tcpServer->bind(name, port);
}

bool zMNetService::serviceCallback()
{
	if (!tcpServer)
		return true;
	zMTCPServer::Sock2Port res;
	if (tcpServer->accept(res) > 0)
		for (const auto& entry : res)
			if (entry.first >= 0)
				newTCPTask(entry.first, entry.second);
	return true;
}

void zMNetService::final()
{
	tcpServer.reset();
}
