/*
 * Greets an information server once the link is open and then passes each arriving command from
 * msgParse through a family handler to route. There the route table decides which sessions receive
 * it and whether a debug line comes before or after. Blog reports take a side path, which may also
 * write them as a row into a table named after the report's day. The relay target and the database
 * pool are asked from the host when needed and may be null, so a command can count as handled
 * without reaching anyone.
 */
#include "InfoClient.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "CmdLength.h"
#include "InfoCommand.h"
#include "InfoRelay.h"
#include "InfoRoutes.h"
#include "KestroCommand.h"
#include "Ostrel.h"
#include "QueueCommand.h"
#include "SendGuard.h"
#include "zDBConnPool.h"
#include "zDBHandle.h"
#include "zLogger.h"
#include "zTime.h"

using namespace Cmd::Kestro;

// The do/while makes the macro one statement, so it can stand under an if without braces, as in
// msgParse. With no logger the arguments are not evaluated.
#define INFO_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace {

#pragma pack(push, 1)
// A new blog report's row, in the column order of spaceColumns.
struct SpaceRow
{
	// The row is handed to exeInsert as raw bytes, so the order and width of these fields must
	// match spaceColumns entry by entry. Change both together: game lies at offset 0, zone at 2,
	// id_form at 4, user_uid at 8, user_name at 12.
	WORD game;
	WORD zone;
	DWORD id_form;
	DWORD user_uid;
	char user_name[32];
	char user_country[32];
	char gm_name[32];
	DWORD player_uid;
	char player_name[32];
	char player_country[32];
	DWORD punish_time;
	DWORD deal_time;
	DWORD type;
	DWORD length;
	DWORD is_deal;
	DWORD punish_type;
	DWORD report_time;
	// Fixed size whatever the picture's length; the length field tells how much is picture. A
	// picture of 100 bytes leaves 15260 zero bytes behind it.
	unsigned char contents[InfoClient::MAX_BLOG_PICTURE];
};
#pragma pack(pop)

// Name, type and width in bytes of each SpaceRow field, closed by the entry with a null name. The
// table's id column is absent because the database numbers it itself.
const dbCol spaceColumns[] = {
	{"game", zDBConnPool::DB_WORD, 2},
	{"zone", zDBConnPool::DB_WORD, 2},
	{"id_form", zDBConnPool::DB_DWORD, 4},
	{"user_uid", zDBConnPool::DB_DWORD, 4},
	{"user_name", zDBConnPool::DB_STR, 32},
	{"user_country", zDBConnPool::DB_STR, 32},
	{"gm_name", zDBConnPool::DB_STR, 32},
	{"player_uid", zDBConnPool::DB_DWORD, 4},
	{"player_name", zDBConnPool::DB_STR, 32},
	{"player_country", zDBConnPool::DB_STR, 32},
	{"punish_time", zDBConnPool::DB_DWORD, 4},
	{"deal_time", zDBConnPool::DB_DWORD, 4},
	{"type", zDBConnPool::DB_DWORD, 4},
	{"length", zDBConnPool::DB_DWORD, 4},
	{"is_deal", zDBConnPool::DB_DWORD, 4},
	{"punish_type", zDBConnPool::DB_DWORD, 4},
	{"report_time", zDBConnPool::DB_DWORD, 4},
	{"contents", zDBConnPool::DB_BIN, InfoClient::MAX_BLOG_PICTURE},
	{nullptr, 0, 0},
};

// Copies the first bytes of a 33-byte name into a 32-byte column.
template <std::size_t N, std::size_t M>
void copyName(char (&to)[N], const char (&from)[M])
{
	// Stops the build if a column were wider than its source, since the copy below would then read
	// past the end of from.
	static_assert(N <= M, "column no wider than the field");
	// Copies N bytes without stopping at a NUL: a name of 32 characters fills the column and
	// leaves no terminator in it.
	std::memcpy(to, from, N);
}

// The hash data of the GM database.
const DWORD kGmDatabase = 0;

}  // namespace

