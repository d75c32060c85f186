// The network client against an in-process peer: a plain Winsock listener
// driven by the test thread. Time-outs and reconnect delays are shortened.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KestroCmdex.h"
#include "clientfornet.h"
#include "dsockclass.h"
#include "testpeer.h"

namespace {

const std::string kNullFrame("\x06\0\0\0\0\0\0\0\0\0", 10);

// A frame of (cmd, para, ordernum) with `length` body bytes, the rest `fill`.
std::string Frame(BYTE cmd, BYTE para, DWORD ordernum, std::size_t length = 6, char fill = 'x') {
  std::string body(length, fill);
  body[0] = static_cast<char>(cmd);
  body[1] = static_cast<char>(para);
  std::memcpy(&body[2], &ordernum, 4);
  return ::Frame(body.data(), body.size());
}

struct Received {
  int key;
  std::size_t size;
  DWORD ordernum;
};

// What the handlers of a client saw, in order.
class Recorder {
 public:
  CmdHandler Handler() {
    return [this](const CmdPtr& cmd) {
      std::lock_guard<std::mutex> g(m_lock);
      m_seen.push_back({cmd->cmd * 1000 + cmd->para, cmd.size(), cmd->ordernum});
      return true;
    };
  }
  std::vector<Received> Seen() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_seen;
  }
  std::size_t Count() { return Seen().size(); }

 private:
  std::mutex m_lock;
  std::vector<Received> m_seen;
};

class NetClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SocketInit::Instance();
    OpenFirstWindow();
  }
  void TearDown() override {
    m_clients.clear();  // closes: every network thread ends
    EXPECT_EQ(NetThread::LiveCount(), 0);
    EXPECT_TRUE(ResetStopEventForTesting());
  }
  NetClient& NewClient(DWORD connectMs = 20000) {
    m_clients.emplace_back(new NetClient(1));
    NetClient& c = *m_clients.back();
    c.SetConnectTimeout(connectMs);
    c.SetReconnectDelays(50, 400);
    return c;
  }
  // Connects `c` to `peer` (listening); the accepted link's first 10 bytes
  // must be the framed null command.
  std::unique_ptr<PeerLink> ConnectTo(NetClient& c, Peer& peer) {
    // The listen queue takes the connection before it is accepted.
    EXPECT_TRUE(c.Connect("127.0.0.1", peer.Port()));
    std::unique_ptr<PeerLink> link = peer.Accept();
    EXPECT_TRUE(link);
    if (link) {
      EXPECT_EQ(link->Recv(10), kNullFrame);
    }
    return link;
  }

  std::vector<std::unique_ptr<NetClient>> m_clients;
};

TEST_F(NetClientTest, KeepAliveIsEchoedAndNeverDispatched) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  NetClient& c = NewClient();
  Recorder rec;
  for (int key : {0, 1, 128000, 129005}) c.RegisterHandler(key, 6, rec.Handler());
  std::unique_ptr<PeerLink> link = ConnectTo(c, peer);
  ASSERT_TRUE(link);

  ASSERT_TRUE(link->Send(Frame(0, 0, 0)));
  EXPECT_EQ(link->Recv(10), kNullFrame);
  // Any para-0 command: its header comes back, framed.
  ASSERT_TRUE(link->Send(Frame(128, 0, 77, 40)));
  EXPECT_EQ(link->Recv(10), std::string("\x06\0\0\0\x80\0\x4d\0\0\0", 10));
  ASSERT_TRUE(link->Send(Frame(0, 1, 5) + Frame(129, 5, 6, 300)));
  ASSERT_TRUE(WaitUntil([&] { return rec.Count() == 2; }, 3000));
  std::vector<Received> seen = rec.Seen();
  EXPECT_EQ(seen[0].key, 1);
  EXPECT_EQ(seen[1].key, 129005);
  EXPECT_EQ(seen[1].size, 300u);  // handed on with its length

  // Sending frames the command; SendRaw passes bytes unchanged.
  Cmd::t_NullCmd cmd(129, 101);
  EXPECT_TRUE(c.SendCmd(cmd));
  EXPECT_EQ(link->Recv(10), Frame(129, 101, 0));
  EXPECT_TRUE(c.SendRaw("abc", 3));
  EXPECT_EQ(link->Recv(3), "abc");
  std::string tooLong(kMaxCmdLength + 1, 'x');
  EXPECT_FALSE(c.SendCmd(tooLong.data(), tooLong.size()));
  EXPECT_TRUE(c.IsConnected());
}

