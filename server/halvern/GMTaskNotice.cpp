// Notice handlers: ordinary, important and shutdown notices, the second game's notices and tips, blocks of notice ids.
// Not built yet: each handler logs the command and answers nothing.
#include "GMTask.h"

#include "Ostrel.h"
#include "zLogger.h"

using namespace Cmd;

bool GMTask::kestroSendBroadCast(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroSendIMBroadCast(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroSendTavikBroadCast(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroSendTavikTips(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQueryBroadCastMaxID(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

// Retired: nothing to do.
bool GMTask::kestroRemoveBroadCastRule(const t_NullCmd* /*cmd*/, unsigned int /*len*/)
{
	return true;
}
