// A thread that sends a message to a window every period, as a network
// dispatch thread sends to a window, and keeps the round trip of each send:
// how long a sender waits for the window's thread to answer.
//
//   kestro::testing::SendProbe probe(wnd);   // starts sending
//   ... the window's thread pumps ...
//   probe.Stop();                            // on the window's thread
//   const auto summary = probe.Results();
//
// Construct, Stop and destroy it on the thread that owns the window; Results
// may be called on any thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace kestro {
namespace testing {

class SendProbe {
 public:
  struct Summary {
    double p99 = 0;  // ms
    double max = 0;  // ms
    std::size_t count = 0;
    std::size_t timedOut = 0;  // sends not answered within the time-out
  };

  explicit SendProbe(HWND wnd, DWORD periodMs = 10, DWORD timeoutMs = 10000, UINT message = WM_NULL);
  ~SendProbe();  // stops
  SendProbe(const SendProbe&) = delete;
  SendProbe& operator=(const SendProbe&) = delete;

  // Ends the sending thread. Meanwhile it answers the messages sent to the
  // calling thread: a send under way when Stop is called would otherwise
  // wait its whole time-out for a thread that is blocked here.
  void Stop();
  Summary Results() const;

 private:
  struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
  };
  using Handle = std::unique_ptr<std::remove_pointer<HANDLE>::type, HandleCloser>;

  void Run();

  const HWND m_wnd;  // not owned: the probed window
  const DWORD m_periodMs;
  const DWORD m_timeoutMs;
  const UINT m_message;
  Handle m_stopEvent;   // set by Stop: ends the wait between two sends
  Handle m_endedEvent;  // set by the thread after its last send
  mutable std::mutex m_lock;
  std::vector<double> m_samples;  // guarded by m_lock
  std::size_t m_timedOut = 0;     // guarded by m_lock
  std::thread m_thread;           // last: starts after the members above exist
};

}  // namespace testing
}  // namespace kestro
