// GM tool extended commands (cmd 129): login, zone list, rights, the server's
// own logs and their queries, notice ids, templates and settings, report
// subscriptions. Spoken between the GM client and the relay server only.
// Shared unchanged by the relay server, the client and the plug-in.
//
// Encoding and constructors as in KestroCommand.h. Paged replies are a 10-byte
// head (header and a DWORD count) followed by that many elements; a paged
// reply is built in place at the start of a send buffer that also holds its
// elements, reached through the accessor named after the element array.
// Plain data: any thread may build and read these.
#pragma once

#include "zNullCmd.h"
#include "zZoneCommand.h"

#pragma pack(push, 1)

namespace Cmd {
namespace KestroEx {

// Goes into the header's cmd byte; para then picks the structure within the family. The two
// numberings are separate, so the value 129 also occurs as a para (PARA_CHATTP_SETTING_KESTRO,
// written 129/129 below).
const BYTE CMD_KESTRO_EX = 129;

const BYTE PARA_DOMAIN_AUTH_KESTRO = 101;
const BYTE PARA_DOMAIN_AUTH_REPLY_KESTRO = 102;
const BYTE PARA_ZONELIST_KESTRO = 103;
const BYTE PARA_ZONELIST_REPLY_KESTRO = 104;
const BYTE PARA_RELOAD_PRIV = 105;
const BYTE PARA_RELOAD_PRIV_REPLY = 106;
const BYTE PARA_GROUPINFO_QUERY_KESTRO = 107;
const BYTE PARA_GROUPINFO_REPLY_KESTRO = 108;
const BYTE PARA_RECORD_SENSE_KESTRO = 111;
const BYTE PARA_RETURN_GMSRVTIME = 112;
const BYTE PARA_QUERY_SENSE_KESTRO = 113;
const BYTE PARA_REPLY_SENSE_KESTRO = 114;
const BYTE PARA_QUERY_PUNISH_KESTRO = 115;
const BYTE PARA_REPLY_PUNISH_KESTRO = 116;
const BYTE PARA_QUERY_BROADCAST_KESTRO = 117;
const BYTE PARA_REPLY_BROADCAST_KESTRO = 118;
const BYTE PARA_QUERY_BROADCAST_MAXID_KESTRO = 119;
const BYTE PARA_REPLY_BROADCAST_MAXID_KESTRO = 120;
const BYTE PARA_QUERY_TEMPLATE_SETTING_KESTRO = 121;
const BYTE PARA_REPLY_CHATSETTING_KESTRO = 122;
const BYTE PARA_REPLY_SENSESETTING_KESTRO = 123;
const BYTE PARA_REPLY_CHATTEMPLATE_KESTRO = 124;
const BYTE PARA_REPLY_PUNISHTEMPLATE_KESTRO = 125;
const BYTE PARA_REPLY_BOSSKEY_KESTRO = 126;
const BYTE PARA_REMOVE_BROADCAST_KESTRO = 127;  // retired
// Neither this para nor 127 has a structure in this header, so nothing here fixes the layout of a
// message that carries one of them.
const BYTE PARA_REMOVERELPY_BROADCAST_KESTRO = 128;
const BYTE PARA_CHATTP_SETTING_KESTRO = 129;
const BYTE PARA_CHATTP_SETTING_REPLY_KESTRO = 130;
const BYTE PARA_SENSE_SETTING_KESTRO = 131;
const BYTE PARA_SENSE_SETTING_REPLY_KESTRO = 132;
const BYTE PARA_BOSSKEY_SETTING_KESTRO = 133;
const BYTE PARA_BOSSKEY_SETTING_REPLY_KESTRO = 134;
const BYTE PARA_BOSSKEY_REMOVE_KESTRO = 135;
const BYTE PARA_PUNISHTP_SETTING_KESTRO = 137;
const BYTE PARA_PUNISHTP_SETTING_REPLY_KESTRO = 138;
const BYTE PARA_CHATMSG_SETTING_KESTRO = 139;
const BYTE PARA_CHATMSG_SETTING_REPLY_KESTRO = 140;
const BYTE PARA_CHANNEL_QUERY_KESTRO = 141;
const BYTE PARA_CHANNEL_REPLY_KESTRO = 142;
const BYTE PARA_BROADCASTTP_SETTING_KESTRO = 143;
const BYTE PARA_BROADCASTTP_SETTING_REPLY_KESTRO = 144;
const BYTE PARA_REPLY_BROADCASTTP_KESTRO = 145;
const BYTE PARA_QUERY_CHANGENAME_KESTRO = 146;
const BYTE PARA_REPLY_CHANGENAME_KESTRO = 147;
const BYTE PARA_LOAD_GMATTR = 148;
const BYTE PARA_GMATTR_RETURN = 149;
// Spelled PARR_, unlike its neighbours; the declaration of t_Query_GuideLog uses this spelling, so
// a rename has to change both places.
const BYTE PARR_QUERY_GUIDELOG_GM = 150;
const BYTE PARA_REPLY_GUIDELOG_GM = 151;
const BYTE PARA_REPLY_BATCHRPY_SETTING_KESTRO = 152;
// The one template-text save without a result para of its own: 137, 139 and 143 are each followed
// by their result's number, while 152 carries the stored text, not the outcome of a save.
const BYTE PARA_BATCHRPY_SETTING_KESTRO = 153;
const BYTE PARA_MONITORREPORT_KESTRO = 154;
const BYTE PARA_REQUEST_RDATA_KESTRO = 155;
const BYTE PARA_REMOVE_RDATA_KESTRO = 156;
const BYTE PARA_QUERY_RPUNISH_KESTRO = 157;
const BYTE PARA_REPLY_RPUNISH_KESTRO = 158;
const BYTE PARA_QUERY_SPACE_PUNISH_KESTRO = 159;
const BYTE PARA_REPLY_QUERY_SPACE_PUNISH_KESTRO = 160;

// Paras 107 (GM groups), 119 (block of notice ids) and 141 (chat channels)
// are header-only queries.

// ---- Login, zone list, rights ----

// 129/101, 72 bytes. The GM's login; passwd is never written to a log.
struct t_Damain_Auth_Kestro : t_NullCmd {
  char userName[MAX_NAMESIZE];
  char passwd[MAX_NAMESIZE];
  WORD gametype;

