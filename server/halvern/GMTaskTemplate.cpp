// Templates and settings of the GM in the privilege database. The dispatch
// lets only the session's own uid through (GMTaskKestroEx.cpp).
#include "GMTask.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "GMDatabase.h"
#include "HalvernText.h"
#include "KestroCmdex.h"
#include "LogRows.h"
#include "Ostrel.h"
#include "zLogger.h"
#include "zRecord.h"

using namespace Cmd;
using namespace Cmd::KestroEx;
using halvern::DBHandle;
using halvern::fieldText;

namespace {


// The most hot keys one 129/126 can carry within the largest command.
const DWORD MAX_BOSSKEYS = 165;

// Replaces the GM's row: 1 when stored, 0 otherwise.
BYTE replaceRow(const char* tableName, Record& rec)
{
	DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return 0;
	}
	FieldSet* table = halvern::privTable(tableName);
	if (!table)
		return 0;
	if (h.pool()->exeReplace(h.get(), table, &rec) == zDBConnPool::execFailed)
	{
		Ostrel::logger->error("执行SQL语句出错");
		return 0;
	}
	return 1;
}

std::string uidCondition(DWORD uid)
{
	return "gm_user_id = " + std::to_string(uid);
}

// The GM's rows of a settings table, or null (no metadata, no row, failure).
RecordSetPtr selectRows(DBHandle& h, const char* tableName, DWORD uid, std::initializer_list<const char*> columns)
{
	FieldSet* table = halvern::privTable(tableName);
	if (!table)
		return nullptr;
	Record column;
	for (const char* c : columns)
		column.put(c);
	Record where;
	where.put("gm_user_id", uidCondition(uid));
	RecordSetPtr rs = h.select(table, &column, &where);
	if (rs && rs->size() == 0)
		rs.reset();
	return rs;
}

template <std::size_t N>
void copyValue(char (&dest)[N], const Record& rec, const char* name)
{
	const std::string& text = rec.get(name).str();
	halvern::copyField(dest, N, text.data(), text.size());
}

// One template reply per row of a tpl_info table, with the query's uid.
template <class Reply>
unsigned int sendTemplates(GMTask& task, DBHandle& h, const char* tableName, DWORD uid, const char* line)
{
	const RecordSetPtr rs = selectRows(h, tableName, uid, {"tpl_info"});
	if (!rs)
		return 0;
	const unsigned int n = rs->size();
	for (unsigned int i = 0; i < n; ++i)
	{
		Reply reply;
		reply.uid = uid;
		copyValue(reply.content, *rs->get(i), "tpl_info");
		task.sendCmd(&reply, sizeof(reply));
	}
	Ostrel::logger->debug(line, task.getGmName().c_str(), n);
	return n;
}

// The GM's chat settings, chat, punishment and notice templates and
// sensitive-word settings, one reply per row.
void sendSettingRows(GMTask& task, DBHandle& h, DWORD uid)
{
	if (const RecordSetPtr rs = selectRows(h, "gm_chat_set", uid,
				{"channel_type_code", "channel_front_color", "channel_back_color"}))
	{
		const unsigned int n = rs->size();
		for (unsigned int i = 0; i < n; ++i)
		{
			const Record& r = *rs->get(i);
			t_ChatSetting_Reply_Kestro reply;
			reply.uid = uid;
			reply.channelID = r.get("channel_type_code");
			reply.frontColor = r.get("channel_front_color");
			reply.backColor = r.get("channel_back_color");
			task.sendCmd(&reply, sizeof(reply));
		}
		Ostrel::logger->debug("GM %s 聊天设置模板返回: size = %u ", task.getGmName().c_str(), n);
	}
	sendTemplates<t_ChatTemplate_Reply_Kestro>(task, h, "gm_chat_tpl", uid, "GM %s 聊天信息模板返回: size = %u ");
	sendTemplates<t_PunishTemplate_Reply_Kestro>(task, h, "gm_punish_tpl", uid, "GM %s 处罚信息模板返回: size = %u ");
	sendTemplates<t_BroadCastTP_Reply_Kestro>(task, h, "gm_broadcast_tpl", uid, "GM %s 公告信息模板返回: size = %u ");
	if (const RecordSetPtr rs = selectRows(h, "gm_sense_set", uid, {"type", "sensewords"}))
	{
		const unsigned int n = rs->size();
		for (unsigned int i = 0; i < n; ++i)
		{
			const Record& r = *rs->get(i);
			t_SenseSetting_Reply_Kestro reply;
			reply.uid = uid;
			copyValue(reply.content, r, "sensewords");
			reply.type = r.get("type");
			task.sendCmd(&reply, sizeof(reply));
		}
		Ostrel::logger->debug("GM %s 敏感信息模板返回: size = %u ", task.getGmName().c_str(), n);
	}
}

