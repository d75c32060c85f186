// The one seam through which the client's windows reach the Windows shell:
// notification-area icons (Shell_NotifyIcon), application bars
// (SHAppBarMessage) and the tray menu's tracking (TrackPopupMenu). The real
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
};

// The seam in use (the real shell unless a test installed another).
ShellSeam& GetShellSeam();
// Installs `seam` (null: the real shell again; not owned); returns the
// previous one, null when that was the real shell.
ShellSeam* SetShellSeam(ShellSeam* seam);