TEST_F(NetClientTest, SplitMergedAndManyFramesArriveInOrder) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  NetClient& c = NewClient();
  Recorder rec;
  c.RegisterHandler(129005, 6, rec.Handler());
  std::unique_ptr<PeerLink> link = ConnectTo(c, peer);
  ASSERT_TRUE(link);

  // Two frames in one send, then a large frame split over two sends.
  std::string big = Frame(129, 5, 3, 9000);
  ASSERT_TRUE(link->Send(Frame(129, 5, 1, 7) + Frame(129, 5, 2, 12) + big.substr(0, 4100)));
  ASSERT_TRUE(WaitUntil([&] { return rec.Count() == 2; }, 3000));
  ::Sleep(50);
  EXPECT_EQ(rec.Count(), 2u);
  ASSERT_TRUE(link->Send(big.substr(4100)));
  ASSERT_TRUE(WaitUntil([&] { return rec.Count() == 3; }, 3000));

  // 600 commands at once.
  std::string many;
  for (DWORD i = 0; i < 600; ++i) many += Frame(129, 5, 100 + i);
  ASSERT_TRUE(link->Send(many));
  ASSERT_TRUE(WaitUntil([&] { return rec.Count() == 603; }, 5000));
  std::vector<Received> seen = rec.Seen();
  EXPECT_EQ(seen[0].size, 7u);
  EXPECT_EQ(seen[1].size, 12u);
  EXPECT_EQ(seen[2].size, 9000u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    DWORD expect = i < 3 ? static_cast<DWORD>(i + 1) : static_cast<DWORD>(100 + i - 3);
    ASSERT_EQ(seen[i].ordernum, expect) << i;
  }
}

TEST_F(NetClientTest, BrokenLinkIsRebuiltWithNullCommandAndLoginAgain) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  NetClient& c = NewClient();
  Recorder rec;
  c.RegisterHandler(129005, 6, rec.Handler());
  std::atomic<int> reconnects{0};
  c.SetReconnectHandler([&] {
    ++reconnects;
    Cmd::t_NullCmd login(129, 101);  // the owner logs in again
    c.SendCmd(login);
  });
  std::unique_ptr<PeerLink> link = ConnectTo(c, peer);
  ASSERT_TRUE(link);

  // An oversized length: the client closes the link rather than buffer it.
  ASSERT_TRUE(link->Send(std::string("\xfd\xff\0\0", 4) + std::string(100, 'g')));
  EXPECT_TRUE(link->ClosedByClient(3000));

  // The rebuilt connection: null command, then the login of the handler.
  std::unique_ptr<PeerLink> second = peer.Accept();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Recv(10), kNullFrame);
  EXPECT_EQ(second->Recv(10), Frame(129, 101, 0));
  EXPECT_EQ(reconnects.load(), 1);

  // Half a frame, then the server side drops the link: the half is discarded.
  ASSERT_TRUE(second->Send(Frame(129, 5, 1, 50).substr(0, 20)));
  ::Sleep(50);
  second->Close();
  std::unique_ptr<PeerLink> third = peer.Accept();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Recv(10), kNullFrame);
  EXPECT_EQ(third->Recv(10), Frame(129, 101, 0));
  ASSERT_TRUE(third->Send(Frame(129, 5, 2, 30)));
  ASSERT_TRUE(WaitUntil([&] { return rec.Count() == 1; }, 3000));
  EXPECT_EQ(rec.Seen()[0].ordernum, 2u);
  EXPECT_EQ(rec.Seen()[0].size, 30u);
  EXPECT_EQ(reconnects.load(), 2);
}

