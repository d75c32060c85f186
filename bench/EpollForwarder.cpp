/*
 * Fans frames from one source socket out to many client sockets on a single epoll thread. start()
 * opens the listener and launches run(); connectSource() then adds the source to the same epoll
 * set. A command to be relayed is framed once, appended to every client's queue and written as far
 * as each socket allows, with EPOLLOUT events finishing the rest. The client map and its queues
 * live inside run(), so they need no lock.
 */
#include "EpollForwarder.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "FrameCodec.h"
#include "WireCommands.h"

namespace bench {

namespace {

struct Client {
  sim::Fd fd;
  std::string out;    // bytes not yet taken by the socket
  std::size_t off = 0;
  bool wantOut = false;
};

// Writes what the socket takes; false when the link failed.
bool flush(Client& c) {
  while (c.off < c.out.size()) {
    const ssize_t n = ::send(c.fd.get(), c.out.data() + c.off, c.out.size() - c.off, MSG_NOSIGNAL);
    if (n > 0) {
      c.off += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  // The sent prefix stays until the queue empties or off passes 1 MiB, which spares moving the
  // tail after every partial send. With 3,000,000 bytes queued and 500,000 taken, only off
  // advances; with 1,200,000 taken, the prefix is erased and 1,800,000 bytes remain at off 0.
  if (c.off == c.out.size()) {
    c.out.clear();
    c.off = 0;
  } else if (c.off > (1u << 20)) {
    c.out.erase(0, c.off);
    c.off = 0;
  }
  return true;
}

// Returns once all bytes are out or the link fails. On a full non-blocking socket it sleeps and
// retries, so the caller waits meanwhile.
bool sendAll(int fd, const sim::Bytes& b) {
  std::size_t done = 0;
  while (done < b.size()) {
    const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      ::usleep(100);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool EpollForwarder::start(std::string* err) {
  listen_ = sim::listenTcp("127.0.0.1", 0, err);
  if (!listen_.valid()) return false;
  port_ = sim::localPort(listen_.get());
  epoll_ = sim::Fd(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_.valid() || !waker_.valid()) {
    if (err) *err = "epoll_create1 failed";
    return false;
  }
  // The accept loop in run() ends only when accept4 fails, so a blocking listener would hang the
  // thread after the last pending client.
  sim::setNonBlocking(listen_.get(), true);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listen_.get();
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listen_.get(), &ev);
  ev.data.fd = waker_.fd();
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, waker_.fd(), &ev);
  thread_ = std::thread([this] { run(); });
  return true;
}

bool EpollForwarder::connectSource(const std::string& host, std::uint16_t port, std::string* err) {
  sim::Fd fd = sim::connectTcp(host, port, "", sim::Millis(3000), err);
  if (!fd.valid()) return false;
  if (!sendAll(fd.get(), sim::encodeFrame(sim::wire::nullCmd(0), false)) ||
      !sendAll(fd.get(), sim::encodeFrame(sim::wire::requestChat(), false))) {
    if (err) *err = "send to the information server failed";
    return false;
  }
  sim::setNonBlocking(fd.get(), true);
  const int raw = fd.get();
  source_ = std::move(fd);
  // Published before the descriptor joins the epoll set, so that run() takes its first event as
  // the source's and not as an unknown client's.
  sourceFd_ = raw;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = raw;
  return ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, raw, &ev) == 0;
}

void EpollForwarder::stop() {
  if (!thread_.joinable()) return;
  // Set before the wake, so that the woken loop finds it true and ends.
  stopping_ = true;
  waker_.wake();
  thread_.join();
}

void EpollForwarder::run() {
  std::map<int, std::unique_ptr<Client>> clients;
  // Lives across passes, because a recv can end in the middle of a frame.
  sim::FrameDecoder decoder;
  std::vector<char> buf(1 << 16);
  epoll_event events[128];
  auto drop = [&](int fd) {
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
    clients.erase(fd);
    clients_ = clients.size();
  };
  while (!stopping_) {
    const int n = ::epoll_wait(epoll_.get(), events, 128, 200);
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == waker_.fd()) {
        waker_.drain();
      } else if (fd == listen_.get()) {
        for (;;) {
          const int c = ::accept4(listen_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (c < 0) break;
          auto cl = std::make_unique<Client>();
          cl->fd = sim::Fd(c);
          epoll_event ev{};
          ev.events = EPOLLIN;
          ev.data.fd = c;
          ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, c, &ev);
          clients[c] = std::move(cl);
          clients_ = clients.size();
        }
      } else if (fd == sourceFd_.load()) {
        for (;;) {
          const ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
          if (r <= 0) break;
          decoder.feed(buf.data(), static_cast<std::size_t>(r));
        }
        sim::Frame f;
        while (decoder.next(f) == sim::FrameDecoder::kFrame) {
          // Commands whose first byte is 0 stay on this link: {0, 0} is echoed to the source, {0,
          // 5} is dropped, while {128, 1} goes on to the clients.
          if (f.command.size() >= 2 && f.command[0] == 0) {
            if (f.command[1] == 0) sendAll(fd, sim::encodeFrame(f.command, false));
            continue;
          }
          const sim::Bytes frame = sim::encodeClientFrame(f.command);
          for (auto& [cfd, c] : clients) {
            c->out.append(reinterpret_cast<const char*>(frame.data()), frame.size());
          }
        }
        // Collected first and dropped after the loop, since drop() erases from the map being
        // iterated.
        std::vector<int> dead;
        for (auto& [cfd, c] : clients) {
          if (!flush(*c)) {
            dead.push_back(cfd);
            continue;
          }
          // EPOLLOUT is asked for only while bytes are queued; a writable socket would otherwise
          // end every epoll_wait at once. wantOut mirrors the registered state and saves needless
          // epoll_ctl calls.
          const bool want = c->off < c->out.size();
          if (want != c->wantOut) {
            epoll_event ev{};
            ev.events = want ? (EPOLLIN | EPOLLOUT) : EPOLLIN;
            ev.data.fd = cfd;
            ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, cfd, &ev);
            c->wantOut = want;
          }
        }
        for (int d : dead) drop(d);
      } else {
        auto it = clients.find(fd);
        // The source branch may have dropped this client earlier in the same batch of events.
        if (it == clients.end()) continue;
        Client& c = *it->second;
        bool dead = false;
        if (events[i].events & EPOLLIN) {
          // What the clients send (their null command) is read and dropped.
          const ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
          if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) dead = true;
        }
        if (!dead && (events[i].events & EPOLLOUT)) dead = !flush(c);
        if (!dead && (events[i].events & (EPOLLERR | EPOLLHUP))) dead = true;
        // After drop() the reference c is dangling, so the EPOLLOUT bookkeeping runs only for a
        // living client.
        if (dead) {
          drop(fd);
        } else if (c.wantOut && c.off == c.out.size()) {
          epoll_event ev{};
          ev.events = EPOLLIN;
          ev.data.fd = fd;
          ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, fd, &ev);
          c.wantOut = false;
        }
      }
    }
  }
}

}  // namespace bench
