// Resource ids of the client's resource library (KestroRes.dll). One header
// for the library and every window that loads from it; each dialog adds its
// template and control ids here.
#pragma once

// Program icon: every dialog sets it as its big and small icon.
#define IDI_KESTRO 128
// Accelerator table loaded by the main window at start-up.
#define IDR_ACCEL_MAIN 128
// About box (a simple modal dialog).
#define IDD_ABOUTBOX 100
#define IDC_ABOUT_TEXT 1000

// Main-window commands that the accelerator table sends.
#define ID_TOGGLE_SHOW 32778
#define ID_APP_ABOUT 57664

// Sample dialog: every kind of control the client's dialogs use, with a
// Chinese caption; used by the window-layer tests and the screenshot check.
#define IDD_SAMPLE 990
#define IDC_SAMPLE_LIST 8901
#define IDC_SAMPLE_TREE 8902
#define IDC_SAMPLE_EDIT 8903
#define IDC_SAMPLE_COMBO 8904
#define IDC_SAMPLE_CHECK 8905
#define IDC_SAMPLE_LABEL 8906
#define IDC_SAMPLE_APPLY 8907
#define IDC_SAMPLE_DATE 8908
#define IDC_SAMPLE_DROPLIST 8909
#define IDC_SAMPLE_HOTKEY 8910
#define IDC_SAMPLE_TAB 8911

// Feature ids, one header per feature (dialog template and control ids).
#include "ids/webhost.h"
#include "ids/controls.h"
#include "ids/notice.h"

#include "ids/gmcmd.h"
#include "ids/mail.h"
#include "ids/maindlg.h"
#include "ids/noticeeditors.h"
#include "ids/serverchoice.h"
#include "ids/punish.h"
#include "ids/chatmonitor.h"
#include "ids/talk.h"
#include "ids/templates.h"
#include "ids/autopunish.h"
#include "ids/players.h"
#include "ids/report.h"
#include "ids/gmmanage.h"