  // The base constructor has already written cmd and para, so zeroing starts behind the 6-byte
  // header; starting at 0 would wipe them. Clearing the rest keeps leftover memory out of unused
  // text bytes when the whole structure is sent. The other commands with fields follow the same
  // pattern.
  t_Damain_Auth_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_DOMAIN_AUTH_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 129/102, 1067 bytes. ret: 1 success, 0 password refused, 2 no such GM,
// 3 already logged in; uid, gmName and privlist only when ret is 1.
struct t_Damain_AuthReply_Kestro : t_NullCmd {
  // The 0 of a fresh reply already means password refused, so a successful login has to set 1
  // explicitly.
  BYTE ret;
  // The single ret byte puts this field at offset 7, unaligned. Read and write it as a member, or
  // copy its bytes; a plain DWORD pointer to it loses the packing information and may fault or
  // misread on some processors.
  DWORD uid;
  char gmName[MAX_NAMESIZE];
  char privlist[1024];

  t_Damain_AuthReply_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_DOMAIN_AUTH_REPLY_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// 129/112, 10 bytes. The relay server's clock, sent after a successful login.
struct t_Return_GMSrvTime : t_NullCmd {
  DWORD realtime;

  t_Return_GMSrvTime() : t_NullCmd(CMD_KESTRO_EX, PARA_RETURN_GMSRVTIME) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 129/103, 8 bytes.
struct t_ZoneList_Kestro : t_NullCmd {
  WORD game;

  t_ZoneList_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_ZONELIST_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// Element, 144 bytes.
struct stZoneObject {
  GameZone_t zone;
  DWORD zoneType;
  char name[MAX_NAMESIZE];
  WORD type;
  char desc[100];
  WORD isUse;

  // Elements have no header, so zeroing starts at byte 0. This runs only for objects that are
  // really constructed: zone_array() merely casts buffer memory, so whoever fills a reply in place
  // must clear or assign each element as a whole.
  stZoneObject() { zeroFrom(this, 0); }
};

// 129/104, 8 bytes + 144 per zone; size is one byte (at most 255 zones).
struct t_ZoneList_Reply_Kestro : t_NullCmd {
  BYTE ret;
  // Cap the number of zones before storing it, because a larger count is cut to its low byte: 300
  // zones would be stored as 44, and the receiver would look for 44 elements.
  BYTE size;

  t_ZoneList_Reply_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_ZONELIST_REPLY_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
  // this + 1 is the first byte behind the 8-byte head, so zone i starts at 8 + 144 * i. The
  // accessor checks no bounds; the buffer must be large enough for the elements the caller
  // touches.
  stZoneObject* zone_array() { return reinterpret_cast<stZoneObject*>(this + 1); }
  const stZoneObject* zone_array() const { return reinterpret_cast<const stZoneObject*>(this + 1); }
  // Takes a DWORD, so it can size a buffer before the head is filled, and it does not enforce the
  // one-byte limit of size. The largest count that size can hold gives 8 + 255 * 144 = 36728
  // bytes.
  static unsigned int sizeFor(DWORD n) { return sizeof(t_ZoneList_Reply_Kestro) + n * sizeof(stZoneObject); }
  // Valid only once size is set: on a fresh reply it returns 8, the head alone. It trusts the
  // stored byte, so on the receiving side compare the result with the length that arrived before
  // walking the zones.
  unsigned int cmdSize() const { return sizeFor(size); }
};

// 129/105, 42 bytes.
struct t_Reload_Priv : t_NullCmd {
  DWORD uid;
  char gmName[MAX_NAMESIZE];

  t_Reload_Priv() : t_NullCmd(CMD_KESTRO_EX, PARA_RELOAD_PRIV) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 129/106, 1066 bytes.
struct t_ReloadPriv_Reply_Kestro : t_NullCmd {
  DWORD uid;
  char gmName[MAX_NAMESIZE];
  // Starts at offset 42, one byte earlier than privlist in the login reply (43), which has a ret
  // byte in front. Code that handles both must go through the member and not through a shared
  // offset.
  char privlist[1024];

  t_ReloadPriv_Reply_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_RELOAD_PRIV_REPLY) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// Element, 36 bytes.
struct stGroupInfo {
  DWORD id;
  char name[MAX_NAMESIZE];

  stGroupInfo() { zeroFrom(this, 0); }
};

// 129/108, 10 bytes + 36 per group.
struct t_GroupInfo_Reply_Kestro : t_NullCmd {
  // Counts elements, not bytes. Set it to the number of elements really written, since cmdSize()
  // derives the length to send from it.
  DWORD size;

