// The important, shutdown and full-screen notice editors, the notice preview
// (the web-page dialog) and the notice log query and filter (one template).
#pragma once
#define IDD_ADDIMPNOTICE 241
#define IDD_ADDSHUTDOWNNOTICE 242
#define IDD_ADDFULLSCRNOTICE 257
#define IDD_QUERYNOTICE 244
// Important notice editor (the other ids are the ordinary editor's).
#define IDC_IMPNOTICE_VALIDTIME 1022
#define IDC_IMPNOTICE_RUNNING 1185
// Shutdown notice editor.
#define IDC_SHUTDOWN_TIME 1010
#define IDC_SHUTDOWN_END 1012
#define IDC_SHUTDOWN_END_LABEL 1013
#define IDC_SHUTDOWN_SENDTIME 1014
#define IDC_SHUTDOWN_SENDTIME_LABEL 1015
#define IDC_SHUTDOWN_QUERY 1127
// Notice log query and notice filter.
#define IDC_QNOTICE_CONTENT 1011
#define IDC_QNOTICE_GM 1032
#define IDC_QNOTICE_SERVER 1036
#define IDC_QNOTICE_START 1047
#define IDC_QNOTICE_END 1048
#define IDC_QNOTICE_COUNTRY 1077
#define IDC_QNOTICE_NORMAL 1177
#define IDC_QNOTICE_IMPORTANT 1178
#define IDC_QNOTICE_SHUTDOWN 1179
#define IDC_QNOTICE_REMOVED 1218
#define IDC_QNOTICE_COUNTRY_LABEL 1219
