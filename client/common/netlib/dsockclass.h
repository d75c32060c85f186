// The client's network library below the command layer: the process-wide stop
// event and the CYied waits, semaphores and events; the start-up of the socket
// library; NetThread, a worker thread with a handle; and DSckt::CAsyncSocket,
// one TCP connection whose notifications arrive at a hidden window of its own.
//
// Threads:
// - g_stopEvent, CYied, CEvent and NetThread: any thread.
// - CAsyncSocket: in own-thread mode the window, every notification (OnConnect,
//   OnReceive, OnSend, OnClose), the reconnect timer and ReConnect run on the
//   socket thread. Connect and the destructor run on the owner's thread; Send,
//   TakeReceived, Close and RequestDrop on any thread. The socket handle is
//   only touched under its lock and every call on it is non-blocking; sends
//   are serialised by a send lock of their own, so two sends never interleave.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ThreadSafety.h"
#include "atlwtl/windowimpl.h"

// Set once when the network clients close; never reset. Every CYied wait in
// the process returns as soon as it is set. Created before the entry point.
extern HANDLE g_stopEvent;

// Sets g_stopEvent.
void SignalStopEvent();
// True once g_stopEvent is set.
bool IsStopSignalled();
// Tests only: clears g_stopEvent again once no network thread is left
// (false, and nothing changed, while one runs).
bool ResetStopEventForTesting();

namespace CYied {

// Waits on g_stopEvent alone (handle null) or on g_stopEvent and the handle.
// Null handle: 0 when the stop event is set, -2 otherwise (time-out, failure).
// With a handle: -1 time-out; 0 the stop event is set (waitAll: both are);
// 1 the handle is signalled and the stop event is not; -3 on failure.
int WaitFor(HANDLE handle, DWORD timeoutMs, bool waitAll = false);

class semaphore_exception : public std::exception {
 public:
  explicit semaphore_exception(std::string text) : m_text(std::move(text)) {}
  const char* what() const noexcept override { return m_text.c_str(); }

 private:
  std::string m_text;
};

// A counting semaphore. Two objects of one process created with one name share
// one count; the kernel name carries the process id, so other processes never
// share it.
class Semaphore {
 public:
  Semaphore() = default;
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore();

  // Throws semaphore_exception("semaphore create error.") on failure. A null
  // name creates an unnamed semaphore.
  void Create(LONG maximum, LONG initial, const char* name);
  // Adds `count`; false (and a log line) on failure, e.g. above the maximum.
  bool Release(LONG count);
  // True only when one count was taken; false at the stop event, on time-out
  // and on failure.
  bool Wait(DWORD timeoutMs);

  HANDLE GetHandle() const { return m_handle; }
  const std::string& GetName() const { return m_name; }

 private:
  HANDLE m_handle = nullptr;
  std::string m_name;
};

// The kernel name of a semaphore or event name of this process.
std::string ProcessScopedName(const std::string& name);

}  // namespace CYied

// An unnamed event.
class CEvent {
 public:
  CEvent(bool initiallySet, bool manualReset);
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;
  ~CEvent();

  void Signal();
  void Reset();
  HANDLE GetHandle() const { return m_handle; }

 private:
  HANDLE m_handle = nullptr;
};

// Starts Winsock 2.2 on construction (throws std::runtime_error
// "socket init error.\n") and ends it on destruction. One per process:
// SocketInit::Instance() creates it on first use.
class SocketInit {
 public:
  SocketInit();
  SocketInit(const SocketInit&) = delete;
  SocketInit& operator=(const SocketInit&) = delete;
  ~SocketInit();

  static SocketInit& Instance();
};

// A worker thread of the network library. Start runs `body` on a new thread
// with the given priority; Wait waits for its end while handling messages
// sent to the calling thread's windows (so a worker that sends to them cannot
// deadlock the waiter). The destructor waits as well.
class NetThread {
 public:
  NetThread() = default;
  NetThread(const NetThread&) = delete;
  NetThread& operator=(const NetThread&) = delete;
  ~NetThread();

