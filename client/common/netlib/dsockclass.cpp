/*
 * Keeps one TCP connection alive through a hidden window whose messages carry the socket's
 * notifications, and supplies the stop event, waits and threads this rests on. In own-thread mode
 * Connect starts SocketThread, which creates the window in _Connect and then pumps its messages;
 * the caller waits on m_connectEvent until SignalConnected reports the outcome. Received bytes go
 * from ReadOnce into m_received and leave through TakeReceived, while a send that fails on a live
 * connection posts a drop request, so that closing and rebuilding happen on the socket thread. The
 * generation number ties bytes and drop requests to one connection. Once the stop event is set,
 * the waits made through WaitFor and the socket thread's loop end.
 */
#include "dsockclass.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "Singleton.h"
#include "TxtLog.h"
#include "Utility.h"

namespace {

HANDLE CreateStopEvent() {
  // Manual reset, initially clear, unnamed: one per process.
  return ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

// Raised in Start before the thread exists and lowered as the last step of Entry, so a thread
// being created or still cleaning up is counted.
std::atomic<int> g_liveThreads{0};

const UINT_PTR kReconnectTimer = 1;
const char* const kSendTimeoutText = "send timed out, reconnecting.\n";
const std::size_t kReadSize = 4096;

}  // namespace

// Built during static initialisation, ahead of g_stopEventCloser below, whose destructor closes
// it.
HANDLE g_stopEvent = CreateStopEvent();

namespace {
// Closes the stop event at process exit.
struct StopEventCloser {
  ~StopEventCloser() {
    if (g_stopEvent) ::CloseHandle(g_stopEvent);
    // With the handle null, a late IsStopSignalled answers false and a late SignalStopEvent only
    // logs, instead of using a closed handle.
    g_stopEvent = nullptr;
  }
} g_stopEventCloser;
}  // namespace

// The event is manual reset, so one call releases all current waiters and later waits return at
// once too.
void SignalStopEvent() {
  if (!g_stopEvent || !::SetEvent(g_stopEvent)) TxtLogBase::Log("CEvent::Signal() failed.", 1);
}

// A zero time-out makes this a poll, and looking at a manual-reset event does not clear it.
bool IsStopSignalled() { return g_stopEvent && ::WaitForSingleObject(g_stopEvent, 0) == WAIT_OBJECT_0; }

bool ResetStopEventForTesting() {
  // A thread still running could miss the stop if the event were cleared under it, so a live count
  // above 0 refuses the reset.
  if (NetThread::LiveCount() != 0 || !g_stopEvent) return false;
  return ::ResetEvent(g_stopEvent) != FALSE;
}

// ---- CYied ----

namespace CYied {

int WaitFor(HANDLE handle, DWORD timeoutMs, bool waitAll) {
  if (!handle) {
    DWORD r = ::WaitForSingleObject(g_stopEvent, timeoutMs);
    return r == WAIT_OBJECT_0 ? 0 : -2;
  }
  // The stop event stands first because WaitForMultipleObjects reports the lowest signalled index.
  // When both are signalled the result is 0, and a semaphore in second place keeps its count.
  HANDLE pair[2] = {g_stopEvent, handle};
  DWORD r = ::WaitForMultipleObjects(2, pair, waitAll ? TRUE : FALSE, timeoutMs);
  if (r == WAIT_TIMEOUT) return -1;
  // With waitAll this value means that both handles were signalled, since success is then reported
  // as WAIT_OBJECT_0.
  if (r == WAIT_OBJECT_0) return 0;
  if (r == WAIT_OBJECT_0 + 1) return 1;
  return -3;
}

std::string ProcessScopedName(const std::string& name) {
  return "Kestro." + std::to_string(::GetCurrentProcessId()) + "." + name;
}

Semaphore::~Semaphore() {
  if (m_handle) ::CloseHandle(m_handle);
}

// If the process already has a semaphore of this name, Windows opens that one and ignores
// `maximum` and `initial`; the first creator's values hold. An object that already has a handle
// gives it up first, even if the new creation then fails.
void Semaphore::Create(LONG maximum, LONG initial, const char* name) {
  if (m_handle) {
    ::CloseHandle(m_handle);
    m_handle = nullptr;
  }
  std::string kernelName;
  if (name) {
    m_name = name;
    kernelName = ProcessScopedName(m_name);
  }
  m_handle = ::CreateSemaphoreA(nullptr, initial, maximum, name ? kernelName.c_str() : nullptr);
  if (!m_handle) throw semaphore_exception("semaphore create error.");
}

bool Semaphore::Release(LONG count) {
  // ReleaseSemaphore adds all of `count` or nothing: with a maximum of 10 and a count of 8,
  // releasing 3 fails and leaves 8.
  if (m_handle && ::ReleaseSemaphore(m_handle, count, nullptr)) return true;
  TxtLogBase::Log("product add error.\n", 1);
  return false;
}

// Only result 1 means that a count was taken from the semaphore; the stop event gives 0 and takes
// none.
bool Semaphore::Wait(DWORD timeoutMs) { return m_handle && WaitFor(m_handle, timeoutMs, false) == 1; }

}  // namespace CYied

// ---- CEvent ----

CEvent::CEvent(bool initiallySet, bool manualReset) {
  // CreateEventA expects manual reset before the initial state, the reverse of this constructor's
  // parameters.
  m_handle = ::CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr);
  if (!m_handle) TxtLogBase::Log("CEvent create failed.", 1);
}

