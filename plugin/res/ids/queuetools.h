// Resource ids of the queue tools: pre-processing panel, duration dialog,
// workload statistics, total order limit and control settings.
#pragma once

// Numbers the queue tools' dialog templates and the controls in them. A control id is looked up
// inside one dialog, so the templates reuse numbers: 1037 is IDC_PRE_AUTO_REFRESH in template 129
// and IDC_CL_STATE_0 in 147. A new id has to be unique only within its own template.
#define IDD_PRECEDE 129
#define IDD_CHATLOG 147
#define IDD_CONTROL_SETTING 190
#define IDD_SET_MAX_COUNT 194
#define IDD_PRECEDE_OVERTIME 200
#define IDR_COPY_MENU 202
#ifndef ID_EDIT_COPY
// The guard keeps a definition that a framework header has already made.
#define ID_EDIT_COPY 0xE122  // the standard copy command
#endif

// Pre-processing panel (129).
#define IDC_PRE_QUICK_REPLY 1001
#define IDC_PRE_PRETREAT 1008
#define IDC_PRE_WAIT_LIST 1012
#define IDC_PRE_DONE_LIST 1013
#define IDC_PRE_REFRESH 1014
#define IDC_PRE_BATCH_REPLY 1016
#define IDC_PRE_BATCH_DELETE 1017
#define IDC_PRE_REPLY_TEXT 1018
#define IDC_PRE_AUTO_REFRESH 1037
#define IDC_PRE_AUTO_PRETREAT 1038
#define IDC_PRE_OVERTIME 1069

// Duration dialog (200).
#define IDC_DURATION_VALUE 1070

// Workload statistics (147).
#define IDC_CL_STATE_0 1037
// Sits between the state ids: state 0 is 1037, but states 1 to 5 run from 1039 to 1043, so 1037 +
// n does not give state n.
#define IDC_CL_TEXT 1038
#define IDC_CL_STATE_1 1039
#define IDC_CL_STATE_2 1040
#define IDC_CL_STATE_3 1041
#define IDC_CL_STATE_4 1042
#define IDC_CL_STATE_5 1043
#define IDC_CL_QUERY 1052
#define IDC_CL_EXPORT 1053
#define IDC_CL_QUESTIONS 1055
#define IDC_CL_CHATS 1057
#define IDC_CL_PLAYER_CHECK 1058
#define IDC_CL_PLAYER 1059
#define IDC_CL_GM_CHECK 1060
#define IDC_CL_GM 1061
#define IDC_CL_GROUP_CHECK 1062
#define IDC_CL_GROUP 1063
#define IDC_CL_TOTAL 1075
#define IDC_CL_LATE 1076
#define IDC_CL_RATE 1077
#define IDC_CL_START_DATE 1107
#define IDC_CL_START_TIME 1108
#define IDC_CL_END_DATE 1109
#define IDC_CL_END_TIME 1110

// Total order limit (194).
#define IDC_MC_TOTAL 1033
#define IDC_MC_TIP 1076

// Control settings (190).
#define IDC_CS_AUTO 1010
#define IDC_CS_MAX_ORDERS 1033
#define IDC_CS_LIST 1034
#define IDC_CS_APPLY_RIGHTS 1035
#define IDC_CS_REST 1051
#define IDC_CS_GROUP 1052
#define IDC_CS_APPLY_STATE 1053
#define IDC_CS_ADMIN 1055
#define IDC_CS_LEADER 1056
#define IDC_CS_ADD_GM 1057
#define IDC_CS_RESET_PASSWORD 1058
#define IDC_CS_DELETE_GM 1059
#define IDC_CS_TOTAL_LIMIT 1060
#define IDC_CS_OVERTIME 1069
// The range covers k = 0 to 10, that is privilege bits 2 to 12.
#define IDC_CS_RIGHT_FIRST 11000  // 11000 + k: privilege bit k + 2
#define IDC_CS_RIGHT_LAST 11010
