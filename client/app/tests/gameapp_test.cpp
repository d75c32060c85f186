// The game manager and the per-game application object against an
// in-process relay peer: plain Winsock listeners driven by test threads.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "clientfornet.h"
#include "dsockclass.h"
#include "testpeer.h"

namespace {

using Cmd::Kestro::t_Chat_Kestro;
using Cmd::Kestro::t_GmRequestData_Kestro;
using Cmd::Kestro::t_REQUEST_CHAT;
using Cmd::KestroEx::t_Damain_Auth_Kestro;
using Cmd::KestroEx::t_Damain_AuthReply_Kestro;

// The relay of one game: a command and a chat listener, the accepted links.
struct GamePeer {
  // Listening starts in the constructor because GameFile reads both port numbers, so they must be
  // known before the configuration is written.
  GamePeer() {
    comm.Listen();
    chat.Listen();
  }
  Peer comm;
  Peer chat;
  // Both links stay null until AcceptBoth. Resetting them later drops the connections while the
  // listeners stay open, so the same GamePeer can accept the rebuilt links.
  std::unique_ptr<PeerLink> commLink;
  std::unique_ptr<PeerLink> chatLink;
  // Accepts both links (the client connects them before the script runs).
  bool AcceptBoth() {
    // Each accept waits up to five seconds. The links are tested before they are used, and the
    // first frame of each, six bytes long, is consumed here so that the login is the next frame a
    // script reads.
    commLink = comm.Accept(5000);
    chatLink = chat.Accept(5000);
    return commLink && chatLink && commLink->RecvFrame().size() == 6 && chatLink->RecvFrame().size() == 6;
  }
};

// Binary mode keeps the line ends as given. The stream closes on return, so the file is complete
// before the manager reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Points one game's command and chat servers at the peer's ports. Country 3 is there for the chat
// test, which expects its name in the received record. Names are converted because the XML
// declares UTF-8.
std::string GameFile(const GamePeer& p) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n <comm_server ip=\"127.0.0.1\" port=\"" +
         std::to_string(p.comm.Port()) + "\"/>\n <chat_server ip=\"127.0.0.1\" port=\"" + std::to_string(p.chat.Port()) +
         "\"/>\n <countries>\n  <c id=\"3\" name=\"" + AnsiToUtf8("吴国") + "\"/>\n </countries>\n</game>\n";
}

// config.xml with the games (id, name) enabled.
std::string ConfigXml(const std::vector<std::pair<int, std::string>>& games) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n";
  for (const auto& g : games)
    xml += "  <game id=\"" + std::to_string(g.first) + "\" name=\"" + AnsiToUtf8(g.second) + "\" enabled=\"1\"/>\n";
  return xml + " </games>\n</config>\n";
}

// Makes a new folder per call. The process id separates this program from the child that the exit
// test starts, whose counter begins at 0 as well.
std::string TempDir() {
  static int counter = 0;
  char tmp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, tmp);
  // The system returns the temp path with its trailing backslash, so the folder name is appended
  // directly.
  std::string dir = std::string(tmp) + "kestro_app_" + std::to_string(::GetCurrentProcessId()) + "_" +
                    std::to_string(counter++);
  ::CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// Gives each test its own manager with in-process peers and checks afterwards that no network
// thread is left. The listener set by Start fills m_texts, which a test reads or clears on its own
// thread.
class GameAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SocketInit::Instance();
    OpenFirstWindow();
  }
  // Also called by hand between the rounds of the login test, so it must work when the manager is
  // already gone: resetting an empty pointer does nothing.
  void TearDown() override {
    m_manager.reset();  // closes every client: every network thread ends
    SetGameContextSource(nullptr);
    EXPECT_EQ(NetThread::LiveCount(), 0);
    EXPECT_TRUE(ResetStopEventForTesting());
  }
  // A manager over the games, each with its own peer, connected.
  GameAppManager& Start(const std::vector<std::pair<int, std::string>>& games,
                        std::vector<std::unique_ptr<GamePeer>>& peers) {
    std::string dir = TempDir();
    // Peers are added in the order of the games, so peers[i] belongs to games[i] and to codes[i]
    // in AnswerLogins.
    for (const auto& g : games) {
      peers.emplace_back(new GamePeer);
      // The path comes from the manager's own naming rule, so a game whose name changes the file
      // name is still found.
      WriteText(GameAppManager::GameFilePath(dir, g.first, g.second), GameFile(*peers.back()));
    }
    WriteText(dir + "\\config.xml", ConfigXml(games));
    m_manager.reset(new GameAppManager);
    m_manager->SetGameDir(dir);
    EXPECT_TRUE(m_manager->Init((dir + "\\config.xml").c_str()));
    m_manager->SetMsgListener([this](const std::string& text) { m_texts.push_back(text); });
    std::string errors;
    // Run connects before any peer accepts. That works because the system completes connections to
    // a listening socket by itself, so AcceptBoth can come later and from another thread.
    EXPECT_TRUE(m_manager->Run(errors));
    EXPECT_EQ(errors, "");
    return *m_manager;
  }

  // The listener writes to m_texts, which is destroyed before this member. TearDown has reset the
  // manager by then, so the listener is gone first.
  std::unique_ptr<GameAppManager> m_manager;
  std::vector<std::string> m_texts;
};

