// The plug-in inside a test host against the real relay server and the
// queue server stand-in (queue_e2e.sh starts them, with two waiting
// questions and account 701 a VIP): the host logs in through GameApp, binds
// the plug-in with a sender over the command connection and a processor that
// hands every received command to the dispatch, and the plug-in's frames and
// the queue's answers and commands travel as in service. Talks to the script
// through files in the work folder: "ready" (inject now), "sent.hex" (the
// frame of a player line the script looks for at the simulator).
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "GMFunctionInterface.h"
#include "GameAppManager.h"
#include "NetDispatch.h"
#include "PanelMessages.h"
#include "PluginState.h"
#include "PluginTestSupport.h"
#include "HostTexts.h"
#include "QuorvelApp.h"
#include "QueueViews.h"

using namespace quorveltest;

namespace {

// The host's sender: frames go unchanged to the command connection.
class TestSender : public CNetSendInterface {
 public:
  explicit TestSender(NetClient* client) : m_client(client) {}
  int Send(const char* data, int length) override {
    return m_client->SendRaw(data, static_cast<std::size_t>(length)) ? length : 0;
  }

 private:
  NetClient* m_client;  // not owned; the game manager keeps it
};

// The host's processor: every command of the command connection goes to
// the plug-in, on the connection's dispatch thread.
class TestProcessor : public CmdResponseInterface {
 public:
  bool OnResponse(const CmdPtr& cmd) override {
    DispatchNetCommand(cmd.get(), cmd.size());
    return false;
  }
};

// Pumps until `count` messages of `message` reached the panel, keeping all.
bool WaitFor(RecordingPanel& panel, std::vector<PanelMessageRecord>& seen, UINT message, std::size_t count,
             DWORD ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    Pump();
    for (PanelMessageRecord& r : panel.Take()) seen.push_back(std::move(r));
    std::size_t n = 0;
    for (const PanelMessageRecord& r : seen)
      if (r.message == message) ++n;
    if (n >= count) return true;
    if (::GetTickCount() - start > ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

const PanelMessageRecord* Find(const std::vector<PanelMessageRecord>& seen, UINT message) {
  for (const PanelMessageRecord& r : seen)
    if (r.message == message) return &r;
  return nullptr;
}

std::string Text(const Bytes& b, std::size_t off, std::size_t width) {
  std::string s(reinterpret_cast<const char*>(b.data()) + off, width);
  return s.substr(0, s.find('\0'));
}

std::uint32_t U32(const Bytes& b, std::size_t off) {
  return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
}

std::string Hex(const Bytes& b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

template <class T>
void Send(const T& cmd) {
  SendFrame(&cmd, sizeof(cmd));
}

TEST(QuorvelHalvern, QueueTrafficBetweenThePluginAndTheQueueServer) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string dir = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());
  WriteGameFiles(dir, port);
  GameAppManager m;
  m.SetGameDir(dir);
  ASSERT_TRUE(m.Init((dir + "\\config.xml").c_str()));
  m.SetMsgListener([](const std::string&) {});
  std::string errors;
  ASSERT_TRUE(m.Run(errors)) << errors;
  m.Login("kestro_gm", "kestro_pass", 10000);
  std::string error;
  ASSERT_TRUE(m.GetLoginError(error)) << error;
  GameApp* app = m.GetGameApp(5);
  ASSERT_NE(app, nullptr);

  RecordingPanel panel;
  TestSender sender(static_cast<NetClient*>(app->GetClient(1)));
  TestProcessor processor;
  SetNetSender(&sender);
  SetPanelWindow(panel.Handle());
  ApplyUserInfo("1 1 0 3 1001\tcs_e2e\t一组");
  ASSERT_TRUE(app->AddResponse(&processor, 1));
  std::vector<PanelMessageRecord> seen;

  // Log-on: the queue's time sets the clock offset. The relay's link to the
  // simulator may still be coming up: ask again until the time is there.
  Cmd::Queue::t_KestroOffline_Kestro online;
  std::strcpy(online.gm_name, "cs_e2e");
  online.loginFlag = 1;
  Cmd::Queue::t_Kestro_TO_Queue logon;
  logon.cmd = 22;
  std::strcpy(logon.gm_name, "cs_e2e");
  bool timed = false;
  for (int attempt = 0; attempt < 8 && !timed; ++attempt) {
    Send(online);
    Send(logon);
    timed = WaitFor(panel, seen, WM_SERVER_TIME, 1, 2000);
  }
  ASSERT_TRUE(timed);
  EXPECT_NE(GetClockOffset(), kNoClockOffset);

  // Manual accept: the oldest question opens a chat and is taken.
  Cmd::Queue::t_RequestQueue_Kestro request;
  std::strcpy(request.gm_name, "cs_e2e");
  request.type = 1;
  request.groupid = 1;
  Send(request);
  ASSERT_TRUE(WaitFor(panel, seen, WM_QUESTION_TAKEN, 1, 10000));
  const PanelMessageRecord* open = Find(seen, WM_OPEN_CHAT);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->command.size(), 379u);
  EXPECT_EQ(Text(open->command, 42 + 12, 32), "玩家甲");
  EXPECT_EQ(Text(open->command, 42 + 77, 256), "充值没到账");
  EXPECT_EQ(Find(seen, WM_QUESTION_TAKEN)->wParam, U32(open->command, 42 + 4));
  EXPECT_EQ(U32(open->command, 42 + 333), 1700000000u);

  // The refresh lists the other question; the VIP's type is marked.
  Cmd::Queue::t_Gm_Quest100 refresh;
  std::strcpy(refresh.gm_name, "cs_e2e");
  Send(refresh);
  ASSERT_TRUE(WaitFor(panel, seen, WM_QUESTION_LIST, 1, 10000));
  const PanelMessageRecord* list = Find(seen, WM_QUESTION_LIST);
  ASSERT_EQ(list->command.size(), 39u + 337u);
  EXPECT_EQ(Text(list->command, 39 + 12, 32), "玩家乙");
  Cmd::Queue::t_requestType type;
  std::strcpy(type.gm_name, "cs_e2e");
  type.accid = 701;
  Send(type);
  ASSERT_TRUE(WaitFor(panel, seen, WM_VIP_PLAYER, 1, 10000));
  EXPECT_EQ(U32(Find(seen, WM_VIP_PLAYER)->command, 38), 701u);

  // The total order limit comes back as the queue's announcement.
  std::vector<char> limit(sizeof(Cmd::Queue::t_Kestro_TO_Queue) + 4, 0);
  auto* toQueue = new (limit.data()) Cmd::Queue::t_Kestro_TO_Queue();
  toQueue->cmd = 21;
  std::strcpy(toQueue->gm_name, "cs_e2e");
  toQueue->size = 4;
  const int value = 35;
  std::memcpy(toQueue->data(), &value, 4);
  SendFrame(limit.data(), limit.size());
  const DWORD start = ::GetTickCount();
  while (GetTotalOrderLimit() != 35 && ::GetTickCount() - start < 10000) ::Sleep(20);
  EXPECT_EQ(GetTotalOrderLimit(), 35);

  // A line to the player, which the script looks for at the simulator.
  Cmd::Queue::t_Private_Kestro line;
  line.zone.id = (5u << 16) | 1u;
  std::strcpy(line.userName, "玩家甲");
  std::strcpy(line.gmName, "cs_e2e");
  std::strcpy(line.content, "您好,请稍等");
  Send(line);
  const Bytes lineBytes(reinterpret_cast<const unsigned char*>(&line),
                        reinterpret_cast<const unsigned char*>(&line) + sizeof(line));
  std::ofstream(dir + "\\sent.hex") << Hex(lineBytes) << "\n";

  // The queue's own commands, injected by the script.
  std::ofstream(dir + "\\ready") << "go\n";
  ASSERT_TRUE(WaitFor(panel, seen, WM_STATE_CHANGED, 1, 30000));
  ASSERT_TRUE(WaitFor(panel, seen, WM_PLAYER_LEFT, 1, 5000));
  ASSERT_TRUE(WaitFor(panel, seen, WM_PLAYER_TEXT, 1, 5000));
  EXPECT_EQ(Text(Find(seen, WM_PLAYER_TEXT)->command, 74, 256), "在吗");
  EXPECT_EQ(Text(Find(seen, WM_PLAYER_LEFT)->command, 42, 32), "玩家甲");

  app->RemoveResponse(&processor, 1);
  SetPanelWindow(nullptr);
  SetNetSender(nullptr);
  m.Shutdown();
}

}  // namespace
