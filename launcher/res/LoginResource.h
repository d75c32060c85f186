// Resource ids of the launcher login.exe (its own resources).
#pragma once

#define IDI_LOGIN 128
#define IDD_MAINDLG 129
#define IDB_BACKGROUND 131
#define IDB_CLOSEBOX 132

#define IDC_SETTINGS 1001
#define IDC_USERNAME 1002
#define IDC_PASSWORD 1003
#define IDC_GAMEPANEL 1004
// Hidden: the place and height of the first game check box; the boxes made
// at start take the ids after it.
#define IDC_GAMEFIRST 1005