// Answers the login of every game that has a code; -1: silent.
void AnswerLogins(std::vector<std::unique_ptr<GamePeer>>& peers, std::vector<int> codes, std::atomic<int>& seen) {
  // Serves the games one after another on the script's thread. A failed accept ends the script
  // early, which leaves the seen count below the number of games.
  for (std::size_t i = 0; i < peers.size(); ++i) {
    GamePeer& p = *peers[i];
    if (!p.AcceptBoth()) return;
    // Both logins are read before anything is answered, and the answer goes out on the command
    // link alone. The result of Login in these tests therefore rests on the command connections.
    std::string chatAuth = p.chatLink->RecvCmd(Cmd::KestroEx::CMD_KESTRO_EX, Cmd::KestroEx::PARA_DOMAIN_AUTH_KESTRO);
    std::string auth = p.commLink->RecvCmd(Cmd::KestroEx::CMD_KESTRO_EX, Cmd::KestroEx::PARA_DOMAIN_AUTH_KESTRO);
    if (auth.size() == sizeof(t_Damain_Auth_Kestro) && chatAuth.size() == auth.size()) ++seen;
    // A silent game has already been counted in seen, so a test can tell a login that was never
    // sent from one that was left unanswered.
    if (codes[i] < 0) continue;
    t_Damain_AuthReply_Kestro reply;
    reply.ret = static_cast<BYTE>(codes[i]);
    reply.uid = 7;
    std::strcpy(reply.gmName, "gm01");
    std::strcpy(reply.privlist, "a&b");
    p.commLink->Send(Frame(&reply, sizeof reply));
  }
}

// Code 1 accepts; 0, 2 and 3 each have their own text, put after the name of the refusing game.
// Code 5 has no text, so {1, 5} leaves just the second game's name.
TEST_F(GameAppTest, LoginAnswersGiveTheResultAndTheRefusingGamesText) {
  struct Case {
    std::vector<int> codes;
    bool ok;
    std::string error;
  } cases[] = {
      {{1, 1}, true, ""},
      {{2, 1}, false, "甲用户名错误..."},
      {{1, 0}, false, "乙密码错误..."},
      {{3, 1}, false, "甲用户已登录..."},
      {{1, 5}, false, "乙"},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<GamePeer>> peers;
    GameAppManager& m = Start({{7, "甲"}, {9, "乙"}}, peers);
    std::atomic<int> seen{0};
    // Login blocks until the games have answered, so the peers need a thread of their own. It uses
    // peers and seen by reference, and the join below ends it before either goes out of scope.
    std::thread script(AnswerLogins, std::ref(peers), c.codes, std::ref(seen));
    DWORD start = ::GetTickCount();
    m.Login("gm01", "secret", 10000);
    DWORD spent = ::GetTickCount() - start;
    script.join();
    EXPECT_EQ(seen.load(), 2);
    // Every game answered: no wait for the time-out.
    EXPECT_LT(spent, 5000u);
    std::string error;
    EXPECT_EQ(m.GetLoginError(error), c.ok);
    EXPECT_EQ(error, c.error);
    // codes[0] belongs to game 7. Its GM name is checked just in the rounds where that game
    // accepted, since the name arrives with the answer.
    if (c.codes[0] == 1) {
      EXPECT_EQ(m.GetGameApp(7)->GetGmName(), "gm01");
    }
    m.Shutdown();
    // Ends the round as the fixture would: the manager is destroyed, the thread count checked and
    // the stop event reset. The next Start then begins from the same state as a new test.
    TearDown();
  }
}

