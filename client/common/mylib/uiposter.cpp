/*
 * Carries functions from other threads to the owner through a locked queue and a posted message,
 * which wakes the owner's loop to empty the queue.
 */
#include "uiposter.h"

#include <utility>

namespace {

const UINT kRunPending = WM_APP + 0x51;
const char kClass[] = "KestroUiPoster";

}  // namespace

UiPoster::UiPoster() : m_owner(::GetCurrentThreadId()) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &UiPoster::WndProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = kClass;
  // The class stays registered after the first poster, so a second one finds it there and goes on.
  if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  m_wnd = ::CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (m_wnd != nullptr) ::SetWindowLongPtrA(m_wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiPoster::~UiPoster() {
  if (m_wnd != nullptr) {
    ::SetWindowLongPtrA(m_wnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_wnd);
  }
}

bool UiPoster::Run(std::function<void()> fn) {
  if (!fn) return false;
  // Runs directly, and therefore ahead of functions still queued by other threads.
  if (IsOwnerThread()) {
    fn();
    return true;
  }
  if (m_wnd == nullptr) return false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending.push_back(std::move(fn));
  }
  // One message may carry several functions: each message runs all queued.
  return ::PostMessageA(m_wnd, kRunPending, 0, 0) != FALSE;
}

void UiPoster::RunPending() {
  std::deque<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The queue is taken over whole and the lock released before anything runs, so a function may
    // call Run from another thread's work without blocking. A later message may then find the
    // queue empty.
    due.swap(m_pending);
  }
  for (std::function<void()>& fn : due) fn();
}

LRESULT CALLBACK UiPoster::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRunPending) {
    // The destructor clears this pointer first.
    if (auto* self = reinterpret_cast<UiPoster*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA))) self->RunPending();
    return 0;
  }
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}