  t_GroupInfo_Reply_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_GROUPINFO_REPLY_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
  // These four members match what KESTRO_PAGED_REPLY generates further down; the macro is defined
  // after this structure, so it is written out by hand. A change to the paging scheme has to be
  // made in both places.
  stGroupInfo* groupInfo() { return reinterpret_cast<stGroupInfo*>(this + 1); }
  const stGroupInfo* groupInfo() const { return reinterpret_cast<const stGroupInfo*>(this + 1); }
  // The result is 32 bits wide, so a huge n wraps: 119304648 groups give 42 instead of more than 4
  // billion. For a received head, first check that size is at most (length - 10) / 36, and only
  // then rely on cmdSize().
  static unsigned int sizeFor(DWORD n) { return sizeof(t_GroupInfo_Reply_Kestro) + n * sizeof(stGroupInfo); }
  unsigned int cmdSize() const { return sizeFor(size); }
};

// ---- Sensitive words ----

// 129/111, 411 bytes. A sensitive-word hit; no answer.
struct t_Sense_Record_Kestro : t_NullCmd {
  char gm[MAX_NAMESIZE];
  char username[MAX_NAMESIZE];
  char servername[MAX_NAMESIZE];
  // 20 bytes wide, unlike the name fields around it, so copies need this field's own sizeof. A
  // copy bounded by MAX_NAMESIZE would run 12 bytes into country.
  char channel[20];
  char country[MAX_NAMESIZE];
  char content[MAX_CHATINFO];
  // Follows content directly here, whereas stSenseObject has a time between the two. The 404 bytes
  // from gm to the end of content are laid out alike in both, but type has to be copied on its
  // own.
  BYTE type;

  t_Sense_Record_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_RECORD_SENSE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// The log queries, 270 bytes each: a time range and the structured filter in
// condition (items split by 0x1E, field/operator/value split by 0x1F).
#define KESTRO_LOG_QUERY(NAME, PARA)                                           \
  struct NAME : t_NullCmd {                                                   \
    DWORD startTime;                                                          \
    DWORD endTime;                                                            \
    char condition[MAX_CHATINFO];                                             \
    NAME() : t_NullCmd(CMD_KESTRO_EX, PARA) { zeroFrom(this, sizeof(t_NullCmd)); } \
  }

// Each use declares a separate type with the same layout: startTime at 6, endTime at 10, condition
// at 14, end at 270. The type fixes the para, so a query cannot be built with another query's
// number. Separators count towards the 256 bytes of condition: three items need 2 item and 6 inner
// separators, which leaves 248 bytes for the text itself.
KESTRO_LOG_QUERY(t_Sense_Query_Kestro, PARA_QUERY_SENSE_KESTRO);               // 129/113
KESTRO_LOG_QUERY(t_Punish_Query_Kestro, PARA_QUERY_PUNISH_KESTRO);             // 129/115
KESTRO_LOG_QUERY(t_BroadCast_Query_Kestro, PARA_QUERY_BROADCAST_KESTRO);       // 129/117
KESTRO_LOG_QUERY(t_ChangeName_Query_Kestro, PARA_QUERY_CHANGENAME_KESTRO);     // 129/146
// Answered by t_Reply_GuideLog (129/151). Both names put Query or Reply first, unlike the other
// log queries, which matters when searching for pairs by name.
KESTRO_LOG_QUERY(t_Query_GuideLog, PARR_QUERY_GUIDELOG_GM);                    // 129/150
KESTRO_LOG_QUERY(t_ReportPunish_Query_Kestro, PARA_QUERY_RPUNISH_KESTRO);      // 129/157
// Its reply, 129/160, has rows of unequal size, so code written for the fixed-size pages of the
// other log queries cannot read it.
KESTRO_LOG_QUERY(t_SpacePunish_Query_Kestro, PARA_QUERY_SPACE_PUNISH_KESTRO);  // 129/159

#undef KESTRO_LOG_QUERY

// A paged reply: header, DWORD count `size`, then `size` elements of ELEM,
// reached through ARRAY().
#define KESTRO_PAGED_REPLY(NAME, PARA, ELEM, ARRAY)                                                   \
  struct NAME : t_NullCmd {                                                                          \
    DWORD size;                                                                                      \
    NAME() : t_NullCmd(CMD_KESTRO_EX, PARA) { zeroFrom(this, sizeof(t_NullCmd)); }                   \
    ELEM* ARRAY() { return reinterpret_cast<ELEM*>(this + 1); }                                      \
    const ELEM* ARRAY() const { return reinterpret_cast<const ELEM*>(this + 1); }                    \
    static unsigned int sizeFor(DWORD n) { return static_cast<unsigned int>(sizeof(NAME) + n * sizeof(ELEM)); } \
    unsigned int cmdSize() const { return sizeFor(size); }                                           \
  }

// Element, 409 bytes.
struct stSenseObject {
  char gm[MAX_NAMESIZE];
  char username[MAX_NAMESIZE];
  char servername[MAX_NAMESIZE];
  char channel[20];
  char country[MAX_NAMESIZE];
  char content[MAX_CHATINFO];
  // Present in the stored row but not in the hit report 129/111, so whoever turns a report into a
  // row has to supply the time separately.
  DWORD time;
  BYTE type;

  stSenseObject() { zeroFrom(this, 0); }
};

// 129/114, 10 bytes + 409 per row.
KESTRO_PAGED_REPLY(t_Sense_Reply_Kestro, PARA_REPLY_SENSE_KESTRO, stSenseObject, sense_array);

// ---- Punishments ----

// Element, 526 bytes.
struct stPunishObject {
  char userName[MAX_NAMESIZE];
  char country[MAX_NAMESIZE];
  char server[MAX_NAMESIZE];
  char GM[MAX_NAMESIZE];
  char reason[128];
  // Two bytes wide after 256 bytes of text, so startTime falls on offset 258 and the fields behind
  // it are unaligned as well; they stay readable through the packed members.
  WORD operation;
  DWORD startTime;
  // Unsigned here, while t_Punish_Kestro::delay is a signed int. The bits are the same, but -1
  // there reads as 4294967295 here, so convert back to int before comparing or printing a value
  // that may be negative.
  DWORD delay;
  DWORD chatTime;
  char chatContent[MAX_CHATINFO];