// Game 7 accepts and game 9 stays silent. The empty text is what separates a time-out from a
// refusal, which names its game.
TEST_F(GameAppTest, SilentGameGivesFailureWithEmptyTextAfterTheWait) {
  std::vector<std::unique_ptr<GamePeer>> peers;
  GameAppManager& m = Start({{7, "甲"}, {9, "乙"}}, peers);
  std::atomic<int> seen{0};
  std::thread script(AnswerLogins, std::ref(peers), std::vector<int>{1, -1}, std::ref(seen));
  DWORD start = ::GetTickCount();
  m.Login("gm01", "secret", 1500);
  DWORD spent = ::GetTickCount() - start;
  script.join();
  // The lower bound sits 100 ms below the time-out because the tick count advances in coarse
  // steps. The upper bound shows that the wait is not repeated for each game.
  EXPECT_GE(spent, 1400u);
  EXPECT_LT(spent, 4000u);
  std::string error;
  EXPECT_FALSE(m.GetLoginError(error));
  EXPECT_EQ(error, "");
  m.Shutdown();
}

t_Damain_AuthReply_Kestro AuthReply(BYTE ret) {
  t_Damain_AuthReply_Kestro reply;
  reply.ret = ret;
  reply.uid = 7;
  std::strcpy(reply.gmName, "gm01");
  std::strcpy(reply.privlist, "a&b");
  return reply;
}

// Waits like WaitUntil but also dispatches this thread's window messages, through which texts from
// other threads reach the listener. With a condition that stays false it pumps for the whole time
// given.
void PumpUntil(const std::function<bool()>& done, DWORD ms) {
  WaitUntil([&] {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    return done();
  }, ms);
}

