// Wire layout of every command and the length check of received commands.
// Built by both trees: the same tables must hold under g++ and mingw-w64.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "CmdLength.h"
#include "InfoCommand.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "QueueCommand.h"
#include "zNullCmd.h"
#include "zZoneCommand.h"

namespace {

namespace K = Cmd::Kestro;
namespace X = Cmd::KestroEx;
namespace Q = Cmd::Queue;

// One row of the size table: the type's spelling for the failure message, the size the compiler
// gives and the size written by hand. Keeping both numbers in a row lets one loop check types that
// have nothing else in common.
struct SizeRow {
  const char* name;
  std::size_t size;
  std::size_t want;
};

// Measured place and width of a field beside the expected ones. Both are kept because they catch
// different changes: a field inserted earlier moves the offset, while a longer array at the end of
// a structure leaves its own offset alone and changes its width.
struct FieldRow {
  const char* name;
  std::size_t offset;
  std::size_t width;
  std::size_t wantOffset;
  std::size_t wantWidth;
};

// A tail is the data behind a structure's fixed part, reached through a method and not through a
// member, so offsetof and sizeof cannot describe it. Just its starting offset is recorded; how
// many elements follow is known at run time only.
struct TailRow {
  const char* name;
  std::size_t offset;
  std::size_t want;
};

// Offset of a tail accessor's result from the start of its structure.
template <class T, class F>
std::size_t tailOffset(F f) {
  // The accessor needs a real object to compute an address from. What it returns may point just
  // past this object, so the result is used as an address and never read through.
  static T obj;
  // Both pointers are turned into byte pointers first, so the difference counts bytes and not
  // elements. For t_Chat_Kestro the start of data() minus the start of the object gives 382, the
  // size of the fixed part.
  return static_cast<std::size_t>(reinterpret_cast<const char*>(f(obj)) - reinterpret_cast<const char*>(&obj));
}

// #T turns the type as written into the row's name, alias included, so a failing row from
// Cmd::Kestro is reported as K:: followed by the type. The expected number stays a plain literal;
// deriving it from sizeof would make the check compare the compiler with itself.
#define SIZE(T, n) \
  { #T, sizeof(T), n }
// Commands derive from t_NullCmd: offsetof on a non-standard-layout type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FIELD(T, f, off, w) \
  { #T "::" #f, offsetof(T, f), sizeof(T::f), off, w }
// Each use makes a lambda without captures that calls the named accessor, which is how a method
// name can be handed to tailOffset. The object arrives as a non-const reference, so the accessor
// is called on a modifiable object.
#define TAIL(T, f, off) \
  { #T "::" #f "()", tailOffset<T>([](T& o) { return o.f(); }), off }

// The sizes are those of fields laid end to end with no padding. t_quiz_Kestro is header 6, zone
// 4, type 1 and num 4, together 15; natural alignment would give more. Nested parts add up the
// same way: FaceBook is 54 + 51200 = 51254, and behind a 42-byte start it makes
// t_RetFaceBookPhoto_Kestro 51296. Elements of replies, such as stZoneObject with 144, are listed
// as well because the length of a reply is built from them. A new field in a command changes its
// row here too.
const SizeRow kSizes[] = {
    SIZE(Cmd::t_NullCmd, 6),
    SIZE(Cmd::t_ServerNullCmd, 6),
    SIZE(Cmd::t_ClientNullCmd, 6),
    SIZE(GameZone_t, 4),
    // Header-only commands.
    SIZE(K::t_REQUEST_CHAT, 6),
    SIZE(K::t_NoticeReloadPrivGM, 6),
    SIZE(K::t_NoticeReloadAttrGM, 6),
    SIZE(K::t_CancelServerListInfoGM, 10),
    SIZE(X::t_BroadCastMaxID_Query_Kestro, 6),
    SIZE(X::t_Channel_Query_Kestro, 6),
    // Structures sharing a layout named with another.
    SIZE(X::t_Punish_Query_Kestro, 270),
    SIZE(X::t_BroadCast_Query_Kestro, 270),
    SIZE(X::t_ChangeName_Query_Kestro, 270),
    SIZE(X::t_Query_GuideLog, 270),
    SIZE(X::t_ReportPunish_Query_Kestro, 270),
    SIZE(X::t_SpacePunish_Query_Kestro, 270),
    SIZE(X::t_Punish_Reply_Kestro, 10),
    SIZE(X::t_Broadcast_Reply_Kestro, 10),
    SIZE(X::t_ChangeName_Reply_Kestro, 10),
    SIZE(X::t_Reply_GuideLog, 10),
    SIZE(X::t_ReportPunish_Reply_Kestro, 10),
    SIZE(X::t_Channel_Reply_Kestro, 10),
    SIZE(X::t_BossKey_Reply_Kestro, 10),
    SIZE(X::t_SpacePunish_Query_Reply_Kestro, 10),
    SIZE(X::t_CHATTP_Setting_Kestro, 22),
    SIZE(X::t_Sense_Setting_Kestro, 4108),
    SIZE(X::t_PunishTemplate_Reply_Kestro, 4106),
    SIZE(X::t_BroadCastTP_Reply_Kestro, 4106),
    SIZE(X::t_BatchRpyTplSetting_Reply_Kestro, 4106),
    SIZE(X::t_PunishTP_Setting_Kestro, 4106),
    SIZE(X::t_ChatMsg_Setting_Kestro, 4106),
    SIZE(X::t_BroadCastTP_Setting_Kestro, 4106),
    SIZE(X::t_BatchRpyTpl_Setting_Kestro, 4106),
    SIZE(X::t_BossKey_Setting_Reply_Kestro, 7),
    SIZE(X::t_PunishTP_Setting_Reply_Kestro, 7),
    SIZE(X::t_ChatMsg_Setting_Reply_Kestro, 7),
    SIZE(X::t_BroadCastTP_Setting_Reply_Kestro, 7),
    SIZE(X::t_GmRmReportData_Kestro, 42),
    SIZE(K::t_Chat_Kestro, 382),
    SIZE(K::t_Msg_Reply_Kestro, 334),
    SIZE(K::t_Punish_Kestro, 286),
    SIZE(K::t_Punish_Kestro_FromTool, 546),
    SIZE(K::t_Broadcast_Kestro, 326),
    SIZE(K::t_Log_Kestro, 375),
    SIZE(K::t_quiz_Kestro, 15),
    SIZE(K::t_survey_Kestro, 16),
    SIZE(K::t_userOnline_Kestro, 75),
    SIZE(K::t_gmOnline_Kestro, 75),
    SIZE(K::t_requestId_Kestro, 127),
    SIZE(K::t_AddWatch_Kestro, 75),
    SIZE(K::t_ExecCommand_Kestro, 298),
    SIZE(K::t_ZoneRedeem_Kestro, 1066),
    SIZE(K::t_UserFigure_Kestro, 140),
    SIZE(K::t_GmRequestData_Kestro, 42),
    SIZE(K::t_GmRemoveData_Kestro, 42),
    SIZE(K::t_Importance_Broadcast_Kestro, 327),
    SIZE(K::t_RequestPlayerPhotoGm, 76),
    SIZE(K::t_ReturnPlayerPhotoGm, 3148),
    SIZE(K::t_ReturnPlayerPhotoErrGm, 76),
    SIZE(K::t_SetPlayerPhotoStateGm, 81),
    SIZE(K::t_GetServerListInfoGM, 10),
    SIZE(K::t_Guide_Kestro, 338),
    SIZE(K::t_ReportMsgPunish_Kestro, 322),
    SIZE(K::t_ReportChat_Kestro, 406),
    SIZE(K::t_ReqFaceBookPhoto_Kestro, 43),
    SIZE(K::FaceBookAuction, 54),
    SIZE(K::FaceBook, 51254),
    SIZE(K::t_RetFaceBookPhoto_Kestro, 51296),
    SIZE(K::t_DeleteFaceBookPhoto_Kestro, 43),
    SIZE(K::t_RetDeleteFaceBookPhoto_Kestro, 44),
    SIZE(K::t_ReportBlog_Kestro, 163),
    SIZE(K::t_ReportBlog_Punish_Kestro, 127),
    SIZE(K::t_requestRole_Kestro, 127),
    SIZE(X::t_Damain_Auth_Kestro, 72),
    SIZE(X::t_Damain_AuthReply_Kestro, 1067),
    SIZE(X::t_Return_GMSrvTime, 10),
    SIZE(X::t_ZoneList_Kestro, 8),
    SIZE(X::stZoneObject, 144),
    SIZE(X::t_ZoneList_Reply_Kestro, 8),
    SIZE(X::t_Reload_Priv, 42),
    SIZE(X::t_ReloadPriv_Reply_Kestro, 1066),
    SIZE(X::stGroupInfo, 36),
    SIZE(X::t_GroupInfo_Reply_Kestro, 10),
    SIZE(X::t_Sense_Record_Kestro, 411),
    SIZE(X::t_Sense_Query_Kestro, 270),
    SIZE(X::stSenseObject, 409),
    SIZE(X::t_Sense_Reply_Kestro, 10),
    SIZE(X::stPunishObject, 526),
    SIZE(X::stBroadCastObject, 360),
    SIZE(X::t_BroadCastMaxID_Reply_Kestro, 14),
    SIZE(X::t_TemplateSetting_Query_Kestro, 10),
    SIZE(X::t_ChatSetting_Reply_Kestro, 22),
    SIZE(X::t_SenseSetting_Reply_Kestro, 4108),
    SIZE(X::t_ChatTemplate_Reply_Kestro, 4106),
    SIZE(X::stBosskey, 396),
    SIZE(X::t_BossKey_Setting_Kestro, 402),
    SIZE(X::t_BossKey_Remove_Kestro, 138),
    SIZE(X::t_CHATTP_Setting_Reply_Kestro, 11),
    SIZE(X::t_Sense_Setting_Reply_Kestro, 7),
    SIZE(X::stChannel, 36),
    SIZE(X::stChgNameObject, 366),
    SIZE(X::t_Load_Attr_Gm, 42),
    SIZE(X::t_Return_Attr_Gm, 4134),
    SIZE(X::stGuideLog, 340),
    SIZE(X::t_MonitorReport_Kestro, 39),
    SIZE(X::t_GmReqReportData_Kestro, 42),
    SIZE(X::stReportPunishObject, 563),
    SIZE(X::stSpacePunishQueryReplyObeject, 199),
    SIZE(Q::t_RequestQueue_Kestro, 43),
    SIZE(Q::QueueObj, 333),
    SIZE(Q::t_ReturnQueue_Kestro, 375),
    SIZE(Q::t_DeleteQueue_Kestro, 43),
    SIZE(Q::t_GoodByeGm_Kestro, 74),
    SIZE(Q::t_KestroOffline_Kestro, 39),
    SIZE(Q::t_Private_Kestro, 330),
    SIZE(Q::t_Gm_Return100, 39),
    SIZE(Q::t_ChangeType, 44),
    SIZE(Q::t_ClearQueue, 43),
    SIZE(Q::t_GmInfoRequest, 38),
    SIZE(Q::GmInfo, 65),
    SIZE(Q::t_GmInfoReturn, 40),
    SIZE(Q::t_numTypeGm, 74),
    SIZE(Q::t_delDataGm, 70),
    SIZE(Q::t_ReqPhoto_Info, 42),
    SIZE(Q::RepPhoto, 160),
    SIZE(Q::t_RetPhoto_info, 39),
    SIZE(Q::t_NOSetPlayerPhotoState, 80),
    SIZE(Q::t_numPhotot_queue, 42),
    SIZE(Q::t_setLink, 75),
    SIZE(Q::t_requestType, 44),
    SIZE(Q::t_SerialNoCmd, 10),
    SIZE(Q::t_QueryQuestQueue, 306),
    SIZE(Q::stQuestQueueObject, 381),
    SIZE(Q::t_ReplyQuestQueue, 46),
    SIZE(Q::t_QueryQuestChatInfo, 50),
    SIZE(Q::stQuestChatInfoObject, 329),
    SIZE(Q::t_ReplyQuestChatInfo, 50),
    SIZE(Q::t_Kestro_TO_Queue, 43),
    SIZE(Q::t_Queue_TO_Kestro, 43),
    SIZE(K::t_TavikBroadcast_Kestro, 335),
    SIZE(K::t_TavikTips_Kestro, 334),
};

// Offsets count from the start of the structure, the 6-byte header included. In t_Chat_Kestro zone
// is at 6, userName at 6 + 4 = 10, gmName at 10 + 32 = 42, and data_size at 378 ends at 382, the
// size in kSizes. Some rows overlap: in t_ReportBlog_Kestro year, month and day cover bytes 151 to
// 154, which dwForumID covers too. In t_Log_Kestro and the two queue envelopes, cmd names a field
// of the structure itself and not the header byte.
const FieldRow kFields[] = {
    FIELD(Cmd::t_NullCmd, cmd, 0, 1),
    FIELD(Cmd::t_NullCmd, para, 1, 1),
    FIELD(Cmd::t_NullCmd, ordernum, 2, 4),
    FIELD(GameZone_t, id, 0, 4),
    FIELD(GameZone_t, zone, 0, 2),
    FIELD(GameZone_t, game, 2, 2),
    // Structures sharing a layout named with another.
    FIELD(X::t_Punish_Query_Kestro, startTime, 6, 4),
    FIELD(X::t_BroadCast_Query_Kestro, endTime, 10, 4),
    FIELD(X::t_ChangeName_Query_Kestro, condition, 14, 256),
    FIELD(X::t_Query_GuideLog, condition, 14, 256),
    FIELD(X::t_ReportPunish_Query_Kestro, condition, 14, 256),
    FIELD(X::t_SpacePunish_Query_Kestro, condition, 14, 256),
    FIELD(X::t_Punish_Reply_Kestro, size, 6, 4),
    FIELD(X::t_Broadcast_Reply_Kestro, size, 6, 4),
    FIELD(X::t_ChangeName_Reply_Kestro, size, 6, 4),
    FIELD(X::t_Reply_GuideLog, size, 6, 4),
    FIELD(X::t_ReportPunish_Reply_Kestro, size, 6, 4),
    FIELD(X::t_Channel_Reply_Kestro, size, 6, 4),
    FIELD(X::t_BossKey_Reply_Kestro, size, 6, 4),
    FIELD(X::t_SpacePunish_Query_Reply_Kestro, size, 6, 4),
    FIELD(X::t_CHATTP_Setting_Kestro, uid, 6, 4),
    FIELD(X::t_CHATTP_Setting_Kestro, channelID, 10, 4),
    FIELD(X::t_CHATTP_Setting_Kestro, frontColor, 14, 4),
    FIELD(X::t_CHATTP_Setting_Kestro, backColor, 18, 4),
    FIELD(X::t_Sense_Setting_Kestro, uid, 6, 4),
    FIELD(X::t_Sense_Setting_Kestro, sensewords, 10, 4096),
    FIELD(X::t_Sense_Setting_Kestro, type, 4106, 2),
    FIELD(X::t_PunishTemplate_Reply_Kestro, content, 10, 4096),
    FIELD(X::t_BroadCastTP_Reply_Kestro, content, 10, 4096),
    FIELD(X::t_BatchRpyTplSetting_Reply_Kestro, content, 10, 4096),
    FIELD(X::t_PunishTP_Setting_Kestro, uid, 6, 4),
    FIELD(X::t_PunishTP_Setting_Kestro, context, 10, 4096),
    FIELD(X::t_ChatMsg_Setting_Kestro, context, 10, 4096),
    FIELD(X::t_BroadCastTP_Setting_Kestro, context, 10, 4096),
    FIELD(X::t_BatchRpyTpl_Setting_Kestro, context, 10, 4096),
    FIELD(X::t_BossKey_Setting_Reply_Kestro, ret, 6, 1),
    FIELD(X::t_PunishTP_Setting_Reply_Kestro, ret, 6, 1),
    FIELD(X::t_ChatMsg_Setting_Reply_Kestro, ret, 6, 1),
    FIELD(X::t_BroadCastTP_Setting_Reply_Kestro, ret, 6, 1),
    FIELD(X::t_GmRmReportData_Kestro, zone, 6, 4),
    FIELD(X::t_GmRmReportData_Kestro, gmName, 10, 32),
    FIELD(K::t_CancelServerListInfoGM, zone, 6, 4),
    FIELD(Q::t_SerialNoCmd, serialNo, 6, 4),
    FIELD(K::t_Chat_Kestro, zone, 6, 4),
    FIELD(K::t_Chat_Kestro, userName, 10, 32),
    FIELD(K::t_Chat_Kestro, gmName, 42, 32),
    FIELD(K::t_Chat_Kestro, countryID, 74, 4),
    FIELD(K::t_Chat_Kestro, sceneID, 78, 8),
    FIELD(K::t_Chat_Kestro, dwType, 86, 4),
    FIELD(K::t_Chat_Kestro, content, 90, 256),
    FIELD(K::t_Chat_Kestro, server, 346, 32),
    FIELD(K::t_Chat_Kestro, data_size, 378, 4),
    FIELD(K::t_Msg_Reply_Kestro, zone, 6, 4),
    FIELD(K::t_Msg_Reply_Kestro, userName, 10, 32),
    FIELD(K::t_Msg_Reply_Kestro, content, 42, 32),
    FIELD(K::t_Msg_Reply_Kestro, gmName, 74, 32),
    FIELD(K::t_Msg_Reply_Kestro, reply, 106, 224),
    FIELD(K::t_Msg_Reply_Kestro, userID, 330, 4),
    FIELD(K::t_Punish_Kestro, zone, 6, 4),
    FIELD(K::t_Punish_Kestro, userName, 10, 32),
    FIELD(K::t_Punish_Kestro, country, 42, 32),
    FIELD(K::t_Punish_Kestro, server, 74, 32),
    FIELD(K::t_Punish_Kestro, GM, 106, 32),
    FIELD(K::t_Punish_Kestro, reason, 138, 128),
    FIELD(K::t_Punish_Kestro, operation, 266, 2),
    FIELD(K::t_Punish_Kestro, delay, 268, 4),
    FIELD(K::t_Punish_Kestro, level, 272, 2),
    FIELD(K::t_Punish_Kestro, accid, 274, 8),
    FIELD(K::t_Punish_Kestro, startTime, 282, 4),
    FIELD(K::t_Punish_Kestro_FromTool, chatTime, 286, 4),
    FIELD(K::t_Punish_Kestro_FromTool, chatContent, 290, 256),
    FIELD(K::t_Broadcast_Kestro, zone, 6, 4),
    FIELD(K::t_Broadcast_Kestro, country, 10, 4),
    FIELD(K::t_Broadcast_Kestro, content, 14, 256),
    FIELD(K::t_Broadcast_Kestro, time, 270, 4),
    FIELD(K::t_Broadcast_Kestro, interval, 274, 4),
    FIELD(K::t_Broadcast_Kestro, GM, 278, 32),
    FIELD(K::t_Broadcast_Kestro, id, 310, 4),
    FIELD(K::t_Broadcast_Kestro, mapID, 314, 4),
    FIELD(K::t_Broadcast_Kestro, startTime, 318, 4),
    FIELD(K::t_Broadcast_Kestro, stopTime, 322, 4),
    FIELD(K::t_Log_Kestro, zone, 6, 4),
    FIELD(K::t_Log_Kestro, time, 10, 4),
    FIELD(K::t_Log_Kestro, charID, 14, 4),
    FIELD(K::t_Log_Kestro, accID, 18, 4),
    FIELD(K::t_Log_Kestro, GM, 22, 32),
    FIELD(K::t_Log_Kestro, pos, 54, 32),
    FIELD(K::t_Log_Kestro, cmd, 86, 32),
    FIELD(K::t_Log_Kestro, content, 118, 256),
    FIELD(K::t_Log_Kestro, state, 374, 1),
    FIELD(K::t_quiz_Kestro, zone, 6, 4),
    FIELD(K::t_quiz_Kestro, type, 10, 1),
    FIELD(K::t_quiz_Kestro, num, 11, 4),
    FIELD(K::t_survey_Kestro, zone, 6, 4),
    FIELD(K::t_survey_Kestro, type, 10, 2),
    FIELD(K::t_survey_Kestro, round, 12, 4),
    FIELD(K::t_userOnline_Kestro, zone, 6, 4),
    FIELD(K::t_userOnline_Kestro, name, 10, 32),
    FIELD(K::t_userOnline_Kestro, gmName, 42, 32),
    FIELD(K::t_userOnline_Kestro, ret, 74, 1),
    FIELD(K::t_gmOnline_Kestro, zone, 6, 4),
    FIELD(K::t_gmOnline_Kestro, name, 10, 32),
    FIELD(K::t_gmOnline_Kestro, gmName, 42, 32),
    FIELD(K::t_gmOnline_Kestro, ret, 74, 1),
    FIELD(K::t_requestId_Kestro, zone, 6, 4),
    FIELD(K::t_requestId_Kestro, roleName, 10, 32),
    FIELD(K::t_requestId_Kestro, gmName, 42, 32),
    FIELD(K::t_requestId_Kestro, accid, 74, 4),
    FIELD(K::t_requestId_Kestro, account, 78, 48),
    FIELD(K::t_requestId_Kestro, flag, 126, 1),
    FIELD(K::t_AddWatch_Kestro, zone, 6, 4),
    FIELD(K::t_AddWatch_Kestro, roleName, 10, 32),
    FIELD(K::t_AddWatch_Kestro, gmName, 42, 32),
    FIELD(K::t_AddWatch_Kestro, watch, 74, 1),
    FIELD(K::t_ExecCommand_Kestro, zone, 6, 4),
    FIELD(K::t_ExecCommand_Kestro, gmName, 10, 32),
    FIELD(K::t_ExecCommand_Kestro, command, 42, 256),
    FIELD(K::t_ZoneRedeem_Kestro, zone, 6, 4),
    FIELD(K::t_ZoneRedeem_Kestro, gmName, 10, 32),
    FIELD(K::t_ZoneRedeem_Kestro, content, 42, 1024),
    FIELD(K::t_UserFigure_Kestro, zone, 6, 4),
    FIELD(K::t_UserFigure_Kestro, userCountry, 10, 33),
    FIELD(K::t_UserFigure_Kestro, groupName, 43, 32),
    FIELD(K::t_UserFigure_Kestro, userName, 75, 32),
    FIELD(K::t_UserFigure_Kestro, userFigure, 107, 1),
    FIELD(K::t_UserFigure_Kestro, gmName, 108, 32),
    FIELD(K::t_GmRequestData_Kestro, zone, 6, 4),
    FIELD(K::t_GmRequestData_Kestro, gmName, 10, 32),
    FIELD(K::t_GmRemoveData_Kestro, zone, 6, 4),
    FIELD(K::t_GmRemoveData_Kestro, gmName, 10, 32),
    FIELD(K::t_Importance_Broadcast_Kestro, zone, 6, 4),
    FIELD(K::t_Importance_Broadcast_Kestro, country, 10, 4),
    FIELD(K::t_Importance_Broadcast_Kestro, content, 14, 256),
    FIELD(K::t_Importance_Broadcast_Kestro, issueTime, 270, 4),
    FIELD(K::t_Importance_Broadcast_Kestro, interval, 274, 4),
    FIELD(K::t_Importance_Broadcast_Kestro, GM, 278, 32),
    FIELD(K::t_Importance_Broadcast_Kestro, id, 310, 4),
    FIELD(K::t_Importance_Broadcast_Kestro, mapID, 314, 4),
    FIELD(K::t_Importance_Broadcast_Kestro, effectTime, 318, 4),
    FIELD(K::t_Importance_Broadcast_Kestro, broadcastType, 322, 1),
    FIELD(K::t_Importance_Broadcast_Kestro, shutdownTime, 323, 4),
    FIELD(K::t_RequestPlayerPhotoGm, zone, 6, 4),
    FIELD(K::t_RequestPlayerPhotoGm, gm_name, 10, 33),
    FIELD(K::t_RequestPlayerPhotoGm, playerName, 43, 33),
    FIELD(K::t_ReturnPlayerPhotoGm, zone, 6, 4),
    FIELD(K::t_ReturnPlayerPhotoGm, gm_name, 10, 33),
    FIELD(K::t_ReturnPlayerPhotoGm, playerName, 43, 33),
    FIELD(K::t_ReturnPlayerPhotoGm, photo, 76, 3072),
    FIELD(K::t_ReturnPlayerPhotoErrGm, zone, 6, 4),
    FIELD(K::t_ReturnPlayerPhotoErrGm, gm_name, 10, 33),
    FIELD(K::t_ReturnPlayerPhotoErrGm, playerName, 43, 33),
    FIELD(K::t_SetPlayerPhotoStateGm, zone, 6, 4),
    FIELD(K::t_SetPlayerPhotoStateGm, gm_name, 10, 33),
    FIELD(K::t_SetPlayerPhotoStateGm, playerName, 43, 33),
    FIELD(K::t_SetPlayerPhotoStateGm, playerID, 76, 4),
    FIELD(K::t_SetPlayerPhotoStateGm, type, 80, 1),
    FIELD(K::t_GetServerListInfoGM, zone, 6, 4),
    FIELD(K::t_Guide_Kestro, zone, 6, 4),
    FIELD(K::t_Guide_Kestro, country, 10, 4),
    FIELD(K::t_Guide_Kestro, mapID, 14, 4),
    FIELD(K::t_Guide_Kestro, content, 18, 256),
    FIELD(K::t_Guide_Kestro, gmName, 274, 32),
    FIELD(K::t_Guide_Kestro, userName, 306, 32),
    FIELD(K::t_ReportMsgPunish_Kestro, punishSession, 0, 286),
    FIELD(K::t_ReportMsgPunish_Kestro, informTime, 286, 4),
    FIELD(K::t_ReportMsgPunish_Kestro, informer, 290, 32),
    FIELD(K::t_ReportChat_Kestro, zone, 6, 4),
    FIELD(K::t_ReportChat_Kestro, country, 10, 32),
    FIELD(K::t_ReportChat_Kestro, server, 42, 32),
    FIELD(K::t_ReportChat_Kestro, sceneID, 74, 4),
    FIELD(K::t_ReportChat_Kestro, informer, 78, 32),
    FIELD(K::t_ReportChat_Kestro, informTime, 110, 4),
    FIELD(K::t_ReportChat_Kestro, userName, 114, 32),
    FIELD(K::t_ReportChat_Kestro, chatTime, 146, 4),
    FIELD(K::t_ReportChat_Kestro, content, 150, 256),
    FIELD(K::t_ReqFaceBookPhoto_Kestro, zone, 6, 4),
    FIELD(K::t_ReqFaceBookPhoto_Kestro, gmName, 10, 32),
    FIELD(K::t_ReqFaceBookPhoto_Kestro, index, 42, 1),
    FIELD(K::FaceBookAuction, index, 0, 1),
    FIELD(K::FaceBookAuction, id, 1, 4),
    FIELD(K::FaceBookAuction, name, 5, 33),
    FIELD(K::FaceBookAuction, country, 38, 6),
    FIELD(K::FaceBookAuction, time, 44, 4),
    FIELD(K::FaceBookAuction, gold, 48, 4),
    FIELD(K::FaceBookAuction, isAuto, 52, 1),
    FIELD(K::FaceBookAuction, notReturn, 53, 1),
    FIELD(K::FaceBook, fba, 0, 54),
    FIELD(K::FaceBook, photo, 54, 51200),
    FIELD(K::t_RetFaceBookPhoto_Kestro, zone, 6, 4),
    FIELD(K::t_RetFaceBookPhoto_Kestro, gmName, 10, 32),
    FIELD(K::t_RetFaceBookPhoto_Kestro, fb, 42, 51254),
    FIELD(K::t_DeleteFaceBookPhoto_Kestro, zone, 6, 4),
    FIELD(K::t_DeleteFaceBookPhoto_Kestro, gmName, 10, 32),
    FIELD(K::t_DeleteFaceBookPhoto_Kestro, index, 42, 1),
    FIELD(K::t_RetDeleteFaceBookPhoto_Kestro, zone, 6, 4),
    FIELD(K::t_RetDeleteFaceBookPhoto_Kestro, gmName, 10, 32),
    FIELD(K::t_RetDeleteFaceBookPhoto_Kestro, index, 42, 1),
    FIELD(K::t_RetDeleteFaceBookPhoto_Kestro, ret, 43, 1),
    FIELD(K::t_ReportBlog_Kestro, zone, 6, 4),
    FIELD(K::t_ReportBlog_Kestro, dwUserUID, 10, 4),
    FIELD(K::t_ReportBlog_Kestro, cUserName, 14, 33),
    FIELD(K::t_ReportBlog_Kestro, cUserCountry, 47, 33),
    FIELD(K::t_ReportBlog_Kestro, dwPlayerID, 80, 4),
    FIELD(K::t_ReportBlog_Kestro, cPlayerName, 84, 33),
    FIELD(K::t_ReportBlog_Kestro, cPlayerCountry, 117, 33),
    FIELD(K::t_ReportBlog_Kestro, byType, 150, 1),
    FIELD(K::t_ReportBlog_Kestro, year, 151, 2),
    FIELD(K::t_ReportBlog_Kestro, month, 153, 1),
    FIELD(K::t_ReportBlog_Kestro, day, 154, 1),
    FIELD(K::t_ReportBlog_Kestro, dwForumID, 151, 4),
    FIELD(K::t_ReportBlog_Kestro, dwTime, 155, 4),
    FIELD(K::t_ReportBlog_Kestro, dwSize, 159, 4),
    FIELD(K::t_ReportBlog_Punish_Kestro, zone, 6, 4),
    FIELD(K::t_ReportBlog_Punish_Kestro, cGMName, 10, 33),
    FIELD(K::t_ReportBlog_Punish_Kestro, dwPlayerID, 43, 4),
    FIELD(K::t_ReportBlog_Punish_Kestro, cPlayerName, 47, 33),
    FIELD(K::t_ReportBlog_Punish_Kestro, cPlayerCountry, 80, 33),
    FIELD(K::t_ReportBlog_Punish_Kestro, byType, 113, 1),
    FIELD(K::t_ReportBlog_Punish_Kestro, year, 114, 2),
    FIELD(K::t_ReportBlog_Punish_Kestro, month, 116, 1),
    FIELD(K::t_ReportBlog_Punish_Kestro, day, 117, 1),
    FIELD(K::t_ReportBlog_Punish_Kestro, dwForumID, 114, 4),
    FIELD(K::t_ReportBlog_Punish_Kestro, byPunishType, 118, 1),
    FIELD(K::t_ReportBlog_Punish_Kestro, dwTime, 119, 4),
    FIELD(K::t_ReportBlog_Punish_Kestro, dwReportTime, 123, 4),
    FIELD(K::t_requestRole_Kestro, zone, 6, 4),
    FIELD(K::t_requestRole_Kestro, roleName, 10, 32),
    FIELD(K::t_requestRole_Kestro, gmName, 42, 32),
    FIELD(K::t_requestRole_Kestro, accid, 74, 4),
    FIELD(K::t_requestRole_Kestro, ret, 78, 1),
    FIELD(K::t_requestRole_Kestro, account, 79, 48),
    FIELD(X::t_Damain_Auth_Kestro, userName, 6, 32),
    FIELD(X::t_Damain_Auth_Kestro, passwd, 38, 32),
    FIELD(X::t_Damain_Auth_Kestro, gametype, 70, 2),
    FIELD(X::t_Damain_AuthReply_Kestro, ret, 6, 1),
    FIELD(X::t_Damain_AuthReply_Kestro, uid, 7, 4),
    FIELD(X::t_Damain_AuthReply_Kestro, gmName, 11, 32),
    FIELD(X::t_Damain_AuthReply_Kestro, privlist, 43, 1024),
    FIELD(X::t_Return_GMSrvTime, realtime, 6, 4),
    FIELD(X::t_ZoneList_Kestro, game, 6, 2),
    FIELD(X::stZoneObject, zone, 0, 4),
    FIELD(X::stZoneObject, zoneType, 4, 4),
    FIELD(X::stZoneObject, name, 8, 32),
    FIELD(X::stZoneObject, type, 40, 2),
    FIELD(X::stZoneObject, desc, 42, 100),
    FIELD(X::stZoneObject, isUse, 142, 2),
    FIELD(X::t_ZoneList_Reply_Kestro, ret, 6, 1),
    FIELD(X::t_ZoneList_Reply_Kestro, size, 7, 1),
    FIELD(X::t_Reload_Priv, uid, 6, 4),
    FIELD(X::t_Reload_Priv, gmName, 10, 32),
    FIELD(X::t_ReloadPriv_Reply_Kestro, uid, 6, 4),
    FIELD(X::t_ReloadPriv_Reply_Kestro, gmName, 10, 32),
    FIELD(X::t_ReloadPriv_Reply_Kestro, privlist, 42, 1024),
    FIELD(X::stGroupInfo, id, 0, 4),
    FIELD(X::stGroupInfo, name, 4, 32),
    FIELD(X::t_GroupInfo_Reply_Kestro, size, 6, 4),
    FIELD(X::t_Sense_Record_Kestro, gm, 6, 32),
    FIELD(X::t_Sense_Record_Kestro, username, 38, 32),
    FIELD(X::t_Sense_Record_Kestro, servername, 70, 32),
    FIELD(X::t_Sense_Record_Kestro, channel, 102, 20),
    FIELD(X::t_Sense_Record_Kestro, country, 122, 32),
    FIELD(X::t_Sense_Record_Kestro, content, 154, 256),
    FIELD(X::t_Sense_Record_Kestro, type, 410, 1),
    FIELD(X::t_Sense_Query_Kestro, startTime, 6, 4),
    FIELD(X::t_Sense_Query_Kestro, endTime, 10, 4),
    FIELD(X::t_Sense_Query_Kestro, condition, 14, 256),
    FIELD(X::stSenseObject, gm, 0, 32),
    FIELD(X::stSenseObject, username, 32, 32),
    FIELD(X::stSenseObject, servername, 64, 32),
    FIELD(X::stSenseObject, channel, 96, 20),
    FIELD(X::stSenseObject, country, 116, 32),
    FIELD(X::stSenseObject, content, 148, 256),
    FIELD(X::stSenseObject, time, 404, 4),
    FIELD(X::stSenseObject, type, 408, 1),
    FIELD(X::t_Sense_Reply_Kestro, size, 6, 4),
    FIELD(X::stPunishObject, userName, 0, 32),
    FIELD(X::stPunishObject, country, 32, 32),
    FIELD(X::stPunishObject, server, 64, 32),
    FIELD(X::stPunishObject, GM, 96, 32),
    FIELD(X::stPunishObject, reason, 128, 128),
    FIELD(X::stPunishObject, operation, 256, 2),
    FIELD(X::stPunishObject, startTime, 258, 4),
    FIELD(X::stPunishObject, delay, 262, 4),
    FIELD(X::stPunishObject, chatTime, 266, 4),
    FIELD(X::stPunishObject, chatContent, 270, 256),
    FIELD(X::stBroadCastObject, zone, 0, 4),
    FIELD(X::stBroadCastObject, country, 4, 4),
    FIELD(X::stBroadCastObject, content, 8, 256),
    FIELD(X::stBroadCastObject, time, 264, 4),
    FIELD(X::stBroadCastObject, interval, 268, 4),
    FIELD(X::stBroadCastObject, send_time, 272, 4),
    FIELD(X::stBroadCastObject, stop_time, 276, 4),
    FIELD(X::stBroadCastObject, gm, 280, 32),
    FIELD(X::stBroadCastObject, id, 312, 4),
    FIELD(X::stBroadCastObject, level, 316, 4),
    FIELD(X::stBroadCastObject, optime, 320, 4),
    FIELD(X::stBroadCastObject, rmer, 324, 32),
    FIELD(X::stBroadCastObject, rm_time, 356, 4),
    FIELD(X::t_BroadCastMaxID_Reply_Kestro, beginID, 6, 4),
    FIELD(X::t_BroadCastMaxID_Reply_Kestro, endID, 10, 4),
    FIELD(X::t_TemplateSetting_Query_Kestro, uid, 6, 4),
    FIELD(X::t_ChatSetting_Reply_Kestro, uid, 6, 4),
    FIELD(X::t_ChatSetting_Reply_Kestro, channelID, 10, 4),
    FIELD(X::t_ChatSetting_Reply_Kestro, frontColor, 14, 4),
    FIELD(X::t_ChatSetting_Reply_Kestro, backColor, 18, 4),
    FIELD(X::t_SenseSetting_Reply_Kestro, uid, 6, 4),
    FIELD(X::t_SenseSetting_Reply_Kestro, content, 10, 4096),
    FIELD(X::t_SenseSetting_Reply_Kestro, type, 4106, 2),
    FIELD(X::t_ChatTemplate_Reply_Kestro, uid, 6, 4),
    FIELD(X::t_ChatTemplate_Reply_Kestro, content, 10, 4096),
    FIELD(X::stBosskey, uid, 0, 4),
    FIELD(X::stBosskey, delay, 4, 4),
    FIELD(X::stBosskey, type, 8, 4),
    FIELD(X::stBosskey, bosskey, 12, 128),
    FIELD(X::stBosskey, reason, 140, 256),
    FIELD(X::t_BossKey_Setting_Kestro, uid, 6, 4),
    FIELD(X::t_BossKey_Setting_Kestro, delay, 10, 4),
    FIELD(X::t_BossKey_Setting_Kestro, type, 14, 4),
    FIELD(X::t_BossKey_Setting_Kestro, bosskey, 18, 128),
    FIELD(X::t_BossKey_Setting_Kestro, reason, 146, 256),
    FIELD(X::t_BossKey_Remove_Kestro, uid, 6, 4),
    FIELD(X::t_BossKey_Remove_Kestro, bosskey, 10, 128),
    FIELD(X::t_CHATTP_Setting_Reply_Kestro, ret, 6, 1),
    FIELD(X::t_CHATTP_Setting_Reply_Kestro, channelID, 7, 4),
    FIELD(X::t_Sense_Setting_Reply_Kestro, ret, 6, 1),
    FIELD(X::stChannel, id, 0, 4),
    FIELD(X::stChannel, name, 4, 32),
    FIELD(X::stChgNameObject, zone, 0, 4),
    FIELD(X::stChgNameObject, charID, 4, 4),
    FIELD(X::stChgNameObject, time, 8, 4),
    FIELD(X::stChgNameObject, state, 12, 2),
    FIELD(X::stChgNameObject, GM, 14, 32),
    FIELD(X::stChgNameObject, cmd, 46, 64),
    FIELD(X::stChgNameObject, content, 110, 256),
    FIELD(X::t_Load_Attr_Gm, uid, 6, 4),
    FIELD(X::t_Load_Attr_Gm, gmName, 10, 32),
    FIELD(X::t_Return_Attr_Gm, gmName, 6, 32),
    FIELD(X::t_Return_Attr_Gm, content, 38, 4096),
    FIELD(X::stGuideLog, zone, 0, 4),
    FIELD(X::stGuideLog, country, 4, 4),
    FIELD(X::stGuideLog, mapID, 8, 4),
    FIELD(X::stGuideLog, rtime, 12, 4),
    FIELD(X::stGuideLog, content, 16, 256),
    FIELD(X::stGuideLog, gmName, 272, 32),
    FIELD(X::stGuideLog, userName, 304, 32),
    FIELD(X::stGuideLog, opFlag, 336, 2),
    FIELD(X::stGuideLog, chatFlag, 338, 2),
    FIELD(X::t_MonitorReport_Kestro, flag, 6, 1),
    FIELD(X::t_MonitorReport_Kestro, gmName, 7, 32),
    FIELD(X::t_GmReqReportData_Kestro, zone, 6, 4),
    FIELD(X::t_GmReqReportData_Kestro, gmName, 10, 32),
    FIELD(X::stReportPunishObject, userName, 0, 32),
    FIELD(X::stReportPunishObject, country, 32, 32),
    FIELD(X::stReportPunishObject, server, 64, 32),
    FIELD(X::stReportPunishObject, GM, 96, 32),
    FIELD(X::stReportPunishObject, reason, 128, 128),
    FIELD(X::stReportPunishObject, operation, 256, 2),
    FIELD(X::stReportPunishObject, startTime, 258, 4),
    FIELD(X::stReportPunishObject, delay, 262, 4),
    FIELD(X::stReportPunishObject, chatTime, 266, 4),
    FIELD(X::stReportPunishObject, chatContent, 270, 256),
    FIELD(X::stReportPunishObject, informer, 526, 32),
    FIELD(X::stReportPunishObject, informTime, 558, 4),
    FIELD(X::stReportPunishObject, punished, 562, 1),
    FIELD(X::stSpacePunishQueryReplyObeject, zone, 0, 4),
    FIELD(X::stSpacePunishQueryReplyObeject, dwUserUID, 4, 4),
    FIELD(X::stSpacePunishQueryReplyObeject, cUserName, 8, 33),
    FIELD(X::stSpacePunishQueryReplyObeject, cUserCountry, 41, 33),
    FIELD(X::stSpacePunishQueryReplyObeject, dwPlayerID, 74, 4),
    FIELD(X::stSpacePunishQueryReplyObeject, cPlayerName, 78, 33),
    FIELD(X::stSpacePunishQueryReplyObeject, cPlayerCountry, 111, 33),
    FIELD(X::stSpacePunishQueryReplyObeject, byType, 144, 1),
    FIELD(X::stSpacePunishQueryReplyObeject, year, 145, 2),
    FIELD(X::stSpacePunishQueryReplyObeject, month, 147, 1),
    FIELD(X::stSpacePunishQueryReplyObeject, day, 148, 1),
    FIELD(X::stSpacePunishQueryReplyObeject, dwForumID, 145, 4),
    FIELD(X::stSpacePunishQueryReplyObeject, dwTime, 149, 4),
    FIELD(X::stSpacePunishQueryReplyObeject, cGMName, 153, 33),
    FIELD(X::stSpacePunishQueryReplyObeject, byPunishType, 186, 1),
    FIELD(X::stSpacePunishQueryReplyObeject, dwDealTime, 187, 4),
    FIELD(X::stSpacePunishQueryReplyObeject, dwPunishDealy, 191, 4),
    FIELD(X::stSpacePunishQueryReplyObeject, dwSize, 195, 4),
    FIELD(Q::t_RequestQueue_Kestro, gm_name, 6, 32),
    FIELD(Q::t_RequestQueue_Kestro, type, 38, 1),
    FIELD(Q::t_RequestQueue_Kestro, groupid, 39, 4),
    FIELD(Q::QueueObj, zone, 0, 4),
    FIELD(Q::QueueObj, queue_id, 4, 4),
    FIELD(Q::QueueObj, accid, 8, 4),
    FIELD(Q::QueueObj, name, 12, 32),
    FIELD(Q::QueueObj, country_name, 44, 32),
    FIELD(Q::QueueObj, queue_type, 76, 1),
    FIELD(Q::QueueObj, message, 77, 256),
    FIELD(Q::t_ReturnQueue_Kestro, gm_name, 6, 32),
    FIELD(Q::t_ReturnQueue_Kestro, queue_num, 38, 4),
    FIELD(Q::t_ReturnQueue_Kestro, queue_obj, 42, 333),
    FIELD(Q::t_DeleteQueue_Kestro, gm_name, 6, 32),
    FIELD(Q::t_DeleteQueue_Kestro, queue_id, 38, 4),
    FIELD(Q::t_DeleteQueue_Kestro, type, 42, 1),
    FIELD(Q::t_GoodByeGm_Kestro, gm_name, 6, 32),
    FIELD(Q::t_GoodByeGm_Kestro, queue_id, 38, 4),
    FIELD(Q::t_GoodByeGm_Kestro, userName, 42, 32),
    FIELD(Q::t_KestroOffline_Kestro, gm_name, 6, 32),
    FIELD(Q::t_KestroOffline_Kestro, loginFlag, 38, 1),
    FIELD(Q::t_Private_Kestro, zone, 6, 4),
    FIELD(Q::t_Private_Kestro, userName, 10, 32),
    FIELD(Q::t_Private_Kestro, gmName, 42, 32),
    FIELD(Q::t_Private_Kestro, content, 74, 256),
    FIELD(Q::t_Gm_Return100, gm_name, 6, 32),
    FIELD(Q::t_Gm_Return100, size, 38, 1),
    FIELD(Q::t_ChangeType, gm_name, 6, 32),
    FIELD(Q::t_ChangeType, queue_id, 38, 4),
    FIELD(Q::t_ChangeType, old_type, 42, 1),
    FIELD(Q::t_ChangeType, new_type, 43, 1),
    FIELD(Q::t_ClearQueue, gm_name, 6, 32),
    FIELD(Q::t_ClearQueue, queue_id, 38, 4),
    FIELD(Q::t_ClearQueue, type, 42, 1),
    FIELD(Q::t_GmInfoRequest, gm_name, 6, 32),
    FIELD(Q::GmInfo, gm_name, 0, 32),
    FIELD(Q::GmInfo, loginTime, 32, 4),
    FIELD(Q::GmInfo, logoutTime, 36, 4),
    FIELD(Q::GmInfo, endNum, 40, 4),
    FIELD(Q::GmInfo, backNum, 44, 4),
    FIELD(Q::GmInfo, delNum, 48, 4),
    FIELD(Q::GmInfo, minTime, 52, 4),
    FIELD(Q::GmInfo, maxTime, 56, 4),
    FIELD(Q::GmInfo, averTime, 60, 4),
    FIELD(Q::GmInfo, type, 64, 1),
    FIELD(Q::t_GmInfoReturn, gm_name, 6, 32),
    FIELD(Q::t_GmInfoReturn, size, 38, 2),
    FIELD(Q::t_numTypeGm, gm_name, 6, 32),
    FIELD(Q::t_numTypeGm, gm_aimName, 38, 32),
    FIELD(Q::t_numTypeGm, dwNum, 70, 4),
    FIELD(Q::t_delDataGm, gm_name, 6, 32),
    FIELD(Q::t_delDataGm, gm_aimName, 38, 32),
    FIELD(Q::t_ReqPhoto_Info, gm_name, 6, 32),
    FIELD(Q::t_ReqPhoto_Info, num, 38, 4),
    FIELD(Q::RepPhoto, zone, 0, 4),
    FIELD(Q::RepPhoto, myAccID, 4, 4),
    FIELD(Q::RepPhoto, myCharID, 8, 4),
    FIELD(Q::RepPhoto, myName, 12, 33),
    FIELD(Q::RepPhoto, myCountryName, 45, 33),
    FIELD(Q::RepPhoto, targetAccID, 78, 4),
    FIELD(Q::RepPhoto, targetCharID, 82, 4),
    FIELD(Q::RepPhoto, targetName, 86, 33),
    FIELD(Q::RepPhoto, targetCountryName, 119, 33),
    FIELD(Q::RepPhoto, time, 152, 4),
    FIELD(Q::RepPhoto, times, 156, 4),
    FIELD(Q::t_RetPhoto_info, gm_name, 6, 32),
    FIELD(Q::t_RetPhoto_info, size, 38, 1),
    FIELD(Q::t_NOSetPlayerPhotoState, zone, 6, 4),
    FIELD(Q::t_NOSetPlayerPhotoState, gm_name, 10, 33),
    FIELD(Q::t_NOSetPlayerPhotoState, playerName, 43, 33),
    FIELD(Q::t_NOSetPlayerPhotoState, playerID, 76, 4),
    FIELD(Q::t_numPhotot_queue, gm_name, 6, 32),
    FIELD(Q::t_numPhotot_queue, num, 38, 4),
    FIELD(Q::t_setLink, zone, 6, 4),
    FIELD(Q::t_setLink, gm_name, 10, 32),
    FIELD(Q::t_setLink, userName, 42, 32),
    FIELD(Q::t_setLink, index, 74, 1),
    FIELD(Q::t_requestType, gm_name, 6, 32),
    FIELD(Q::t_requestType, accid, 38, 4),
    FIELD(Q::t_requestType, type, 42, 2),
    FIELD(Q::t_SerialNoCmd, serialNo, 6, 4),
    FIELD(Q::t_QueryQuestQueue, gm_name, 10, 32),
    FIELD(Q::t_QueryQuestQueue, start_time, 42, 4),
    FIELD(Q::t_QueryQuestQueue, end_time, 46, 4),
    FIELD(Q::t_QueryQuestQueue, condition, 50, 256),
    FIELD(Q::stQuestQueueObject, zone, 0, 4),
    FIELD(Q::stQuestQueueObject, accid, 4, 4),
    FIELD(Q::stQuestQueueObject, user_name, 8, 32),
    FIELD(Q::stQuestQueueObject, country_name, 40, 32),
    FIELD(Q::stQuestQueueObject, queue_type, 72, 1),
    FIELD(Q::stQuestQueueObject, message, 73, 256),
    FIELD(Q::stQuestQueueObject, gm_name, 329, 32),
    FIELD(Q::stQuestQueueObject, id, 361, 4),
    FIELD(Q::stQuestQueueObject, quest_time, 365, 4),
    FIELD(Q::stQuestQueueObject, reply_time, 369, 4),
    FIELD(Q::stQuestQueueObject, end_type, 373, 4),
    FIELD(Q::stQuestQueueObject, group_id, 377, 4),
    FIELD(Q::t_ReplyQuestQueue, gm_name, 10, 32),
    FIELD(Q::t_ReplyQuestQueue, size, 42, 4),
    FIELD(Q::t_QueryQuestChatInfo, gm_name, 10, 32),
    FIELD(Q::t_QueryQuestChatInfo, id, 42, 4),
    FIELD(Q::t_QueryQuestChatInfo, quest_time, 46, 4),
    FIELD(Q::stQuestChatInfoObject, id, 0, 4),
    FIELD(Q::stQuestChatInfoObject, user_name, 4, 32),
    FIELD(Q::stQuestChatInfoObject, gm_name, 36, 32),
    FIELD(Q::stQuestChatInfoObject, content, 68, 256),
    FIELD(Q::stQuestChatInfoObject, chat_flag, 324, 1),
    FIELD(Q::stQuestChatInfoObject, chat_time, 325, 4),
    FIELD(Q::t_ReplyQuestChatInfo, gm_name, 10, 32),
    FIELD(Q::t_ReplyQuestChatInfo, id, 42, 4),
    FIELD(Q::t_ReplyQuestChatInfo, size, 46, 4),
    FIELD(Q::t_Kestro_TO_Queue, cmd, 6, 1),
    FIELD(Q::t_Kestro_TO_Queue, gm_name, 7, 32),
    FIELD(Q::t_Kestro_TO_Queue, size, 39, 4),
    FIELD(Q::t_Queue_TO_Kestro, cmd, 6, 1),
    FIELD(Q::t_Queue_TO_Kestro, gm_name, 7, 32),
    FIELD(Q::t_Queue_TO_Kestro, size, 39, 4),
    FIELD(K::t_TavikBroadcast_Kestro, zone, 6, 4),
    FIELD(K::t_TavikBroadcast_Kestro, country, 10, 4),
    FIELD(K::t_TavikBroadcast_Kestro, content, 14, 256),
    FIELD(K::t_TavikBroadcast_Kestro, time, 270, 4),
    FIELD(K::t_TavikBroadcast_Kestro, interval, 274, 4),
    FIELD(K::t_TavikBroadcast_Kestro, GM, 278, 32),
    FIELD(K::t_TavikBroadcast_Kestro, id, 310, 4),
    FIELD(K::t_TavikBroadcast_Kestro, mapID, 314, 4),
    FIELD(K::t_TavikBroadcast_Kestro, startTime, 318, 4),
    FIELD(K::t_TavikBroadcast_Kestro, stopTime, 322, 4),
    FIELD(K::t_TavikBroadcast_Kestro, broadcastType, 326, 1),
    FIELD(K::t_TavikBroadcast_Kestro, priority, 327, 4),
    FIELD(K::t_TavikBroadcast_Kestro, color, 331, 4),
    FIELD(K::t_TavikTips_Kestro, zone, 6, 4),
    FIELD(K::t_TavikTips_Kestro, id, 10, 4),
    FIELD(K::t_TavikTips_Kestro, gmName, 14, 32),
    FIELD(K::t_TavikTips_Kestro, content, 46, 256),
    FIELD(K::t_TavikTips_Kestro, avatarName, 302, 32),
};

// Every expected offset here equals the structure's own size in kSizes: 8 for
// t_ZoneList_Reply_Kestro, 39 for t_Gm_Return100, 382 for t_Chat_Kestro. The tail thus begins on
// the first byte after the fixed part, and a length is the fixed size plus the elements.
// stSpacePunishQueryReplyObeject is an element and not a command, yet it has a tail of its own at
// 199, so the element after it cannot be found by indexing.
const TailRow kTails[] = {
    TAIL(X::t_Punish_Reply_Kestro, punish_array, 10),
    TAIL(X::t_Broadcast_Reply_Kestro, broadcast_array, 10),
    TAIL(X::t_ChangeName_Reply_Kestro, chgName_array, 10),
    TAIL(X::t_Reply_GuideLog, guide_array, 10),
    TAIL(X::t_ReportPunish_Reply_Kestro, punish_array, 10),
    TAIL(X::t_Channel_Reply_Kestro, channel, 10),
    TAIL(X::t_BossKey_Reply_Kestro, bkarray, 10),
    TAIL(X::t_SpacePunish_Query_Reply_Kestro, array, 10),
    TAIL(K::t_Chat_Kestro, data, 382),
    TAIL(K::t_ReportBlog_Kestro, cData, 163),
    TAIL(X::t_ZoneList_Reply_Kestro, zone_array, 8),
    TAIL(X::t_GroupInfo_Reply_Kestro, groupInfo, 10),
    TAIL(X::t_Sense_Reply_Kestro, sense_array, 10),
    TAIL(X::stSpacePunishQueryReplyObeject, cData, 199),
    TAIL(Q::t_Gm_Return100, queue_obj, 39),
    TAIL(Q::t_GmInfoReturn, gm_info, 40),
    TAIL(Q::t_RetPhoto_info, repList, 39),
    TAIL(Q::t_ReplyQuestQueue, quest_array, 46),
    TAIL(Q::t_ReplyQuestChatInfo, chatinfo_array, 50),
    TAIL(Q::t_Kestro_TO_Queue, data, 43),
    TAIL(Q::t_Queue_TO_Kestro, data, 43),
};

#pragma GCC diagnostic pop
#undef SIZE
#undef FIELD
#undef TAIL

TEST(WireTable, StructureSizes) {
  // EXPECT and not ASSERT: a changed packing setting hits many rows, and one run then names all of
  // them.
  for (const SizeRow& r : kSizes) EXPECT_EQ(r.size, r.want) << r.name;
}

TEST(WireTable, FieldOffsetsAndWidths) {
  for (const FieldRow& r : kFields) {
    // If userName in t_Chat_Kestro grew by one byte, its own width would fail first and the
    // offsets of gmName and the fields behind it would each be one too high, so the first failing
    // row points at the cause.
    EXPECT_EQ(r.offset, r.wantOffset) << r.name;
    EXPECT_EQ(r.width, r.wantWidth) << r.name;
  }
}

TEST(WireTable, VariableTailsFollowTheFixedPart) {
  for (const TailRow& r : kTails) EXPECT_EQ(r.offset, r.want) << r.name;
}

// Builds T over a buffer of 0xA5 bytes and checks the header and that every
// other byte is zero except the given defaults.
struct Default {
  std::size_t offset;
  unsigned char value;
};

template <class T>
void expectBuilt(const char* name, BYTE cmd, BYTE para, std::vector<Default> defaults = {}) {
  // The comparison below sits on one line for all types, so without this name a failure would not
  // tell which command it belongs to.
  SCOPED_TRACE(name);
  // Raw storage aligned for T, as placement new requires. It is static because the largest command
  // checked takes 51296 bytes, and each T gets a buffer of its own from the template.
  alignas(T) static unsigned char buf[sizeof(T)];
  // Memory that happens to be zero would hide a field the constructor forgot. With 0xA5 in every
  // byte, a forgotten four-byte field reads A5A5A5A5 and the comparison fails.
  std::memset(buf, 0xA5, sizeof buf);
  // No parentheses after T: with T() a class whose constructor is not written by hand would first
  // be zeroed by the language, and the check would pass without the constructor doing any work.
  T* t = new (buf) T;
  // The expected image is built in layers: zeros, then the two header bytes, then the defaults.
  // ordernum in bytes 2 to 5 is left at zero, so a fresh command must start without a number.
  std::vector<unsigned char> want(sizeof(T), 0);
  want[0] = cmd;
  want[1] = para;
  for (const Default& d : defaults) want[d.offset] = d.value;
  // The whole object is compared byte for byte and not field by field, so a field missing from
  // kFields or a padding byte would be noticed too.
  EXPECT_EQ(0, std::memcmp(buf, want.data(), sizeof(T)));
  t->~T();
}

// The variable part has two tasks. The preprocessor splits {{326, K::e_normalBroadCast}} at its
// comma, since braces do not protect commas, and __VA_ARGS__ puts the pieces together again. The
// ## removes the comma in front of it when no defaults are given, a GNU extension that g++ and
// mingw-w64 share.
#define BUILT(T, cmd, para, ...) expectBuilt<T>(#T, cmd, para, ##__VA_ARGS__)

// The numbers are the two bytes by which the length check picks its rule, so they are part of the
// protocol: changing one breaks peers built with the old number. Sizes do not appear here, because
// expectBuilt takes them from the type; kSizes holds them.
TEST(WireTable, ConstructorsZeroFillAndSetTheHeader) {
  BUILT(Cmd::t_NullCmd, 0, 0);
  BUILT(Cmd::t_ServerNullCmd, 0, 0);
  // The null commands differ in para alone: 0/1 here against 0/0 for the other two. The length
  // table takes 0/0 from GM and 0/1 from info, both at 6 bytes.
  BUILT(Cmd::t_ClientNullCmd, 0, 1);
  BUILT(K::t_Chat_Kestro, 128, 1);
  BUILT(K::t_Msg_Reply_Kestro, 128, 3);
  BUILT(K::t_Punish_Kestro, 128, 4);
  // The same 128/4 as the shorter form above. Nothing in the header tells the 286-byte and the
  // 546-byte punishment apart, so a receiver has to go by the length; the rows for 128/4 in
  // kLengths accept both.
  BUILT(K::t_Punish_Kestro_FromTool, 128, 4);
  BUILT(K::t_Broadcast_Kestro, 128, 5);
  BUILT(K::t_Log_Kestro, 128, 7);
  BUILT(K::t_quiz_Kestro, 128, 8);
  BUILT(K::t_survey_Kestro, 128, 10);
  BUILT(K::t_userOnline_Kestro, 128, 11);
  BUILT(K::t_gmOnline_Kestro, 128, 12);
  BUILT(K::t_requestId_Kestro, 128, 13);
  BUILT(K::t_AddWatch_Kestro, 128, 14);
  BUILT(K::t_ExecCommand_Kestro, 128, 15);
  BUILT(K::t_ZoneRedeem_Kestro, 128, 43);
  BUILT(K::t_REQUEST_CHAT, 128, 16);
  BUILT(K::t_UserFigure_Kestro, 128, 18);
  BUILT(K::t_GmRequestData_Kestro, 128, 19);
  BUILT(K::t_GmRemoveData_Kestro, 128, 20);
  BUILT(K::t_Importance_Broadcast_Kestro, 128, 21);
  BUILT(K::t_RequestPlayerPhotoGm, 128, 22);
  BUILT(K::t_ReturnPlayerPhotoGm, 128, 23);
  BUILT(K::t_ReturnPlayerPhotoErrGm, 128, 24);
  BUILT(K::t_SetPlayerPhotoStateGm, 128, 25);
  BUILT(K::t_GetServerListInfoGM, 128, 26);
  BUILT(K::t_CancelServerListInfoGM, 128, 27);
  BUILT(K::t_NoticeReloadPrivGM, 128, 28);
  BUILT(K::t_NoticeReloadAttrGM, 128, 29);
  BUILT(K::t_Guide_Kestro, 128, 30);
  // This command begins with punishSession, 286 bytes at offset 0, so the header bytes checked
  // here lie inside that member. The expected para is 31, although t_Punish_Kestro, which has the
  // same size as the member, carries 4.
  BUILT(K::t_ReportMsgPunish_Kestro, 128, 31);
  BUILT(K::t_ReportChat_Kestro, 128, 32);
  BUILT(K::t_ReqFaceBookPhoto_Kestro, 128, 33);
  BUILT(K::t_RetFaceBookPhoto_Kestro, 128, 34);
  BUILT(K::t_DeleteFaceBookPhoto_Kestro, 128, 35);
  BUILT(K::t_RetDeleteFaceBookPhoto_Kestro, 128, 36);
  BUILT(K::t_ReportBlog_Kestro, 128, 37);
  BUILT(K::t_ReportBlog_Punish_Kestro, 128, 38);
  BUILT(K::t_requestRole_Kestro, 128, 40);
  // The only call that passes a default: broadcastType at offset 326 starts as e_normalBroadCast.
  // The next field, priority, begins at 327, so a one-byte entry covers this field exactly.
  BUILT(K::t_TavikBroadcast_Kestro, 136, 6, {{326, K::e_normalBroadCast}});
  BUILT(K::t_TavikTips_Kestro, 136, 8);

  // From here on the first byte is 129 and para starts at 101. Many queries and their answers have
  // adjacent numbers, such as 101 and 102 for the login or 113 and 114 for t_Sense_Query_Kestro
  // and its reply.
  BUILT(X::t_Damain_Auth_Kestro, 129, 101);
  BUILT(X::t_Damain_AuthReply_Kestro, 129, 102);
  BUILT(X::t_ZoneList_Kestro, 129, 103);
  BUILT(X::t_ZoneList_Reply_Kestro, 129, 104);
  BUILT(X::t_Reload_Priv, 129, 105);
  BUILT(X::t_ReloadPriv_Reply_Kestro, 129, 106);
  BUILT(X::t_GroupInfo_Reply_Kestro, 129, 108);
  BUILT(X::t_Sense_Record_Kestro, 129, 111);
  BUILT(X::t_Return_GMSrvTime, 129, 112);
  BUILT(X::t_Sense_Query_Kestro, 129, 113);
  BUILT(X::t_Sense_Reply_Kestro, 129, 114);
  // This query and others like it share one 270-byte layout, two times and a 256-byte condition
  // behind the header, so a mixed-up para would build a well-formed command of the wrong kind.
  // Size and field checks cannot see that; these rows can.
  BUILT(X::t_Punish_Query_Kestro, 129, 115);
  BUILT(X::t_Punish_Reply_Kestro, 129, 116);
  BUILT(X::t_BroadCast_Query_Kestro, 129, 117);
  BUILT(X::t_Broadcast_Reply_Kestro, 129, 118);
  BUILT(X::t_BroadCastMaxID_Query_Kestro, 129, 119);
  BUILT(X::t_BroadCastMaxID_Reply_Kestro, 129, 120);
  BUILT(X::t_TemplateSetting_Query_Kestro, 129, 121);
  BUILT(X::t_ChatSetting_Reply_Kestro, 129, 122);
  BUILT(X::t_SenseSetting_Reply_Kestro, 129, 123);
  BUILT(X::t_ChatTemplate_Reply_Kestro, 129, 124);
  BUILT(X::t_PunishTemplate_Reply_Kestro, 129, 125);
  BUILT(X::t_BossKey_Reply_Kestro, 129, 126);
  BUILT(X::t_CHATTP_Setting_Kestro, 129, 129);
  BUILT(X::t_CHATTP_Setting_Reply_Kestro, 129, 130);
  BUILT(X::t_Sense_Setting_Kestro, 129, 131);
  BUILT(X::t_Sense_Setting_Reply_Kestro, 129, 132);
  BUILT(X::t_BossKey_Setting_Kestro, 129, 133);
  BUILT(X::t_BossKey_Setting_Reply_Kestro, 129, 134);
  BUILT(X::t_BossKey_Remove_Kestro, 129, 135);
  BUILT(X::t_PunishTP_Setting_Kestro, 129, 137);
  BUILT(X::t_PunishTP_Setting_Reply_Kestro, 129, 138);
  BUILT(X::t_ChatMsg_Setting_Kestro, 129, 139);
  BUILT(X::t_ChatMsg_Setting_Reply_Kestro, 129, 140);
  BUILT(X::t_Channel_Query_Kestro, 129, 141);
  BUILT(X::t_Channel_Reply_Kestro, 129, 142);
  BUILT(X::t_BroadCastTP_Setting_Kestro, 129, 143);
  BUILT(X::t_BroadCastTP_Setting_Reply_Kestro, 129, 144);
  BUILT(X::t_BroadCastTP_Reply_Kestro, 129, 145);
  BUILT(X::t_ChangeName_Query_Kestro, 129, 146);
  BUILT(X::t_ChangeName_Reply_Kestro, 129, 147);
  BUILT(X::t_Load_Attr_Gm, 129, 148);
  BUILT(X::t_Return_Attr_Gm, 129, 149);
  BUILT(X::t_Query_GuideLog, 129, 150);
  BUILT(X::t_Reply_GuideLog, 129, 151);
  BUILT(X::t_BatchRpyTplSetting_Reply_Kestro, 129, 152);
  BUILT(X::t_BatchRpyTpl_Setting_Kestro, 129, 153);
  BUILT(X::t_MonitorReport_Kestro, 129, 154);
  BUILT(X::t_GmReqReportData_Kestro, 129, 155);
  BUILT(X::t_GmRmReportData_Kestro, 129, 156);
  BUILT(X::t_ReportPunish_Query_Kestro, 129, 157);
  BUILT(X::t_ReportPunish_Reply_Kestro, 129, 158);
  BUILT(X::t_SpacePunish_Query_Kestro, 129, 159);
  BUILT(X::t_SpacePunish_Query_Reply_Kestro, 129, 160);

  // The third group has 132 as its first byte. para 8 is passed over in this list, though kLengths
  // has rows for 132/8.
  BUILT(Q::t_RequestQueue_Kestro, 132, 2);
  BUILT(Q::t_ReturnQueue_Kestro, 132, 3);
  BUILT(Q::t_DeleteQueue_Kestro, 132, 4);
  BUILT(Q::t_GoodByeGm_Kestro, 132, 5);
  BUILT(Q::t_KestroOffline_Kestro, 132, 6);
  BUILT(Q::t_Private_Kestro, 132, 7);
  BUILT(Q::t_Gm_Return100, 132, 9);
  BUILT(Q::t_ChangeType, 132, 10);
  BUILT(Q::t_ClearQueue, 132, 11);
  BUILT(Q::t_GmInfoRequest, 132, 12);
  BUILT(Q::t_GmInfoReturn, 132, 13);
  BUILT(Q::t_numTypeGm, 132, 14);
  BUILT(Q::t_delDataGm, 132, 15);
  BUILT(Q::t_ReqPhoto_Info, 132, 16);
  BUILT(Q::t_RetPhoto_info, 132, 17);
  BUILT(Q::t_NOSetPlayerPhotoState, 132, 18);
  BUILT(Q::t_numPhotot_queue, 132, 19);
  BUILT(Q::t_setLink, 132, 20);
  BUILT(Q::t_requestType, 132, 21);
  // This command and the three below have four bytes between the header and gm_name, which starts
  // at 10. Built without an argument those bytes must be zero; a given serial number is checked in
  // ReplySerialNumberIsCarried for the two replies.
  BUILT(Q::t_QueryQuestQueue, 132, 22);
  BUILT(Q::t_ReplyQuestQueue, 132, 23);
  BUILT(Q::t_QueryQuestChatInfo, 132, 24);
  BUILT(Q::t_ReplyQuestChatInfo, 132, 25);
  // The envelope has a cmd field of its own at offset 6. Byte 0 must be 133 and byte 6 zero, so a
  // constructor that assigned to plain cmd would set the wrong byte and fail here.
  BUILT(Q::t_Kestro_TO_Queue, 133, 1);
  BUILT(Q::t_Queue_TO_Kestro, 133, 2);
}

// Commands travel by memcpy: every one must stay trivially copyable.
template <class... T>
constexpr bool allTriviallyCopyable() {
  // A fold over &&: the result is true only if the trait holds for each type in the list, and one
  // false is enough to make it false.
  return (std::is_trivially_copyable<T>::value && ...);
}
// Checked while compiling, so a virtual method, a std::string member or a hand-written copy
// constructor in one of these types stops the build before a test runs. The list is a selection of
// fixed, nested and tailed commands; a type outside it is not covered.
static_assert(allTriviallyCopyable<Cmd::t_NullCmd, GameZone_t, K::t_Chat_Kestro, K::t_Punish_Kestro_FromTool,
                                   K::t_ReportMsgPunish_Kestro, K::t_ReportBlog_Kestro, K::t_RetFaceBookPhoto_Kestro,
                                   K::t_TavikBroadcast_Kestro, X::t_Damain_AuthReply_Kestro, X::t_Sense_Reply_Kestro,
                                   X::stSpacePunishQueryReplyObeject, X::t_Return_Attr_Gm, Q::t_ReturnQueue_Kestro,
                                   Q::t_ReplyQuestQueue, Q::t_Kestro_TO_Queue>(),
              "commands are trivially copyable");

TEST(WireTable, FieldsThatHideTheHeaderKeepItReachable) {
  // t_Log_Kestro declares a 32-byte text field named cmd at offset 86, which hides the inherited
  // header byte of that name. Code that means the header has to go through the base class.
  K::t_Log_Kestro log;
  std::memcpy(log.cmd, "move", 5);
  // Still 128 after the write, because the text went to offset 86 and not to byte 0.
  EXPECT_EQ(static_cast<Cmd::t_NullCmd&>(log).cmd, 128);
  Q::t_Kestro_TO_Queue env;
  env.cmd = 21;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&env);
  // Read as raw bytes, since that is what the peer sees: byte 0 keeps 133 and byte 6 holds 21.
  // Were the two mixed up, the message would go out as command 21.
  EXPECT_EQ(b[0], 133);
  EXPECT_EQ(b[6], 21);
}

TEST(WireTable, ReplySerialNumberIsCarried) {
  Q::t_ReplyQuestQueue r(7);
  Q::t_ReplyQuestChatInfo c(7);
  // Header 132/23, ordernum zero in bytes 2 to 5, then 7 as a little-endian DWORD in bytes 6 to 9.
  // These ten bytes are the size of t_SerialNoCmd.
  const unsigned char want[10] = {132, 23, 0, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(&r, want, 10));
  EXPECT_EQ(c.serialNo, 7u);
  EXPECT_EQ(c.para, 25);
}

TEST(WireTable, ZoneAndUnionBytes) {
  K::t_Broadcast_Kestro b;
  // The constructor takes game first and zone second, while in memory zone comes first.
  // GameZone_t(3, 17) therefore gives 11 00 for zone 17, then 03 00 for game 3.
  b.zone = GameZone_t(3, 17);
  const unsigned char zone[4] = {0x11, 0x00, 0x03, 0x00};
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<const unsigned char*>(&b) + 6, zone, 4));

  K::t_ReportBlog_Kestro r;
  // The three date parts share their four bytes with dwForumID, as the offsets from 151 on in
  // kFields show. Writing one overwrites the other, so a command can carry either the date or the
  // forum number.
  r.year = 2024;
  r.month = 5;
  r.day = 9;
  // Year takes the low 16 bits, month the next 8 and day the top 8: 2024 is 0x07E8, so 9 May 2024
  // reads as 0x090507E8. This holds on a little-endian machine.
  EXPECT_EQ(r.dwForumID, 2024u | 5u << 16 | 9u << 24);
}

// Checks the size helpers against numbers worked out from kSizes. sizeFor needs a count and no
// object, which suits reserving a buffer; cmdSize reads the count out of the command it is called
// on.
TEST(WireTable, SizesFromCounts) {
  EXPECT_EQ(K::t_Chat_Kestro::sizeFor(0), 382u);
  EXPECT_EQ(K::t_Chat_Kestro::sizeFor(100), 482u);
  // A fresh command has a count of zero, so cmdSize gives the fixed part, here 163.
  EXPECT_EQ(K::t_ReportBlog_Kestro().cmdSize(), 163u);
  EXPECT_EQ(X::t_Sense_Reply_Kestro().cmdSize(), 10u);
  // 255 is the largest count a one-byte size field can hold, which makes 8 + 255 * 144 = 36728 the
  // longest zone list there can be. kLengths checks the same length from the receiving side.
  EXPECT_EQ(X::t_ZoneList_Reply_Kestro::sizeFor(255), 8u + 255u * 144u);
  EXPECT_EQ(Q::t_Gm_Return100::sizeFor(0), 39u);
  // 39 + 3 * 333 = 1038, with QueueObj as the element. Below, two GmInfo give 40 + 2 * 65 = 170.
  EXPECT_EQ(Q::t_Gm_Return100::sizeFor(3), 1038u);
  EXPECT_EQ(Q::t_GmInfoReturn::sizeFor(2), 170u);
  EXPECT_EQ(Q::t_Kestro_TO_Queue().cmdSize(), 43u);
  EXPECT_EQ(Q::t_ReplyQuestChatInfo::sizeFor(1), 379u);
}

// ---- Length check -----------------------------------------------------------

typedef Cmd::LenCheck (*CheckFn)(const void*, unsigned int);

struct LenRow {
  const char* dir;
  // The function under test is stored in the row because the same cmd/para pair can get different
  // answers by direction: 129/102 at 1067 bytes is accepted to GM and unknown from GM.
  CheckFn check;
  BYTE cmd;
  BYTE para;
  // Zero can stand for none because offset 0 is the command byte and no count could lie there.
  unsigned int countOffset;  // 0: no count written
  // 1, 2 or 4 bytes, as in the size fields of the zone list, of t_GmInfoReturn and of
  // t_Sense_Reply_Kestro.
  unsigned int countWidth;
  // The count claimed by the sender, which need not agree with the bytes really present; several
  // rows are about just that difference.
  std::uint32_t count;
  // The length as received, which is what the check is told; it may be zero or cut through the
  // middle of a field.
  unsigned int len;
  Cmd::LenCheck want;
};

// Makes a command that holds nothing but its header bytes and its count, since the rows turn on
// pair, count and length. A row must keep countOffset + countWidth within len + 8, the size of the
// vector: for 129/114 at 9 bytes the count covers bytes 6 to 9, and byte 9 already falls into the
// spare part.
std::vector<unsigned char> buildCmd(BYTE cmd, BYTE para, unsigned int len, unsigned int countOffset,
                                    unsigned int countWidth, std::uint32_t count) {
  // With a length of 0 the spare bytes also keep the vector from being empty, so data() still
  // points to real memory.
  std::vector<unsigned char> b(len + 8, 0);  // spare bytes: no read may reach them
  // Header bytes are written only when the row's length includes them. The row with length 0
  // leaves a buffer of zeros.
  if (len >= 1) b[0] = cmd;
  if (len >= 2) b[1] = para;
  // The count is written low byte first, whatever the machine: 100 in four bytes becomes 64 00 00
  // 00 in hex, and 3 in one byte is just 03. A row without an offset skips the loop, which would
  // otherwise start at the command byte.
  for (unsigned int i = 0; countOffset != 0 && i < countWidth; ++i)
    b[countOffset + i] = static_cast<unsigned char>(count >> (8 * i));
  return b;
}

// One macro supplies two members of the row, the text for the message and the function called.
// Written together they cannot disagree, so a failure labelled from GM really came from
// checkFromGM.
#define FROM_GM "from GM", Cmd::checkFromGM
#define TO_GM "to GM", Cmd::checkToGM
#define FROM_INFO "from info", Cmd::checkFromInfo
#define TO_INFO "to info", Cmd::checkToInfo

// The needed length is the fixed part plus count times element size. For 133/1 with a count of 4
// that is 43 + 4 = 47, so 46 is short and 48 is long. A count of 0xFFFFFFFF tests the arithmetic:
// added to 43 it would wrap to 42 in 32 bits and make 43 received bytes look too long, where the
// answer is short. Unknown means that the pair has no rule in that direction. 132/9 with three
// elements passes from info at 39 + 3 * 333 = 1038 and to GM at 39 + 3 * 337 = 1050.
const LenRow kLengths[] = {
    // Null commands.
    {FROM_GM, 0, 0, 0, 0, 0, 6, Cmd::LEN_OK},
    {FROM_GM, 0, 0, 0, 0, 0, 5, Cmd::LEN_SHORT},
    {FROM_GM, 0, 0, 0, 0, 0, 7, Cmd::LEN_LONG},
    {FROM_GM, 0, 0, 0, 0, 0, 0, Cmd::LEN_SHORT},
    {FROM_INFO, 0, 1, 0, 0, 0, 6, Cmd::LEN_OK},
    {TO_GM, 0, 0, 0, 0, 0, 6, Cmd::LEN_OK},
    // Chat line with its attached bytes.
    {FROM_GM, 128, 1, 378, 4, 0, 382, Cmd::LEN_OK},
    {FROM_GM, 128, 1, 378, 4, 0, 381, Cmd::LEN_SHORT},
    {FROM_GM, 128, 1, 378, 4, 0, 383, Cmd::LEN_LONG},
    {FROM_INFO, 128, 1, 378, 4, 100, 482, Cmd::LEN_OK},
    {FROM_INFO, 128, 1, 378, 4, 100, 481, Cmd::LEN_SHORT},
    {TO_GM, 128, 1, 378, 4, 100, 483, Cmd::LEN_LONG},
    {FROM_INFO, 128, 1, 378, 4, 0xFFFFFFFFu, 65532, Cmd::LEN_SHORT},
    // Punishment: 286 bytes or the 546-byte form with the chat line.
    {FROM_GM, 128, 4, 0, 0, 0, 285, Cmd::LEN_SHORT},
    {FROM_GM, 128, 4, 0, 0, 0, 286, Cmd::LEN_OK},
    {FROM_GM, 128, 4, 0, 0, 0, 546, Cmd::LEN_OK},
    {FROM_GM, 128, 4, 0, 0, 0, 547, Cmd::LEN_LONG},
    // Notices shorter than their structure are forwarded unchanged.
    {FROM_GM, 128, 5, 0, 0, 0, 200, Cmd::LEN_OK},
    {FROM_GM, 128, 5, 0, 0, 0, 326, Cmd::LEN_OK},
    {FROM_GM, 128, 5, 0, 0, 0, 327, Cmd::LEN_LONG},
    {FROM_GM, 128, 5, 0, 0, 0, 5, Cmd::LEN_SHORT},
    {TO_INFO, 128, 5, 0, 0, 0, 200, Cmd::LEN_OK},
    {FROM_GM, 128, 21, 0, 0, 0, 326, Cmd::LEN_OK},
    {FROM_GM, 128, 21, 0, 0, 0, 327, Cmd::LEN_OK},
    {FROM_GM, 128, 21, 0, 0, 0, 328, Cmd::LEN_LONG},
    // Cancel of the server states: header, or the client's 10 bytes.
    {FROM_GM, 128, 27, 0, 0, 0, 6, Cmd::LEN_OK},
    {FROM_GM, 128, 27, 0, 0, 0, 10, Cmd::LEN_OK},
    {FROM_GM, 128, 27, 0, 0, 0, 11, Cmd::LEN_LONG},
    // Para 31: 322 declared, the client's 582 forwarded as it is.
    {FROM_GM, 128, 31, 0, 0, 0, 321, Cmd::LEN_SHORT},
    {FROM_GM, 128, 31, 0, 0, 0, 322, Cmd::LEN_OK},
    {FROM_GM, 128, 31, 0, 0, 0, 582, Cmd::LEN_OK},
    {TO_INFO, 128, 31, 0, 0, 0, 582, Cmd::LEN_OK},
    // Photos, picture frames, blog reports.
    {FROM_INFO, 128, 23, 0, 0, 0, 3148, Cmd::LEN_OK},
    {FROM_INFO, 128, 34, 0, 0, 0, 51296, Cmd::LEN_OK},
    {FROM_INFO, 128, 34, 0, 0, 0, 51295, Cmd::LEN_SHORT},
    {FROM_INFO, 128, 37, 159, 4, 0, 163, Cmd::LEN_OK},
    {FROM_INFO, 128, 37, 159, 4, 10, 172, Cmd::LEN_SHORT},
    {FROM_INFO, 128, 37, 159, 4, 10, 173, Cmd::LEN_OK},
    {FROM_INFO, 128, 37, 0, 0, 0, 162, Cmd::LEN_SHORT},
    {FROM_GM, 128, 43, 0, 0, 0, 1066, Cmd::LEN_OK},
    {FROM_GM, 128, 43, 0, 0, 0, 1065, Cmd::LEN_SHORT},
    // Directions that do not carry a command.
    {FROM_GM, 128, 7, 0, 0, 0, 375, Cmd::LEN_UNKNOWN},
    {FROM_INFO, 128, 43, 0, 0, 0, 1066, Cmd::LEN_UNKNOWN},
    {FROM_GM, 128, 2, 0, 0, 0, 6, Cmd::LEN_UNKNOWN},
    {TO_GM, 128, 5, 0, 0, 0, 326, Cmd::LEN_UNKNOWN},
    {TO_INFO, 128, 19, 0, 0, 0, 42, Cmd::LEN_UNKNOWN},
    {FROM_INFO, 129, 102, 0, 0, 0, 1067, Cmd::LEN_UNKNOWN},
    {FROM_GM, 129, 102, 0, 0, 0, 1067, Cmd::LEN_UNKNOWN},
    {FROM_GM, 2, 14, 0, 0, 0, 65, Cmd::LEN_UNKNOWN},
    {FROM_INFO, 2, 1, 0, 0, 0, 6, Cmd::LEN_UNKNOWN},
    {FROM_GM, 200, 1, 0, 0, 0, 6, Cmd::LEN_UNKNOWN},
    // Login and its answer.
    {FROM_GM, 129, 101, 0, 0, 0, 72, Cmd::LEN_OK},
    {FROM_GM, 129, 101, 0, 0, 0, 71, Cmd::LEN_SHORT},
    {FROM_GM, 129, 101, 0, 0, 0, 73, Cmd::LEN_LONG},
    {TO_GM, 129, 102, 0, 0, 0, 1067, Cmd::LEN_OK},
    {TO_GM, 129, 102, 0, 0, 0, 1066, Cmd::LEN_SHORT},
    {TO_GM, 129, 149, 0, 0, 0, 4134, Cmd::LEN_OK},
    {FROM_GM, 129, 127, 0, 0, 0, 6, Cmd::LEN_OK},
    // Zone list: a one-byte count.
    {TO_GM, 129, 104, 7, 1, 0, 8, Cmd::LEN_OK},
    {TO_GM, 129, 104, 7, 1, 2, 296, Cmd::LEN_OK},
    {TO_GM, 129, 104, 7, 1, 2, 295, Cmd::LEN_SHORT},
    {TO_GM, 129, 104, 7, 1, 255, 36728, Cmd::LEN_OK},
    {TO_GM, 129, 104, 0, 0, 0, 7, Cmd::LEN_SHORT},
    // Paged replies: a DWORD count at 6.
    {TO_GM, 129, 114, 6, 4, 0, 10, Cmd::LEN_OK},
    {TO_GM, 129, 114, 6, 4, 0, 9, Cmd::LEN_SHORT},
    {TO_GM, 129, 114, 6, 4, 0, 11, Cmd::LEN_LONG},
    {TO_GM, 129, 114, 6, 4, 2, 828, Cmd::LEN_OK},
    {TO_GM, 129, 116, 6, 4, 64, 10 + 64 * 526, Cmd::LEN_OK},
    {TO_GM, 129, 118, 6, 4, 3, 10 + 2 * 360, Cmd::LEN_SHORT},
    {TO_GM, 129, 158, 6, 4, 1, 573, Cmd::LEN_OK},
    {TO_GM, 129, 108, 6, 4, 0xFFFFFFFFu, 65532, Cmd::LEN_SHORT},
    {TO_GM, 129, 160, 6, 4, 0, 10, Cmd::LEN_OK},
    {TO_GM, 129, 160, 6, 4, 1, 10, Cmd::LEN_SHORT},
    // Queue: counts of one byte, a WORD and a DWORD.
    {FROM_GM, 132, 8, 0, 0, 0, 37, Cmd::LEN_SHORT},
    {FROM_GM, 132, 8, 0, 0, 0, 39, Cmd::LEN_OK},
    {FROM_INFO, 132, 3, 0, 0, 0, 375, Cmd::LEN_OK},
    {FROM_INFO, 132, 3, 0, 0, 0, 379, Cmd::LEN_OK},
    {FROM_INFO, 132, 3, 0, 0, 0, 374, Cmd::LEN_SHORT},
    {FROM_INFO, 132, 9, 38, 1, 0, 39, Cmd::LEN_OK},
    {FROM_INFO, 132, 9, 38, 1, 3, 1038, Cmd::LEN_OK},
    {FROM_INFO, 132, 9, 38, 1, 3, 1037, Cmd::LEN_SHORT},
    {TO_GM, 132, 9, 38, 1, 3, 39 + 3 * 337, Cmd::LEN_OK},
    {FROM_INFO, 132, 13, 38, 2, 2, 170, Cmd::LEN_OK},
    {FROM_INFO, 132, 13, 38, 2, 2, 169, Cmd::LEN_SHORT},
    {FROM_INFO, 132, 13, 38, 2, 2, 171, Cmd::LEN_LONG},
    {FROM_INFO, 132, 17, 38, 1, 1, 199, Cmd::LEN_OK},
    {FROM_GM, 132, 22, 0, 0, 0, 306, Cmd::LEN_OK},
    {FROM_INFO, 132, 22, 0, 0, 0, 306, Cmd::LEN_UNKNOWN},
    {TO_GM, 132, 23, 42, 4, 1, 427, Cmd::LEN_OK},
    {TO_GM, 132, 23, 42, 4, 1, 426, Cmd::LEN_SHORT},
    {TO_GM, 132, 25, 46, 4, 0, 50, Cmd::LEN_OK},
    {TO_INFO, 132, 6, 0, 0, 0, 39, Cmd::LEN_OK},
    // Envelopes to and from the queue server: a byte count at 39.
    {FROM_GM, 133, 1, 39, 4, 0, 43, Cmd::LEN_OK},
    {FROM_GM, 133, 1, 39, 4, 4, 47, Cmd::LEN_OK},
    {FROM_GM, 133, 1, 39, 4, 4, 46, Cmd::LEN_SHORT},
    {FROM_GM, 133, 1, 39, 4, 4, 48, Cmd::LEN_LONG},
    {FROM_GM, 133, 1, 39, 4, 0xFFFFFFFFu, 43, Cmd::LEN_SHORT},
    {FROM_INFO, 133, 2, 39, 4, 5, 48, Cmd::LEN_OK},
    {FROM_INFO, 133, 1, 39, 4, 0, 43, Cmd::LEN_UNKNOWN},
    // Server state list: the game's layout.
    {FROM_INFO, 2, 14, 0, 0, 0, 65, Cmd::LEN_OK},
    {TO_GM, 2, 14, 0, 0, 0, 65, Cmd::LEN_OK},
    {FROM_INFO, 2, 14, 0, 0, 0, 5, Cmd::LEN_SHORT},
    // Second game.
    {FROM_GM, 136, 6, 0, 0, 0, 335, Cmd::LEN_OK},
    {FROM_GM, 136, 6, 0, 0, 0, 334, Cmd::LEN_SHORT},
    {TO_INFO, 136, 8, 0, 0, 0, 334, Cmd::LEN_OK},
    {FROM_GM, 136, 1, 0, 0, 0, 100, Cmd::LEN_OK},
    {FROM_GM, 136, 7, 0, 0, 0, 6, Cmd::LEN_OK},
    {TO_INFO, 136, 7, 0, 0, 0, 6, Cmd::LEN_UNKNOWN},
    {FROM_INFO, 136, 5, 0, 0, 0, 50, Cmd::LEN_UNKNOWN},
    {FROM_INFO, 136, 11, 0, 0, 0, 50, Cmd::LEN_OK},
    {FROM_GM, 136, 0, 0, 0, 0, 6, Cmd::LEN_UNKNOWN},
    {FROM_GM, 136, 13, 0, 0, 0, 6, Cmd::LEN_UNKNOWN},
};

TEST(CmdLength, TableOfShortExactAndOverlongCommands) {
  for (const LenRow& r : kLengths) {
    std::vector<unsigned char> b = buildCmd(r.cmd, r.para, r.len, r.countOffset, r.countWidth, r.count);
    // r.len is passed and not b.size(), which is 8 larger. In the message cmd and para are cast to
    // int because a BYTE would be printed as a character.
    EXPECT_EQ(r.check(b.data(), r.len), r.want)
        << r.dir << " " << int(r.cmd) << "/" << int(r.para) << " count " << r.count << " len " << r.len;
  }
}

// 129/160: each element carries its own byte count.
std::vector<unsigned char> spaceReply(const std::vector<DWORD>& sizes) {
  X::t_SpacePunish_Query_Reply_Kestro head;
  // Counts elements and not bytes. The lengths of the elements differ, so this number alone does
  // not give the length of the reply.
  head.size = static_cast<DWORD>(sizes.size());
  // The fixed part is copied as raw bytes into the vector, which then grows at its end; no pointer
  // into it is kept here, since an insert may move the buffer.
  std::vector<unsigned char> b(reinterpret_cast<unsigned char*>(&head),
                               reinterpret_cast<unsigned char*>(&head) + sizeof head);
  for (DWORD n : sizes) {
    X::stSpacePunishQueryReplyObeject e;
    // Announces the n data bytes that follow this element. A reader needs it to find where the
    // next element starts: 199 + n bytes further on.
    e.dwSize = n;
    b.insert(b.end(), reinterpret_cast<unsigned char*>(&e), reinterpret_cast<unsigned char*>(&e) + sizeof e);
    // The data is filled with 0x5A, different from the zeros of a fresh element, so a test can
    // tell data from the next element's head.
    b.insert(b.end(), n, 0x5A);
  }
  return b;
}

// Here the length cannot be had from count times size. The check has to step from element to
// element, reading dwSize in one to reach the next, and must make sure before each step that the
// bytes it is about to read were received.
TEST(CmdLength, ElementsFollowedByTheirOwnData) {
  // 10 for the fixed part, 199 + 100 for the first element and 199 + 0 for the second: 508 bytes.
  std::vector<unsigned char> b = spaceReply({100, 0});
  ASSERT_EQ(b.size(), 508u);
  const unsigned int len = static_cast<unsigned int>(b.size());
  EXPECT_EQ(Cmd::checkToGM(b.data(), len), Cmd::LEN_OK);
  EXPECT_EQ(Cmd::lengthToGM(129, 160).fullLength(b.data(), len), 508u);
  // One byte less cuts the last byte of the second element's head, since that element has no data.
  EXPECT_EQ(Cmd::checkToGM(b.data(), len - 1), Cmd::LEN_SHORT);
  // The extra byte is really added before the longer length is claimed, so the check never gets a
  // length beyond the vector. The buffer now has 509 bytes.
  b.push_back(0);
  EXPECT_EQ(Cmd::checkToGM(b.data(), len + 1), Cmd::LEN_LONG);
  // The second element's own head cut off.
  EXPECT_EQ(Cmd::checkToGM(b.data(), 10 + 299 + 198), Cmd::LEN_SHORT);
  // The first element's data cut off.
  EXPECT_EQ(Cmd::checkToGM(b.data(), 10 + 250), Cmd::LEN_SHORT);

  // Taken after the push_back, which may move the vector's memory and would leave an earlier
  // pointer dangling.
  const X::t_SpacePunish_Query_Reply_Kestro* r = reinterpret_cast<const X::t_SpacePunish_Query_Reply_Kestro*>(b.data());
  // array() points at byte 10 and is good for the first element alone. Indexing it with 1 would
  // land at 10 + 199 = 209, inside the first element's data, while the second element starts at
  // 309.
  const X::stSpacePunishQueryReplyObeject* first = r->array();
  EXPECT_EQ(first->objSize(), 299u);
  // The last of the 100 data bytes, at 10 + 199 + 99 = 308 in the buffer, directly before the
  // second element.
  EXPECT_EQ(static_cast<unsigned char>(first->cData()[99]), 0x5A);

  // A count far beyond the bytes: the walk stops at the received length.
  std::vector<unsigned char> huge = spaceReply({0, 0, 0});
  // Writes 0xFFFFFFFF over the count at bytes 6 to 9. Only three elements of 199 bytes are there,
  // 607 bytes with the fixed part, so the fourth is missing and the answer is short.
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
  EXPECT_EQ(Cmd::checkToGM(huge.data(), static_cast<unsigned int>(huge.size())), Cmd::LEN_SHORT);
}

// Looks at the rule behind a verdict and not at the verdict itself. A counted command needs minLen
// + count * elemSize bytes; a command with a range has minLen and fixedLen as its two ends.
TEST(CmdLength, DescriptorsOfEachDirection) {
  Cmd::CmdLength chat = Cmd::lengthFromInfo(128, 1);
  ASSERT_TRUE(chat.known());
  EXPECT_EQ(chat.minLen, 382u);
  // 378 is the offset of data_size in t_Chat_Kestro, and its four bytes end at 382, where the data
  // starts. With elements of one byte the count is the number of data bytes.
  EXPECT_EQ(chat.countOffset, 378u);
  EXPECT_EQ(chat.countWidth, 4);
  EXPECT_EQ(chat.elemSize, 1u);

  Cmd::CmdLength notice = Cmd::lengthFromGM(128, 5);
  // A notice may be any length from the bare header up to the whole structure: 6 to 326. That is
  // why kLengths accepts 200 bytes for 128/5 and refuses 5 and 327.
  EXPECT_EQ(notice.minLen, 6u);
  EXPECT_EQ(notice.fixedLen, 326u);

  // A count that does not fit 32 bits is computed in 64.
  std::vector<unsigned char> b = buildCmd(129, 114, 10, 6, 4, 0xFFFFFFFFu);
  // 10 + 4294967295 * 409 = 1756641623665. In 32 bits this would wrap to 4294966897, and another
  // count could wrap to exactly the number of bytes received, so the sum must keep its full width.
  EXPECT_EQ(Cmd::lengthToGM(129, 114).fullLength(b.data(), 10), 10u + 0xFFFFFFFFull * 409u);
  // With 9 bytes the count at 6 to 9 is cut, so no length can be worked out and 0 is returned. The
  // same shape gives LEN_SHORT in kLengths.
  EXPECT_EQ(Cmd::lengthToGM(129, 114).fullLength(b.data(), 9), 0u);

  // The login answer has a rule to GM, as kLengths shows, but none when it comes from there. The
  // login itself, 129/101, has none to info, while 128/16 has one.
  EXPECT_FALSE(Cmd::lengthFromGM(129, 102).known());
  EXPECT_FALSE(Cmd::lengthToInfo(129, 101).known());
  EXPECT_TRUE(Cmd::lengthToInfo(128, 16).known());
}

// A paged reply built in place in its send buffer.
TEST(CmdLength, PagedReplyBuiltInPlace) {
  // Room for two elements: 10 + 2 * 36 = 82 bytes. It must be there before building starts,
  // because the command and its elements are constructed inside this memory and a later resize
  // could move it away from under r.
  std::vector<char> buf(X::t_GroupInfo_Reply_Kestro::sizeFor(2));
  X::t_GroupInfo_Reply_Kestro* r = new (buf.data()) X::t_GroupInfo_Reply_Kestro;
  for (DWORD i = 0; i < 2; ++i) {
    // Indexing works here because the elements have one size of 36 bytes and nothing in between.
    // Placement new starts the element's life inside the buffer without allocating.
    X::stGroupInfo* g = new (&r->groupInfo()[i]) X::stGroupInfo;
    g->id = 7 + i;
    std::memcpy(g->name, "group", 6);
    // Raised after the element is complete, so size counts finished elements and cmdSize is right
    // at each step: 46 after the first, 82 after the second.
    ++r->size;
  }
  ASSERT_EQ(r->cmdSize(), 82u);
  EXPECT_EQ(Cmd::checkToGM(buf.data(), r->cmdSize()), Cmd::LEN_OK);
  // Byte 46 is the start of the second element and so the low byte of its id, 7 + 1 = 8. A wrong
  // element size would put it elsewhere.
  EXPECT_EQ(static_cast<unsigned char>(buf[10 + 36]), 8);
}

}  // namespace
