/*
 * Carries one GM connection from its opening null command through login to its offline notice. A
 * command passes the gates of msgParse in a fixed order (login, length, rights) and then goes to
 * the handler of its family; relayRoute broadcasts the plain relay commands to the information
 * servers. kestroAuth settles the identity under loginLock and sets the name, uid and rights that
 * the later gates read. The two name buffers are guarded by nameLock, and the two zone sets, which
 * pick the messages a session wants, each have a lock of their own.
 */
#include "GMTask.h"

#include <cstring>

#include "CmdLength.h"
#include "GMContainer.h"
#include "GMRights.h"
#include "GMRoutes.h"
#include "GMDatabase.h"
#include "GMOnlineManager.h"
#include "GMService.h"
#include "HalvernText.h"
#include "InfoClientManager.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "MD5.h"
#include "Ostrel.h"
#include "QueueCommand.h"
#include "SendGuard.h"
#include "SsoAuth.h"
#include "zLogger.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zTime.h"

using namespace Cmd;
using halvern::fieldText;

namespace {

// Two logins of the same GM are taken one after the other.
zMutex loginLock;

}  // namespace

// The zeroed name buffers make getName and getGmName return empty strings, which sendOffline takes
// as nothing to sign off.
GMTask::GMTask(zTCPTaskPool* pool, int sock, const struct sockaddr_in* addr)
	: zTCPTask(pool, sock, addr, false, true), chatFlag(false), removeFlag(false), game(0),
	  serverStateFlag(false), reportFlag(false), loggedIn(false), uid(0), refusedLogins(0)
{
	memset(gmName, 0, sizeof(gmName));
	memset(name, 0, sizeof(name));
}

GMTask::~GMTask() {}

// Takes over a login settled elsewhere: it checks no password and touches neither the registry nor
// the online table. The locks are taken in the same order as in kestroAuth, loginLock and then
// nameLock; the reverse order could deadlock. loggedIn is set last, when the other fields are in
// place.
void GMTask::takeLogin(const std::string& user, WORD loginGame, DWORD loginUid, const std::string& privlist)
{
	zMutex_scope_lock lock(loginLock);
	{
		zMutex_scope_lock nl(nameLock);
		halvern::copyField(name, user);
	}
	game = loginGame;
	uid = loginUid;
	rights = parseRights(privlist);
	loggedIn = true;
}

// Returns a copy made under the lock, so the caller holds no pointer into a buffer that a new
// login may rewrite.
std::string GMTask::getName() const
{
	zMutex_scope_lock lock(nameLock);
	return fieldText(name);
}

std::string GMTask::getGmName() const
{
	zMutex_scope_lock lock(nameLock);
	return fieldText(gmName);
}

void GMTask::setGmName(const char* text, std::size_t width)
{
	zMutex_scope_lock lock(nameLock);
	halvern::copyField(gmName, sizeof(gmName), text, width);
}

// One limit for all connections. It is atomic because a reload may store a new value while
// connections are being checked against it.
std::atomic<unsigned int> GMTask::loginLimitSecs{30};

bool GMTask::expired(const zRTime& now)
{
	// Read once, so the test and the log line use the same value even if a reload comes in
	// between. The default of 30 becomes 30000 ms; 0 turns the limit off, and a logged-in session
	// does not expire here.
	const unsigned int secs = loginLimitSecs;
	if (loggedIn || secs == 0 || !checkVerifyTimeout(now, secs * 1000ULL))
		return false;
	Ostrel::logger->info("连接(%s)在%u秒内没有登录, 关闭连接", getIP(), secs);
	return true;
}

// Protects the server's memory from a connection whose queued data grows faster than it is sent:
// beyond the limit the connection is ended, and its data is not trimmed.
void GMTask::queueGrown(unsigned int bytes)
{
	if (!halvern::overSendLimit(bytes))
		return;
	Ostrel::logger->info("发现连接(%s)缓冲数据量过大:%u", getIP(), bytes);
	Terminate(terminate_active);
}

