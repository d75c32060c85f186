#include "CheckThread.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "GMContainer.h"
#include "GMDatabase.h"
#include "HalvernText.h"
#include "InfoClientManager.h"
#include "KestroCommand.h"
#include "NoticeSettings.h"
#include "Ostrel.h"
#include "u2g.h"
#include "zLogger.h"

using namespace Cmd;
using namespace Cmd::Kestro;
using halvern::DBHandle;
using halvern::fieldText;

namespace {

const char* const RULE_TABLE = "`BroadCastRule`";
const unsigned int FAILED = static_cast<unsigned int>(-1);

// Rows of the three selections, laid as their column tables say.
#pragma pack(push, 1)
struct NormalRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD start_time;
	DWORD stop_time;
	DWORD now;
	DWORD send_time;
};

struct IMRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD start_time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD stop_time;
	BYTE level;
	DWORD now;
};

struct TavikRow
{
	DWORD zone;
	DWORD country;
	char content[MAX_CHATINFO];
	DWORD time;
	DWORD interval;
	char GM[MAX_NAMESIZE];
	DWORD id;
	DWORD mapID;
	DWORD start_time;
	DWORD stop_time;
	BYTE level;
	DWORD priority;
	DWORD color;
	DWORD now;
};
#pragma pack(pop)
static_assert(sizeof(NormalRow) == 328 && sizeof(IMRow) == 321 && sizeof(TavikRow) == 333, "rule rows");

