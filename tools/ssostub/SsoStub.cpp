/*
 * Runs a small HTTP server on the loopback address that answers a SOAP password check in a manner
 * chosen by the mode. One thread accepts connections and starts a worker for each; the worker
 * reads one request, records it, calls the listener, replies and closes. mu_ guards the users, the
 * recorded request, the listener and the worker list. stop() sets stopping_ and then wakes the
 * polls, and every wait looks at stopping_ when it returns. Whether a password is right is decided
 * from the users added beforehand, though several modes override the result.
 */
#include "SsoStub.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>

namespace sim {

namespace {

const char kEnvelopeOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:ns1=\"urn:wsdl_passport\""
    " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body>";
const char kEnvelopeClose[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";

// A non-empty remark replaces the default "ok" or "refused"; Mode::Huge uses this to inflate the
// reply.
std::string returnFields(bool flag, const std::string& remark = "") {
  return std::string("<return_flag xsi:type=\"xsd:boolean\">") + (flag ? "true" : "false") +
         "</return_flag><return_remark xsi:type=\"xsd:string\">" +
         (!remark.empty() ? remark : flag ? "ok" : "refused") + "</return_remark>";
}

// One pass from left to right, so decoded text is not decoded again: "&amp;lt;" gives "&lt;", not
// "<". An ampersand that starts none of the five entities is copied as it is, numeric references
// included.
std::string decodeEntities(const std::string& s) {
  static const std::pair<const char*, char> table[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    if (s[i] == '&') {
      for (const auto& e : table) {
        const std::size_t n = std::strlen(e.first);
        if (s.compare(i, n, e.first) == 0) {
          out += e.second;
          i += n;
          done = true;
          break;
        }
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

// Text of the first element of that local name, any prefix; "" when absent
// or empty.
std::string elementText(const std::string& body, const std::string& local) {
  // The optional prefix and attributes let <ns1:user_name
  // xsi:type="xsd:string">bob</ns1:user_name> yield "bob". After the name only white space or ">"
  // may follow, so "passwd" does not match an element called "passwd2". The name goes into the
  // pattern unescaped, so it has to be free of regex characters.
  const std::regex re("<(?:[A-Za-z0-9_.-]+:)?" + local + "(?:\\s[^>]*)?>([^<]*)<");
  std::smatch m;
  if (std::regex_search(body, m, re)) return decodeEntities(m[1].str());
  return std::string();
}

std::string header(const std::string& head, const std::string& name) {
  // The leading line break ties the name to the start of a line and keeps the request line out of
  // the search. Case is ignored, as HTTP header names require.
  const std::regex re("\\r\\n" + name + "[ \\t]*:[ \\t]*([^\\r\\n]*)", std::regex::icase);
  std::smatch m;
  if (std::regex_search(head, m, re)) return m[1].str();
  return std::string();
}

bool sendAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return instead of a SIGPIPE, which by default would end the
    // process.
    const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

std::string httpReply(const char* status, const char* type, const std::string& body) {
  return std::string("HTTP/1.1 ") + status + "\r\nServer: ssostub\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

SsoStub::SsoStub(Mode mode) : mode_(mode) {}

SsoStub::~SsoStub() { stop(); }

// Calling it again while listening returns true and keeps the current port, whatever port is
// passed.
bool SsoStub::start(std::uint16_t port, std::string* err) {
  if (listen_.valid()) return true;
  if (!waker_.valid()) {
    if (err) *err = "eventfd failed";
    return false;
  }
  listen_ = listenTcp("127.0.0.1", port, err);
  if (!listen_.valid()) return false;
  port_ = localPort(listen_.get());
  // Cleared before the thread exists, because acceptLoop returns as soon as it sees the flag set.
  stopping_ = false;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

// Joins the workers, and listeners run on those, so a listener must not call this: the thread
// would be joining itself.
void SsoStub::stop() {
  stopping_ = true;
  waker_.wake();
  // The accept thread ends first, so that no worker can be added once the list has been taken.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // The list is moved out so that the joins happen without mu_. A worker still needs mu_ to
    // record its request, and joining it under the lock would deadlock.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
  listen_.reset();
}

std::string SsoStub::endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/passport"; }

// Takes effect for requests recorded after the change; a worker that has already copied the old
// listener still calls that one.
void SsoStub::setListener(std::function<void(const Request&)> listener) {
  std::lock_guard<std::mutex> lk(mu_);
  listener_ = std::move(listener);
}

void SsoStub::addUser(const std::string& name, const std::string& passwd) {
  std::lock_guard<std::mutex> lk(mu_);
  users_[name] = passwd;
}

std::size_t SsoStub::requestCount() const {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

// Returns a copy made under the lock, since a worker may overwrite last_ at any moment.
SsoStub::Request SsoStub::lastRequest() const {
  std::lock_guard<std::mutex> lk(mu_);
  return last_;
}

// Leaves mode unchanged when the text matches no name. A new mode needs an entry in this table as
// well as in modeName, or it cannot be selected by text.
bool SsoStub::parseMode(const std::string& text, Mode& mode) {
  static const Mode all[] = {Mode::Check,  Mode::True,    Mode::False,    Mode::NoReturn, Mode::Fault,
                             Mode::Http500, Mode::Silent, Mode::Trickle, Mode::MultiRef, Mode::Huge};
  for (Mode m : all)
    if (text == modeName(m)) {
      mode = m;
      return true;
    }
  return false;
}

const char* SsoStub::modeName(Mode mode) {
  switch (mode) {
    case Mode::Check: return "check";
    case Mode::True: return "true";
    case Mode::False: return "false";
    case Mode::NoReturn: return "noreturn";
    case Mode::Fault: return "fault";
    case Mode::Http500: return "http500";
    case Mode::Silent: return "silent";
    case Mode::Trickle: return "trickle";
    case Mode::MultiRef: return "multiref";
    case Mode::Huge: return "huge";
  }
  return "?";
}

// Fails only when the request line is not a POST with two spaces. Missing elements or headers
// leave empty strings, and serve decides what to do with them.
bool SsoStub::parseRequest(const std::string& head, const std::string& body, Request& out) {
  const std::size_t sp1 = head.find(' ');
  const std::size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  if (sp2 == std::string::npos || head.compare(0, sp1, "POST") != 0) return false;
  // For "POST /passport HTTP/1.1" the spaces are at 4 and 14, so the path is the 14 - 4 - 1 = 9
  // characters from 5.
  out.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
  out.soapAction = header(head, "SOAPAction");
  if (out.soapAction.size() >= 2 && out.soapAction.front() == '"' && out.soapAction.back() == '"')
    out.soapAction = out.soapAction.substr(1, out.soapAction.size() - 2);
  std::smatch m;
  // The operation is the first element inside Body, taken without its prefix.
  const std::regex op("<(?:[A-Za-z0-9_.-]+:)?Body[^>]*>\\s*<(?:[A-Za-z0-9_.-]+:)?([A-Za-z0-9_.-]+)");
  out.operation = std::regex_search(body, m, op) ? m[1].str() : std::string();
  out.userName = elementText(body, "user_name");
  out.passwd = elementText(body, "passwd");
  out.body = body;
  return true;
}

std::string SsoStub::response(Mode mode, bool flag) {
  switch (mode) {
    case Mode::NoReturn:
      return httpReply("200 OK", "text/xml; charset=utf-8",
                       std::string(kEnvelopeOpen) + "<ValidateAdOnlyByPasswdResponse/>" + kEnvelopeClose);
    // serve also sends this for an operation it does not know, whatever the mode.
    case Mode::Fault:
      return httpReply("500 Internal Server Error", "text/xml; charset=utf-8",
                       std::string(kEnvelopeOpen) +
                           "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                           "<faultstring>stand-in fault</faultstring></SOAP-ENV:Fault>" +
                           kEnvelopeClose);
    case Mode::Http500:
      return httpReply("500 Internal Server Error", "text/html",
                       "<html><body><h1>500 Internal Server Error</h1></body></html>\n");
    // The return element holds just a reference, and the fields sit in a separate multiRef element
    // with the matching id, so the client has to follow the href to find the flag.
    case Mode::MultiRef:
      return httpReply("200 OK", "text/xml; charset=utf-8",
                       std::string(kEnvelopeOpen) +
                           "<ValidateAdOnlyByPasswdResponse><return href=\"#id0\"/>"
                           "</ValidateAdOnlyByPasswdResponse>"
                           "<multiRef id=\"id0\" SOAP-ENC:root=\"0\" xsi:type=\"ns1:ReturnValidateAdOnlyByPasswd\">" +
                           returnFields(flag) + "</multiRef>" + kEnvelopeClose);
    // Covers the modes that send an ordinary answer. Huge differs by a remark of 256 * 1024 =
    // 262144 characters.
    default:
      return httpReply("200 OK", "text/xml; charset=utf-8",
                       std::string(kEnvelopeOpen) +
                           "<ValidateAdOnlyByPasswdResponse>"
                           "<return xsi:type=\"ns1:ReturnValidateAdOnlyByPasswd\">" +
                           returnFields(flag, mode == Mode::Huge ? std::string(256 * 1024, 'x') : "") +
                           "</return></ValidateAdOnlyByPasswdResponse>" + kEnvelopeClose);
  }
}

void SsoStub::acceptLoop() {
  for (;;) {
    pollfd p[2] = {{listen_.get(), POLLIN, 0}, {waker_.fd(), POLLIN, 0}};
    // No timeout is set, so stop() depends on the waker to end this wait.
    const int r = ::poll(p, 2, -1);
    if (stopping_) return;
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept(listen_.get(), nullptr, nullptr);
    if (fd < 0) continue;
    ++connections_;
    std::lock_guard<std::mutex> lk(mu_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      // Finished workers are collected when the next connection arrives, the rest in stop().
      // Joining under mu_ cannot deadlock here: done is set after serve has returned, when the
      // worker has no more use for the lock.
      if (*it->done) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    // The flag is shared by the worker and the list entry, so it outlives whichever lets go first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, fd, done] {
                          serve(fd);
                          *done = true;
                        }),
                        done});
  }
}

// Waits up to ms for data or the peer's end; false when stopping.
bool SsoStub::waitReadable(int fd, int ms) {
  // A time-out or a failed poll also gives false, so callers test stopping_ to tell the cases
  // apart. Hang-up and error count as readable, which lets the following recv report them.
  pollfd p[2] = {{fd, POLLIN, 0}, {waker_.fd(), POLLIN, 0}};
  const int r = ::poll(p, 2, ms);
  if (stopping_) return false;
  return r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
}

void SsoStub::serve(int rawFd) {
  Fd fd(rawFd);
  // sendAll treats every error except EINTR as final, so on a non-blocking socket a full send
  // buffer would cut the reply short.
  setNonBlocking(fd.get(), false);
  std::string data;
  std::size_t headEnd = std::string::npos;
  std::size_t need = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = data.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const std::string len = header(data.substr(0, headEnd), "Content-Length");
        // The total covers head, blank line and body: a head of 200 bytes and a length of 50 need
        // 254. Without the header the length parses as 0 and the body is taken as empty.
        need = headEnd + 4 + static_cast<std::size_t>(std::strtoul(len.c_str(), nullptr, 10));
      }
    }
    if (headEnd != std::string::npos && data.size() >= need) break;
    // The deadline spans the whole request, so a caller sending slowly cannot extend it. Waiting
    // in steps of 100 ms lets the deadline be checked while nothing arrives.
    if (std::chrono::steady_clock::now() > deadline || !waitReadable(fd.get(), 100)) {
      if (stopping_ || std::chrono::steady_clock::now() > deadline) return;
      continue;
    }
    char buf[4096];
    const ssize_t n = ::recv(fd.get(), buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.append(buf, static_cast<std::size_t>(n));
  }

  Request req;
  const bool ok = parseRequest(data.substr(0, headEnd), data.substr(headEnd + 4, need - headEnd - 4), req);
  bool flag = false;
  std::function<void(const Request&)> listener;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (ok) {
      ++requests_;
      last_ = req;
      // Copied so that it can be called after mu_ is released; a listener may then use
      // requestCount() or lastRequest() without deadlocking.
      listener = listener_;
    }
    const auto it = users_.find(req.userName);
    flag = it != users_.end() && it->second == req.passwd;
  }
  if (listener) listener(req);
  // Read after the listener has returned, so a mode changed during that call already applies to
  // this request.
  const Mode mode = mode_;
  if (!ok) {
    sendAll(fd.get(), httpReply("400 Bad Request", "text/plain", "bad request\n"));
    return;
  }
  if (req.operation != "ValidateAdOnlyByPasswd") {
    sendAll(fd.get(), response(Mode::Fault, false));
    return;
  }
  // These modes report success whatever the password. In Check the flag stays as looked up, and an
  // unknown user is refused.
  if (mode == Mode::True || mode == Mode::Trickle || mode == Mode::MultiRef || mode == Mode::Huge) flag = true;
  if (mode == Mode::False) flag = false;
  if (mode == Mode::Silent) {
    // Until the caller gives up (or the stub stops).
    char buf[4096];
    for (;;) {
      if (!waitReadable(fd.get(), 100)) {
        if (stopping_) return;
        continue;
      }
      // Incoming bytes are thrown away; recv is needed to notice the caller closing, which returns
      // 0.
      const ssize_t n = ::recv(fd.get(), buf, sizeof(buf), 0);
      if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
  }
  const std::string reply = response(mode, flag);
  if (mode == Mode::Trickle) {
    for (char c : reply) {
      if (!sendAll(fd.get(), std::string(1, c))) return;
      // The wait doubles as the pause between bytes and ends early if the caller sends something
      // or closes. One byte is then read without blocking, and an end or error stops the reply.
      if (waitReadable(fd.get(), trickleMs_)) {
        char b;
        if (::recv(fd.get(), &b, 1, MSG_DONTWAIT) <= 0) return;  // the caller gave up
      } else if (stopping_) {
        return;
      }
    }
    return;
  }
  // The shutdown that follows marks the end of the reply while the socket can still receive, so
  // the last wait ends when the caller closes, or after a second.
  sendAll(fd.get(), reply);
  ::shutdown(fd.get(), SHUT_WR);
  // Let the caller read the answer before the close.
  waitReadable(fd.get(), 1000);
}

}  // namespace sim
