// Log queries with paged replies, and the queue's question and chat-history queries.
// Not built yet: each handler logs the command and answers nothing.
#include "GMTask.h"

#include "Ostrel.h"
#include "zLogger.h"

using namespace Cmd;

bool GMTask::kestroQuerySense(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQueryPunish(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQueryBroadCastRule(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQueryChangeNameLog(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQueryGuideLog(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQueryRPunish(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQuerySpacePunish(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQueryQueueGm(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroQueryQueueChatInfo(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

