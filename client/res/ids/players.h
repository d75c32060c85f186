// Player look-ups and server states: player information, the online monitor
// with its pop-ups, the online query and the server state view.
#pragma once

// The online monitor's row icons.
#define IDI_PLAYERS_OFFLINE 266
#define IDI_PLAYERS_ONLINE 267

#define IDD_PLAYERINFO 276
#define IDC_PLAYERINFO_ACCOUNT 1250
#define IDC_PLAYERINFO_QUERY 1251
#define IDC_PLAYERINFO_LIST 1252

#define IDD_ONLINEMONITOR 248
#define IDC_ONLINEMON_LIST 1139
#define IDC_ONLINEMON_ADD 1162
#define IDC_ONLINEMON_REMOVE 1163

#define IDD_ONLINEPOP 247
#define IDC_ONLINEPOP_TEXT 1134

#define IDD_ONLINEQUERY 222
#define IDC_ONLINEQUERY_IMPORT 5
#define IDC_ONLINEQUERY_STATE 1029
#define IDC_ONLINEQUERY_ACCID 1031
#define IDC_ONLINEQUERY_ACCOUNT 1033
#define IDC_ONLINEQUERY_NAME 1076

#define IDD_SERVERSTATE 237
