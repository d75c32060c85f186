// The plug-in's application object. Its start (InitInstance) runs on the
// host's user-interface thread at the host's first call there, never while
// the library loads.
#pragma once

#include <windows.h>

#include <atomic>

#include "mfcstyle/winapp.h"

class CQuorvelApp : public CWinApp {
 public:
  CQuorvelApp();
  // Screen rectangle; common controls, rich edit 2.0, OLE and COM (STA);
  // GDI+; the forced log-off box and the failed-send box carried to this
  // thread (posted: no network thread waits for them).
  BOOL InitInstance() override;

  // The box that tells the GM a command could not be sent.
  static const char kSendFailedText[];

  // The desktop's client area, read at the start.
  RECT m_screen;

 private:
  ULONG_PTR m_gdiplusToken;
  std::atomic<bool> m_sendFailureShown{false};  // a failed-send box is queued or open
};

extern CQuorvelApp theApp;