  stPunishObject() { zeroFrom(this, 0); }
};

// 129/116, 10 bytes + 526 per row.
KESTRO_PAGED_REPLY(t_Punish_Reply_Kestro, PARA_REPLY_PUNISH_KESTRO, stPunishObject, punish_array);

// ---- Notices ----

// Element, 360 bytes. send_time is the rule's start time.
struct stBroadCastObject {
  GameZone_t zone;
  DWORD country;
  char content[MAX_CHATINFO];
  DWORD time;
  DWORD interval;
  DWORD send_time;
  DWORD stop_time;
  char gm[MAX_NAMESIZE];
  DWORD id;
  // 0 is a real kind, e_importBroadCast, and also what the constructor leaves, so a row whose
  // level was never set looks like an important notice. The values are not consecutive (0, 1, 10,
  // 11, 12) and do not suit indexing a table.
  DWORD level;   // Cmd::Kestro::BroadcastType
  DWORD optime;  // times sent so far
  char rmer[MAX_NAMESIZE];
  DWORD rm_time;

  stBroadCastObject() { zeroFrom(this, 0); }
};

// 129/118, 10 bytes + 360 per row.
KESTRO_PAGED_REPLY(t_Broadcast_Reply_Kestro, PARA_REPLY_BROADCAST_KESTRO, stBroadCastObject, broadcast_array);

// 129/119, header only. Asks for a block of notice ids.
struct t_BroadCastMaxID_Query_Kestro : t_NullCmd {
  // The body is empty because nothing follows the header: the base constructor has already set
  // everything, and the command stays 6 bytes long.
  t_BroadCastMaxID_Query_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_QUERY_BROADCAST_MAXID_KESTRO) {}
};

// 129/120, 14 bytes. beginID 0: no block could be reserved. endID included.
struct t_BroadCastMaxID_Reply_Kestro : t_NullCmd {
  // Test this against 0 before computing with the range. A fresh reply holds 0 in both fields and
  // so already reads as a failure, whereas the count formula endID - beginID + 1 would yield 1 for
  // it.
  DWORD beginID;
  // The last id that may be used, so a block from 1001 to 1100 holds 1100 - 1001 + 1 = 100 ids. A
  // loop has to include this value.
  DWORD endID;

  t_BroadCastMaxID_Reply_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_REPLY_BROADCAST_MAXID_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// ---- Templates and settings ----

// 129/121, 10 bytes.
struct t_TemplateSetting_Query_Kestro : t_NullCmd {
  DWORD uid;

  t_TemplateSetting_Query_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_QUERY_TEMPLATE_SETTING_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// Chat colours of one channel, 22 bytes: 129/122 (reply) and 129/129 (save).
#define KESTRO_CHAT_SETTING(NAME, PARA)                                          \
  struct NAME : t_NullCmd {                                                     \
    DWORD uid;                                                                  \
    DWORD channelID;                                                            \
    DWORD frontColor;                                                           \
    DWORD backColor;                                                            \
    NAME() : t_NullCmd(CMD_KESTRO_EX, PARA) { zeroFrom(this, sizeof(t_NullCmd)); } \
  }

// Carries exactly one channel, so the colours of several channels take several commands. Fields
// sit at 6, 10, 14 and 18 in both the reply and the save; only para tells the two apart on the
// wire.
KESTRO_CHAT_SETTING(t_ChatSetting_Reply_Kestro, PARA_REPLY_CHATSETTING_KESTRO);  // 129/122
KESTRO_CHAT_SETTING(t_CHATTP_Setting_Kestro, PARA_CHATTP_SETTING_KESTRO);        // 129/129

#undef KESTRO_CHAT_SETTING

// 129/123, 4108 bytes.
struct t_SenseSetting_Reply_Kestro : t_NullCmd {
  DWORD uid;
  char content[4096];
  // Lies behind the whole 4096-byte text, at 10 + 4096 = 4106, however short the text is. The text
  // therefore cannot be sent cut to its real length: the command is always 4108 bytes.
  WORD type;

  t_SenseSetting_Reply_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_REPLY_SENSESETTING_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// 129/131, 4108 bytes.
struct t_Sense_Setting_Kestro : t_NullCmd {
  DWORD uid;
  // Same position and width as content in t_SenseSetting_Reply_Kestro under another name, so a
  // saved list fits the reply byte for byte. Widening one field without the other would break
  // that.
  char sensewords[4096];
  WORD type;

