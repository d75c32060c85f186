// The GM command console, the system mail and the redeem mail against the
// real relay server (relay_e2e.sh starts it with the simulator, whose player
// table holds e2e_known in zone 5:1, and the databases). The script checks
// at the end what the simulator received; the program checks what came back.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameAppManager.h"
#include "gmcmddlg.h"
#include "mailsystemdlg.h"
#include "redeemmaildlg.h"
#include "relaygame.h"

namespace {

using namespace kestro::testing;

const int kGame = 5;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Hex(const void* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

// Logged in once for the three tests, which run in order: the mail dialog
// takes the reply handler over from the console.
class GmActionHalvern : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (app == nullptr) {
      ASSERT_NO_FATAL_FAILURE(StartRelayGame(ui, script));
      app = GameAppManager::Instance().GetGameApp(kGame);
    }
  }
  static void TearDownTestSuite() { GameAppManager::Instance().Shutdown(); }
  // Ticks every server of the game through the root's check box.
  void TickAll(HWND dlg, int tree) {
    HTREEITEM root = FindTreeItem(dlg, tree, "five");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(ClickTreeCheckBox(dlg, tree, root));
  }
  static GameApp* app;  // not owned: the game manager's
  RelayScript script;
};

GameApp* GmActionHalvern::app = nullptr;

TEST_F(GmActionHalvern, ConsoleRunsOneCommandOnTwoZonesAndShowsBothAnswers) {
  auto* dlg = new CGmCmdDlg(kGame);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  ASSERT_NO_FATAL_FAILURE(TickAll(*dlg, IDC_GMCMD_SERVERS));
  SetText(*dlg, IDC_GMCMD_COMMAND, " e2e-command ");
  boxes.Expect("一区\r\n二区\r\n指令:\r\ne2e-command\r\n", IDYES, "将执行指令");
  ASSERT_TRUE(Click(*dlg, IDOK));
  ASSERT_TRUE(ui.PumpUntil([&] { return ListBoxLines(*dlg, IDC_GMCMD_RESULTS).size() >= 2; }, 15000))
      << "the answers did not come back";
  // Every answer the simulator sent before this one has been shown.
  ASSERT_NO_FATAL_FAILURE(SimulatorRoundTrip(ui, *app, "e2e_known", false));
  std::vector<std::string> lines = ListBoxLines(*dlg, IDC_GMCMD_RESULTS);
  std::vector<std::string> expected = {"成功   一区   e2e-command", "成功   二区   e2e-command"};
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, lines);
  dlg->CloseDialog(0);
}

TEST_F(GmActionHalvern, MailReachesTheKnownPlayersZoneAndIsLoggedNothingGoesForAnUnknownOne) {
  auto* dlg = new CMailSystemDlg(kGame);
  const std::string logDir = script.dir + "\\log";
  dlg->SetLogDir(logDir);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  SetText(*dlg, IDC_MAIL_PLAYERS, "e2e_known;e2e_unknown");
  SetText(*dlg, IDC_MAIL_CONTENT, "e2e-mail");
  boxes.Expect("发送中", IDOK);
  ASSERT_TRUE(Click(*dlg, IDC_MAIL_SEND));
  const std::string succ = dlg->LogPath("%d_MailSucc.log");
  EXPECT_EQ(logDir + "\\5_MailSucc.log", succ);
  ASSERT_TRUE(ui.PumpUntil([&] { return ReadFile(succ).find(" e2e_known e2e-mail\n") != std::string::npos; }, 15000))
      << "no success line in " << succ;
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*dlg, IDC_MAIL_RESULTS) == 1; }, 3000));
  EXPECT_EQ("e2e_known(成功)", ListCell(*dlg, IDC_MAIL_RESULTS, 0, 0));
  // The unknown player's question may leave after the known one's mail:
  // once the simulator has it, an answer to it would come before this one.
  bool asked = false;
  for (int i = 0; i < 50 && !asked; ++i) {
    asked = AskScript(ui, script, "control", "received 50\n").find("role=\"e2e_unknown\"") != std::string::npos;
    if (!asked) ui.PumpFor(200);
  }
  ASSERT_TRUE(asked) << "the unknown player was not asked for";
  ASSERT_NO_FATAL_FAILURE(SimulatorRoundTrip(ui, *app, "e2e_known", false));
  EXPECT_EQ(1u, dlg->ZoneMapCount()) << "the unknown player's mail waits for its zone";
  EXPECT_EQ(1u, dlg->ResultMapCount());
  EXPECT_EQ(1, ListRowCount(*dlg, IDC_MAIL_RESULTS));
  EXPECT_FALSE(Exists(dlg->LogPath("%d_MailFailed.log")));
  dlg->CloseDialog(0);
}

TEST_F(GmActionHalvern, RedeemMailGoesToBothServersByteForByte) {
  auto* dlg = new CRedeemMailDlg(kGame);
  std::vector<std::string> sent;  // user-interface thread
  const CmdSender send = GameCommandSender(kGame);
  dlg->SetSender([&sent, send](const void* bytes, std::size_t n) {
    sent.push_back(Hex(bytes, n));
    return send(bytes, n);
  });
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  ASSERT_NO_FATAL_FAILURE(TickAll(*dlg, IDC_REDEEM_SERVERS));
  SetText(*dlg, IDC_REDEEM_TEXT, "补偿邮件 e2e-redeem");
  ASSERT_TRUE(Click(*dlg, IDOK));
  ASSERT_EQ(2u, sent.size());
  const std::string& dir = script.dir;
  {
    std::ofstream hex(dir + "\\sent.hex");
    for (const std::string& line : sent) hex << line << "\n";
  }
  std::ofstream(dir + "\\awaiting") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return Exists(dir + "\\received"); }, 20000)) << "the simulator did not get both";
  dlg->CloseDialog(0);
}

}  // namespace
