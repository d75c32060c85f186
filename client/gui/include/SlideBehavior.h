// CSlideBehavior<T>: hides the window of T with an animation toward the
// task bar's notification area and shows it with the reverse animation. No
// data; T derives from it.
//
// Threads: the thread that owns the window of T only.
#pragma once

#include <windows.h>

#include <cstring>

template <class T>
class CSlideBehavior {
 public:
  // Hides a visible window (then the animation toward the tray) or shows a
  // hidden one (the animation out of the tray, then on top, shown normally).
  void Toggle() {
    HWND h = static_cast<T*>(this)->m_hWnd;
    if (::IsWindowVisible(h)) {
      ::ShowWindow(h, SW_HIDE);
      AnimateToTray(true);
    } else {
      AnimateToTray(false);
      ::BringWindowToTop(h);
      ::ShowWindow(h, SW_SHOWNORMAL);
    }
  }

  // Draws the animation only; nothing without a task bar.
  void AnimateToTray(bool towardTray) {
    HWND taskBar = ::FindWindowA("Shell_TrayWnd", nullptr);
    if (taskBar == nullptr) return;
    RECT target{};
    ::GetWindowRect(taskBar, &target);
    ::EnumChildWindows(taskBar, TrayAreaEnumProc, reinterpret_cast<LPARAM>(&target));
    HWND h = static_cast<T*>(this)->m_hWnd;
    RECT window{};
    ::GetWindowRect(h, &window);
    if (towardTray)
      ::DrawAnimatedRects(h, IDANI_CAPTION, &window, &target);
    else
      ::DrawAnimatedRects(h, IDANI_CAPTION, &target, &window);
  }

  // Narrows the target (lParam, a RECT*) to the notification area: its
  // window's rectangle, or the task bar left of the clock.
  static BOOL CALLBACK TrayAreaEnumProc(HWND child, LPARAM lParam) {
    RECT* target = reinterpret_cast<RECT*>(lParam);
    char name[256] = {};
    ::GetClassNameA(child, name, sizeof(name) - 1);
    if (std::strcmp(name, "TrayNotifyWnd") == 0) {
      ::GetWindowRect(child, target);
      return FALSE;
    }
    if (std::strcmp(name, "TrayClockWClass") == 0) {
      RECT clock{};
      ::GetWindowRect(child, &clock);
      target->right = clock.left;
      return FALSE;
    }
    return TRUE;
  }
};
