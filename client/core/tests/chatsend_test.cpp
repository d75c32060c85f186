// The chat and report managers on a real chat connection to a peer that
// never reads: while a subscription's send waits for the full socket, a
// chat line and a report that arrive are delivered at once.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ChatManager.h"
#include "FakeGame.h"
#include "KestroCommand.h"
#include "ReportManager.h"
#include "clientfornet.h"
#include "dsockclass.h"
#include "testpeer.h"

using namespace Cmd::Kestro;

namespace {

const DWORD kZone = 65541;

// A fake game whose chat connection (client 2) is a real network client.
class NetChatGame : public FakeGame {
 public:
  NetChatGame(int id, CGmNetClient* chat) : FakeGame(id), m_net(chat) {}
  CGmNetClient* GetClient(int clientId) override { return clientId == 2 ? m_net : FakeGame::GetClient(clientId); }

 private:
  CGmNetClient* m_net;  // not owned; outlives the game
};

class StuckSendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SocketInit::Instance();
    OpenFirstWindow();
  }
  void SetUp() override {
    ASSERT_TRUE(m_peer.Listen());
    m_net.reset(new NetClient(7));
    m_net->SetSendTimeout(20000);  // a stuck send stays stuck for the test
    ASSERT_TRUE(m_net->Connect("127.0.0.1", m_peer.Port()));
    m_link = m_peer.Accept();
    ASSERT_TRUE(m_link);
    ASSERT_EQ(m_link->Recv(10).size(), 10u);  // the null command
    m_game.reset(new NetChatGame(7, m_net.get()));
  }
  void TearDown() override {
    m_link.reset();  // the peer goes: stuck sends fail at once
    if (m_filler.joinable()) m_filler.join();
    m_net.reset();   // closes and waits for its threads
    EXPECT_EQ(NetThread::LiveCount(), 0);
    EXPECT_TRUE(ResetStopEventForTesting());
  }

  // Fills the socket from another thread until its send is stuck (no send
  // has ended for a second); false when the sends never stuck.
  bool FillUntilStuck() {
    std::atomic<int>& sends = m_sends;
    m_filler = std::thread([this, &sends] {
      std::string body(60000, 'z');
      body[0] = static_cast<char>(129);
      body[1] = 5;
      while (m_net->SendCmd(body.data(), body.size())) ++sends;
    });
    int last = -1;
    for (int checks = 0; checks < 30; ++checks) {
      const int now = sends.load();
      if (now == last && now > 0) return true;
      last = now;
      ::Sleep(1000);
    }
    return false;
  }

  Peer m_peer;
  std::unique_ptr<NetClient> m_net;
  std::unique_ptr<PeerLink> m_link;
  std::unique_ptr<NetChatGame> m_game;
  std::thread m_filler;
  std::atomic<int> m_sends{0};
};

// A line arrives on the connection while a subscription of the manager
// waits in its send (behind the full socket): its observer gets it without
// waiting for the send. For the chat manager (a chat line) and the report
// manager (a reported line).
TEST_F(StuckSendTest, ALineArrivingWhileASubscriptionSendIsStuckIsDeliveredAtOnce) {
  ChatManager chat(7, m_game.get());
  ReportManager reports(7, m_game.get());
  std::atomic<int> lines{0}, reported{0};
  const int chatObserver = chat.AddObserver([&](const ChatRecord&) { return ++lines > 0; }, false);
  chat.SetNotify(chatObserver, true);
  const int reportObserver = reports.AddObserver([&](const ChatRecord&) { return ++reported > 0; }, false);
  reports.SetNotify(reportObserver, true);
  // As the game's handlers hand them on, on the connection's dispatch thread.
  ASSERT_TRUE(m_net->RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO, PARA_CHAT_KESTRO), sizeof(t_Chat_Kestro),
                                     [&chat](const CmdPtr&) {
                                       chat.Notify(ChatRecord());
                                       return true;
                                     }));
  ASSERT_TRUE(m_net->RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO, PARA_REPORTCHAT_KESTRO),
                                     sizeof(t_ReportChat_Kestro), [&reports](const CmdPtr&) {
                                       return reports.OnReport(ChatRecord());
                                     }));
  ASSERT_TRUE(FillUntilStuck()) << "the socket never filled";

  struct Case {
    const char* what;
    std::function<bool()> subscribe;  // the user-interface thread's call that sends
    std::string line;                 // what the relay sends meanwhile
    std::atomic<int>* delivered;
  };
  t_Chat_Kestro chatLine;
  t_ReportChat_Kestro reportLine;
  Case cases[] = {
      {"chat zone", [&] { return chat.AddZone("gm01", kZone); }, Frame(&chatLine, sizeof chatLine), &lines},
      {"report zone", [&] { return reports.AddZone("gm01", kZone); }, Frame(&reportLine, sizeof reportLine),
       &reported},
  };
  std::vector<std::thread> subscribers;
  std::vector<std::unique_ptr<std::atomic<bool>>> returned;
  for (Case& c : cases) {
    returned.emplace_back(new std::atomic<bool>(false));
    std::atomic<bool>* done = returned.back().get();
    subscribers.emplace_back([&c, done] {
      c.subscribe();
      *done = true;
    });
    ::Sleep(300);  // the subscription is in its send now
    EXPECT_TRUE(m_link->Send(c.line)) << c.what;
    EXPECT_TRUE(WaitUntil([&c] { return c.delivered->load() > 0; }, 5000))
        << c.what << ": the line waited for the stuck send";
    EXPECT_FALSE(done->load()) << c.what << ": its send was not stuck";
  }
  // The peer goes: the stuck sends fail, and no zone is recorded for them.
  m_link.reset();
  for (std::thread& t : subscribers) t.join();
  EXPECT_EQ(0, chat.GetZoneCount(kZone)) << "a zone whose send failed is recorded";
}

}  // namespace