  bool Start(std::function<void()> body, int priority);
  // True when it ended (or never started); false on time-out.
  bool Wait(DWORD timeoutMs = INFINITE);
  bool Running() const;
  bool IsCurrent() const { return m_id != 0 && ::GetCurrentThreadId() == m_id; }

  // Network threads of the process that have not ended yet.
  static int LiveCount();

 private:
  static DWORD WINAPI Entry(LPVOID param);

  HANDLE m_handle = nullptr;
  DWORD m_id = 0;
};

namespace DSckt {

// Window messages of the socket's hidden window.
const UINT WM_SOCKET_NOTIFY = 3005;   // wParam socket, lParam event | error << 16
const UINT WM_SOCKET_END = 2043;      // destroys the window (and ends the socket thread)
const UINT WM_SOCKET_CONNECT = 3007;  // a later Connect of the socket thread
const UINT WM_SOCKET_DROP = 3008;     // wParam generation: drop that connection

// The delay before each attempt to rebuild a connection: `first`, doubled
// after every attempt up to `max`; Reset after a connection came up.
class Backoff {
 public:
  Backoff(DWORD first, DWORD max) : m_first(first), m_max(max < first ? first : max), m_next(first) {}
  DWORD Next() {
    DWORD d = m_next;
    m_next = m_next > m_max / 2 ? m_max : m_next * 2;
    return d;
  }
  void Reset() { m_next = m_first; }

 private:
  DWORD m_first;
  DWORD m_max;
  DWORD m_next;
};

typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL, WS_EX_APPWINDOW> CAsyncSocketTraits;

class CAsyncSocket : public CWindowImpl<CAsyncSocket, CWindow, CAsyncSocketTraits> {
 public:
  using StateListener = std::function<void(const std::string& text)>;

  DECLARE_WND_CLASS("my asynwindow")

  CAsyncSocket();
  ~CAsyncSocket() override;

  // Own-thread mode: starts (or wakes) the socket thread and waits up to the
  // connect time-out for the connection; false on time-out (the socket is
  // closed), at the stop event or when the connection could not be started.
  // Otherwise runs _Connect on the caller's thread, whose message loop must
  // deliver the window's messages.
  bool Connect(const char* address, int port, bool ownThread);
  // Creates the window (when needed) and the socket and starts the
  // non-blocking connect. False when the host is unknown, a step fails or
  // the connection is no longer wanted (Close came first; checked under the
  // socket's lock when the socket is stored).
  bool _Connect(const char* address, int port);
  // Closes and connects again to the stored address and port (socket thread).
  bool ReConnect();
  // Closes the socket; pending reconnects are cancelled. True when closed.
  bool Close();

  bool Send(const void* data, std::size_t length);
  bool Send(const std::vector<char>& buf);

  // The received bytes not taken yet; `generation` (may be null) receives the
  // number of the connection they came from (1 the first, counted up each
  // time a connection comes up).
  std::vector<char> TakeReceived(std::uint32_t* generation = nullptr);

  void Notify(const std::string& text);
  void SetStateListener(StateListener listener);

  // Any thread: asks the socket thread to drop connection `generation` (when
  // it is still the current one) as if it had broken.
  // `closed`: the connection was closed already (by a send that timed out)
  // and only its rebuild is left.
  void RequestDrop(std::uint32_t generation, bool closed = false);

  // Time-outs (tests shorten them): the connect wait (30000 ms) and the
  // reconnect delay, which starts at `firstMs` (1000) after a break, doubles
  // after each failed attempt up to `maxMs` (30000) and starts again after a
  // connection came up.
  void SetConnectTimeout(DWORD ms) { m_connectTimeout = ms; }
  void SetReconnectDelays(DWORD firstMs, DWORD maxMs);
  // How long one send may wait in all for room in a full send buffer (the
  // peer reads nothing) before it fails: kSendTimeoutMs. The connection is
  // then closed, the state listener told "send timed out, reconnecting.\n"
  // and the connection rebuilt as after a break.
  static const DWORD kSendTimeoutMs = 5000;
  void SetSendTimeout(DWORD ms) { m_sendTimeout = ms; }