const dbCol normalCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"unix_timestamp(now())", zDBConnPool::DB_DWORD, 4},
	{"unix_timestamp(`send_time`)", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

const dbCol imCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`level`", zDBConnPool::DB_BYTE, 1},
	{"unix_timestamp(now())", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

const dbCol tavikCols[] = {
	{"`zone`", zDBConnPool::DB_DWORD, 4},
	{"`country`", zDBConnPool::DB_DWORD, 4},
	{"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
	{"`time`", zDBConnPool::DB_DWORD, 4},
	{"`interval`", zDBConnPool::DB_DWORD, 4},
	{"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
	{"`id`", zDBConnPool::DB_DWORD, 4},
	{"`mapID`", zDBConnPool::DB_DWORD, 4},
	{"`start_time`", zDBConnPool::DB_DWORD, 4},
	{"`stop_time`", zDBConnPool::DB_DWORD, 4},
	{"`level`", zDBConnPool::DB_BYTE, 1},
	{"`priority`", zDBConnPool::DB_DWORD, 4},
	{"`color`", zDBConnPool::DB_DWORD, 4},
	{"unix_timestamp(now())", zDBConnPool::DB_DWORD, 4},
	{nullptr, 0, 0},
};

const char NORMAL_FIRST[] =
	" unix_timestamp(now()) >= `start_time` and unix_timestamp(now()) <= `stop_time` and `level` = 10 and "
	"`optime` = 0 and `time` > `optime` and `IsValid` = 1 ";
const char NORMAL_AGAIN[] =
	" unix_timestamp(now()) - unix_timestamp(`send_time`)  >= 60 * `interval` and unix_timestamp(now()) <= "
	"`stop_time` + 120 and `level` = 10 and `time` > `optime` and `optime` > 0 and `IsValid` = 1 ";
const char IM_ONLY[] =
	" unix_timestamp(now()) >= `start_time` and unix_timestamp(now()) <= `stop_time` and `level` = 0 and "
	"`optime` = 0 and `IsValid` = 1 ";
const char IM_AND_SHUTDOWN[] =
	" unix_timestamp(now()) >= `start_time` and unix_timestamp(now()) <= `stop_time` and (`level` = 0 or "
	"`level` = 1) and `optime` = 0 and `IsValid` = 1 ";
const char TAVIK_FIRST[] =
	" unix_timestamp(now()) >= `start_time` and unix_timestamp(now()) <= `stop_time` + 120 and (`level` = 10 or "
	"`level` = 11) and `optime` = 0 and `time` > `optime` and `IsValid` = 1 ";
const char TAVIK_AGAIN[] =
	" unix_timestamp(now()) - unix_timestamp(`send_time`)  >= 60 * `interval` and unix_timestamp(now()) <= "
	"`stop_time` + 120 and (`level` = 10 or `level` = 11)  and `time` > `optime` and `optime` > 0 and "
	"`IsValid` = 1 ";

// Every selection's rows in one buffer of the pool, given back with delete[].
unsigned int selectRows(DBHandle& h, const dbCol* cols, const char* condition, std::unique_ptr<unsigned char[]>& buf)
{
	unsigned char* data = nullptr;
	const unsigned int rows = h.pool()->exeSelect(h.get(), RULE_TABLE, cols, condition, nullptr, &data);
	buf.reset(data);
	if (rows == FAILED || !data)
		return 0;
	return rows;
}

bool runSql(DBHandle& h, const std::string& sql)
{
	return h.pool()->execSql(h.get(), sql.c_str(), static_cast<unsigned int>(sql.size())) == 0;
}

// The due rules selected and marked sent (optime set to setOptime) up to the
// database's time of the selection; the handle is given back before they are
// sent. 0 when there are none or no handle.
template <class Row>
unsigned int takeDueRules(const dbCol* cols, const char* condition, const char* setOptime,
		std::unique_ptr<unsigned char[]>& buf)
{
	DBHandle h(halvern::DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return 0;
	}
	const unsigned int rows = selectRows(h, cols, condition, buf);
	if (rows == 0)
		return 0;
	const DWORD now = reinterpret_cast<const Row*>(buf.get())[0].now;
	runSql(h, std::string("UPDATE `BroadCastRule` SET `optime` = ") + setOptime + " WHERE " + condition +
			" and unix_timestamp(`send_time`) <= " + std::to_string(now));
	return rows;
}

void sendToInfo(const void* cmd, unsigned int len)
{
	if (InfoClientManager* m = InfoClientManager::instancePtr())
		m->broadcast(cmd, static_cast<int>(len));
}

// The important notice's duration in whole minutes, rounded, at least 1.
DWORD durationMinutes(DWORD start, DWORD stop)
{
	const unsigned long long secs = static_cast<DWORD>(stop - start);
	const DWORD minutes = static_cast<DWORD>((secs + 30) / 60);
	return minutes == 0 ? 1 : minutes;
}

}  // namespace

CheckThread::CheckThread()
	: zThread("zThread"), _one_min(60), _opbroadcast_min(60), _one_hour(3600), _dataSaveDays(halvern::noticeSaveDays())
{
}

void CheckThread::run()
{
	while (!isFinal())
	{
		zRTime now;
		runOnce(now);
		zThread::msleep(50);
	}
}

void CheckThread::runOnce(const zRTime& now)
{
	if (_one_min(now))
		if (GMContainer* registry = GMContainer::instancePtr())
			registry->checkMemory();
	if (_opbroadcast_min(now) && Ostrel::global.get("opBroadcast") == "1")
	{
		if (Ostrel::global.get("tavik") == "1")
			CheckTavikBroadCastRule();
		else
		{
			CheckNormalBroadCastRule();
			CheckIMBroadCastRule();
		}
	}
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
	DBHandle h(halvern::DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return;
	}
	std::unique_ptr<unsigned char[]> buf;
	const unsigned int rows = selectRows(h, normalCols, condition, buf);
	if (rows == 0)
		return;
	const NormalRow* row = reinterpret_cast<const NormalRow*>(buf.get());
	const DWORD now = row[0].now;
	const DWORD sendTime = row[0].send_time;
	const DWORD dis = now > sendTime ? now - sendTime : sendTime - now;
	if (dis <= 59)
	{
		Ostrel::logger->error("重复公告信息: retcode：%d, ts_now:%u, ts_send:%u, ts_dis:%u", static_cast<int>(rows), now,
				sendTime, dis);
		return;
	}
	Ostrel::logger->debug("定时触发公告信息: retcode：%d, ts:%u, dis_send_time：%u", static_cast<int>(rows), now, dis);

	const std::string sql = std::string("UPDATE `BroadCastRule` SET `optime` = `optime` + 1 WHERE\t ") + condition +
		" and unix_timestamp(`send_time`) <= " + std::to_string(now);
	if (!runSql(h, sql))
	{
		Ostrel::logger->error("修改数据库出错,sql:%s", sql.c_str());
		return;
	}
	for (unsigned int i = 0; i < rows; ++i)
	{
		const NormalRow& r = row[i];
		t_Broadcast_Kestro cmd;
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
		Ostrel::logger->debug("定时触发公告信息: retcode:%d, i:%d, id=%u", static_cast<int>(rows), static_cast<int>(i),
				r.id);
		sendToInfo(&cmd, sizeof(cmd));
		Ostrel::logger->debug("定时触发公告信息: %u, %u, %s,time = %u,interval = %u, %s, id=%u", r.zone, r.country,
				fieldText(r.content).c_str(), cmd.time, r.interval, fieldText(r.GM).c_str(), r.id);
	}
}

void CheckThread::CheckIMBroadCastRule()
{
	const char* condition = Ostrel::global.get("shutdown_delay") == "0" ? IM_ONLY : IM_AND_SHUTDOWN;
	std::unique_ptr<unsigned char[]> buf;
	const unsigned int rows = takeDueRules<IMRow>(imCols, condition, "1", buf);
	const IMRow* row = reinterpret_cast<const IMRow*>(buf.get());
	for (unsigned int i = 0; i < rows; ++i)
	{
		const IMRow& r = row[i];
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
		if (r.level == e_importBroadCast)
			cmd.effectTime = durationMinutes(r.start_time, r.stop_time);
		else if (r.level == e_shutdownBroadCast)
			cmd.shutdownTime = r.stop_time;
		sendToInfo(&cmd, sizeof(cmd));
		Ostrel::logger->debug(
				"定时触发重要公告信息或计划停机公告: %u, %u, %s, level=%u, issueTime = %u,effecttime = %u, %s, id=%u",
				r.zone, r.country, fieldText(r.content).c_str(), r.level, cmd.issueTime, cmd.effectTime,
				fieldText(r.GM).c_str(), r.id);
	}
}

void CheckThread::CheckTavikBroadCastRule()
{
	_CheckTavikBroadCastRule(TAVIK_FIRST);
	_CheckTavikBroadCastRule(TAVIK_AGAIN);
}

void CheckThread::_CheckTavikBroadCastRule(const char* condition)
{
	std::unique_ptr<unsigned char[]> buf;
	const unsigned int rows = takeDueRules<TavikRow>(tavikCols, condition, "`optime` + 1", buf);
	const TavikRow* row = reinterpret_cast<const TavikRow*>(buf.get());
	for (unsigned int i = 0; i < rows; ++i)
	{
		const TavikRow& r = row[i];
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
		sendToInfo(&cmd, sizeof(cmd));
		// The text stays UTF-8 towards the game; GB2312 only for the log.
		std::unique_ptr<char, decltype(&free)> gb(u2g(fieldText(r.content).c_str()), &free);
		const char* text = gb ? gb.get() : "";
		if (r.level == e_tavikOnceBroadCast)
			Ostrel::logger->debug("定时触发tavik全屏公告信息: %u, %u, %s,time = %u,interval = %u, %s, id=%u", r.zone,
					r.country, text, cmd.time, r.interval, fieldText(r.GM).c_str(), r.id);
		else
			Ostrel::logger->debug("定时触发tavik 公告信息: %u, %u, %s,time = %u,interval = %u, %s, id=%u", r.zone,
					r.country, text, cmd.time, r.interval, fieldText(r.GM).c_str(), r.id);
	}
}

void CheckThread::_clearBroadcastHistory()
{
	DBHandle h(halvern::DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return;
	}
	const std::string where = "stop_time < unix_timestamp(now()) - " +
		std::to_string(static_cast<unsigned long long>(_dataSaveDays) * 86400ull);
	const unsigned int deleted = h.pool()->exeDelete(h.get(), RULE_TABLE, where.c_str());
	if (deleted == FAILED)
		Ostrel::logger->error("删除公告历史数据失败! where:%s", where.c_str());
	else
		Ostrel::logger->info("删除公告历史数据成功，删除记录条数：%u", deleted);
}
