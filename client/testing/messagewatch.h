// Watches the messages a window gets: for the watch's life the window is
// subclassed and every message is handed to `seen` before the window handles
// it (what a control was asked to do, not what it shows).
//
//   kestro::testing::MessageWatch watch(list, [&](UINT msg, WPARAM w, LPARAM) {
//     if (msg == LVM_SETITEMSTATE) rows.push_back(static_cast<int>(w));
//   });
//
// One watch per window at a time. Construct and destroy it on the window's
// thread, before the window goes.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace kestro {
namespace testing {

class MessageWatch {
 public:
  using Seen = std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)>;

  MessageWatch(HWND wnd, Seen seen) : m_wnd(wnd), m_seen(std::move(seen)) {
    if (::GetPropA(wnd, kProp) != nullptr || !::SetPropA(wnd, kProp, this)) return;
    m_previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
    if (m_previous == nullptr) ::RemovePropA(wnd, kProp);
  }
  ~MessageWatch() {
    if (m_previous == nullptr) return;
    ::SetWindowLongPtr(m_wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
    ::RemovePropA(m_wnd, kProp);
  }
  MessageWatch(const MessageWatch&) = delete;
  MessageWatch& operator=(const MessageWatch&) = delete;

  // False when the window could not be watched (or already was).
  bool Watching() const { return m_previous != nullptr; }

 private:
  static constexpr const char* kProp = "KestroMessageWatch";

  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<MessageWatch*>(::GetPropA(wnd, kProp));
    if (self == nullptr) return ::DefWindowProc(wnd, msg, wParam, lParam);
    if (self->m_seen) self->m_seen(msg, wParam, lParam);
    return ::CallWindowProc(self->m_previous, wnd, msg, wParam, lParam);
  }

  HWND m_wnd;
  Seen m_seen;
  WNDPROC m_previous = nullptr;
};

}  // namespace testing
}  // namespace kestro
