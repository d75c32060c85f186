// Rights, groups, chat channels and attributes of the GM, from the privilege
// database (pool id 2).
#include "GMTask.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GMDatabase.h"
#include "GMRights.h"
#include "HalvernText.h"
#include "KestroCmdex.h"
#include "Ostrel.h"
#include "zLogger.h"
#include "zRecord.h"
#include "zXMLParser.h"

using namespace Cmd;
using namespace Cmd::KestroEx;
using halvern::DBHandle;
using halvern::fieldText;

namespace {

// One row of a group or channel list as the column table reads it.
#pragma pack(push, 1)
struct IdName
{
	// The packing leaves no gap between id and name, which matches the order and sizes
	// selectIdNames lists in its column table. Rows are read by casting the buffer, so a change
	// here needs the same change there.
	DWORD id;
	char name[MAX_NAMESIZE];
};
#pragma pack(pop)

// Reads id and name of every row of table for the game; false on failure.
bool selectIdNames(const char* table, const char* idCol, const char* nameCol, WORD game,
		std::vector<IdName>& out)
{
	// The handle is local, so it has been given back before a caller builds and sends its reply.
	DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
		return false;
	// The null entry ends the column list.
	const dbCol cols[] = {
		{idCol, zDBConnPool::DB_DWORD, sizeof(DWORD)},
		{nameCol, zDBConnPool::DB_STR, MAX_NAMESIZE},
		{nullptr, 0, 0},
	};
	const std::string where = "game_type = " + std::to_string(game);
	RowBuffer data;
	const unsigned int rows = h.selectRows(table, cols, where.c_str(), nullptr, data);
	// A failed select and a missing buffer both give false. A true return does not promise rows,
	// so callers also test for an empty vector.
	if (rows == zDBConnPool::execFailed || !data)
		return false;
	const IdName* rec = reinterpret_cast<const IdName*>(data.get());
	// The rows are copied out because data frees its buffer when the function returns.
	out.assign(rec, rec + rows);
	return true;
}

}  // namespace

// Works in three selects: the GM's row, by login name if there is one and otherwise by uid and
// real name together; the ids of that GM's rights; then the names of those rights, joined with
// "&". The result lands in reply: ret is 0 when the tables, the handle or the GM cannot be had,
// and 1 as soon as the GM is found, even when no right follows.
void GMTask::getGMPriv(t_Damain_AuthReply_Kestro& reply, const char* loginName, DWORD uidArg, const char* realName)
{
	FieldSet* toolAuth = halvern::privTable("gm_tool_auth");
	FieldSet* userAuth = halvern::privTable("gm_user_auth");
	FieldSet* user = halvern::privTable("gm_user");
	if (!toolAuth || !userAuth || !user)
	{
		// Without the rights tables nobody is let in.
		Ostrel::logger->error("缺少权限表(gm_tool_auth, gm_user_auth, gm_user), 无法读取GM权限");
		// This refusal still names the GM asked for, from the caller's arguments. The two refusals
		// further down set ret alone.
		reply.uid = uidArg;
		if (realName)
			halvern::copyField(reply.gmName, sizeof(reply.gmName), realName, MAX_NAMESIZE);
		reply.ret = 0;
		return;
	}
	DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
	{
		reply.ret = 0;
		return;
	}
	// In column the keys name what is read. In a where record each key goes with a finished
	// condition text, so names must be quoted here, before they go in.
	Record column;
	column.put("gm_user_id");
	column.put("gm_user_realname");
	Record where;
	if (loginName)
		where.put("gm_user_name", "gm_user_name= " + h.quote(loginName));
	else
	{
		where.put("gm_user_id", "gm_user_id= " + std::to_string(uidArg));
		where.put("gm_user_realname", "gm_user_realname = " + h.quote(realName ? realName : ""));
	}
	where.put("game_type", "game_type = " + std::to_string(game));
	std::unique_ptr<RecordSet> users(h.pool()->exeSelect(h.get(), user, &column, &where));
	// A failed select is treated like an unknown GM.
	if (!users || users->size() == 0)
	{
		Ostrel::logger->debug("gm不存在");
		reply.ret = 0;
		return;
	}
	// Should several rows match, the first one decides.
	const Record* row = users->get(0);
	reply.ret = 1;
	// From here on the uid is the database's. The rights are looked up with it, since after a
	// lookup by login name the caller's uidArg has played no part.
	reply.uid = static_cast<unsigned int>(row->get("gm_user_id"));
	const std::string registered = row->get("gm_user_realname").str();
	halvern::copyField(reply.gmName, registered);
	// The session takes the registered name, not the one passed in, and does so on a reload of
	// rights as well.
	setGmName(registered.c_str(), registered.size());

	Record authColumn;
	authColumn.put("gm_auth_id");
	Record authWhere;
	authWhere.put("gm_user_id", "gm_user_id=" + std::to_string(reply.uid));
	std::unique_ptr<RecordSet> auths(h.pool()->exeSelect(h.get(), userAuth, &authColumn, &authWhere));
	// Leaving here matters: without ids, cond would stay empty and the select on gm_tool_auth
	// would have no condition to narrow it.
	if (!auths || auths->size() == 0)
		return;
	std::string cond;
	for (unsigned int i = 0; i < auths->size(); ++i)
	{
		// Ids 3 and 7 give "gm_auth_id=3 OR gm_auth_id=7".
		if (i)
			cond += " OR ";
		cond += "gm_auth_id=" + std::to_string(static_cast<unsigned int>(auths->get(i)->get("gm_auth_id")));
	}
	Record nameColumn;
	nameColumn.put("gm_auth_name");
	Record nameWhere;
	nameWhere.put("gm_auth_id", cond);
	std::unique_ptr<RecordSet> names(h.pool()->exeSelect(h.get(), toolAuth, &nameColumn, &nameWhere));
	if (!names)
		return;
	std::string list;
	for (unsigned int i = 0; i < names->size(); ++i)
	{
		// The separator goes before each name but the first, so two rights A and B become "A&B"
		// with nothing trailing.
		if (i)
			list += "&";
		list += names->get(i)->get("gm_auth_name").str();
	}
	// The copy stops at the size of the field and adds no closing zero, so the field has to be
	// read with a bounded reader, as kestroReloadPriv does with fieldText.
	memcpy(reply.privlist, list.data(), list.size() < sizeof(reply.privlist) ? list.size() : sizeof(reply.privlist));
}

