// The duration dialog (template 200): asks for a number of seconds above 0.
// Also holds the process-wide overtime threshold of the pre-processing
// lists, which the control settings edit too. User-interface thread.
#pragma once

#include <string>

#include "mfcstyle/afxwin.h"

class CPrecedeOvertimeSetDlg : public CDialog {
 public:
  explicit CPrecedeOvertimeSetDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;

  std::string m_title;  // the caption
  int m_value;          // shown at start; read back after OK
};

// Runs the dialog titled `title` with `value`; true with the new value on OK.
bool RunDurationDialog(CWnd* parent, const std::string& title, int& value);

// Seconds of waiting from which a row is drawn red (initially 10).
int GetOvertimeThreshold();
void SetOvertimeThreshold(int seconds);

// "修改预处理的超时显示" with the current threshold; on OK stores it and shows
// "超时设置成功!".
void EditOvertimeThreshold(CWnd* parent);
