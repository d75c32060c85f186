// The total order limit dialog (template 194) and the two commands that
// carry a limit and a tip to the queue server. User-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "mfcstyle/afxwin.h"

class CSetMaxCountDlg : public CDialog {
 public:
  explicit CSetMaxCountDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;

  std::string m_total;  // the total as text
  int m_tip;            // index of the chosen tip, 0 for no change
};

// 133/1 with sub-command `sub` and `size` bytes of data, from the logged-in GM.
void SendKestroToQueue(unsigned char sub, const void* data, std::uint32_t size);
// 133/1 sub 21 with the total (32-bit), from the logged-in GM.
void SendTotalOrderLimit(int total);
// 133/1 sub 23 with the tip index (one byte).
void SendLimitTip(int tip);

// The main panel's "控制总单量": the dialog with the current limit; on OK a
// total of 1 or more is sent with the chosen tip.
void SetLimitFromPanel(CWnd* parent);
// The control settings' "控制总单量": an empty total, the tip is not sent; a
// total below 1 sends nothing either.
void SetLimitFromSettings(CWnd* parent);
