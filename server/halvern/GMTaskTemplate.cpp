// Templates and settings of the GM (uid checked by the dispatch: always the session's own).
// Not built yet: each handler logs the command and answers nothing.
#include "GMTask.h"

#include "Ostrel.h"
#include "zLogger.h"

using namespace Cmd;

bool GMTask::kestroTemplateSetting(DWORD uid)
{
	Ostrel::logger->debug("%s: uid=%u 未处理", __PRETTY_FUNCTION__, uid);
	return true;
}

bool GMTask::kestroChatTPSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroSenseWordSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroBossKeySetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroBossKeyRemove(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroPunishTPSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroChatMsgSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroBroadCastTPSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroBatchRpySetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