  t_Sense_Setting_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_SENSE_SETTING_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// Template texts, 4106 bytes: the GM's uid and a 4096-byte text, named
// `content` in the replies (S->GM) and `context` in the saves (GM->S).
#define KESTRO_TEMPLATE_TEXT(NAME, PARA, TEXT)                                   \
  struct NAME : t_NullCmd {                                                     \
    DWORD uid;                                                                  \
    char TEXT[4096];                                                    \
    NAME() : t_NullCmd(CMD_KESTRO_EX, PARA) { zeroFrom(this, sizeof(t_NullCmd)); } \
  }

// The text fills bytes 10 to 4105; with a terminating zero it can hold 4095 bytes. GBK characters
// may take two bytes, so a text shortened to fit has to be cut between characters, or the last one
// is left in half.
KESTRO_TEMPLATE_TEXT(t_ChatTemplate_Reply_Kestro, PARA_REPLY_CHATTEMPLATE_KESTRO, content);            // 129/124
KESTRO_TEMPLATE_TEXT(t_PunishTemplate_Reply_Kestro, PARA_REPLY_PUNISHTEMPLATE_KESTRO, content);        // 129/125
KESTRO_TEMPLATE_TEXT(t_BroadCastTP_Reply_Kestro, PARA_REPLY_BROADCASTTP_KESTRO, content);              // 129/145
KESTRO_TEMPLATE_TEXT(t_BatchRpyTplSetting_Reply_Kestro, PARA_REPLY_BATCHRPY_SETTING_KESTRO, content);  // 129/152
// From here on the text member is called context, so code that moves a saved template into its
// reply reads save.context and writes reply.content. Both are 4096 bytes, so nothing is cut on the
// way.
KESTRO_TEMPLATE_TEXT(t_PunishTP_Setting_Kestro, PARA_PUNISHTP_SETTING_KESTRO, context);                // 129/137
KESTRO_TEMPLATE_TEXT(t_ChatMsg_Setting_Kestro, PARA_CHATMSG_SETTING_KESTRO, context);                  // 129/139
KESTRO_TEMPLATE_TEXT(t_BroadCastTP_Setting_Kestro, PARA_BROADCASTTP_SETTING_KESTRO, context);          // 129/143
KESTRO_TEMPLATE_TEXT(t_BatchRpyTpl_Setting_Kestro, PARA_BATCHRPY_SETTING_KESTRO, context);             // 129/153

#undef KESTRO_TEMPLATE_TEXT

// Element, 396 bytes. A punishment hot key.
struct stBosskey {
  DWORD uid;
  DWORD delay;
  DWORD type;
  char bosskey[128];
  // 256 bytes, twice the width of reason in t_Punish_Kestro and stPunishObject (128). Moving a hot
  // key's reason into a punishment must be bounded by the smaller field, and a long reason loses
  // its tail.
  char reason[MAX_CHATINFO];

  stBosskey() { zeroFrom(this, 0); }
};

// 129/126, 10 bytes + 396 per key.
KESTRO_PAGED_REPLY(t_BossKey_Reply_Kestro, PARA_REPLY_BOSSKEY_KESTRO, stBosskey, bkarray);

// 129/133, 402 bytes.
struct t_BossKey_Setting_Kestro : t_NullCmd {
  // The fields behind the header repeat stBosskey in the same order and widths: 6 + 396 = 402
  // bytes. Keep the two in step when either changes; otherwise a saved key no longer matches the
  // element sent back in 129/126.
  DWORD uid;
  DWORD delay;
  DWORD type;
  char bosskey[128];
  char reason[MAX_CHATINFO];

  t_BossKey_Setting_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_BOSSKEY_SETTING_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 129/135, 138 bytes. No answer.
struct t_BossKey_Remove_Kestro : t_NullCmd {
  DWORD uid;
  // Together with uid this is all the command says about which key to remove; it has the same
  // 128-byte width as in stBosskey, so a full-width key text can be compared without being cut.
  char bosskey[128];

  t_BossKey_Remove_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_BOSSKEY_REMOVE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 129/130, 11 bytes.
struct t_CHATTP_Setting_Reply_Kestro : t_NullCmd {
  BYTE ret;
  // Names the channel whose save is being answered, which the 7-byte save results below cannot do.
  // With one ret byte in front it lies unaligned at offset 7.
  DWORD channelID;

  t_CHATTP_Setting_Reply_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_CHATTP_SETTING_REPLY_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// Save results, 7 bytes: the header and a result byte.
#define KESTRO_SAVE_RESULT(NAME, PARA)                                           \
  struct NAME : t_NullCmd {                                                     \
    BYTE ret;                                                                   \
    NAME() : t_NullCmd(CMD_KESTRO_EX, PARA) { zeroFrom(this, sizeof(t_NullCmd)); } \
  }

// Besides the header there is only ret, so para alone tells which kind of save is answered. The
// constructor leaves ret at 0; set it explicitly for either outcome.
KESTRO_SAVE_RESULT(t_Sense_Setting_Reply_Kestro, PARA_SENSE_SETTING_REPLY_KESTRO);              // 129/132
KESTRO_SAVE_RESULT(t_BossKey_Setting_Reply_Kestro, PARA_BOSSKEY_SETTING_REPLY_KESTRO);          // 129/134
KESTRO_SAVE_RESULT(t_PunishTP_Setting_Reply_Kestro, PARA_PUNISHTP_SETTING_REPLY_KESTRO);        // 129/138
KESTRO_SAVE_RESULT(t_ChatMsg_Setting_Reply_Kestro, PARA_CHATMSG_SETTING_REPLY_KESTRO);          // 129/140
KESTRO_SAVE_RESULT(t_BroadCastTP_Setting_Reply_Kestro, PARA_BROADCASTTP_SETTING_REPLY_KESTRO);  // 129/144

#undef KESTRO_SAVE_RESULT

// ---- Chat channels ----

// 129/141, header only.
struct t_Channel_Query_Kestro : t_NullCmd {
  t_Channel_Query_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_CHANNEL_QUERY_KESTRO) {}
};

// Element, 36 bytes.
struct stChannel {
  DWORD id;
  char name[MAX_NAMESIZE];

