/*
 * Runs the periodic work of the notice server: retrying postponed database writes, checking
 * memory, sending due notices and purging old ones. run() calls runOnce() in a loop, and interval
 * timers decide which jobs are due in that pass. A notice check selects due rules, copies each row
 * into a command, hands it to the information servers and then marks only the ids that were
 * accepted. A rule that could not be sent is therefore left unmarked for a later pass.
 */
#include "CheckThread.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GMContainer.h"
#include "GMDatabase.h"
#include "GMOnlineManager.h"
#include "HalvernText.h"
#include "InfoClientManager.h"
#include "KestroCommand.h"
#include "NoticeRules.h"
#include "NoticeSettings.h"
#include "Ostrel.h"
#include "PendingRecords.h"
#include "u2g.h"
#include "zLogger.h"

using namespace Cmd;
using namespace Cmd::Kestro;
using namespace halvern;

namespace {

// The due rules of one selection; none when there are none or no handle.
template <class Row>
DueRules<Row> takeDueRules(const char* condition)
{
	// The handle lives only inside this function, so it is not held while the notices are sent;
	// countSent() takes another for the update.
	DBHandle h(DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return DueRules<Row>();
	}
	return selectDue<Row>(h, condition);
}

// Counts the rules that went out (ids) as sent, on a handle of its own.
void countSent(const char* setOptime, const std::vector<DWORD>& ids, DWORD selectedAt)
{
	// Nothing went out, so no handle is taken. This also covers a selection that failed for want
	// of a handle.
	if (ids.empty())
		return;
	DBHandle h(DB_GM);
	std::string sql;
	if (!h.valid())
		Ostrel::logger->error("不能获取数据库handle");
	else if (!markSent(h, setOptime, ids, selectedAt, &sql))
		Ostrel::logger->error("修改数据库出错,sql:%s", sql.c_str());
}

// True when an information server took the command.
bool sendToInfo(const void* cmd, unsigned int len)
{
	InfoClientManager* m = InfoClientManager::instancePtr();
	return m && m->broadcast(cmd, static_cast<int>(len));
}

// Some information-server link is up to take notices.
bool infoLinkUp()
{
	InfoClientManager* m = InfoClientManager::instancePtr();
	return m && m->anyLive();
}

// The important notice's duration in whole minutes, rounded, at least 1.
DWORD durationMinutes(DWORD start, DWORD stop)
{
	// Widening before the 30 is added keeps the rounding from overflowing. 89 seconds give 119 /
	// 60 = 1, 90 give 120 / 60 = 2, and 10 give 0, which is raised to 1.
	const unsigned long long secs = static_cast<DWORD>(stop - start);
	const DWORD minutes = static_cast<DWORD>((secs + 30) / 60);
	return minutes == 0 ? 1 : minutes;
}

}  // namespace

// The two one-minute timers must stay separate: a timer rearms itself when it reports due, so a
// shared one would let the first test use up the minute. The timers start out due, so the first
// pass can run each job. The retention period is read once here, and a later change to the setting
// is not noticed.
CheckThread::CheckThread()
	: zThread("zThread"), _one_sec(1), _one_min(60), _opbroadcast_min(60), _one_hour(3600),
	  _dataSaveDays(halvern::noticeSaveDays())
{
}

void CheckThread::run()
{
	while (!isFinal())
	{
		// One time value serves all the timers of the pass, so they judge the same moment.
		zRTime now;
		runOnce(now);
		// Bounds the polling rate, and means final() is noticed only after the current pass and
		// this sleep.
		zThread::msleep(50);
	}
}

void CheckThread::runOnce(const zRTime& now)
{
	if (_one_sec(now))
	{
		// What could not be written while the database was away, in order.
		if (GMOnlineManager* online = GMOnlineManager::instancePtr())
			online->retryDeletes();
		PendingRecords::instance().flush();
	}
	if (_one_min(now))
		if (GMContainer* registry = GMContainer::instancePtr())
			registry->checkMemory();
	// The timer is tested first and rearms even when the setting is off or no link is up.
	// Switching notices on, or regaining a link, therefore takes effect at the next minute's test.
	if (_opbroadcast_min(now) && Ostrel::global.get("opBroadcast") == "1")
	{
		// Rules stay due (untouched) until a link can take them.
		if (!infoLinkUp())
			Ostrel::logger->warn("没有已连接的信息服务器, 本次不触发公告");
		else if (Ostrel::global.get("tavik") == "1")
			CheckTavikBroadCastRule();
		else
		{
			CheckNormalBroadCastRule();
			CheckIMBroadCastRule();
		}
	}
	// Zero days turns the purge off, and the hourly timer is then not even tested.
	if (_dataSaveDays != 0 && _one_hour(now))
		_clearBroadcastHistory();
}