InfoClient::InfoClient(const std::string& ip, unsigned short port, InfoLinkHost& host)
	: zTCPClientTask(ip, port, true), host(host)
{
}

InfoClient::~InfoClient() {}

bool InfoClient::connect()
{
	// The sends need the open connection, and && keeps their order: if the null command cannot be
	// queued, the chat request is not tried and connect fails.
	if (!zTCPClientTask::connect())
		return false;
	Cmd::t_NullCmd null;
	t_REQUEST_CHAT chat;
	return sendCmd(&null, sizeof(null)) && sendCmd(&chat, sizeof(chat));
}

void InfoClient::addToContainer() { host.add(this); }

void InfoClient::removeFromContainer() { host.remove(this); }

void InfoClient::queueGrown(unsigned int bytes)
{
	if (!halvern::overSendLimit(bytes))
		return;
	Ostrel::logger->info("信息服务器连接(%s:%u)缓冲数据量过大:%u", getIP(), static_cast<unsigned int>(getPort()), bytes);
	Terminate(TM_sock_error);
}

bool InfoClient::msgParse(const Cmd::t_NullCmd* ptNullCmd, const unsigned int nCmdLen)
{
	bool handled = false;
	switch (ptNullCmd->cmd)
	{
		case CMD_KESTRO:
			handled = msgParse_kestro(ptNullCmd, nCmdLen);
			break;
		case Cmd::Queue::CMD_QUEUE_GM:
			handled = msgParse_queueGm(ptNullCmd, nCmdLen);
			break;
		case Cmd::Queue::CMD_QUEUE_COMMON:
			handled = msgParse_common(ptNullCmd, nCmdLen);
			break;
		// This family counts as handled whatever its handler returns, so a para without a route
		// leaves no error line here, unlike in the other families.
		case Cmd::Info::CMD_INFO:
			msgParse_loginServer(ptNullCmd, nCmdLen);
			handled = true;
			break;
		case TAVIK_CMD_KESTRO:
			handled = msgParse_tavikCmd(ptNullCmd, nCmdLen);
			break;
		default:
			break;
	}
	if (!handled)
		INFO_LOG(error, "%s, %u, %u, %u", "virtual bool InfoClient::msgParse(const Cmd::t_NullCmd*, unsigned int)", 84u,
				static_cast<unsigned int>(ptNullCmd->cmd), static_cast<unsigned int>(ptNullCmd->para));
	return handled;
}

// The family handlers do not check the family again: route searches by cmd and para together. They
// differ only in whether an unrouted command gets a debug line of its own.
bool InfoClient::msgParse_kestro(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	return route(ptNullCmd, nCmdLen);
}

bool InfoClient::msgParse_queueGm(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	if (route(ptNullCmd, nCmdLen))
		return true;
	INFO_LOG(debug, "%s", "bool InfoClient::msgParse_queueGm(const Cmd::t_NullCmd*, unsigned int)");
	return false;
}

bool InfoClient::msgParse_common(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	if (route(ptNullCmd, nCmdLen))
		return true;
	INFO_LOG(debug, "%s", "bool InfoClient::msgParse_common(const Cmd::t_NullCmd*, unsigned int)");
	return false;
}

bool InfoClient::msgParse_loginServer(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	return route(ptNullCmd, nCmdLen);
}

bool InfoClient::msgParse_tavikCmd(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	if (route(ptNullCmd, nCmdLen))
		return true;
	INFO_LOG(debug, "%s", "bool InfoClient::msgParse_tavikCmd(const Cmd::t_NullCmd*, unsigned int)");
	return false;
}

