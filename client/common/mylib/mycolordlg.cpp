/*
 * Applies the icons and the caption during WM_INITDIALOG, once the window exists, so SetTitle has
 * to be called before DoModal.
 */
#include "mycolordlg.h"

#include "atlwtl/appmodule.h"

namespace {
const int kProgramIcon = 128;

HICON LoadProgramIcon(int cxMetric, int cyMetric) {
  // Shared: the system frees it with the resource library.
  return static_cast<HICON>(::LoadImage(_Module.GetResourceInstance(), MAKEINTRESOURCE(kProgramIcon), IMAGE_ICON,
                                        ::GetSystemMetrics(cxMetric), ::GetSystemMetrics(cyMetric), LR_SHARED));
}
}  // namespace

LRESULT CMyColorDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow();
  SetIcon(LoadProgramIcon(SM_CXICON, SM_CYICON), TRUE);
  SetIcon(LoadProgramIcon(SM_CXSMICON, SM_CYSMICON), FALSE);
  // Without SetTitle the string is empty and this blanks the caption.
  SetWindowText(m_strTitle.c_str());
  return TRUE;
}
