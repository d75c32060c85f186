// Family 128: the GM tool commands.
#include "GMTask.h"

#include "HalvernText.h"
#include "KestroCommand.h"
#include "Ostrel.h"
#include "zLogger.h"

using namespace Cmd;
using namespace Cmd::Kestro;
using halvern::fieldText;

// The para selects the handler. Commands that change session state or write a record have their
// own case, and a para without one is left to the route table in the default branch. A new command
// that is only logged and forwarded therefore needs a row there and no case here.
bool GMTask::msgParse_kestro(const t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	zLogger* log = Ostrel::logger;
	switch (ptNullCmd->para)
	{
		case PARA_PUNISH_KESTRO:
		{
			const t_Punish_Kestro* c = as<t_Punish_Kestro>(ptNullCmd);
			const bool sent = forward(ptNullCmd, nCmdLen);
			log->debug("GM惩罚: %u, %s, %s, %s, %s, %s", c->zone.id, fieldText(c->userName).c_str(),
					fieldText(c->country).c_str(), fieldText(c->server).c_str(), fieldText(c->GM).c_str(),
					fieldText(c->reason).c_str());
			// Only a punishment that reached the game is recorded as given.
			if (sent)
				kestroRecordPunish(ptNullCmd, nCmdLen);
			else
				log->error("GM %s 对玩家%s的惩罚未能发往信息服务器, 不记录", getName().c_str(),
						fieldText(c->userName).c_str());
			// True in both outcomes: a failed forward shows up in the error log, not in the
			// result.
			return true;
		}
		case PARA_BROADCAST_KESTRO:
			return kestroSendBroadCast(ptNullCmd, nCmdLen);
		case PARA_REQUESTID_KESTRO:
		{
			const t_requestId_Kestro* c = as<t_requestId_Kestro>(ptNullCmd);
			log->debug("GM根据玩家角色名查询帐号: gmName:%s, roleName:%s", fieldText(c->gmName).c_str(),
					fieldText(c->roleName).c_str());
			// The text has a fixed width, so a zero first byte means an empty name. Without a name
			// there is nobody to look up, and the command ends before it is forwarded.
			if (c->roleName[0] == '\0')
				return false;
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_REQUEST_CHAT:
			log->debug("(%s)请求聊天消息", getIP());
			chatFlag = true;
			return true;
		case PARA_USER_FIGURE_KESTRO:
		{
			const t_UserFigure_Kestro* c = as<t_UserFigure_Kestro>(ptNullCmd);
			log->debug("GM查询玩家帮会信息: gmName:%s, roleName:%s", fieldText(c->gmName).c_str(),
					fieldText(c->userName).c_str());
			if (c->userName[0] == '\0')
				return false;
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_GM_REQUESTDATA_KESTRO:
			// Only this session's subscription changes; nothing is forwarded. The broadcasts look
			// the zone up later from other threads.
			addZone(as<t_GmRequestData_Kestro>(ptNullCmd)->zone.id);
			return true;
		case PARA_GM_REMOVEDATA_KESTRO:
			removeZone(as<t_GmRemoveData_Kestro>(ptNullCmd)->zone.id);
			return true;
		case PARA_IMPORTANCE_BROADCAST_KESTRO:
			return kestroSendIMBroadCast(ptNullCmd, nCmdLen);
		case PARA_GET_SERVER_LIST_GM:
			// The flag goes up before the request is forwarded, so an answer broadcast from
			// another thread finds this session already subscribed.
			serverStateFlag = true;
			log->debug("请求游戏服务器状态列表信息: gamezone:%d", as<t_GetServerListInfoGM>(ptNullCmd)->zone.id);
			forward(ptNullCmd, nCmdLen);
			return true;
		case PARA_CANCEL_SERVER_LIST_GM:
			serverStateFlag = false;
			log->debug("取消请求游戏服务器状态");
			return true;
		case PARA_GUIDE_KESTRO:
			// The handler's result is dropped, so the command counts as handled even when it
			// fails.
			kestroSendGuide(ptNullCmd, nCmdLen);
			return true;
		case PARA_REPORT_BLOG_PUNISH_KESTRO:
		{
			const t_ReportBlog_Punish_Kestro* c = as<t_ReportBlog_Punish_Kestro>(ptNullCmd);
			log->debug("空间举报处罚: 游戏区:%d, GM名称:%s, 被举报者UID:%d, 举报类型:%d, 处罚类型:%d", c->zone.id,
					fieldText(c->cGMName).c_str(), c->dwPlayerID, c->byType, c->byPunishType);
			insertReportBlog(ptNullCmd, nCmdLen);
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		default:
			// relayRoute logs and forwards by itself, so false here means that neither this switch
			// nor the table knows the para.
			if (relayRoute(ptNullCmd, nCmdLen))
				return true;
			log->debug("%s", __PRETTY_FUNCTION__);
			return false;
	}
}
