/*
 * Decides from a constant table whether as many bytes arrived for a command as its layout asks
 * for. The check functions pass one direction bit to checkHeader, which reads cmd and para from
 * the first two bytes and has lookup search the table; the CmdLength found there then compares the
 * arrived length with the one its rule gives. The length functions stop after the search and hand
 * the rule itself to the caller. The search relies on the table being ordered by key, so that
 * order is verified at compile time. Nothing here is modified at run time.
 */
#include "CmdLength.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "InfoCommand.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "QueueCommand.h"
#include "zNullCmd.h"

namespace Cmd {

namespace {

using namespace Kestro;
using namespace KestroEx;
using namespace Queue;

// Directions in which an entry is carried.
enum : BYTE {
  // Each direction is one bit, so an entry can name several of them in one byte and lookup can
  // test for one with a bitwise and.
  FROM_GM = 1,    // GM client -> relay server
  TO_GM = 2,      // relay server -> GM client
  FROM_INFO = 4,  // information server -> relay server
  TO_INFO = 8,    // relay server -> information server
  // 1 | 8 = 9, so the same rule applies when the command arrives from the GM client and when it
  // leaves for the information server. An entry with FROM_GM alone is unknown on that second leg.
  GM_SIDE = FROM_GM | TO_INFO,     // sent by a GM, forwarded to the game
  // 4 | 2 = 6, which shares no bit with GM_SIDE: a command with this mask is LEN_UNKNOWN when it
  // comes from a GM client.
  GAME_SIDE = FROM_INFO | TO_GM,   // sent by the game, relayed to GMs
  BOTH = GM_SIDE | GAME_SIDE,      // a question and its answer of the same layout
};

// One row of the table. A key has a single row, so all directions set in dirs share one length
// rule; a question and an answer that differ in layout need a rule loose enough for both, such as
// openFrom.
struct Entry {
  unsigned int key;  // cmd * 256 + para
  BYTE dirs;
  CmdLength len;
};

// Joins both bytes into one number that sorts by cmd first and then by para. As para is at most
// 255, no two pairs share a number: 129/160 gives 129 * 256 + 160 = 33184, and 129/161 gives
// 33185.
constexpr unsigned int key(BYTE cmd, BYTE para) { return cmd * 256u + para; }

// minLen and fixedLen are both n, so exactly n bytes pass and any other length is short or long.
// The count fields stay 0 because this rule never looks into the command's content.
constexpr CmdLength fixed(unsigned int n) { return CmdLength{LEN_RULE_FIXED, false, 0, n, n, 0, 0}; }
// Accepted from `min` bytes up to the declared `n`.
constexpr CmdLength from(unsigned int min, unsigned int n) { return CmdLength{LEN_RULE_FIXED, false, 0, min, n, 0, 0}; }
// At least `min` bytes, any bytes after them (an undeclared layout).
constexpr CmdLength openFrom(unsigned int min) { return CmdLength{LEN_RULE_FIXED, true, 0, min, min, 0, 0}; }
// n is the size with no elements, since the elements are added to it, and it is also the smallest
// length accepted. off counts from the start of the command, header included. The offsets in the
// table are plain numbers, so a field inserted ahead of a count in its structure needs the number
// changed here too. With isOpen set, bytes after the last counted element are accepted, but a
// command too short for its count is still refused.
constexpr CmdLength counted(unsigned int n, unsigned int off, BYTE width, unsigned int elem, bool isOpen = false) {
  return CmdLength{LEN_RULE_COUNT, isOpen, width, n, n, off, elem};
}

// The smallest length that any command may have. Entries built with openFrom(HEAD) therefore check
// nothing beyond the presence of the header.
constexpr unsigned int HEAD = sizeof(t_NullCmd);

// Sorted by key (checked below).
constexpr Entry kEntries[] = {
    {key(CMD_NULL, PARA_NULL), BOTH, fixed(HEAD)},
    {key(CMD_NULL, CLIENT_PARA_NULL), BOTH, fixed(HEAD)},

    // Server state list: the game's layout, passed unchanged.
    {key(Info::CMD_INFO, Info::PARA_SERVERLIST_INFO), GAME_SIDE, openFrom(HEAD)},

    {key(CMD_KESTRO, PARA_CHAT_KESTRO), BOTH, counted(sizeof(t_Chat_Kestro), 378, 4, 1)},
    {key(CMD_KESTRO, PARA_MSG_REPLY_KESTRO), GM_SIDE, fixed(sizeof(t_Msg_Reply_Kestro))},
    // 286 bytes, or 546 with the chat line that led to it.
    {key(CMD_KESTRO, PARA_PUNISH_KESTRO), GM_SIDE, from(sizeof(t_Punish_Kestro), sizeof(t_Punish_Kestro_FromTool))},
    // A notice shorter than its structure is forwarded unchanged, not stored.
    {key(CMD_KESTRO, PARA_BROADCAST_KESTRO), GM_SIDE, from(HEAD, sizeof(t_Broadcast_Kestro))},
    {key(CMD_KESTRO, PARA_LOG_KESTRO), GAME_SIDE, fixed(sizeof(t_Log_Kestro))},
    {key(CMD_KESTRO, PARA_QUIZ_KESTRO), GM_SIDE, fixed(sizeof(t_quiz_Kestro))},
    {key(CMD_KESTRO, PARA_SURVEY_KESTRO), GM_SIDE, fixed(sizeof(t_survey_Kestro))},
    {key(CMD_KESTRO, PARA_USER_ONLINE_KESTRO), BOTH, fixed(sizeof(t_userOnline_Kestro))},
    {key(CMD_KESTRO, PARA_GM_ONLINE_KESTRO), GM_SIDE, fixed(sizeof(t_gmOnline_Kestro))},
    {key(CMD_KESTRO, PARA_REQUESTID_KESTRO), BOTH, fixed(sizeof(t_requestId_Kestro))},
    {key(CMD_KESTRO, PARA_ADD_WATCH_KESTRO), GM_SIDE, fixed(sizeof(t_AddWatch_Kestro))},
    {key(CMD_KESTRO, PARA_EXEC_COMMAND_KESTRO), GM_SIDE, fixed(sizeof(t_ExecCommand_Kestro))},
    {key(CMD_KESTRO, PARA_REQUEST_CHAT), GM_SIDE, fixed(sizeof(t_REQUEST_CHAT))},
    {key(CMD_KESTRO, PARA_USER_FIGURE_KESTRO), BOTH, fixed(sizeof(t_UserFigure_Kestro))},
    {key(CMD_KESTRO, PARA_GM_REQUESTDATA_KESTRO), FROM_GM, fixed(sizeof(t_GmRequestData_Kestro))},
    {key(CMD_KESTRO, PARA_GM_REMOVEDATA_KESTRO), FROM_GM, fixed(sizeof(t_GmRemoveData_Kestro))},
    {key(CMD_KESTRO, PARA_IMPORTANCE_BROADCAST_KESTRO), GM_SIDE, from(HEAD, sizeof(t_Importance_Broadcast_Kestro))},
    {key(CMD_KESTRO, PARA_REQUEST_PLAYER_PHOTO_GM), GM_SIDE, fixed(sizeof(t_RequestPlayerPhotoGm))},
    {key(CMD_KESTRO, PARA_RETURN_PLAYER_PHOTO_GM), GAME_SIDE, fixed(sizeof(t_ReturnPlayerPhotoGm))},
    {key(CMD_KESTRO, PARA_RETURN_PLAYER_PHOTO_ERR_GM), GAME_SIDE, fixed(sizeof(t_ReturnPlayerPhotoErrGm))},
    {key(CMD_KESTRO, PARA_SET_PLAYER_PHOTO_STATE_GM), BOTH, fixed(sizeof(t_SetPlayerPhotoStateGm))},
    {key(CMD_KESTRO, PARA_GET_SERVER_LIST_GM), GM_SIDE, fixed(sizeof(t_GetServerListInfoGM))},
    // Only the header is read; the client adds a zone.
    {key(CMD_KESTRO, PARA_CANCEL_SERVER_LIST_GM), FROM_GM, from(HEAD, sizeof(t_CancelServerListInfoGM))},
    {key(CMD_KESTRO, PARA_NOTICE_RELOAD_PRIV), BOTH, fixed(sizeof(t_NoticeReloadPrivGM))},
    {key(CMD_KESTRO, PARA_NOTICE_RELOAD_ATTR), BOTH, fixed(sizeof(t_NoticeReloadAttrGM))},
    {key(CMD_KESTRO, PARA_GUIDE_KESTRO), GM_SIDE, fixed(sizeof(t_Guide_Kestro))},
    // The client's own form is 582 bytes; forwarded as it arrives.
    {key(CMD_KESTRO, PARA_REPORTMSGPUNISH_KESTRO), GM_SIDE, openFrom(sizeof(t_ReportMsgPunish_Kestro))},
    {key(CMD_KESTRO, PARA_REPORTCHAT_KESTRO), GAME_SIDE, fixed(sizeof(t_ReportChat_Kestro))},
    {key(CMD_KESTRO, PARA_REQ_FACEBOOK_PHOTO_GM), GM_SIDE, fixed(sizeof(t_ReqFaceBookPhoto_Kestro))},
    {key(CMD_KESTRO, PARA_RET_FACEBOOK_PHOTO_GM), GAME_SIDE, fixed(sizeof(t_RetFaceBookPhoto_Kestro))},
    {key(CMD_KESTRO, PARA_DELETE_FACEBOOK_PHOTO_GM), GM_SIDE, fixed(sizeof(t_DeleteFaceBookPhoto_Kestro))},
    {key(CMD_KESTRO, PARA_RET_DELETE_FACEBOOK_PHOTO_GM), GAME_SIDE, fixed(sizeof(t_RetDeleteFaceBookPhoto_Kestro))},
    {key(CMD_KESTRO, PARA_REPORT_BLOG_KESTRO), GAME_SIDE, counted(sizeof(t_ReportBlog_Kestro), 159, 4, 1)},
    {key(CMD_KESTRO, PARA_REPORT_BLOG_PUNISH_KESTRO), GM_SIDE, fixed(sizeof(t_ReportBlog_Punish_Kestro))},
    {key(CMD_KESTRO, PARA_REQUESTROLE_KESTRO), BOTH, fixed(sizeof(t_requestRole_Kestro))},
    {key(CMD_KESTRO, PARA_ZONE_REDEEM), GM_SIDE, fixed(sizeof(t_ZoneRedeem_Kestro))},

    {key(CMD_KESTRO_EX, PARA_DOMAIN_AUTH_KESTRO), FROM_GM, fixed(sizeof(t_Damain_Auth_Kestro))},
    {key(CMD_KESTRO_EX, PARA_DOMAIN_AUTH_REPLY_KESTRO), TO_GM, fixed(sizeof(t_Damain_AuthReply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_ZONELIST_KESTRO), FROM_GM, fixed(sizeof(t_ZoneList_Kestro))},
    {key(CMD_KESTRO_EX, PARA_ZONELIST_REPLY_KESTRO), TO_GM,
     counted(sizeof(t_ZoneList_Reply_Kestro), 7, 1, sizeof(stZoneObject))},
    {key(CMD_KESTRO_EX, PARA_RELOAD_PRIV), FROM_GM, fixed(sizeof(t_Reload_Priv))},
    {key(CMD_KESTRO_EX, PARA_RELOAD_PRIV_REPLY), TO_GM, fixed(sizeof(t_ReloadPriv_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_GROUPINFO_QUERY_KESTRO), FROM_GM, fixed(HEAD)},
    {key(CMD_KESTRO_EX, PARA_GROUPINFO_REPLY_KESTRO), TO_GM,
     counted(sizeof(t_GroupInfo_Reply_Kestro), 6, 4, sizeof(stGroupInfo))},
    {key(CMD_KESTRO_EX, PARA_RECORD_SENSE_KESTRO), FROM_GM, fixed(sizeof(t_Sense_Record_Kestro))},
    {key(CMD_KESTRO_EX, PARA_RETURN_GMSRVTIME), TO_GM, fixed(sizeof(t_Return_GMSrvTime))},
    {key(CMD_KESTRO_EX, PARA_QUERY_SENSE_KESTRO), FROM_GM, fixed(sizeof(t_Sense_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_SENSE_KESTRO), TO_GM,
     counted(sizeof(t_Sense_Reply_Kestro), 6, 4, sizeof(stSenseObject))},
    {key(CMD_KESTRO_EX, PARA_QUERY_PUNISH_KESTRO), FROM_GM, fixed(sizeof(t_Punish_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_PUNISH_KESTRO), TO_GM,
     counted(sizeof(t_Punish_Reply_Kestro), 6, 4, sizeof(stPunishObject))},
    {key(CMD_KESTRO_EX, PARA_QUERY_BROADCAST_KESTRO), FROM_GM, fixed(sizeof(t_BroadCast_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_BROADCAST_KESTRO), TO_GM,
     counted(sizeof(t_Broadcast_Reply_Kestro), 6, 4, sizeof(stBroadCastObject))},
    {key(CMD_KESTRO_EX, PARA_QUERY_BROADCAST_MAXID_KESTRO), FROM_GM, fixed(sizeof(t_BroadCastMaxID_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_BROADCAST_MAXID_KESTRO), TO_GM, fixed(sizeof(t_BroadCastMaxID_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_QUERY_TEMPLATE_SETTING_KESTRO), FROM_GM, fixed(sizeof(t_TemplateSetting_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_CHATSETTING_KESTRO), TO_GM, fixed(sizeof(t_ChatSetting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_SENSESETTING_KESTRO), TO_GM, fixed(sizeof(t_SenseSetting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_CHATTEMPLATE_KESTRO), TO_GM, fixed(sizeof(t_ChatTemplate_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_PUNISHTEMPLATE_KESTRO), TO_GM, fixed(sizeof(t_PunishTemplate_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_BOSSKEY_KESTRO), TO_GM,
     counted(sizeof(t_BossKey_Reply_Kestro), 6, 4, sizeof(stBosskey))},
    // Retired; accepted and ignored.
    {key(CMD_KESTRO_EX, PARA_REMOVE_BROADCAST_KESTRO), FROM_GM, openFrom(HEAD)},
    {key(CMD_KESTRO_EX, PARA_CHATTP_SETTING_KESTRO), FROM_GM, fixed(sizeof(t_CHATTP_Setting_Kestro))},
    {key(CMD_KESTRO_EX, PARA_CHATTP_SETTING_REPLY_KESTRO), TO_GM, fixed(sizeof(t_CHATTP_Setting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_SENSE_SETTING_KESTRO), FROM_GM, fixed(sizeof(t_Sense_Setting_Kestro))},
    {key(CMD_KESTRO_EX, PARA_SENSE_SETTING_REPLY_KESTRO), TO_GM, fixed(sizeof(t_Sense_Setting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_BOSSKEY_SETTING_KESTRO), FROM_GM, fixed(sizeof(t_BossKey_Setting_Kestro))},
    {key(CMD_KESTRO_EX, PARA_BOSSKEY_SETTING_REPLY_KESTRO), TO_GM, fixed(sizeof(t_BossKey_Setting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_BOSSKEY_REMOVE_KESTRO), FROM_GM, fixed(sizeof(t_BossKey_Remove_Kestro))},
    {key(CMD_KESTRO_EX, PARA_PUNISHTP_SETTING_KESTRO), FROM_GM, fixed(sizeof(t_PunishTP_Setting_Kestro))},
    {key(CMD_KESTRO_EX, PARA_PUNISHTP_SETTING_REPLY_KESTRO), TO_GM, fixed(sizeof(t_PunishTP_Setting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_CHATMSG_SETTING_KESTRO), FROM_GM, fixed(sizeof(t_ChatMsg_Setting_Kestro))},
    {key(CMD_KESTRO_EX, PARA_CHATMSG_SETTING_REPLY_KESTRO), TO_GM, fixed(sizeof(t_ChatMsg_Setting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_CHANNEL_QUERY_KESTRO), FROM_GM, fixed(sizeof(t_Channel_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_CHANNEL_REPLY_KESTRO), TO_GM,
     counted(sizeof(t_Channel_Reply_Kestro), 6, 4, sizeof(stChannel))},
    {key(CMD_KESTRO_EX, PARA_BROADCASTTP_SETTING_KESTRO), FROM_GM, fixed(sizeof(t_BroadCastTP_Setting_Kestro))},
    {key(CMD_KESTRO_EX, PARA_BROADCASTTP_SETTING_REPLY_KESTRO), TO_GM,
     fixed(sizeof(t_BroadCastTP_Setting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_BROADCASTTP_KESTRO), TO_GM, fixed(sizeof(t_BroadCastTP_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_QUERY_CHANGENAME_KESTRO), FROM_GM, fixed(sizeof(t_ChangeName_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_CHANGENAME_KESTRO), TO_GM,
     counted(sizeof(t_ChangeName_Reply_Kestro), 6, 4, sizeof(stChgNameObject))},
    {key(CMD_KESTRO_EX, PARA_LOAD_GMATTR), FROM_GM, fixed(sizeof(t_Load_Attr_Gm))},
    {key(CMD_KESTRO_EX, PARA_GMATTR_RETURN), TO_GM, fixed(sizeof(t_Return_Attr_Gm))},
    {key(CMD_KESTRO_EX, PARR_QUERY_GUIDELOG_GM), FROM_GM, fixed(sizeof(t_Query_GuideLog))},
    {key(CMD_KESTRO_EX, PARA_REPLY_GUIDELOG_GM), TO_GM, counted(sizeof(t_Reply_GuideLog), 6, 4, sizeof(stGuideLog))},
    {key(CMD_KESTRO_EX, PARA_REPLY_BATCHRPY_SETTING_KESTRO), TO_GM, fixed(sizeof(t_BatchRpyTplSetting_Reply_Kestro))},
    {key(CMD_KESTRO_EX, PARA_BATCHRPY_SETTING_KESTRO), FROM_GM, fixed(sizeof(t_BatchRpyTpl_Setting_Kestro))},
    {key(CMD_KESTRO_EX, PARA_MONITORREPORT_KESTRO), FROM_GM, fixed(sizeof(t_MonitorReport_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REQUEST_RDATA_KESTRO), FROM_GM, fixed(sizeof(t_GmReqReportData_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REMOVE_RDATA_KESTRO), FROM_GM, fixed(sizeof(t_GmRmReportData_Kestro))},
    {key(CMD_KESTRO_EX, PARA_QUERY_RPUNISH_KESTRO), FROM_GM, fixed(sizeof(t_ReportPunish_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_RPUNISH_KESTRO), TO_GM,
     counted(sizeof(t_ReportPunish_Reply_Kestro), 6, 4, sizeof(stReportPunishObject))},
    {key(CMD_KESTRO_EX, PARA_QUERY_SPACE_PUNISH_KESTRO), FROM_GM, fixed(sizeof(t_SpacePunish_Query_Kestro))},
    {key(CMD_KESTRO_EX, PARA_REPLY_QUERY_SPACE_PUNISH_KESTRO), TO_GM,
     CmdLength{LEN_RULE_CHAIN, false, 4, sizeof(t_SpacePunish_Query_Reply_Kestro),
               sizeof(t_SpacePunish_Query_Reply_Kestro), 6, sizeof(stSpacePunishQueryReplyObeject)}},

    {key(CMD_QUEUE_GM, PARA_RUQUST_QUEUE_KESTRO), GM_SIDE, fixed(sizeof(t_RequestQueue_Kestro))},
    // The queue server's question objects may be bigger than QueueObj.
    {key(CMD_QUEUE_GM, PARA_RETURN_QUEUE_KESTRO), GAME_SIDE, openFrom(sizeof(t_ReturnQueue_Kestro))},
    {key(CMD_QUEUE_GM, PARA_DELETE_QUEUE_KESTRO), GM_SIDE, fixed(sizeof(t_DeleteQueue_Kestro))},
    {key(CMD_QUEUE_GM, PARA_GOODBYE_GM_KESTRO), GAME_SIDE, fixed(sizeof(t_GoodByeGm_Kestro))},
    {key(CMD_QUEUE_GM, PARA_KESTRO_OFFLINE), GM_SIDE, fixed(sizeof(t_KestroOffline_Kestro))},
    {key(CMD_QUEUE_GM, PARA_PRIVATE_KESTRO), BOTH, fixed(sizeof(t_Private_Kestro))},
    // The client's layout; the relay server reads gm_name at offset 6.
    {key(CMD_QUEUE_GM, PARA_GM_QUEST100), GM_SIDE, openFrom(HEAD + MAX_NAMESIZE)},
    {key(CMD_QUEUE_GM, PARA_GM_RETURN100), GAME_SIDE, counted(sizeof(t_Gm_Return100), 38, 1, sizeof(QueueObj), true)},
    {key(CMD_QUEUE_GM, PARA_CHANGE_TYPE), GM_SIDE, fixed(sizeof(t_ChangeType))},
    {key(CMD_QUEUE_GM, PARA_CLEAR_QUEUE), GM_SIDE, fixed(sizeof(t_ClearQueue))},
    {key(CMD_QUEUE_GM, PARA_GMINFO_REQUEUST), GM_SIDE, fixed(sizeof(t_GmInfoRequest))},
    {key(CMD_QUEUE_GM, PARA_GMINFO_RETURN), GAME_SIDE, counted(sizeof(t_GmInfoReturn), 38, 2, sizeof(GmInfo))},
    {key(CMD_QUEUE_GM, PARA_NUMTYPE_GM), BOTH, fixed(sizeof(t_numTypeGm))},
    {key(CMD_QUEUE_GM, PARA_DELDATA_GM), GM_SIDE, fixed(sizeof(t_delDataGm))},
    {key(CMD_QUEUE_GM, PARA_REQPHOTO_INFO), GM_SIDE, fixed(sizeof(t_ReqPhoto_Info))},
    {key(CMD_QUEUE_GM, PARA_RETPHOTO_INFO), GAME_SIDE, counted(sizeof(t_RetPhoto_info), 38, 1, sizeof(RepPhoto))},
    {key(CMD_QUEUE_GM, PARA_NOSET_PLAYER_PHOTO_STATE), GM_SIDE, fixed(sizeof(t_NOSetPlayerPhotoState))},
    {key(CMD_QUEUE_GM, PARA_NUM_PHOTO_QUEUE), GAME_SIDE, fixed(sizeof(t_numPhotot_queue))},
    {key(CMD_QUEUE_GM, PARA_SETLINK), GM_SIDE, fixed(sizeof(t_setLink))},
    {key(CMD_QUEUE_GM, PARA_REQUESTTYPE), BOTH, fixed(sizeof(t_requestType))},
    {key(CMD_QUEUE_GM, PARA_QUERY_QUESTQUEUE), FROM_GM, fixed(sizeof(t_QueryQuestQueue))},
    {key(CMD_QUEUE_GM, PARA_REPLY_QUESTQUEUE), TO_GM,
     counted(sizeof(t_ReplyQuestQueue), 42, 4, sizeof(stQuestQueueObject))},
    {key(CMD_QUEUE_GM, PARA_QUERY_QUEST_CHATINFO), FROM_GM, fixed(sizeof(t_QueryQuestChatInfo))},
    {key(CMD_QUEUE_GM, PARA_REPLY_QUEST_CHATINFO), TO_GM,
     counted(sizeof(t_ReplyQuestChatInfo), 46, 4, sizeof(stQuestChatInfoObject))},

    {key(CMD_QUEUE_COMMON, PARA_KESTRO_TO_QUEUE), GM_SIDE, counted(sizeof(t_Kestro_TO_Queue), 39, 4, 1)},
    {key(CMD_QUEUE_COMMON, PARA_QUEUE_TO_KESTRO), GAME_SIDE, counted(sizeof(t_Queue_TO_Kestro), 39, 4, 1)},

    // Second game: all but paras 6 and 8 in the client's and the game's layouts.
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_QUERY_AVATARINFO_KESTRO), BOTH, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_QUERY_ACCOUNTINFO_KESTRO), BOTH, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_MODIFY_AVATARNAME_KESTRO), BOTH, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_MODIFY_CLUBNAME_KESTRO), BOTH, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_PUNISH_KESTRO), GM_SIDE, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_BROADCAST_KESTRO), GM_SIDE, fixed(sizeof(t_TavikBroadcast_Kestro))},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_IMPORTANCE_BROADCAST_KESTRO), FROM_GM, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_TIPS_KESTRO), GM_SIDE, fixed(sizeof(t_TavikTips_Kestro))},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_AVATAR_ONLINE_KESTRO), BOTH, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_AVATAR_TELEPORT_KESTRO), GM_SIDE, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_NUMBERONLINE_KESTRO), BOTH, openFrom(HEAD)},
    {key(TAVIK_CMD_KESTRO, PARA_TAVIK_CHATWARNINGWORD_KESTRO), GM_SIDE, openFrom(HEAD)},
};

// Compares neighbours only, which is enough because the order carries over from one pair to the
// next. The test is strictly less, so it also fails when a key is entered twice.
constexpr bool sortedByKey() {
  for (std::size_t i = 1; i < sizeof(kEntries) / sizeof(kEntries[0]); ++i)
    if (!(kEntries[i - 1].key < kEntries[i].key)) return false;
  return true;
}
// A new entry has to go in at its place by numeric key, not at the end of its group, or the build
// stops here. Without this, a misplaced entry could make the binary search miss commands that are
// in the table.
static_assert(sortedByKey(), "length entries sorted by (cmd, para), each once");

// Returns a copy of the rule for one command in one direction, or a CmdLength whose known() is
// false. dir is expected to be a single bit; with several bits, one match would be enough to pass.
CmdLength lookup(BYTE dir, BYTE cmd, BYTE para) {
  const unsigned int k = key(cmd, para);
  // Finds the first entry whose key is not below k. When the pair is absent this is the next
  // higher entry or the end of the table, so the result has to be tested before use.
  const Entry* it = std::lower_bound(std::begin(kEntries), std::end(kEntries), k,
                                     [](const Entry& a, unsigned int v) { return a.key < v; });
  // The end test must come first, as the other two read the entry. A pair that exists but does not
  // travel in this direction gives the same answer as an absent one: mask 9 (GM_SIDE) & 2 (TO_GM)
  // is 0.
  if (it == std::end(kEntries) || it->key != k || (it->dirs & dir) == 0)
    return CmdLength{LEN_RULE_NONE, false, 0, 0, 0, 0, 0};
  return it->len;
}

// Reads byte by byte, so the count may sit at an odd offset such as 7 or 39 and the result does
// not depend on the machine's byte order. The caller must have made sure that width bytes are
// there.
std::uint64_t readCount(const unsigned char* p, BYTE width) {
  std::uint64_t v = 0;
  // The lowest byte comes first: 2C 01 gives 44 + 1 * 256 = 300. The cast comes before the shift
  // because a byte of 128 or more moved up by 24 bits would not fit a signed int.
  for (BYTE i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Shared by the four check functions, which differ only in the direction bit.
LenCheck checkHeader(BYTE dir, const void* cmd, unsigned int len) {
  // Comes before the read of p[0] and p[1], so an empty buffer is answered without being touched.
  // Input this short is LEN_SHORT even if its first bytes would name no known command.
  if (len < HEAD) return LEN_SHORT;
  const unsigned char* p = static_cast<const unsigned char*>(cmd);
  return lookup(dir, p[0], p[1]).check(cmd, len);
}

}  // namespace

// The result may be larger than len: it tells how long the command claims to be, not how much of
// it arrived. Comparing the two is left to check. Since 0 stands for unreadable counts, a real
// full length must never be 0.
std::uint64_t CmdLength::fullLength(const void* cmd, unsigned int len) const {
  const unsigned char* p = static_cast<const unsigned char*>(cmd);
  switch (rule) {
    case LEN_RULE_FIXED:
      // Neither cmd nor len plays a part here. For entries made with a lower minimum this is the
      // upper end of the accepted range.
      return fixedLen;
    case LEN_RULE_COUNT:
      // Both tests are needed before the count is read: the first asks for the whole fixed part,
      // the second covers a count field that would reach past the arrived bytes.
      if (len < fixedLen || len < countOffset + countWidth) return 0;
      // The product is formed in 64 bits because readCount returns that type. In 32 bits, a count
      // of 268435456 with 16-byte elements would wrap to 0, and a command holding only its fixed
      // part would seem complete.
      return fixedLen + readCount(p + countOffset, countWidth) * elemSize;
    case LEN_RULE_CHAIN: {
      // The same guard as for the count rule; here it also means that the walk starts at or before
      // the end of the arrived bytes.
      if (len < fixedLen || len < countOffset + countWidth) return 0;
      const std::uint64_t count = readCount(p + countOffset, countWidth);
      // Offset of the element about to be read. Kept in 64 bits so that adding an element's own
      // byte count, which can be close to 4 GB, cannot wrap back to a small offset.
      std::uint64_t at = fixedLen;
      // Each element ends with its own DWORD byte count; every step moves at
      // least elemSize bytes, so the walk ends within len / elemSize steps.
      for (std::uint64_t i = 0; i < count; ++i) {
        // The element's fixed bytes must have arrived in full, because their last four hold the
        // size read next. This also stops the walk when the previous element's size led past the
        // end.
        if (at + elemSize > len) return 0;
        // That size counts only the bytes after the element's fixed part. With a fixed part of 10,
        // elements of 199 and two sizes of 5 and 0, the offset goes 10, 214, 413.
        at += elemSize + readCount(p + at + elemSize - 4, 4);
      }
      // The last element's trailing bytes have not been compared with len, so this can exceed it;
      // check then answers LEN_SHORT. With a count of 0 it is just the fixed part.
      return at;
    }
    case LEN_RULE_NONE:
      break;
  }
  return 0;
}

// The order of the tests matters: an unknown rule has only zeros to compare with, and the minimum
// must hold before the counts are looked at. Lengths are compared only, so the values in the other
// fields of the command remain for the receiver to check.
LenCheck CmdLength::check(const void* cmd, unsigned int len) const {
  if (!known()) return LEN_UNKNOWN;
  // The header test is repeated because check can be called directly, on a CmdLength that did not
  // come through checkHeader.
  if (len < HEAD || len < minLen) return LEN_SHORT;
  // Every length from minLen to fixedLen passes, not just the two ends. For the punish command 285
  // is short, 286, 300 and 546 are accepted, and 547 is long. A receiver of such a command must
  // look at len before it reads fields beyond minLen.
  if (rule == LEN_RULE_FIXED) return (len > fixedLen && !open) ? LEN_LONG : LEN_OK;
  const std::uint64_t full = fullLength(cmd, len);
  // 0 is tested on its own, since no len is below it and unreadable counts would otherwise get
  // through. With a fixed part of 10 and 3 elements of 20 bytes, full is 70, so 69 bytes are
  // short.
  if (full == 0 || len < full) return LEN_SHORT;
  // In the same example 71 bytes are long, unless the entry is open.
  if (len > full && !open) return LEN_LONG;
  return LEN_OK;
}

// These four give the rule without needing a buffer, for a caller that has only cmd and para. Test
// known() on the result first: PARA_DOMAIN_AUTH_KESTRO has a rule from lengthFromGM, but
// lengthToGM returns one with all lengths 0.
CmdLength lengthFromGM(BYTE cmd, BYTE para) { return lookup(FROM_GM, cmd, para); }
CmdLength lengthToGM(BYTE cmd, BYTE para) { return lookup(TO_GM, cmd, para); }
CmdLength lengthFromInfo(BYTE cmd, BYTE para) { return lookup(FROM_INFO, cmd, para); }
CmdLength lengthToInfo(BYTE cmd, BYTE para) { return lookup(TO_INFO, cmd, para); }

// cmd must point to at least len readable bytes, as len is the only bound used. The function
// chosen has to match the leg being checked: a GM_SIDE command is judged by its rule here and in
// checkToInfo, but is LEN_UNKNOWN in the other two.
LenCheck checkFromGM(const void* cmd, unsigned int len) { return checkHeader(FROM_GM, cmd, len); }
LenCheck checkToGM(const void* cmd, unsigned int len) { return checkHeader(TO_GM, cmd, len); }
LenCheck checkFromInfo(const void* cmd, unsigned int len) { return checkHeader(FROM_INFO, cmd, len); }
LenCheck checkToInfo(const void* cmd, unsigned int len) { return checkHeader(TO_INFO, cmd, len); }

}  // namespace Cmd