TEST_F(NetClientTest, RefusedConnectionAnswersFalseWithinTheTimeOut) {
  Peer refusing;  // bound, not listening
  NetClient& c = NewClient(400);
  std::vector<std::string> states;
  std::mutex lock;
  c.SetStateListener([&](const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    states.push_back(s);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.Connect("127.0.0.1", refusing.Port()));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 350);
  EXPECT_LT(ms, 5000);  // the 400 ms time-out, not a hang
  EXPECT_EQ(states, std::vector<std::string>{"connect server timeout.\n"});
  EXPECT_FALSE(c.IsConnected());
  // No receive or dispatch thread was started; only the idle socket thread.
  EXPECT_EQ(NetThread::LiveCount(), 1);
  // The closed socket tries no more.
  ASSERT_TRUE(refusing.Listen());
  EXPECT_FALSE(refusing.Accept(600));
}

// What the send path's frame copies held when they were freed.
std::mutex g_freedLock;
std::vector<std::string> g_freed;
void RecordFreedFrame(const char* bytes, std::size_t length) {
  std::lock_guard<std::mutex> g(g_freedLock);
  g_freed.emplace_back(bytes, length);
}

TEST_F(NetClientTest, SentLoginLeavesNoPasswordInTheFreedFrame) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  NetClient& c = NewClient();
  std::unique_ptr<PeerLink> link = ConnectTo(c, peer);
  ASSERT_TRUE(link);
  NetCompany::SetFreedFrameHook(&RecordFreedFrame);
  Cmd::KestroEx::t_Damain_Auth_Kestro auth;
  std::strcpy(auth.userName, "gm01");
  std::strcpy(auth.passwd, "Pw-9fq2-secret");
  auth.gametype = 7;
  bool sent = c.SendCmd(auth);
  NetCompany::SetFreedFrameHook(nullptr);
  ASSERT_TRUE(sent);
  // The peer gets the password; the freed copy holds none of its bytes.
  std::string frame = link->Recv(4 + sizeof auth);
  EXPECT_NE(frame.find("Pw-9fq2-secret"), std::string::npos);
  std::lock_guard<std::mutex> g(g_freedLock);
  ASSERT_EQ(g_freed.size(), 1u);
  EXPECT_EQ(g_freed[0].size(), 4 + sizeof auth);
  EXPECT_EQ(g_freed[0], std::string(4 + sizeof auth, '\0'));
  g_freed.clear();
}

// The socket alone, its window on the caller's thread, whose loop delivers
// the notifications.
class EchoSocket : public DSckt::CAsyncSocket {
 public:
  std::atomic<bool> up{false};
  std::atomic<bool> closed{false};

 protected:
  void OnConnect() override {
    ConnectionUp(nullptr);
    up = true;
  }
  bool OnClose(int) override {
    closed = true;
    return true;
  }
};

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > ms) return false;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::Sleep(2);
  }
  return true;
}

TEST_F(NetClientTest, SocketOnTheCallersThread) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  EchoSocket s;
  ASSERT_TRUE(s.Connect("127.0.0.1", peer.Port(), false));
  EXPECT_EQ(NetThread::LiveCount(), 0);
  std::unique_ptr<PeerLink> link = peer.Accept();
  ASSERT_TRUE(link);
  ASSERT_TRUE(PumpUntil([&] { return s.up.load(); }, 3000));
  EXPECT_TRUE(s.Send("hello", 5));
  EXPECT_EQ(link->Recv(5), "hello");
  // 5000 bytes come in reads of at most 4096.
  ASSERT_TRUE(link->Send(std::string(5000, 'r')));
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    std::vector<char> more = s.TakeReceived();
    got.append(more.begin(), more.end());
    return got.size() == 5000;
  }, 3000));
  link->Close();
  EXPECT_TRUE(PumpUntil([&] { return s.closed.load(); }, 3000));
}

