// Player look-ups and server states against the real relay server
// (relay_e2e.sh starts it with the simulator and the databases): the role of
// an account and the online state and account of a role come back from the
// simulator through the relay into the dialogs and the result files; the
// server state view, while shown, receives the records injected for zone
// 5:1 and, once hidden, no more.
#include "relaygame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Utility.h"
#include "playerinfodlg.h"
#include "playeronlinequerydlg.h"
#include "serverstatedlg.h"

namespace {

using namespace kestro::testing;

std::size_t LineCount(const std::string& path) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

bool HasServer(CServerStateDlg* dlg, WORD id, BYTE state) {
  for (const auto& item : dlg->View().Items())
    if (item.IsServer() && item.server.id == id && item.server.state == state) return true;
  return false;
}

TEST(PlayersHalvern, TheGamesAnswersReachTheDialogsAndServerStatesFollowTheView) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(ui, script));
  GameAppManager& m = GameAppManager::Instance();
  GameApp* app = m.GetGameApp(5);
  std::string zoneOne;
  for (const auto& z : app->GetConfigManager()->GetElementObject()->GetZones())
    if (z.zone.zone == 1) zoneOne = TextFromField(z.name, sizeof z.name);
  ASSERT_FALSE(zoneOne.empty());
  Simulator sim(script.dir);
  ASSERT_TRUE(sim.Send(ui, "player 5:1 e2e_role\n"));

  // The roles of an account; until the first answer: the relay's link to
  // the simulator may still be coming up.
  CPlayerInfoDlg* info = CPlayerInfoDlg::Open(5);
  ASSERT_NE(nullptr, info);
  SetText(*info, IDC_PLAYERINFO_ACCOUNT, "e2e_acc");
  bool arrived = false;
  for (int round = 0; round < 15 && !arrived; ++round) {
    Click(*info, IDC_PLAYERINFO_QUERY);
    arrived = ui.PumpUntil([&] { return ListRowCount(*info, IDC_PLAYERINFO_LIST) > 0; }, 2000);
  }
  ASSERT_TRUE(arrived) << "no role answer";
  EXPECT_EQ("role_e2e_acc", ListCell(*info, IDC_PLAYERINFO_LIST, 0, 0));
  EXPECT_EQ("在线", ListCell(*info, IDC_PLAYERINFO_LIST, 0, 2));

  // The online state and account of a role, shown and appended to the files.
  const std::string logDir = GetModuleDir() + "\\log\\";
  const std::string online = logDir + CPlayerOnlineQueryDlg::OnlineFileName(5);
  const std::string accounts = logDir + CPlayerOnlineQueryDlg::AccountFileName(5);
  ::DeleteFileA(online.c_str());
  ::DeleteFileA(accounts.c_str());
  CPlayerOnlineQueryDlg* finder = CPlayerOnlineQueryDlg::Open(5);
  ASSERT_NE(nullptr, finder);
  SetText(*finder, IDC_ONLINEQUERY_NAME, "e2e_role");
  Click(*finder, IDOK);
  ASSERT_TRUE(ui.PumpUntil([&] { return LineCount(online) == 1 && LineCount(accounts) == 1; }, 10000))
      << "no answer lines";
  ASSERT_TRUE(ui.PumpUntil([&] { return GetText(*finder, IDC_ONLINEQUERY_ACCOUNT) == "acc_e2e_role"; }, 2000));
  EXPECT_EQ("e2e_role\t已在线,服务器：" + zoneOne, GetText(*finder, IDC_ONLINEQUERY_STATE));
  EXPECT_EQ("10001", GetText(*finder, IDC_ONLINEQUERY_ACCID));

  // Shown: subscribed; the injected records arrive with their states.
  ::SetCurrentDirectoryA(GetModuleDir().c_str());
  CServerStateDlg* state = CServerStateDlg::Open(app);
  ASSERT_NE(nullptr, state);
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *app->GetConfigManager()));  // the relay has taken the subscription
  ASSERT_TRUE(sim.Send(ui, "server 5:1 7 1 e2e-bad\nserver 5:1 8 0 e2e-ok\n"));
  ASSERT_TRUE(ui.PumpUntil([&] { return HasServer(state, 7, 1) && HasServer(state, 8, 0); }, 10000))
      << "the injected servers did not appear";

  // Hidden: cancelled; later records no longer come.
  ::SendMessage(*state, WM_CLOSE, 0, 0);
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *app->GetConfigManager()));  // the relay has taken the cancellation
  ASSERT_TRUE(sim.Send(ui, "server 5:1 9 0 e2e-later\n"));
  // Not the online question: the script counts those.
  ASSERT_NO_FATAL_FAILURE(SimulatorRoundTrip(ui, *app, "e2e_role", true));
  Cmd::Info::t_serverInfo later;
  for (DWORD zone : app->GetServerManager()->GetServerTable().GetZoneIds())
    EXPECT_FALSE(app->GetServerManager()->GetServerTable().GetServer(zone, 9, later)) << zone;

  SendCloseAllToModelessWindows();
  ui.PumpPending();
  m.Shutdown();
}

}  // namespace
