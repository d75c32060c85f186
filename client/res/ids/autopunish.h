// Automatic punishment settings (the rules page and the sensitive words) and
// the punishment log query.
#pragma once
#define IDD_AUTOPUNISHSET 231
#define IDD_QUERYPUNISH 246
// The automatic punishment settings.
#define IDC_AUTOPUNISH_FILTER 5
#define IDC_AUTOPUNISH_BROWSER 1002
#define IDC_AUTOPUNISH_CLOSE 1115
#define IDC_AUTOPUNISH_WORDS 1169
#define IDC_AUTOPUNISH_SAVEWORDS 1180
#define IDC_AUTOPUNISH_SWITCH 1181
// The punishment log query.
#define IDC_QPUNISH_KINDS 6
#define IDC_QPUNISH_PLAYER 1030
#define IDC_QPUNISH_GM 1032
#define IDC_QPUNISH_SERVER 1036
#define IDC_QPUNISH_START 1047
#define IDC_QPUNISH_END 1048
#define IDC_QPUNISH_AUTO 1049
#define IDC_QPUNISH_COUNTRY 1077
#define IDC_QPUNISH_MINUTES 1078
#define IDC_QPUNISH_COUNT 1264
