// Notice handlers: ordinary, important and shutdown notices, the second
// game's notices and tips stored as rows of BroadCastRule (pool id 0), their
// removal, and blocks of notice ids from BroadCastMaxID.
#include "GMTask.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "GMDatabase.h"
#include "HalvernText.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "NoticeRules.h"
#include "Ostrel.h"
#include "u2g.h"
#include "zLogger.h"
#include "zSingleton.h"
#include "zTime.h"

using namespace Cmd;
using namespace Cmd::Kestro;
using namespace halvern;

namespace {

// One field of a command for a log line: a 32-bit number or a text.
struct LogField
{
	// Counted from the first byte of the command, header included.
	unsigned int offset;
	// Bounds a text only; a number is read as four bytes whatever stands here.
	unsigned int width;
	bool text;
	const char* sep;  // written before the field, unless it is the first
};

// The fields of cmd that arrived within len bytes: numbers that arrived
// whole, the arrived part of a text; nothing past len is read.
std::string arrivedFields(const t_NullCmd* cmd, unsigned int len, std::initializer_list<LogField> fields)
{
	// The fields must be listed by rising offset, because the first one that did not arrive ends
	// the loop. With len 100, the numbers at 6 and 10 are whole, the text at 14 is cut to 86
	// bytes, and the number at 270 stops the listing.
	const char* p = reinterpret_cast<const char*>(cmd);
	std::string out;
	bool first = true;
	for (const LogField& f : fields)
	{
		std::string value;
		if (f.text)
		{
			if (len <= f.offset)
				break;
			// The test above guarantees that len is larger than the offset, so the unsigned
			// subtraction cannot wrap.
			const unsigned int n = len - f.offset < f.width ? len - f.offset : f.width;
			value = fieldText(p + f.offset, n);
		}
		else
		{
			// A number needs all four bytes: at offset 10 a length of 13 ends the listing and 14
			// is enough.
			if (len < f.offset + 4)
				break;
			DWORD v = 0;
			// Offsets such as 6 and 10 are not multiples of four, so the value is copied out and
			// not read through a DWORD pointer.
			memcpy(&v, p + f.offset, sizeof(v));
			value = std::to_string(v);
		}
		if (!first)
			out += f.sep;
		out += value;
		first = false;
	}
	return out;
}

// True when the text field at offset is missing or empty in len bytes.
bool emptyText(const t_NullCmd* cmd, unsigned int len, unsigned int offset)
{
	// The length is tested first, so the byte is read only when it arrived. With offset 14, a
	// length of 14 already counts as empty.
	return len <= offset || reinterpret_cast<const char*>(cmd)[offset] == '\0';
}

std::string formatTime(DWORD t)
{
	std::string buf;
	return singleton_default<zDateFormat>::instance().format("%Y%m%d%H%M%S", static_cast<time_t>(t), buf);
}

// The text converted from UTF-8 to GB2312 for a log line; empty when it
// does not convert.
std::string gbForLog(const std::string& utf8)
{
	// The converted text is released with free on every way out, and a null result becomes an
	// empty string.
	std::unique_ptr<char, decltype(&free)> gb(u2g(utf8.c_str()), &free);
	return gb ? std::string(gb.get()) : std::string();
}

// The sum is formed in 64 bits and cut to the largest DWORD. 4294967000 plus 600 gives 4294967295;
// in 32 bits it would wrap to 304, and a notice would seem to stop before it starts.
DWORD saturatedAdd(DWORD a, unsigned long long b)
{
	const unsigned long long s = static_cast<unsigned long long>(a) + b;
	return s > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(s);
}

}  // namespace

