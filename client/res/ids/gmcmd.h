// GM command console: servers, command, templates and results.
#pragma once
#define IDD_GMCMD 275
#define IDC_GMCMD_SERVERS 1019
#define IDC_GMCMD_COMMAND 1241
#define IDC_GMCMD_TEMPLATES 1243
#define IDC_GMCMD_RESULTS 1244
#define IDC_GMCMD_ADDTEMPLATE 1245
#define IDC_GMCMD_DELTEMPLATE 1246
