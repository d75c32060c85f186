// DialogSink: what a handler running on another thread (a command client's
// dispatch thread, a reader thread) reaches of a dialog. The dialog shares
// the sink with its handlers; it binds itself once its window exists and
// unbinds before it goes, so that a handler on its way finds no dialog and
// never calls into a deleted one. A handler holds the lock while it uses the
// dialog, and only queues and posts there: it never waits for the
// user-interface thread, which takes the same lock only briefly.
//
// Threads: Bind and Unbind on the user-interface thread; the members under
// `lock` from any thread. A dialog derives its sink from this, adding what
// its handlers queue (also guarded by `lock`).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <mutex>

template <typename Dlg>
struct DialogSink {
  std::mutex lock;
  Dlg* dlg = nullptr;  // not owned; null before the window and once the dialog goes; guarded by lock
  HWND wnd = nullptr;  // the dialog's window, not owned; guarded by lock

  void Bind(Dlg* dialog, HWND window) {
    std::lock_guard<std::mutex> guard(lock);
    dlg = dialog;
    wnd = window;
  }
  // Waits for a handler that is using the dialog now.
  void Unbind() { Bind(nullptr, nullptr); }
};
