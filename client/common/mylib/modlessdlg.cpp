#include "modlessdlg.h"

#include <algorithm>

std::vector<CWindow> g_modelessWindows;

namespace {
bool Listed(HWND wnd) {
  return std::any_of(g_modelessWindows.begin(), g_modelessWindows.end(),
                     [wnd](const CWindow& w) { return w.m_hWnd == wnd; });
}
}  // namespace

void AddModelessWindow(HWND wnd) {
  if (wnd != nullptr && !Listed(wnd)) g_modelessWindows.emplace_back(wnd);
}

void RemoveModelessWindow(HWND wnd) {
  g_modelessWindows.erase(std::remove_if(g_modelessWindows.begin(), g_modelessWindows.end(),
                                         [wnd](const CWindow& w) { return w.m_hWnd == wnd; }),
                          g_modelessWindows.end());
}

void SendCloseAllToModelessWindows() {
  // The list shrinks while the windows close: walk a copy, and send only to
  // windows that are still listed (and so still alive).
  const std::vector<CWindow> snapshot = g_modelessWindows;
  for (const CWindow& w : snapshot) {
    if (Listed(w.m_hWnd) && ::IsWindow(w.m_hWnd))
      ::SendMessage(w.m_hWnd, WM_CLOSE_ALL_MODELESS, 0, 0);
  }
}
