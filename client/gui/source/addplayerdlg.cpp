/*
 * Asks for a player name and, where the pattern box is shown, whether it is a pattern. OnOK leaves
 * the answers in m_name and m_isPattern; cancelling leaves both untouched.
 */
#include "addplayerdlg.h"

#include "Utility.h"
#include "atlwtl/appmodule.h"

LRESULT CAddPlayerDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  if (!m_showPattern) CWindow(GetDlgItem(IDC_ADDPLAYER_PATTERN)).ShowWindow(SW_HIDE);
  ::SetFocus(GetDlgItem(IDC_ADDPLAYER_NAME));
  ::AnimateWindow(m_hWnd, 500, AW_BLEND);
  return FALSE;  // the focus is set
}

LRESULT CAddPlayerDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  std::string name = GetDlgItemText(IDC_ADDPLAYER_NAME);
  // Cut to kMaxNameBytes through FitAnsi, so that a double-byte character is not split.
  name.resize(FitAnsi(name.data(), name.size(), kMaxNameBytes));
  m_name = name;
  m_isPattern = IsDlgButtonChecked(IDC_ADDPLAYER_PATTERN) == BST_CHECKED ? 1 : 0;
  EndDialog(IDOK);
  return 0;
}

LRESULT CAddPlayerDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(IDCANCEL);
  return 0;
}
