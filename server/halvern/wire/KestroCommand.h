// GM tool commands (cmd 128), the second game's commands (cmd 136) and the
// kinds of notice. Shared unchanged by the relay server, the client and the
// plug-in; compiled by g++ and mingw-w64 alike.
//
// Encoding: packed to 1 byte, little-endian, fixed-width fields only. Text
// fields are fixed char arrays, zero-filled before the text is written; a text
// that fills its field has no terminating zero, so readers bound every text by
// its field's width. Texts of family 136 are UTF-8, all others GBK.
//
// Every constructor zero-fills the whole command and sets cmd and para
// (ordernum 0); defaults other than zero are named at the structure.
// Variable-length commands declare their fixed part; the tail follows it
// directly and is reached through the accessor named after the tail field.
// Plain data: any thread may build and read these.
#pragma once

#include "zNullCmd.h"
#include "zZoneCommand.h"

// The largest blog-report picture that is stored with a report.
const DWORD MAX_PHOTO_LENGTH = 15 * 1024;

#pragma pack(push, 1)

namespace Cmd {
namespace Kestro {

const BYTE CMD_KESTRO = 128;
const BYTE TAVIK_CMD_KESTRO = 136;

// Family 128.
const BYTE PARA_CHAT_KESTRO = 1;
const BYTE PARA_MSG_KESTRO = 2;
const BYTE PARA_MSG_REPLY_KESTRO = 3;
const BYTE PARA_PUNISH_KESTRO = 4;
const BYTE PARA_BROADCAST_KESTRO = 5;
const BYTE PARA_NEW_MSG_KESTRO = 6;
const BYTE PARA_LOG_KESTRO = 7;
const BYTE PARA_QUIZ_KESTRO = 8;
const BYTE PARA_REDEEM_KESTRO = 9;
const BYTE PARA_SURVEY_KESTRO = 10;
const BYTE PARA_USER_ONLINE_KESTRO = 11;
const BYTE PARA_GM_ONLINE_KESTRO = 12;
const BYTE PARA_REQUESTID_KESTRO = 13;
const BYTE PARA_ADD_WATCH_KESTRO = 14;
const BYTE PARA_EXEC_COMMAND_KESTRO = 15;
const BYTE PARA_REQUEST_CHAT = 16;
const BYTE PARA_TELE_KICK_KESTRO = 17;
const BYTE PARA_USER_FIGURE_KESTRO = 18;
const BYTE PARA_GM_REQUESTDATA_KESTRO = 19;
const BYTE PARA_GM_REMOVEDATA_KESTRO = 20;
const BYTE PARA_IMPORTANCE_BROADCAST_KESTRO = 21;
const BYTE PARA_REQUEST_PLAYER_PHOTO_GM = 22;
const BYTE PARA_RETURN_PLAYER_PHOTO_GM = 23;
const BYTE PARA_RETURN_PLAYER_PHOTO_ERR_GM = 24;
const BYTE PARA_SET_PLAYER_PHOTO_STATE_GM = 25;
const BYTE PARA_GET_SERVER_LIST_GM = 26;
const BYTE PARA_CANCEL_SERVER_LIST_GM = 27;
const BYTE PARA_NOTICE_RELOAD_PRIV = 28;
const BYTE PARA_NOTICE_RELOAD_ATTR = 29;
const BYTE PARA_GUIDE_KESTRO = 30;
const BYTE PARA_REPORTMSGPUNISH_KESTRO = 31;
const BYTE PARA_REPORTCHAT_KESTRO = 32;
const BYTE PARA_REQ_FACEBOOK_PHOTO_GM = 33;
const BYTE PARA_RET_FACEBOOK_PHOTO_GM = 34;
const BYTE PARA_DELETE_FACEBOOK_PHOTO_GM = 35;
const BYTE PARA_RET_DELETE_FACEBOOK_PHOTO_GM = 36;
const BYTE PARA_REPORT_BLOG_KESTRO = 37;
const BYTE PARA_REPORT_BLOG_PUNISH_KESTRO = 38;
const BYTE PARA_QUERY_USER_BIND = 39;
const BYTE PARA_REQUESTROLE_KESTRO = 40;
const BYTE PARA_QUERY_PASSPOD = 41;
const BYTE PARA_QUERY_PASSPOD_RET = 42;
// The client's zone redeem (1066 bytes in its own layout); the relay server
// declares no structure for it and does not handle it.
const BYTE PARA_ZONE_REDEEM = 43;

// Values of t_survey_Kestro::type.
const WORD LOAD_SURVEY = 11;
const WORD REMOVE_SURVEY = 12;

// Family 136 (second game). Paras 1 to 5, 7 and 9 to 12 travel in the client's
// and the game's own layouts: the relay server declares nothing for them and
// forwards or relays them unchanged, with the length that arrived.
const BYTE PARA_TAVIK_QUERY_AVATARINFO_KESTRO = 1;
const BYTE PARA_TAVIK_QUERY_ACCOUNTINFO_KESTRO = 2;
const BYTE PARA_TAVIK_MODIFY_AVATARNAME_KESTRO = 3;
const BYTE PARA_TAVIK_MODIFY_CLUBNAME_KESTRO = 4;
const BYTE PARA_TAVIK_PUNISH_KESTRO = 5;
const BYTE PARA_TAVIK_BROADCAST_KESTRO = 6;
const BYTE PARA_TAVIK_IMPORTANCE_BROADCAST_KESTRO = 7;
const BYTE PARA_TAVIK_TIPS_KESTRO = 8;
const BYTE PARA_TAVIK_AVATAR_ONLINE_KESTRO = 9;
const BYTE PARA_TAVIK_AVATAR_TELEPORT_KESTRO = 10;
const BYTE PARA_TAVIK_NUMBERONLINE_KESTRO = 11;
const BYTE PARA_TAVIK_CHATWARNINGWORD_KESTRO = 12;

// Kinds of notice: the `level` of a notice rule and the `broadcastType` fields.
enum BroadcastType {
  e_importBroadCast = 0,
  e_shutdownBroadCast = 1,
  e_normalBroadCast = 10,
  e_tavikOnceBroadCast = 11,
  e_tavikTips = 12,
};

// 128/1, 382 bytes + data_size. Chat line to or from a player.
struct t_Chat_Kestro : t_NullCmd {
  GameZone_t zone;
  char userName[MAX_NAMESIZE];
  char gmName[MAX_NAMESIZE];
  DWORD countryID;
  QWORD sceneID;
  DWORD dwType;  // channel; 5 goes to every session that asked for chat
  char content[MAX_CHATINFO];
  char server[MAX_NAMESIZE];
  DWORD data_size;  // bytes of data() after the fixed part

