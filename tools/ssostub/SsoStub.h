// A stand-in for the operator's single-sign-on web service, for tests and the
// demo. It serves the one operation the relay server calls,
// ValidateAdOnlyByPasswd (SOAP 1.1, RPC/encoded, types in "urn:wsdl_passport"),
// over plain HTTP on 127.0.0.1, and answers as its mode says: by its user
// table, always true, always false, without a return element, with a SOAP
// fault, with a bare HTTP 500, not at all, one byte at a time, with the
// answer as a multi-reference, or with an oversized answer.
//
// The request is read and written without any SOAP library, so that tests of
// the relay's client see the contract as another implementation writes it.
//
// Threads: an accept thread of its own and one thread per connection. Every
// public method may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PeerSocket.h"

namespace sim {

class SsoStub {
 public:
  enum class Mode {
    Check,     // true when the user name and password are in the table
    True,      // return_flag true for everyone
    False,     // return_flag false for everyone
    NoReturn,  // a response element without its return element
    Fault,     // HTTP 500 with a SOAP fault
    Http500,   // HTTP 500 with an HTML page
    Silent,    // reads the request and never answers
    Trickle,   // a true answer, one byte every trickleMs
    MultiRef,  // a true answer whose return is a multi-reference (href/id)
    Huge,      // a true answer with a remark of 256 KiB
  };

  struct Request {
    std::string path;        // of the request line
    std::string soapAction;  // the SOAPAction header without its quotes
    std::string operation;   // local name of the body's first element
    std::string userName;    // user_name, entities decoded
    std::string passwd;      // passwd, entities decoded
    std::string body;
  };

  explicit SsoStub(Mode mode = Mode::Check);
  ~SsoStub();
  SsoStub(const SsoStub&) = delete;
  SsoStub& operator=(const SsoStub&) = delete;

  // Listens on 127.0.0.1:port (0: any free port) and starts accepting.
  bool start(std::uint16_t port = 0, std::string* err = nullptr);
  // Closes the listener and every open connection, joins the threads.
  void stop();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>/passport"
  std::string endpoint() const;

  void setMode(Mode mode) { mode_ = mode; }
  Mode mode() const { return mode_; }
  void setTrickleMs(int ms) { trickleMs_ = ms; }
  void addUser(const std::string& name, const std::string& passwd);
  // Called on the connection's thread for every complete request, with no
  // lock held.
  void setListener(std::function<void(const Request&)> listener);

  // Requests read completely so far, and the last of them.
  std::size_t requestCount() const;
  Request lastRequest() const;
  // Connections accepted so far (also those that sent nothing).
  std::size_t connectionCount() const { return connections_.load(); }

  static bool parseMode(const std::string& text, Mode& mode);
  static const char* modeName(Mode mode);

  // Pure helpers, public for the tests of the stub itself.
  static bool parseRequest(const std::string& head, const std::string& body, Request& out);
  static std::string response(Mode mode, bool flag);

 private:
  void acceptLoop();
  void serve(int fd);
  bool waitReadable(int fd, int ms);

  std::atomic<Mode> mode_;
  std::atomic<int> trickleMs_{100};
  Fd listen_;
  Waker waker_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mu_;  // guards workers_, users_, requests_, last_, listener_
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
  std::map<std::string, std::string> users_;
  std::size_t requests_ = 0;
  Request last_;
  std::function<void(const Request&)> listener_;
  std::atomic<std::size_t> connections_{0};
};

}  // namespace sim
