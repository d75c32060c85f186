#include "QuorvelApp.h"

#include <commctrl.h>
#include <gdiplus.h>

#include "FaceCodeTable.h"
#include "FaceManager.h"
#include "FileLog.h"
#include "NetDispatch.h"
#include "PluginState.h"

CQuorvelApp theApp;

const char CQuorvelApp::kSendFailedText[] = "指令发送失败:与服务器的连接中断,请等待重新连接后再试!";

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

  // The dispatch thread shows nothing and waits for nothing: the box runs
  // from this thread's loop, and the panel hears of the log-off after it.
  SetForcedLogoffNotifier([this](std::function<void()> then) {
    if (PostToUiThread([then] {
          AfxMessageBox("已经有相同GM登陆了,你被迫下线");
          then();
        }))
      return;
    WriteLog("无法显示被迫下线提示");
    then();
  });
  // A failed send (the connection to the relay stalled or dropped; the host
  // reconnects) is told from this thread's loop, one box at a time.
  SetSendFailureNotifier([this] {
    if (m_sendFailureShown.exchange(true)) return;
    if (!PostToUiThread([this] {
          AfxMessageBox(kSendFailedText);
          m_sendFailureShown = false;
        }))
      m_sendFailureShown = false;
  });
  return TRUE;
}