// Returns 1 when the opening command is the null command, 0 while no complete command has come in,
// and a negative value on a receive error or a different first command.
int GMTask::verifyConn()
{
	int r = pSocket->recvToBuf_NoPoll();
	if (r <= 0)
		return r;
	unsigned char buf[zSocket::MAX_DATASIZE];
	int len = pSocket->recvToCmd_NoPoll(buf, sizeof(buf));
	if (len == 0)
		return 0;
	if (len < 0)
		return -1;
	const t_NullCmd* cmd = reinterpret_cast<const t_NullCmd*>(buf);
	return cmd->cmd == CMD_NULL && cmd->para == PARA_NULL ? 1 : -1;
}

// The registry exists only between the end of init and the later part of final, so its absence is
// tolerated and the session simply stays unlisted.
void GMTask::addToContainer()
{
	if (GMContainer* c = GMContainer::instancePtr())
		c->add(this);
}

void GMTask::removeFromContainer()
{
	if (GMContainer* c = GMContainer::instancePtr())
		c->remove(this);
}

// False when there is no link manager or the broadcast fails. relayRoute and sendOffline ignore
// the result, so a lost command shows up neither in their flow nor at the client.
bool GMTask::forward(const t_NullCmd* cmd, unsigned int len)
{
	InfoClientManager* m = InfoClientManager::instancePtr();
	return m && m->broadcast(cmd, static_cast<int>(len));
}

// True means that a row matched, not that the command arrived anywhere. False means nothing was
// logged or sent, and the caller still has to deal with the command.
bool GMTask::relayRoute(const t_NullCmd* cmd, unsigned int len)
{
	const GMRoute* route = findGMRoute(cmd->cmd, cmd->para);
	if (!route)
		return false;
	if (route->line == InfoLine::Before)
		route->log(cmd, len);
	forward(cmd, len);
	if (route->line == InfoLine::After)
		route->log(cmd, len);
	return true;
}

// A pair without a rule passes, so a new command that needs a right must get its own rule; nothing
// here refuses it by default.
bool GMTask::allowed(const t_NullCmd* cmd)
{
	const GMRightRule* rule = findRightRule(cmd->cmd, cmd->para);
	if (!rule || rightsAllow(*rule, rights))
		return true;
	Ostrel::logger->warn("GM %s(%s) 没有%s的权限, 拒绝指令(%u, %u)", getName().c_str(), getIP(), rule->what, cmd->cmd,
			cmd->para);
	return false;
}

bool GMTask::ownUid(DWORD cmdUid, const t_NullCmd* cmd)
{
	// loggedIn is tested as well because uid is 0 before a login, and a command carrying uid 0
	// would otherwise match.
	if (loggedIn && cmdUid == uid)
		return true;
	Ostrel::logger->warn("GM %s(%s) 的指令(%u, %u)指定了他人的uid=%u (自己的uid=%u), 拒绝执行",
			getName().c_str(), getIP(), cmd->cmd, cmd->para, cmdUid, uid);
	return false;
}