bool InfoClient::route(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	const InfoRoute* r = findInfoRoute(ptNullCmd->cmd, ptNullCmd->para);
	if (!r)
		return false;
	// A command shorter than its structure (or than its counts ask for) is
	// dropped: reading its fields would run past the bytes that arrived.
	if (Cmd::checkFromInfo(ptNullCmd, nCmdLen) == Cmd::LEN_SHORT)
	{
		INFO_LOG(warn, "信息服务器%s:%u的指令(%u, %u)长度%u不足, 丢弃", getIP(), static_cast<unsigned int>(getPort()),
				static_cast<unsigned int>(ptNullCmd->cmd), static_cast<unsigned int>(ptNullCmd->para), nCmdLen);
		// True although nothing was relayed: the command has a route, so msgParse must not also
		// report it as unknown.
		return true;
	}
	// Stays behind the length check, because the log functions read the structure's fields without
	// checking anything themselves.
	if (r->line == InfoLine::Before && r->log)
		r->log(ptNullCmd, nCmdLen);
	// Null only skips the broadcasts below. The log lines are still written, and a blog report is
	// still offered to the database.
	InfoRelay* to = host.relay();
	switch (r->target)
	{
		case InfoTarget::All:
			if (to)
				to->broadcast(ptNullCmd, nCmdLen);
			break;
		case InfoTarget::Chat:
		{
			const t_Chat_Kestro* chat = reinterpret_cast<const t_Chat_Kestro*>(ptNullCmd);
			if (!to)
				break;
			// Type 5 goes to the chat sessions whatever zone they watch; the other types go only
			// to those watching the command's own zone.
			if (chat->dwType == 5)
				to->broadcastGMChat(ptNullCmd, nCmdLen);
			else
				to->broadcastChat(ptNullCmd, nCmdLen, chat->zone.id);
			break;
		}
		case InfoTarget::Report:
			if (to)
				to->broadcastReport(ptNullCmd, nCmdLen, reinterpret_cast<const t_ReportChat_Kestro*>(ptNullCmd)->zone.id);
			break;
		case InfoTarget::ServerState:
			if (to)
				to->broadcastServerState(ptNullCmd, nCmdLen);
			break;
		case InfoTarget::ReportBlog:
			relayReportBlog(ptNullCmd, nCmdLen);
			break;
	}
	if (r->line == InfoLine::After && r->log)
		r->log(ptNullCmd, nCmdLen);
	return true;
}

void InfoClient::relayReportBlog(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	const t_ReportBlog_Kestro* rep = reinterpret_cast<const t_ReportBlog_Kestro*>(ptNullCmd);
	// Type 1 with at most 9 bytes of data is neither stored nor relayed; with 10 bytes it is
	// stored but not relayed. Other types pass at any size.
	if (rep->byType == 1 && rep->dwSize <= 9)
		return;
	// The result is ignored on purpose of the relay: a type 2 report with 20000 bytes is refused
	// by the table but still reaches the sessions.
	recordReportBlog(ptNullCmd, nCmdLen);
	if (rep->byType != 1)
		if (InfoRelay* to = host.relay())
			to->broadcastReport(ptNullCmd, nCmdLen, rep->zone.id);
}

std::string InfoClient::spaceTableName(time_t t)
{
	struct tm tv;
	zRTime::getLocalTime(tv, t);
	char name[64];
	// tm_year counts from 1900 and tm_mon from 0, hence the additions. The precisions pad with
	// zeros, so tm_mon 2 and tm_mday 5 end the name in 0305.
	snprintf(name, sizeof(name), "punish_space_%4.4d%2.2d%2.2d", tv.tm_year + 1900, tv.tm_mon + 1, tv.tm_mday);
	return name;
}

std::string InfoClient::spaceTableStatement(const std::string& table)
{
	// "if not exists" lets the statement run before every insert. The name is pasted in as it is,
	// so it must be a plain identifier such as spaceTableName builds. A blob holds up to 65535
	// bytes, enough for MAX_BLOG_PICTURE.
	return "create table if not exists `" + table +
		"` (`id` int(11) NOT NULL auto_increment, "
		"`game` int(10) unsigned NOT NULL default '0', "
		"`zone` int(10) unsigned NOT NULL default '0', "
		"`id_form` int default '0', "
		"`user_uid` int(11) NOT NULL default '0', "
		"`user_name` char(32) default NULL, "
		"`user_country` char(32) default NULL, "
		"`gm_name` char(32) default NULL, "
		"`player_uid` int(11) NOT NULL default '0', "
		"`player_name` char(32) default NULL, "
		"`player_country` char(32) default NULL, "
		"`punish_time` bigint(20) unsigned default '0', "
		"`deal_time` bigint(20) unsigned default '0', "
		"`type` int NOT NULL default '-1', "
		"`length` int(10) default NULL, "
		"`is_deal` int default '0', "
		"`punish_type` int default '-1', "
		"`report_time` bigint(20) unsigned default '0', "
		"`contents` blob NOT NULL, "
		"PRIMARY KEY (`id`), "
		"UNIQUE KEY `id` (`id`)) ENGINE=MYISAM";
}