// Takes one of three ways. A command shorter than the struct is forwarded unchanged and only
// logged, a full one with empty content is a removal, and a full one with content becomes a rule
// row. The last is not forwarded here, so the stored row is all that this handler leaves of the
// notice.
bool GMTask::kestroSendBroadCast(const t_NullCmd* cmd, unsigned int len)
{
	if (len < sizeof(t_Broadcast_Kestro))
	{
		forward(cmd, len);
		// The struct cannot be laid over a command this short, so the fields are named by their
		// offsets. The text offset 14 is used again in the emptyText test below, which picks the
		// wording of the log line; the two must change together.
		const std::string fields = arrivedFields(cmd, len,
				{{6, 4, false, ""}, {10, 4, false, ", "}, {14, MAX_CHATINFO, true, ", "}, {270, 4, false, ", "},
				 {274, 4, false, ", "}, {278, MAX_NAMESIZE, true, ", "}, {310, 4, false, ", "}});
		if (emptyText(cmd, len, 14))
			Ostrel::logger->debug("删除公告信息: %s", fields.c_str());
		else
			Ostrel::logger->debug("发送公告信息: %s", fields.c_str());
		return true;
	}
	const t_Broadcast_Kestro* b = static_cast<const t_Broadcast_Kestro*>(cmd);
	if (b->content[0] == '\0')
		return kestroRemoveBroadCast(cmd, len);

	Ostrel::logger->debug("GM 发送计划公告%u", b->id);
	NormalRuleRow row;
	// Members that are not assigned below stay zero.
	memset(&row, 0, sizeof(row));
	row.zone = b->zone.id;
	row.country = b->country;
	// The size is that of the row's field, so the command's field must never become narrower than
	// it. The same holds for GM below and for the other handlers that copy this way.
	memcpy(row.content, b->content, sizeof(row.content));
	row.time = b->time;
	row.interval = b->interval;
	memcpy(row.GM, b->GM, sizeof(row.GM));
	row.id = b->id;
	row.mapID = b->mapID;
	row.start_time = b->startTime;
	row.stop_time = b->stopTime;
	row.level = e_normalBroadCast;
	row.IsValid = 1;
	if (!storeRule(row))
		return false;
	Ostrel::logger->debug("信息: %u, %u, %s, %u, %u, %s, %u", b->zone.id, b->country, fieldText(b->content).c_str(),
			b->time, b->interval, fieldText(b->GM).c_str(), b->id);
	return true;
}

bool GMTask::kestroSendIMBroadCast(const t_NullCmd* cmd, unsigned int len)
{
	if (len <= sizeof(t_Broadcast_Kestro))
	{
		forward(cmd, len);
		const std::string fields = arrivedFields(cmd, len,
				{{6, 4, false, ""}, {10, 4, false, ", "}, {14, MAX_CHATINFO, true, ", "}, {270, 4, false, ",  "},
				 {274, 4, false, ","}, {278, MAX_NAMESIZE, true, ", "}, {310, 4, false, ", "}});
		if (emptyText(cmd, len, 14))
			Ostrel::logger->debug("删除重要公告信息: %s", fields.c_str());
		else
			Ostrel::logger->debug("发送重要公告信息: %s", fields.c_str());
		return true;
	}
	const t_Importance_Broadcast_Kestro* b = static_cast<const t_Importance_Broadcast_Kestro*>(cmd);
	if (b->content[0] == '\0')
		return kestroRemoveIMBroadCast(cmd, len);

	const std::string gm = fieldText(b->GM);
	const bool shutdown = b->broadcastType == e_shutdownBroadCast;
	// Sending at once needs both the shutdown type and a setting that reads exactly "0". With any
	// other text the notice is stored as a planned one.
	const bool immediate = shutdown && Ostrel::global.get("shutdown_delay") == "0";
	bool sentNow = false;
	if (immediate)
	{
		Ostrel::logger->debug("GM %s 发布停机公告", gm.c_str());
		// The forward comes before the row is filled, because its result decides both the row's
		// optime and how storeRule treats a missing database.
		sentNow = forward(cmd, len);
		if (!sentNow)
			Ostrel::logger->error("停机公告id=%u未能发往信息服务器, 存为未发送", b->id);
	}
	else
		Ostrel::logger->debug("GM %s发布重要公告或计划停机公告", gm.c_str());

	IMRuleRow row;
	memset(&row, 0, sizeof(row));
	row.zone = b->zone.id;
	row.country = b->country;
	memcpy(row.content, b->content, sizeof(row.content));
	row.time = 1;
	row.interval = b->interval;
	memcpy(row.GM, b->GM, sizeof(row.GM));
	row.id = b->id;
	row.mapID = b->mapID;
	// Times are in seconds and effectTime is multiplied by 60. An issueTime of 1000 with an
	// effectTime of 5 stops at 1300, while a shutdown notice takes its shutdownTime as the stop.
	row.start_time = b->issueTime;
	// A stop time past the 32-bit range stays at its end.
	row.stop_time = shutdown ? b->shutdownTime : saturatedAdd(b->issueTime, 60ull * b->effectTime);
	row.level = b->broadcastType;
	// 1 records that the notice has already gone out. A planned notice, or a shutdown notice whose
	// forward failed, is stored with 0 as not yet sent.
	row.optime = sentNow ? 1 : 0;
	row.IsValid = 1;
	// A shutdown notice that went out is kept while the database is away.
	if (!storeRule(row, sentNow))
		return false;
	Ostrel::logger->debug("信息: %u, %u, %s,  %u,%u, %s, %u,type=%u,%u", b->zone.id, b->country,
			fieldText(b->content).c_str(), b->issueTime, b->interval, gm.c_str(), b->id, b->broadcastType,
			b->shutdownTime);
	return true;
}

