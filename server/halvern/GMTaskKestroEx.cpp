// Family 129: login, zone list, rights, records, queries, templates, report
// subscriptions. Commands that name a uid act only on the session's own.
#include "GMTask.h"

#include <cstring>
#include <memory>
#include <vector>

#include "HalvernText.h"
#include "KestroCmdex.h"
#include "Ostrel.h"
#include "ServerACL.h"
#include "zLogger.h"

using namespace Cmd;
using namespace Cmd::KestroEx;
using halvern::fieldText;

namespace {

// The uid that a settings or template command carries (every one of them
// has it right after the header).
DWORD cmdUid(const t_NullCmd* cmd)
{
	// The bytes are copied because the field may lie at an address unfit for a direct DWORD read.
	// The function gets no length, so the command must reach at least four bytes past its header.
	DWORD uid = 0;
	memcpy(&uid, reinterpret_cast<const unsigned char*>(cmd) + sizeof(t_NullCmd), sizeof(uid));
	return uid;
}

}  // namespace

// Ownership is checked here and not left to the handlers: a command that names a uid reaches its
// handler only after ownUid has accepted it. A refused uid still returns true, since ownUid has
// logged the refusal and the command is finished. A new command carrying a uid needs the same
// check in its case.
bool GMTask::msgParse_kestroEx(const t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	zLogger* log = Ostrel::logger;
	switch (ptNullCmd->para)
	{
		case PARA_DOMAIN_AUTH_KESTRO:
			return kestroAuth(ptNullCmd, nCmdLen);
		case PARA_ZONELIST_KESTRO:
			return kestroZoneList(ptNullCmd, nCmdLen);
		case PARA_RELOAD_PRIV:
			if (!ownUid(as<t_Reload_Priv>(ptNullCmd)->uid, ptNullCmd))
				return true;
			return kestroReloadPriv(ptNullCmd, nCmdLen);
		case PARA_GROUPINFO_QUERY_KESTRO:
			return kestroQueryGroupInfo(ptNullCmd, nCmdLen);
		case PARA_RECORD_SENSE_KESTRO:
			return kestroRecordSense(ptNullCmd, nCmdLen);
		case PARA_QUERY_SENSE_KESTRO:
			return kestroQuerySense(ptNullCmd, nCmdLen);
		case PARA_QUERY_PUNISH_KESTRO:
			return kestroQueryPunish(ptNullCmd, nCmdLen);
		case PARA_QUERY_BROADCAST_KESTRO:
			return kestroQueryBroadCastRule(ptNullCmd, nCmdLen);
		case PARA_QUERY_CHANGENAME_KESTRO:
			return kestroQueryChangeNameLog(ptNullCmd, nCmdLen);
		case PARR_QUERY_GUIDELOG_GM:
			return kestroQueryGuideLog(ptNullCmd, nCmdLen);
		case PARA_QUERY_RPUNISH_KESTRO:
			return kestroQueryRPunish(ptNullCmd, nCmdLen);
		case PARA_QUERY_SPACE_PUNISH_KESTRO:
			return kestroQuerySpacePunish(ptNullCmd, nCmdLen);
		case PARA_QUERY_BROADCAST_MAXID_KESTRO:
			return kestroQueryBroadCastMaxID(ptNullCmd, nCmdLen);
		case PARA_QUERY_TEMPLATE_SETTING_KESTRO:
		{
			const DWORD uid = as<t_TemplateSetting_Query_Kestro>(ptNullCmd)->uid;
			// Logged ahead of the check, so a refused query also leaves the uid it asked for in
			// the log.
			log->debug("GM %s 查询自己的模板设置信息uid=%u", getGmName().c_str(), uid);
			if (ownUid(uid, ptNullCmd))
				kestroTemplateSetting(uid);
			return true;
		}
		case PARA_REMOVE_BROADCAST_KESTRO:
			// The command is retired but still accepted: the handler does nothing and returns
			// true, so a client that sends it is not answered with the false of an unknown para.
			log->debug("此指令(cmd=%d,para=%d)已废弃!!!", CMD_KESTRO_EX, PARA_REMOVE_BROADCAST_KESTRO);
			return kestroRemoveBroadCastRule(ptNullCmd, nCmdLen);
		case PARA_CHATTP_SETTING_KESTRO:
			// This and the seven settings cases after it read the uid through cmdUid instead of
			// their own struct. That works only while each of these structs keeps the uid directly
			// after the header.
			return ownUid(cmdUid(ptNullCmd), ptNullCmd) ? kestroChatTPSetting(ptNullCmd, nCmdLen) : true;
		case PARA_SENSE_SETTING_KESTRO:
			return ownUid(cmdUid(ptNullCmd), ptNullCmd) ? kestroSenseWordSetting(ptNullCmd, nCmdLen) : true;
		case PARA_BOSSKEY_SETTING_KESTRO:
			return ownUid(cmdUid(ptNullCmd), ptNullCmd) ? kestroBossKeySetting(ptNullCmd, nCmdLen) : true;
		case PARA_BOSSKEY_REMOVE_KESTRO:
			return ownUid(cmdUid(ptNullCmd), ptNullCmd) ? kestroBossKeyRemove(ptNullCmd, nCmdLen) : true;
		case PARA_PUNISHTP_SETTING_KESTRO:
			return ownUid(cmdUid(ptNullCmd), ptNullCmd) ? kestroPunishTPSetting(ptNullCmd, nCmdLen) : true;
		case PARA_CHATMSG_SETTING_KESTRO:
			return ownUid(cmdUid(ptNullCmd), ptNullCmd) ? kestroChatMsgSetting(ptNullCmd, nCmdLen) : true;
		case PARA_BROADCASTTP_SETTING_KESTRO:
			return ownUid(cmdUid(ptNullCmd), ptNullCmd) ? kestroBroadCastTPSetting(ptNullCmd, nCmdLen) : true;
		case PARA_BATCHRPY_SETTING_KESTRO:
			return ownUid(cmdUid(ptNullCmd), ptNullCmd) ? kestroBatchRpySetting(ptNullCmd, nCmdLen) : true;
		case PARA_CHANNEL_QUERY_KESTRO:
			return kestroQueryChannelInfo(ptNullCmd, nCmdLen);
		case PARA_LOAD_GMATTR:
			if (!ownUid(as<t_Load_Attr_Gm>(ptNullCmd)->uid, ptNullCmd))
				return true;
			return kestroLoadAttr(ptNullCmd, nCmdLen);
		case PARA_MONITORREPORT_KESTRO:
		{
			const t_MonitorReport_Kestro* c = as<t_MonitorReport_Kestro>(ptNullCmd);
			// Any nonzero value switches the subscription on, so 1 and 2 act alike, and 0 switches
			// it off.
			reportFlag = c->flag != 0;
			log->info("GM %s请求%s 玩家举报监控", fieldText(c->gmName).c_str(), c->flag ? "" : "取消");
			return true;
		}
		case PARA_REQUEST_RDATA_KESTRO:
			// Report zones form a set of their own with its own lock, so subscribing here leaves
			// the zones added through family 128 as they are.
			addReportZone(as<t_GmReqReportData_Kestro>(ptNullCmd)->zone.id);
			return true;
		case PARA_REMOVE_RDATA_KESTRO:
			removeReportZone(as<t_GmRmReportData_Kestro>(ptNullCmd)->zone.id);
			return true;
		default:
			log->debug("%s", __PRETTY_FUNCTION__);
			return false;
	}
}