void CheckThread::CheckNormalBroadCastRule()
{
	_CheckNormalBroadCastRule(NORMAL_FIRST);
	_CheckNormalBroadCastRule(NORMAL_AGAIN);
}

void CheckThread::_CheckNormalBroadCastRule(const char* condition)
{
	// Held through the sends and reused for the update at the end, unlike in the other two checks.
	DBHandle h(DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return;
	}
	const DueRules<NormalDueRow> due = selectDue<NormalDueRow>(h, condition);
	if (due.empty())
		return;
	const int rows = static_cast<int>(due.size());
	const DWORD now = due.selectedAt();
	const DWORD sendTime = due[0].send_time;
	// Takes the larger minus the smaller because the values are unsigned. Only the first row is
	// looked at, and it decides for the whole selection: with now at 1000, a send time of 960
	// gives 40 and nothing is sent, while 940 gives 60 and the sending goes ahead.
	const DWORD dis = now > sendTime ? now - sendTime : sendTime - now;
	if (dis <= 59)
	{
		Ostrel::logger->error("重复公告信息: retcode：%d, ts_now:%u, ts_send:%u, ts_dis:%u", rows, now, sendTime, dis);
		return;
	}
	Ostrel::logger->debug("定时触发公告信息: retcode：%d, ts:%u, dis_send_time：%u", rows, now, dis);

	std::vector<DWORD> sent;
	for (std::size_t i = 0; i < due.size(); ++i)
	{
		const NormalDueRow& r = due[i];
		t_Broadcast_Kestro cmd;
		cmd.zone.id = r.zone;
		cmd.country = r.country;
		// Copies as many bytes as the command's field holds, so the row's array must be at least
		// that long. The same holds for GM and for the other notice types.
		memcpy(cmd.content, r.content, sizeof(cmd.content));
		cmd.time = 1;
		cmd.interval = r.interval;
		memcpy(cmd.GM, r.GM, sizeof(cmd.GM));
		cmd.id = r.id;
		cmd.mapID = r.mapID;
		cmd.startTime = r.start_time;
		cmd.stopTime = r.stop_time;
		Ostrel::logger->debug("定时触发公告信息: retcode:%d, i:%d, id=%u", rows, static_cast<int>(i), r.id);
		if (!sendToInfo(&cmd, sizeof(cmd)))
		{
			Ostrel::logger->error("公告id=%u未能发往信息服务器, 下次再发", r.id);
			// One refused notice does not stop the rest; its id just stays out of the list to be
			// marked.
			continue;
		}
		sent.push_back(r.id);
		Ostrel::logger->debug("定时触发公告信息: %u, %u, %s,time = %u,interval = %u, %s, id=%u", r.zone, r.country,
				fieldText(r.content).c_str(), cmd.time, r.interval, fieldText(r.GM).c_str(), r.id);
	}
	std::string sql;
	// The second argument is SQL text for the new value, here an increment. The selection's own
	// time is passed, not the time after the sends.
	if (!markSent(h, "`optime` + 1", sent, now, &sql))
		Ostrel::logger->error("修改数据库出错,sql:%s", sql.c_str());
}