// Unlike the two handlers above, a command that is too short is refused and not forwarded. A full
// one is stored with optime 0, whether it is a one-time or a planned notice; the type changes the
// log line and the row's level.
bool GMTask::kestroSendTavikBroadCast(const t_NullCmd* cmd, unsigned int len)
{
	if (len < sizeof(t_TavikBroadcast_Kestro))
		return false;
	const t_TavikBroadcast_Kestro* b = static_cast<const t_TavikBroadcast_Kestro*>(cmd);
	if (b->content[0] == '\0')
		return kestroRemoveBroadCast(cmd, len);

	const std::string gm = fieldText(b->GM);
	if (b->broadcastType == e_tavikOnceBroadCast)
		Ostrel::logger->debug("GM %s发送tavik全屏公告%u", gm.c_str(), b->id);
	else
		Ostrel::logger->debug("GM %s发送tavik计划公告%u", gm.c_str(), b->id);

	TavikRuleRow row;
	memset(&row, 0, sizeof(row));
	row.zone = b->zone.id;
	row.country = b->country;
	memcpy(row.content, b->content, sizeof(row.content));
	row.time = b->time;
	row.interval = b->interval;
	memcpy(row.GM, b->GM, sizeof(row.GM));
	row.id = b->id;
	row.mapID = b->mapID;
	row.start_time = b->startTime;
	row.stop_time = b->stopTime;
	row.optime = 0;
	row.level = b->broadcastType;
	row.priority = b->priority;
	row.color = b->color;
	row.IsValid = 1;
	if (!storeRule(row))
		return false;
	// The conversion serves the log line only; the row above keeps the bytes as they came.
	const std::string text = gbForLog(fieldText(b->content, MAX_CHATINFO - 1));
	Ostrel::logger->debug("信息: %u, %u, %s, %u, %u, %s, %u", b->zone.id, b->country, text.c_str(), b->time,
			b->interval, gm.c_str(), b->id);
	return true;
}

// Every complete tip is forwarded at once. One that names an avatar ends there, and only a tip
// without an avatar also gets a row, which serves as a record and not as a plan.
bool GMTask::kestroSendTavikTips(const t_NullCmd* cmd, unsigned int len)
{
	if (len < sizeof(t_TavikTips_Kestro))
		return false;
	const t_TavikTips_Kestro* t = static_cast<const t_TavikTips_Kestro*>(cmd);
	const bool sent = forward(cmd, len);
	const std::string gm = fieldText(t->gmName);
	const std::string avatar = fieldText(t->avatarName);
	Ostrel::logger->debug("GM %s 发送tavik提示: zone=%u, id=%u, 内容:%s, 角色:%s", gm.c_str(), t->zone.id, t->id,
			gbForLog(fieldText(t->content)).c_str(), gbForLog(avatar).c_str());
	if (!avatar.empty())
		return true;

	// Read once, so that start and stop are the same moment and the row describes a tip that is
	// already over.
	const DWORD now = static_cast<DWORD>(zClock::secs());
	TipsRuleRow row;
	memset(&row, 0, sizeof(row));
	row.zone = t->zone.id;
	// The width passed leaves out the last byte, which stays zero from the memset, so the stored
	// text is always terminated. GM below is copied the same way.
	halvern::copyField(row.content, sizeof(row.content) - 1, t->content, sizeof(t->content));
	row.time = 1;
	row.interval = 0;
	halvern::copyField(row.GM, sizeof(row.GM) - 1, t->gmName, sizeof(t->gmName));
	row.id = t->id;
	row.start_time = now;
	row.stop_time = now;
	row.optime = 1;
	row.level = e_tavikTips;
	row.IsValid = 1;
	// Counted as sent: kept while the database is away when it went out.
	return storeRule(row, sent);
}

