/*
 * Decides, by cmd and para, where a command from an information server goes, and supplies the
 * function that writes its debug line. The table is constant, and its order is checked during the
 * build, so lookups need no lock and no set-up. The log functions view the received bytes directly
 * as the command's structure and check no lengths. A caller must therefore check the length before
 * calling one, as InfoClient::route does. The remaining functions give out the whole table and the
 * names of its targets.
 */
#include "InfoRoutes.h"

#include <cstring>
#include <string>

#include "CmdTable.h"
#include "InfoCommand.h"
#include "KestroCommand.h"
#include "Ostrel.h"
#include "QueueCommand.h"
#include "zLogger.h"

using namespace Cmd::Kestro;
using namespace Cmd::Queue;

namespace {

// A text field of a command, which the game need not end with a NUL.
template <std::size_t N>
std::string txt(const char (&field)[N])
{
	// strnlen stops at the field's end, so a full 32-byte field without a NUL gives 32 characters,
	// and one holding "ab" and a NUL gives 2. The string adds the terminator that %s needs.
	return std::string(field, strnlen(field, N));
}

template <typename T>
const T& as(const Cmd::t_NullCmd* cmd)
{
	// A view of the same bytes, not a copy: the command must hold at least sizeof(T) bytes and
	// outlive the reference.
	return *reinterpret_cast<const T*>(cmd);
}

// Does nothing without a logger, and then the txt copies in the arguments are not made either. The
// temporary strings live until the debug call returns, so passing their c_str() is valid.
#define DEBUG_LINE(...) \
	do { if (Ostrel::logger) Ostrel::logger->debug(__VA_ARGS__); } while (0)

// The log functions share one signature so that the table can point to them; those that do not
// need the length leave it unnamed.
void logLog(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_Log_Kestro& p = as<t_Log_Kestro>(c);
	// p.cmd is a text field of this structure, as txt accepts only char arrays; it is not the byte
	// that selected the route. The casts give %d the int it expects, so an id above 2147483647
	// prints as negative.
	DEBUG_LINE("InfoServer返回GM指令信息，zoneID:%d, accID:%d, GM:%s, 指令名:%s", static_cast<int>(p.zone.id),
			static_cast<int>(p.accID), txt(p.GM).c_str(), txt(p.cmd).c_str());
}

void logUserOnline(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_userOnline_Kestro& p = as<t_userOnline_Kestro>(c);
	DEBUG_LINE("InfoServer返回用户是否在线:%s %u", txt(p.name).c_str(), static_cast<unsigned int>(p.ret));
}

void logRequestId(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_requestId_Kestro& p = as<t_requestId_Kestro>(c);
	DEBUG_LINE("收到角色名对应的帐号，zoneID:%d, roleName:%s, uid:%d, account:%s", static_cast<int>(p.zone.id),
			txt(p.roleName).c_str(), static_cast<int>(p.accid), txt(p.account).c_str());
}

void logUserFigure(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_UserFigure_Kestro& p = as<t_UserFigure_Kestro>(c);
	DEBUG_LINE("收到玩家帮会信息: roleName:%s, groupName:%s", txt(p.userName).c_str(), txt(p.groupName).c_str());
}

// Serves the photo structures that share the fields gm_name, playerName and zone. The extra format
// parameter keeps it out of the table, so small wrappers with the table's signature fix T and the
// text.
template <typename T>
void logPhoto(const char* format, const Cmd::t_NullCmd* c)
{
	const T& p = as<T>(c);
	// The format is not a literal here, so the compiler may not check it: each one passed in must
	// take two strings and then an int.
	DEBUG_LINE(format, txt(p.gm_name).c_str(), txt(p.playerName).c_str(), static_cast<int>(p.zone.id));
}

void logReturnPhoto(const Cmd::t_NullCmd* c, unsigned int)
{
	logPhoto<t_ReturnPlayerPhotoGm>("返回照片数据给GM: gmName:%s, playerName:%s, zone:%d", c);
}

void logReturnPhotoErr(const Cmd::t_NullCmd* c, unsigned int)
{
	logPhoto<t_ReturnPlayerPhotoErrGm>("返回照片时，玩家不在线: gmName:%s, playerName:%s, zone:%d", c);
}

void logSetPhotoState(const Cmd::t_NullCmd* c, unsigned int)
{
	logPhoto<t_SetPlayerPhotoStateGm>("返回设置玩家照片的状态: gmName:%s, playerName:%s, zone:%d", c);
}

// This function and the next read nothing from the command; its arrival is all they record.
void logReloadPriv(const Cmd::t_NullCmd*, unsigned int) { DEBUG_LINE("halvern通知gm加载权限"); }

void logReloadAttr(const Cmd::t_NullCmd*, unsigned int) { DEBUG_LINE("halvern通知gm加载自身属性"); }

void logReportChat(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ReportChat_Kestro& p = as<t_ReportChat_Kestro>(c);
	// Nine values follow the format by position: zone, informer, informTime, userName, chatTime,
	// content, country, server, sceneID. Moving one without its placeholder would hand a number to
	// %s.
	DEBUG_LINE("收到玩家举报信息:%d,举报人:%s,举报时间%d,举报玩家:%s,聊天时间:%d,聊天内容 %s,country:%s,server:%s,scendID=%d",
			static_cast<int>(p.zone.id), txt(p.informer).c_str(), static_cast<int>(p.informTime),
			txt(p.userName).c_str(), static_cast<int>(p.chatTime), txt(p.content).c_str(), txt(p.country).c_str(),
			txt(p.server).c_str(), static_cast<int>(p.sceneID));
}

void logFaceBook(const Cmd::t_NullCmd* c, unsigned int len)
{
	const t_RetFaceBookPhoto_Kestro& p = as<t_RetFaceBookPhoto_Kestro>(c);
	// len is the length of the whole command as it arrived, not a size read from one of its
	// fields.
	DEBUG_LINE("返回相框照片：gmName: %s, zone: %d, cmdLen: %d", txt(p.gmName).c_str(), static_cast<int>(p.zone.id),
			static_cast<int>(len));
}

void logDeleteFaceBook(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_RetDeleteFaceBookPhoto_Kestro& p = as<t_RetDeleteFaceBookPhoto_Kestro>(c);
	DEBUG_LINE("GM删除相框照片返回结果：gmName：%s, zone:%d, index:%d", txt(p.gmName).c_str(),
			static_cast<int>(p.zone.id), static_cast<int>(p.index));
}

// Runs before relayReportBlog decides, so a type 1 report with 9 bytes of data is logged here
// although it is then dropped. A report that goes on to recordReportBlog gets a second, similar
// line there.
void logReportBlog(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ReportBlog_Kestro& p = as<t_ReportBlog_Kestro>(c);
	DEBUG_LINE("空间举报处罚: 游戏区:%d, 被举报者UID:%d, 举报类型:%d", static_cast<int>(p.zone.id),
			static_cast<int>(p.dwPlayerID), static_cast<int>(p.byType));
}

void logRequestRole(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_requestRole_Kestro& p = as<t_requestRole_Kestro>(c);
	// roleName is printed as one text, so anything behind its first NUL does not appear in the
	// line.
	DEBUG_LINE("GM根据帐号查询玩家所有角色信息返回： gmName=%s, account=%s, role=%s", txt(p.gmName).c_str(),
			txt(p.account).c_str(), txt(p.roleName).c_str());
}

void logReturnQueue(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_ReturnQueue_Kestro& p = as<t_ReturnQueue_Kestro>(c);
	DEBUG_LINE("排队服务器向Kestro返回排队信息 gm_name : %s,queue_num : %d", txt(p.gm_name).c_str(),
			static_cast<int>(p.queue_num));
}

void logGoodBye(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_GoodByeGm_Kestro& p = as<t_GoodByeGm_Kestro>(c);
	DEBUG_LINE("玩家关闭和GM联系的通道: %s, %d", txt(p.gm_name).c_str(), static_cast<int>(p.queue_id));
}

void logPrivate(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_Private_Kestro& p = as<t_Private_Kestro>(c);
	DEBUG_LINE("客户端以类似R聊的方式和GM交互,Super->Gm: zondID:%d, userName:%s, gmName:%s",
			static_cast<int>(p.zone.id), txt(p.userName).c_str(), txt(p.gmName).c_str());
}

void logReturn100(const Cmd::t_NullCmd* c, unsigned int)
{
	// Only the GM's name is read; the rest of the command goes to the sessions without appearing
	// in the log.
	DEBUG_LINE("向GM返回 100 个列表:gmName:%s", txt(as<t_Gm_Return100>(c).gm_name).c_str());
}

void logGmInfoReturn(const Cmd::t_NullCmd* c, unsigned int)
{
	DEBUG_LINE("向监控工具返回监控数据:gmName:%s", txt(as<t_GmInfoReturn>(c).gm_name).c_str());
}

void logNumType(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_numTypeGm& p = as<t_numTypeGm>(c);
	DEBUG_LINE("请求根据用户名返回某人正在处理得问题类型数量:gmName:%s, num:%d", txt(p.gm_name).c_str(),
			static_cast<int>(p.dwNum));
}

void logRetPhoto(const Cmd::t_NullCmd* c, unsigned int)
{
	// As with the other replies that log a name alone, the line shows who the data was for and
	// nothing of the data.
	DEBUG_LINE("返回图片审核的数据 :gmName:%s", txt(as<t_RetPhoto_info>(c).gm_name).c_str());
}

void logNumPhoto(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_numPhotot_queue& p = as<t_numPhotot_queue>(c);
	DEBUG_LINE("返回排队数量 :gmName:%s, num:%d", txt(p.gm_name).c_str(), static_cast<int>(p.num));
}

void logRequestType(const Cmd::t_NullCmd* c, unsigned int)
{
	const t_requestType& p = as<t_requestType>(c);
	// The route writes this line before the relay, unlike the other entries of its family, so it
	// appears even when no session takes the command.
	DEBUG_LINE("返回玩家 accid:%d,type:%d,gm_name:%s", static_cast<int>(p.accid), static_cast<int>(p.type),
			txt(p.gm_name).c_str());
}

void logQueueCommon(const Cmd::t_NullCmd* c, unsigned int)
{
	// The structure's own cmd field hides the header's: this is the inner one.
	const t_Queue_TO_Kestro& p = as<t_Queue_TO_Kestro>(c);
	// This cmd can therefore differ from the CMD_QUEUE_COMMON byte under which the route was
	// found.
	DEBUG_LINE("Queue->KESTRO发送通用指令,cmd=%d, gm_name=%s, size=%d", static_cast<int>(p.cmd),
			txt(p.gm_name).c_str(), static_cast<int>(p.size));
}

// Reads only the header's cmd and para and the length, with no cast to a structure, so one
// function fits all six routes of this family.
void logTavik(const Cmd::t_NullCmd* c, unsigned int len)
{
	DEBUG_LINE("tavik->KESTRO发送指令,cmd=%d, para=%d, length=%d", static_cast<int>(c->cmd),
			static_cast<int>(c->para), static_cast<int>(len));
}

// One entry per cmd and para: target, place of the debug line, and its writer. A new entry goes to
// its sorted place, not to the end. None goes with a null function; Before or After with a null
// function would simply write nothing, since route tests both. The log function's structure must
// be the one this pair arrives with, because nothing checks the cast.
constexpr InfoRoute kRoutes[] = {
	{Cmd::Info::CMD_INFO, Cmd::Info::PARA_SERVERLIST_INFO, InfoTarget::ServerState, InfoLine::None, nullptr},

	{CMD_KESTRO, PARA_CHAT_KESTRO, InfoTarget::Chat, InfoLine::None, nullptr},
	{CMD_KESTRO, PARA_LOG_KESTRO, InfoTarget::All, InfoLine::Before, logLog},
	{CMD_KESTRO, PARA_USER_ONLINE_KESTRO, InfoTarget::All, InfoLine::After, logUserOnline},
	{CMD_KESTRO, PARA_REQUESTID_KESTRO, InfoTarget::All, InfoLine::After, logRequestId},
	{CMD_KESTRO, PARA_USER_FIGURE_KESTRO, InfoTarget::All, InfoLine::After, logUserFigure},
	{CMD_KESTRO, PARA_RETURN_PLAYER_PHOTO_GM, InfoTarget::All, InfoLine::After, logReturnPhoto},
	{CMD_KESTRO, PARA_RETURN_PLAYER_PHOTO_ERR_GM, InfoTarget::All, InfoLine::After, logReturnPhotoErr},
	{CMD_KESTRO, PARA_SET_PLAYER_PHOTO_STATE_GM, InfoTarget::All, InfoLine::After, logSetPhotoState},
	{CMD_KESTRO, PARA_NOTICE_RELOAD_PRIV, InfoTarget::All, InfoLine::After, logReloadPriv},
	{CMD_KESTRO, PARA_NOTICE_RELOAD_ATTR, InfoTarget::All, InfoLine::After, logReloadAttr},
	{CMD_KESTRO, PARA_REPORTCHAT_KESTRO, InfoTarget::Report, InfoLine::Before, logReportChat},
	{CMD_KESTRO, PARA_RET_FACEBOOK_PHOTO_GM, InfoTarget::All, InfoLine::After, logFaceBook},
	{CMD_KESTRO, PARA_RET_DELETE_FACEBOOK_PHOTO_GM, InfoTarget::All, InfoLine::After, logDeleteFaceBook},
	{CMD_KESTRO, PARA_REPORT_BLOG_KESTRO, InfoTarget::ReportBlog, InfoLine::Before, logReportBlog},
	{CMD_KESTRO, PARA_REQUESTROLE_KESTRO, InfoTarget::All, InfoLine::After, logRequestRole},

	{CMD_QUEUE_GM, PARA_RETURN_QUEUE_KESTRO, InfoTarget::All, InfoLine::After, logReturnQueue},
	{CMD_QUEUE_GM, PARA_GOODBYE_GM_KESTRO, InfoTarget::All, InfoLine::After, logGoodBye},
	{CMD_QUEUE_GM, PARA_PRIVATE_KESTRO, InfoTarget::All, InfoLine::After, logPrivate},
	{CMD_QUEUE_GM, PARA_GM_RETURN100, InfoTarget::All, InfoLine::After, logReturn100},
	{CMD_QUEUE_GM, PARA_GMINFO_RETURN, InfoTarget::All, InfoLine::After, logGmInfoReturn},
	{CMD_QUEUE_GM, PARA_NUMTYPE_GM, InfoTarget::All, InfoLine::After, logNumType},
	{CMD_QUEUE_GM, PARA_RETPHOTO_INFO, InfoTarget::All, InfoLine::After, logRetPhoto},
	{CMD_QUEUE_GM, PARA_NUM_PHOTO_QUEUE, InfoTarget::All, InfoLine::After, logNumPhoto},
	{CMD_QUEUE_GM, PARA_REQUESTTYPE, InfoTarget::All, InfoLine::Before, logRequestType},

	{CMD_QUEUE_COMMON, PARA_QUEUE_TO_KESTRO, InfoTarget::All, InfoLine::After, logQueueCommon},

	{TAVIK_CMD_KESTRO, PARA_TAVIK_QUERY_AVATARINFO_KESTRO, InfoTarget::All, InfoLine::After, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_QUERY_ACCOUNTINFO_KESTRO, InfoTarget::All, InfoLine::After, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_MODIFY_AVATARNAME_KESTRO, InfoTarget::All, InfoLine::After, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_MODIFY_CLUBNAME_KESTRO, InfoTarget::All, InfoLine::After, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_AVATAR_ONLINE_KESTRO, InfoTarget::All, InfoLine::After, logTavik},
	{TAVIK_CMD_KESTRO, PARA_TAVIK_NUMBERONLINE_KESTRO, InfoTarget::All, InfoLine::After, logTavik},
};

// An entry out of order, or a second one for the same pair, stops the build instead of spoiling
// lookups at run time.
static_assert(sortedByCmd(kRoutes), "routes sorted by cmd and para, each once");

}  // namespace

const InfoRoute* findInfoRoute(BYTE cmd, BYTE para)
{
	// Null when the pair has no entry; route then returns false and the command is not relayed.
	return findByCmd(kRoutes, cmd, para);
}

const InfoRoute* infoRoutes(std::size_t& count)
{
	// Taken from the array itself, so it follows when entries are added. The returned pointer
	// refers to static storage: it stays valid for the whole run and must not be freed.
	count = sizeof(kRoutes) / sizeof(kRoutes[0]);
	return kRoutes;
}

const char* infoTargetName(InfoTarget target)
{
	// With no default case, compilers that warn about unhandled enumerators can point here when a
	// target is added.
	switch (target)
	{
		case InfoTarget::All: return "all";
		case InfoTarget::Chat: return "chat";
		case InfoTarget::Report: return "report";
		case InfoTarget::ServerState: return "serverstate";
		case InfoTarget::ReportBlog: return "reportblog";
	}
	// Reached only by a value outside the cases above; the caller gets an empty text, not null.
	return "";
}
