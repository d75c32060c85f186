// The one seam through which the client's windows show message boxes.
// Code calls ShowMessageBox (or CWindow::MessageBox); a test installs a hook
// that records the box and answers it instead of showing it.
// User-interface thread; the hook itself is process-wide.
#pragma once

#include <windows.h>
#include <functional>

// Returns the button id (IDOK, IDYES, ...), as MessageBox does.
using MessageBoxHook = std::function<int(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type)>;

int ShowMessageBox(HWND owner, LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

// Installs `hook` (an empty one restores the real box); returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
