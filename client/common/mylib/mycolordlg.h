// CMyColorDlg: the system's colour dialog with a caption of its own and the
// program's icon; the colour picker of the monitors' colours.
//   CMyColorDlg dlg(initial);
//   dlg.SetTitle("聊天颜色");
//   if (dlg.DoModal(::GetActiveWindow()) == IDOK) use(dlg.GetColor());
// User-interface thread only.
#pragma once

#include <windows.h>

#include <string>

#include "atlwtl/colordialog.h"
#include "atlwtl/msgmap.h"

class CMyColorDlg : public CColorDialogImpl<CMyColorDlg> {
 public:
  explicit CMyColorDlg(COLORREF initial) : CColorDialogImpl<CMyColorDlg>(initial, 0, nullptr) {}

  BEGIN_MSG_MAP(CMyColorDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  END_MSG_MAP()

  void SetTitle(const std::string& title) { m_strTitle = title; }

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);

  std::string m_strTitle;
};
