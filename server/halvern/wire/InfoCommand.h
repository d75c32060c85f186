// Constants of the information-server families (cmd 1, 2, 4, 5, 6). Shared
// unchanged by the relay server, the client and the plug-in.
//
// The system uses one command of these families: the server state list
// (CMD_INFO, PARA_SERVERLIST_INFO), which an information server sends and the
// relay server passes unchanged, with the length that arrived, to the sessions
// that asked for server states. Its layout is the client's and the game's;
// the relay server declares no structure for it. Every other family and para
// here is declared only.
#pragma once

#include "zType.h"

namespace Cmd {
namespace Info {

const BYTE CMD_LOGIN = 1;
const BYTE CMD_INFO = 2;
const BYTE CMD_CONSUME = 4;
const BYTE CMD_INFORM = 5;
const BYTE CMD_CHARACTER = 6;

const BYTE PARA_LOGIN = 1;
const BYTE PARA_LOGIN_OK = 2;
const BYTE PARA_REQUEST_ONLINENUM = 3;
const BYTE PARA_ONLINENUM = 4;
const BYTE PARA_COUNTRY_ONLINENUM = 5;
const BYTE PARA_REAL_ONLINENUM = 6;
const BYTE PARA_BLOG_KING = 7;
const BYTE PARA_REQ_ZONE_LIST = 8;
const BYTE PARA_RTN_ZONE_LIST = 9;
const BYTE PARA_SEND_CHANGE_SORT = 10;
const BYTE PARA_IDENTIFY_NAME = 11;
const BYTE PARA_ORDER_LIST_INFO = 12;
const BYTE PARA_LOCK_ROLE = 13;
const BYTE PARA_SERVERLIST_INFO = 14;
const BYTE PARA_IM_ONLINENUM = 15;
const BYTE PARA_MAC_ERROR = 16;
const BYTE PARA_QRCODE_LOGIN_QUERY = 18;
const BYTE PARA_QUERY_MPHONE_EMAIL = 19;
const BYTE PARA_RET_MPHONE_EMAIL = 20;
const BYTE PARA_QACCID_ACCOUNT = 21;
const BYTE PARA_RACCID_ACCOUNT = 22;
const BYTE PARA_CHECK_IDENTIFY_BY_ACCID = 23;
const BYTE RET_REG_IDENTIFY = 24;
const BYTE SYN_ACTIVE_IP_NUM = 25;

const BYTE PARA_QUERY_CUMULATEPOINT = 1;
const BYTE PARA_QUERY_CUMULATEPOINT_RET = 2;
const BYTE PARA_QUERY_IDCARD = 3;
const BYTE PARA_QUERY_IDCARD_RET = 4;

const BYTE PARA_INFORM_GAME = 1;

const DWORD PARA_CHARACTER_REQ = 1;
const DWORD PARA_CHARACTER_RETURN = 2;

}  // namespace Info
}  // namespace Cmd
