// Families 132 (customer-service queue) and 133 (common queue commands).
#include "GMTask.h"

#include "HalvernText.h"
#include "Ostrel.h"
#include "QueueCommand.h"
#include "zLogger.h"

using namespace Cmd;
using namespace Cmd::Queue;
using halvern::fieldText;

// Handles three commands of the family here and offers the others to relayRoute; false means that
// nobody took the command.
bool GMTask::msgParse_queueGm(const t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	zLogger* log = Ostrel::logger;
	switch (ptNullCmd->para)
	{
		case PARA_KESTRO_OFFLINE:
		{
			const t_KestroOffline_Kestro* c = as<t_KestroOffline_Kestro>(ptNullCmd);
			// The session takes this name whatever loginFlag says, and before the command is
			// passed on.
			setGmName(c->gm_name, sizeof(c->gm_name));
			forward(ptNullCmd, nCmdLen);
			log->debug("GM通知上下线, gmName:%s, loginFlag:%d", fieldText(c->gm_name).c_str(), c->loginFlag);
			return true;
		}
		case PARA_QUERY_QUESTQUEUE:
			return kestroQueryQueueGm(ptNullCmd, nCmdLen);
		case PARA_QUERY_QUEST_CHATINFO:
			return kestroQueryQueueChatInfo(ptNullCmd, nCmdLen);
		default:
			if (relayRoute(ptNullCmd, nCmdLen))
				return true;
			log->debug("%s", __PRETTY_FUNCTION__);
			return false;
	}
}

// This family has no handler of its own, so relayRoute alone decides.
bool GMTask::msgParse_common(const t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	if (relayRoute(ptNullCmd, nCmdLen))
		return true;
	Ostrel::logger->debug("%s", __PRETTY_FUNCTION__);
	return false;
}