// Logs in, subscribes a zone for chat and for reports, then drops both links twice. The first time
// the new logins are accepted and the subscriptions must be sent again; the second time the chat
// login is refused.
TEST_F(GameAppTest, RebuiltConnectionsLogInAgainAndRestoreTheChatSubscriptions) {
  std::vector<std::unique_ptr<GamePeer>> peers;
  GameAppManager& m = Start({{7, "甲"}}, peers);
  GameApp* app = m.GetGameApp(7);
  ASSERT_NE(app, nullptr);
  for (int id : {1, 2}) {
    // Short delays let the client reconnect well within the five seconds that AcceptBoth waits for
    // each link.
    app->GetClient(id)->SetReconnectDelays(20, 100);
    app->GetClient(id)->SetConnectTimeout(2000);
  }
  std::atomic<int> seen{0};
  std::thread script(AnswerLogins, std::ref(peers), std::vector<int>{1}, std::ref(seen));
  m.Login("gm01", "secret", 5000);
  script.join();
  std::string error;
  ASSERT_TRUE(m.GetLoginError(error));
  GamePeer& p = *peers[0];

  // Just the game and zone parts are set. The combined id used below is read from the same object,
  // so both parts must be filled in first.
  ElementObject::Zone zone;
  zone.zone.game = 7;
  zone.zone.zone = 5;
  std::strcpy(zone.name, "z5");
  app->GetConfigManager()->GetElementObject()->AddZone(zone);
  ASSERT_TRUE(app->GetChatManager()->AddZone("gm01", zone.zone.id));
  // Default-built commands serve as patterns: their cmd and para select what to receive, and their
  // size is the length expected.
  const t_REQUEST_CHAT chatRequest;
  const t_GmRequestData_Kestro zoneRequest;
  ASSERT_EQ(p.chatLink->RecvCmd(chatRequest.cmd, chatRequest.para).size(), sizeof chatRequest);
  ASSERT_EQ(p.chatLink->RecvCmd(zoneRequest.cmd, zoneRequest.para).size(), sizeof zoneRequest);
  ASSERT_TRUE(app->GetReportManager()->AddZone("gm01", zone.zone.id));
  const Cmd::KestroEx::t_MonitorReport_Kestro reportRequest;
  const Cmd::KestroEx::t_GmReqReportData_Kestro reportZone;
  ASSERT_EQ(p.chatLink->RecvCmd(reportRequest.cmd, reportRequest.para).size(), sizeof reportRequest);
  ASSERT_EQ(p.chatLink->RecvCmd(reportZone.cmd, reportZone.para).size(), sizeof reportZone);

  // Answers (command, chat) to the re-login of the rebuilt connections.
  const std::string lost = "# [甲][7] 重新登录失败, 登录已失效!";
  // The command login is accepted in both rounds, so the chat answer alone decides between
  // restoring the subscriptions and reporting the loss.
  const BYTE answers[][2] = {{1, 1}, {1, 0}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(int(answer[1]));
    // Clears the texts of the round before, so the counts below cover this round alone.
    m_texts.clear();
    // Destroying the links closes them from the server side, which is what makes the client
    // rebuild its connections.
    p.commLink.reset();
    p.chatLink.reset();
    ASSERT_TRUE(p.AcceptBoth());  // the null command first
    for (PeerLink* link : {p.commLink.get(), p.chatLink.get()}) {
      // Reads the very next frame instead of searching for a login command, so anything the client
      // sent ahead of its login fails the size check.
      std::string auth = link->RecvFrame();
      ASSERT_EQ(auth.size(), sizeof(t_Damain_Auth_Kestro));
      t_Damain_Auth_Kestro cmd;
      std::memcpy(&cmd, auth.data(), sizeof cmd);
      EXPECT_EQ(cmd.cmd, Cmd::KestroEx::CMD_KESTRO_EX);
      EXPECT_EQ(cmd.para, Cmd::KestroEx::PARA_DOMAIN_AUTH_KESTRO);
      EXPECT_STREQ(cmd.userName, "gm01");
      // The test calls Login just once, so the client must have kept the name and password to send
      // them again here.
      EXPECT_STREQ(cmd.passwd, "secret");
      EXPECT_EQ(cmd.gametype, 7);
    }
    t_Damain_AuthReply_Kestro commReply = AuthReply(answer[0]);
    t_Damain_AuthReply_Kestro chatReply = AuthReply(answer[1]);
    ASSERT_TRUE(p.commLink->Send(Frame(&commReply, sizeof commReply)));
    ASSERT_TRUE(p.chatLink->Send(Frame(&chatReply, sizeof chatReply)));
    if (answer[1] == 1) {
      // The restored requests must arrive in the order of the first subscription: chat request,
      // chat zone, report request, report zone. This one is compared byte for byte with a
      // default-built command.
      EXPECT_EQ(p.chatLink->RecvFrame(), std::string(reinterpret_cast<const char*>(&chatRequest), sizeof chatRequest));
      std::string again = p.chatLink->RecvFrame();
      ASSERT_EQ(again.size(), sizeof zoneRequest);
      t_GmRequestData_Kestro z;
      std::memcpy(&z, again.data(), sizeof z);
      EXPECT_EQ(z.para, zoneRequest.para);
      EXPECT_EQ(z.zone.id, zone.zone.id);
      EXPECT_STREQ(z.gmName, "gm01");
      std::string monitor = p.chatLink->RecvFrame();
      ASSERT_EQ(monitor.size(), sizeof reportRequest);
      // The second byte of a command holds its para. The cast keeps values above 127 from
      // comparing as negative.
      EXPECT_EQ(BYTE(monitor[1]), reportRequest.para);
      std::string reportAgain = p.chatLink->RecvFrame();
      ASSERT_EQ(reportAgain.size(), sizeof reportZone);
      Cmd::KestroEx::t_GmReqReportData_Kestro rz;
      std::memcpy(&rz, reportAgain.data(), sizeof rz);
      EXPECT_EQ(rz.para, reportZone.para);
      EXPECT_EQ(rz.zone.id, zone.zone.id);
      // Pumps for the full 100 ms, so a failure text that was posted late would still be delivered
      // and counted.
      PumpUntil([] { return false; }, 100);
      EXPECT_EQ(std::count(m_texts.begin(), m_texts.end(), lost), 0);
    } else {
      // Refused: nothing is asked for, the lost login is reported.
      EXPECT_EQ(p.chatLink->RecvFrame(300), "");
      // First waits for the text to appear, then the exact count shows that it was reported once
      // and not once per connection.
      PumpUntil([&] { return std::find(m_texts.begin(), m_texts.end(), lost) != m_texts.end(); }, 3000);
      EXPECT_EQ(std::count(m_texts.begin(), m_texts.end(), lost), 1);
    }
  }
  m.Shutdown();
}