bool GMTask::msgParse(const t_NullCmd* ptNullCmd, const unsigned int nCmdLen)
{
	const bool isAuth = ptNullCmd->cmd == KestroEx::CMD_KESTRO_EX &&
		ptNullCmd->para == KestroEx::PARA_DOMAIN_AUTH_KESTRO;
	// Before a login the authentication command is the one command let through; after it the same
	// command may come again and change the identity.
	if (!loggedIn && !isAuth)
	{
		Ostrel::logger->warn("连接(%s)尚未登录, 丢弃指令(%u, %u)", getIP(), ptNullCmd->cmd, ptNullCmd->para);
		return false;
	}
	// Must precede the rights check and the handlers, which cast the buffer to concrete structures
	// and would read past its end if the command were too short.
	switch (checkFromGM(ptNullCmd, nCmdLen))
	{
		case LEN_SHORT:
			Ostrel::logger->debug("连接(%s)的指令(%u, %u)长度不足: %u, 丢弃", getIP(), ptNullCmd->cmd,
					ptNullCmd->para, nCmdLen);
			return false;
		case LEN_UNKNOWN:
			Ostrel::logger->debug("连接(%s)的指令(%u, %u)无法处理, 丢弃", getIP(), ptNullCmd->cmd,
					ptNullCmd->para);
			return false;
		default:
			break;
	}
	if (!allowed(ptNullCmd))
		return false;
	switch (ptNullCmd->cmd)
	{
		case Kestro::CMD_KESTRO:
			return msgParse_kestro(ptNullCmd, nCmdLen);
		case KestroEx::CMD_KESTRO_EX:
			return msgParse_kestroEx(ptNullCmd, nCmdLen);
		case Queue::CMD_QUEUE_GM:
			return msgParse_queueGm(ptNullCmd, nCmdLen);
		case Queue::CMD_QUEUE_COMMON:
			return msgParse_common(ptNullCmd, nCmdLen);
		case Kestro::TAVIK_CMD_KESTRO:
			return msgParse_tavikCmd(ptNullCmd, nCmdLen);
		default:
			return false;
	}
}

// Compares the MD5 digest of the given password with the one stored for the user. A missing
// database, a missing table, an unknown user and a wrong password all give false; the log tells
// them apart, while kestroAuth turns each into the same refusal.
bool localAuth(const t_NullCmd* cmd, unsigned int /*len*/)
{
	const KestroEx::t_Damain_Auth_Kestro* auth = static_cast<const KestroEx::t_Damain_Auth_Kestro*>(cmd);
	const std::string user = fieldText(auth->userName);
	halvern::DBHandle h(halvern::DB_PRIV);
	if (!h.valid())
	{
		Ostrel::logger->error("获取数据库句柄失败");
		return false;
	}
	FieldSet* table = halvern::privTable("gm_account");
	if (!table)
	{
		Ostrel::logger->error("缺少gm_account表");
		return false;
	}
	Record column;
	column.put("gm_password");
	Record where;
	where.put("gm_user_name", "gm_user_name=" + h.quote(user));
	const RecordSetPtr rs = h.select(table, &column, &where);
	if (!rs || rs->size() == 0)
	{
		Ostrel::logger->error("不存在GM用户: %s", user.c_str());
		return false;
	}
	const std::string stored = rs->get(0)->get("gm_password").str();
	std::string digest;
	MD5_string(fieldText(auth->passwd).c_str(), digest);
	// An empty digest means that no hash was produced and must not be compared with the stored
	// text.
	if (!digest.empty() && MD5_equal(digest, stored))
	{
		Ostrel::logger->debug("本地认证通过, %s", user.c_str());
		return true;
	}
	Ostrel::logger->error("密码错误, %s", user.c_str());
	return false;
}