template <class Reply>
bool answer(GMTask& task, BYTE ret)
{
	Ostrel::logger->debug("ret = %u", ret);
	Reply reply;
	reply.ret = ret;
	return task.sendCmd(&reply, sizeof(reply));
}

// A template text save: the GM's uid and a 4096-byte text.
template <class Save>
BYTE saveTemplate(const char* tableName, const t_NullCmd* cmd)
{
	const Save* c = static_cast<const Save*>(cmd);
	Record rec;
	rec.put("gm_user_id", c->uid);
	rec.put("tpl_info", c->context);
	return replaceRow(tableName, rec);
}

}  // namespace

bool GMTask::kestroChatTPSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_CHATTP_Setting_Kestro* c = static_cast<const t_CHATTP_Setting_Kestro*>(cmd);
	Ostrel::logger->debug("GM %s设置聊天设置模板:%u,%u,%u,%u", getGmName().c_str(), c->uid, c->channelID, c->frontColor,
			c->backColor);
	Record rec;
	rec.put("gm_user_id", c->uid);
	rec.put("channel_type_code", c->channelID);
	rec.put("channel_front_color", c->frontColor);
	rec.put("channel_back_color", c->backColor);
	const BYTE ret = replaceRow("gm_chat_set", rec);
	Ostrel::logger->debug("ret = %u", ret);
	t_CHATTP_Setting_Reply_Kestro reply;
	reply.ret = ret;
	reply.channelID = c->channelID;
	return sendCmd(&reply, sizeof(reply));
}

bool GMTask::kestroSenseWordSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Sense_Setting_Kestro* c = static_cast<const t_Sense_Setting_Kestro*>(cmd);
	Ostrel::logger->debug("GM %s 设置敏感词设置:%u, type = %u", getGmName().c_str(), c->uid, c->type);
	Record rec;
	rec.put("gm_user_id", c->uid);
	rec.put("type", c->type);
	rec.put("sensewords", c->sensewords);
	return answer<t_Sense_Setting_Reply_Kestro>(*this, replaceRow("gm_sense_set", rec));
}

bool GMTask::kestroBossKeySetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_BossKey_Setting_Kestro* c = static_cast<const t_BossKey_Setting_Kestro*>(cmd);
	Ostrel::logger->debug("GM %s 设置bosskey: uid=%u, key=%s,type=%u, delay=%u", getGmName().c_str(), c->uid,
			fieldText(c->bosskey).c_str(), c->type, c->delay);
	Record rec;
	rec.put("gm_user_id", c->uid);
	rec.put("delay", c->delay);
	rec.put("type", c->type);
	rec.put("bosskey", c->bosskey);
	rec.put("reason", c->reason);
	return answer<t_BossKey_Setting_Reply_Kestro>(*this, replaceRow("gm_bosskey_set", rec));
}

bool GMTask::kestroBossKeyRemove(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_BossKey_Remove_Kestro* c = static_cast<const t_BossKey_Remove_Kestro*>(cmd);
	const std::string key = fieldText(c->bosskey);
	Ostrel::logger->debug("GM %s请求删除bosskey: uid=%u, key=%s", getGmName().c_str(), c->uid, key.c_str());
	DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return true;
	}
	std::string escaped;
	if (!halvern::escapeText(h.pool(), h.get(), key, escaped))
	{
		Ostrel::logger->error("执行SQL语句出错");
		return true;
	}
	const std::string where = " `gm_user_id` = " + std::to_string(c->uid) + " AND `bosskey` = '" + escaped + "'";
	if (h.pool()->exeDelete(h.get(), "gm_bosskey_set", where.c_str()) == zDBConnPool::execFailed)
		Ostrel::logger->error("执行SQL语句出错");
	return true;
}