CEvent::~CEvent() {
  if (m_handle) ::CloseHandle(m_handle);
}

void CEvent::Signal() {
  if (!m_handle || !::SetEvent(m_handle)) TxtLogBase::Log("CEvent::Signal() failed.", 1);
}

void CEvent::Reset() {
  if (m_handle) ::ResetEvent(m_handle);
}

// ---- SocketInit ----

SocketInit::SocketInit() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("socket init error.\n");
}

SocketInit::~SocketInit() {
  if (::WSACleanup() != 0 && ::WSAGetLastError() == WSAEINPROGRESS) {
    // Old Winsock: a blocking call is still in progress.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::WSACancelBlockingCall();
#pragma GCC diagnostic pop
    ::WSACleanup();
  }
}

SocketInit& SocketInit::Instance() { return SingletonHolder<SocketInit>::Instance(); }

// ---- NetThread ----

NetThread::~NetThread() {
  if (!m_handle) return;
  // A thread that destroys its own NetThread would wait for itself forever, so it only closes the
  // handle; closing does not end the thread.
  if (!IsCurrent()) Wait();
  ::CloseHandle(m_handle);
}

DWORD WINAPI NetThread::Entry(LPVOID param) {
  // Takes over the heap copy made by Start, so it is freed on normal and exceptional endings
  // alike.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(param));
  // An exception leaving a thread's entry function would end the whole process, so it stops here
  // and is logged.
  try {
    (*body)();
  } catch (const std::exception& e) {
    TxtLogBase::Logf(1, "network thread ended by exception: %s\n", e.what());
  } catch (...) {
    TxtLogBase::Log("network thread ended by exception.\n", 1);
  }
  // Whatever the body captured is destroyed before the count drops, so LiveCount() == 0 also means
  // that no capture is still in use.
  body.reset();
  g_liveThreads.fetch_sub(1);
  return 0;
}