// The reply's ret tells the client the outcome: 0 for refused credentials, 1 for success, 2 when
// the privilege lookup fails, 3 when the login is already in use. The function returns true in the
// refused cases too, because the command has been dealt with.
bool GMTask::kestroAuth(const t_NullCmd* cmd, unsigned int len)
{
	const KestroEx::t_Damain_Auth_Kestro* auth = static_cast<const KestroEx::t_Damain_Auth_Kestro*>(cmd);
	const std::string user = fieldText(auth->userName);
	const WORD tryGame = auth->gametype;
	Ostrel::logger->debug("Kestro verify sso");
	Ostrel::logger->debug("%s->*******,game=%u", user.c_str(), tryGame);
	// A session that is already logged in keeps its game until the new credentials have been
	// accepted.
	if (!loggedIn)
		game = tryGame;

	KestroEx::t_Damain_AuthReply_Kestro reply;
	int code = 0;
	if (Ostrel::global.get("checkSSO") != "0")
	{
		const std::string passwd = fieldText(auth->passwd);
		const std::string endpoint = Ostrel::global.get("soap_endpoint");
		const std::string action = Ostrel::global.get("soap_action");
		code = ssoAuth(user.c_str(), passwd.c_str(), endpoint.c_str(), action.c_str());
	}
	else
		code = localAuth(cmd, len) ? 0 : 512;

	if (code != 0)
	{
		if (code == 512)
			Ostrel::logger->trace("webservice return pwd verify error");
		else
			Ostrel::logger->trace("webservice return errcode: %u", static_cast<unsigned int>(code));
		Ostrel::logger->info("GM user:pwd:%s login failed, pwd error", user.c_str());
		reply.ret = 0;
	}
	else
	{
		// Held from the duplicate check until the online row is written. Without it two
		// simultaneous logins of one GM could both find the name free. Accepted logins therefore
		// wait for one another, database work included.
		zMutex_scope_lock lock(loginLock);
		const std::string prevName = getName();
		const WORD prevGame = game;
		// Repeating the present login with the same user and game counts as its own companion: it
		// skips the duplicate check and writes no second online row, but rights and uid are read
		// anew.
		const bool sameIdentity = loggedIn && prevName == user && prevGame == tryGame;
		game = tryGame;
		GMContainer* registry = GMContainer::instancePtr();
		GMOnlineManager* online = GMOnlineManager::instancePtr();
		const bool companion = sameIdentity || (registry && registry->hasCompanion(this, user, tryGame));
		// A row of this server counts only while a session here holds the login.
		if (Ostrel::global.get("checkGMOnline") == "1" && !companion && online &&
				online->checkGMOnline(user, tryGame, registry && registry->loggedInHere(user, tryGame, this)))
		{
			reply.ret = 3;
			Ostrel::logger->info("GM user:pwd:%s login failed, duplicate login", user.c_str());
		}
		else
		{
			reply.ret = 1;
			// Fills in uid and privlist and may change ret, which is preset to 1; a value other
			// than 1 afterwards refuses the login.
			getGMPriv(reply, user.c_str(), 0, nullptr);
			if (reply.ret == 1)
			{
				Ostrel::logger->info("GM user:pwd:%s login success", user.c_str());
				// Example: a session logged in as A logs in as B. A's row is deleted here, unless
				// another session on this server still holds A with the same game, and B's row is
				// written further down.
				if (loggedIn && !sameIdentity && online && registry)
				{
					// The session leaves its earlier login: its row goes unless a
					// companion still holds that login.
					if (!registry->hasCompanion(this, prevName, prevGame))
						online->deleteGMOnline(prevName, prevGame);
				}
				{
					zMutex_scope_lock nl(nameLock);
					halvern::copyField(name, user);
				}
				uid = reply.uid;
				rights = parseRights(fieldText(reply.privlist));
				loggedIn = true;
				// Companions counted again now that this session shows as logged
				// in: one that closed in between saw none and took the row along.
				if (!sameIdentity && online && !(registry && registry->hasCompanion(this, user, tryGame)))
					online->recordGMOnline(user, tryGame);
			}
			else
			{
				reply.ret = 2;
				Ostrel::logger->info("GM user:pwd:%s login failed, gm not exist", user.c_str());
			}
		}
		// A refused change of login leaves name, uid and rights untouched; game was overwritten
		// early and has to be put back to match them.
		if (reply.ret != 1 && loggedIn)
			game = prevGame;
	}

	const std::string privlist = fieldText(reply.privlist);
	Ostrel::logger->debug("verify return: %u ,%u, %s", reply.ret, reply.uid, privlist.c_str());
	sendCmd(&reply, sizeof(reply));
	if (reply.ret == 1)
	{
		refusedLogins = 0;
		KestroEx::t_Return_GMSrvTime t;
		t.realtime = static_cast<DWORD>(zClock::secs());
		sendCmd(&t, sizeof(t));
		Ostrel::logger->debug("返回Halvern服务器时间");
	}
	else if (++refusedLogins >= MAX_REFUSED_LOGINS)
	{
		Ostrel::logger->warn("连接(%s)登录被拒绝%d次, 关闭连接", getIP(), refusedLogins);
		ListeningSend();
		Terminate(terminate_active);
	}
	return true;
}