// The command's content is ignored. The list is chosen by the session's own game, so a client
// cannot ask for the zones of another one.
bool GMTask::kestroZoneList(const t_NullCmd* /*cmd*/, unsigned int /*len*/)
{
	std::vector<t_gamezone_list> zones;
	ServerACL::getInstance().getGameZoneList(zones, game);

	// The count travels in a single byte of the reply, so 255 is the largest number of entries it
	// can state.
	const unsigned int maxZones = 255;
	// The buffer is sized for the largest reply and zeroed, while only the used part is sent. The
	// reply and its entries are built in place in this memory, which the vector releases, so none
	// of them may be deleted.
	std::vector<unsigned char> buf(t_ZoneList_Reply_Kestro::sizeFor(maxZones), 0);
	t_ZoneList_Reply_Kestro* reply = new (buf.data()) t_ZoneList_Reply_Kestro();
	reply->ret = 1;
	unsigned int n = 0;
	for (const t_gamezone_list& z : zones)
	{
		// Zones out of use are skipped before the limit is tested and take no place in the reply:
		// of 300 zones with 50 out of use, 250 are sent.
		if (z.isUse == 0)
			continue;
		if (n == maxZones)
			break;
		// n counts the entries written and not the zones visited, so the array has no gaps where a
		// zone was skipped.
		stZoneObject* o = new (&reply->zone_array()[n]) stZoneObject();
		o->zone = z.zone;
		o->zoneType = z.zoneType;
		halvern::copyField(o->name, z.name);
		o->type = z.type;
		halvern::copyField(o->desc, z.desc);
		o->isUse = z.isUse;
		Ostrel::logger->debug("取得区列表记录(game=%u,zone=%u,zoneType=%u,name=%s,type=%u,desc=%s)", z.zone.game,
				z.zone.zone, z.zoneType, fieldText(o->name).c_str(), z.type, fieldText(o->desc).c_str());
		++n;
	}
	// Must be set before cmdSize(), which gets no count and can only go by the reply's own fields.
	// The cast loses nothing, as n stops at 255. With no usable zone the size is 0 and the reply
	// still goes out.
	reply->size = static_cast<BYTE>(n);
	sendCmd(reply, static_cast<int>(reply->cmdSize()));
	Ostrel::logger->debug("GM %s 请求区列表返回size: %u", getGmName().c_str(), n);
	return true;
}
