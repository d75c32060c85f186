// Report monitor (template 207 of the chat monitor), blog and avatar report
// monitor and the report log queries.
#pragma once

// State icons of the blog report rows: state 0 is the chat monitor's plain
// row icon (IDI_CHAT_PLAIN, 259), then these for states 1 to 4.
#define IDI_REPORT_APPROVED 270
#define IDI_REPORT_DELETED 268
#define IDI_REPORT_SHIELDED 269
#define IDI_REPORT_PUNISHED 271

// The report log queries (both dialogs).
#define IDD_QUERYREPORT 245
#define IDC_QREPORT_SERVER 1036
#define IDC_QREPORT_KIND 1037
#define IDC_QREPORT_START 1047
#define IDC_QREPORT_END 1048
#define IDC_QREPORT_INFORMER 1211
#define IDC_QREPORT_PLAYER 1212

// The blog and avatar report monitor and its row menu (first popup).
#define IDD_REPORTBLOG 273
#define IDR_REPORTBLOG_MENU 274
#define IDC_RBLOG_DIARYLIST 1222
#define IDC_RBLOG_CLEAR 1223
#define IDC_RBLOG_QUERY 1224
#define IDC_RBLOG_ZONES 1226
#define IDC_RBLOG_PAUSE 1227
#define IDC_RBLOG_BATCH 1228
#define IDC_RBLOG_SHIELD 1229
#define IDC_RBLOG_DELETE 1230
#define IDC_RBLOG_PUNISHREPORTER 1231
#define IDC_RBLOG_MINUTES 1232
#define IDC_RBLOG_AVATARLIST 1233
#define IDC_RBLOG_MINUTES_LABEL 1234
#define IDC_RBLOG_APPROVE 1235
#define IDC_RBLOG_DIARYVIEW 1238
#define IDC_RBLOG_AVATARVIEW 1239
