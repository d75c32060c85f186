// Talk with a player (the web-page dialog, IDD_WEBHOST), the player guide
// and the chat-with-player / guide log query form.
#pragma once

// Player guide; its image list takes the chat monitor's plain row icon
// (IDI_CHAT_PLAIN, 259).
#define IDD_PLAYERGUIDE 240
#define IDC_GUIDE_PLAYER 1137
#define IDC_GUIDE_TEMPLATES 1142
#define IDC_GUIDE_TEXT 1145
#define IDC_GUIDE_OTHER 1157

// Chat-with-player and guide log query.
#define IDD_QUERYRCHAT 219
#define IDC_QRCHAT_PLAYER 1030
#define IDC_QRCHAT_GM 1032
#define IDC_QRCHAT_SERVER 1036
#define IDC_QRCHAT_START 1047
#define IDC_QRCHAT_END 1048
#define IDC_QRCHAT_COUNTRY 1194