bool GMTask::kestroPunishTPSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("GM %s 设置处罚模板设置:%u", getGmName().c_str(),
			static_cast<const t_PunishTP_Setting_Kestro*>(cmd)->uid);
	return answer<t_PunishTP_Setting_Reply_Kestro>(*this, saveTemplate<t_PunishTP_Setting_Kestro>("gm_punish_tpl", cmd));
}

bool GMTask::kestroChatMsgSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("GM %s 设置聊天信息模板:%u", getGmName().c_str(),
			static_cast<const t_ChatMsg_Setting_Kestro*>(cmd)->uid);
	return answer<t_ChatMsg_Setting_Reply_Kestro>(*this, saveTemplate<t_ChatMsg_Setting_Kestro>("gm_chat_tpl", cmd));
}

bool GMTask::kestroBroadCastTPSetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("GM %s 设置公告信息模板:%u", getGmName().c_str(),
			static_cast<const t_BroadCastTP_Setting_Kestro*>(cmd)->uid);
	return answer<t_BroadCastTP_Setting_Reply_Kestro>(*this,
			saveTemplate<t_BroadCastTP_Setting_Kestro>("gm_broadcast_tpl", cmd));
}

bool GMTask::kestroBatchRpySetting(const t_NullCmd* cmd, unsigned int /*len*/)
{
	Ostrel::logger->debug("GM %s 设置批量回复信息模板:%u", getGmName().c_str(),
			static_cast<const t_BatchRpyTpl_Setting_Kestro*>(cmd)->uid);
	saveTemplate<t_BatchRpyTpl_Setting_Kestro>("gm_batchreply_tpl", cmd);
	return true;
}

bool GMTask::kestroTemplateSetting(DWORD uid)
{
	{
		DBHandle h(halvern::DB_PRIV);
		// Without the database the GM gets what a GM without rows gets: the
		// empty hot-key list below.
		if (h.valid())
			sendSettingRows(*this, h, uid);
		else
			Ostrel::logger->error("不能获取数据库handle, GM %s 的模板设置按无记录回复", getGmName().c_str());
	}
	kestroReplyBossKey(uid);
	kestroReplyBatchRpyTpl(uid);
	return true;
}

bool GMTask::kestroReplyBossKey(DWORD uid)
{
	static const dbCol columns[] = {
		{"`gm_user_id`", zDBConnPool::DB_DWORD, 4},
		{"`delay`", zDBConnPool::DB_DWORD, 4},
		{"`type`", zDBConnPool::DB_DWORD, 4},
		{"`bosskey`", zDBConnPool::DB_STR, 128},
		{"`reason`", zDBConnPool::DB_STR, MAX_CHATINFO},
		{nullptr, 0, 0},
	};
	static_assert(sizeof(stBosskey) == 396, "a selected row is one stBosskey");
	RowBuffer data;
	unsigned int rows = 0;
	{
		DBHandle h(halvern::DB_PRIV);
		if (h.valid())
		{
			const std::string where = uidCondition(uid);
			rows = h.selectRows("gm_bosskey_set", columns, where.c_str(), nullptr, data);
			if (rows == zDBConnPool::execFailed || !data)
				rows = 0;
		}
		else
			Ostrel::logger->error("不能获取数据库handle");
	}
	if (rows > MAX_BOSSKEYS)
	{
		Ostrel::logger->warn("GM %s 的快捷键%u个, 只返回前%u个", getGmName().c_str(), rows, MAX_BOSSKEYS);
		rows = MAX_BOSSKEYS;
	}
	std::vector<unsigned char> buf(t_BossKey_Reply_Kestro::sizeFor(rows), 0);
	t_BossKey_Reply_Kestro* reply = new (buf.data()) t_BossKey_Reply_Kestro();
	reply->size = rows;
	if (rows)
		memcpy(reply->bkarray(), data.get(), static_cast<std::size_t>(rows) * sizeof(stBosskey));
	const bool sent = sendCmd(reply, static_cast<int>(reply->cmdSize()));
	Ostrel::logger->debug("GM %s 返回快捷键设置信息size=%u", getGmName().c_str(), rows);
	return sent;
}

bool GMTask::kestroReplyBatchRpyTpl(DWORD uid)
{
	DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return false;
	}
	sendTemplates<t_BatchRpyTplSetting_Reply_Kestro>(*this, h, "gm_batchreply_tpl", uid,
			"GM %s 批量回复模板返回: size = %u ");
	return true;
}