// Runs getGMPriv again for the uid and real name in the command, then brings both sides up to
// date: the client through the reply, the session through rights.
bool GMTask::kestroReloadPriv(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Reload_Priv* c = as<t_Reload_Priv>(cmd);
	const std::string realName = fieldText(c->gmName);
	t_Damain_AuthReply_Kestro lookup;
	lookup.ret = 1;
	// The null login name makes getGMPriv search by uid and real name.
	getGMPriv(lookup, nullptr, c->uid, realName.c_str());
	t_ReloadPriv_Reply_Kestro reply;
	reply.uid = c->uid;
	// The name goes back byte for byte as the client sent it, even though the lookup may have
	// found a registered spelling.
	memcpy(reply.gmName, c->gmName, sizeof(reply.gmName));
	// After a refused lookup the list stays as the reply's constructor left it, and the session's
	// rights are parsed from that same field.
	if (lookup.ret == 1)
		memcpy(reply.privlist, lookup.privlist, sizeof(reply.privlist));
	const std::string list = fieldText(reply.privlist);
	// The session's own rights follow what its client now holds.
	rights = parseRights(list);
	Ostrel::logger->debug("GM %s 重新加载权限: %u ,%s", realName.c_str(), c->uid, list.c_str());
	sendCmd(&reply, sizeof(reply));
	return true;
}

// Answers with the game's groups in one command, a fixed head followed by one element per group. A
// failed select and an empty table look the same to the client: a head without elements.
bool GMTask::kestroQueryGroupInfo(const t_NullCmd* /*cmd*/, unsigned int /*len*/)
{
	Ostrel::logger->debug("GM %s 请求组别信息", getGmName().c_str());
	std::vector<IdName> rows;
	if (!selectIdNames("gm_group", "gm_group_id", "gm_group_name", game, rows) || rows.empty())
	{
		t_GroupInfo_Reply_Kestro empty;
		sendCmd(&empty, sizeof(empty));
		Ostrel::logger->debug("返回组别信息size=%u", 0u);
		return true;
	}
	// The size of the command depends on the number of rows, so it is built in a zeroed byte
	// vector, which also owns the memory until after the send.
	std::vector<unsigned char> buf(t_GroupInfo_Reply_Kestro::sizeFor(static_cast<DWORD>(rows.size())), 0);
	t_GroupInfo_Reply_Kestro* reply = new (buf.data()) t_GroupInfo_Reply_Kestro();
	reply->size = static_cast<DWORD>(rows.size());
	for (std::size_t i = 0; i < rows.size(); ++i)
	{
		// Each element is constructed in place before it is filled, as the vector holds plain
		// bytes.
		stGroupInfo* g = new (&reply->groupInfo()[i]) stGroupInfo();
		g->id = rows[i].id;
		memcpy(g->name, rows[i].name, sizeof(g->name));
	}
	sendCmd(reply, static_cast<int>(reply->cmdSize()));
	return true;
}