void GMTask::addZone(DWORD zone)
{
	zRWLock_scope_wrlock lock(rwlock);
	GameZone_t z(zone);
	Ostrel::logger->debug("增加区(%d, %d)消息", z.game, z.zone);
	zoneSet.insert(zone);
	// The set is no longer empty, so the mark left by removing the last zone is withdrawn.
	if (chatFlag)
		removeFlag = false;
}

void GMTask::removeZone(DWORD zone)
{
	zRWLock_scope_wrlock lock(rwlock);
	GameZone_t z(zone);
	if (zoneSet.erase(zone))
		Ostrel::logger->debug("移除区(%d, %d)消息", z.game, z.zone);
	else
		Ostrel::logger->debug("未找到区(%d, %d), 无法移除", z.game, z.zone);
	// An empty set has two meanings, and removeFlag separates them. With chatFlag set, adding zone
	// 5 and removing it again leaves the set empty with removeFlag true, so findZone(5) returns
	// false; without the flag it would fall back to accepting every zone.
	if (chatFlag && zoneSet.empty())
		removeFlag = true;
}

bool GMTask::findZone(DWORD zone)
{
	zRWLock_scope_rdlock lock(rwlock);
	GameZone_t z(zone);
	// A session that has not chosen any zone receives the messages of all of them.
	if (zoneSet.empty() && !removeFlag)
	{
		Ostrel::logger->debug("KESTRO未发送请求区聊天信息，默认全部发送");
		return true;
	}
	if (zoneSet.count(zone))
	{
		Ostrel::logger->debug("找到区(%d, %d)", z.game, z.zone);
		return true;
	}
	Ostrel::logger->debug("未找到区(%d, %d)", z.game, z.zone);
	return false;
}

void GMTask::addReportZone(DWORD zone)
{
	zRWLock_scope_wrlock lock(rwreportlock);
	GameZone_t z(zone);
	Ostrel::logger->debug("增加区(%d, %d)举报监控消息", z.game, z.zone);
	reportZoneSet.insert(zone);
}

void GMTask::removeReportZone(DWORD zone)
{
	zRWLock_scope_wrlock lock(rwreportlock);
	GameZone_t z(zone);
	if (reportZoneSet.erase(zone))
		Ostrel::logger->debug("移除区(%d, %d)举报监控消息", z.game, z.zone);
	else
		Ostrel::logger->debug("未找到区(%d, %d), 无法移除举报监控区", z.game, z.zone);
}

// There is no default here as in findZone: with an empty set no zone matches, so reports have to
// be asked for zone by zone.
bool GMTask::findReportZone(DWORD zone)
{
	zRWLock_scope_rdlock lock(rwreportlock);
	GameZone_t z(zone);
	if (reportZoneSet.count(zone))
	{
		Ostrel::logger->debug("找到监控举报区(%d, %d)", z.game, z.zone);
		return true;
	}
	Ostrel::logger->debug("未找到监控举报区(%d, %d)", z.game, z.zone);
	return false;
}

// Signs the session off. While another session on this server holds the same login, neither the
// notice nor the deletion happens, since the GM is still present.
void GMTask::sendOffline()
{
	GMContainer* registry = GMContainer::instancePtr();
	if (registry && registry->hasCompanionLocked(this))
		return;
	// The queue name and the login name are set separately, so each half runs only if its name is
	// set. A session that has neither sends no notice and deletes no row.
	const std::string queueName = getGmName();
	if (!queueName.empty())
	{
		Queue::t_KestroOffline_Kestro off;
		halvern::copyField(off.gm_name, queueName);
		off.loginFlag = 0;
		forward(&off, sizeof(off));
		Ostrel::logger->debug("GM下线, gmName:%s, loginFlag:%d", queueName.c_str(), off.loginFlag);
	}
	const std::string loginName = getName();
	if (!loginName.empty())
		if (GMOnlineManager* online = GMOnlineManager::instancePtr())
			online->deleteGMOnline(loginName, game);
}
