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

// A zone-list round trip on the command connection: every reply to what
// was sent on it before has arrived once the zones are back.
void RoundTrip(ConfigManager& config) {
  ASSERT_TRUE(config.ReloadZoneList());
  ASSERT_TRUE(WaitUntil([&] { return !config.GetElementObject()->GetZones().empty(); }, 10000));
}

struct Lists {
  std::vector<std::string> notices, batch, punish, usual, ini;
  bool operator==(const Lists& o) const {
    return notices == o.notices && batch == o.batch && punish == o.punish && usual == o.usual && ini == o.ini;
  }
};

Lists ListsOf(ConfigManager& config) {
  Lists l;
  l.notices = config.GetNoticeTemplates();
  l.batch = config.GetBatchReplyTemplates();
  l.punish = config.GetElementObject()->GetData().GetPunishWords();
  l.usual = config.GetElementObject()->GetData().GetUsualWords();
  const std::string ini = config.GetIniPath();
  int n = ::GetPrivateProfileIntA("text_count", "number", -1, ini.c_str());
  for (int i = 1; i <= n + 1; ++i) {  // one past the count: must be absent
    char buf[256];
    ::GetPrivateProfileStringA(("text_" + std::to_string(i)).c_str(), "context", "<none>", buf, sizeof buf, ini.c_str());
    l.ini.push_back(buf);
  }
  return l;
}

// The GM's lists stored on the relay, then the command connection dropped:
// the re-login's replies leave every list and config.ini as they were, and
// an upload after it stores the single list.
void CheckReloginKeepsTheLists(GameApp& app, const std::string& dir) {
  ConfigManager& config = *app.GetConfigManager();
  ElementData& data = config.GetElementObject()->GetData();
  config.SetBaseDir(dir);
  RoundTrip(config);  // the login's own template replies are in
  while (!config.GetNoticeTemplates().empty()) config.RemoveNoticeTemplate(0);
  while (!config.GetBatchReplyTemplates().empty()) config.RemoveBatchReplyTemplate(0);
  data.SetPunishWords({});
  data.SetUsualWords({});
  for (const char* t : {"notice one", "notice two"}) config.SetNoticeTemplate(-1, t);
  for (const char* t : {"reply one", "reply two", "reply three"}) config.SetBatchReplyTemplate(-1, t);
  data.SetPunishWord(-1, "spam");
  data.SetUsualWord(-1, "hello");
  data.SetUsualWord(-1, "wait");
  for (int kind : {1, 3, 4, 5}) ASSERT_TRUE(config.UploadTemplates(kind)) << kind;
  RoundTrip(config);
  const Lists before = ListsOf(config);
  ASSERT_EQ(before.batch.size(), 3u);
  ASSERT_EQ(before.ini, (std::vector<std::string>{"reply one", "reply two", "reply three", "<none>"}));

  std::mutex lock;
  std::vector<int> answers;
  app.GetPrivilegeManager()->SetAuthHandler([&](int, unsigned char ret) {
    std::lock_guard<std::mutex> g(lock);
    answers.push_back(ret);
  });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    app.GetClient(1)->DropConnectionForTesting();
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> g(lock);
      return answers.size() == static_cast<std::size_t>(round + 1);
    }, 20000));
    EXPECT_EQ(answers.back(), 1);
    RoundTrip(config);
    EXPECT_TRUE(ListsOf(config) == before);
  }
  // An upload after the re-logins stores the single list: asked for again,
  // the relay answers with it.
  ASSERT_TRUE(config.UploadTemplates(3));
  ASSERT_TRUE(config.UploadTemplates(5));
  ASSERT_TRUE(config.RequestChannelsAndTemplates());
  RoundTrip(config);
  EXPECT_TRUE(ListsOf(config) == before);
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
  RoundTrip(*app->GetConfigManager());  // the relay recorded the punishment before the script looks
  std::ofstream(dir + "\\punished") << "done\n";

  CheckReloginKeepsTheLists(*app, dir);
  m.Shutdown();
  EXPECT_EQ(NetThread::LiveCount(), 0);  // every thread of both games ended
}

}  // namespace
