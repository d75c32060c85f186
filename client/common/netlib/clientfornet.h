// The command layer of the client's network library: one NetClient per
// connection of a game to the relay server (client id 1 commands, 2 chat).
//
// Wire frame, both directions: a 32-bit little-endian body length, then the
// body, one command (header Cmd::t_NullCmd first). No flags, no compression.
// The first packet of every connection, a rebuilt one too, is the null command.
//
// Threads of one NetClient:
// - socket thread (normal priority): the socket's notifications, the first
//   packet, and the rebuilding of a broken connection after a growing delay;
// - receive thread (below normal): cuts the byte stream into commands, echoes
//   every command whose para is 0 (the keep-alive) and queues the others in
//   batches of up to 501;
// - dispatch thread (above normal): hands each queued command, with its
//   length, to the response objects and the handler of its key, and calls the
//   reconnect handler when the connection was rebuilt.
// Connect, Close, the setters and the destructor run on the owner's thread
// (the user-interface thread); SendCmd and SendRaw on any thread. Close sets
// the process-wide stop event: every network thread of the process ends.
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "GmNetClient.h"
#include "dsockclass.h"

// The largest command the protocol carries (the relay server's receive limit).
const std::size_t kMaxCmdLength = 65532;
// Commands per batch handed from the receive to the dispatch thread.
const std::size_t kMaxBatch = 501;

// The socket of a NetClient: sends the first packet on every connection,
// counts every read on the receive semaphore and rebuilds a broken connection.
class Farm : public DSckt::CAsyncSocket {
 public:
  Farm();
  ~Farm() override;

  // Where to connect and what to send first on each connection.
  void SetTarget(const std::string& address, int port, std::vector<char> firstPacket);
  // Opens its handle of the receive semaphore and connects in own-thread
  // mode, waiting up to the connect time-out. False on failure or time-out.
  bool Connect();
  const std::string& GetName() const { return m_name; }

 protected:
  void OnConnect() override;
  bool OnReceive() override;
  bool OnClose(int error) override;

 private:
  CYied::Semaphore m_recvSem;
  std::string m_address;
  int m_port = 0;
  std::vector<char> m_firstPacket;
  std::string m_name;
};

// The received bytes not yet cut into commands (receive thread only).
struct StreamBuffer {
  std::vector<char> bytes;
  std::size_t pos = 0;  // bytes before pos are cut already

  std::size_t Size() const { return bytes.size() - pos; }
  const char* Data() const { return bytes.data() + pos; }
  void Append(const std::vector<char>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
  void Clear() {
    bytes.clear();
    pos = 0;
  }
  // Drops the bytes already cut.
  void Compact() {
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
    pos = 0;
  }
};

// One batch of received commands; `reconnected` when the connection was
// rebuilt before them.
struct CmdBatch {
  bool reconnected = false;
  std::vector<CmdPtr> cmds;
};

// The receive side of a NetClient: its socket, the receive thread and the
// command queue.
class NetCompany {
 public:
  enum class Cut {
    kNoCommand,  // the next frame is not complete yet
    kCommand,    // `cmd` holds the next command
    kDiscarded,  // a frame with a body shorter than a command header, dropped
    kTooLong,    // a length above kMaxCmdLength: the stream is out of step
  };
  enum class PassEnd {
    kNeedMore,   // every complete frame was cut
    kBatchFull,  // kMaxBatch commands cut; more may wait
    kTooLong,
    kStopped,    // the stop event is set
  };

  NetCompany();
  NetCompany(const NetCompany&) = delete;
  NetCompany& operator=(const NetCompany&) = delete;
  // Waits for the receive thread (ended by the stop event).
  ~NetCompany();

  // Output: the 4-byte length and the body. False for an empty body.
  static bool Mash(std::vector<char>& out, const void* body, std::size_t length);
  // Cuts the next frame from the stream (only looked at when more than 5
  // bytes are buffered).
  static Cut Unmash(StreamBuffer& stream, CmdPtr& cmd);
  // One pass of the receive thread over the stream: cuts commands into
  // `batch` until none is complete or the batch is full; each command whose
  // para is 0 goes to `echo` instead.
  static PassEnd CutBatch(StreamBuffer& stream, std::vector<CmdPtr>& batch,
                          const std::function<void(const CmdPtr&)>& echo);

