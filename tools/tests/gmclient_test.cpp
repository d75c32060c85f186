// The scripted GM client against a bare listening socket standing in for the
// relay server's GM port.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include "GmClient.h"
#include "RawLink.h"

using namespace sim;
using simtest::RawLink;

namespace {


// Plays the relay's listening side. The kernel completes a connection as soon as the socket
// listens, so a test can call the client's connect() first and accept() afterwards on the same
// thread. Port 0 picks a free port, which keeps tests from colliding.
class FakeRelay {
 public:
  FakeRelay() : listen_(listenTcp("127.0.0.1", 0, nullptr)) {}
  std::uint16_t port() const { return localPort(listen_.get()); }

  // The next accepted connection as a GM link, with its peer address.
  bool accept(RawLink& out, std::string* peer = nullptr) {
    // Waits at most two seconds, so a client that never connects fails the test instead of hanging
    // it.
    pollfd p{listen_.get(), POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return false;
    Fd fd(::accept(listen_.get(), nullptr, nullptr));
    // RawLink::write takes any error but EINTR as failure. On a non-blocking socket a full send
    // buffer would therefore look like a broken link.
    if (!fd.valid() || !setNonBlocking(fd.get(), false)) return false;
    if (peer) *peer = peerAddress(fd.get());
    out = RawLink(std::move(fd), true);
    return true;
  }

 private:
  Fd listen_;
};

GmClient::Options to(const FakeRelay& r) {
  GmClient::Options o;
  o.port = r.port();
  return o;
}

// Builds the login answer (129/102): ret at 6, uid at 7, the name in 11 to 42 and the privilege
// list in 43 to 1066, which fills the 1067 bytes exactly.
Bytes authReply(std::uint8_t ret, std::uint32_t uid, const std::string& gm, const std::string& priv) {
  Bytes b = wire::command(129, 102, 1067);
  putU8(b, 6, ret);
  putU32(b, 7, uid);
  putText(b, 11, 32, gm);
  putText(b, 43, 1024, priv);
  return b;
}

}  // namespace

TEST(GmClient, NullCommandFirstThenLogin) {
  FakeRelay relay;
  GmClient c(to(relay));
  ASSERT_TRUE(c.connect());
  RawLink link(true);
  ASSERT_TRUE(relay.accept(link));
  Frame f;
  ASSERT_TRUE(link.next(f));
  // On the GM link the word is the plain length, here the six bytes of a null command.
  EXPECT_EQ(f.word, 6u);
  EXPECT_EQ(f.command, wire::nullCmd(0));

  // The relay answers the login with 102 and 112 in one write, split oddly.
  std::thread server([&] {
    // This runs on its own thread because login() blocks until it is answered. A failed ASSERT
    // here leaves only the lambda; login() then gets no full answer, and the join below still
    // returns.
    Frame req;
    ASSERT_TRUE(link.next(req));
    EXPECT_EQ(req.command.size(), 72u);
    EXPECT_EQ(req.command[0], 129);
    EXPECT_EQ(req.command[1], 101);
    EXPECT_EQ(getText(req.command, 6, 32), "gm1");
    EXPECT_EQ(getText(req.command, 38, 32), "pw");
    EXPECT_EQ(getU16(req.command, 70), 3u);
    Bytes both = encodeClientFrame(authReply(1, 7, "GM One", "chat&punish"));
    Bytes t = wire::command(129, 112, 10);
    putU32(t, 6, 1234567);
    const Bytes tf = encodeClientFrame(t);
    both.insert(both.end(), tf.begin(), tf.end());
    // Three bytes end inside the first length word. The pause after them gives the client time to
    // read them alone, so it has to keep a partial word, and the second write then brings the rest
    // of one frame and all of the next.
    ASSERT_TRUE(link.write(Bytes(both.begin(), both.begin() + 3)));
    std::this_thread::sleep_for(Millis(20));
    ASSERT_TRUE(link.write(Bytes(both.begin() + 3, both.end())));
  });
  const GmClient::LoginResult r = c.login("gm1", "pw", 3, kWait);
  server.join();
  EXPECT_TRUE(r.answered);
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(r.uid, 7u);
  EXPECT_EQ(r.gmName, "GM One");
  EXPECT_EQ(r.privlist, "chat&punish");
  EXPECT_TRUE(r.gotServerTime);
  EXPECT_EQ(r.serverTime, 1234567u);

  // A refused login is not followed by 112 and the client does not wait for it.
  ASSERT_TRUE(link.sendCmd(authReply(0, 0, "", "")));
  const Clock::time_point t0 = Clock::now();
  const GmClient::LoginResult refused = c.login("gm1", "bad", 3, kWait);
  EXPECT_LT(Clock::now() - t0, Millis(1000));
  EXPECT_TRUE(refused.answered);
  EXPECT_EQ(refused.ret, 0);
  EXPECT_FALSE(refused.gotServerTime);
}

TEST(GmClient, EchoesEveryCommandWithParaZero) {
  FakeRelay relay;
  GmClient c(to(relay));
  ASSERT_TRUE(c.connect());
  RawLink link(true);
  ASSERT_TRUE(relay.accept(link));
  Frame f;
  // Takes the greeting off the link, so that whatever is read below can only be an echo.
  ASSERT_TRUE(link.next(f));  // the null command

  Bytes keepAlive = wire::nullCmd(0);
  putU32(keepAlive, 2, 5);
  Bytes family0 = wire::command(128, 0, 10);
  // Content behind the six-byte header: the echo has to return the whole command, not just its
  // header. The order number 5 above serves the same end for the header.
  putU32(family0, 6, 0xDEADBEEF);
  const Bytes noEcho[] = {wire::nullCmd(1), wire::command(128, 1, 382)};
  // Commands with para 1 alternate with those with para 0. Just the second and fourth may come
  // back, in that order.
  ASSERT_TRUE(link.sendCmd(noEcho[0]));
  ASSERT_TRUE(link.sendCmd(keepAlive));
  ASSERT_TRUE(link.sendCmd(noEcho[1]));
  ASSERT_TRUE(link.sendCmd(family0));
  ASSERT_TRUE(link.next(f));
  EXPECT_EQ(f.command, keepAlive);
  ASSERT_TRUE(link.next(f));
  EXPECT_EQ(f.command, family0);
  // A quiet 200 ms shows that no third echo follows.
  EXPECT_FALSE(link.next(f, Millis(200)));
  EXPECT_EQ(c.echoed(), 2u);
  // The recorder counts echoed commands too: four in all, two of them with command 128.
  EXPECT_EQ(c.recorder().total(), 4u);
  EXPECT_EQ(c.recorder().count(128), 2u);
}

TEST(GmClient, BindsAnotherLocalAddress) {
  FakeRelay relay;
  GmClient::Options o = to(relay);
  o.bindAddress = "127.0.0.2";
  GmClient c(o);
  std::string err;
  ASSERT_TRUE(c.connect(&err)) << err;
  RawLink link(true);
  std::string peer;
  ASSERT_TRUE(relay.accept(link, &peer));
  // The text is address:port and the port is picked by the system, so only the part before the
  // colon can be compared.
  EXPECT_EQ(peer.substr(0, peer.find(':')), "127.0.0.2");
  EXPECT_EQ(c.localAddress().substr(0, 10), "127.0.0.2:");
}

TEST(GmClient, WaitsTakeCommandsInOrderAndTimeOut) {
  FakeRelay relay;
  GmClient c(to(relay));
  ASSERT_TRUE(c.connect());
  RawLink link(true);
  ASSERT_TRUE(relay.accept(link));
  for (std::uint32_t i = 1; i <= 3; ++i) {
    Bytes b = wire::command(128, 11, 75);
    putU32(b, 2, i);
    ASSERT_TRUE(link.sendCmd(b));
  }
  // All three have the same command and para, so only the order number tells them apart. Each wait
  // must take the oldest one not yet taken.
  for (std::uint32_t i = 1; i <= 3; ++i) {
    const std::optional<Received> r = c.waitFor(128, 11, kWait);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ordernum(), i);
  }
  const Clock::time_point t0 = Clock::now();
  // Nothing is left to take, so this wait has to last its full time.
  EXPECT_FALSE(c.waitFor(128, 11, Millis(100)));
  EXPECT_GE(Clock::now() - t0, Millis(100));
  EXPECT_LT(Clock::now() - t0, Millis(1000));
  // Taking a command does not remove it from the record: the count stays 3 after the waits.
  EXPECT_EQ(c.recorder().count(128, 11), 3u);
}

