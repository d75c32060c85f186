// The plug-in's application object. Its start (InitInstance) runs on the
// host's user-interface thread at the host's first call there, never while
// the library loads.
#pragma once

#include <windows.h>

#include "mfcstyle/winapp.h"

class CQuorvelApp : public CWinApp {
 public:
  CQuorvelApp();
  // Screen rectangle; common controls, rich edit 2.0, OLE and COM (STA);
  // GDI+; the forced log-off box carried to this thread.
  BOOL InitInstance() override;

  // The desktop's client area, read at the start.
  RECT m_screen;

 private:
  ULONG_PTR m_gdiplusToken;
};

extern CQuorvelApp theApp;
