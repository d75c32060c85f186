// The region monitor against the real relay server (relay_e2e.sh starts it
// with the simulator and the databases): a monitor on zone 5:1, channel 1,
// shows the lines injected at the simulator with their player, country,
// channel and server; a line of another subscribed zone or of another
// channel does not show; a hot-key punishment of the row reaches the relay,
// which writes it to the day's punishment table (checked by the script).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "GameAppManager.h"
#include "chatmonitordlg.h"
#include "dialogharness.h"
#include "relaygame.h"
#include "wndkeycmdui.h"

namespace {

using namespace kestro::testing;

// The row whose content is `content`, or -1.
int RowOf(HWND dlg, const std::string& content) {
  for (int row = 0, n = ListRowCount(dlg, IDC_CHATMON_LIST); row < n; ++row)
    if (ListCell(dlg, IDC_CHATMON_LIST, row, 5) == content) return row;
  return -1;
}

TEST(ChatMonitorHalvern, ShowsTheChosenZoneAndChannelAndPunishesByHotKey) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  const std::string& dir = script.dir;
  GameAppManager& m = GameAppManager::Instance();
  m.SetKeyCmdUi(&WndKeyCmdUi::Instance());
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(
      ui, script, " <countries>\n  <c id=\"1\" name=\"wei\"/>\n  <c id=\"2\" name=\"shu\"/>\n </countries>\n"));
  GameApp* app = m.GetGameApp(5);
  app->GetLoggerManager()->SetBaseDir(std::wstring(dir.begin(), dir.end()));

  // What the choice dialog does for zone 5:1 and channel 1: subscribe, put
  // the channel into the sensitive-word filter, hand the choice over. Zone
  // 5:2 and channel 4 reach the filter too, but are not chosen.
  const DWORD zone1 = (5u << 16) | 1u, zone2 = (5u << 16) | 2u;
  const std::string gm = app->GetGmName();
  ASSERT_TRUE(app->GetChatManager()->AddZone(gm, zone1));
  ASSERT_TRUE(app->GetChatManager()->AddZone(gm, zone2));
  app->GetConfigManager()->GetElementObject()->GetData().SetFilterWords("e2e", "chat");
  app->GetChatFilterManager()->AddChannels({1, 4});
  auto* monitor = new CChatMonitorDlg(5, 0, 0, 0);
  monitor->m_deleteState = 0;  // the test deletes it
  monitor->SetChosenChannels({1});
  monitor->SetChosenServers({{1, {"server"}}});
  ASSERT_TRUE(monitor->ShowDlg(true, nullptr));

  // The script injects "e2e-line" into 5:1 every 2 s: once it shows, the
  // relay's link to the simulator carries chat.
  std::ofstream(dir + "\\subscribed") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return RowOf(*monitor, "$$e2e-line") >= 0; }, 40000)) << "no line through the relay";
  std::ofstream(dir + "\\ready") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return RowOf(*monitor, "$$e2e-monitor") >= 0; }, 20000));
  ui.PumpFor(500);
  EXPECT_EQ(RowOf(*monitor, "$$e2e-other-zone"), -1);
  EXPECT_EQ(RowOf(*monitor, "$$e2e-other-channel"), -1);
  const int row = RowOf(*monitor, "$$e2e-monitor");
  EXPECT_EQ(ListCell(*monitor, IDC_CHATMON_LIST, row, 1), "玩家甲");
  EXPECT_EQ(ListCell(*monitor, IDC_CHATMON_LIST, row, 2), "一区");
  EXPECT_EQ(ListCell(*monitor, IDC_CHATMON_LIST, row, 4), "shu");
  EXPECT_EQ(monitor->MainList().GetItemData(row), 1u) << "the channel";

  // Hot key: mute for ten minutes.
  ChatRecord mute;
  mute.punishType = 1;
  mute.duration = 600;
  mute.reason = "e2e";
  const WORD command = KeyCmdManager::GetNextCommandId();
  ASSERT_TRUE(app->GetKeyCmdManager()->AddKey(0x200 | 'K', mute));
  SelectListRow(*monitor, IDC_CHATMON_LIST, row);
  ::SetActiveWindow(*monitor);
  boxes.Expect("确定要对玩家甲进行禁言", IDYES);
  Command(*monitor, command);
  boxes.VerifyAndClear();
  // The relay reads a connection's next command only once the last one is
  // handled, its row written: then the script may look.
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *app->GetConfigManager()));
  std::ofstream(dir + "\\punished") << "done\n";
  delete monitor;
  m.Shutdown();
}

}  // namespace