TEST_F(GameAppTest, Game16ChatLineReachesTheObserverWithEmotes) {
  std::vector<std::unique_ptr<GamePeer>> peers;
  GameAppManager& m = Start({{16, "丙"}}, peers);
  ASSERT_TRUE(peers[0]->AcceptBoth());
  // Index 0 gives the first game in the list, not a game with id 0; the id check below confirms it
  // is game 16.
  GameApp* app = m.GetGameApp(0);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->GetId(), 16);
  // The observer and the waiting test thread both use lines, so each access takes this lock.
  std::mutex lock;
  std::vector<ChatRecord> lines;
  int id = app->GetChatManager()->AddObserver(
      [&](const ChatRecord& r) {
        std::lock_guard<std::mutex> g(lock);
        lines.push_back(r);
        return true;
      },
      false);
  app->GetChatManager()->SetNotify(id, true);

  t_Chat_Kestro chat;
  chat.zone.game = 16;
  chat.zone.zone = 5;
  std::strcpy(chat.userName, "player");
  // Sent as a number and expected back as the name that GameFile gives to country 3.
  chat.countryID = 3;
  chat.dwType = 4;
  // Holds the emote mark "?A" twice. Each one is replaced on its own, so the text around them must
  // survive.
  std::strcpy(chat.content, "hi?Athere?A");
  std::strcpy(chat.server, "s1");
  ASSERT_TRUE(peers[0]->chatLink->Send(Frame(&chat, sizeof chat)));
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> g(lock);
    return !lines.empty();
  }, 5000));
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(lines[0].content, "hi表情there表情");
  EXPECT_EQ(lines[0].userName, "player");
  EXPECT_EQ(lines[0].country, "吴国");
  EXPECT_EQ(lines[0].zone.id, chat.zone.id);
  EXPECT_EQ(lines[0].channel, 4u);
  EXPECT_EQ(lines[0].server, "s1");
}

// The peers never accept here; the handlers are in place once Run has connected.
TEST_F(GameAppTest, DisconnectLeavesNoHandlerOnEitherClient) {
  std::vector<std::unique_ptr<GamePeer>> peers;
  GameAppManager& m = Start({{7, "甲"}}, peers);
  GameApp* app = m.GetGameApp(7);
  ASSERT_NE(app, nullptr);
  const int commKeys[] = {129125, 129104, 129124, 129122, 129126, 129123, 129142, 129145, 129152, 129102,
                          129106, 129149, 128028, 128029, 129120, 128007, 129112, 129116, 129118,
                          128011, 128013, 128040, 129158, 129160, 2014};
  const int chatKeys[] = {128001, 128032, 128037};
  // Checking that the keys are present first gives the later absence its meaning. Client 1 is the
  // command connection and client 2 the chat connection.
  for (int k : commKeys) EXPECT_TRUE(app->GetClient(1)->HasHandler(k)) << k;
  for (int k : chatKeys) EXPECT_TRUE(app->GetClient(2)->HasHandler(k)) << k;
  m.Shutdown();
  // Shutdown leaves the application objects alive, so app can still be asked here; they go when
  // TearDown destroys the manager.
  for (int k : commKeys) EXPECT_FALSE(app->GetClient(1)->HasHandler(k)) << k;
  for (int k : chatKeys) EXPECT_FALSE(app->GetClient(2)->HasHandler(k)) << k;
}

TEST_F(GameAppTest, MissingGameFileAndRefusedConnectAreReportedPerGame) {
  std::string dir = TempDir();
  // A connection to it still succeeds, because the system completes it without an accept. Game 7
  // therefore fails through its chat port alone.
  Peer refusing;  // listens, never accepts
  ASSERT_TRUE(refusing.Listen());
  unsigned short port = refusing.Port();
  WriteText(dir + "\\config.xml", ConfigXml({{7, "甲"}, {8, "乙"}}));
  WriteText(dir + "\\7.xml", "<?xml version=\"1.0\"?>\n<game><comm_server ip=\"127.0.0.1\" port=\"" +
                                 std::to_string(port) + "\"/><chat_server ip=\"127.0.0.1\" port=\"0\"/></game>\n");
  m_manager.reset(new GameAppManager);
  m_manager->SetGameDir(dir);
  ASSERT_TRUE(m_manager->Init((dir + "\\config.xml").c_str()));
  m_manager->SetMsgListener([this](const std::string& text) { m_texts.push_back(text); });
  // Game 7's command server accepts; its chat port is 0. Game 8 has no file.
  std::string errors;
  // One failing game does not stop the run: game 8 is still tried, and errors collects one line
  // per game.
  EXPECT_FALSE(m_manager->Run(errors));
  EXPECT_TRUE(m_manager->GetGameApp(7)->GetClient(1)->IsConnected());
  EXPECT_EQ(errors, "# 连接 [甲][7] Halvern失败! \n# 连接 [乙][8] Halvern失败! \n");
  ASSERT_EQ(m_texts.size(), 2u);
  EXPECT_EQ(m_texts[1], "# 连接 [乙][8] Halvern失败!");
  // An unknown id gives null, while 0 stands for the first game.
  EXPECT_EQ(m_manager->GetGameApp(3), nullptr);
  EXPECT_EQ(m_manager->GetGameApp(0)->GetId(), 7);
  m_manager->Shutdown();
}

