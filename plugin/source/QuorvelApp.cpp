#include "QuorvelApp.h"

#include <commctrl.h>
#include <gdiplus.h>

#include "FaceCodeTable.h"
#include "FaceManager.h"
#include "FileLog.h"
#include "NetDispatch.h"

CQuorvelApp theApp;

CQuorvelApp::CQuorvelApp() : CWinApp("Quorvel"), m_screen{0, 0, 0, 0}, m_gdiplusToken(0) {}

BOOL CQuorvelApp::InitInstance() {
  RECT desktop{};
  ::GetClientRect(::GetDesktopWindow(), &desktop);
  m_screen = RECT{0, 0, desktop.right - desktop.left, desktop.bottom - desktop.top};

  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  if (!::InitCommonControlsEx(&icc)) WriteLog("初始化公共控件失败");
  if (!AfxInitRichEdit2()) WriteLog("加载RichEdit 2.0失败");
  if (!AfxOleInit()) WriteLog("初始化OLE失败");
  // GDI+ stays up until the process ends: it may not be shut down while
  // the library unloads.
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) != Gdiplus::Ok) WriteLog("初始化GDI+失败");
  CFaceManager::Instance().LoadFolder("res\\emote");
  CFaceCodeTable::Instance().Build(CFaceManager::Instance());

  // The dispatch thread shows nothing itself: the box runs here and the
  // dispatch waits until it is dismissed.
  SetForcedLogoffNotifier([this] {
    if (!InvokeOnUiThread([] { AfxMessageBox("已经有相同GM登陆了,你被迫下线"); }))
      WriteLog("无法显示被迫下线提示");
  });
  return TRUE;
}
