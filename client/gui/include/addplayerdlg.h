// CAddPlayerDlg: the player name dialog (template 233), run modally. It asks
// for one player name (at most 254 bytes) and, when shown, whether the text
// is a name pattern (check box 1183). The caller reads the name and the
// pattern flag after OK and ignores an empty name.
//
// User-interface thread only; lives for one modal run on the caller's stack.
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <cstdint>
#include <string>

#include "atlwtl/dialogimpl.h"
#include "atlwtl/msgmap.h"
#include "resource.h"

class CAddPlayerDlg : public CDialogImpl<CAddPlayerDlg> {
 public:
  enum { IDD = IDD_ADDPLAYER };
  static constexpr std::size_t kMaxNameBytes = 254;

  // `showPattern` 1 shows the pattern check box.
  explicit CAddPlayerDlg(std::uint8_t showPattern) : m_showPattern(showPattern) {}

  BEGIN_MSG_MAP(CAddPlayerDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  END_MSG_MAP()

  std::string m_name;             // after OK
  std::uint8_t m_isPattern = 0;   // after OK: the state of 1183
  const std::uint8_t m_showPattern;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
};
