// The one seam through which the client's windows reach the Windows shell:
// notification-area icons (Shell_NotifyIcon), application bars
// (SHAppBarMessage), the tray menu's tracking (TrackPopupMenu) and the
// programs the menu commands start (ShellExecute). The real
// calls by default; a test installs its own ShellSeam that records the calls
// and answers them.
//
// Threads: any thread may call through the seam; installing one is done
// while no window uses it (tests, before they create windows).
#pragma once

#include <windows.h>
#include <shellapi.h>

class ShellSeam {
 public:
  virtual ~ShellSeam() = default;
  virtual BOOL NotifyIcon(DWORD message, NOTIFYICONDATAA* data) { return ::Shell_NotifyIconA(message, data); }
  virtual UINT_PTR AppBarMessage(DWORD message, APPBARDATA* data) { return ::SHAppBarMessage(message, data); }
  virtual BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
    return ::TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
  }
  // Starts `file` with `parameters` (null: none): default verb, no working
  // directory, SW_SHOWNORMAL.
  virtual HINSTANCE Execute(const char* file, const char* parameters) {
    return ::ShellExecuteA(nullptr, nullptr, file, parameters, nullptr, SW_SHOWNORMAL);
  }
};

// The seam in use (the real shell unless a test installed another).
ShellSeam& GetShellSeam();
// Installs `seam` (null: the real shell again; not owned); returns the
// previous one, null when that was the real shell.
ShellSeam* SetShellSeam(ShellSeam* seam);