TEST(GmClient, PeerCloseAndBadFramesEndTheLink) {
  FakeRelay relay;
  {
    GmClient c(to(relay));
    ASSERT_TRUE(c.connect());
    RawLink link(true);
    ASSERT_TRUE(relay.accept(link));
    // A length word with the framework's compression bit is no GM-link frame.
    ASSERT_TRUE(link.write(encodeRawFrame(kZipFlag | 6, wire::nullCmd(0))));
    EXPECT_TRUE(c.waitClosed(kWait));
    EXPECT_NE(c.closeReason().find("bad frame"), std::string::npos);
    // The send may or may not report failure, but it must not succeed with the client still
    // counting itself connected.
    EXPECT_FALSE(c.send(wire::requestChat()) && c.connected());
  }
  GmClient c(to(relay));
  ASSERT_TRUE(c.connect());
  {
    RawLink link(true);
    ASSERT_TRUE(relay.accept(link));
    Frame f;
    ASSERT_TRUE(link.next(f));  // nothing left unread: a plain close, no reset
  }
  EXPECT_TRUE(c.waitClosed(kWait));
  EXPECT_EQ(c.closeReason(), "closed by peer");

  // A client that stopped reading still sees the relay end the link.
  GmClient paused(to(relay));
  ASSERT_TRUE(paused.connect());
  {
    RawLink link(true);
    ASSERT_TRUE(relay.accept(link));
    // The relay then sends a command and closes at the end of the block. The client is not
    // reading, so it must notice the end of the link by other means. The relay also left the
    // client's null command unread, so the close may arrive as a reset; the reason has to be the
    // same.
    paused.pauseReading(true);
    ASSERT_TRUE(link.sendCmd(wire::command(128, 1, 382)));
  }
  EXPECT_TRUE(paused.waitClosed(kWait));
  EXPECT_EQ(paused.closeReason(), "closed by peer while paused");

  GmClient::Options o;
  o.port = 1;  // nothing listens there
  GmClient nowhere(o);
  std::string err;
  EXPECT_FALSE(nowhere.connect(&err));
  EXPECT_FALSE(err.empty());
}