// One object can run several threads one after another: a running thread makes Start return false,
// an ended one has its handle closed and replaced.
bool NetThread::Start(std::function<void()> body, int priority) {
  if (m_handle) {
    if (Running()) return false;
    ::CloseHandle(m_handle);
    m_handle = nullptr;
    m_id = 0;
  }
  // On the heap because the new thread may read it after Start has returned; Entry owns it once
  // the thread exists.
  auto* param = new std::function<void()>(std::move(body));
  g_liveThreads.fetch_add(1);
  // Created suspended so that m_handle, m_id and the priority are in place before the body runs.
  // Otherwise IsCurrent, called early in the body, could find m_id still 0.
  m_handle = ::CreateThread(nullptr, 0, &NetThread::Entry, param, CREATE_SUSPENDED, &m_id);
  if (!m_handle) {
    g_liveThreads.fetch_sub(1);
    delete param;
    m_id = 0;
    TxtLogBase::Logf(6, "thread create failed: %lu.\n", ::GetLastError());
    return false;
  }
  // A refused priority is only logged; the thread runs all the same.
  if (!::SetThreadPriority(m_handle, priority))
    TxtLogBase::Logf(6, "thread priority not set: %lu.\n", ::GetLastError());
  ::ResumeThread(m_handle);
  return true;
}

bool NetThread::Wait(DWORD timeoutMs) {
  if (!m_handle) return true;
  // The calling thread cannot see its own end, so the answer is false at once rather than a
  // deadlock.
  if (IsCurrent()) return false;
  DWORD start = ::GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
      // 32 ms.
      DWORD spent = ::GetTickCount() - start;
      // The time is used up, perhaps by handling messages; a last look decides whether the thread
      // ended meanwhile.
      if (spent >= timeoutMs) return ::WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0;
      left = timeoutMs - spent;
    }
    // QS_SENDMESSAGE wakes the wait for sent messages only. Posted input stays queued for the
    // caller's own loop.
    DWORD r = ::MsgWaitForMultipleObjects(1, &m_handle, FALSE, left, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_OBJECT_0 + 1) {
      // Handles the messages other threads sent to this thread's windows.
      MSG msg;
      ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      continue;
    }
    if (r == WAIT_TIMEOUT) return false;
    // The message-aware wait itself failed, so a plain wait takes over, without handling messages.
    return ::WaitForSingleObject(m_handle, timeoutMs) == WAIT_OBJECT_0;
  }
}

// A thread handle becomes signalled when the thread ends, so a time-out here means it is still
// running.
bool NetThread::Running() const { return m_handle && ::WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT; }

int NetThread::LiveCount() { return g_liveThreads.load(); }

// ---- CAsyncSocket ----

namespace DSckt {

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() { EndSocketThread(); }

void CAsyncSocket::EndSocketThread() {
  m_wanted = false;
  // SocketThread signals m_windowReady after its _Connect, and only then does m_wnd show whether
  // there is a window to post to. The 10 ms slices also notice a thread that ended first.
  if (m_thread.Running()) {
    // The socket thread owns the window: it destroys it and ends.
    while (m_thread.Running() && ::WaitForSingleObject(m_windowReady.GetHandle(), 10) == WAIT_TIMEOUT) {
    }
    HWND w = m_wnd.load();
    if (w) ::PostMessageA(w, WM_SOCKET_END, 0, 0);
    m_thread.Wait();
  } else if (m_hWnd && ::IsWindow(m_hWnd)) {
    // Windows lets only the creating thread destroy a window. Another thread therefore sends
    // WM_SOCKET_END and waits until the handler has done it.
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId())
      DestroyWindow();
    else
      ::SendMessageA(m_hWnd, WM_SOCKET_END, 0, 0);
  }
  CloseSocket();
}

void CAsyncSocket::SetReconnectDelays(DWORD firstMs, DWORD maxMs) {
  std::lock_guard<std::mutex> guard(m_delayLock);
  m_delay = Backoff(firstMs, maxMs);
}

std::uint32_t CAsyncSocket::GetGeneration() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_generation;
}

void CAsyncSocket::SetStateListener(StateListener listener) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_listener = std::move(listener);
}

void CAsyncSocket::Notify(const std::string& text) {
  StateListener listener;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The copy lets the listener run without m_lock, so a slow one does not hold up TakeReceived
    // or the socket thread.
    listener = m_listener;
  }
  if (listener) listener(text);
}

