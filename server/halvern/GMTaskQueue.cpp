// Families 132 (customer-service queue) and 133 (common queue commands).
#include "GMTask.h"

#include "HalvernText.h"
#include "Ostrel.h"
#include "QueueCommand.h"
#include "zLogger.h"

using namespace Cmd;
using namespace Cmd::Queue;
using halvern::fieldText;

bool GMTask::msgParse_queueGm(const t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	zLogger* log = Ostrel::logger;
	switch (ptNullCmd->para)
	{
		case PARA_RUQUST_QUEUE_KESTRO:
			log->debug(" Gm向排队服务器请求排队信息: %s", fieldText(as<t_RequestQueue_Kestro>(ptNullCmd)->gm_name).c_str());
			forward(ptNullCmd, nCmdLen);
			return true;
		case PARA_DELETE_QUEUE_KESTRO:
		{
			const t_DeleteQueue_Kestro* c = as<t_DeleteQueue_Kestro>(ptNullCmd);
			log->debug("Kestro删除一条排队记录: %s, %d", fieldText(c->gm_name).c_str(), c->queue_id);
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_KESTRO_OFFLINE:
		{
			const t_KestroOffline_Kestro* c = as<t_KestroOffline_Kestro>(ptNullCmd);
			setGmName(c->gm_name, sizeof(c->gm_name));
			forward(ptNullCmd, nCmdLen);
			log->debug("GM通知上下线, gmName:%s, loginFlag:%d", fieldText(c->gm_name).c_str(), c->loginFlag);
			return true;
		}
		case PARA_PRIVATE_KESTRO:
		{
			const t_Private_Kestro* c = as<t_Private_Kestro>(ptNullCmd);
			forward(ptNullCmd, nCmdLen);
			log->debug("客户端以类似R聊的方式和GM交互,Gm->Super: zondID:%d, userName:%s, gmName:%s", c->zone.id,
					fieldText(c->userName).c_str(), fieldText(c->gmName).c_str());
			return true;
		}
		case PARA_GM_QUEST100:
			forward(ptNullCmd, nCmdLen);
			log->debug("gm 请求 100 个列表:gmName:%s", fieldText(as<t_GmInfoRequest>(ptNullCmd)->gm_name).c_str());
			return true;
		case PARA_CHANGE_TYPE:
		{
			const t_ChangeType* c = as<t_ChangeType>(ptNullCmd);
			forward(ptNullCmd, nCmdLen);
			log->debug("GM 更改玩家请求的类型:gmName:%s,queue_id:%d", fieldText(c->gm_name).c_str(), c->queue_id);
			return true;
		}
		case PARA_CLEAR_QUEUE:
		{
			const t_ClearQueue* c = as<t_ClearQueue>(ptNullCmd);
			forward(ptNullCmd, nCmdLen);
			log->debug("处理用户默认的问题类型:gmName:%s,queue_id:%d", fieldText(c->gm_name).c_str(), c->queue_id);
			return true;
		}
		case PARA_GMINFO_REQUEUST:
			forward(ptNullCmd, nCmdLen);
			log->debug("监控工具请求监控数据,gmName:%s", fieldText(as<t_GmInfoRequest>(ptNullCmd)->gm_name).c_str());
			return true;
		case PARA_NUMTYPE_GM:
			forward(ptNullCmd, nCmdLen);
			log->debug("请求根据用户名返回某人正在处理得问题类型数量:gmName:%s",
					fieldText(as<t_numTypeGm>(ptNullCmd)->gm_name).c_str());
			return true;
		case PARA_DELDATA_GM:
			forward(ptNullCmd, nCmdLen);
			log->debug("删除某用户数据信息,gmName:%s", fieldText(as<t_delDataGm>(ptNullCmd)->gm_name).c_str());
			return true;
		case PARA_REQPHOTO_INFO:
		{
			const t_ReqPhoto_Info* c = as<t_ReqPhoto_Info>(ptNullCmd);
			forward(ptNullCmd, nCmdLen);
			log->debug("请求图片审核的数据,gmName:%s,num:%d", fieldText(c->gm_name).c_str(), c->num);
			return true;
		}
		case PARA_NOSET_PLAYER_PHOTO_STATE:
		{
			const t_NOSetPlayerPhotoState* c = as<t_NOSetPlayerPhotoState>(ptNullCmd);
			forward(ptNullCmd, nCmdLen);
			log->debug("放弃图片处理,gmName:%s,playerName:%s", fieldText(c->gm_name).c_str(),
					fieldText(c->playerName).c_str());
			return true;
		}
		case PARA_SETLINK:
		{
			const t_setLink* c = as<t_setLink>(ptNullCmd);
			forward(ptNullCmd, nCmdLen);
			log->debug("设置连接,gm_name:%s,userName:%s", fieldText(c->gm_name).c_str(), fieldText(c->userName).c_str());
			return true;
		}
		case PARA_REQUESTTYPE:
		{
			const t_requestType* c = as<t_requestType>(ptNullCmd);
			log->debug("查询帐号type:%d，accid:%d,gm_name:%s", c->type, c->accid, fieldText(c->gm_name).c_str());
			forward(ptNullCmd, nCmdLen);
			return true;
		}
		case PARA_QUERY_QUESTQUEUE:
			return kestroQueryQueueGm(ptNullCmd, nCmdLen);
		case PARA_QUERY_QUEST_CHATINFO:
			return kestroQueryQueueChatInfo(ptNullCmd, nCmdLen);
		default:
			log->debug("%s", __PRETTY_FUNCTION__);
			return false;
	}
}

bool GMTask::msgParse_common(const t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	if (ptNullCmd->para == PARA_KESTRO_TO_QUEUE)
	{
		const t_Kestro_TO_Queue* c = as<t_Kestro_TO_Queue>(ptNullCmd);
		Ostrel::logger->debug("KESTRO给Queue发送通用指令,cmd=%d, gm_name=%s, size=%d", c->cmd,
				fieldText(c->gm_name).c_str(), c->size);
		forward(ptNullCmd, nCmdLen);
		return true;
	}
	Ostrel::logger->debug("%s", __PRETTY_FUNCTION__);
	return false;
}