  t_Chat_Kestro() : t_NullCmd(CMD_KESTRO, PARA_CHAT_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
  char* data() { return reinterpret_cast<char*>(this + 1); }
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
  static unsigned int sizeFor(DWORD n) { return sizeof(t_Chat_Kestro) + n; }
  unsigned int cmdSize() const { return sizeFor(data_size); }
};

// 128/3, 334 bytes.
struct t_Msg_Reply_Kestro : t_NullCmd {
  GameZone_t zone;
  char userName[MAX_NAMESIZE];
  char content[MAX_NAMESIZE];
  char gmName[MAX_NAMESIZE];
  char reply[224];
  DWORD userID;

  t_Msg_Reply_Kestro() : t_NullCmd(CMD_KESTRO, PARA_MSG_REPLY_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/4, 286 bytes. Also the first part of t_ReportMsgPunish_Kestro (para 31).
struct t_Punish_Kestro : t_NullCmd {
  GameZone_t zone;
  char userName[MAX_NAMESIZE];
  char country[MAX_NAMESIZE];
  char server[MAX_NAMESIZE];
  char GM[MAX_NAMESIZE];
  char reason[128];
  WORD operation;  // numbered by the client and the game
  int delay;       // signed; unit fixed by the client and the game
  WORD level;
  QWORD accid;
  DWORD startTime;

  t_Punish_Kestro() : t_NullCmd(CMD_KESTRO, PARA_PUNISH_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/4, 546 bytes: the punishment as the client sends it, with the chat line
// that led to it.
struct t_Punish_Kestro_FromTool : t_Punish_Kestro {
  DWORD chatTime;
  char chatContent[MAX_CHATINFO];

  t_Punish_Kestro_FromTool() { zeroFrom(this, sizeof(t_Punish_Kestro)); }
};

// 128/5, 326 bytes. Ordinary scheduled notice.
struct t_Broadcast_Kestro : t_NullCmd {
  GameZone_t zone;
  DWORD country;
  char content[MAX_CHATINFO];
  DWORD time;      // times shown in all; 1 in each command the notice thread sends
  DWORD interval;  // minutes
  char GM[MAX_NAMESIZE];
  DWORD id;  // notice id
  DWORD mapID;
  DWORD startTime;
  DWORD stopTime;

  t_Broadcast_Kestro() : t_NullCmd(CMD_KESTRO, PARA_BROADCAST_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/7, 375 bytes. Result of a GM command, from the game. Its field `cmd`
// (the GM command's name) hides the header's `cmd`; reach that one through
// the t_NullCmd base.
struct t_Log_Kestro : t_NullCmd {
  GameZone_t zone;
  DWORD time;
  DWORD charID;
  DWORD accID;
  char GM[MAX_NAMESIZE];
  char pos[MAX_NAMESIZE];
  char cmd[MAX_NAMESIZE];
  char content[MAX_CHATINFO];
  BYTE state;

  t_Log_Kestro() : t_NullCmd(CMD_KESTRO, PARA_LOG_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/8, 15 bytes.
struct t_quiz_Kestro : t_NullCmd {
  GameZone_t zone;
  BYTE type;
  DWORD num;

  t_quiz_Kestro() : t_NullCmd(CMD_KESTRO, PARA_QUIZ_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/10, 16 bytes.
struct t_survey_Kestro : t_NullCmd {
  GameZone_t zone;
  WORD type;  // LOAD_SURVEY or REMOVE_SURVEY
  DWORD round;

  t_survey_Kestro() : t_NullCmd(CMD_KESTRO, PARA_SURVEY_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/11, 75 bytes. Question and answer (the game fills ret and zone).
struct t_userOnline_Kestro : t_NullCmd {
  GameZone_t zone;
  char name[MAX_NAMESIZE];
  char gmName[MAX_NAMESIZE];
  BYTE ret;

  t_userOnline_Kestro() : t_NullCmd(CMD_KESTRO, PARA_USER_ONLINE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/12, 75 bytes.
struct t_gmOnline_Kestro : t_NullCmd {
  GameZone_t zone;
  char name[MAX_NAMESIZE];
  char gmName[MAX_NAMESIZE];
  BYTE ret;

  t_gmOnline_Kestro() : t_NullCmd(CMD_KESTRO, PARA_GM_ONLINE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/13, 127 bytes. The relay server refuses it when roleName is empty.
struct t_requestId_Kestro : t_NullCmd {
  GameZone_t zone;
  char roleName[MAX_NAMESIZE];
  char gmName[MAX_NAMESIZE];
  DWORD accid;
  char account[MAX_ACCNAMESIZE];
  BYTE flag;

  t_requestId_Kestro() : t_NullCmd(CMD_KESTRO, PARA_REQUESTID_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/14, 75 bytes.
struct t_AddWatch_Kestro : t_NullCmd {
  GameZone_t zone;
  char roleName[MAX_NAMESIZE];
  char gmName[MAX_NAMESIZE];
  BYTE watch;

  t_AddWatch_Kestro() : t_NullCmd(CMD_KESTRO, PARA_ADD_WATCH_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/15, 298 bytes.
struct t_ExecCommand_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];
  char command[MAX_CHATINFO];

  t_ExecCommand_Kestro() : t_NullCmd(CMD_KESTRO, PARA_EXEC_COMMAND_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/43, 1066 bytes. A redeem mail for one zone, forwarded to the game.
struct t_ZoneRedeem_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];
  char content[1024];

  t_ZoneRedeem_Kestro() : t_NullCmd(CMD_KESTRO, PARA_ZONE_REDEEM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/16, header only. Asks for the chat stream of the connection.
struct t_REQUEST_CHAT : t_NullCmd {
  t_REQUEST_CHAT() : t_NullCmd(CMD_KESTRO, PARA_REQUEST_CHAT) {}
};

// 128/18, 140 bytes. The relay server refuses it when userName is empty.
struct t_UserFigure_Kestro : t_NullCmd {
  GameZone_t zone;
  BYTE userCountry[33];
  char groupName[MAX_NAMESIZE];
  char userName[MAX_NAMESIZE];
  BYTE userFigure;
  char gmName[MAX_NAMESIZE];

  t_UserFigure_Kestro() : t_NullCmd(CMD_KESTRO, PARA_USER_FIGURE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/19, 42 bytes. Starts watching the chat of a zone.
struct t_GmRequestData_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];

  t_GmRequestData_Kestro() : t_NullCmd(CMD_KESTRO, PARA_GM_REQUESTDATA_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/20, 42 bytes. Stops watching the chat of a zone.
struct t_GmRemoveData_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];

  t_GmRemoveData_Kestro() : t_NullCmd(CMD_KESTRO, PARA_GM_REMOVEDATA_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/21, 327 bytes. Important or shutdown notice.
struct t_Importance_Broadcast_Kestro : t_NullCmd {
  GameZone_t zone;
  DWORD country;
  char content[MAX_CHATINFO];
  DWORD issueTime;
  DWORD interval;  // minutes
  char GM[MAX_NAMESIZE];
  DWORD id;
  DWORD mapID;
  DWORD effectTime;    // end time in a rule; minutes of validity towards the game
  BYTE broadcastType;  // e_importBroadCast or e_shutdownBroadCast
  DWORD shutdownTime;

  t_Importance_Broadcast_Kestro() : t_NullCmd(CMD_KESTRO, PARA_IMPORTANCE_BROADCAST_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// 128/22, 76 bytes.
struct t_RequestPlayerPhotoGm : t_NullCmd {
  GameZone_t zone;
  char gm_name[33];
  char playerName[33];

  t_RequestPlayerPhotoGm() : t_NullCmd(CMD_KESTRO, PARA_REQUEST_PLAYER_PHOTO_GM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/23, 3148 bytes.
struct t_ReturnPlayerPhotoGm : t_NullCmd {
  GameZone_t zone;
  char gm_name[33];
  char playerName[33];
  BYTE photo[3072];

  t_ReturnPlayerPhotoGm() : t_NullCmd(CMD_KESTRO, PARA_RETURN_PLAYER_PHOTO_GM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/24, 76 bytes. The player was not online.
struct t_ReturnPlayerPhotoErrGm : t_NullCmd {
  GameZone_t zone;
  char gm_name[33];
  char playerName[33];

  t_ReturnPlayerPhotoErrGm() : t_NullCmd(CMD_KESTRO, PARA_RETURN_PLAYER_PHOTO_ERR_GM) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// 128/25, 81 bytes.
struct t_SetPlayerPhotoStateGm : t_NullCmd {
  GameZone_t zone;
  char gm_name[33];
  char playerName[33];
  DWORD playerID;
  BYTE type;

  t_SetPlayerPhotoStateGm() : t_NullCmd(CMD_KESTRO, PARA_SET_PLAYER_PHOTO_STATE_GM) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// 128/26, 10 bytes. Starts the server-state stream of the connection.
struct t_GetServerListInfoGM : t_NullCmd {
  GameZone_t zone;

  t_GetServerListInfoGM() : t_NullCmd(CMD_KESTRO, PARA_GET_SERVER_LIST_GM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/27. Ends the server-state stream. The client sends it as 10 bytes
// (header and a zone of 0); the relay server reads only the header.
struct t_CancelServerListInfoGM : t_NullCmd {
  GameZone_t zone;

  t_CancelServerListInfoGM() : t_NullCmd(CMD_KESTRO, PARA_CANCEL_SERVER_LIST_GM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/28, header only. Rights changed: reload them (129/105).
struct t_NoticeReloadPrivGM : t_NullCmd {
  t_NoticeReloadPrivGM() : t_NullCmd(CMD_KESTRO, PARA_NOTICE_RELOAD_PRIV) {}
};

// 128/29, header only. Attributes changed: reload them (129/148).
struct t_NoticeReloadAttrGM : t_NullCmd {
  t_NoticeReloadAttrGM() : t_NullCmd(CMD_KESTRO, PARA_NOTICE_RELOAD_ATTR) {}
};

// 128/30, 338 bytes.
struct t_Guide_Kestro : t_NullCmd {
  GameZone_t zone;
  DWORD country;
  DWORD mapID;
  char content[MAX_CHATINFO];
  char gmName[MAX_NAMESIZE];
  char userName[MAX_NAMESIZE];

  t_Guide_Kestro() : t_NullCmd(CMD_KESTRO, PARA_GUIDE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/31, 322 bytes in this declaration: a whole t_Punish_Kestro whose header
// reads para 31 (no header of its own), then the report.
// The client sends para 31 in a bigger layout of its own (582 bytes: a
// t_Punish_Kestro_FromTool with para 31, then informTime and informer). The
// relay server forwards whatever length arrives, unchanged.
struct t_ReportMsgPunish_Kestro {
  t_Punish_Kestro punishSession;
  DWORD informTime;
  char informer[MAX_NAMESIZE];

  t_ReportMsgPunish_Kestro() {
    punishSession.para = PARA_REPORTMSGPUNISH_KESTRO;
    zeroFrom(this, sizeof(t_Punish_Kestro));
  }
};

// 128/32, 406 bytes. A player's report of a chat line.
struct t_ReportChat_Kestro : t_NullCmd {
  GameZone_t zone;
  char country[MAX_NAMESIZE];
  char server[MAX_NAMESIZE];
  DWORD sceneID;
  char informer[MAX_NAMESIZE];
  DWORD informTime;
  char userName[MAX_NAMESIZE];
  DWORD chatTime;
  char content[MAX_CHATINFO];

  t_ReportChat_Kestro() : t_NullCmd(CMD_KESTRO, PARA_REPORTCHAT_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/33, 43 bytes.
struct t_ReqFaceBookPhoto_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];
  BYTE index;

  t_ReqFaceBookPhoto_Kestro() : t_NullCmd(CMD_KESTRO, PARA_REQ_FACEBOOK_PHOTO_GM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// Element, 54 bytes.
struct FaceBookAuction {
  BYTE index;
  DWORD id;
  char name[33];
  char country[6];
  DWORD time;
  DWORD gold;
  bool isAuto;
  bool notReturn;

  FaceBookAuction() { zeroFrom(this, 0); }
};

// Element, 51254 bytes.
struct FaceBook {
  FaceBookAuction fba;
  BYTE photo[51200];

  FaceBook() { zeroFrom(this, 0); }
};

// 128/34, 51296 bytes.
struct t_RetFaceBookPhoto_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];
  FaceBook fb;

  t_RetFaceBookPhoto_Kestro() : t_NullCmd(CMD_KESTRO, PARA_RET_FACEBOOK_PHOTO_GM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 128/35, 43 bytes.
struct t_DeleteFaceBookPhoto_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];
  BYTE index;

  t_DeleteFaceBookPhoto_Kestro() : t_NullCmd(CMD_KESTRO, PARA_DELETE_FACEBOOK_PHOTO_GM) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// 128/36, 44 bytes.
struct t_RetDeleteFaceBookPhoto_Kestro : t_NullCmd {
  GameZone_t zone;
  char gmName[MAX_NAMESIZE];
  BYTE index;
  BYTE ret;

  t_RetDeleteFaceBookPhoto_Kestro() : t_NullCmd(CMD_KESTRO, PARA_RET_DELETE_FACEBOOK_PHOTO_GM) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// 128/37, 163 bytes + dwSize. A blog or avatar report with the reported item.
struct t_ReportBlog_Kestro : t_NullCmd {
  GameZone_t zone;
  DWORD dwUserUID;
  char cUserName[33];
  char cUserCountry[33];
  DWORD dwPlayerID;
  char cPlayerName[33];
  char cPlayerCountry[33];
  BYTE byType;  // type 1 reports are stored but not passed to GMs
  union {       // the item's date, or the same four bytes as a forum id
    struct {
      WORD year;
      BYTE month;
      BYTE day;
    };
    DWORD dwForumID;
  };
  DWORD dwTime;
  DWORD dwSize;  // bytes of cData() after the fixed part

  t_ReportBlog_Kestro() : t_NullCmd(CMD_KESTRO, PARA_REPORT_BLOG_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
  char* cData() { return reinterpret_cast<char*>(this + 1); }
  const char* cData() const { return reinterpret_cast<const char*>(this + 1); }
  static unsigned int sizeFor(DWORD n) { return sizeof(t_ReportBlog_Kestro) + n; }
  unsigned int cmdSize() const { return sizeFor(dwSize); }
};

// 128/38, 127 bytes. The GM's decision on a blog report.
struct t_ReportBlog_Punish_Kestro : t_NullCmd {
  GameZone_t zone;
  char cGMName[33];
  DWORD dwPlayerID;
  char cPlayerName[33];
  char cPlayerCountry[33];
  BYTE byType;
  union {
    struct {
      WORD year;
      BYTE month;
      BYTE day;
    };
    DWORD dwForumID;
  };
  BYTE byPunishType;
  DWORD dwTime;
  DWORD dwReportTime;

  t_ReportBlog_Punish_Kestro() : t_NullCmd(CMD_KESTRO, PARA_REPORT_BLOG_PUNISH_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

// 128/40, 127 bytes. Question and one answer per character of the account.
struct t_requestRole_Kestro : t_NullCmd {
  GameZone_t zone;
  char roleName[MAX_NAMESIZE];
  char gmName[MAX_NAMESIZE];
  DWORD accid;
  BYTE ret;
  char account[MAX_ACCNAMESIZE];

  t_requestRole_Kestro() : t_NullCmd(CMD_KESTRO, PARA_REQUESTROLE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 136/6, 335 bytes. Notice of the second game (UTF-8 text).
// Default: broadcastType e_normalBroadCast.
struct t_TavikBroadcast_Kestro : t_NullCmd {
  GameZone_t zone;
  DWORD country;
  char content[MAX_CHATINFO];
  DWORD time;
  DWORD interval;  // minutes
  char GM[MAX_NAMESIZE];
  DWORD id;
  DWORD mapID;
  DWORD startTime;
  DWORD stopTime;
  BYTE broadcastType;  // e_normalBroadCast or e_tavikOnceBroadCast
  DWORD priority;
  DWORD color;

  t_TavikBroadcast_Kestro() : t_NullCmd(TAVIK_CMD_KESTRO, PARA_TAVIK_BROADCAST_KESTRO) {
    zeroFrom(this, sizeof(t_NullCmd));
    broadcastType = e_normalBroadCast;
  }
};

// 136/8, 334 bytes. Tip of the second game (UTF-8 text).
struct t_TavikTips_Kestro : t_NullCmd {
  GameZone_t zone;
  DWORD id;
  char gmName[MAX_NAMESIZE];
  char content[MAX_CHATINFO];
  char avatarName[MAX_NAMESIZE];  // empty: a tip for everybody

  t_TavikTips_Kestro() : t_NullCmd(TAVIK_CMD_KESTRO, PARA_TAVIK_TIPS_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

}  // namespace Kestro
}  // namespace Cmd

#pragma pack(pop)

// Sizes, and offsets of the fields that follow odd-sized or variable fields.
// Commands derive from t_NullCmd, so offsetof meets a non-standard-layout
// type; both compilers lay the base out first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace Cmd {
namespace Kestro {
static_assert(sizeof(t_Chat_Kestro) == 382, "128/1");
static_assert(offsetof(t_Chat_Kestro, sceneID) == 78 && offsetof(t_Chat_Kestro, data_size) == 378, "128/1");
static_assert(sizeof(t_Msg_Reply_Kestro) == 334, "128/3");
static_assert(sizeof(t_Punish_Kestro) == 286, "128/4");
static_assert(offsetof(t_Punish_Kestro, delay) == 268 && offsetof(t_Punish_Kestro, accid) == 274, "128/4");
static_assert(sizeof(t_Punish_Kestro_FromTool) == 546, "128/4");
static_assert(offsetof(t_Punish_Kestro_FromTool, chatContent) == 290, "128/4");
static_assert(sizeof(t_Broadcast_Kestro) == 326, "128/5");
static_assert(sizeof(t_Log_Kestro) == 375, "128/7");
static_assert(offsetof(t_Log_Kestro, cmd) == 86 && offsetof(t_Log_Kestro, state) == 374, "128/7");
static_assert(sizeof(t_quiz_Kestro) == 15 && offsetof(t_quiz_Kestro, num) == 11, "128/8");
static_assert(sizeof(t_survey_Kestro) == 16 && offsetof(t_survey_Kestro, round) == 12, "128/10");
static_assert(sizeof(t_userOnline_Kestro) == 75, "128/11");
static_assert(sizeof(t_gmOnline_Kestro) == 75, "128/12");
static_assert(sizeof(t_requestId_Kestro) == 127 && offsetof(t_requestId_Kestro, flag) == 126, "128/13");
static_assert(sizeof(t_AddWatch_Kestro) == 75, "128/14");
static_assert(sizeof(t_ExecCommand_Kestro) == 298, "128/15");
static_assert(sizeof(t_REQUEST_CHAT) == 6, "128/16");
static_assert(sizeof(t_ZoneRedeem_Kestro) == 1066 && offsetof(t_ZoneRedeem_Kestro, content) == 42, "128/43");
static_assert(sizeof(t_UserFigure_Kestro) == 140, "128/18");
static_assert(offsetof(t_UserFigure_Kestro, groupName) == 43 && offsetof(t_UserFigure_Kestro, userName) == 75 &&
                  offsetof(t_UserFigure_Kestro, userFigure) == 107 && offsetof(t_UserFigure_Kestro, gmName) == 108,
              "128/18");
static_assert(sizeof(t_GmRequestData_Kestro) == 42, "128/19");
static_assert(sizeof(t_GmRemoveData_Kestro) == 42, "128/20");
static_assert(sizeof(t_Importance_Broadcast_Kestro) == 327, "128/21");
static_assert(offsetof(t_Importance_Broadcast_Kestro, broadcastType) == 322 &&
                  offsetof(t_Importance_Broadcast_Kestro, shutdownTime) == 323,
              "128/21");
static_assert(sizeof(t_RequestPlayerPhotoGm) == 76 && offsetof(t_RequestPlayerPhotoGm, playerName) == 43, "128/22");
static_assert(sizeof(t_ReturnPlayerPhotoGm) == 3148 && offsetof(t_ReturnPlayerPhotoGm, photo) == 76, "128/23");
static_assert(sizeof(t_ReturnPlayerPhotoErrGm) == 76, "128/24");
static_assert(sizeof(t_SetPlayerPhotoStateGm) == 81 && offsetof(t_SetPlayerPhotoStateGm, playerID) == 76 &&
                  offsetof(t_SetPlayerPhotoStateGm, type) == 80,
              "128/25");
static_assert(sizeof(t_GetServerListInfoGM) == 10, "128/26");
static_assert(sizeof(t_CancelServerListInfoGM) == 10, "128/27");
static_assert(sizeof(t_NoticeReloadPrivGM) == 6 && sizeof(t_NoticeReloadAttrGM) == 6, "128/28, 128/29");
static_assert(sizeof(t_Guide_Kestro) == 338, "128/30");
static_assert(sizeof(t_ReportMsgPunish_Kestro) == 322 && offsetof(t_ReportMsgPunish_Kestro, informer) == 290, "128/31");
static_assert(sizeof(t_ReportChat_Kestro) == 406, "128/32");
static_assert(sizeof(t_ReqFaceBookPhoto_Kestro) == 43, "128/33");
static_assert(sizeof(FaceBookAuction) == 54 && offsetof(FaceBookAuction, id) == 1 &&
                  offsetof(FaceBookAuction, country) == 38 && offsetof(FaceBookAuction, time) == 44 &&
                  offsetof(FaceBookAuction, notReturn) == 53,
              "FaceBookAuction");
static_assert(sizeof(FaceBook) == 51254 && offsetof(FaceBook, photo) == 54, "FaceBook");
static_assert(sizeof(t_RetFaceBookPhoto_Kestro) == 51296 && offsetof(t_RetFaceBookPhoto_Kestro, fb) == 42, "128/34");
static_assert(sizeof(t_DeleteFaceBookPhoto_Kestro) == 43, "128/35");
static_assert(sizeof(t_RetDeleteFaceBookPhoto_Kestro) == 44 && offsetof(t_RetDeleteFaceBookPhoto_Kestro, ret) == 43,
              "128/36");
static_assert(sizeof(t_ReportBlog_Kestro) == 163, "128/37");
static_assert(offsetof(t_ReportBlog_Kestro, cUserCountry) == 47 && offsetof(t_ReportBlog_Kestro, dwPlayerID) == 80 &&
                  offsetof(t_ReportBlog_Kestro, cPlayerCountry) == 117 && offsetof(t_ReportBlog_Kestro, byType) == 150 &&
                  offsetof(t_ReportBlog_Kestro, year) == 151 && offsetof(t_ReportBlog_Kestro, day) == 154 &&
                  offsetof(t_ReportBlog_Kestro, dwForumID) == 151 && offsetof(t_ReportBlog_Kestro, dwTime) == 155 &&
                  offsetof(t_ReportBlog_Kestro, dwSize) == 159,
              "128/37");
static_assert(sizeof(t_ReportBlog_Punish_Kestro) == 127, "128/38");
static_assert(offsetof(t_ReportBlog_Punish_Kestro, dwPlayerID) == 43 &&
                  offsetof(t_ReportBlog_Punish_Kestro, byType) == 113 &&
                  offsetof(t_ReportBlog_Punish_Kestro, dwForumID) == 114 &&
                  offsetof(t_ReportBlog_Punish_Kestro, byPunishType) == 118 &&
                  offsetof(t_ReportBlog_Punish_Kestro, dwTime) == 119 &&
                  offsetof(t_ReportBlog_Punish_Kestro, dwReportTime) == 123,
              "128/38");
static_assert(sizeof(t_requestRole_Kestro) == 127 && offsetof(t_requestRole_Kestro, account) == 79, "128/40");
static_assert(sizeof(t_TavikBroadcast_Kestro) == 335 && offsetof(t_TavikBroadcast_Kestro, priority) == 327 &&
                  offsetof(t_TavikBroadcast_Kestro, color) == 331,
              "136/6");
static_assert(sizeof(t_TavikTips_Kestro) == 334, "136/8");
}  // namespace Kestro
}  // namespace Cmd
#pragma GCC diagnostic pop
