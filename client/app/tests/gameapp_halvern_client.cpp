// The game manager against the real relay server and the information-server
// simulator (relay_e2e.sh starts them): two games log in on both
// connections, one subscribes a zone, receives a chat line injected at the
// simulator and punishes its player. Talks to the script through files in
// the work folder: "subscribed" (inject now), "punished" (check the table).
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "GameAppManager.h"
#include "KestroCmdex.h"
#include "Utility.h"
#include "dsockclass.h"
#include "testpeer.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A Unix path of the script as a path of the Z: drive.
std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

TEST(GameAppHalvern, TwoGamesLogInSubscribeReceiveChatAndPunish) {
  std::string port = Env("KESTRO_E2E_PORT");
  std::string dir = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());
  OpenFirstWindow();

  std::ofstream(dir + "\\config.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n"
                                         "  <game id=\"5\" name=\"five\" enabled=\"1\"/>\n"
                                         "  <game id=\"1\" name=\"one\" enabled=\"1\"/>\n </games>\n</config>\n";
  for (const char* id : {"1", "5"})
    std::ofstream(dir + "\\" + id + ".xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
                                               " <comm_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                               " <chat_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n</game>\n";

  GameAppManager m;
  m.SetGameDir(dir);
  ASSERT_TRUE(m.Init((dir + "\\config.xml").c_str()));
  m.SetMsgListener([](const std::string&) {});
  // The relay's answers to the logins on the chat connections.
  std::mutex lock;
  std::vector<int> chatLogins;
  for (int id : {1, 5})
    m.GetGameApp(id)->RegisterHandler(129102, sizeof(Cmd::t_NullCmd) + 1, [&](const CmdPtr& cmd) {
      std::lock_guard<std::mutex> g(lock);
      chatLogins.push_back(cmd.data()[sizeof(Cmd::t_NullCmd)]);
      return true;
    }, 2);
  std::string errors;
  ASSERT_TRUE(m.Run(errors)) << errors;
  EXPECT_EQ(errors, "");
  m.Login("kestro_gm", "kestro_pass", 10000);
  std::string error;
  EXPECT_TRUE(m.GetLoginError(error)) << error;
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> g(lock);
    return chatLogins.size() == 2;
  }, 10000));
  EXPECT_EQ(chatLogins, (std::vector<int>{1, 1}));
  EXPECT_EQ(m.GetGameApp(1)->GetGmId(), 1003);
  EXPECT_EQ(m.GetGameApp(5)->GetGmId(), 1001);

  GameApp* app = m.GetGameApp(5);
  ASSERT_TRUE(app->GetConfigManager()->RequestZoneList());
  ASSERT_TRUE(WaitUntil([&] { return !app->GetConfigManager()->GetElementObject()->GetZones().empty(); }, 10000));
  std::vector<ChatRecord> lines;
  int obs = app->GetChatManager()->AddObserver(
      [&](const ChatRecord& r) {
        std::lock_guard<std::mutex> g(lock);
        lines.push_back(r);
        return true;
      },
      false);
  app->GetChatManager()->SetNotify(obs, true);
  const DWORD zone = (5u << 16) | 1u;
  ASSERT_TRUE(app->GetChatManager()->AddZone(app->GetGmName(), zone));
  std::ofstream(dir + "\\subscribed") << "go\n";
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> g(lock);
    return !lines.empty();
  }, 40000));
  ChatRecord line;
  {
    std::lock_guard<std::mutex> g(lock);
    line = lines[0];
  }
  EXPECT_EQ(line.zone.id, zone);
  EXPECT_EQ(line.channel, 1u);
  EXPECT_EQ(line.content, "$$e2e-line");
  EXPECT_EQ(line.userName, "player");

  line.server = app->GetConfigManager()->GetElementObject()->GetZoneName(zone);
  line.punishType = 1;
  line.duration = 600;
  line.reason = "e2e";
  EXPECT_TRUE(app->Punish(line));
  ::Sleep(1000);  // the relay writes the record before the script looks
  std::ofstream(dir + "\\punished") << "done\n";
  m.Shutdown();
}

}  // namespace
