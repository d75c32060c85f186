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
		case PARA_TAVIK_QUERY_AVATARINFO_KESTRO:
		case PARA_TAVIK_QUERY_ACCOUNTINFO_KESTRO:
		case PARA_TAVIK_MODIFY_AVATARNAME_KESTRO:
		case PARA_TAVIK_MODIFY_CLUBNAME_KESTRO:
		case PARA_TAVIK_PUNISH_KESTRO:
		case PARA_TAVIK_AVATAR_ONLINE_KESTRO:
		case PARA_TAVIK_AVATAR_TELEPORT_KESTRO:
		case PARA_TAVIK_NUMBERONLINE_KESTRO:
		case PARA_TAVIK_CHATWARNINGWORD_KESTRO:
			Ostrel::logger->debug("KESTRO->tavik发送指令,cmd=%d, para=%d, length=%d", ptNullCmd->cmd, ptNullCmd->para,
					nCmdLen);
			forward(ptNullCmd, nCmdLen);
			return true;
		case PARA_TAVIK_BROADCAST_KESTRO:
			return kestroSendTavikBroadCast(ptNullCmd, nCmdLen);
		case PARA_TAVIK_IMPORTANCE_BROADCAST_KESTRO:
			return true;
		case PARA_TAVIK_TIPS_KESTRO:
			return kestroSendTavikTips(ptNullCmd, nCmdLen);
		default:
			Ostrel::logger->debug("%s", __PRETTY_FUNCTION__);
			return false;
	}
}
