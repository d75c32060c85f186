/*
 * Sets up the process-wide services, runs one dialog on a message loop, and undoes only the steps
 * that succeeded, as the members record them.
 */
#include "LoginApp.h"

#include <commctrl.h>
#include <objbase.h>

#include "MainDlg.h"
#include "Utility.h"
#include "atlwtl/appmodule.h"
#include "atlwtl/axhost.h"

namespace login {

bool LoginApp::InitApp(HINSTANCE instance) {
  m_com = SUCCEEDED(::CoInitialize(nullptr));
  // An existing mutex of this name is opened, and the launcher goes on.
  m_mutex = ::CreateMutexA(nullptr, TRUE, "Brannix_mutex_flag");
  if (m_mutex == nullptr) throw StartupError("内部错误.");
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&icc);
  if (FAILED(_Module.Init(nullptr, instance))) return false;
  m_module = true;
  AtlAxWinInit();
  return true;
}

int LoginApp::RunApp(const std::string& errorText) {
  CMessageLoop loop;
  // Registered before Create, because OnInitDialog runs inside that call and fetches the loop from
  // _Module to add its filter and idle handler.
  _Module.AddMessageLoop(&loop);
  // Declared before the dialog and so destroyed after it: a window still open then can unregister
  // itself from the loop in OnDestroy.
  struct LoopGuard {
    ~LoopGuard() { _Module.RemoveMessageLoop(); }
  } guard;
  CMainDlg dlg(errorText, GetModuleDir());
  if (dlg.Create(nullptr) == nullptr) throw StartupError("main dialog create failed.");
  dlg.ShowWindow(SW_SHOWNORMAL);
  dlg.CenterWindow();
  return loop.Run();
}

void LoginApp::TermApp() {
  if (m_module) {
    _Module.Term();
    m_module = false;
  }
  if (m_mutex != nullptr) {
    ::ReleaseMutex(m_mutex);
    ::CloseHandle(m_mutex);
    m_mutex = nullptr;
  }
  if (m_com) {
    ::CoUninitialize();
    m_com = false;
  }
}

}  // namespace login
