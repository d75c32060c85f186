/*
 * Runs a small multi-port TCP server on one poll thread that other threads steer through state
 * guarded by mu_. Each pass of loop builds the poll set, accepts and reads under the lock, queues
 * due keep-alives, writes what is queued and erases dead links, then calls emit and deliver with
 * the lock released. Received bytes go through a link's decoder to the recorder and then to the
 * listener and responder, whose answers return as queued bytes for a later pass. Public senders
 * append to a link's queue and wake the poll.
 */
#include "InfoServerSim.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

// One accepted link. Its fields are touched only with mu_ held, and a closed link can stay in
// conns_ with dead set until reapLocked erases it.
struct InfoServerSim::Conn {
  std::uint64_t id = 0;
  std::uint16_t port = 0;
  std::string peer;
  Fd fd;
  FrameDecoder dec;
  Bytes out;
  // Bytes of out before this offset are already sent: with 100 bytes queued and 60 taken by the
  // socket, outOff is 60 and pending() is 40.
  std::size_t outOff = 0;
  bool established = false;
  bool chatRequested = false;
  bool tick = false;  // a keep-alive is waiting for its echo
  Clock::time_point nextKeepAlive;
  std::uint64_t kaSent = 0;
  std::uint64_t kaAnswered = 0;
  bool dead = false;

  std::size_t pending() const { return out.size() - outOff; }
};

namespace {

const std::size_t kReadChunk = 65536;
// Bounds what one link reads per pass to about 4194304 bytes, 64 full chunks, so a busy peer
// cannot starve the others; poll reports unread data again on the next pass.
const std::size_t kReadPerPass = 4u << 20;
const std::size_t kMaxErrors = 1000;
const Millis kMaxPollWait{100};

}  // namespace

InfoServerSim::InfoServerSim() : InfoServerSim(Options()) {}

// The two switches are copied out of the const opt_ because their setters change them at run time.
// They read opt_ and not o, which has been moved from; opt_ is declared first and so is built
// first.
InfoServerSim::InfoServerSim(Options o) : opt_(std::move(o)), recorder_(opt_.recordLimit), autoAnswer_(opt_.autoAnswer),
      echoKeepAlive_(opt_.echoClientKeepAlive) {}

InfoServerSim::~InfoServerSim() { stop(); }

bool InfoServerSim::start(std::string* err) {
  if (running_.load()) return true;
  if (!waker_.valid()) {
    if (err) *err = "eventfd: " + std::string(std::strerror(errno));
    return false;
  }
  // Listeners gather in a local list, so a port that fails to bind leaves listens_ as it was.
  std::vector<Listen> ls;
  for (std::uint16_t p : opt_.ports) {
    Listen l;
    l.fd = listenTcp(opt_.bindAddress, p, err);
    if (!l.fd.valid()) return false;
    // A requested port 0 is replaced by the number actually bound, which dropPort and restorePort
    // later match on.
    l.port = localPort(l.fd.get());
    ls.push_back(std::move(l));
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    listens_ = std::move(ls);
  }
  stopping_ = false;
  running_ = true;
  thread_ = std::thread([this] { loop(); });
  return true;
}

void InfoServerSim::stop() {
  if (!running_.load()) return;
  stopping_ = true;
  // The I/O thread cannot join itself. running_ stays true here so that a later stop() gets past
  // its first check and does the join.
  if (std::this_thread::get_id() == loopId_.load()) return;  // a callback: joined later
  waker_.wake();
  if (thread_.joinable()) thread_.join();
  std::vector<std::string> events;
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& kv : conns_) closeLocked(*kv.second, "simulator stopped", events);
    reapLocked();
    for (Listen& l : listens_) l.fd.reset();
  }
  running_ = false;
  connCv_.notify_all();
  emit(events);
}

std::vector<std::uint16_t> InfoServerSim::ports() const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<std::uint16_t> v;
  for (const Listen& l : listens_) v.push_back(l.port);
  return v;
}

std::uint16_t InfoServerSim::port(std::size_t i) const {
  std::lock_guard<std::mutex> lk(mu_);
  return i < listens_.size() ? listens_[i].port : 0;
}