void CheckThread::CheckIMBroadCastRule()
{
	// Any value other than "0" selects the shutdown notices along with the important ones.
	const char* condition = Ostrel::global.get("shutdown_delay") == "0" ? IM_ONLY : IM_AND_SHUTDOWN;
	const DueRules<IMDueRow> due = takeDueRules<IMDueRow>(condition);
	std::vector<DWORD> sent;
	for (std::size_t i = 0; i < due.size(); ++i)
	{
		const IMDueRow& r = due[i];
		t_Importance_Broadcast_Kestro cmd;
		cmd.zone.id = r.zone;
		cmd.country = r.country;
		memcpy(cmd.content, r.content, sizeof(cmd.content));
		cmd.issueTime = r.start_time;
		cmd.interval = r.interval;
		memcpy(cmd.GM, r.GM, sizeof(cmd.GM));
		cmd.id = r.id;
		cmd.mapID = r.mapID;
		cmd.effectTime = r.stop_time;
		cmd.broadcastType = r.level;
		// The meaning of effectTime depends on the level. An important notice carries a duration
		// in minutes: start 1000 and stop 1600 give 10. Other levels keep the stop time set above,
		// and a shutdown notice repeats it in shutdownTime.
		if (r.level == e_importBroadCast)
			cmd.effectTime = durationMinutes(r.start_time, r.stop_time);
		else if (r.level == e_shutdownBroadCast)
			cmd.shutdownTime = r.stop_time;
		if (!sendToInfo(&cmd, sizeof(cmd)))
		{
			Ostrel::logger->error("公告id=%u未能发往信息服务器, 下次再发", r.id);
			continue;
		}
		sent.push_back(r.id);
		Ostrel::logger->debug(
				"定时触发重要公告信息或计划停机公告: %u, %u, %s, level=%u, issueTime = %u,effecttime = %u, %s, id=%u",
				r.zone, r.country, fieldText(r.content).c_str(), r.level, cmd.issueTime, cmd.effectTime,
				fieldText(r.GM).c_str(), r.id);
	}
	// Sets the counter to 1 outright, where the normal and tavik checks add one per send.
	countSent("1", sent, due.selectedAt());
}

void CheckThread::CheckTavikBroadCastRule()
{
	// The first selection is sent and marked before the second one is read.
	_CheckTavikBroadCastRule(TAVIK_FIRST);
	_CheckTavikBroadCastRule(TAVIK_AGAIN);
}

void CheckThread::_CheckTavikBroadCastRule(const char* condition)
{
	const DueRules<TavikDueRow> due = takeDueRules<TavikDueRow>(condition);
	std::vector<DWORD> sent;
	for (std::size_t i = 0; i < due.size(); ++i)
	{
		const TavikDueRow& r = due[i];
		t_TavikBroadcast_Kestro cmd;
		cmd.zone.id = r.zone;
		cmd.country = r.country;
		memcpy(cmd.content, r.content, sizeof(cmd.content));
		cmd.time = 1;
		cmd.interval = r.interval;
		memcpy(cmd.GM, r.GM, sizeof(cmd.GM));
		cmd.id = r.id;
		cmd.mapID = r.mapID;
		cmd.startTime = r.start_time;
		cmd.stopTime = r.stop_time;
		cmd.broadcastType = r.level;
		cmd.priority = r.priority;
		cmd.color = r.color;
		if (!sendToInfo(&cmd, sizeof(cmd)))
		{
			Ostrel::logger->error("公告id=%u未能发往信息服务器, 下次再发", r.id);
			continue;
		}
		sent.push_back(r.id);
		// The text stays UTF-8 towards the game; GB2312 only for the log.
		std::unique_ptr<char, decltype(&free)> gb(u2g(fieldText(r.content).c_str()), &free);
		// gb owns the converted text and must outlive this pointer. If the conversion gives null,
		// the log shows an empty text; the notice itself has already gone out.
		const char* text = gb ? gb.get() : "";
		if (r.level == e_tavikOnceBroadCast)
			Ostrel::logger->debug("定时触发tavik全屏公告信息: %u, %u, %s,time = %u,interval = %u, %s, id=%u", r.zone,
					r.country, text, cmd.time, r.interval, fieldText(r.GM).c_str(), r.id);
		else
			Ostrel::logger->debug("定时触发tavik 公告信息: %u, %u, %s,time = %u,interval = %u, %s, id=%u", r.zone,
					r.country, text, cmd.time, r.interval, fieldText(r.GM).c_str(), r.id);
	}
	countSent("`optime` + 1", sent, due.selectedAt());
}

void CheckThread::_clearBroadcastHistory()
{
	DBHandle h(DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return;
	}
	std::string where;
	// purgeRules() also fills in the condition it used, which the error line prints.
	const unsigned int deleted = purgeRules(h, _dataSaveDays, where);
	if (deleted == zDBConnPool::execFailed)
		Ostrel::logger->error("删除公告历史数据失败! where:%s", where.c_str());
	else
		Ostrel::logger->info("删除公告历史数据成功，删除记录条数：%u", deleted);
}
