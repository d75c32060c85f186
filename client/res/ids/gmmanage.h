// GM account page: the link to the account web application and the two
// reload notices.
#pragma once
#define IDD_GMMANAGE 269
#define IDC_GMMANAGE_RELOADPRIV 1206
#define IDC_GMMANAGE_RELOADATTR 1207
#define IDC_GMMANAGE_LINK 1208
