// Runs functions on the user-interface thread for other threads: the poster
// belongs to the thread that creates it (its owner, which runs a message
// loop) and keeps a hidden message-only window there.
//
// Threads: construction and destruction on the owner thread; Run from any
// thread. Functions posted but not run when the poster is destroyed are
// dropped with it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

class UiPoster {
 public:
  UiPoster();
  UiPoster(const UiPoster&) = delete;
  UiPoster& operator=(const UiPoster&) = delete;
  ~UiPoster();

  // On the owner thread: calls `fn` at once. On any other: queues it for the
  // owner's message loop and returns; false when it could not be queued.
  bool Run(std::function<void()> fn);
  bool IsOwnerThread() const { return ::GetCurrentThreadId() == m_owner; }
  DWORD GetOwnerThread() const { return m_owner; }

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void RunPending();

  const DWORD m_owner;
  HWND m_wnd = nullptr;  // owned; message-only, on the owner thread
  std::mutex m_lock;     // guards m_pending
  std::deque<std::function<void()>> m_pending;
};