  // Once the stop event is set: waits for the socket thread's end (true when
  // it ended or never ran).
  bool WaitSocketThread(DWORD timeoutMs) { return m_thread.Wait(timeoutMs); }

  // A socket is open (its connect was started).
  bool IsConnected() const { return m_connected.load(); }
  // The connection is up.
  bool IsUp() const { return m_up.load(); }
  std::uint32_t GetGeneration() const;
  const std::string& GetAddress() const { return m_address; }
  int GetPort() const { return m_port; }

  BEGIN_MSG_MAP(CAsyncSocket)
    MESSAGE_HANDLER(WM_SOCKET_NOTIFY, OnSocketEvent)
    MESSAGE_HANDLER(WM_SOCKET_END, OnEndWindow)
    MESSAGE_HANDLER(WM_SOCKET_CONNECT, OnConnectRequest)
    MESSAGE_HANDLER(WM_SOCKET_DROP, OnDropRequest)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_CREATE, OnNothing)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
  END_MSG_MAP()

 protected:
  // Notifications (socket thread in own-thread mode).
  virtual void OnConnect();
  // Reads once (at most 4096 bytes); true when bytes were stored.
  virtual bool OnReceive();
  virtual void OnSend();
  // The connection closed or broke; `error` is 0 or a socket error.
  virtual bool OnClose(int error);

  // Socket thread: closes the connection (keeping its received bytes) and
  // tries again after the current reconnect delay, which then grows.
  void ScheduleReconnect();
  // Socket thread: marks a connection as up: clears what is left of the
  // previous one, counts the generation, resets the reconnect delay and sends
  // `first` (when not null) before any other send can go. False when that
  // send failed.
  bool ConnectionUp(const std::vector<char>* first);
  // Ends the socket thread (or destroys the window of the caller's thread).
  // A derived class calls it first in its destructor, so that no
  // notification reaches it while its members are destroyed.
  void EndSocketThread();
  // Ends the wait of Connect.
  void SignalConnected(bool connected);

  LRESULT OnSocketEvent(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);

 private:
  LRESULT OnEndWindow(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnConnectRequest(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDropRequest(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnNothing(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);

  void SocketThread();
  // `timedOut` (may be null) is set when the send timed out.
  bool SendLocked(const void* data, std::size_t length, bool* timedOut = nullptr) REQUIRES(m_sendLock);
  // Reads once into the receive buffer: bytes read, 0 peer closed, -1 error.
  int ReadOnce();
  bool CloseSocket();
  // The IPv4 address of a dotted address or host name; false when unknown.
  static bool Resolve(const char* address, in_addr* out);

  mutable std::recursive_mutex m_lock;  // guards the receive buffer, generation, address
  StateListener m_listener GUARDED_BY(m_lock);
  std::mutex m_sockLock;
  std::mutex m_sendLock ACQUIRED_BEFORE(m_sockLock);  // one send at a time
  SOCKET m_socket GUARDED_BY(m_sockLock) = INVALID_SOCKET;
  std::vector<char> m_received GUARDED_BY(m_lock);
  std::uint32_t m_generation GUARDED_BY(m_lock) = 0;
  bool m_ownThread = false;
  std::atomic<bool> m_connected{false};  // a socket is open (its connect started)
  std::atomic<bool> m_up{false};         // the connection is up
  std::atomic<bool> m_wanted{false};  // a connection is wanted; cleared under m_sockLock
  std::string m_address GUARDED_BY(m_lock);
  int m_port GUARDED_BY(m_lock) = 0;
  CEvent m_connectEvent{false, false};
  std::atomic<bool> m_connectOk{false};
  std::atomic<HWND> m_wnd{nullptr};  // the window, for other threads
  NetThread m_thread;
  CEvent m_windowReady{false, true};
  std::atomic<DWORD> m_connectTimeout{30000};
  std::atomic<DWORD> m_sendTimeout{kSendTimeoutMs};
  std::mutex m_delayLock;
  Backoff m_delay GUARDED_BY(m_delayLock){1000, 30000};
  bool m_timerSet = false;
};

}  // namespace DSckt
