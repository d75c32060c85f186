/*
 * Resource numbers of the test dialog; A to B form a command range.
 */
#pragma once
#define IDD_MFC_TEST 200
#define IDC_MFC_EDIT 1001
#define IDC_MFC_GO 1002
#define IDC_MFC_A 1003
#define IDC_MFC_B 1004