std::vector<InfoServerSim::ConnInfo> InfoServerSim::connections() const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<ConnInfo> v;
  for (const auto& kv : conns_) {
    const Conn& c = *kv.second;
    if (c.dead) continue;
    ConnInfo i;
    i.id = c.id;
    i.port = c.port;
    i.peer = c.peer;
    i.established = c.established;
    i.chatRequested = c.chatRequested;
    i.keepAlivesSent = c.kaSent;
    i.keepAlivesAnswered = c.kaAnswered;
    i.queuedBytes = c.pending();
    v.push_back(i);
  }
  return v;
}

// Counts by the dead flag and not by the map size, because queueLocked can close a link that is
// erased only on a later pass.
std::size_t InfoServerSim::openCountLocked() const {
  std::size_t n = 0;
  for (const auto& kv : conns_)
    if (!kv.second->dead) ++n;
  return n;
}

std::size_t InfoServerSim::connectionCount() const {
  std::lock_guard<std::mutex> lk(mu_);
  return openCountLocked();
}

std::uint64_t InfoServerSim::acceptedTotal() const {
  std::lock_guard<std::mutex> lk(mu_);
  return accepted_;
}

bool InfoServerSim::waitForConnections(std::size_t n, Millis timeout) const {
  std::unique_lock<std::mutex> lk(mu_);
  return connCv_.wait_for(lk, timeout, [&] { return openCountLocked() >= n; });
}

// accepted_ never goes down, so a link that came and went between two checks still counts here,
// while waitForConnections can miss it.
bool InfoServerSim::waitForAccepted(std::uint64_t n, Millis timeout) const {
  std::unique_lock<std::mutex> lk(mu_);
  return connCv_.wait_for(lk, timeout, [&] { return accepted_ >= n; });
}

bool InfoServerSim::waitForNoConnections(Millis timeout) const {
  std::unique_lock<std::mutex> lk(mu_);
  return connCv_.wait_for(lk, timeout, [&] { return openCountLocked() == 0; });
}

std::vector<std::string> InfoServerSim::errors() const {
  std::lock_guard<std::mutex> lk(mu_);
  return errors_;
}

void InfoServerSim::setResponder(Responder r) {
  std::lock_guard<std::mutex> lk(mu_);
  responder_ = std::move(r);
}

void InfoServerSim::setAutoAnswer(bool on) {
  std::lock_guard<std::mutex> lk(mu_);
  autoAnswer_ = on;
}

void InfoServerSim::setEchoKeepAlive(bool on) {
  std::lock_guard<std::mutex> lk(mu_);
  echoKeepAlive_ = on;
}

void InfoServerSim::setListener(Listener l) {
  std::lock_guard<std::mutex> lk(mu_);
  listener_ = std::move(l);
}

void InfoServerSim::setEventSink(EventSink s) {
  std::lock_guard<std::mutex> lk(mu_);
  sink_ = std::move(s);
}

// ---- sending

bool InfoServerSim::queueLocked(Conn& c, const Bytes& packet) {
  if (c.dead || packet.empty()) return false;
  // Only unsent bytes count towards the limit. With the default 67108864, a link holding 67108000
  // is closed by a 1000-byte packet. The caller may be iterating conns_, so the link is only
  // marked dead here, and the reason goes to errors_ because there is no event list to hand it to.
  if (c.pending() + packet.size() > opt_.maxQueuedBytes) {
    std::vector<std::string> events;
    closeLocked(c, "send queue over " + std::to_string(opt_.maxQueuedBytes) + " bytes", events);
    if (errors_.size() < kMaxErrors) errors_.insert(errors_.end(), events.begin(), events.end());
    return false;
  }
  // A slow peer may never let the queue run empty, so the sent prefix is cut off once it passes 1
  // MiB; cutting it on each call would move the unsent bytes every time.
  if (c.outOff > (1u << 20)) {
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outOff));
    c.outOff = 0;
  }
  c.out.insert(c.out.end(), packet.begin(), packet.end());
  return true;
}

bool InfoServerSim::queueCommandLocked(Conn& c, const Bytes& command) {
  const Bytes packet = encodeFrame(command, opt_.compress);
  if (packet.empty()) {
    if (errors_.size() < kMaxErrors)
      errors_.push_back("command " + wire::describe(command) + " cannot be framed (over 65532 bytes)");
    return false;
  }
  return queueLocked(c, packet);
}

