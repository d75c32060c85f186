/*
 * Ties a (cmd, para) pair to a function that writes its debug line and to the moment the line is
 * due. GMTask::relayRoute finds the row with findGMRoute, calls its log function before or after
 * the forward, and passes the received bytes on as they are. The log functions share one signature
 * so that they fit the table; they view the header as the concrete structure, read a few fields
 * and keep no state. Two compile-time checks guard the order and completeness of the table, so the
 * lookup needs no checks at run time.
 */
#include "GMRoutes.h"

#include "CmdTable.h"
#include "HalvernText.h"
#include "KestroCommand.h"
#include "Ostrel.h"
#include "QueueCommand.h"
#include "zLogger.h"

using namespace Cmd::Kestro;
using namespace Cmd::Queue;
using halvern::fieldText;

namespace {

// Views the received bytes as a T without copying them. Nothing here compares sizes, so the length
// must have been matched against T beforehand; msgParse does that with checkFromGM before it
// dispatches a command. The reference lasts no longer than the buffer behind cmd.
template <typename T>
const T& as(const Cmd::t_NullCmd* cmd)
{
	return *reinterpret_cast<const T*>(cmd);
}

// The do/while (0) turns the macro into one statement, so it takes a semicolon and fits an
// unbraced if. The arguments stand inside the null check: without a logger no field is converted
// to a string.
#define DEBUG_LINE(...) \
	do { if (Ostrel::logger) Ostrel::logger->debug(__VA_ARGS__); } while (0)

void logChat(const Cmd::t_NullCmd* c, unsigned int)
{
	// The pattern of the log functions below: bind the structure once, then convert its text
	// fields inside the call. Each fieldText result is a temporary that lives until the end of the
	// full expression, so its c_str() stays valid while the logger formats the line. Keeping such
	// a pointer in a variable first would leave it dangling.
	const t_Chat_Kestro& p = as<t_Chat_Kestro>(c);
	DEBUG_LINE("%d,%d,%s->%s:%s", p.zone.id, p.dwType, fieldText(p.gmName).c_str(), fieldText(p.userName).c_str(),
			fieldText(p.content).c_str());
}

void logMsgReply(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_Msg_Reply_Kestro& p = as<t_Msg_Reply_Kestro>(c);
	DEBUG_LINE("GM回复: %u, %s, %s, %s, %s", p.zone.id, fieldText(p.userName).c_str(), fieldText(p.content).c_str(),
			fieldText(p.gmName).c_str(), fieldText(p.reply).c_str());
}

void logQuiz(const Cmd::t_NullCmd* c, unsigned int) { DEBUG_LINE("GM答题: %u", as<t_quiz_Kestro>(c).zone.id); }

void logSurvey(const Cmd::t_NullCmd* c, unsigned int)
{
	DEBUG_LINE("GM发起或者卸载在线调查系统: %u", as<t_survey_Kestro>(c).zone.id);
}

void logUserOnline(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_userOnline_Kestro& p = as<t_userOnline_Kestro>(c);
	DEBUG_LINE("GM查看玩家是否在家: %s,%s", fieldText(p.name).c_str(), fieldText(p.gmName).c_str());
}

void logGmOnline(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_gmOnline_Kestro& p = as<t_gmOnline_Kestro>(c);
	DEBUG_LINE("GM是否在线: %u,%s,%s", p.zone.id, fieldText(p.name).c_str(), fieldText(p.gmName).c_str());
}

void logAddWatch(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_AddWatch_Kestro& p = as<t_AddWatch_Kestro>(c);
	DEBUG_LINE("指定观察玩家:%u, %s, %s", p.zone.id, fieldText(p.roleName).c_str(), fieldText(p.gmName).c_str());
}

void logZoneRedeem(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ZoneRedeem_Kestro& p = as<t_ZoneRedeem_Kestro>(c);
	DEBUG_LINE("GM发送补偿邮件:%u, %s", p.zone.id, fieldText(p.gmName).c_str());
}

void logExecCommand(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ExecCommand_Kestro& p = as<t_ExecCommand_Kestro>(c);
	DEBUG_LINE("执行GM指令:%u, %s", p.zone.id, fieldText(p.gmName).c_str());
}

void logRequestPhoto(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_RequestPlayerPhotoGm& p = as<t_RequestPlayerPhotoGm>(c);
	DEBUG_LINE("GM向游戏服务器查询某玩家的照片: gmName:%s, playerName:%s, zone:%d", fieldText(p.gm_name).c_str(),
			fieldText(p.playerName).c_str(), p.zone.id);
}

void logSetPhotoState(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_SetPlayerPhotoStateGm& p = as<t_SetPlayerPhotoStateGm>(c);
	DEBUG_LINE("设置玩家照片的状态: gmName:%s, playerName:%s, zone:%d", fieldText(p.gm_name).c_str(),
			fieldText(p.playerName).c_str(), p.zone.id);
}

// The line is fixed text, so both parameters stay unnamed, but they must remain in the signature
// for the function to fit the log pointer of GMRoute.
void logReloadPriv(const Cmd::t_NullCmd*, unsigned int) { DEBUG_LINE("kestro通知gm重新加载权限"); }

void logReloadAttr(const Cmd::t_NullCmd*, unsigned int) { DEBUG_LINE("kestro通知gm重新加载自身属性"); }

void logReportPunish(const Cmd::t_NullCmd* c, unsigned int)
{
	// The client's layout: a t_Punish_Kestro_FromTool, then the report.
	const t_ReportMsgPunish_Kestro& r = *reinterpret_cast<const t_ReportMsgPunish_Kestro*>(c);
	// The zone, the punished player and the reason come from the nested punishment, whereas
	// informer and informTime belong to the report around it.
	const t_Punish_Kestro& p = r.punishSession;
	DEBUG_LINE("GM举报惩罚: %u, %s, %s, %s, %s, %s,%s,%d", p.zone.id, fieldText(p.userName).c_str(),
			fieldText(p.country).c_str(), fieldText(p.server).c_str(), fieldText(p.GM).c_str(),
			fieldText(p.reason).c_str(), fieldText(r.informer).c_str(), r.informTime);
}

void logReqFaceBook(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ReqFaceBookPhoto_Kestro& p = as<t_ReqFaceBookPhoto_Kestro>(c);
	DEBUG_LINE("请求相框照片：gmName：%s, zone:%d, index:%d", fieldText(p.gmName).c_str(), p.zone.id, p.index);
}

void logDeleteFaceBook(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_DeleteFaceBookPhoto_Kestro& p = as<t_DeleteFaceBookPhoto_Kestro>(c);
	DEBUG_LINE("GM删除相框照片：gmName：%s, zone:%d, index:%d", fieldText(p.gmName).c_str(), p.zone.id, p.index);
}

void logRequestRole(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_requestRole_Kestro& p = as<t_requestRole_Kestro>(c);
	DEBUG_LINE("GM根据帐号查询玩家所有角色信息：gmname=%s, account=%s", fieldText(p.gmName).c_str(),
			fieldText(p.account).c_str());
}

void logRequestQueue(const Cmd::t_NullCmd* c, unsigned int)
{
	DEBUG_LINE(" Gm向排队服务器请求排队信息: %s", fieldText(as<t_RequestQueue_Kestro>(c).gm_name).c_str());
}

void logDeleteQueue(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_DeleteQueue_Kestro& p = as<t_DeleteQueue_Kestro>(c);
	DEBUG_LINE("Kestro删除一条排队记录: %s, %d", fieldText(p.gm_name).c_str(), p.queue_id);
}

void logPrivate(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_Private_Kestro& p = as<t_Private_Kestro>(c);
	DEBUG_LINE("客户端以类似R聊的方式和GM交互,Gm->Super: zondID:%d, userName:%s, gmName:%s", p.zone.id,
			fieldText(p.userName).c_str(), fieldText(p.gmName).c_str());
}

void logQuest100(const Cmd::t_NullCmd* c, unsigned int)
{
	DEBUG_LINE("gm 请求 100 个列表:gmName:%s", fieldText(as<t_GmInfoRequest>(c).gm_name).c_str());
}

void logChangeType(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ChangeType& p = as<t_ChangeType>(c);
	DEBUG_LINE("GM 更改玩家请求的类型:gmName:%s,queue_id:%d", fieldText(p.gm_name).c_str(), p.queue_id);
}

void logClearQueue(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ClearQueue& p = as<t_ClearQueue>(c);
	DEBUG_LINE("处理用户默认的问题类型:gmName:%s,queue_id:%d", fieldText(p.gm_name).c_str(), p.queue_id);
}

void logGmInfoRequest(const Cmd::t_NullCmd* c, unsigned int)
{
	DEBUG_LINE("监控工具请求监控数据,gmName:%s", fieldText(as<t_GmInfoRequest>(c).gm_name).c_str());
}

void logNumType(const Cmd::t_NullCmd* c, unsigned int)
{
	DEBUG_LINE("请求根据用户名返回某人正在处理得问题类型数量:gmName:%s", fieldText(as<t_numTypeGm>(c).gm_name).c_str());
}

void logDelData(const Cmd::t_NullCmd* c, unsigned int)
{
	DEBUG_LINE("删除某用户数据信息,gmName:%s", fieldText(as<t_delDataGm>(c).gm_name).c_str());
}

void logReqPhotoInfo(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ReqPhoto_Info& p = as<t_ReqPhoto_Info>(c);
	DEBUG_LINE("请求图片审核的数据,gmName:%s,num:%d", fieldText(p.gm_name).c_str(), p.num);
}

void logNoSetPhotoState(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_NOSetPlayerPhotoState& p = as<t_NOSetPlayerPhotoState>(c);
	DEBUG_LINE("放弃图片处理,gmName:%s,playerName:%s", fieldText(p.gm_name).c_str(), fieldText(p.playerName).c_str());
}

void logSetLink(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_setLink& p = as<t_setLink>(c);
	DEBUG_LINE("设置连接,gm_name:%s,userName:%s", fieldText(p.gm_name).c_str(), fieldText(p.userName).c_str());
}

void logRequestType(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_requestType& p = as<t_requestType>(c);
	DEBUG_LINE("查询帐号type:%d，accid:%d,gm_name:%s", p.type, p.accid, fieldText(p.gm_name).c_str());
}

void logToQueue(const Cmd::t_NullCmd* c, unsigned int)
{
	// The structure's own cmd field hides the header's: this is the inner one.
	const t_Kestro_TO_Queue& p = as<t_Kestro_TO_Queue>(c);
	// The printed size is the structure's own field, not the length of the received command, which
	// this function does not use.
	DEBUG_LINE("KESTRO给Queue发送通用指令,cmd=%d, gm_name=%s, size=%d", p.cmd, fieldText(p.gm_name).c_str(), p.size);
}

// Serves the nine rows of the TAVIK_CMD_KESTRO family. It reads the common header and len and
// leaves the payload alone, so it fits commands of different layouts; para tells them apart in the
// log. It is the one log function here that uses its len argument.
void logTavik(const Cmd::t_NullCmd* c, unsigned int len)
{
	DEBUG_LINE("KESTRO->tavik发送指令,cmd=%d, para=%d, length=%d", c->cmd, c->para, len);
}

// Rows stand in ascending order of cmd and, within a cmd, of para, so a new row goes to its
// numeric place and not simply to the end of its group. A row does not admit a command by itself:
// msgParse drops what checkFromGM does not know, and rights are looked up separately. Example: for
// PARA_REPORTMSGPUNISH_KESTRO the row says After, so relayRoute first broadcasts the command and
// then calls logReportPunish, whether or not the broadcast succeeded.
constexpr GMRoute kRoutes[] = {
	{CMD_KESTRO, PARA_CHAT_KESTRO, InfoLine::Before, logChat},
	{CMD_KESTRO, PARA_MSG_REPLY_KESTRO, InfoLine::Before, logMsgReply},
	{CMD_KESTRO, PARA_QUIZ_KESTRO, InfoLine::Before, logQuiz},
	{CMD_KESTRO, PARA_SURVEY_KESTRO, InfoLine::Before, logSurvey},
	{CMD_KESTRO, PARA_USER_ONLINE_KESTRO, InfoLine::Before, logUserOnline},
	{CMD_KESTRO, PARA_GM_ONLINE_KESTRO, InfoLine::Before, logGmOnline},
	{CMD_KESTRO, PARA_ADD_WATCH_KESTRO, InfoLine::Before, logAddWatch},
	{CMD_KESTRO, PARA_EXEC_COMMAND_KESTRO, InfoLine::Before, logExecCommand},
	{CMD_KESTRO, PARA_REQUEST_PLAYER_PHOTO_GM, InfoLine::Before, logRequestPhoto},
	{CMD_KESTRO, PARA_SET_PLAYER_PHOTO_STATE_GM, InfoLine::Before, logSetPhotoState},
	{CMD_KESTRO, PARA_NOTICE_RELOAD_PRIV, InfoLine::Before, logReloadPriv},
	{CMD_KESTRO, PARA_NOTICE_RELOAD_ATTR, InfoLine::Before, logReloadAttr},
	{CMD_KESTRO, PARA_REPORTMSGPUNISH_KESTRO, InfoLine::After, logReportPunish},
	{CMD_KESTRO, PARA_REQ_FACEBOOK_PHOTO_GM, InfoLine::Before, logReqFaceBook},
	{CMD_KESTRO, PARA_DELETE_FACEBOOK_PHOTO_GM, InfoLine::Before, logDeleteFaceBook},
	{CMD_KESTRO, PARA_REQUESTROLE_KESTRO, InfoLine::Before, logRequestRole},
	{CMD_KESTRO, PARA_ZONE_REDEEM, InfoLine::Before, logZoneRedeem},

	{CMD_QUEUE_GM, PARA_RUQUST_QUEUE_KESTRO, InfoLine::Before, logRequestQueue},
	{CMD_QUEUE_GM, PARA_DELETE_QUEUE_KESTRO, InfoLine::Before, logDeleteQueue},
	{CMD_QUEUE_GM, PARA_PRIVATE_KESTRO, InfoLine::After, logPrivate},
	{CMD_QUEUE_GM, PARA_GM_QUEST100, InfoLine::After, logQuest100},
	{CMD_QUEUE_GM, PARA_CHANGE_TYPE, InfoLine::After, logChangeType},
	{CMD_QUEUE_GM, PARA_CLEAR_QUEUE, InfoLine::After, logClearQueue},
	{CMD_QUEUE_GM, PARA_GMINFO_REQUEUST, InfoLine::After, logGmInfoRequest},
	{CMD_QUEUE_GM, PARA_NUMTYPE_GM, InfoLine::After, logNumType},
	{CMD_QUEUE_GM, PARA_DELDATA_GM, InfoLine::After, logDelData},
	{CMD_QUEUE_GM, PARA_REQPHOTO_INFO, InfoLine::After, logReqPhotoInfo},
	{CMD_QUEUE_GM, PARA_NOSET_PLAYER_PHOTO_STATE, InfoLine::After, logNoSetPhotoState},
	{CMD_QUEUE_GM, PARA_SETLINK, InfoLine::After, logSetLink},
	{CMD_QUEUE_GM, PARA_REQUESTTYPE, InfoLine::Before, logRequestType},

	{CMD_QUEUE_COMMON, PARA_KESTRO_TO_QUEUE, InfoLine::Before, logToQueue},

	{TAVIK_CMD_KESTRO, PARA_TAVIK_QUERY_AVATARINFO_KESTRO, InfoLine::Before, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_QUERY_ACCOUNTINFO_KESTRO, InfoLine::Before, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_MODIFY_AVATARNAME_KESTRO, InfoLine::Before, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_MODIFY_CLUBNAME_KESTRO, InfoLine::Before, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_PUNISH_KESTRO, InfoLine::Before, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_AVATAR_ONLINE_KESTRO, InfoLine::Before, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_AVATAR_TELEPORT_KESTRO, InfoLine::Before, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_NUMBERONLINE_KESTRO, InfoLine::Before, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_CHATWARNINGWORD_KESTRO, InfoLine::Before, logTavik},
};

// Derived from the array, so it follows when rows are added. gmRoutes has to hand it out because
// the returned pointer no longer carries the array's size.
constexpr std::size_t kCount = sizeof(kRoutes) / sizeof(kRoutes[0]);

// Evaluated by the compiler for the assertion below. relayRoute tests for Before and After alone,
// so a row with None would be forwarded without a trace in the log, and a null log would be called
// through a null pointer. One such row makes the result false and stops the build.
constexpr bool eachWithItsLine()
{
	for (const GMRoute& r : kRoutes)
		if (r.log == nullptr || r.line == InfoLine::None)
			return false;
	return true;
}
// Besides the order this demands unique pairs: a lookup returns a single row, so of two rows with
// the same cmd and para one would have no effect.
static_assert(sortedByCmd(kRoutes), "routes sorted by cmd and para, each once");
static_assert(eachWithItsLine(), "each route with its line");

}  // namespace

// The result points into the constant table, stays valid for the whole run and must not be freed.
// Null is an ordinary answer: relayRoute then returns false and leaves the command to its caller.
const GMRoute* findGMRoute(BYTE cmd, BYTE para)
{
	return findByCmd(kRoutes, cmd, para);
}

// Writes the row count through the reference and returns the first row, so a caller can walk the
// rows from 0 to count - 1.
const GMRoute* gmRoutes(std::size_t& count)
{
	count = kCount;
	return kRoutes;
}