// Uses a configuration without games, since Notify needs neither a connection nor a call of Run.
TEST_F(GameAppTest, ProgressTextsOfOtherThreadsArePostedToTheListenersThread) {
  std::string dir = TempDir();
  WriteText(dir + "\\config.xml", ConfigXml({}));
  m_manager.reset(new GameAppManager);
  ASSERT_TRUE(m_manager->Init((dir + "\\config.xml").c_str()));
  DWORD ui = ::GetCurrentThreadId();
  std::vector<DWORD> threads;
  m_manager->SetMsgListener([&](const std::string& text) {
    m_texts.push_back(text);
    threads.push_back(::GetCurrentThreadId());
  });
  std::thread worker([this] { m_manager->Notify("connect server timeout.\n"); });
  worker.join();
  // The worker has ended, yet the listener has not run: the text waits in this thread's message
  // queue until it is pumped.
  EXPECT_TRUE(m_texts.empty());
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  ASSERT_EQ(m_texts.size(), 1u);
  EXPECT_EQ(m_texts[0], "connect server timeout.\n");
  EXPECT_EQ(threads[0], ui);
  // On the listener's own thread the text is delivered within the call, so the count rises without
  // pumping.
  m_manager->Notify("here");
  EXPECT_EQ(m_texts.size(), 2u);
}

// Two connected, logged-in games; a handler of one of them is still running
// when Shutdown starts. Shutdown returns only once every network thread of
// both games has ended (the handler first), and every link is closed.
TEST_F(GameAppTest, ShutdownReturnsWithEveryThreadOfBothGamesEnded) {
  std::vector<std::unique_ptr<GamePeer>> peers;
  GameAppManager& m = Start({{7, "甲"}, {9, "乙"}}, peers);
  std::atomic<int> seen{0};
  std::thread script(AnswerLogins, std::ref(peers), std::vector<int>{1, 1}, std::ref(seen));
  m.Login("gm01", "secret", 5000);
  script.join();
  std::string error;
  ASSERT_TRUE(m.GetLoginError(error)) << error;
  EXPECT_EQ(NetThread::LiveCount(), 12);  // socket, receive and dispatch of four clients

  // Manual reset and initially not set. The handler sets it before it sleeps, so Shutdown starts
  // while the handler still has about 300 ms to run.
  HANDLE entered = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> finished{false};
  GameApp* app = m.GetGameApp(9);
  // The last argument, 2, selects the chat client. The handler uses locals of this test by
  // reference, which holds because Shutdown returns only after it has finished.
  app->RegisterHandler(129250, sizeof(Cmd::t_NullCmd), [&, app](const CmdPtr&) {
    ::SetEvent(entered);
    ::Sleep(300);
    finished = app->GetName() == "乙";  // the application object is still whole
    return true;
  }, 2);
  // Command 129 with para 250 gives key 129250, the one registered above.
  const Cmd::t_NullCmd slow(129, 250);
  ASSERT_TRUE(peers[1]->chatLink->Send(Frame(&slow, sizeof slow)));
  ASSERT_EQ(::WaitForSingleObject(entered, 5000), WAIT_OBJECT_0);
  m.Shutdown();
  EXPECT_EQ(NetThread::LiveCount(), 0);
  // The flag is set at the end of the handler, so finding it true right after Shutdown proves that
  // the handler was waited for.
  EXPECT_TRUE(finished.load());
  for (auto& p : peers)
    for (PeerLink* link : {p->commLink.get(), p->chatLink.get()}) EXPECT_TRUE(link->ClosedByClient(1000));
  ::CloseHandle(entered);
}

