/*
 * Hands tip texts to a window as global memory blocks: Post allocates one and posts it, Take
 * copies the text out and frees it, and Close refuses further posts and frees what is still
 * queued. The atomic counter follows the blocks not yet freed.
 */
#include "tiptextpost.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<long> g_liveBlocks{0};
}  // namespace

long TipTextPost::LiveBlocks() { return g_liveBlocks.load(); }

void TipTextPost::Free(HGLOBAL block) {
  if (::GlobalFree(block) == nullptr) --g_liveBlocks;
}

bool TipTextPost::Post(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_closed) return false;
  HGLOBAL block = ::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, text.size() + 1);
  if (block == nullptr) return false;
  ++g_liveBlocks;
  std::memcpy(block, text.c_str(), text.size() + 1);
  // The block belongs to the message from the post on; a failed post keeps it here.
  if (!::PostMessageA(m_window, WM_SHOW_TIP_TEXT, 0, reinterpret_cast<LPARAM>(block))) {
    Free(block);
    return false;
  }
  return true;
}

std::string TipTextPost::Take(LPARAM lParam) {
  if (lParam == 0) return std::string();
  HGLOBAL block = reinterpret_cast<HGLOBAL>(lParam);
  std::string text(static_cast<const char*>(block));
  Free(block);
  return text;
}

void TipTextPost::Close() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closed) return;
    m_closed = true;  // no post from here on
  }
  // With m_closed set under the lock no new block can be queued, so one drain is enough.
  // PeekMessage reads the calling thread's queue: Close must run on the window's thread.
  MSG msg;
  while (::PeekMessageA(&msg, m_window, WM_SHOW_TIP_TEXT, WM_SHOW_TIP_TEXT, PM_REMOVE | PM_QS_POSTMESSAGE))
    if (msg.lParam != 0) Free(reinterpret_cast<HGLOBAL>(msg.lParam));
}