  stChannel() { zeroFrom(this, 0); }
};

// 129/142, 10 bytes + 36 per channel.
KESTRO_PAGED_REPLY(t_Channel_Reply_Kestro, PARA_CHANNEL_REPLY_KESTRO, stChannel, channel);

// ---- Name changes ----

// Element, 366 bytes.
struct stChgNameObject {
  GameZone_t zone;
  DWORD charID;
  DWORD time;
  WORD state;
  char GM[MAX_NAMESIZE];
  // Holds 64 bytes, against 32 for cmd in t_Log_Kestro, so a name copied from there fits. This
  // element has no command header, so here the name hides nothing and can be used directly.
  char cmd[64];
  char content[MAX_CHATINFO];

  stChgNameObject() { zeroFrom(this, 0); }
};

// 129/147, 10 bytes + 366 per row.
KESTRO_PAGED_REPLY(t_ChangeName_Reply_Kestro, PARA_REPLY_CHANGENAME_KESTRO, stChgNameObject, chgName_array);

// ---- Attributes ----

// 129/148, 42 bytes.
struct t_Load_Attr_Gm : t_NullCmd {
  DWORD uid;
  char gmName[MAX_NAMESIZE];

  t_Load_Attr_Gm() : t_NullCmd(CMD_KESTRO_EX, PARA_LOAD_GMATTR) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 129/149, 4134 bytes. The GM's attributes as an XML text.
struct t_Return_Attr_Gm : t_NullCmd {
  // The answer repeats the name but not the uid of the request 129/148, so a receiver that wants
  // to match the two has to compare names, bounded by the field width.
  char gmName[MAX_NAMESIZE];
  char content[4096];

  t_Return_Attr_Gm() : t_NullCmd(CMD_KESTRO_EX, PARA_GMATTR_RETURN) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// ---- Guide log ----

// Element, 340 bytes.
struct stGuideLog {
  GameZone_t zone;
  DWORD country;
  DWORD mapID;
  // Sits between mapID and content, where t_Guide_Kestro has nothing. Copying a guide message into
  // a row therefore takes two runs: 12 bytes up to mapID, then 320 bytes from content to userName.
  DWORD rtime;
  char content[MAX_CHATINFO];
  char gmName[MAX_NAMESIZE];
  char userName[MAX_NAMESIZE];
  WORD opFlag;
  WORD chatFlag;

  stGuideLog() { zeroFrom(this, 0); }
};

// 129/151, 10 bytes + 340 per row.
KESTRO_PAGED_REPLY(t_Reply_GuideLog, PARA_REPLY_GUIDELOG_GM, stGuideLog, guide_array);

// ---- Report subscriptions and report logs ----

// 129/154, 39 bytes. flag non-zero: monitor player reports; 0: stop.
struct t_MonitorReport_Kestro : t_NullCmd {
  // A fresh command holds 0 and so asks to stop; starting the reports needs a non-zero value set
  // explicitly. The byte also moves gmName to offset 7, unlike in 129/155 and 129/156, where it is
  // at 10.
  BYTE flag;
  char gmName[MAX_NAMESIZE];

  t_MonitorReport_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_MONITORREPORT_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 129/155, 42 bytes. Adds a report zone.
struct t_GmReqReportData_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];

  t_GmReqReportData_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_REQUEST_RDATA_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 129/156, 42 bytes. Removes a report zone.
struct t_GmRmReportData_Kestro : t_NullCmd {
  // Byte for byte the same layout as t_GmReqReportData_Kestro; only para separates adding from
  // removing, so choosing the wrong type reverses the effect. Each command names a single zone
  // value.
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];

  t_GmRmReportData_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_REMOVE_RDATA_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// Element, 563 bytes.
struct stReportPunishObject {
  char userName[MAX_NAMESIZE];
  char country[MAX_NAMESIZE];
  char server[MAX_NAMESIZE];
  char GM[MAX_NAMESIZE];
  char reason[128];
  WORD operation;
  DWORD startTime;
  DWORD delay;
  DWORD chatTime;
  char chatContent[MAX_CHATINFO];
  // The fields before this one repeat stPunishObject exactly, 526 bytes; the report's own fields
  // start here. A field added to the common part of one structure has to be added to the other if
  // the two are to stay alike.
  char informer[MAX_NAMESIZE];
  DWORD informTime;
  BYTE punished;

  stReportPunishObject() { zeroFrom(this, 0); }
};

// 129/158, 10 bytes + 563 per row.
KESTRO_PAGED_REPLY(t_ReportPunish_Reply_Kestro, PARA_REPLY_RPUNISH_KESTRO, stReportPunishObject, punish_array);

// Element, 199 bytes + dwSize: each is followed directly by its own dwSize
// bytes of cData(), and the next element starts after them.
struct stSpacePunishQueryReplyObeject {
  GameZone_t zone;
  DWORD dwUserUID;
  // The names in this element are 33 bytes wide, not MAX_NAMESIZE (32), so bound them by their own
  // sizeof. From zone to dwTime the layout equals that of t_ReportBlog_Kestro behind its header, a
  // run of 153 bytes.
  char cUserName[33];
  char cUserCountry[33];
  DWORD dwPlayerID;
  char cPlayerName[33];
  char cPlayerCountry[33];
  BYTE byType;
  // Both views share the same four bytes, so writing one overwrites the other. In little-endian
  // order the date 2024-03-15 is stored as E8 07 03 0F and reads as dwForumID 251856872.
  union {
    // A struct without a name inside a union is a compiler extension in C++, accepted by g++; it
    // lets year, month and day be used as direct members of the element.
    struct {
      WORD year;
      BYTE month;
      BYTE day;
    };
    DWORD dwForumID;
  };
  DWORD dwTime;
  char cGMName[33];
  BYTE byPunishType;
  DWORD dwDealTime;
  DWORD dwPunishDealy;
  // Must equal the number of bytes written at cData(), because objSize() uses it to find the next
  // element. With 0 the next element starts directly after these 199 bytes.
  DWORD dwSize;