bool CAsyncSocket::Connect(const char* address, int port, bool ownThread) {
  if (!address) {
    TxtLogBase::Log("ip not validable.\n", 6);
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_address = address;
    m_port = port;
  }
  m_ownThread = ownThread;
  // Set before any attempt starts, because _Connect makes no socket while this is false.
  m_wanted = true;
  m_connectOk = false;
  // Removes a signal left by an earlier attempt, which would otherwise end the wait below at once
  // with an old result.
  m_connectEvent.Reset();
  if (!ownThread) return _Connect(address, port);

  HWND w = m_wnd.load();
  // A socket thread that still has its window is reused: OnConnectRequest reads the address and
  // port stored above, so the message carries none.
  if (m_thread.Running() && w) {
    if (!::PostMessageA(w, WM_SOCKET_CONNECT, 0, 0)) return false;
  } else {
    // The thread may be about to end with its window already gone, and Start refuses while it
    // runs.
    m_thread.Wait();
    m_windowReady.Reset();
    if (!m_thread.Start([this] { SocketThread(); }, THREAD_PRIORITY_NORMAL)) return false;
  }
  switch (CYied::WaitFor(m_connectEvent.GetHandle(), m_connectTimeout.load(), false)) {
    case -1:
      Notify("connect server timeout.\n");
      Close();
      return false;
    // The stop event came first. The socket thread sees the same event and closes the socket
    // itself, so no Close is needed here.
    case 0:
      return false;
    default:
      // The event only says that the attempt is over; this flag, stored before the signal, says
      // how. A failed wait (-3) also arrives here.
      if (m_connectOk.load()) return true;
      Close();
      return false;
  }
}

// The window must be created on this thread, since Windows queues a window's messages for the
// thread that created it. That is why _Connect runs here and not in Connect.
void CAsyncSocket::SocketThread() {
  std::string address;
  int port;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    address = m_address;
    port = m_port;
  }
  bool ok = _Connect(address.c_str(), port);
  // Signalled on failure as well, because EndSocketThread waits for it before it looks at m_wnd.
  m_windowReady.Signal();
  if (!ok) {
    if (m_hWnd) DestroyWindow();
    m_wnd = nullptr;
    // Wakes Connect now instead of leaving it to its time-out.
    SignalConnected(false);
    return;
  }
  TxtLogBase::Log("connect ok,socket thread start route.\n", 4);
  bool running = true;
  while (running) {
    // Input already in the queue counts too, not only what came since the last look.
    DWORD r = ::MsgWaitForMultipleObjectsEx(1, &g_stopEvent, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0) break;  // the process's network stops
    if (r != WAIT_OBJECT_0 + 1) {
      TxtLogBase::Logf(6, "socket thread wait failed: %lu.\n", ::GetLastError());
      break;
    }
    MSG msg;
    // Empties the queue before the next wait. The stop event is therefore looked at between
    // batches of messages, not between single ones.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        running = false;
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  // The loop's exits all pass through here. After WM_SOCKET_END the socket is closed already, and
  // CloseSocket then has nothing left to do.
  m_wanted = false;
  CloseSocket();
  if (m_hWnd) DestroyWindow();
  m_wnd = nullptr;
  TxtLogBase::Log("socket msg queue closed.\n", 4);
}

// Takes the first IPv4 entry of the answer. No service name is passed, as _Connect fills in the
// port itself.
bool CAsyncSocket::Resolve(const char* address, in_addr* out) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (!address || !*address || ::getaddrinfo(address, nullptr, &hints, &found) != 0 || !found) return false;
  bool ok = false;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      *out = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
      ok = true;
      break;
    }
  }
  ::freeaddrinfo(found);
  return ok;
}

