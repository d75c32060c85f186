// Customer-service queue commands: the GMs' queue (cmd 132), the envelopes to
// and from the queue server (cmd 133), and the constants of the declared-only
// families 130 and 131. Shared unchanged by the relay server, the client and
// the plug-in.
//
// Encoding and constructors as in KestroCommand.h.
// Para 8 of family 132 travels in the client's own layout (gm_name at offset
// 6 as the relay server reads it); the relay server declares no structure for
// it and forwards it unchanged, with the length that arrived. Question objects
// from the queue server may carry fields after the declared 333 bytes of
// QueueObj; the relay server passes them on unchanged.
// Plain data: any thread may build and read these.
#pragma once

#include "zNullCmd.h"
#include "zZoneCommand.h"

#pragma pack(push, 1)

namespace Cmd {
namespace Queue {

const BYTE CMD_QUEUE_USER = 130;
const BYTE CMD_LOGIN_INFO = 131;
const BYTE CMD_QUEUE_GM = 132;
const BYTE CMD_QUEUE_COMMON = 133;

// Family 132.
const BYTE PARA_RUQUST_QUEUE_KESTRO = 2;
const BYTE PARA_RETURN_QUEUE_KESTRO = 3;
const BYTE PARA_DELETE_QUEUE_KESTRO = 4;
const BYTE PARA_GOODBYE_GM_KESTRO = 5;
const BYTE PARA_KESTRO_OFFLINE = 6;
const BYTE PARA_PRIVATE_KESTRO = 7;
const BYTE PARA_GM_QUEST100 = 8;
const BYTE PARA_GM_RETURN100 = 9;
const BYTE PARA_CHANGE_TYPE = 10;
const BYTE PARA_CLEAR_QUEUE = 11;
const BYTE PARA_GMINFO_REQUEUST = 12;
const BYTE PARA_GMINFO_RETURN = 13;
const BYTE PARA_NUMTYPE_GM = 14;
const BYTE PARA_DELDATA_GM = 15;
const BYTE PARA_REQPHOTO_INFO = 16;
const BYTE PARA_RETPHOTO_INFO = 17;
const BYTE PARA_NOSET_PLAYER_PHOTO_STATE = 18;
const BYTE PARA_NUM_PHOTO_QUEUE = 19;
const BYTE PARA_SETLINK = 20;
const BYTE PARA_REQUESTTYPE = 21;
const BYTE PARA_QUERY_QUESTQUEUE = 22;
const BYTE PARA_REPLY_QUESTQUEUE = 23;
const BYTE PARA_QUERY_QUEST_CHATINFO = 24;
const BYTE PARA_REPLY_QUEST_CHATINFO = 25;

// Family 130 (declared only).
const BYTE PARA_ADD_QUEUE_USER = 1;
const BYTE PARA_QUEST_QUEUE_NUM = 2;
const BYTE PARA_RETURN_QUEUE_NUM = 3;
const BYTE PARA_GOODBYE_TO_GM = 4;
const BYTE PARA_CLOSS_CHAT_GM = 5;
const BYTE PARA_STATE_SERVER = 6;
const BYTE PARA_MAIL_USER = 7;
const BYTE PARA_REPORTBADPHOTO = 8;

// Family 131 (declared only).
const BYTE PARA_LOGIN = 1;
const BYTE PARA_LOGIN_OK = 2;

// Family 133.
const BYTE PARA_KESTRO_TO_QUEUE = 1;
const BYTE PARA_QUEUE_TO_KESTRO = 2;
const BYTE PARA_SUPER_TO_QUEUE = 3;
const BYTE PARA_QUEUE_TO_SUPER = 4;

// The header extended by a serial number that every reply to a queue query
// carries back (paras 22 to 25).
struct t_SerialNoCmd : t_NullCmd {
  DWORD serialNo;

  t_SerialNoCmd(BYTE c, BYTE p, DWORD s = 0) : t_NullCmd(c, p), serialNo(s) {}
};

// 132/2, 43 bytes.
struct t_RequestQueue_Kestro : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  BYTE type;
  DWORD groupid;

