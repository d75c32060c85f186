/*
 * Plays the server end of a loopback TCP connection: it accepts the client's connections, then
 * sends and reads raw bytes or length-prefixed frames on them. A Peer binds its port when
 * constructed, Listen opens that port, and Accept hands each connection to a PeerLink that owns
 * the socket. RecvCmd builds on RecvFrame and that on Recv, so a time-out and a close look alike
 * to the caller: less data than asked for, or none.
 */
#include "testpeer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

std::string Frame(const void* body, std::size_t length) {
  std::string out(4, '\0');
  std::uint32_t n = static_cast<std::uint32_t>(length);
  // Low byte first, whatever the host's order: a length of 300 (0x12C) becomes the bytes 2C 01 00
  // 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + std::string(static_cast<const char*>(body), length);
}

void OpenFirstWindow() {
  HWND w = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (w) ::DestroyWindow(w);
}

bool WaitUntil(const std::function<bool()>& done, DWORD ms) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    // The unsigned difference stays right when the tick count wraps to 0. `done` is tested before
    // the clock, so it runs at least once even with `ms` 0.
    if (::GetTickCount() - start > ms) return false;
    ::Sleep(5);
  }
  return true;
}

void PeerLink::Close() {
  if (m_s != INVALID_SOCKET) ::closesocket(m_s);
  // Makes a second Close do nothing, such as the destructor's after an explicit one.
  m_s = INVALID_SOCKET;
}

bool PeerLink::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    int n = ::send(m_s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string PeerLink::Recv(std::size_t n, DWORD ms) {
  std::string out;
  DWORD start = ::GetTickCount();
  while (out.size() < n) {
    DWORD spent = ::GetTickCount() - start;
    // `ms` covers the whole call: of 3000 with 1000 spent, the next wait is at most 2000. Testing
    // `spent` first keeps the subtraction from wrapping.
    if (spent >= ms || !Readable(ms - spent)) break;
    char buf[8192];
    // Asks for no more than is missing, so bytes of the following frame stay in the socket for the
    // next call.
    int want = static_cast<int>(std::min<std::size_t>(sizeof(buf), n - out.size()));
    int got = ::recv(m_s, buf, want, 0);
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

std::string PeerLink::RecvFrame(DWORD ms) {
  std::string head = Recv(4, ms);
  if (head.size() != 4) return std::string();
  std::uint32_t n;
  std::memcpy(&n, head.data(), 4);
  return Recv(n, ms);
}

std::string PeerLink::RecvCmd(BYTE cmd, BYTE para, DWORD ms) {
  DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < ms) {
    std::string body = RecvFrame(ms);
    if (body.empty()) return body;
    // The casts matter for values from 0x80 up, which a signed char would hold as negative
    // numbers.
    if (body.size() >= 2 && BYTE(body[0]) == cmd && BYTE(body[1]) == para) return body;
  }
  return std::string();
}

bool PeerLink::ClosedByClient(DWORD ms) {
  // Large reads: a full loopback buffer is megabytes, and each read under
  // Wine is slow on a loaded machine.
  std::vector<char> buf(256 * 1024);
  std::size_t drained = 0;
  DWORD lastByte = ::GetTickCount();
  for (;;) {
    DWORD idle = ::GetTickCount() - lastByte;
    if (idle >= ms || !Readable(ms - idle)) return false;
    int got = ::recv(m_s, buf.data(), static_cast<int>(buf.size()), 0);
    // 0 is an orderly close and a negative result an error such as a reset; both count as closed.
    if (got <= 0) return true;
    drained += static_cast<std::size_t>(got);
    if (drained > kDrainLimit) return false;  // the client keeps sending
    lastByte = ::GetTickCount();
  }
}

bool PeerLink::Readable(DWORD ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(m_s, &set);
  timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  // A closed connection is readable too, so the recv that follows returns at once and reports the
  // close.
  return ::select(0, &set, nullptr, nullptr, &tv) == 1;
}

Peer::Peer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname reads back which.
  a.sin_port = 0;
  ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  int len = sizeof(a);
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
  m_port = ntohs(a.sin_port);
}

Peer::~Peer() { ::closesocket(m_listen); }

bool Peer::Listen() { return ::listen(m_listen, 8) == 0; }

std::unique_ptr<PeerLink> Peer::Accept(DWORD ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(m_listen, &set);
  timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  if (::select(0, &set, nullptr, nullptr, &tv) != 1) return nullptr;
  SOCKET s = ::accept(m_listen, nullptr, nullptr);
  if (s == INVALID_SOCKET) return nullptr;
  return std::unique_ptr<PeerLink>(new PeerLink(s));
}
