// The main panel (template 103): the GM's control window. User-interface
// thread. Created and destroyed by the interface object; the close button
// only hides it while the quit flag is clear.
#pragma once

#include <windows.h>

#include <map>

#include "mfcstyle/afxwin.h"

class CQuorvelDlg : public CDialog {
 public:
  CQuorvelDlg();
  ~CQuorvelDlg() override;

  BOOL OnInitDialog() override;
  // Enables the buttons by the current GM's privileges and writes the state line.
  void ApplyRights();

  bool IsQuitting() const { return m_quit; }
  void SetQuit(bool quit) { m_quit = quit; }

  void OnClose();
  void OnDestroy();
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnCancel() override;
  void OnOK() override {}

 private:
  std::map<DWORD, BYTE> m_blink;  // account id -> 1 while its entry blinks
  bool m_quit;
  CListCtrl m_list;
  CImageList m_images;

  DECLARE_MESSAGE_MAP()
};
