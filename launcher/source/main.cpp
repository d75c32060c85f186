// login.exe: the launcher that starts Kestro. Its command line is the error
// text of a refused login (possibly empty). Exit codes: -1 when the window
// module cannot be initialised, 0 when start-up fails otherwise, else the
// dialog's: 1 client started, 2 cancelled, 3 close box.
#include <windows.h>

#include "ClientStarter.h"
#include "LoginApp.h"
#include "Utility.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  login::LoginApp app;
  try {
    if (!app.InitApp(instance)) return -1;
    return app.RunApp(TextAfterProgramPath(::GetCommandLineA()));
  } catch (const std::exception&) {  // StartupError and any other failure
    return 0;
  }
}
