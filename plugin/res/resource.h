// Resource ids of the plug-in library's own resources.
#pragma once

// Numbers the library's dialogs, icons, strings and main controls and pulls in the queue tools'
// ids; IDC_TOTAL_LIMIT and IDC_CS_TOTAL_LIMIT can share 1060 because they serve different dialogs.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_QUORVEL_DIALOG 103
#define IDI_QUORVEL 128
#define IDB_LIST_ICON 183

#define IDM_ABOUTBOX 16

#define IDC_LOCAL_TIME 1003
#define IDC_SERVER_TIME 1004
#define IDC_CHAT_LIST 1005
#define IDC_LOCAL_TIME_LABEL 1006
#define IDC_SERVER_TIME_LABEL 1007
#define IDC_PRETREAT 1008
#define IDC_MANUAL_ACCEPT 1009
#define IDC_CONTROL_SETTINGS 1011
#define IDC_TOTAL_LIMIT 1060
#define IDC_STATISTICS 1061
#define IDC_STATE_LINE 1064
#include "ids/queuetools.h"