// pred runs with mu_ held, so it must not call a public method that locks it. The count leaves out
// links whose queue overflowed. The wake makes the I/O thread rebuild its poll set and write the
// new bytes.
std::size_t InfoServerSim::sendIf(const Bytes& command, const std::function<bool(const Conn&)>& pred) {
  std::size_t n = 0;
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& kv : conns_)
      if (!kv.second->dead && pred(*kv.second) && queueCommandLocked(*kv.second, command)) ++n;
  }
  waker_.wake();
  return n;
}

std::size_t InfoServerSim::send(const Bytes& command) {
  return sendIf(command, [](const Conn&) { return true; });
}

bool InfoServerSim::sendTo(std::uint64_t conn, const Bytes& command) {
  // Link ids are unique keys of conns_, so the count is 0 or 1; 0 means the link is gone or the
  // command could not be queued.
  return sendIf(command, [conn](const Conn& c) { return c.id == conn; }) == 1;
}

std::size_t InfoServerSim::sendToPort(std::uint16_t port, const Bytes& command) {
  return sendIf(command, [port](const Conn& c) { return c.port == port; });
}

std::size_t InfoServerSim::sendRaw(const Bytes& bytes) {
  std::size_t n = 0;
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& kv : conns_)
      if (queueLocked(*kv.second, bytes)) ++n;
  }
  waker_.wake();
  return n;
}

bool InfoServerSim::sendRawTo(std::uint64_t conn, const Bytes& bytes) {
  bool ok = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = conns_.find(conn);
    if (it != conns_.end()) ok = queueLocked(*it->second, bytes);
  }
  waker_.wake();
  return ok;
}

std::size_t InfoServerSim::injectChat(const wire::ChatLine& line) {
  return sendIf(wire::chat(line), [](const Conn& c) { return c.chatRequested; });
}

std::size_t InfoServerSim::injectReport(const wire::ReportLine& r) { return send(wire::reportChat(r)); }

std::size_t InfoServerSim::injectBlogReport(const wire::BlogReport& b) { return send(wire::reportBlog(b)); }

std::size_t InfoServerSim::injectGmCommandLog(const wire::GmCommandLog& l) { return send(wire::gmCommandLog(l)); }

std::size_t InfoServerSim::injectServerList(const std::vector<wire::ServerRecord>& servers) {
  std::size_t n = 0;
  // Returns the widest reach of a single record, not a sum: three records queued on two links each
  // give 2, and an empty list gives 0.
  for (const wire::ServerRecord& s : servers) n = std::max(n, send(wire::serverInfo(s)));
  return n;
}

// ---- link failure

void InfoServerSim::syncWithLoop(std::unique_lock<std::mutex>& lk) {
  // On the I/O thread no poll is in progress, and waiting for its own next pass would only run
  // into the timeout.
  if (!running_.load() || std::this_thread::get_id() == loopId_.load()) return;
  // The caller holds mu_ from closing the sockets until this wait, and loop raises passes_ under
  // mu_ after each poll. A changed value therefore proves that the poll which may have held the
  // old descriptors has returned.
  const std::uint64_t gen = passes_;
  waker_.wake();
  connCv_.wait_for(lk, Millis(2000), [&] { return passes_ != gen || stopping_.load(); });
}

void InfoServerSim::closeConnections() {
  std::vector<std::string> events;
  {
    std::unique_lock<std::mutex> lk(mu_);
    for (auto& kv : conns_) closeLocked(*kv.second, "closed by the simulator", events);
    reapLocked();
    syncWithLoop(lk);
  }
  emit(events);
}

void InfoServerSim::dropPort(std::uint16_t port) {
  std::vector<std::string> events;
  {
    std::unique_lock<std::mutex> lk(mu_);
    for (auto& kv : conns_)
      if (kv.second->port == port) closeLocked(*kv.second, "dropped", events);
    reapLocked();
    // The entry keeps its port number after the descriptor is closed, which is what lets
    // restorePort find it and bind the same port again.
    for (Listen& l : listens_)
      if (l.port == port && l.fd.valid()) {
        l.fd.reset();
        events.push_back("port " + std::to_string(port) + " refuses connections");
      }
    syncWithLoop(lk);
  }
  emit(events);
}

