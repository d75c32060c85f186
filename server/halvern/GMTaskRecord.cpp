// Records: punishments, guide lines, blog-report punishments, sensitive words.
// Not built yet: each handler logs the command and answers nothing.
#include "GMTask.h"

#include "Ostrel.h"
#include "zLogger.h"

using namespace Cmd;

void GMTask::kestroRecordPunish(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
}

bool GMTask::kestroSendGuide(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::insertReportBlog(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

bool GMTask::kestroRecordSense(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("%s: (%u, %u) 未处理", __PRETTY_FUNCTION__, cmd->cmd, cmd->para);
	return true;
}

