// One GM client connection on the GM port: the first-packet check, the
// login, the zone subscriptions that the registry's broadcasts read, and the
// dispatch of every command the GM sends.
//
// Where the handlers live:
//   GMTask.cpp          session core, first packet, dispatch, login, zones, leaving
//   GMTaskKestro.cpp    family 128 dispatch (commands with logic; the
//                       log-and-forward ones are rows of GMRoutes.cpp)
//   GMTaskKestroEx.cpp  family 129 dispatch table and the zone list
//   GMTaskQueue.cpp     families 132 and 133
//   GMTaskTavik.cpp     family 136
//   GMTaskPriv.cpp      rights, groups, channels, attributes
//   GMTaskNotice.cpp    notice handlers
//   GMTaskRecord.cpp    punishment, guide, blog-report and sensitive-word records
//   GMTaskTemplate.cpp  templates and settings
//   GMTaskQuery.cpp     log queries and queue queries
//
// Threads: every handler runs on the okay thread that owns the session, one
// command at a time. The flags and zone queries are read by the registry's
// broadcasts on other threads: the zone sets are guarded by rwlock and
// rwreportlock, the flags are single bytes read without a lock. isLoggedIn,
// getName, getGame and getIP may be read under the registry's lock from any
// thread; name and game change only on the okay thread under the login lock.
#pragma once

#include <atomic>
#include <map>
#include <set>
#include <string>

#include "zDBConnPool.h"
#include "zMutex.h"
#include "zRWLock.h"
#include "zTCPTask.h"
#include "zType.h"

namespace Cmd { namespace KestroEx { struct t_Damain_AuthReply_Kestro; } }

class GMTask : public zTCPTask
{
	public:
		// Refused logins after which the connection is closed.
		static constexpr int MAX_REFUSED_LOGINS = 5;

		GMTask(zTCPTaskPool* pool, int sock, const struct sockaddr_in* addr = nullptr);
		~GMTask() override;

		bool msgParse(const Cmd::t_NullCmd* ptNullCmd, const unsigned int nCmdLen) override;
		int verifyConn() override;
		void addToContainer() override;
		void removeFromContainer() override;
		// Not logged in within the login limit (loginTimeout seconds).
		bool expired(const zRTime& now) override;
		// The send-queue guard at the moment a queue grows.
		void queueGrown(unsigned int bytes) override;
		// Seconds a connection has to log in; 0 no limit. Any thread.
		static void setLoginLimit(unsigned int secs) { loginLimitSecs = secs; }

		bool getChatFlag() const { return chatFlag; }
		bool getServerStateFlag() const { return serverStateFlag; }
		bool getReportFlag() const { return reportFlag; }
		bool isLoggedIn() const { return loggedIn; }
		// The login name (empty before the login).
		std::string getName() const;
		WORD getGame() const { return game; }
		// The GM's user id, taken at login.
		DWORD getUid() const { return uid; }

		void addZone(DWORD zone);
		void removeZone(DWORD zone);
		bool findZone(DWORD zone);
		void addReportZone(DWORD zone);
		void removeReportZone(DWORD zone);
		bool findReportZone(DWORD zone);

		// The leaving action; called by GMContainer::remove under its lock.
		void sendOffline();