bool CAsyncSocket::_Connect(const char* address, int port) {
  {
    std::lock_guard<std::mutex> guard(m_sockLock);
    // An existing socket counts as success and is left alone, so a second call cannot replace a
    // live connection.
    if (m_socket != INVALID_SOCKET) {
      TxtLogBase::Log("CAsyncSocket::_Connect():m_socket not clear.\n", 6);
      return true;
    }
  }
  if (!address) {
    TxtLogBase::Log("ip not validable.\n", 6);
    return false;
  }
  // The window outlives the single connection: a rebuild reuses it, and only the first call
  // creates it.
  if (!m_hWnd) {
    RECT rc = {0, 0, 0, 0};
    if (!Create(nullptr, rc, "aysn window")) {
      TxtLogBase::Logf(6, "CAsyncSocket::_Connect():wnd created failed (%lu).\n", ::GetLastError());
      return false;
    }
    m_wnd = m_hWnd;
  }
  in_addr ip;
  // Looking up a name can block for long, so it is done before m_sockLock is taken; sends, reads
  // and Close need that lock.
  if (!Resolve(address, &ip)) {
    TxtLogBase::Logf(6, "CAsyncSocket::_Connect():host %s not found.\n", address);
    return false;
  }
  // The socket's lock from the check to the store: once Close has cleared
  // m_wanted, no new socket (an orphan link that never logs in) is made.
  std::lock_guard<std::mutex> guard(m_sockLock);
  if (!m_wanted.load()) {
    TxtLogBase::Log("CAsyncSocket::_Connect():connection no longer wanted.\n", 6);
    return false;
  }
  if (m_socket != INVALID_SOCKET) return true;  // made by another thread meanwhile
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    TxtLogBase::Log("CAsyncSocket::_Connect():m_socket created failed.\n", 6);
    return false;
  }
  // Also switches the socket to non-blocking mode. It has to come before connect so that the
  // outcome is reported to the window as FD_CONNECT.
  if (::WSAAsyncSelect(s, m_hWnd, WM_SOCKET_NOTIFY, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) != 0) {
    TxtLogBase::Log("CAsyncSocket::_Connect():socket set failed.\n", 6);
    ::closesocket(s);
    return false;
  }
  sockaddr_in to;
  std::memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<u_short>(port));
  to.sin_addr = ip;
  // WSAEWOULDBLOCK is the usual answer of a non-blocking connect: the attempt is under way. Any
  // other error ends it here.
  if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) {
    TxtLogBase::Log("CAsyncSocket::_Connect():connect failed.\n", 6);
    ::WSAAsyncSelect(s, m_hWnd, 0, 0);
    ::closesocket(s);
    return false;
  }
  // Stored before the lock is released. OnSocketEvent compares under the same lock, so it cannot
  // take an early FD_CONNECT for a stale one.
  m_socket = s;
  // Means only that the connect was started; m_up follows in ConnectionUp.
  m_connected = true;
  return true;
}

bool CAsyncSocket::CloseSocket() {
  std::lock_guard<std::mutex> guard(m_sockLock);
  m_up = false;
  if (m_socket == INVALID_SOCKET) {
    m_connected = false;
    return true;
  }
  SOCKET s = m_socket;
  // Cleared under the lock before the handle is closed, so no other thread can use a handle number
  // that Windows may give to a new socket.
  m_socket = INVALID_SOCKET;
  HWND w = m_wnd.load();
  // Stops new notifications. Those already queued still arrive, and OnSocketEvent drops them
  // because the handle no longer matches.
  if (w) ::WSAAsyncSelect(s, w, 0, 0);
  ::shutdown(s, SD_BOTH);
  bool ok = ::closesocket(s) == 0;
  if (!ok) TxtLogBase::Logf(6, "closesocket failed: %d.\n", ::WSAGetLastError());
  m_connected = false;
  return ok;
}

// A running reconnect timer is not killed here, since this may be any thread; OnTimer finds
// m_wanted false and does nothing.
bool CAsyncSocket::Close() {
  {
    // Under the socket's lock: a connect in progress stores no socket after this.
    std::lock_guard<std::mutex> guard(m_sockLock);
    m_wanted = false;
  }
  return CloseSocket();
}

