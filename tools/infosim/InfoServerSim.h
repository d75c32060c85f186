// A stand-in for the game's information servers in tests: listens on one or
// more ports, speaks the framework framing (compressing bodies over 256
// bytes), keeps the accepting side's keep-alive, records every command it
// receives, answers the requests the relay forwards, and injects commands.
//
// Threads: one I/O thread of its own polls the sockets. Every public method
// may be called from any thread; sends only queue and wake the I/O thread.
// Callbacks (listener, responder, event sink) run on the I/O thread with no
// lock held and may call the simulator back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameCodec.h"
#include "PeerSocket.h"
#include "Recorder.h"
#include "WireCommands.h"

namespace sim {

class InfoServerSim {
 public:
  struct Options {
    std::string bindAddress = "127.0.0.1";
    std::vector<std::uint16_t> ports{0};  // 0: any free port
    bool compress = true;                 // bodies over 256 bytes go compressed
    // The accepting side's keep-alive (0, 0): sent once the link's first
    // command has arrived (this is also the link's first answer), then every
    // interval while the previous one was echoed.
    bool sendKeepAlive = true;
    Millis keepAliveInterval{300000};
    bool closeOnMissedKeepAlive = true;  // an unanswered keep-alive closes the link
    bool echoClientKeepAlive = true;     // (0, 1) is sent back unchanged
    bool autoAnswer = true;              // answer forwarded requests (wire::gameAnswers)
    std::size_t maxQueuedBytes = 64u << 20;  // per link; beyond it the link is closed
    std::size_t recordLimit = 200000;
  };

  struct ConnInfo {
    std::uint64_t id = 0;
    std::uint16_t port = 0;  // listening port that accepted it
    std::string peer;        // "a.b.c.d:port"
    bool established = false;     // its first command arrived
    bool chatRequested = false;   // it sent 128/16
    std::uint64_t keepAlivesSent = 0;
    std::uint64_t keepAlivesAnswered = 0;
    std::size_t queuedBytes = 0;
  };

  // Answers to one received command, sent back on its link.
  using Responder = std::function<std::vector<Bytes>(const Received&)>;
  using Listener = std::function<void(const Received&)>;
  using EventSink = std::function<void(const std::string&)>;

  InfoServerSim();
  explicit InfoServerSim(Options o);
  ~InfoServerSim();
  InfoServerSim(const InfoServerSim&) = delete;
  InfoServerSim& operator=(const InfoServerSim&) = delete;

  // Binds every port and starts the I/O thread; false with `err` when a port
  // cannot be bound (nothing keeps running then).
  bool start(std::string* err = nullptr);
  // Closes every link and listener and joins the I/O thread. Idempotent.
  // From a callback it only asks the I/O thread to end; the owner's next
  // stop() (or the destructor) joins it.
  void stop();
  bool running() const { return running_.load(); }

  std::vector<std::uint16_t> ports() const;  // bound ports, in the order of Options::ports
  std::uint16_t port(std::size_t i = 0) const;

  std::vector<ConnInfo> connections() const;
  std::size_t connectionCount() const;
  std::uint64_t acceptedTotal() const;
  bool waitForConnections(std::size_t n, Millis timeout) const;  // at least n open
  bool waitForAccepted(std::uint64_t n, Millis timeout) const;   // at least n accepted in all
  bool waitForNoConnections(Millis timeout) const;

  // Everything received, keep-alives included.
  Recorder& recorder() { return recorder_; }
  bool waitForCount(int cmd, int para, std::size_t n, Millis timeout) const {
    return recorder_.waitForCount(cmd, para, n, timeout);
  }
  std::vector<std::string> errors() const;

  // Injection. The counts are the links the command was queued on.
  std::size_t send(const Bytes& command);                     // every open link
  bool sendTo(std::uint64_t conn, const Bytes& command);
  std::size_t sendToPort(std::uint16_t port, const Bytes& command);
  std::size_t sendRaw(const Bytes& bytes);                    // unframed bytes, every link
  bool sendRawTo(std::uint64_t conn, const Bytes& bytes);
  std::size_t injectChat(const wire::ChatLine& line);         // links that asked for chat
  std::size_t injectReport(const wire::ReportLine& r);
  std::size_t injectBlogReport(const wire::BlogReport& b);
  std::size_t injectGmCommandLog(const wire::GmCommandLog& l);
  std::size_t injectServerList(const std::vector<wire::ServerRecord>& servers);  // one 2/14 each

  // Answers: null responder = wire::gameAnswers.
  void setResponder(Responder r);
  void setAutoAnswer(bool on);
  // false: the simulator hangs as far as keep-alives go, (0, 1) is no
  // longer sent back.
  void setEchoKeepAlive(bool on);
  void setListener(Listener l);
  void setEventSink(EventSink s);

  // Link failure: closes the links and stops listening, so connections are
  // refused, on every port or one; restore listens again on the same ports.
  void drop();
  bool restore(std::string* err = nullptr);
  void dropPort(std::uint16_t port);
  bool restorePort(std::uint16_t port, std::string* err = nullptr);
  // Closes the links but keeps listening.
  void closeConnections();

 private:
  struct Conn;
  struct Listen {
    std::uint16_t port = 0;
    Fd fd;
  };
  struct Delivery {
    std::uint64_t conn;
    Received r;
  };

  void loop();
  void acceptAll(Listen& l, std::vector<std::string>& events);
  void readConn(Conn& c, Clock::time_point now, std::vector<Delivery>& out, std::vector<std::string>& events);
  void writeConn(Conn& c, std::vector<std::string>& events);
  void keepAlives(Clock::time_point now, std::vector<std::string>& events);
  bool queueLocked(Conn& c, const Bytes& packet);
  bool queueCommandLocked(Conn& c, const Bytes& command);
  void closeLocked(Conn& c, const std::string& why, std::vector<std::string>& events);
  void reapLocked();
  // Waits until the I/O thread has come out of the poll it may be in, which
  // holds the sockets closed meanwhile open in the kernel.
  void syncWithLoop(std::unique_lock<std::mutex>& lk);
  std::size_t openCountLocked() const;
  void deliver(std::vector<Delivery>& ds);
  void emit(std::vector<std::string>& events);
  std::size_t sendIf(const Bytes& command, const std::function<bool(const Conn&)>& pred);

  const Options opt_;
  Recorder recorder_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  Waker waker_;
  std::thread thread_;
  std::atomic<std::thread::id> loopId_{};

  mutable std::mutex mu_;
  mutable std::condition_variable connCv_;
  std::vector<Listen> listens_;
  std::map<std::uint64_t, std::unique_ptr<Conn>> conns_;
  std::uint64_t nextId_ = 1;
  std::uint64_t accepted_ = 0;
  std::uint64_t passes_ = 0;  // poll passes of the I/O thread
  std::vector<std::string> errors_;
  bool autoAnswer_;
  bool echoKeepAlive_;
  Responder responder_;
  Listener listener_;
  EventSink sink_;
};

}  // namespace sim
