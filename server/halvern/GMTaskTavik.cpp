// Family 136: the second game's commands.
#include "GMTask.h"

#include "KestroCommand.h"
#include "Ostrel.h"
#include "zLogger.h"

using namespace Cmd;
using namespace Cmd::Kestro;

bool GMTask::msgParse_tavikCmd(const t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	switch (ptNullCmd->para)
	{
		case PARA_TAVIK_BROADCAST_KESTRO:
			return kestroSendTavikBroadCast(ptNullCmd, nCmdLen);
		case PARA_TAVIK_IMPORTANCE_BROADCAST_KESTRO:
			return true;
		case PARA_TAVIK_TIPS_KESTRO:
			return kestroSendTavikTips(ptNullCmd, nCmdLen);
		default:
			if (relayRoute(ptNullCmd, nCmdLen))
				return true;
			Ostrel::logger->debug("%s", __PRETTY_FUNCTION__);
			return false;
	}
}