// True means that a new connect was started, not that it succeeded; the result comes later as a
// notification.
bool CAsyncSocket::ReConnect() {
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Bytes of the broken connection that nobody took are dropped, as the rest of a half-received
    // command will never come.
    m_received.clear();
  }
  if (!CloseSocket()) {
    TxtLogBase::Log("CAsyncSocket::ReConnect error.\n", 6);
    return false;
  }
  TxtLogBase::Log("CAsyncSocket::ReConnect.\n", 6);
  std::string address;
  int port;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    address = m_address;
    port = m_port;
  }
  return _Connect(address.c_str(), port);
}

void CAsyncSocket::ScheduleReconnect() {
  CloseSocket();
  // Without these checks a connection closed on purpose, or by the stop event, would come back.
  if (!m_wanted.load() || IsStopSignalled() || !m_hWnd) return;
  DWORD delay;
  {
    std::lock_guard<std::mutex> guard(m_delayLock);
    // With 1000 and 30000 the delays are 1000, 2000, 4000, 8000, 16000 and then 30000, because
    // 16000 is above half the maximum.
    delay = m_delay.Next();
  }
  // Setting a timer with the same window and id replaces the old one, so two calls in a row leave
  // one pending attempt.
  if (!::SetTimer(m_hWnd, kReconnectTimer, delay, nullptr)) {
    TxtLogBase::Logf(6, "reconnect timer not set: %lu.\n", ::GetLastError());
    return;
  }
  m_timerSet = true;
}

bool CAsyncSocket::ConnectionUp(const std::vector<char>* first) {
  {
    std::lock_guard<std::mutex> guard(m_delayLock);
    m_delay.Reset();
  }
  // Held from before m_up turns true until `first` has gone. A Send on another thread waits here
  // and cannot get ahead of the first packet.
  std::lock_guard<std::mutex> sending(m_sendLock);
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_received.clear();
    // Changed in the same hold of m_lock that empties the buffer, so TakeReceived cannot pair old
    // bytes with the new number.
    ++m_generation;
  }
  m_up = true;
  return !first || SendLocked(first->data(), first->size());
}

void CAsyncSocket::SignalConnected(bool connected) {
  // Stored before the signal, because Connect reads it as soon as it wakes.
  m_connectOk = connected;
  m_connectEvent.Signal();
}

// Only posts, so a sending thread neither runs OnClose nor touches the reconnect timer, which
// belong to the socket thread. Without a window there is nothing to ask.
void CAsyncSocket::RequestDrop(std::uint32_t generation, bool closed) {
  HWND w = m_wnd.load();
  if (w) ::PostMessageA(w, WM_SOCKET_DROP, static_cast<WPARAM>(generation), closed ? 1 : 0);
}

LRESULT CAsyncSocket::OnDropRequest(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  // Several failed sends may each ask for a drop. If generation 3 was rebuilt as 4, a late request
  // for 3 ends here and 4 stays up.
  if (static_cast<std::uint32_t>(wParam) != GetGeneration()) return 0;
  // A connection a timed-out send closed is down already but still to be rebuilt.
  if (!m_up.load() && lParam == 0) return 0;
  TxtLogBase::Log("connection dropped.\n", 6);
  CloseSocket();
  OnClose(0);
  return 0;
}

LRESULT CAsyncSocket::OnConnectRequest(UINT, WPARAM, LPARAM, BOOL&) {
  // An explicit Connect replaces the pending automatic attempt and starts again from the shortest
  // delay.
  if (m_timerSet) {
    ::KillTimer(m_hWnd, kReconnectTimer);
    m_timerSet = false;
  }
  {
    std::lock_guard<std::mutex> guard(m_delayLock);
    m_delay.Reset();
  }
  if (m_up.load()) {
    SignalConnected(true);
    return 0;
  }
  std::string address;
  int port;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    address = m_address;
    port = m_port;
  }
  // Only a failed start is reported here. After a successful one Connect goes on waiting until
  // SignalConnected is called with the outcome.
  if (!_Connect(address.c_str(), port)) SignalConnected(false);
  return 0;
}

