/*
 * Runs one client connection with two sides: callers write frames from their own threads, while
 * run() reads on a thread started by connect(). Bytes read pass through the frame decoder; each
 * complete command is echoed if its para is 0, then recorded, then handed to the listener. login()
 * is a send followed by a wait on that record. The lock mu_ guards the open state, its reason, the
 * address and the listener; sendMu_ keeps frames whole and the descriptor alive during a write.
 * close() must stop the thread before the descriptor goes.
 */
#include "GmClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

GmClient::GmClient() : GmClient(Options()) {}

// recorder_ reads its limit from opt_, not from the parameter, which has been moved from by then.
// This works because opt_ is declared before recorder_.
GmClient::GmClient(Options o) : opt_(std::move(o)), recorder_(opt_.recordLimit) {}

// The receive thread uses this object, and destroying a std::thread that is still joinable ends
// the program, so it has to be joined here.
GmClient::~GmClient() { close(); }

bool GmClient::connect(std::string* err) {
  // Ends any earlier connection first, so that fd_ and thread_ are free to be assigned again.
  close();
  if (!waker_.valid()) {
    if (err) *err = "eventfd failed";
    return false;
  }
  // The socket stays in this local until it is fully set up, so a failure on the way leaves fd_
  // empty.
  Fd s = connectTcp(opt_.host, opt_.port, opt_.bindAddress, opt_.connectTimeout, err);
  if (!s.valid()) return false;
  if (opt_.receiveBufferBytes > 0 &&
      setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &opt_.receiveBufferBytes, sizeof opt_.receiveBufferBytes) != 0) {
    if (err) *err = std::string("SO_RCVBUF: ") + std::strerror(errno);
    return false;
  }
  // Without a time-out, a send to a server that has stopped reading could block its caller for
  // good.
  timeval tv{5, 0};
  if (setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
    if (err) *err = std::string("SO_SNDTIMEO: ") + std::strerror(errno);
    return false;
  }
  fd_ = std::move(s);
  {
    std::lock_guard<std::mutex> lk(mu_);
    open_ = true;
    closeWhy_.clear();
    local_ = opt_.bindAddress.empty() ? std::string() : opt_.bindAddress;
    // The address actually bound.
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    if (getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&ss), &len) == 0 && ss.ss_family == AF_INET) {
      const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(&ss);
      char buf[32] = {0};
      // The address is stored in network byte order, so its bytes already stand in the order they
      // are printed.
      const unsigned char* a = reinterpret_cast<const unsigned char*>(&in->sin_addr);
      std::snprintf(buf, sizeof buf, "%u.%u.%u.%u:%u", a[0], a[1], a[2], a[3], localPort(fd_.get()));
      local_ = buf;
    }
  }
  // Sent before the thread starts, so no echo can get ahead of it, and a failure here has no
  // thread to join.
  if (opt_.sendNullFirst && !sendBytes(encodeClientFrame(wire::nullCmd(0)))) {
    if (err) *err = "cannot send the null command";
    std::lock_guard<std::mutex> lk(mu_);
    open_ = false;
    fd_.reset();
    return false;
  }
  // close() above left this flag set; a thread started before it is cleared could end at once.
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

// Works in a strict order: publish the closed state, ask the thread to stop, unblock it, join it,
// and only then give up the descriptor.
void GmClient::close() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    // A reason already recorded by the receive thread is kept, as open_ is false by then.
    if (open_) closeWhy_ = "closed by the client";
    open_ = false;
  }
  cv_.notify_all();
  stopping_ = true;
  waker_.wake();
  // Unblocks an echo the receive thread may be writing.
  if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
  // run() uses fd_ without a lock, so the descriptor may be reset only after the join. The send
  // lock then waits for a caller still inside sendBytes().
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> sl(sendMu_);
  fd_.reset();
}

bool GmClient::connected() const {
  std::lock_guard<std::mutex> lk(mu_);
  return open_;
}

bool GmClient::waitClosed(Millis timeout) const {
  std::unique_lock<std::mutex> lk(mu_);
  // Also true at once if the client was never connected or has been closed locally.
  return cv_.wait_for(lk, timeout, [&] { return !open_; });
}

std::string GmClient::closeReason() const {
  std::lock_guard<std::mutex> lk(mu_);
  return closeWhy_;
}

std::string GmClient::localAddress() const {
  std::lock_guard<std::mutex> lk(mu_);
  return local_;
}

void GmClient::setListener(Listener l) {
  std::lock_guard<std::mutex> lk(mu_);
  listener_ = std::move(l);
}

void GmClient::pauseReading(bool paused) {
  // The flag is set before the wake-up, so the thread picks its poll events anew right away and
  // not only after its 200 ms wait.
  paused_ = paused;
  waker_.wake();
}

