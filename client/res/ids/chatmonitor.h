// Chat monitor (region, single-player and automatic), its settings dialog and
// the player name dialog.
#pragma once

// Row icons: index 0..11 of the monitor's image list map to these; an index
// is a punishment kind (1 mute, 3 kick, 4 warning, 6 self-talk, 10 ban).
#define IDI_CHAT_PLAIN 259
#define IDI_CHAT_MUTE 260
#define IDI_CHAT_KICK 261
#define IDI_CHAT_WARN 262
#define IDI_CHAT_SELF 263
#define IDI_CHAT_BAN 264
// The channel rows of the settings dialog: the choice dialog's channel icon,
// IDI_SERVERCHOSE_CHANNEL (251).

// The monitor's context menu (first popup).
#define IDR_CHATMON_MENU 252

#define IDD_CHATMONITOR 207
#define IDC_CHATMON_PUNISH 6
#define IDC_CHATMON_TALK 3
#define IDC_CHATMON_LIST 1004
#define IDC_CHATMON_SETTINGS 1005
#define IDC_CHATMON_ZONES 1007
#define IDC_CHATMON_SHOWALL 1009
#define IDC_CHATMON_CLEAR 1043
#define IDC_CHATMON_HIGHLIGHT 1044
#define IDC_CHATMON_PAUSE 1045
#define IDC_CHATMON_SUBSCRIBE 1061
#define IDC_CHATMON_REFRESH 1079
#define IDC_CHATMON_GUIDE 1116
#define IDC_CHATMON_PLAYERS 1160
#define IDC_CHATMON_ADDPLAYER 1162
#define IDC_CHATMON_DELPLAYER 1163

#define IDD_CHATSET 220
#define IDC_CHATSET_CHANNELS 1129
#define IDC_CHATSET_TEXT1 1130
#define IDC_CHATSET_TEXT2 1131
#define IDC_CHATSET_USE1 1132
#define IDC_CHATSET_USE2 1093
#define IDC_CHATSET_COLORFRAME 1220
#define IDC_CHATSET_APPLY 1192

#define IDD_ADDPLAYER 233
#define IDC_ADDPLAYER_NAME 1159
#define IDC_ADDPLAYER_PATTERN 1183