LRESULT CAsyncSocket::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  if (wParam != kReconnectTimer) {
    // Leaves a timer that is not ours to the window's further message handling.
    handled = FALSE;
    return 0;
  }
  ::KillTimer(m_hWnd, kReconnectTimer);
  // Windows timers repeat, so this one is killed at its first tick to make it a single attempt.
  m_timerSet = false;
  if (!m_wanted.load() || IsStopSignalled()) return 0;
  // When the attempt cannot even start, no notification will follow, so the next one is scheduled
  // at once with the grown delay.
  if (!ReConnect()) ScheduleReconnect();
  return 0;
}

LRESULT CAsyncSocket::OnEndWindow(UINT, WPARAM, LPARAM, BOOL&) {
  m_wanted = false;
  CloseSocket();
  DestroyWindow();
  m_wnd = nullptr;
  // WM_QUIT ends the loop in SocketThread. When the window lives on the caller's thread it would
  // end the caller's own message loop instead.
  if (m_ownThread) ::PostQuitMessage(0);
  return 0;
}

LRESULT CAsyncSocket::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  ::ValidateRect(m_hWnd, nullptr);
  // The ValidateRect above clears the update region; otherwise Windows would keep producing
  // WM_PAINT and the message loop would not come to rest.
  return 0;
}

LRESULT CAsyncSocket::OnSocketEvent(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  {
    // Notifications of a socket closed meanwhile are stale.
    std::lock_guard<std::mutex> guard(m_sockLock);
    // The lock is released before the handlers below run: ReadOnce and CloseSocket take it again,
    // and a std::mutex must not be locked twice by one thread.
    if (m_socket == INVALID_SOCKET || static_cast<SOCKET>(wParam) != m_socket) return 0;
  }
  int error = WSAGETSELECTERROR(lParam);
  if (error != 0) {
    TxtLogBase::Log("socket event error.\n", 6);
    OnClose(error);
    return 0;
  }
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_CONNECT:
      OnConnect();
      break;
    case FD_READ:
      OnReceive();
      break;
    case FD_WRITE:
      OnSend();
      break;
    case FD_CLOSE:
      TxtLogBase::Log("socket FD_CLOSE signaled.\n", 6);
      // What the peer sent before it closed is still taken.
      while (ReadOnce() > 0) {
      }
      OnClose(0);
      break;
    default:
      break;
  }
  return 0;
}

void CAsyncSocket::OnConnect() { TxtLogBase::Log("socket FD_CONNECT singaled.\n", 4); }

void CAsyncSocket::OnSend() { TxtLogBase::Log("socket FD_WRITE singaled.\n", 4); }

bool CAsyncSocket::OnClose(int) { return true; }

// Returns -2 when nothing is waiting, which is no error. The socket lock is released before m_lock
// is taken, so the two are not nested here.
int CAsyncSocket::ReadOnce() {
  char buf[kReadSize];
  std::memset(buf, 0, sizeof(buf));
  int n;
  {
    std::lock_guard<std::mutex> guard(m_sockLock);
    if (m_socket == INVALID_SOCKET) return -1;
    // One read per FD_READ is enough because Winsock notifies again while data is left. 10000
    // waiting bytes may come as 4096, 4096 and 1808.
    n = ::recv(m_socket, buf, static_cast<int>(sizeof(buf)), 0);
    if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) return -2;
  }
  if (n > 0) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_received.insert(m_received.end(), buf, buf + n);
  }
  return n;
}

bool CAsyncSocket::OnReceive() {
  int n = ReadOnce();
  if (n == -2) return false;  // nothing there after all
  // 0 means the peer closed and -1 that the read failed; both end the connection through OnClose.
  if (n < 1) {
    DWORD error = static_cast<DWORD>(::WSAGetLastError());
    TxtLogBase::Log("recv error:", 6);
    TxtLogBase::Log(GetSystemErrorText(error), 6);
    OnClose(0);
    return false;
  }
  TxtLogBase::Logf(6, "recieved:%dbytes\n", n);
  return true;
}