bool InfoClient::recordReportBlog(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen)
{
	// This method is public and may be called without route's length check, so the fixed part must
	// be known to have arrived before any field is read.
	if (nCmdLen < sizeof(t_ReportBlog_Kestro))
		return false;
	const t_ReportBlog_Kestro* rep = reinterpret_cast<const t_ReportBlog_Kestro*>(ptNullCmd);
	INFO_LOG(debug, "空间举报: 游戏区:%d, 被举报者UID:%d, 举报类型:%d", static_cast<int>(rep->zone.id),
			static_cast<int>(rep->dwPlayerID), static_cast<int>(rep->byType));
	// Protects the copy into contents: 15359 bytes is the largest picture stored, and 15360 is
	// already refused.
	if (rep->dwSize >= MAX_BLOG_PICTURE)
	{
		INFO_LOG(warn, "图片内容超过15k,不写入数据库，直接返回！");
		return false;
	}
	// The picture follows the fixed part, so a dwSize of 100 needs 100 bytes beyond the structure.
	// The limit above keeps this sum small, so it cannot wrap.
	if (nCmdLen < sizeof(t_ReportBlog_Kestro) + rep->dwSize)
		return false;
	INFO_LOG(debug, "length:%d", static_cast<int>(rep->dwSize));

	// The row takes over 15 KB, which the heap carries here instead of the I/O thread's stack.
	std::unique_ptr<SpaceRow> row(new SpaceRow());
	// gm_name, punish_time, deal_time, is_deal and punish_type are not set below and go into the
	// table as zero or empty.
	std::memset(row.get(), 0, sizeof(SpaceRow));
	row->game = rep->zone.game;
	row->zone = rep->zone.zone;
	// Takes the four bytes as they are, with no numeric conversion of dwForumID.
	std::memcpy(&row->id_form, &rep->dwForumID, sizeof(row->id_form));
	row->user_uid = rep->dwUserUID;
	copyName(row->user_name, rep->cUserName);
	copyName(row->user_country, rep->cUserCountry);
	row->player_uid = rep->dwPlayerID;
	copyName(row->player_name, rep->cPlayerName);
	copyName(row->player_country, rep->cPlayerCountry);
	row->type = rep->byType;
	row->length = rep->dwSize;
	row->report_time = rep->dwTime;
	std::memcpy(row->contents, rep->cData(), rep->dwSize);

	const zDBHandle handle(host.dbPool(), &kGmDatabase);
	// Must come before the pool is used below, since dbPool may return null.
	if (!handle.valid())
	{
		INFO_LOG(error, "不能获取数据库handle");
		return false;
	}
	zDBConnPool* pool = host.dbPool();
	// The day comes from the report's own time, not its arrival: one sent just before midnight and
	// received after it goes into the earlier day's table.
	const std::string table = spaceTableName(static_cast<time_t>(rep->dwTime));
	const std::string create = spaceTableStatement(table);
	INFO_LOG(debug, "%s", create.c_str());
	// The day's first report creates the table and later ones find it there. Zero means success
	// here, whereas the insert below signals failure by execFailed.
	if (pool->execSql(handle.get(), create.c_str(), static_cast<unsigned int>(create.size())) != 0)
	{
		INFO_LOG(error, "执行SQL语句出错");
		return false;
	}
	if (pool->exeInsert(handle.get(), table.c_str(), spaceColumns, reinterpret_cast<const unsigned char*>(row.get())) ==
			zDBConnPool::execFailed)
	{
		INFO_LOG(error, "执行SQL语句出错");
		return false;
	}
	return true;
}