TEST(GmClient, PausedReaderLetsTheServerQueueGrow) {
  FakeRelay relay;
  GmClient::Options o = to(relay);
  // A small receive buffer makes the paused client's side fill up sooner.
  o.receiveBufferBytes = 65536;
  // The baseline for two checks: a connected client adds exactly one thread, and it is gone again
  // once the client is destroyed.
  const int before = simtest::threadCount();
  {
    GmClient c(o);
    ASSERT_TRUE(c.connect());
    EXPECT_EQ(simtest::threadCount(), before + 1);
    RawLink link(true);
    ASSERT_TRUE(relay.accept(link));
    c.pauseReading(true);
    // Gives the client's thread time to act on the pause before data starts to arrive.
    std::this_thread::sleep_for(Millis(50));
    // Fill the socket until the server side would block.
    const Bytes line = encodeClientFrame(wire::chat(wire::ChatLine()));
    // With a blocking socket, the send that finds the buffers full would hang the test, as nobody
    // is reading.
    ASSERT_TRUE(setNonBlocking(link.fd(), true));
    std::size_t sent = 0;
    bool blocked = false;
    for (int i = 0; i < 100000 && !blocked; ++i) {
      // Three outcomes: the whole frame went out and is counted; nothing did, so the frame is not
      // counted; or only its first n bytes did, and the rest must follow or the stream loses its
      // framing.
      const ssize_t n = ::send(link.fd(), line.data(), line.size(), MSG_NOSIGNAL);
      if (n == static_cast<ssize_t>(line.size())) {
        ++sent;
      } else {
        blocked = true;
        if (n > 0) {  // finish the partial frame once the reader resumes
          ASSERT_TRUE(setNonBlocking(link.fd(), false));
          // The blocking write below can only finish when the client reads again, so the pause has
          // to end first. If 100 bytes went out, the write continues from byte 100.
          c.pauseReading(false);
          ASSERT_TRUE(link.write(Bytes(line.begin() + n, line.end())));
          ++sent;
        }
      }
    }
    EXPECT_TRUE(blocked);
    EXPECT_LT(c.recorder().count(128, 1), sent);
    ASSERT_TRUE(setNonBlocking(link.fd(), false));
    c.pauseReading(false);
    // Every frame counted as sent must arrive once reading resumes: the pause may delay commands
    // but not lose them.
    EXPECT_TRUE(c.waitForCount(128, 1, sent, Millis(5000)))
        << c.recorder().count(128, 1) << " of " << sent << ", " << c.bytesReceived() << " bytes, " << c.closeReason();
  }
  EXPECT_EQ(simtest::threadCount(), before);
}