  // Clears only the 199 fixed bytes. The data behind them is not part of the object and has to be
  // written by whoever builds the row.
  stSpacePunishQueryReplyObeject() { zeroFrom(this, 0); }
  // Points just past the fixed part. Exactly dwSize bytes there belong to this element; no
  // terminating zero is implied, and the byte after them may already be the next element.
  char* cData() { return reinterpret_cast<char*>(this + 1); }
  const char* cData() const { return reinterpret_cast<const char*>(this + 1); }
  // This element with its data.
  unsigned int objSize() const { return sizeof(stSpacePunishQueryReplyObeject) + dwSize; }
};

// 129/160, 10 bytes + (199 + dwSize) per row. Elements are of unequal size:
// walk them with objSize(), bounded by the received length.
struct t_SpacePunish_Query_Reply_Kestro : t_NullCmd {
  // Number of rows, which does not give the length, so there is no sizeFor() here: the sender adds
  // up objSize() over the rows. With data sizes 100 and 0 the rows start at 10 and 309, and the
  // command ends at 508.
  DWORD size;

  t_SpacePunish_Query_Reply_Kestro() : t_NullCmd(CMD_KESTRO_EX, PARA_REPLY_QUERY_SPACE_PUNISH_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
  // The first element.
  stSpacePunishQueryReplyObeject* array() { return reinterpret_cast<stSpacePunishQueryReplyObeject*>(this + 1); }
  // Do not index the result: array()[1] would land at offset 209, inside the first row's data if
  // it has any. Step by objSize() in bytes, checking first that 199 bytes remain and then that
  // dwSize more do.
  const stSpacePunishQueryReplyObeject* array() const {
    return reinterpret_cast<const stSpacePunishQueryReplyObeject*>(this + 1);
  }
};

#undef KESTRO_PAGED_REPLY

}  // namespace KestroEx
}  // namespace Cmd

#pragma pack(pop)

// Sizes, and offsets of the fields that follow odd-sized or variable fields
// (see KestroCommand.h for the offsetof note).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace Cmd {
namespace KestroEx {
// The expected sizes are literal numbers and not sums of sizeof, so a changed constant such as
// MAX_NAMESIZE, or lost packing, stops the build instead of silently changing the wire format. The
// text names the cmd/para concerned.
static_assert(sizeof(t_Damain_Auth_Kestro) == 72, "129/101");
// Offsets are checked as well because a total size alone would not notice two fields changing
// places. Here 6 + 1 = 7, 7 + 4 = 11 and 11 + 32 = 43; without packing, uid would move to 8.
static_assert(sizeof(t_Damain_AuthReply_Kestro) == 1067 && offsetof(t_Damain_AuthReply_Kestro, uid) == 7 &&
                  offsetof(t_Damain_AuthReply_Kestro, gmName) == 11 &&
                  offsetof(t_Damain_AuthReply_Kestro, privlist) == 43,
              "129/102");
static_assert(sizeof(t_Return_GMSrvTime) == 10, "129/112");
static_assert(sizeof(t_ZoneList_Kestro) == 8, "129/103");
static_assert(sizeof(stZoneObject) == 144 && offsetof(stZoneObject, desc) == 42 && offsetof(stZoneObject, isUse) == 142,
              "stZoneObject");
static_assert(sizeof(t_ZoneList_Reply_Kestro) == 8 && offsetof(t_ZoneList_Reply_Kestro, size) == 7, "129/104");
static_assert(sizeof(t_Reload_Priv) == 42, "129/105");
static_assert(sizeof(t_ReloadPriv_Reply_Kestro) == 1066, "129/106");
static_assert(sizeof(stGroupInfo) == 36 && sizeof(t_GroupInfo_Reply_Kestro) == 10, "129/108");
static_assert(sizeof(t_Sense_Record_Kestro) == 411 && offsetof(t_Sense_Record_Kestro, country) == 122 &&
                  offsetof(t_Sense_Record_Kestro, type) == 410,
              "129/111");
// All seven come from one macro, so an edit to it either keeps them all at 6 + 4 + 4 + 256 = 270
// or fails here.
static_assert(sizeof(t_Sense_Query_Kestro) == 270 && sizeof(t_Punish_Query_Kestro) == 270 &&
                  sizeof(t_BroadCast_Query_Kestro) == 270 && sizeof(t_ChangeName_Query_Kestro) == 270 &&
                  sizeof(t_Query_GuideLog) == 270 && sizeof(t_ReportPunish_Query_Kestro) == 270 &&
                  sizeof(t_SpacePunish_Query_Kestro) == 270,
              "log queries");
static_assert(sizeof(stSenseObject) == 409 && offsetof(stSenseObject, country) == 116 &&
                  offsetof(stSenseObject, time) == 404 && offsetof(stSenseObject, type) == 408,
              "stSenseObject");
static_assert(sizeof(t_Sense_Reply_Kestro) == 10, "129/114");
static_assert(sizeof(stPunishObject) == 526 && offsetof(stPunishObject, startTime) == 258 &&
                  offsetof(stPunishObject, chatContent) == 270,
              "stPunishObject");
static_assert(sizeof(t_Punish_Reply_Kestro) == 10, "129/116");
static_assert(sizeof(stBroadCastObject) == 360 && offsetof(stBroadCastObject, rm_time) == 356, "stBroadCastObject");
static_assert(sizeof(t_Broadcast_Reply_Kestro) == 10, "129/118");
static_assert(sizeof(t_BroadCastMaxID_Query_Kestro) == 6 && sizeof(t_BroadCastMaxID_Reply_Kestro) == 14, "129/119-120");
static_assert(sizeof(t_TemplateSetting_Query_Kestro) == 10, "129/121");
static_assert(sizeof(t_ChatSetting_Reply_Kestro) == 22 && sizeof(t_CHATTP_Setting_Kestro) == 22, "129/122, 129/129");
static_assert(sizeof(t_SenseSetting_Reply_Kestro) == 4108 && offsetof(t_SenseSetting_Reply_Kestro, type) == 4106,
              "129/123");
static_assert(sizeof(t_Sense_Setting_Kestro) == 4108 && offsetof(t_Sense_Setting_Kestro, type) == 4106, "129/131");
static_assert(sizeof(t_ChatTemplate_Reply_Kestro) == 4106 && sizeof(t_PunishTemplate_Reply_Kestro) == 4106 &&
                  sizeof(t_BroadCastTP_Reply_Kestro) == 4106 && sizeof(t_BatchRpyTplSetting_Reply_Kestro) == 4106 &&
                  sizeof(t_PunishTP_Setting_Kestro) == 4106 && sizeof(t_ChatMsg_Setting_Kestro) == 4106 &&
                  sizeof(t_BroadCastTP_Setting_Kestro) == 4106 && sizeof(t_BatchRpyTpl_Setting_Kestro) == 4106,
              "template texts");
static_assert(sizeof(stBosskey) == 396 && sizeof(t_BossKey_Reply_Kestro) == 10, "129/126");
static_assert(sizeof(t_BossKey_Setting_Kestro) == 402 && sizeof(t_BossKey_Remove_Kestro) == 138, "129/133, 129/135");
static_assert(sizeof(t_CHATTP_Setting_Reply_Kestro) == 11 && offsetof(t_CHATTP_Setting_Reply_Kestro, channelID) == 7,
              "129/130");
static_assert(sizeof(t_Sense_Setting_Reply_Kestro) == 7 && sizeof(t_BossKey_Setting_Reply_Kestro) == 7 &&
                  sizeof(t_PunishTP_Setting_Reply_Kestro) == 7 && sizeof(t_ChatMsg_Setting_Reply_Kestro) == 7 &&
                  sizeof(t_BroadCastTP_Setting_Reply_Kestro) == 7,
              "save results");
static_assert(sizeof(t_Channel_Query_Kestro) == 6 && sizeof(stChannel) == 36 && sizeof(t_Channel_Reply_Kestro) == 10,
              "129/141-142");
static_assert(sizeof(stChgNameObject) == 366 && offsetof(stChgNameObject, GM) == 14 &&
                  offsetof(stChgNameObject, content) == 110,
              "stChgNameObject");
static_assert(sizeof(t_ChangeName_Reply_Kestro) == 10, "129/147");
static_assert(sizeof(t_Load_Attr_Gm) == 42 && sizeof(t_Return_Attr_Gm) == 4134, "129/148-149");
static_assert(sizeof(stGuideLog) == 340 && sizeof(t_Reply_GuideLog) == 10, "129/151");
static_assert(sizeof(t_MonitorReport_Kestro) == 39 && offsetof(t_MonitorReport_Kestro, gmName) == 7, "129/154");
static_assert(sizeof(t_GmReqReportData_Kestro) == 42 && sizeof(t_GmRmReportData_Kestro) == 42, "129/155-156");
static_assert(sizeof(stReportPunishObject) == 563 && offsetof(stReportPunishObject, informTime) == 558 &&
                  offsetof(stReportPunishObject, punished) == 562,
              "stReportPunishObject");
static_assert(sizeof(t_ReportPunish_Reply_Kestro) == 10, "129/158");
// The unlisted fields are held in place by their neighbours: cUserName has to fit between
// dwUserUID and offset 41, and dwPunishDealy takes the four bytes from 191 to dwSize at 195.
static_assert(sizeof(stSpacePunishQueryReplyObeject) == 199 &&
                  offsetof(stSpacePunishQueryReplyObeject, cUserCountry) == 41 &&
                  offsetof(stSpacePunishQueryReplyObeject, dwPlayerID) == 74 &&
                  offsetof(stSpacePunishQueryReplyObeject, cPlayerCountry) == 111 &&
                  offsetof(stSpacePunishQueryReplyObeject, byType) == 144 &&
                  offsetof(stSpacePunishQueryReplyObeject, dwForumID) == 145 &&
                  offsetof(stSpacePunishQueryReplyObeject, dwTime) == 149 &&
                  offsetof(stSpacePunishQueryReplyObeject, cGMName) == 153 &&
                  offsetof(stSpacePunishQueryReplyObeject, byPunishType) == 186 &&
                  offsetof(stSpacePunishQueryReplyObeject, dwDealTime) == 187 &&
                  offsetof(stSpacePunishQueryReplyObeject, dwSize) == 195,
              "stSpacePunishQueryReplyObeject");
// Only the head can be checked at compile time, since the length of the rows depends on each
// dwSize.
static_assert(sizeof(t_SpacePunish_Query_Reply_Kestro) == 10, "129/160");
}  // namespace KestroEx
}  // namespace Cmd
#pragma GCC diagnostic pop
