// TipTextPost: hands server notices from a network thread to a window. Each
// text travels in a zero-initialised fixed global memory block posted with
// WM_SHOW_TIP_TEXT (2133); the receiving window takes it with Take, which
// frees it. Close, before the window goes, stops the posts and frees the
// blocks still queued for the window, which would otherwise be lost with it.
//
// Threads: Post on any thread; Take and Close on the window's thread. The
// lock guards the closed flag: no post starts after Close has set it.
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <mutex>
#include <string>

#define WM_SHOW_TIP_TEXT 2133

class TipTextPost {
 public:
  // `window` (not owned) receives the posts.
  explicit TipTextPost(HWND window) : m_window(window) {}
  TipTextPost(const TipTextPost&) = delete;
  TipTextPost& operator=(const TipTextPost&) = delete;

  // Posts a copy of `text`; false (nothing kept) once closed or when the
  // block or the post fails.
  bool Post(const std::string& text);
  // The text of a WM_SHOW_TIP_TEXT's lParam; frees the block. 0 gives "".
  static std::string Take(LPARAM lParam);
  // No more posts; the blocks still queued for the window are freed.
  void Close();

  // Blocks of the process allocated and not yet freed.
  static long LiveBlocks();

 private:
  static void Free(HGLOBAL block);

  std::mutex m_lock;
  const HWND m_window;    // not owned
  bool m_closed = false;  // guarded by m_lock
};