bool CAsyncSocket::Send(const std::vector<char>& buf) {
  if (buf.empty()) {
    TxtLogBase::Log("buf.size() >0", 6);
    return false;
  }
  return Send(buf.data(), buf.size());
}

bool CAsyncSocket::Send(const void* data, std::size_t length) {
  if (!data || length == 0) {
    TxtLogBase::Log("Send():data buffer is empty.", 6);
    return false;
  }
  bool timedOut = false;
  bool sent;
  {
    // Held for the whole buffer, waits included, so the parts of two commands cannot mix on the
    // wire.
    std::lock_guard<std::mutex> sending(m_sendLock);
    sent = SendLocked(data, length, &timedOut);
  }
  // The owner tells the GM (a tray balloon); told with no lock held.
  if (timedOut) Notify(kSendTimeoutText);
  return sent;
}

bool CAsyncSocket::SendLocked(const void* data, std::size_t length, bool* timedOutOut) {
  if (!data || length == 0) return false;
  if (!m_up.load()) {
    // A rebuild is under way (or the socket was closed): nothing to send on.
    TxtLogBase::Log("socket not connected.\n", 6);
    return false;
  }
  // Cannot change during this send, because ConnectionUp needs m_sendLock to count it up. A drop
  // request made below therefore names the connection that failed.
  std::uint32_t generation = GetGeneration();
  const char* p = static_cast<const char*>(data);
  std::size_t left = length;
  int error = 0;
  bool timedOut = false;
  const DWORD start = ::GetTickCount();
  while (left > 0) {
    int n;
    {
      // Taken for each send call and released during the waits, so reads and Close can go on while
      // the peer is slow.
      std::lock_guard<std::mutex> guard(m_sockLock);
      if (m_socket == INVALID_SOCKET || !m_up.load()) {
        error = WSAENOTCONN;
        break;
      }
      // send takes an int length and may accept less than offered. If it takes 8192 of 10000
      // bytes, the next round offers the remaining 1808.
      n = ::send(m_socket, p, static_cast<int>(std::min<std::size_t>(left, INT_MAX)), 0);
      error = n < 0 ? ::WSAGetLastError() : 0;
    }
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (error == WSAEINTR || error == WSAEWOULDBLOCK)) {
      // The send buffer is full: try again shortly, for at most the send
      // time-out in all, unless the process stops.
      if (::GetTickCount() - start >= m_sendTimeout.load()) {
        timedOut = true;
        break;
      }
      // Waits 1 ms on the stop event alone. A stop leaves the loop with timedOut still false, so
      // the listener is not told of a time-out.
      if (CYied::WaitFor(nullptr, 1) == 0) break;
      continue;
    }
    break;
  }
  if (left == 0) {
    TxtLogBase::Log("buffer sent ok.\n", 6);
    return true;
  }
  TxtLogBase::Log("send not enough.\n", 6);
  TxtLogBase::Log(GetSystemErrorText(static_cast<DWORD>(error)), 6);
  if (timedOut) {
    // The peer reads nothing: the connection goes now, so that the sends
    // queued behind this one fail at once, and is rebuilt as after a break.
    TxtLogBase::Logf(6, "send timed out after %lu ms.\n", static_cast<unsigned long>(m_sendTimeout.load()));
    CloseSocket();
    // The flag is needed because CloseSocket has just cleared m_up, and OnDropRequest ignores a
    // connection that is down unless it is set.
    RequestDrop(generation, true);
    if (timedOutOut) *timedOutOut = true;
    return false;
  }
  // Part of a frame may already be on the wire, and anything sent after it would be read as its
  // body. The connection is given up rather than used again.
  RequestDrop(generation);
  return false;
}

std::vector<char> CAsyncSocket::TakeReceived(std::uint32_t* generation) {
  std::vector<char> out;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The swap hands over all bytes without copying and leaves the buffer empty; the result is empty
  // when nothing has arrived.
  out.swap(m_received);
  if (generation) *generation = m_generation;
  return out;
}

}  // namespace DSckt
