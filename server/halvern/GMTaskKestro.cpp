// Family 128: the GM tool commands.
#include "GMTask.h"

#include "HalvernText.h"
#include "KestroCommand.h"
#include "Ostrel.h"
#include "zLogger.h"

using namespace Cmd;
using namespace Cmd::Kestro;
using halvern::fieldText;

bool GMTask::msgParse_kestro(const t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	zLogger* log = Ostrel::logger;
	switch (ptNullCmd->para)
	{
		case PARA_CHAT_KESTRO:
		{
			const t_Chat_Kestro* c = as<t_Chat_Kestro>(ptNullCmd);
			log->debug("%d,%d,%s->%s:%s", c->zone.id, c->dwType, fieldText(c->gmName).c_str(),
					fieldText(c->userName).c_str(), fieldText(c->content).c_str());
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_MSG_REPLY_KESTRO:
		{
			const t_Msg_Reply_Kestro* c = as<t_Msg_Reply_Kestro>(ptNullCmd);
			log->debug("GM回复: %u, %s, %s, %s, %s", c->zone.id, fieldText(c->userName).c_str(),
					fieldText(c->content).c_str(), fieldText(c->gmName).c_str(), fieldText(c->reply).c_str());
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_PUNISH_KESTRO:
		{
			const t_Punish_Kestro* c = as<t_Punish_Kestro>(ptNullCmd);
			forward(ptNullCmd, nCmdLen);
			log->debug("GM惩罚: %u, %s, %s, %s, %s, %s", c->zone.id, fieldText(c->userName).c_str(),
					fieldText(c->country).c_str(), fieldText(c->server).c_str(), fieldText(c->GM).c_str(),
					fieldText(c->reason).c_str());
			kestroRecordPunish(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_BROADCAST_KESTRO:
			return kestroSendBroadCast(ptNullCmd, nCmdLen);
		case PARA_QUIZ_KESTRO:
			log->debug("GM答题: %u", as<t_quiz_Kestro>(ptNullCmd)->zone.id);
			forward(ptNullCmd, nCmdLen);
			return true;
		case PARA_SURVEY_KESTRO:
			log->debug("GM发起或者卸载在线调查系统: %u", as<t_survey_Kestro>(ptNullCmd)->zone.id);
			forward(ptNullCmd, nCmdLen);
			return true;
		case PARA_USER_ONLINE_KESTRO:
		{
			const t_userOnline_Kestro* c = as<t_userOnline_Kestro>(ptNullCmd);
			log->debug("GM查看玩家是否在家: %s,%s", fieldText(c->name).c_str(), fieldText(c->gmName).c_str());
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_GM_ONLINE_KESTRO:
		{
			const t_gmOnline_Kestro* c = as<t_gmOnline_Kestro>(ptNullCmd);
			log->debug("GM是否在线: %u,%s,%s", c->zone.id, fieldText(c->name).c_str(), fieldText(c->gmName).c_str());
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_REQUESTID_KESTRO:
		{
			const t_requestId_Kestro* c = as<t_requestId_Kestro>(ptNullCmd);
			log->debug("GM根据玩家角色名查询帐号: gmName:%s, roleName:%s", fieldText(c->gmName).c_str(),
					fieldText(c->roleName).c_str());
			if (c->roleName[0] == '\0')
				return false;
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_ADD_WATCH_KESTRO:
		{
			const t_AddWatch_Kestro* c = as<t_AddWatch_Kestro>(ptNullCmd);
			log->debug("指定观察玩家:%u, %s, %s", c->zone.id, fieldText(c->roleName).c_str(),
					fieldText(c->gmName).c_str());
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_EXEC_COMMAND_KESTRO:
		{
			const t_ExecCommand_Kestro* c = as<t_ExecCommand_Kestro>(ptNullCmd);
			log->debug("执行GM指令:%u, %s", c->zone.id, fieldText(c->gmName).c_str());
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
			addZone(as<t_GmRequestData_Kestro>(ptNullCmd)->zone.id);
			return true;
		case PARA_GM_REMOVEDATA_KESTRO:
			removeZone(as<t_GmRemoveData_Kestro>(ptNullCmd)->zone.id);
			return true;
		case PARA_IMPORTANCE_BROADCAST_KESTRO:
			return kestroSendIMBroadCast(ptNullCmd, nCmdLen);
		case PARA_REQUEST_PLAYER_PHOTO_GM:
		{
			const t_RequestPlayerPhotoGm* c = as<t_RequestPlayerPhotoGm>(ptNullCmd);
			log->debug("GM向游戏服务器查询某玩家的照片: gmName:%s, playerName:%s, zone:%d",
					fieldText(c->gm_name).c_str(), fieldText(c->playerName).c_str(), c->zone.id);
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_SET_PLAYER_PHOTO_STATE_GM:
		{
			const t_SetPlayerPhotoStateGm* c = as<t_SetPlayerPhotoStateGm>(ptNullCmd);
			log->debug("设置玩家照片的状态: gmName:%s, playerName:%s, zone:%d", fieldText(c->gm_name).c_str(),
					fieldText(c->playerName).c_str(), c->zone.id);
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_GET_SERVER_LIST_GM:
			serverStateFlag = true;
			log->debug("请求游戏服务器状态列表信息: gamezone:%d", as<t_GetServerListInfoGM>(ptNullCmd)->zone.id);
			forward(ptNullCmd, nCmdLen);
			return true;
		case PARA_CANCEL_SERVER_LIST_GM:
			serverStateFlag = false;
			log->debug("取消请求游戏服务器状态");
			return true;
		case PARA_NOTICE_RELOAD_PRIV:
			log->debug("kestro通知gm重新加载权限");
			forward(ptNullCmd, nCmdLen);
			return true;
		case PARA_NOTICE_RELOAD_ATTR:
			log->debug("kestro通知gm重新加载自身属性");
			forward(ptNullCmd, nCmdLen);
			return true;
		case PARA_GUIDE_KESTRO:
			kestroSendGuide(ptNullCmd, nCmdLen);
			return true;
		case PARA_REPORTMSGPUNISH_KESTRO:
		{
			// The client's layout: a t_Punish_Kestro_FromTool, then the report.
			const t_ReportMsgPunish_Kestro* c = reinterpret_cast<const t_ReportMsgPunish_Kestro*>(ptNullCmd);
			const t_Punish_Kestro& p = c->punishSession;
			forward(ptNullCmd, nCmdLen);
			log->debug("GM举报惩罚: %u, %s, %s, %s, %s, %s,%s,%d", p.zone.id, fieldText(p.userName).c_str(),
					fieldText(p.country).c_str(), fieldText(p.server).c_str(), fieldText(p.GM).c_str(),
					fieldText(p.reason).c_str(), fieldText(c->informer).c_str(), c->informTime);
			return true;
		}
		case PARA_REQ_FACEBOOK_PHOTO_GM:
		{
			const t_ReqFaceBookPhoto_Kestro* c = as<t_ReqFaceBookPhoto_Kestro>(ptNullCmd);
			log->debug("请求相框照片：gmName：%s, zone:%d, index:%d", fieldText(c->gmName).c_str(), c->zone.id, c->index);
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_DELETE_FACEBOOK_PHOTO_GM:
		{
			const t_DeleteFaceBookPhoto_Kestro* c = as<t_DeleteFaceBookPhoto_Kestro>(ptNullCmd);
			log->debug("GM删除相框照片：gmName：%s, zone:%d, index:%d", fieldText(c->gmName).c_str(), c->zone.id,
					c->index);
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_REPORT_BLOG_PUNISH_KESTRO:
		{
			const t_ReportBlog_Punish_Kestro* c = as<t_ReportBlog_Punish_Kestro>(ptNullCmd);
			log->debug("空间举报处罚: 游戏区:%d, GM名称:%s, 被举报者UID:%d, 举报类型:%d, 处罚类型:%d", c->zone.id,
					fieldText(c->cGMName).c_str(), c->dwPlayerID, c->byType, c->byPunishType);
			insertReportBlog(ptNullCmd, nCmdLen);
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_REQUESTROLE_KESTRO:
		{
			const t_requestRole_Kestro* c = as<t_requestRole_Kestro>(ptNullCmd);
			log->debug("GM根据帐号查询玩家所有角色信息：gmname=%s, account=%s", fieldText(c->gmName).c_str(),
					fieldText(c->account).c_str());
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		default:
			log->debug("%s", __PRETTY_FUNCTION__);
			return false;
	}
}
