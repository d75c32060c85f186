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
  // The list changes while the windows close (and a closing window may open
  // another): each step reads it again and sends to the first listed window
  // not yet sent to. A window that stays listed gets the message once.
  std::vector<HWND> sent;
  for (;;) {
    HWND next = nullptr;
    for (const CWindow& w : g_modelessWindows) {
      if (std::find(sent.begin(), sent.end(), w.m_hWnd) == sent.end()) {
        next = w.m_hWnd;
        break;
      }
    }
    if (next == nullptr) return;
    sent.push_back(next);
    if (::IsWindow(next)) ::SendMessage(next, WM_CLOSE_ALL_MODELESS, 0, 0);
  }
}

namespace {
// The thread's dialog messages in progress and the deletions waiting for
// them to end.
struct DeferredDeletions {
  int depth = 0;
  std::vector<std::function<void()>> waiting;
};
thread_local DeferredDeletions t_deferred;

void RunWaitingDeletions() {
  // A deletion may release further dialogs: take them one at a time.
  while (t_deferred.depth == 0 && !t_deferred.waiting.empty()) {
    std::function<void()> next = std::move(t_deferred.waiting.front());
    t_deferred.waiting.erase(t_deferred.waiting.begin());
    next();
  }
}
}  // namespace

DialogMessageScope::DialogMessageScope() { ++t_deferred.depth; }

DialogMessageScope::~DialogMessageScope() {
  if (--t_deferred.depth == 0) RunWaitingDeletions();
}

void DeleteWhenIdle(std::function<void()> deleter) {
  t_deferred.waiting.push_back(std::move(deleter));
  RunWaitingDeletions();
}
