// The control settings dialog (template 190): GM records kept in the dialog,
// privilege and state controls applied to the chosen rows, password reset,
// total order limit and overtime threshold. User-interface thread.
// Modeless; closing or Enter only hides it.
#pragma once

#include <map>
#include <string>

#include "User.h"
#include "mfcstyle/afxwin.h"

class CControlSettingDlg : public CDialog {
 public:
  CControlSettingDlg();

  BOOL OnInitDialog() override;
  void OnOK() override { ShowWindow(SW_HIDE); }
  void OnCancel() override { ShowWindow(SW_HIDE); }

  void OnApplyRights();
  void OnApplyState();
  void OnResetPassword();
  void OnDeleteGm();
  void OnAddGm();
  void OnSetTotalLimit();
  void OnOvertimeSet();
  void OnAdminClicked();
  void OnLeaderClicked();
  void OnAutoClicked();

  // Empties the list and adds one row per record, in key order.
  void RefillList();

  // The records, keyed by row position (no command fills them; tests and
  // maintainers do through here). Call RefillList after a change.
  std::map<int, CUser>& Records() { return m_records; }

 private:
  bool IsChosen(int row) const;
  bool Checked(int id) const;
  void CheckGroup(int first, int last, bool on);
  void SendSettingsNotice();

  std::map<int, CUser> m_records;
  CListCtrl m_list;

  DECLARE_MESSAGE_MAP()
};

// The six-digit reset password from "config.ini" in the current directory
// (section "PASSWORD", key "reset"); false when it is missing or not six
// digits.
bool ReadResetPassword(std::string& password);
