// The punishment dialogs against the real relay server (relay_e2e.sh starts
// it with the simulator and the databases): one punishment and a batch of
// three imported names reach the simulator ("received" from the script) and
// the operation log; the recent punishments list them from the day's table;
// a hot key bound in the dialog comes back from the relay after a new login.
#include "relaygame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "GameAppManager.h"
#include "LoggerManager.h"
#include "Utility.h"
#include "dialogharness.h"
#include "punishdlg.h"
#include "punishkeysetdlg.h"
#include "recenpndlg.h"
#include "wndkeycmdui.h"

namespace {

using namespace kestro::testing;

// The operation-log records of the day that name an "e2e-" player.
int E2eLogRecords(LoggerManager& log) {
  std::ifstream f(log.FilePath(L'P', GetNow()).c_str(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  int n = 0;
  for (std::size_t at = 0; at + kOpLogRecordSize <= bytes.size(); at += kOpLogRecordSize)
    if (LoggerManager::Unscramble(bytes.substr(at, kOpLogRecordSize)).find("e2e-") != std::string::npos) ++n;
  return n;
}

TEST(PunishHalvern, PunishOneAndABatchListThemAndKeepAHotKey) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  const std::string& dir = script.dir;
  GameAppManager& m = GameAppManager::Instance();
  m.SetKeyCmdUi(&WndKeyCmdUi::Instance());  // before the games start
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(ui, script));
  GameApp* app = m.GetGameApp(5);
  LoggerManager& log = *app->GetLoggerManager();
  const int logged = E2eLogRecords(log);

  auto* dlg = new CPunishDlg(5);
  dlg->m_deleteState = 0;  // the test deletes it
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  // One player: mute for 10 minutes.
  SetText(*dlg, IDC_PUNISH_PLAYER, "e2e-single");
  SetText(*dlg, IDC_PUNISH_REASON, "e2e reason");
  SetCheck(*dlg, IDC_PUNISH_MUTE, true);
  SetCheck(*dlg, IDC_PUNISH_MINUTES, true);
  SetText(*dlg, IDC_PUNISH_NUMBER, "10");
  boxes.Expect("确定要对e2e-single进行禁言 时长:10分钟吗?", IDYES);
  ASSERT_TRUE(Click(*dlg, IDOK));
  // Three imported names kicked for 3 minutes.
  dlg->ShowDlg(true, nullptr);
  const std::string names = dir + "\\names.txt";
  std::ofstream(names, std::ios::binary) << "e2e-batch1\r\ne2e-batch2\r\n\r\ne2e-batch3\n";
  dlg->SetFileChooser([&names](HWND, std::string* path) {
    *path = names;
    return true;
  });
  SetCheck(*dlg, IDC_PUNISH_KICK, true);
  SelectCombo(*dlg, IDC_PUNISH_PRESET, 0);
  ASSERT_TRUE(Click(*dlg, IDC_PUNISH_IMPORT));
  ASSERT_EQ(ListRowCount(*dlg, IDC_PUNISH_BATCH), 3);
  SetText(*dlg, IDC_PUNISH_PLAYER, "");
  boxes.Expect("确定要执行3条处罚吗?", IDYES);
  ASSERT_TRUE(Click(*dlg, IDOK));
  EXPECT_EQ(ListRowCount(*dlg, IDC_PUNISH_BATCH), 0) << "every row was sent";
  boxes.VerifyAndClear();
  EXPECT_EQ(E2eLogRecords(log), logged + 4) << "each punishment in the operation log";

  std::ofstream(dir + "\\awaiting") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return Exists(dir + "\\received"); }, 60000)) << "the simulator lacks the punishments";

  // The recent punishments of the "e2e-" players, from the day's table.
  CRecenPnDlg* recent = nullptr;
  const DWORD until = ::GetTickCount() + 20000;
  do {
    dlg->ShowDlg(true, nullptr);
    SetText(*dlg, IDC_PUNISH_PLAYER, "e2e-");
    ASSERT_TRUE(Click(*dlg, IDC_PUNISH_RECENT));
    recent = CRecenPnDlg::Instance();
    ASSERT_NE(recent, nullptr);
    ui.PumpUntil([&] { return ListRowCount(*recent, IDC_RECENTPUNISH_LIST) >= 4; }, 2000);
  } while (ListRowCount(*recent, IDC_RECENTPUNISH_LIST) < 4 && ::GetTickCount() < until);
  ASSERT_EQ(ListRowCount(*recent, IDC_RECENTPUNISH_LIST), 4);
  std::string players;
  for (int row = 0; row < 4; ++row) players += ListCell(*recent, IDC_RECENTPUNISH_LIST, row, 3) + " ";
  for (const char* p : {"e2e-single", "e2e-batch1", "e2e-batch2", "e2e-batch3"})
    EXPECT_NE(players.find(p), std::string::npos) << p;

  // Ctrl+B mutes for an hour: stored by the relay (129/133), gone here, and
  // back after a new login (129/126).
  ASSERT_TRUE(Click(*dlg, IDC_PUNISH_HOTKEYS));
  CPunishKeySetDlg* keys = CPunishKeySetDlg::Instance();
  ASSERT_NE(keys, nullptr);
  ::SendMessage(Item(*keys, IDC_PUNISHKEY_KEY), HKM_SETHOTKEY, 0x242, 0);
  SetText(*keys, IDC_PUNISHKEY_MINUTES, "0");
  SetText(*keys, IDC_PUNISHKEY_REASON, "e2e-key");
  ASSERT_TRUE(Click(*keys, IDC_PUNISHKEY_BIND));
  ASSERT_EQ(ListRowCount(*keys, IDC_PUNISHKEY_LIST), 1);
  // The relay reads a connection's next command only once the last one is
  // handled, the key stored.
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *app->GetConfigManager()));
  KeyCmdManager& keyManager = *app->GetKeyCmdManager();
  ASSERT_TRUE(keyManager.RemoveKey(0x242));
  app->GetClient(1)->DropConnectionForTesting();
  ASSERT_TRUE(ui.PumpUntil([&] { return keyManager.GetKeys().count(0x242) == 1; }, 30000)) << "the key did not come back";
  const ChatRecord key = keyManager.GetKeys().at(0x242);
  EXPECT_EQ(key.punishType, 1);
  EXPECT_EQ(key.duration, 3600);
  EXPECT_EQ(key.reason, "e2e-key");

  ::DestroyWindow(*keys);
  ::DestroyWindow(*recent);
  dlg->CloseDialog(0);
  delete dlg;
  ui.PumpPending();
  m.Shutdown();
}

}  // namespace