bool GmClient::sendBytes(const Bytes& b) {
  // Held for the whole frame, because the echo and the callers' sends share the socket and would
  // otherwise mix their bytes.
  std::lock_guard<std::mutex> lk(sendMu_);
  if (!fd_.valid() || b.empty()) return false;
  std::size_t off = 0;
  while (off < b.size()) {
    const ssize_t n = ::send(fd_.get(), b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      // The kernel may take less than offered: if 6000 of 10000 bytes go out, the next round sends
      // the remaining 4000.
      off += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;  // error, or the 5 s send time-out
    }
  }
  return true;
}

bool GmClient::send(const Bytes& command) {
  if (command.empty()) return false;
  return sendBytes(encodeClientFrame(command));
}

bool GmClient::sendRaw(const Bytes& bytes) { return sendBytes(bytes); }

bool GmClient::sendLogin(const std::string& user, const std::string& password, std::uint16_t gameType) {
  return send(wire::authRequest(user, password, gameType));
}

GmClient::LoginResult GmClient::login(const std::string& user, const std::string& password, std::uint16_t gameType,
                                      Millis timeout) {
  LoginResult r;
  if (!sendLogin(user, password, gameType)) return r;
  std::optional<Received> reply = recorder_.take(wire::CMD_KESTRO_EX, 102, timeout);
  if (!reply) return r;
  const wire::AuthReply a = wire::parseAuthReply(reply->bytes);
  r.answered = a.valid;
  r.ret = a.ret;
  r.uid = a.uid;
  r.gmName = a.gmName;
  r.privlist = a.privlist;
  // The server time is awaited only after a success, with a time-out of its own. If it does not
  // come, the login still counts and gotServerTime stays false.
  if (a.valid && a.ret == 1) {
    std::optional<Received> t = recorder_.take(wire::CMD_KESTRO_EX, 112, timeout);
    if (t && t->bytes.size() >= 10) {
      r.gotServerTime = true;
      r.serverTime = getU32(t->bytes, 6);
    }
  }
  return r;
}

void GmClient::ended(const std::string& why) {
  std::lock_guard<std::mutex> lk(mu_);
  // Only the first reason is kept, so a local close is not overwritten by the read error it
  // causes.
  if (open_) {
    open_ = false;
    closeWhy_ = why;
  }
  cv_.notify_all();
}

void GmClient::run() {
  FrameDecoder dec(true, opt_.maxFrame);
  std::vector<unsigned char> buf(65536);
  while (!stopping_.load()) {
    pollfd p[2];
    p[0] = pollfd{waker_.fd(), POLLIN, 0};
    // While paused, POLLIN is left out: unread data would make poll return at once every time and
    // the loop would spin. POLLHUP and POLLERR are reported without being asked for.
    p[1] = pollfd{fd_.get(), static_cast<short>(paused_.load() ? POLLRDHUP : POLLIN), 0};
    const int rc = ::poll(p, 2, 200);
    if (rc < 0) {
      if (errno == EINTR) continue;
      ended(std::string("poll: ") + std::strerror(errno));
      return;
    }
    // An undrained waker would stay readable and end every following poll immediately.
    if (p[0].revents) waker_.drain();
    if (paused_.load()) {
      if (p[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
        ended("closed by peer while paused");
        return;
      }
      continue;
    }
    if (!(p[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // The socket itself is blocking; the flag keeps a false readiness report from holding the
    // thread here.
    const ssize_t n = ::recv(fd_.get(), buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {
      ended(n == 0 ? "closed by peer" : std::string("read: ") + std::strerror(errno));
      return;
    }
    bytesIn_ += static_cast<std::uint64_t>(n);
    dec.feed(buf.data(), static_cast<std::size_t>(n));
    Frame f;
    FrameDecoder::Result r;
    // One read may bring several frames or only part of one. The decoder lives outside the loop,
    // so a part waits there for the next read.
    while ((r = dec.next(f)) == FrameDecoder::kFrame) {
      Received rec;
      rec.conn = 1;
      rec.port = opt_.port;
      rec.at = Clock::now();
      rec.word = f.word;
      rec.bytes = std::move(f.command);
      // Echoed before it is recorded, so a caller woken by the record already finds it counted in
      // echoed().
      if (opt_.echoPara0 && rec.para() == 0 && sendBytes(encodeClientFrame(rec.bytes))) ++echoed_;
      recorder_.add(rec);
      Listener l;
      {
        std::lock_guard<std::mutex> lk(mu_);
        // The listener is copied and called without the lock, so it may use methods such as
        // connected() that take mu_ themselves.
        l = listener_;
      }
      if (l) l(rec);
    }
    if (r == FrameDecoder::kError) {
      // The reason is stored before the shutdown. The descriptor is only shut down here and stays
      // for close() to release.
      ended("bad frame: " + dec.error());
      std::lock_guard<std::mutex> lk(sendMu_);
      if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
      return;
    }
  }
}

}  // namespace sim