void InfoServerSim::drop() {
  // ports() returns a copy and releases mu_, which dropPort then takes for itself.
  for (std::uint16_t p : ports()) dropPort(p);
}

bool InfoServerSim::restorePort(std::uint16_t port, std::string* err) {
  std::vector<std::string> events;
  bool ok = true;
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (Listen& l : listens_) {
      // A port that is already listening is skipped and leaves the result true, as does a number
      // that matches no entry.
      if (l.port != port || l.fd.valid()) continue;
      l.fd = listenTcp(opt_.bindAddress, port, err);
      if (l.fd.valid())
        events.push_back("port " + std::to_string(port) + " listens again");
      else
        ok = false;
    }
  }
  waker_.wake();
  emit(events);
  return ok;
}

bool InfoServerSim::restore(std::string* err) {
  bool ok = true;
  // restorePort stands left of && so that the remaining ports are still tried after one has
  // failed.
  for (std::uint16_t p : ports()) ok = restorePort(p, err) && ok;
  return ok;
}

// ---- I/O thread

void InfoServerSim::closeLocked(Conn& c, const std::string& why, std::vector<std::string>& events) {
  // Makes a second close harmless and keeps the first reason. The link is not erased here because
  // callers hold a reference to it or are iterating conns_; reapLocked does that once they are
  // done.
  if (c.dead) return;
  c.dead = true;
  c.fd.reset();
  connCv_.notify_all();
  events.push_back("link " + std::to_string(c.id) + " (" + c.peer + ") closed: " + why);
}

void InfoServerSim::reapLocked() {
  bool any = false;
  for (auto it = conns_.begin(); it != conns_.end();) {
    if (it->second->dead) {
      it = conns_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) connCv_.notify_all();
}

void InfoServerSim::acceptAll(Listen& l, std::vector<std::string>& events) {
  for (;;) {
    // One readiness report can stand for several waiting connections, so accepting goes on until
    // the call would block.
    const int fd = accept4(l.fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errors_.size() < kMaxErrors)
        errors_.push_back("accept: " + std::string(std::strerror(errno)));
      return;
    }
    std::unique_ptr<Conn> c(new Conn);
    c->fd.reset(fd);
    c->id = nextId_++;
    c->port = l.port;
    c->peer = peerAddress(fd);
    ++accepted_;
    events.push_back("link " + std::to_string(c->id) + " from " + c->peer + " accepted on port " +
                     std::to_string(l.port));
    conns_[c->id] = std::move(c);
    connCv_.notify_all();
  }
}

void InfoServerSim::readConn(Conn& c, Clock::time_point now, std::vector<Delivery>& out,
                             std::vector<std::string>& events) {
  unsigned char buf[kReadChunk];
  std::size_t total = 0;
  std::string closeWhy;
  while (total < kReadPerPass) {
    const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.dec.feed(buf, static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
    } else if (n == 0) {
      closeWhy = "closed by peer";
      break;
    } else if (errno == EINTR) {
      // continue goes back to the recv, skipping the decoder because nothing new was fed to it.
      continue;
    } else {
      if (errno != EAGAIN && errno != EWOULDBLOCK) closeWhy = std::string("read: ") + std::strerror(errno);
      break;
    }
    // Commands are taken as they complete, so the buffer stays one packet deep.
    Frame f;
    FrameDecoder::Result r;
    while ((r = c.dec.next(f)) == FrameDecoder::kFrame) {
      Received rec;
      rec.conn = c.id;
      rec.port = c.port;
      rec.at = now;
      rec.word = f.word;
      rec.compressed = f.compressed;
      rec.bytes = std::move(f.command);
      // Taken before established is set, so the opening keep-alive below goes out once per link.
      const bool first = !c.established;
      c.established = true;
      if (rec.cmd() == 0) {
        if (rec.para() == 0) {
          // Only an echo of an outstanding keep-alive counts. A (0, 0) that arrives as the link's
          // first command finds tick false and leaves kaAnswered at 0.
          if (c.tick) ++c.kaAnswered;
          c.tick = false;
        } else if (rec.para() == 1 && echoKeepAlive_) {
          queueCommandLocked(c, rec.bytes);
        }
      } else if (rec.cmd() == wire::CMD_KESTRO && rec.para() == 16) {
        c.chatRequested = true;
      }
      // Recorded before anything this pass sends, so a peer that sees an
      // answer finds its request recorded.
      recorder_.add(rec);
      out.push_back(Delivery{c.id, std::move(rec)});
      // Queued during the read, so it goes ahead of the answers that deliver produces for the same
      // command. It also starts the interval that keepAlives checks.
      if (first && opt_.sendKeepAlive) {
        queueCommandLocked(c, wire::nullCmd(0));
        c.tick = true;
        ++c.kaSent;
        c.nextKeepAlive = now + opt_.keepAliveInterval;
      }
    }
    if (r == FrameDecoder::kError) {
      closeWhy = "bad packet: " + c.dec.error();
      if (errors_.size() < kMaxErrors) errors_.push_back("link " + std::to_string(c.id) + ": " + closeWhy);
      break;
    }
  }
  if (!closeWhy.empty()) closeLocked(c, closeWhy, events);
}

