// Web-page dialog: one browser control that fills the dialog.
#pragma once
#define IDD_WEBHOST 209
#define IDC_WEBHOST_BROWSER 1008