// The client's own path: the process-wide manager with two connected games,
// Shutdown, then the end of the process with its exit-time destructors.
// Runs in a child process of this program (the test below starts it).
TEST(GameAppExit, ChildShutsDownAndExits) {
  // Without the variable the test is skipped, so a normal run does not start and shut down the
  // process-wide manager in the parent.
  if (std::getenv("KESTRO_EXIT_CHILD") == nullptr) GTEST_SKIP() << "runs as the child of the next test";
  // There is no fixture here, so the sockets have to be initialised by the test itself.
  SocketInit::Instance();
  std::vector<std::unique_ptr<GamePeer>> peers;
  std::string dir = TempDir();
  for (int id : {7, 9}) {
    peers.emplace_back(new GamePeer);
    WriteText(dir + "\\" + std::to_string(id) + ".xml", GameFile(*peers.back()));
  }
  WriteText(dir + "\\config.xml", ConfigXml({{7, "甲"}, {9, "乙"}}));
  GameAppManager& m = GameAppManager::Instance();
  m.SetGameDir(dir);
  ASSERT_TRUE(m.Init((dir + "\\config.xml").c_str()));
  // Captures nothing, because the process-wide manager outlives this function and its locals.
  m.SetMsgListener([](const std::string&) {});
  std::string errors;
  ASSERT_TRUE(m.Run(errors)) << errors;
  std::atomic<int> seen{0};
  std::thread script(AnswerLogins, std::ref(peers), std::vector<int>{1, 1}, std::ref(seen));
  m.Login("gm01", "secret", 5000);
  script.join();
  ASSERT_EQ(NetThread::LiveCount(), 12);
  m.Shutdown();
  ASSERT_EQ(NetThread::LiveCount(), 0);
}

// Starts this same program again with the test above as its only one. A hang or crash in the
// exit-time destructors cannot be seen from inside the process, so the parent judges it by the
// wait and the exit code.
TEST(GameAppExit, ProcessExitsCleanlyAfterShutdown) {
  char exe[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
  // The quotes keep a program path with spaces together as one argument.
  std::string cmdLine = std::string("\"") + exe + "\" --gtest_filter=GameAppExit.ChildShutsDownAndExits";
  // The child inherits the environment as it stands at its creation, so the variable is set before
  // and removed straight after, whether or not the start succeeded.
  ASSERT_TRUE(::SetEnvironmentVariableA("KESTRO_EXIT_CHILD", "1"));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = ::CreateProcessA(nullptr, &cmdLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  ::SetEnvironmentVariableA("KESTRO_EXIT_CHILD", nullptr);
  ASSERT_TRUE(started);
  EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  // Starts as a failure, so a call that cannot fetch the code does not pass as a clean exit. Zero
  // requires that the child's test passed and that its exit went through.
  DWORD code = 1;
  ::GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
}

TEST(GameAppRules, FileNamesAndMarkup) {
  // The special file name needs both id 20 and "Sovak" in the game's name; the next two lines each
  // lack one of them and get the plain name.
  EXPECT_EQ(GameAppManager::GameFilePath("C:\\k", 20, "Sovak edition"), "C:\\k\\20Brune.xml");
  EXPECT_EQ(GameAppManager::GameFilePath("C:\\k", 20, "other"), "C:\\k\\20.xml");
  EXPECT_EQ(GameAppManager::GameFilePath("C:\\k", 21, "Sovak"), "C:\\k\\21.xml");
  // The first two rows lose their tags and have their entities decoded. The rows without an
  // opening tag come back unchanged, even with a closing tag present.
  struct {
    const char* in;
    const char* out;
  } markup[] = {
      {"<FONT color=red>a&lt;b</FONT>", "a<b"},
      {"<FONT>x&gt;y&lt;z</FONT>", "x>y<z"},
      {"plain text", "plain text"},
      {"no open</FONT>", "no open</FONT>"},
      {"</FONT>", "</FONT>"},
  };
  for (const auto& c : markup) EXPECT_EQ(GameApp::StripFontMarkup(c.in), c.out) << c.in;
  // The mark is "?A" as a pair, so the last question mark, with no A after it, stays.
  EXPECT_EQ(GameApp::ReplaceEmotes("?A?"), "表情?");
}

}  // namespace
