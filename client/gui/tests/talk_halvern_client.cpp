// The talk window, the player guide and the guide log query against the
// real relay server (relay_e2e.sh starts it with the simulator, which says
// every player is online, and the databases): a channel-5 line injected at
// the simulator reaches the talk window's page and the GM's line reaches the
// simulator (checked by the script); the conversation rows inserted here come
// back through "get_crd"; a guide reaches the simulator (the script) and its
// GuideRLog row comes back in the guide query's worksheet.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Exporter.h"
#include "FileSpreadsheet.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "guidedlg.h"
#include "querychatlogdlg.h"
#include "recordingpage.h"
#include "relaygame.h"
#include "talkdlg.h"

namespace {

using namespace kestro::testing;

const int kGame = 5;
const char kPlayer[] = "e2e_player";

// The page's calls of `name`, their first argument each.
std::vector<std::string> FirstArgs(const RecordingPage* page, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& c : page->calls)
    if (c.name == name && !c.args.empty()) out.push_back(c.args[0]);
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// The text of the newest workbook the exporter wrote into `dir`.
std::string Workbook(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA((dir + "\\logresult_*.xml").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return std::string();
  ::FindClose(find);
  std::ifstream file(dir + "\\" + found.cFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(TalkHalvern, TalkGuideAndTheirLogsThroughTheRelay) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(ui, script));
  GameApp* app = GameAppManager::Instance().GetGameApp(kGame);
  const std::string gm = app->GetGmName();
  ASSERT_FALSE(gm.empty());

  // The talk window: online once the game answers, then the player's line.
  auto* talk = new CTalkDlg(kGame, TalkPagePath());
  ASSERT_TRUE(talk->OpenFor(kPlayer));
  auto page = std::make_unique<RecordingPage>();
  RecordingPage* rec = page.get();
  for (const char* f : {"set_gmname", "insert_template", "insert_word", "insert_chatcrd"}) rec->DefineFunction(f, "ok");
  rec->DefineFunction("get_word", "e2e-talk-reply");
  talk->m_webCtrl.SetPage(std::move(page));
  ASSERT_TRUE(ui.PumpUntil([&] { return talk->IsOnline(); }, 15000)) << "no online answer";
  EXPECT_EQ(talk->GetWindowText(), "与玩家聊天(在线)");
  // The chat request may reach the relay after an injection: again until it shows.
  for (int i = 0; i < 15 && FirstArgs(rec, "insert_word").empty(); ++i) {
    AskScript(ui, script, "control", std::string("chatline 5:1 5 0 ") + kPlayer + " - server e2e-talk-line");
    ui.PumpUntil([&] { return !FirstArgs(rec, "insert_word").empty(); }, 2000);
  }
  ASSERT_FALSE(FirstArgs(rec, "insert_word").empty()) << "the player's line did not reach the page";
  // The content as the game's chat records carry it (the chat line's mark first).
  EXPECT_EQ(FirstArgs(rec, "insert_word").at(0), std::string(kPlayer) + "\r\n$$e2e-talk-line");
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(talk->m_webCtrl, L"send_chat")));

  // Today's record: two conversation rows of the game.
  const std::string insert = "INSERT INTO `@prefix@gm`.GuideRLog (ZONE, rTime, content, gmName, userName, opFlag, "
                             "chatFlag) VALUES (" + std::to_string((kGame << 16) | 1) + ", NOW(), 'e2e-crd-asked', X'" +
                             Hex(gm) + "', '" + kPlayer + "', 1, 1), (" + std::to_string((kGame << 16) | 1) +
                             ", NOW(), 'e2e-crd-answered', X'" + Hex(gm) + "', '" + kPlayer + "', 1, 0);\n";
  AskScript(ui, script, "sql", insert);
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(talk->m_webCtrl, L"get_crd")));
  ASSERT_TRUE(ui.PumpUntil([&] { return !FirstArgs(rec, "insert_chatcrd").empty(); }, 15000)) << "no record";
  const std::string record = FirstArgs(rec, "insert_chatcrd").at(0);
  EXPECT_NE(record.find(std::string(kPlayer) + " --> " + gm + " : e2e-crd-asked 于 "), std::string::npos) << record;
  EXPECT_NE(record.find(gm + " --> " + kPlayer + " : e2e-crd-answered 于 "), std::string::npos) << record;
  talk->CloseDialog();

  // A guide, then the guide query into a workbook of this run.
  auto* guide = new CPlayerGuideDlg(kGame);
  ASSERT_TRUE(guide->OpenFor(kPlayer));
  ::SetDlgItemTextA(*guide, IDC_GUIDE_TEXT, "e2e-guide");
  ::SendMessage(*guide, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(GetText(*guide, IDC_GUIDE_TEXT), "") << "the guide was not sent";
  // The relay reads a connection's next command only once the last one is
  // handled, its row written.
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *app->GetConfigManager()));
  guide->CloseDialog(0);

  const std::string dir = script.dir + "\\workbook";
  ::CreateDirectoryA(dir.c_str(), nullptr);
  Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(dir), false));
  app->GetQueryInfoManager()->SetExporter(&exporter);
  CQueryRChatLogDlg* form = CQueryRChatLogDlg::OpenGuideForm(kGame);
  ASSERT_NE(form, nullptr);
  SetPickerTime(::GetDlgItem(*form, IDC_QRCHAT_START), GetNow() - 3600);
  SetPickerTime(::GetDlgItem(*form, IDC_QRCHAT_END), GetNow() + 3600);
  ::SetDlgItemTextA(*form, IDC_QRCHAT_PLAYER, kPlayer);
  ::SendMessage(*form, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_TRUE(ui.PumpUntil(
      [&] {
        exporter.Flush();
        return Workbook(dir).find("e2e-guide") != std::string::npos;
      },
      15000))
      << "the guide's row did not come back";
  const std::string xml = Workbook(dir);
  EXPECT_NE(xml.find(AnsiToUtf8("ss:Name=\"玩家向导日志\"")), std::string::npos);
  EXPECT_EQ(xml.find("e2e-crd-asked"), std::string::npos) << "a conversation row among the guides";
  app->GetQueryInfoManager()->SetExporter(nullptr);
  form->CloseDialog(0);
  ui.PumpPending();
  boxes.VerifyAndClear();
  GameAppManager::Instance().Shutdown();
  ::OleUninitialize();
}

}  // namespace
