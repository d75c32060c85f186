#include "InfoClientManager.h"

#include "Ostrel.h"
#include "zLogger.h"
#include "zTime.h"

InfoClientManager::~InfoClientManager() {}

bool InfoClientManager::init()
{
	Ostrel::logger->info("信息服务器列表为空");
	return true;
}

bool InfoClientManager::broadcast(const void* pstrCmd, int nCmdLen)
{
	const Cmd::t_NullCmd* cmd = static_cast<const Cmd::t_NullCmd*>(pstrCmd);
	Ostrel::logger->debug("没有信息服务器连接, 指令(%u, %u)长度%d未转发", cmd->cmd, cmd->para, nCmdLen);
	return false;
}

void InfoClientManager::timeAction() {}

void InfoTimeTick::run()
{
	Timer second(1);
	while (!isFinal())
	{
		if (second(zRTime()))
			if (InfoClientManager* m = InfoClientManager::instancePtr())
				m->timeAction();
		zThread::msleep(50);
	}
}
