// A scripted relay peer for the client's network tests: a loopback listener
// and its accepted links, plain Winsock with blocking sockets and bounded
// waits, driven by the test thread. Frames are a 4-byte little-endian length
// and the command's bytes.
//
// Threads: each object on one test thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// A frame holding `length` bytes of `body`.
std::string Frame(const void* body, std::size_t length);

// Gives the process its first window, as the client has one before it
// connects (under Wine the first window of a process may wait seconds for
// the desktop).
void OpenFirstWindow();

// Polls `done` every 5 ms; false when `ms` passed first.
bool WaitUntil(const std::function<bool()>& done, DWORD ms);

// One accepted connection.
class PeerLink {
 public:
  explicit PeerLink(SOCKET s) : m_s(s) {}
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;
  ~PeerLink() { Close(); }

  void Close();
  bool Send(const std::string& bytes);
  // Exactly n bytes, or what came before the time-out or the close.
  std::string Recv(std::size_t n, DWORD ms = 3000);
  // One frame's body; "" on time-out or close.
  std::string RecvFrame(DWORD ms = 5000);
  // The next frame of (cmd, para), skipping others; "" on time-out or close.
  std::string RecvCmd(BYTE cmd, BYTE para, DWORD ms = 5000);
  // True when the client closed the connection. What it sent before is read
  // first, however long that takes, up to kDrainLimit bytes (false beyond);
  // `ms` bounds each wait for the next bytes or the close.
  bool ClosedByClient(DWORD ms);
  static const std::size_t kDrainLimit = 256u << 20;

 private:
  bool Readable(DWORD ms);

  SOCKET m_s;  // owned
};

// A listener on a free loopback port.
class Peer {
 public:
  // Bound only: connections to the port are refused until Listen.
  Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer();

  unsigned short Port() const { return m_port; }
  bool Listen();
  // The next connection; null when none came within `ms`.
  std::unique_ptr<PeerLink> Accept(DWORD ms = 3000);

 private:
  SOCKET m_listen;  // owned
  unsigned short m_port = 0;
};
