/*
 * Runs a modal box that accepts only a number above 0 and uses it to edit a process-wide atomic
 * threshold: the value goes in through m_value, comes back only after OK, and is then stored by
 * EditOvertimeThreshold.
 */
#include "PrecedeOvertimeSetDlg.h"

#include <atomic>
#include <cstdlib>

#include "resource.h"

namespace {
std::atomic<int> g_overtime{10};
}

CPrecedeOvertimeSetDlg::CPrecedeOvertimeSetDlg(CWnd* parent)
    : CDialog(IDD_PRECEDE_OVERTIME, parent), m_title("设置时长"), m_value(-1) {}

BOOL CPrecedeOvertimeSetDlg::OnInitDialog() {
  SetWindowText(m_title);
  SetDlgItemText(IDC_DURATION_VALUE, std::to_string(m_value));
  return TRUE;
}

void CPrecedeOvertimeSetDlg::OnOK() {
  const std::string text = GetDlgItemText(IDC_DURATION_VALUE).substr(0, 15);
  // strtol gives 0 for empty or non-numeric text, so such input reaches the message below and the
  // dialog stays open; "30s" gives 30.
  m_value = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  if (m_value > 0) {
    EndDialog(IDOK);
    return;
  }
  AfxMessageBox("时长设置太短");
}

bool RunDurationDialog(CWnd* parent, const std::string& title, int& value) {
  CPrecedeOvertimeSetDlg dlg(parent);
  dlg.m_title = title;
  dlg.m_value = value;
  if (dlg.DoModal() != IDOK) return false;
  value = dlg.m_value;
  return true;
}

int GetOvertimeThreshold() { return g_overtime.load(); }
void SetOvertimeThreshold(int seconds) { g_overtime.store(seconds); }

void EditOvertimeThreshold(CWnd* parent) {
  int value = GetOvertimeThreshold();
  if (!RunDurationDialog(parent, "修改预处理的超时显示", value)) return;
  SetOvertimeThreshold(value);
  AfxMessageBox("超时设置成功!");
}
