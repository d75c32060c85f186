// Template dialogs (notice, chat, punishment and batch-reply templates) and
// the template manager with its tabs.
#pragma once

#define IDD_TEMPLATE 235
#define IDC_TEMPLATE_TEXT 1136
#define IDC_TEMPLATE_LIST 1141
#define IDC_TEMPLATE_SAVE 1121
#define IDC_TEMPLATE_DELETE 1114
// A hint, hidden; the manager shows it on its punishment page.
#define IDC_TEMPLATE_NOTE 1192

#define IDD_TEMPMANAGER 253
#define IDC_TEMPMANAGER_TAB 1191
