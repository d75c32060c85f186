// Server table and the abnormal-server alert.
#include <gtest/gtest.h>
#include <windows.h>

#include "ClientCommand.h"
#include "FakeGame.h"
#include "KestroCmdex.h"
#include "ServerManager.h"
#include "Utility.h"

namespace {

// Feeds made-up server records through a fake game's command connection and checks the table and
// the alerts they lead to. Login sets the rights, Dispatch hands a record to the handlers the
// manager registered, and the fixture's callbacks collect alert texts and count table updates. A
// record reaches the table whatever its state or the rights, while an alert needs both state 1 and
// the serverstate right.
Cmd::Info::t_serverInfo Server(DWORD zone, WORD id, BYTE state, const char* name = "场景服务器") {
  Cmd::Info::t_serverInfo s;
  s.zone.id = zone;
  s.id = id;
  s.state = state;
  s.type = 21;
  s.port = 7000;
  CopyTextToField(s.name, sizeof s.name, name);
  CopyTextToField(s.ip, sizeof s.ip, "10.0.0.1");
  return s;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = &games.Add(7);
    manager = std::make_shared<CServerManager>(7, game);
    CServerManager::RegisterHandlers(manager, game->command);
    manager->SubscribeServerList([this](const std::string& text) { alerts.push_back(text); });
    manager->GetServerTable().SetOnUpdate([this] { ++updates; });
  }
  // Feeds the reply straight to the privilege object. A later call replaces the earlier rights,
  // which the alert test uses to take serverstate away.
  void Login(const char* rights) {
    Cmd::KestroEx::t_Damain_AuthReply_Kestro reply;
    reply.ret = 1;
    CopyTextToField(reply.privlist, sizeof reply.privlist, rights);
    game->priv.OnAuthReply(MakeCmd(reply));
  }

  FakeGames games;
  FakeGame* game = nullptr;
  std::shared_ptr<CServerManager> manager;
  std::vector<std::string> alerts;
  int updates = 0;
};

TEST_F(ServerTest, RecordsFillTheTable) {
  // With the right granted, the empty alert list further down is due to the states alone.
  Login("serverstate");
  game->command.Dispatch(MakeCmd(Server(65541, 2, 0)));
  game->command.Dispatch(MakeCmd(Server(65541, 1, 2)));
  game->command.Dispatch(MakeCmd(Server(65542, 9, 0)));
  game->command.Dispatch(MakeCmd(Server(65541, 2, 0, "网关")));  // replaces the first
  ServerTable& table = manager->GetServerTable();
  EXPECT_EQ((std::vector<DWORD>{65541, 65542}), table.GetZoneIds());
  auto servers = table.GetServers(65541);
  ASSERT_EQ(2u, servers.size());
  // Sorted by id, not by arrival: 2 came in first.
  EXPECT_EQ(1, servers[0].id);
  EXPECT_EQ(2, servers[0].state);
  EXPECT_EQ("网关", TextFromField(servers[1].name, 32));
  EXPECT_EQ("10.0.0.1", TextFromField(servers[1].ip, 16));
  EXPECT_EQ(7000, servers[1].port);
  EXPECT_TRUE(table.GetServers(12345).empty());
  // Asking for the unknown zone 12345 must not have created it.
  EXPECT_EQ(2u, table.GetZoneIds().size());
  // One per record, the replacement included.
  EXPECT_EQ(4, updates);
  EXPECT_TRUE(alerts.empty());  // state 2: abnormal without an alert

  table.Clear();
  EXPECT_TRUE(table.GetZoneIds().empty());
  game->command.Dispatch(MakeCmd(Server(65543, 1, 0)));
  EXPECT_EQ(std::vector<DWORD>{65543}, table.GetZoneIds());
}

TEST_F(ServerTest, StateOneRaisesTheAlert) {
  Login("serverstate&other");
  DWORD before = static_cast<DWORD>(GetNow());
  game->command.Dispatch(MakeCmd(Server(65541, 3, 1)));
  game->command.Dispatch(MakeCmd(Server(65541, 3, 1)));
  // A repeated record alerts again.
  ASSERT_EQ(2u, alerts.size());
  std::string prefix = "场景服务器 serverID:3异常.";
  EXPECT_EQ(prefix, alerts[0].substr(0, prefix.size()));
  std::string stamp = alerts[0].substr(prefix.size());
  EXPECT_EQ(19u, stamp.size());
  // Text comparison matches time order only while the stamp has a fixed width and its largest unit
  // first.
  EXPECT_GE(stamp, FormatTime(before));
  EXPECT_EQ(prefix + FormatTime(0), CServerManager::AlertText(Server(1, 3, 1), 0));

  // Without the right: no alert, the table fills all the same.
  Login("other");
  game->command.Dispatch(MakeCmd(Server(65541, 4, 1)));
  EXPECT_EQ(2u, alerts.size());
  EXPECT_EQ(2u, manager->GetServerTable().GetServers(65541).size());

  // A replaced handler is handed back.
  auto previous = manager->SubscribeServerList(nullptr);
  EXPECT_TRUE(static_cast<bool>(previous));
}

}  // namespace