// The socket thread's reconnect loses the race against a close (a connect
// time-out): the connect it started afterwards keeps no socket.
TEST_F(NetClientTest, ConnectAfterCloseLeavesNoOrphanConnection) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  EchoSocket s;
  ASSERT_TRUE(s.Connect("127.0.0.1", peer.Port(), false));
  std::unique_ptr<PeerLink> link = peer.Accept();
  ASSERT_TRUE(link);
  ASSERT_TRUE(PumpUntil([&] { return s.up.load(); }, 3000));

  EXPECT_TRUE(s.Close());
  EXPECT_TRUE(link->ClosedByClient(3000));
  EXPECT_FALSE(s._Connect("127.0.0.1", peer.Port()));
  EXPECT_FALSE(s.IsConnected());
  EXPECT_FALSE(s.ReConnect());
  EXPECT_FALSE(peer.Accept(300));
  // Wanted again: a connect goes through.
  ASSERT_TRUE(s.Connect("127.0.0.1", peer.Port(), false));
  EXPECT_TRUE(peer.Accept());
}

TEST_F(NetClientTest, UnknownHostIsAnErrorNotAConnectToAnyAddress) {
  Peer peer;  // would take a connect to 0.0.0.0 of its port
  ASSERT_TRUE(peer.Listen());
  NetClient& c = NewClient(20000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.Connect("no-such-host.invalid", peer.Port()));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 20000);
  EXPECT_FALSE(peer.Accept(100));
  EXPECT_FALSE(c.Connect("", peer.Port()));
}

// A window of the test thread that counts the messages it answered.
class CountingWindow {
 public:
  static const UINT kProbe = WM_APP + 7;
  CountingWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "kestro send probe";
    ::RegisterClassA(&wc);
    m_wnd = ::CreateWindowA("kestro send probe", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~CountingWindow() {
    if (m_wnd) ::DestroyWindow(m_wnd);
  }
  HWND Get() const { return m_wnd; }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kProbe) return 42;
    return ::DefWindowProcA(w, msg, wp, lp);
  }
  HWND m_wnd = nullptr;
};

