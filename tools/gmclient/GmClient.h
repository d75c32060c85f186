// A scripted GM client for tests: one connection to the relay server's GM
// port with the client framing (32-bit little-endian length, never
// compressed), the null command first, the login, the echo of every command
// whose para is 0, and a record of everything received.
//
// Threads: a receive thread of its own reads, echoes and records. Every
// public method may be called from any thread; sends block the caller until
// the kernel took the bytes (at most 5 s). The listener runs on the receive
// thread with no lock held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "FrameCodec.h"
#include "PeerSocket.h"
#include "Recorder.h"
#include "WireCommands.h"

namespace sim {

class GmClient {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 9904;
    std::string bindAddress;            // local address to bind first, e.g. "127.0.0.2"
    Millis connectTimeout{5000};
    bool sendNullFirst = true;          // (0, 0) as the first packet
    bool echoPara0 = true;              // send back every command whose para is 0
    std::size_t maxFrame = 65536;       // a longer length word closes the link
    int receiveBufferBytes = 0;         // SO_RCVBUF when above 0; a few KiB make the link slow
    std::size_t recordLimit = 200000;
  };

  struct LoginResult {
    bool answered = false;  // 129/102 arrived in time
    std::uint8_t ret = 0;   // 1 success, 0 password, 2 no GM, 3 duplicate
    std::uint32_t uid = 0;
    std::string gmName;
    std::string privlist;
    bool gotServerTime = false;  // 129/112 followed
    std::uint32_t serverTime = 0;
  };

  using Listener = std::function<void(const Received&)>;

  GmClient();
  explicit GmClient(Options o);
  ~GmClient();
  GmClient(const GmClient&) = delete;
  GmClient& operator=(const GmClient&) = delete;

  // Connects (binding the local address first when set), sends the null
  // command when so configured and starts the receive thread.
  bool connect(std::string* err = nullptr);
  // Closes the connection and joins the receive thread. Idempotent. A later
  // connect() opens a new connection; the record is kept.
  void close();
  bool connected() const;                  // open and not ended by the peer
  bool waitClosed(Millis timeout) const;   // the peer closed, or a read failed
  std::string closeReason() const;
  std::string localAddress() const;        // "a.b.c.d:port"

  bool send(const Bytes& command);         // framed
  bool sendRaw(const Bytes& bytes);        // as they are
  bool sendLogin(const std::string& user, const std::string& password, std::uint16_t gameType);
  // Sends the login and waits for 129/102 (and 129/112 after a success).
  LoginResult login(const std::string& user, const std::string& password, std::uint16_t gameType,
                    Millis timeout = Millis(5000));

  // Stops (true) or resumes taking bytes off the socket, so that the relay's
  // queue for this client grows. While paused a reset or shut-down link still
  // ends the client ("closed by peer while paused"); a close that waits behind
  // unread data shows once reading resumes.
  void pauseReading(bool paused);

  Recorder& recorder() { return recorder_; }
  std::optional<Received> waitFor(int cmd, int para, Millis timeout) { return recorder_.take(cmd, para, timeout); }
  bool waitForCount(int cmd, int para, std::size_t n, Millis timeout) const {
    return recorder_.waitForCount(cmd, para, n, timeout);
  }
  std::uint64_t echoed() const { return echoed_.load(); }
  std::uint64_t bytesReceived() const { return bytesIn_.load(); }

  void setListener(Listener l);

 private:
  void run();
  bool sendBytes(const Bytes& b);
  void ended(const std::string& why);

  const Options opt_;
  Recorder recorder_;
  Fd fd_;
  Waker waker_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> paused_{false};
  std::atomic<std::uint64_t> echoed_{0};
  std::atomic<std::uint64_t> bytesIn_{0};
  std::mutex sendMu_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool open_ = false;
  std::string closeWhy_;
  std::string local_;
  Listener listener_;
};

}  // namespace sim