  // Creates the semaphores, connects (first packet: the framed null command)
  // and starts the receive thread. False on failure.
  bool Connect(const std::string& address, int port);
  // Frames and sends; true when every byte went. The frame's heap copy is
  // wiped before it is freed.
  bool Send(const void* data, std::size_t length);
  // Tests: called with each sent frame's copy just before it is freed.
  using FreedFrameHook = void (*)(const char* bytes, std::size_t length);
  static void SetFreedFrameHook(FreedFrameHook hook);
  // Waits for a batch; every batch queued so far, or none at the stop event.
  std::vector<CmdBatch> TakeQueue();
  // Once the stop event is set: waits for the receive and socket threads.
  bool WaitForThreads(DWORD timeoutMs);

  Farm& GetSocket() { return m_farm; }
  const std::string& GetName() const { return m_name; }
  // Keep-alive commands answered so far.
  unsigned GetEchoCount() const { return m_echoes.load(); }

 private:
  void Run();

  std::mutex m_lock;
  CYied::Semaphore m_recvSem;
  CYied::Semaphore m_queueSem;
  std::string m_name;
  Farm m_farm;
  StreamBuffer m_stream;  // receive thread only
  std::vector<CmdBatch> m_queue GUARDED_BY(m_lock);
  std::atomic<unsigned> m_echoes{0};
  NetThread m_thread;
};

class NetClient : public CGmNetClient {
 public:
  explicit NetClient(int gameId);
  // Closes (setting the stop event) and waits for its threads.
  ~NetClient() override;

  // Connects and starts the receive and dispatch threads; true on success.
  bool Connect(const std::string& address, unsigned short port) override;
  // Clears the handlers and sets the process-wide stop event.
  void Close() override;
  // After Close: waits until this client's dispatch, receive and socket
  // threads have ended (handling messages sent to the caller's windows
  // meanwhile). False before Close or on time-out.
  bool WaitForThreads(DWORD timeoutMs = INFINITE);
  using CGmNetClient::SendCmd;
  // One command, framed; false for an empty or over-long command, a
  // connection being rebuilt, or a peer that took no byte for the send
  // time-out (the connection is then dropped and rebuilt).
  bool SendCmd(const void* bytes, std::size_t length) override;
  // Bytes the caller framed, unchanged.
  bool SendRaw(const void* bytes, std::size_t length) override;
  // Receives "connect server timeout.\n" when a connect times out.
  void SetStateListener(StateListener listener) override;

  // Called on the dispatch thread after a broken connection was rebuilt (its
  // null command sent), before any command of the new connection. The relay
  // server ignores everything but the login on a new connection, so the
  // owner logs in again here and restores its subscriptions once the login
  // is accepted.
  void SetReconnectHandler(std::function<void()> handler);

  // Time-outs; tests shorten them. Connect waits up to `ms` (30000).
  void SetConnectTimeout(DWORD ms) { m_company.GetSocket().SetConnectTimeout(ms); }
  // A broken connection is rebuilt after `firstMs` (1000), doubling after
  // each failed attempt up to `maxMs` (30000).
  void SetReconnectDelays(DWORD firstMs, DWORD maxMs) { m_company.GetSocket().SetReconnectDelays(firstMs, maxMs); }

  // A send waits at most `ms` (CAsyncSocket::kSendTimeoutMs) for a peer that
  // reads nothing; then it fails, the connection is dropped and rebuilt and
  // the state listener gets "send timed out, reconnecting.\n". Tests shorten it.
  void SetSendTimeout(DWORD ms) { m_company.GetSocket().SetSendTimeout(ms); }

  // Tests: drops the current connection as if it had broken (it is rebuilt).
  void DropConnectionForTesting() { m_company.GetSocket().RequestDrop(m_company.GetSocket().GetGeneration()); }

  // Tests: every command SendCmd would send goes to `tap` instead (its result
  // is SendCmd's); an empty tap restores the connection. Any thread.
  void SetSendTapForTesting(std::function<bool(const void*, std::size_t)> tap);

  // The connection is up (false while it is being rebuilt).
  bool IsConnected() { return m_company.GetSocket().IsUp(); }
  // Keep-alive commands of the server answered so far.
  unsigned GetKeepAliveEchoes() const { return m_company.GetEchoCount(); }

 private:
  void Run();

  NetCompany m_company;
  NetThread m_dispatch;
  std::mutex m_hookLock;
  std::function<void()> m_onReconnected GUARDED_BY(m_hookLock);
  std::function<bool(const void*, std::size_t)> m_sendTap GUARDED_BY(m_hookLock);
};
