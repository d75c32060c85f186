// Control wrappers of the toolkit: the lists' context menu and its commands,
// and the dialog on which the wrappers are tested and photographed.
#pragma once

// Context menu of the lists (its first popup is shown on a right click).
#define IDR_LIST_MENU 258
#define ID_LIST_COPY 32799
#define ID_LIST_NONE 32800
#define ID_LIST_INVERT 32801
#define ID_LIST_DELETE 32802
#define ID_LIST_PARENTCMD 32803

// Wrapper test dialog: one control of each wrapper.
#define IDD_WRAPPERS 991
#define IDC_WRAP_STATIC 8951
#define IDC_WRAP_EDIT 8952
#define IDC_WRAP_NUMBER 8953
#define IDC_WRAP_CHECKCOMBO 8954
#define IDC_WRAP_TREE 8955
#define IDC_WRAP_LIST 8956
#define IDC_WRAP_DATALIST 8957
#define IDC_WRAP_MONITOR 8958
#define IDC_WRAP_MONITOR_OFF 8959
