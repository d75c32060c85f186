// Ids of the window-layer tests' own templates.
#pragma once
// Template ids run from 200 to 202 and control ids lie between 1001 and 1020, so the two groups
// share no number.
#define IDD_TEST_MAIN 200
#define IDD_TEST_SIMPLE 201
#define IDD_TEST_AX 202
#define IDC_T_BROWSER 1020
#define IDC_T_EDIT 1001
#define IDC_T_COMBO 1002
#define IDC_T_LIST 1003
#define IDC_T_TREE 1004
#define IDC_T_STATIC 1005
#define IDC_T_BUTTON 1006
#define IDC_T_TAB 1007
#define IDC_T_DATE 1008
#define IDC_T_HOTKEY 1009
#define IDC_T_LISTBOX 1010
#define IDC_T_OWNERCOMBO 1011
#define IDC_T_CHECK 1012