// Follows the same path as the group query. The channel's type code is what travels as id.
bool GMTask::kestroQueryChannelInfo(const t_NullCmd* /*cmd*/, unsigned int /*len*/)
{
	Ostrel::logger->debug("GM %s 请求频道信息", getGmName().c_str());
	std::vector<IdName> rows;
	if (!selectIdNames("gm_chat_channel_type", "channel_type_code", "channel_type_name", game, rows) ||
			rows.empty())
	{
		t_Channel_Reply_Kestro empty;
		sendCmd(&empty, sizeof(empty));
		Ostrel::logger->debug("返回频道信息size=%u", 0u);
		return true;
	}
	std::vector<unsigned char> buf(t_Channel_Reply_Kestro::sizeFor(static_cast<DWORD>(rows.size())), 0);
	t_Channel_Reply_Kestro* reply = new (buf.data()) t_Channel_Reply_Kestro();
	reply->size = static_cast<DWORD>(rows.size());
	for (std::size_t i = 0; i < rows.size(); ++i)
	{
		stChannel* ch = new (&reply->channel()[i]) stChannel();
		ch->id = rows[i].id;
		memcpy(ch->name, rows[i].name, sizeof(ch->name));
	}
	sendCmd(reply, static_cast<int>(reply->cmdSize()));
	return true;
}

// Turns the GM's stored attribute rows into child nodes of one XML root and sends the text back.
// When the table, the handle or the select fails, the GM still gets an answer, built from the root
// alone.
bool GMTask::kestroLoadAttr(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const t_Load_Attr_Gm* c = as<t_Load_Attr_Gm>(cmd);
	Ostrel::logger->debug("GM:%s 重新加载自身属性", fieldText(c->gmName).c_str());

	zXMLParser xml;
	xml.init();
	xmlNodePtr root = xml.newRootNode("quorvel");
	FieldSet* table = halvern::privTable("online_pri_gm_user");
	// Declared outside the block below so that the rows outlive the handle, which is given back
	// before the XML is built and sent.
	std::unique_ptr<RecordSet> rows;
	{
		DBHandle h(halvern::DB_PRIV);
		if (table && h.valid())
		{
			Record column;
			column.put("pri_str");
			column.put("pri_value");
			Record where;
			where.put("gm_user_id", "gm_user_id = " + std::to_string(c->uid));
			rows.reset(h.pool()->exeSelect(h.get(), table, &column, &where));
		}
	}
	// The test on rows covers the cases in which nothing was selected and the pointer is still
	// null.
	for (unsigned int i = 0; rows && i < rows->size(); ++i)
	{
		const std::string key = rows->get(i)->get("pri_str").str();
		const std::string value = rows->get(i)->get("pri_value").str();
		// An empty key cannot name an element. Such a row is logged and skipped, and the remaining
		// rows still go in.
		if (key.empty() || !root)
		{
			Ostrel::logger->debug("属性名不正确%s", key.c_str());
			continue;
		}
		if (!xml.newChildNode(root, key.c_str(), value.c_str()))
			Ostrel::logger->debug("属性名不正确%s", key.c_str());
	}
	std::string text;
	xml.dump(text, true, nullptr);
	// The document carries no encoding declaration: the values pass as bytes.
	const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
	// The swap happens when the dump starts with exactly this text; otherwise the dump is sent as
	// it is.
	if (text.compare(0, declared.size(), declared) == 0)
		text.replace(0, declared.size(), "<?xml version=\"1.0\"?>");

	std::unique_ptr<t_Return_Attr_Gm> reply(new t_Return_Attr_Gm());
	memcpy(reply->gmName, c->gmName, sizeof(reply->gmName));
	// Text beyond the size of the content field is cut off.
	memcpy(reply->content, text.data(), text.size() < sizeof(reply->content) ? text.size() : sizeof(reply->content));
	Ostrel::logger->debug("属性节点:%s ", fieldText(reply->content).c_str());
	sendCmd(reply.get(), sizeof(*reply));
	return true;
}