void InfoServerSim::writeConn(Conn& c, std::vector<std::string>& events) {
  while (c.pending() > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
    // end the whole process.
    const ssize_t n = ::send(c.fd.get(), c.out.data() + c.outOff, c.pending(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      c.outOff += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The rest stays queued, and loop asks for POLLOUT while pending() is not zero.
      return;
    } else {
      closeLocked(c, std::string("write: ") + std::strerror(errno), events);
      return;
    }
  }
  c.out.clear();
  c.outOff = 0;
}

void InfoServerSim::keepAlives(Clock::time_point now, std::vector<std::string>& events) {
  if (!opt_.sendKeepAlive || opt_.keepAliveInterval.count() <= 0) return;
  for (auto& kv : conns_) {
    Conn& c = *kv.second;
    if (c.dead || !c.established || now < c.nextKeepAlive) continue;
    // Moved on before the tick check, since a deadline left in the past would make loop poll with
    // a zero wait over and over.
    c.nextKeepAlive = now + opt_.keepAliveInterval;
    if (c.tick) {
      if (opt_.closeOnMissedKeepAlive) {
        const std::string why = "keep-alive not answered";
        if (errors_.size() < kMaxErrors) errors_.push_back("link " + std::to_string(c.id) + ": " + why);
        closeLocked(c, why, events);
      }
      // With closeOnMissedKeepAlive off, the link stays open but gets no new keep-alive until the
      // old one is echoed. With the default 300000 ms, an echo after seven minutes lets the next
      // one go out at the ten-minute mark.
      continue;
    }
    if (queueCommandLocked(c, wire::nullCmd(0))) {
      c.tick = true;
      ++c.kaSent;
    }
  }
}

void InfoServerSim::emit(std::vector<std::string>& events) {
  if (events.empty()) return;
  // The sink is copied under mu_ and called without it, because it may call back into methods that
  // lock mu_. It runs on the thread that called emit, which for stop, dropPort and
  // closeConnections is their caller's.
  EventSink sink;
  {
    std::lock_guard<std::mutex> lk(mu_);
    sink = sink_;
  }
  if (sink)
    for (const std::string& e : events) sink(e);
  events.clear();
}

void InfoServerSim::deliver(std::vector<Delivery>& ds) {
  if (ds.empty()) return;
  Listener listener;
  Responder responder;
  bool answer;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // One snapshot serves the whole batch, so a callback that replaces the listener or responder
    // affects the next batch only.
    listener = listener_;
    responder = responder_;
    answer = autoAnswer_;
  }
  for (Delivery& d : ds) {
    if (listener) listener(d.r);
    // Keep-alives reach the listener but never the responder; readConn has already dealt with
    // them.
    if (!answer || d.r.cmd() == 0) continue;
    const std::vector<Bytes> answers = responder ? responder(d.r) : wire::gameAnswers(d.r.bytes);
    // Goes by id because the link may have been closed since the read; sendTo then returns false
    // and the answer is dropped.
    for (const Bytes& a : answers) sendTo(d.conn, a);
  }
  ds.clear();
}

