/*
 * Measures how long a window's thread takes to answer a sent message. A thread of its own sends,
 * stores the round trip under m_lock and waits out the period on the stop event, until Stop sets
 * that event. Stop keeps answering sent messages until the thread reports its end through the
 * second event, then joins it. Results works on a copy of the samples, so it can be called while
 * the probe runs.
 */
#include "sendprobe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kestro {
namespace testing {

namespace {

HANDLE NewEvent() {
  // Manual reset: once set, the event stays set, so a wait that begins later still sees it.
  HANDLE h = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (h == nullptr) std::fprintf(stderr, "send probe: CreateEvent failed (%lu)\n", ::GetLastError());
  return h;
}

}  // namespace

SendProbe::SendProbe(HWND wnd, DWORD periodMs, DWORD timeoutMs, UINT message)
    : m_wnd(wnd),
      m_periodMs(periodMs),
      m_timeoutMs(timeoutMs),
      m_message(message),
      m_stopEvent(NewEvent()),
      m_endedEvent(NewEvent()),
      m_thread([this] { Run(); }) {}

SendProbe::~SendProbe() { Stop(); }

void SendProbe::Run() {
  if (m_stopEvent == nullptr || m_endedEvent == nullptr) return;
  using Clock = std::chrono::steady_clock;
  for (;;) {
    const auto t0 = Clock::now();
    DWORD_PTR answer = 0;
    const LRESULT sent = ::SendMessageTimeout(m_wnd, m_message, 0, 0, SMTO_NORMAL, m_timeoutMs, &answer);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // A send that timed out is kept as a sample too, so its waiting time counts in p99 and max.
      m_samples.push_back(ms);
      if (sent == 0) ++m_timedOut;
    }
    // The period runs from the answer to the next send: with 10 ms and an answer after 30 ms,
    // sends start about 40 ms apart.
    if (::WaitForSingleObject(m_stopEvent.get(), m_periodMs) != WAIT_TIMEOUT) break;
  }
  ::SetEvent(m_endedEvent.get());
}

void SendProbe::Stop() {
  // Makes a second Stop harmless, such as the destructor's after an explicit one.
  if (!m_thread.joinable()) return;
  if (m_stopEvent != nullptr && m_endedEvent != nullptr) {
    ::SetEvent(m_stopEvent.get());
    HANDLE ended = m_endedEvent.get();
    for (;;) {
      // Also wakes for a send queued before this wait and already seen.
      const DWORD r = ::MsgWaitForMultipleObjectsEx(1, &ended, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
      if (r != WAIT_OBJECT_0 + 1) break;  // ended (or the wait failed: join then)
      MSG msg;  // answers the sent messages, leaves the posted ones queued
      ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  m_thread.join();
}

SendProbe::Summary SendProbe::Results() const {
  std::lock_guard<std::mutex> lock(m_lock);
  Summary s;
  s.count = m_samples.size();
  s.timedOut = m_timedOut;
  if (m_samples.empty()) return s;
  std::vector<double> sorted = m_samples;
  std::sort(sorted.begin(), sorted.end());
  // 250 samples give index 247, the third largest; 50 give 49, the largest. The min keeps the
  // index inside the vector.
  s.p99 = sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(sorted.size() * 0.99))];
  s.max = sorted.back();
  return s;
}

}  // namespace testing
}  // namespace kestro