// A peer that accepts and never reads: a send from the window's thread gives
// up within the send time-out, the window answers another thread's message
// within that time, the GM is told and the connection is rebuilt.
TEST_F(NetClientTest, SendToAPeerThatNeverReadsFailsWithinTheTimeOutAndReconnects) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  NetClient& c = NewClient();
  const DWORD kTimeout = 1500;
  c.SetSendTimeout(kTimeout);
  std::vector<std::string> states;
  std::mutex lock;
  c.SetStateListener([&](const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    states.push_back(s);
  });
  std::unique_ptr<PeerLink> link = ConnectTo(c, peer);
  ASSERT_TRUE(link);
  CountingWindow window;
  ASSERT_TRUE(window.Get());

  // Another thread asks the window while the sends fill the buffers; a
  // watchdog stops the network should a send never return.
  std::atomic<bool> sending{true};
  std::atomic<LONGLONG> longestAnswerMs{0};
  std::atomic<int> unanswered{0};
  std::thread prober([&] {
    while (sending.load()) {
      auto t0 = std::chrono::steady_clock::now();
      DWORD_PTR result = 0;
      if (!::SendMessageTimeoutA(window.Get(), CountingWindow::kProbe, 0, 0, SMTO_NORMAL, 20000, &result) || result != 42)
        ++unanswered;
      LONGLONG ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
      if (ms > longestAnswerMs.load()) longestAnswerMs = ms;
      ::Sleep(20);
    }
  });
  std::atomic<bool> watchdogFired{false};
  std::thread watchdog([&] {
    if (!WaitUntil([&] { return !sending.load(); }, 30000)) {
      watchdogFired = true;
      SignalStopEvent();
    }
  });
  std::string body(60000, 'z');
  body[0] = static_cast<char>(129);
  body[1] = 5;
  LONGLONG failedSendMs = -1;
  int sent = 0;
  for (; sent < 4000; ++sent) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = c.SendCmd(body.data(), body.size());
    LONGLONG ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) {
      failedSendMs = ms;
      break;
    }
    // The window's messages go on between two sends.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  }
  sending = false;
  {  // answers the prober's last question
    MSG msg;
    DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < 200)
      while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  }
  prober.join();
  watchdog.join();
  ASSERT_FALSE(watchdogFired.load()) << "a send never returned";
  ASSERT_GE(failedSendMs, 0) << "every send went: " << sent;
  EXPECT_GE(failedSendMs, static_cast<LONGLONG>(kTimeout) - 100);
  EXPECT_LT(failedSendMs, static_cast<LONGLONG>(kTimeout) + 3000);
  EXPECT_EQ(unanswered.load(), 0);
  EXPECT_LT(longestAnswerMs.load(), static_cast<LONGLONG>(kTimeout) + 3000);
  {
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(states, std::vector<std::string>{"send timed out, reconnecting.\n"});
  }
  // The stuck connection is closed and rebuilt; sends go through again.
  EXPECT_TRUE(link->ClosedByClient(3000));
  std::unique_ptr<PeerLink> second = peer.Accept(5000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Recv(10), kNullFrame);
  ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); }, 3000));
  Cmd::t_NullCmd cmd(129, 101);
  EXPECT_TRUE(c.SendCmd(cmd));
  EXPECT_EQ(second->Recv(10), Frame(129, 101, 0));
}

// The shipped bound: with nothing shortened, one send to a peer that reads
// nothing fails after about the 5 s the README gives, and the stuck
// connection is closed.
TEST_F(NetClientTest, AStalledSendWithTheShippedSettingsFailsAfterAboutFiveSeconds) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  m_clients.emplace_back(new NetClient(1));
  NetClient& c = *m_clients.back();
  std::unique_ptr<PeerLink> link = ConnectTo(c, peer);
  ASSERT_TRUE(link);
  // Commands until the kernel's buffers on both ends are full: the send that
  // finds them full stalls.
  std::string body(60000, 'z');
  body[0] = static_cast<char>(129);
  body[1] = 5;
  LONGLONG failedSendMs = -1;
  for (int sent = 0; sent < 4000 && failedSendMs < 0; ++sent) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!c.SendCmd(body.data(), body.size()))
      failedSendMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  }
  ASSERT_GE(failedSendMs, 0) << "every send went";
  EXPECT_GE(failedSendMs, 4900);
  EXPECT_LT(failedSendMs, 8000);
  EXPECT_TRUE(link->ClosedByClient(3000));
}

TEST_F(NetClientTest, OneCloseEndsEveryNetworkThreadOfTheProcess) {
  Peer peer;
  ASSERT_TRUE(peer.Listen());
  NetClient& a = NewClient();
  NetClient& b = NewClient();
  Recorder rec;
  a.RegisterHandler(129005, 6, rec.Handler());
  std::unique_ptr<PeerLink> la = ConnectTo(a, peer);
  std::unique_ptr<PeerLink> lb = ConnectTo(b, peer);
  ASSERT_TRUE(la && lb);
  EXPECT_EQ(NetThread::LiveCount(), 6);  // socket, receive, dispatch of each

  a.Close();
  EXPECT_FALSE(a.HasHandler(129005));
  EXPECT_TRUE(WaitUntil([] { return NetThread::LiveCount() == 0; }, 3000));
  EXPECT_TRUE(la->ClosedByClient(1000));
  EXPECT_TRUE(lb->ClosedByClient(1000));
}

}  // namespace