void InfoServerSim::loop() {
  enum Kind { kWaker, kListen, kConn };
  struct Tag {
    Kind kind;
    std::uint64_t key;  // port or link id
  };
  std::vector<pollfd> pfds;
  std::vector<Tag> tags;
  std::vector<Delivery> ds;
  std::vector<std::string> events;
  // Lets stop and syncWithLoop recognise calls made from callbacks on this thread.
  loopId_ = std::this_thread::get_id();
  while (!stopping_.load()) {
    pfds.clear();
    tags.clear();
    Millis wait = kMaxPollWait;
    {
      std::lock_guard<std::mutex> lk(mu_);
      const Clock::time_point now = Clock::now();
      pfds.push_back(pollfd{waker_.fd(), POLLIN, 0});
      tags.push_back(Tag{kWaker, 0});
      for (const Listen& l : listens_) {
        if (!l.fd.valid()) continue;
        pfds.push_back(pollfd{l.fd.get(), POLLIN, 0});
        tags.push_back(Tag{kListen, l.port});
      }
      for (const auto& kv : conns_) {
        const Conn& c = *kv.second;
        if (c.dead) continue;
        pfds.push_back(pollfd{c.fd.get(), static_cast<short>(POLLIN | (c.pending() ? POLLOUT : 0)), 0});
        tags.push_back(Tag{kConn, c.id});
        if (c.established && opt_.sendKeepAlive && opt_.keepAliveInterval.count() > 0) {
          const auto left = std::chrono::duration_cast<Millis>(c.nextKeepAlive - now);
          // The cast drops fractions, so 1 ms is added to wake after the deadline and not just
          // before it: 2.7 ms left becomes 2, then 3. An overdue link gives 0, and a far deadline
          // leaves the 100 ms cap in place.
          wait = std::max(Millis(0), std::min(wait, left + Millis(1)));
        }
      }
    }
    int rc = ::poll(pfds.data(), pfds.size(), static_cast<int>(wait.count()));
    if (rc < 0 && errno != EINTR) {
      std::lock_guard<std::mutex> lk(mu_);
      if (errors_.size() < kMaxErrors) errors_.push_back("poll: " + std::string(std::strerror(errno)));
    }
    {
      std::lock_guard<std::mutex> lk(mu_);
      ++passes_;
      connCv_.notify_all();
      const Clock::time_point now = Clock::now();
      // After a timeout or a failed poll no entry is looked at, but the keep-alives and writes
      // below still run.
      for (std::size_t i = 0; rc > 0 && i < pfds.size(); ++i) {
        if (pfds[i].revents == 0) continue;
        if (tags[i].kind == kWaker) {
          waker_.drain();
        } else if (tags[i].kind == kListen) {
          // mu_ was free during the poll, so the port may have been dropped or reopened; the
          // descriptor must still match the one polled.
          for (Listen& l : listens_)
            if (l.port == tags[i].key && l.fd.get() == pfds[i].fd) acceptAll(l, events);
        } else {
          // Looked up by id for the same reason: ids are not reused, so a link erased during the
          // poll is simply not found.
          auto it = conns_.find(tags[i].key);
          if (it == conns_.end() || it->second->dead) continue;
          Conn& c = *it->second;
          // Hang-ups and errors also go to readConn, where recv first hands over data still
          // waiting and then yields the reason for closing.
          if (pfds[i].revents & (POLLIN | POLLHUP | POLLERR)) readConn(c, now, ds, events);
        }
      }
      keepAlives(now, events);
      // Write whatever is queued, including answers queued just now.
      for (auto& kv : conns_)
        if (!kv.second->dead && kv.second->pending()) writeConn(*kv.second, events);
      // Comes after reading, keep-alives and writing, as each of them can mark a link dead while
      // references into conns_ are in use.
      reapLocked();
    }
    // Events go out before commands, so the sink hears of a new link before the listener sees its
    // first command. A link that sent a command and closed within one pass is likewise reported
    // closed before that command is delivered.
    emit(events);
    deliver(ds);
  }
}

}  // namespace sim