		// Family dispatchers.
		bool msgParse_kestro(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		bool msgParse_kestroEx(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		bool msgParse_queueGm(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		bool msgParse_common(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		bool msgParse_tavikCmd(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);

		// Login (GMTask.cpp).
		bool kestroAuth(const Cmd::t_NullCmd* cmd, unsigned int len);
		// The state a successful login leaves, without its database work:
		// for harnesses that drive the dispatch of a logged-in session.
		void takeLogin(const std::string& user, WORD loginGame, DWORD loginUid, const std::string& privlist);
		// Zone list (GMTaskKestroEx.cpp).
		bool kestroZoneList(const Cmd::t_NullCmd* cmd, unsigned int len);

		// Rights, groups, channels, attributes (GMTaskPriv.cpp). getGMPriv
		// looks the GM up by login name (gmName given) or by uid and
		// registered name (gmName null, realName given) in the session's game.
		void getGMPriv(Cmd::KestroEx::t_Damain_AuthReply_Kestro& reply, const char* gmName, DWORD uid,
				const char* realName);
		bool kestroReloadPriv(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryGroupInfo(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryChannelInfo(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroLoadAttr(const Cmd::t_NullCmd* cmd, unsigned int len);

		// Notices (GMTaskNotice.cpp).
		bool kestroSendBroadCast(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroSendIMBroadCast(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroSendTavikBroadCast(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroSendTavikTips(const Cmd::t_NullCmd* cmd, unsigned int len);
		// A notice with an empty content: the rule is marked removed.
		bool kestroRemoveBroadCast(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroRemoveIMBroadCast(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryBroadCastMaxID(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroRemoveBroadCastRule(const Cmd::t_NullCmd* cmd, unsigned int len);

		// Records (GMTaskRecord.cpp).
		void kestroRecordPunish(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroSendGuide(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool insertReportBlog(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool updateReportBlog(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroRecordSense(const Cmd::t_NullCmd* cmd, unsigned int len);

		// Templates and settings (GMTaskTemplate.cpp); uid is the session's own.
		bool kestroTemplateSetting(DWORD uid);
		bool kestroChatTPSetting(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroSenseWordSetting(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroBossKeySetting(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroBossKeyRemove(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroPunishTPSetting(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroChatMsgSetting(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroBroadCastTPSetting(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroBatchRpySetting(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroReplyBossKey(DWORD uid);
		bool kestroReplyBatchRpyTpl(DWORD uid);

		// Log and queue queries (GMTaskQuery.cpp).
		bool kestroQuerySense(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryPunish(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryBroadCastRule(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryChangeNameLog(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryGuideLog(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryRPunish(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQuerySpacePunish(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryQueueGm(const Cmd::t_NullCmd* cmd, unsigned int len);
		bool kestroQueryQueueChatInfo(const Cmd::t_NullCmd* cmd, unsigned int len);
		// One page of the blog-report query from a table: the rows counted in
		// the reply sent, 0 when nothing was sent.
		unsigned int getDataAndSend(connHandleID handle, const std::string& table, const std::string& where);

		// The session's registered name towards the queue servers.
		std::string getGmName() const;

	protected:
		// Forwards the command unchanged to the information servers.
		bool forward(const Cmd::t_NullCmd* cmd, unsigned int len);
		// A command of the table of GMRoutes.h: logged and forwarded; false
		// when the table has no row for it.
		bool relayRoute(const Cmd::t_NullCmd* cmd, unsigned int len);
		// True when uid is the session's own; otherwise logs the refusal.
		bool ownUid(DWORD cmdUid, const Cmd::t_NullCmd* cmd);
		// The command as the struct its para names.
		template <class T>
		static const T* as(const Cmd::t_NullCmd* cmd)
		{
			return static_cast<const T*>(cmd);
		}

		// The daily punishment tables this session has created (records).
		std::map<std::string, bool> tableExists;
		// The GM's rights, as last sent to the client (login, reload).
		std::set<std::string> rights;
		// True when the command needs no right or the session holds one of
		// its keys; otherwise logs the refusal.
		bool allowed(const Cmd::t_NullCmd* cmd);

	private:
		static std::atomic<unsigned int> loginLimitSecs;

		// Guards name and gmName against readers on other threads.
		mutable zMutex nameLock;

		std::atomic<bool> chatFlag;
		std::atomic<bool> removeFlag;
		char gmName[MAX_NAMESIZE] GUARDED_BY(nameLock);
		WORD game;
		char name[MAX_NAMESIZE] GUARDED_BY(nameLock);
		std::atomic<bool> serverStateFlag;
		std::atomic<bool> reportFlag;
		zRWLock rwlock;
		std::set<DWORD> zoneSet GUARDED_BY(rwlock);
		zRWLock rwreportlock;
		std::set<DWORD> reportZoneSet GUARDED_BY(rwreportlock);
		std::atomic<bool> loggedIn;
		DWORD uid;
		int refusedLogins;

		void setGmName(const char* text, std::size_t width);
};

// The local password check against gm_account (pool id 2).
bool localAuth(const Cmd::t_NullCmd* cmd, unsigned int len);