  t_RequestQueue_Kestro() : t_NullCmd(CMD_QUEUE_GM, PARA_RUQUST_QUEUE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// Element, 333 bytes. One waiting question.
struct QueueObj {
  GameZone_t zone;
  DWORD queue_id;
  DWORD accid;
  char name[MAX_NAMESIZE];
  char country_name[MAX_NAMESIZE];
  BYTE queue_type;
  char message[MAX_CHATINFO];

  QueueObj() { zeroFrom(this, 0); }
};

// 132/3, 375 bytes. Exactly one question and the number waiting.
struct t_ReturnQueue_Kestro : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD queue_num;
  QueueObj queue_obj[1];

  t_ReturnQueue_Kestro() : t_NullCmd(CMD_QUEUE_GM, PARA_RETURN_QUEUE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/4, 43 bytes.
struct t_DeleteQueue_Kestro : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD queue_id;
  BYTE type;

  t_DeleteQueue_Kestro() : t_NullCmd(CMD_QUEUE_GM, PARA_DELETE_QUEUE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/5, 74 bytes.
struct t_GoodByeGm_Kestro : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD queue_id;
  char userName[MAX_NAMESIZE];

  t_GoodByeGm_Kestro() : t_NullCmd(CMD_QUEUE_GM, PARA_GOODBYE_GM_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/6, 39 bytes. loginFlag 0 is offline (what the relay server sends when a
// session with a queue name leaves).
struct t_KestroOffline_Kestro : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  BYTE loginFlag;

  t_KestroOffline_Kestro() : t_NullCmd(CMD_QUEUE_GM, PARA_KESTRO_OFFLINE) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/7, 330 bytes.
struct t_Private_Kestro : t_NullCmd {
  GameZone_t zone;
  char userName[MAX_NAMESIZE];
  char gmName[MAX_NAMESIZE];
  char content[MAX_CHATINFO];

  t_Private_Kestro() : t_NullCmd(CMD_QUEUE_GM, PARA_PRIVATE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/9, 39 bytes + 333 per question.
struct t_Gm_Return100 : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  BYTE size;

  t_Gm_Return100() : t_NullCmd(CMD_QUEUE_GM, PARA_GM_RETURN100) { zeroFrom(this, sizeof(t_NullCmd)); }
  QueueObj* queue_obj() { return reinterpret_cast<QueueObj*>(this + 1); }
  const QueueObj* queue_obj() const { return reinterpret_cast<const QueueObj*>(this + 1); }
  static unsigned int sizeFor(DWORD n) { return static_cast<unsigned int>(sizeof(t_Gm_Return100) + n * sizeof(QueueObj)); }
  unsigned int cmdSize() const { return sizeFor(size); }
};

// 132/10, 44 bytes.
struct t_ChangeType : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD queue_id;
  BYTE old_type;
  BYTE new_type;

  t_ChangeType() : t_NullCmd(CMD_QUEUE_GM, PARA_CHANGE_TYPE) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/11, 43 bytes.
struct t_ClearQueue : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD queue_id;
  BYTE type;

  t_ClearQueue() : t_NullCmd(CMD_QUEUE_GM, PARA_CLEAR_QUEUE) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/12, 38 bytes.
struct t_GmInfoRequest : t_NullCmd {
  char gm_name[MAX_NAMESIZE];

  t_GmInfoRequest() : t_NullCmd(CMD_QUEUE_GM, PARA_GMINFO_REQUEUST) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// Element, 65 bytes. Workload of one GM.
struct GmInfo {
  char gm_name[MAX_NAMESIZE];
  DWORD loginTime;
  DWORD logoutTime;
  DWORD endNum;
  DWORD backNum;
  DWORD delNum;
  DWORD minTime;
  DWORD maxTime;
  DWORD averTime;
  BYTE type;

  GmInfo() { zeroFrom(this, 0); }
};

// 132/13, 40 bytes + 65 per GM; the count is a WORD.
struct t_GmInfoReturn : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  WORD size;

  t_GmInfoReturn() : t_NullCmd(CMD_QUEUE_GM, PARA_GMINFO_RETURN) { zeroFrom(this, sizeof(t_NullCmd)); }
  GmInfo* gm_info() { return reinterpret_cast<GmInfo*>(this + 1); }
  const GmInfo* gm_info() const { return reinterpret_cast<const GmInfo*>(this + 1); }
  static unsigned int sizeFor(DWORD n) { return static_cast<unsigned int>(sizeof(t_GmInfoReturn) + n * sizeof(GmInfo)); }
  unsigned int cmdSize() const { return sizeFor(size); }
};

// 132/14, 74 bytes.
struct t_numTypeGm : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  char gm_aimName[MAX_NAMESIZE];
  DWORD dwNum;

  t_numTypeGm() : t_NullCmd(CMD_QUEUE_GM, PARA_NUMTYPE_GM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/15, 70 bytes.
struct t_delDataGm : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  char gm_aimName[MAX_NAMESIZE];

  t_delDataGm() : t_NullCmd(CMD_QUEUE_GM, PARA_DELDATA_GM) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/16, 42 bytes.
struct t_ReqPhoto_Info : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  int num;

  t_ReqPhoto_Info() : t_NullCmd(CMD_QUEUE_GM, PARA_REQPHOTO_INFO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// Element, 160 bytes. A reported picture to review.
struct RepPhoto {
  GameZone_t zone;
  DWORD myAccID;
  DWORD myCharID;
  char myName[33];
  char myCountryName[33];
  DWORD targetAccID;
  DWORD targetCharID;
  char targetName[33];
  char targetCountryName[33];
  DWORD time;
  DWORD times;

  RepPhoto() { zeroFrom(this, 0); }
};

// 132/17, 39 bytes + 160 per picture.
struct t_RetPhoto_info : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  BYTE size;

  t_RetPhoto_info() : t_NullCmd(CMD_QUEUE_GM, PARA_RETPHOTO_INFO) { zeroFrom(this, sizeof(t_NullCmd)); }
  RepPhoto* repList() { return reinterpret_cast<RepPhoto*>(this + 1); }
  const RepPhoto* repList() const { return reinterpret_cast<const RepPhoto*>(this + 1); }
  static unsigned int sizeFor(DWORD n) { return static_cast<unsigned int>(sizeof(t_RetPhoto_info) + n * sizeof(RepPhoto)); }
  unsigned int cmdSize() const { return sizeFor(size); }
};

// 132/18, 80 bytes.
struct t_NOSetPlayerPhotoState : t_NullCmd {
  GameZone_t zone;
  char gm_name[33];
  char playerName[33];
  DWORD playerID;

  t_NOSetPlayerPhotoState() : t_NullCmd(CMD_QUEUE_GM, PARA_NOSET_PLAYER_PHOTO_STATE) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/19, 42 bytes.
struct t_numPhotot_queue : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD num;

  t_numPhotot_queue() : t_NullCmd(CMD_QUEUE_GM, PARA_NUM_PHOTO_QUEUE) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/20, 75 bytes.
struct t_setLink : t_NullCmd {
  GameZone_t zone;
  char gm_name[MAX_NAMESIZE];
  char userName[MAX_NAMESIZE];
  BYTE index;

  t_setLink() : t_NullCmd(CMD_QUEUE_GM, PARA_SETLINK) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/21, 44 bytes.
struct t_requestType : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD accid;
  WORD type;

  t_requestType() : t_NullCmd(CMD_QUEUE_GM, PARA_REQUESTTYPE) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/22, 306 bytes. Question-log query, answered by the relay server itself.
struct t_QueryQuestQueue : t_SerialNoCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD start_time;
  DWORD end_time;
  char condition[MAX_CHATINFO];

  t_QueryQuestQueue() : t_SerialNoCmd(CMD_QUEUE_GM, PARA_QUERY_QUESTQUEUE) { zeroFrom(this, sizeof(t_SerialNoCmd)); }
};

// Element, 381 bytes.
struct stQuestQueueObject {
  GameZone_t zone;
  DWORD accid;
  char user_name[MAX_NAMESIZE];
  char country_name[MAX_NAMESIZE];
  BYTE queue_type;
  char message[MAX_CHATINFO];
  char gm_name[MAX_NAMESIZE];
  DWORD id;
  DWORD quest_time;
  DWORD reply_time;
  DWORD end_type;
  DWORD group_id;

  stQuestQueueObject() { zeroFrom(this, 0); }
};

// 132/23, 46 bytes + 381 per row.
struct t_ReplyQuestQueue : t_SerialNoCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD size;

  explicit t_ReplyQuestQueue(DWORD serial = 0) : t_SerialNoCmd(CMD_QUEUE_GM, PARA_REPLY_QUESTQUEUE, serial) {
    zeroFrom(this, sizeof(t_SerialNoCmd));
  }
  stQuestQueueObject* quest_array() { return reinterpret_cast<stQuestQueueObject*>(this + 1); }
  const stQuestQueueObject* quest_array() const { return reinterpret_cast<const stQuestQueueObject*>(this + 1); }
  static unsigned int sizeFor(DWORD n) {
    return static_cast<unsigned int>(sizeof(t_ReplyQuestQueue) + n * sizeof(stQuestQueueObject));
  }
  unsigned int cmdSize() const { return sizeFor(size); }
};

// 132/24, 50 bytes. quest_time selects the month's chat table.
struct t_QueryQuestChatInfo : t_SerialNoCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD id;
  DWORD quest_time;

  t_QueryQuestChatInfo() : t_SerialNoCmd(CMD_QUEUE_GM, PARA_QUERY_QUEST_CHATINFO) { zeroFrom(this, sizeof(t_SerialNoCmd)); }
};

// Element, 329 bytes.
struct stQuestChatInfoObject {
  DWORD id;
  char user_name[MAX_NAMESIZE];
  char gm_name[MAX_NAMESIZE];
  char content[MAX_CHATINFO];
  BYTE chat_flag;
  DWORD chat_time;

  stQuestChatInfoObject() { zeroFrom(this, 0); }
};

// 132/25, 50 bytes + 329 per row.
struct t_ReplyQuestChatInfo : t_SerialNoCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD id;
  DWORD size;

  explicit t_ReplyQuestChatInfo(DWORD serial = 0) : t_SerialNoCmd(CMD_QUEUE_GM, PARA_REPLY_QUEST_CHATINFO, serial) {
    zeroFrom(this, sizeof(t_SerialNoCmd));
  }
  stQuestChatInfoObject* chatinfo_array() { return reinterpret_cast<stQuestChatInfoObject*>(this + 1); }
  const stQuestChatInfoObject* chatinfo_array() const {
    return reinterpret_cast<const stQuestChatInfoObject*>(this + 1);
  }
  static unsigned int sizeFor(DWORD n) {
    return static_cast<unsigned int>(sizeof(t_ReplyQuestChatInfo) + n * sizeof(stQuestChatInfoObject));
  }
  unsigned int cmdSize() const { return sizeFor(size); }
};

// 133/1, 43 bytes + size. An envelope for the queue server; its field `cmd`
// (the queue server's own command number) hides the header's `cmd`, which
// stays reachable through the t_NullCmd base.
struct t_Kestro_TO_Queue : t_NullCmd {
  BYTE cmd;
  char gm_name[MAX_NAMESIZE];
  DWORD size;

  t_Kestro_TO_Queue() : t_NullCmd(CMD_QUEUE_COMMON, PARA_KESTRO_TO_QUEUE) { zeroFrom(this, sizeof(t_NullCmd)); }
  BYTE* data() { return reinterpret_cast<BYTE*>(this + 1); }
  const BYTE* data() const { return reinterpret_cast<const BYTE*>(this + 1); }
  static unsigned int sizeFor(DWORD n) { return sizeof(t_Kestro_TO_Queue) + n; }
  unsigned int cmdSize() const { return sizeFor(size); }
};

// 133/2, 43 bytes + size. An envelope from the queue server; same layout.
struct t_Queue_TO_Kestro : t_NullCmd {
  BYTE cmd;
  char gm_name[MAX_NAMESIZE];
  DWORD size;

  t_Queue_TO_Kestro() : t_NullCmd(CMD_QUEUE_COMMON, PARA_QUEUE_TO_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
  BYTE* data() { return reinterpret_cast<BYTE*>(this + 1); }
  const BYTE* data() const { return reinterpret_cast<const BYTE*>(this + 1); }
  static unsigned int sizeFor(DWORD n) { return sizeof(t_Queue_TO_Kestro) + n; }
  unsigned int cmdSize() const { return sizeFor(size); }
};

}  // namespace Queue
}  // namespace Cmd

#pragma pack(pop)

// Sizes, and offsets of the fields that follow odd-sized or variable fields
// (see KestroCommand.h for the offsetof note).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace Cmd {
namespace Queue {
static_assert(sizeof(t_SerialNoCmd) == 10, "t_SerialNoCmd");
static_assert(sizeof(t_RequestQueue_Kestro) == 43 && offsetof(t_RequestQueue_Kestro, groupid) == 39, "132/2");
static_assert(sizeof(QueueObj) == 333 && offsetof(QueueObj, queue_type) == 76 && offsetof(QueueObj, message) == 77,
              "QueueObj");
static_assert(sizeof(t_ReturnQueue_Kestro) == 375 && offsetof(t_ReturnQueue_Kestro, queue_obj) == 42, "132/3");
static_assert(sizeof(t_DeleteQueue_Kestro) == 43 && offsetof(t_DeleteQueue_Kestro, type) == 42, "132/4");
static_assert(sizeof(t_GoodByeGm_Kestro) == 74, "132/5");
static_assert(sizeof(t_KestroOffline_Kestro) == 39, "132/6");
static_assert(sizeof(t_Private_Kestro) == 330, "132/7");
static_assert(sizeof(t_Gm_Return100) == 39 && offsetof(t_Gm_Return100, size) == 38, "132/9");
static_assert(sizeof(t_ChangeType) == 44 && offsetof(t_ChangeType, new_type) == 43, "132/10");
static_assert(sizeof(t_ClearQueue) == 43, "132/11");
static_assert(sizeof(t_GmInfoRequest) == 38, "132/12");
static_assert(sizeof(GmInfo) == 65 && offsetof(GmInfo, type) == 64, "GmInfo");
static_assert(sizeof(t_GmInfoReturn) == 40 && offsetof(t_GmInfoReturn, size) == 38, "132/13");
static_assert(sizeof(t_numTypeGm) == 74, "132/14");
static_assert(sizeof(t_delDataGm) == 70, "132/15");
static_assert(sizeof(t_ReqPhoto_Info) == 42, "132/16");
static_assert(sizeof(RepPhoto) == 160 && offsetof(RepPhoto, myCountryName) == 45 &&
                  offsetof(RepPhoto, targetAccID) == 78 && offsetof(RepPhoto, targetCountryName) == 119 &&
                  offsetof(RepPhoto, time) == 152 && offsetof(RepPhoto, times) == 156,
              "RepPhoto");
static_assert(sizeof(t_RetPhoto_info) == 39, "132/17");
static_assert(sizeof(t_NOSetPlayerPhotoState) == 80 && offsetof(t_NOSetPlayerPhotoState, playerName) == 43 &&
                  offsetof(t_NOSetPlayerPhotoState, playerID) == 76,
              "132/18");
static_assert(sizeof(t_numPhotot_queue) == 42, "132/19");
static_assert(sizeof(t_setLink) == 75, "132/20");
static_assert(sizeof(t_requestType) == 44, "132/21");
static_assert(sizeof(t_QueryQuestQueue) == 306 && offsetof(t_QueryQuestQueue, gm_name) == 10, "132/22");
static_assert(sizeof(stQuestQueueObject) == 381 && offsetof(stQuestQueueObject, message) == 73 &&
                  offsetof(stQuestQueueObject, gm_name) == 329 && offsetof(stQuestQueueObject, group_id) == 377,
              "stQuestQueueObject");
static_assert(sizeof(t_ReplyQuestQueue) == 46 && offsetof(t_ReplyQuestQueue, size) == 42, "132/23");
static_assert(sizeof(t_QueryQuestChatInfo) == 50, "132/24");
static_assert(sizeof(stQuestChatInfoObject) == 329 && offsetof(stQuestChatInfoObject, chat_time) == 325,
              "stQuestChatInfoObject");
static_assert(sizeof(t_ReplyQuestChatInfo) == 50 && offsetof(t_ReplyQuestChatInfo, size) == 46, "132/25");
static_assert(sizeof(t_Kestro_TO_Queue) == 43 && offsetof(t_Kestro_TO_Queue, cmd) == 6 &&
                  offsetof(t_Kestro_TO_Queue, gm_name) == 7 && offsetof(t_Kestro_TO_Queue, size) == 39,
              "133/1");
static_assert(sizeof(t_Queue_TO_Kestro) == 43 && offsetof(t_Queue_TO_Kestro, size) == 39, "133/2");
}  // namespace Queue
}  // namespace Cmd
#pragma GCC diagnostic pop