// An ordinary notice or a second-game notice with an empty content; both
// begin with the fields of t_Broadcast_Kestro.
bool GMTask::kestroRemoveBroadCast(const t_NullCmd* cmd, unsigned int len)
{
	if (len < sizeof(t_Broadcast_Kestro))
		return false;
	const t_Broadcast_Kestro* b = static_cast<const t_Broadcast_Kestro*>(cmd);
	const std::string gm = fieldText(b->GM);
	Ostrel::logger->debug("GM %s 删除普通公告id=%u, zone=%u,startTime=%u,stoptime=%u,internal=%u,time=%u", gm.c_str(),
			b->id, b->zone.id, b->startTime, b->stopTime, b->interval, b->time);
	// One reading of the clock serves both the test for a started notice and the removal mark. The
	// forward comes before any database work, so a started notice is passed on to be stopped even
	// when no handle can be had. A notice still in the future is only marked.
	const DWORD now = static_cast<DWORD>(zClock::secs());
	// A notice that has started is also stopped in the game.
	if (now >= b->startTime)
		forward(cmd, len);

	DBHandle h(DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return false;
	}
	if (!markRemoved(h, b->id, b->GM, now))
	{
		Ostrel::logger->error("执行SQL语句出错");
		return false;
	}
	// The removal command carries an empty content, so the text for the log has to come from the
	// stored row. This works after markRemoved because the rule is marked and not deleted.
	const StoredRule stored = readStored(h, b->id);
	Ostrel::logger->info("普通公告id=%u已删除,删除人%s,服务器%u,界域%u,公告内容:%s,删除时间%s,已发送次数:%d", b->id,
			gm.c_str(), b->zone.id, b->country, fieldText(stored.content).c_str(), formatTime(b->stopTime).c_str(),
			static_cast<int>(stored.optime));
	return true;
}

// Forwards the removal whatever the notice's start time, where the ordinary removal does so only
// for a notice that has started. The mark in the database follows, and a failure there returns
// false although the forward has already been tried.
bool GMTask::kestroRemoveIMBroadCast(const t_NullCmd* cmd, unsigned int len)
{
	if (len < sizeof(t_Importance_Broadcast_Kestro))
		return false;
	const t_Importance_Broadcast_Kestro* b = static_cast<const t_Importance_Broadcast_Kestro*>(cmd);
	forward(cmd, len);
	const std::string gm = fieldText(b->GM);
	// Only the log wording depends on the type; both kinds are marked removed by the same call.
	const bool shutdown = b->broadcastType == e_shutdownBroadCast;
	if (shutdown)
		Ostrel::logger->debug("GM %s 取消停机公告zone=%u,id=%u, %u", gm.c_str(), b->zone.id, b->id, b->shutdownTime);
	else
		Ostrel::logger->debug("GM %s 删除重要公告zone=%u,id=%u", gm.c_str(), b->zone.id, b->id);

	DBHandle h(DB_GM);
	if (!h.valid())
	{
		Ostrel::logger->error("不能获取数据库handle");
		return false;
	}
	if (!markRemovedIM(h, b->id, static_cast<DWORD>(zClock::secs()), b->GM, b->issueTime))
	{
		Ostrel::logger->error("执行SQL语句出错");
		return false;
	}
	// Read back for the log, as the command itself has no content to show.
	const StoredRule stored = readStored(h, b->id);
	if (shutdown)
		Ostrel::logger->info("停机公告id=%u已删除,删除人%s,服务器%u,界域%u,公告内容:%s,删除时间%s", b->id, gm.c_str(),
				b->zone.id, b->country, fieldText(stored.content).c_str(), formatTime(b->issueTime).c_str());
	else
		Ostrel::logger->info("重要公告id=%u已删除,删除人%s,服务器%u,界域%u,公告内容:%s,删除时间%s", b->id, gm.c_str(),
				b->zone.id, b->country, fieldText(stored.content).c_str(), formatTime(b->issueTime).c_str());
	return true;
}

bool GMTask::kestroQueryBroadCastMaxID(const t_NullCmd* /*cmd*/, unsigned int /*len*/)
{
	Ostrel::logger->debug("GM %s 查询最大公告ID范围信息", getGmName().c_str());
	KestroEx::t_BroadCastMaxID_Reply_Kestro reply;
	// 0 and 0 when no block was reserved. Locals: the reply's fields are packed.
	DWORD beginID = 0;
	DWORD endID = 0;
	// The reply is sent in either case, so a client has to take 0 and 0 as no ids and not as a
	// block.
	if (reserveNoticeIds(beginID, endID))
	{
		reply.beginID = beginID;
		reply.endID = endID;
	}
	Ostrel::logger->debug("beginID=%u,endID=%u", reply.beginID, reply.endID);
	sendCmd(&reply, sizeof(reply));
	return true;
}

// Retired: nothing to do.
bool GMTask::kestroRemoveBroadCastRule(const t_NullCmd* /*cmd*/, unsigned int /*len*/)
{
	// True keeps the retired command counted as handled by the dispatcher of family 129.
	return true;
}
