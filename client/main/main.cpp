// Kestrod.exe, the GM client. The user name is the first word after the
// program path, the password the first word of standard input (an inherited
// pipe). Exit codes: -1 for an empty command line, 0 after a start-up
// failure, else the main window's.
#include <winsock2.h>  // before windows.h
#include <windows.h>
#include <gdiplus.h>

#include "Startup.h"
#include "Utility.h"
#ifdef KESTRO_CLICK_INJECTOR
#include "clickinjector.h"
#endif

namespace {

// GDI+ for the whole process: started before WinMain, shut down after it
// returned. A failed start is not detected; drawing then fails on its own.
class GdiplusGuard {
 public:
  GdiplusGuard() { Gdiplus::GdiplusStartup(&m_token, &m_input, nullptr); }
  ~GdiplusGuard() {
    if (m_token != 0) Gdiplus::GdiplusShutdown(m_token);
  }
  GdiplusGuard(const GdiplusGuard&) = delete;
  GdiplusGuard& operator=(const GdiplusGuard&) = delete;

 private:
  Gdiplus::GdiplusStartupInput m_input;  // version 1, no debug callback, both flags off
  ULONG_PTR m_token = 0;
};

GdiplusGuard g_gdiplus;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
#ifdef KESTRO_CLICK_INJECTOR
  // The end-to-end tests' build only: page clicks sent by a driver process.
  kestro::testing::ClickInjector injector;
#endif
  // WinMain's own text loses GBK bytes: the command line is read again.
  return ClientMain(instance, TextAfterProgramPath(::GetCommandLineA()), show);
}
