// Resource ids of the chat window with a player and its emoticons.
#pragma once

#define IDD_CHAT_DIALOG 130
#define IDI_CHAT 191

#define IDC_CHAT_PLAYER 1019
#define IDC_CHAT_PLAYER_LABEL 1031
#define IDC_CHAT_TIMER_LABEL 1022
#define IDC_CHAT_HISTORY 1023
#define IDC_CHAT_INPUT 1024
#define IDC_CHAT_END 1025
#define IDC_CHAT_ELAPSED 1026
#define IDC_CHAT_TYPE 1027
#define IDC_CHAT_SEND 1028
#define IDC_CHAT_QUICK_REPLY 1030
#define IDC_CHAT_TYPE_LABEL 1032
#define IDC_CHAT_LINK 1063
#define IDC_CHAT_FACES 1065
