// The rows of the server's own logs as the column-table statements read and
// write them: each column table lists the columns in the order of the packed
// row (or reply element) it fills, so that one selected row is one element.
// Table names are only ever a fixed prefix and a date.
// Constant tables and pure functions; any thread.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "KestroCommand.h"
#include "zDBConnPool.h"
#include "zType.h"

namespace halvern {

// Packed row of a blog-report table ("punish_space_" + day), 15558 bytes.
#pragma pack(push, 1)
struct SpacePunishRow {
  WORD game;
  WORD zone;
  DWORD id_form;
  DWORD user_uid;
  char user_name[MAX_NAMESIZE];
  char user_country[MAX_NAMESIZE];
  char gm_name[MAX_NAMESIZE];
  DWORD player_uid;
  char player_name[MAX_NAMESIZE];
  char player_country[MAX_NAMESIZE];
  DWORD punish_time;
  DWORD deal_time;
  BYTE type;
  DWORD length;
  DWORD is_deal;
  BYTE punish_type;
  DWORD report_time;
  char contents[MAX_PHOTO_LENGTH];
};
#pragma pack(pop)
static_assert(sizeof(SpacePunishRow) == 15558, "blog-report row");

// kestroPunish + day; the layout of stPunishObject (526 bytes).
inline const dbCol punishColumns[] = {
    {"`username`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`country`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`server`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`gm`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`reason`", zDBConnPool::DB_STR, 128},
    {"`operation`", zDBConnPool::DB_WORD, 2},
    {"`startTime`", zDBConnPool::DB_DWORD, 4},
    {"`delay`", zDBConnPool::DB_DWORD, 4},
    {"`chatTime`", zDBConnPool::DB_DWORD, 4},
    {"`chatContent`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {nullptr, 0, 0},
};

// kestroReport + day; the layout of stReportPunishObject (563 bytes).
inline const dbCol reportPunishColumns[] = {
    {"`username`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`country`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`server`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`gm`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`reason`", zDBConnPool::DB_STR, 128},
    {"`operation`", zDBConnPool::DB_WORD, 2},
    {"`startTime`", zDBConnPool::DB_DWORD, 4},
    {"`delay`", zDBConnPool::DB_DWORD, 4},
    {"`chatTime`", zDBConnPool::DB_DWORD, 4},
    {"`chatContent`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {"`informer`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`informTime`", zDBConnPool::DB_DWORD, 4},
    {"`punished`", zDBConnPool::DB_BYTE, 1},
    {nullptr, 0, 0},
};

// sense + day; the layout of stSenseObject (409 bytes).
inline const dbCol senseColumns[] = {
    {"`gm`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`username`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`servername`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`channel`", zDBConnPool::DB_STR, 20},
    {"`country`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {"`rtime`", zDBConnPool::DB_DWORD, 4},
    {"`type`", zDBConnPool::DB_BYTE, 1},
    {nullptr, 0, 0},
};

// GuideRLog as the guide command carries it after its header: zone,
// country, map, content, GM, player (the other columns keep their defaults).
inline const dbCol guideInsertColumns[] = {
    {"`ZONE`", zDBConnPool::DB_DWORD, 4},
    {"`country`", zDBConnPool::DB_DWORD, 4},
    {"`mapID`", zDBConnPool::DB_DWORD, 4},
    {"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {"`gmName`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`userName`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {nullptr, 0, 0},
};

// GuideRLog; the layout of stGuideLog (340 bytes).
inline const dbCol guideColumns[] = {
    {"`ZONE`", zDBConnPool::DB_DWORD, 4},
    {"`country`", zDBConnPool::DB_DWORD, 4},
    {"`mapID`", zDBConnPool::DB_DWORD, 4},
    {"unix_timestamp(`rtime`)", zDBConnPool::DB_DWORD, 4},
    {"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {"`gmName`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`userName`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`opFlag`", zDBConnPool::DB_WORD, 2},
    {"`chatFlag`", zDBConnPool::DB_WORD, 2},
    {nullptr, 0, 0},
};

// BroadCastRule; the layout of stBroadCastObject (360 bytes).
inline const dbCol noticeColumns[] = {
    {"`ZONE`", zDBConnPool::DB_DWORD, 4},
    {"`country`", zDBConnPool::DB_DWORD, 4},
    {"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {"`time`", zDBConnPool::DB_DWORD, 4},
    {"`interval`", zDBConnPool::DB_DWORD, 4},
    {"`start_time`", zDBConnPool::DB_DWORD, 4},
    {"`stop_time`", zDBConnPool::DB_DWORD, 4},
    {"`gm`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`id`", zDBConnPool::DB_DWORD, 4},
    {"`level`", zDBConnPool::DB_DWORD, 4},
    {"`optime`", zDBConnPool::DB_DWORD, 4},
    {"`rmer`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`rm_time`", zDBConnPool::DB_DWORD, 4},
    {nullptr, 0, 0},
};

// LOGKESTROSETNAME; the layout of stChgNameObject (366 bytes).
inline const dbCol changeNameColumns[] = {
    {"`ZONE`", zDBConnPool::DB_DWORD, 4},
    {"`charID`", zDBConnPool::DB_DWORD, 4},
    {"`time`", zDBConnPool::DB_DWORD, 4},
    {"`state`", zDBConnPool::DB_WORD, 2},
    {"`GM`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`cmd`", zDBConnPool::DB_STR, 64},
    {"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {nullptr, 0, 0},
};

// QUEUE; the layout of stQuestQueueObject (381 bytes).
inline const dbCol queueColumns[] = {
    {"`zone`", zDBConnPool::DB_DWORD, 4},
    {"`accid`", zDBConnPool::DB_DWORD, 4},
    {"`user_name`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`country_name`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`type`", zDBConnPool::DB_BYTE, 1},
    {"`message`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {"`gm_name`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`queue_id`", zDBConnPool::DB_DWORD, 4},
    {"`rec_time`", zDBConnPool::DB_DWORD, 4},
    {"`reply_time`", zDBConnPool::DB_DWORD, 4},
    {"`state`", zDBConnPool::DB_DWORD, 4},
    {"`group_id`", zDBConnPool::DB_DWORD, 4},
    {nullptr, 0, 0},
};

// chatinfo + month; the layout of stQuestChatInfoObject (329 bytes).
inline const dbCol queueChatColumns[] = {
    {"`queueID`", zDBConnPool::DB_DWORD, 4},
    {"`userName`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`gmName`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`content`", zDBConnPool::DB_STR, MAX_CHATINFO},
    {"`chatFlag`", zDBConnPool::DB_BYTE, 1},
    {"`chatTime`", zDBConnPool::DB_DWORD, 4},
    {nullptr, 0, 0},
};

// A blog-report table: every column the server reads and writes.
inline const dbCol spacePunishColumns[] = {
    {"`game`", zDBConnPool::DB_WORD, 2},
    {"`zone`", zDBConnPool::DB_WORD, 2},
    {"`id_form`", zDBConnPool::DB_DWORD, 4},
    {"`user_uid`", zDBConnPool::DB_DWORD, 4},
    {"`user_name`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`user_country`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`gm_name`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`player_uid`", zDBConnPool::DB_DWORD, 4},
    {"`player_name`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`player_country`", zDBConnPool::DB_STR, MAX_NAMESIZE},
    {"`punish_time`", zDBConnPool::DB_DWORD, 4},
    {"`deal_time`", zDBConnPool::DB_DWORD, 4},
    {"`type`", zDBConnPool::DB_BYTE, 1},
    {"`length`", zDBConnPool::DB_DWORD, 4},
    {"`is_deal`", zDBConnPool::DB_DWORD, 4},
    {"`punish_type`", zDBConnPool::DB_BYTE, 1},
    {"`report_time`", zDBConnPool::DB_DWORD, 4},
    {"`contents`", zDBConnPool::DB_BIN, MAX_PHOTO_LENGTH},
    {nullptr, 0, 0},
};

// The pool's escaping of text for use between single quotes (no quotes
// added) on the handle's connection; false when the pool cannot escape it.
inline bool escapeText(zDBConnPool* pool, connHandleID handle, std::string_view text, std::string& escaped) {
  escaped.clear();
  if (text.empty())
    return true;
  std::vector<char> buf(text.size() * 2 + 1, '\0');
  if (!pool->escapeString(handle, text.data(), buf.data(), static_cast<unsigned int>(text.size())))
    return false;
  escaped.assign(buf.data());
  return true;
}

// strftime of the local time of t ("" when it cannot be formatted).
inline std::string localTimeText(time_t t, const char* format) {
  struct tm tv;
  char text[32];
  if (!localtime_r(&t, &tv) || strftime(text, sizeof(text), format, &tv) == 0)
    return std::string();
  return text;
}

}  // namespace halvern
