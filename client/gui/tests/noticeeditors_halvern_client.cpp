// The shutdown and important notice editors and the notice log query
// against the real relay server (relay_e2e.sh starts it with the simulator
// and the databases, shutdown notices going out at once): a shutdown notice
// of game 5 reaches the simulator ("received" from the script) and is
// listed; game 1's long important notice is stored in three pieces and
// listed by the waiting query; the log query writes the relay's rows of a
// finished notice into the workbook.
#include "relaygame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Exporter.h"
#include "FileSpreadsheet.h"
#include "GameAppManager.h"
#include "addimpnoticedlg.h"
#include "addshutdownnoticedlg.h"
#include "dialogharness.h"
#include "querynoticedlg.h"

namespace {

using namespace kestro::testing;

TEST(NoticeEditorsHalvern, ShutdownImportantAndLog) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string dir = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  std::ofstream(dir + "\\config.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n"
                                         "  <game id=\"5\" name=\"five\" enabled=\"1\"/>\n"
                                         "  <game id=\"1\" name=\"one\" enabled=\"1\"/>\n </games>\n</config>\n";
  for (const char* game : {"5", "1"})
    std::ofstream(dir + "\\" + game + ".xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
                                                 " <comm_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                                 " <chat_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n</game>\n";
  GameAppManager& m = GameAppManager::Instance();
  m.SetGameDir(dir);
  ASSERT_TRUE(m.Init((dir + "\\config.xml").c_str()));
  m.SetMsgListener([](const std::string&) {});
  std::string errors;
  ASSERT_TRUE(m.Run(errors)) << errors;
  m.Login("kestro_gm", "kestro_pass", 10000);
  std::string error;
  ASSERT_TRUE(m.GetLoginError(error)) << error;
  GameApp* five = m.GetGameApp(5);
  GameApp* one = m.GetGameApp(1);
  ASSERT_TRUE(ui.PumpUntil([&] { return five->GetConfigManager()->GetElementObject()->GetZones().size() >= 2; }, 10000));
  ASSERT_TRUE(ui.PumpUntil([&] { return !one->GetConfigManager()->GetElementObject()->GetZones().empty(); }, 10000));

  // Halvern's link to the simulator is up before a shutdown notice goes.
  std::ofstream(dir + "\\linking") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return Exists(dir + "\\linked"); }, 30000)) << "Halvern did not link to the simulator";
  // A shutdown notice of game 5 for zone 1, in ten minutes.
  auto* shutdown = new CAddShutdownNoticeDlg(5);
  shutdown->m_deleteState = 0;  // the test deletes it
  ASSERT_TRUE(shutdown->ShowDlg(true, nullptr));
  ASSERT_TRUE(ui.PumpUntil([&] { return five->GetNoticeManager()->GetPoolSize() > 0; }, 10000)) << "no notice ids";
  ASSERT_TRUE(ui.PumpUntil([&] { return ::IsWindowEnabled(::GetDlgItem(*shutdown, IDC_SHUTDOWN_QUERY)) != FALSE; }, 10000));
  HTREEITEM zone = FindTreeItem(*shutdown, IDC_NOTICE_SERVERS, "five/电信(未分组)/Y一区");
  ASSERT_NE(zone, nullptr);
  ASSERT_TRUE(ClickTreeCheckBox(*shutdown, IDC_NOTICE_SERVERS, zone));
  SetText(*shutdown, IDC_NOTICE_CONTENT, "e2e-shutdown");
  const time_t at = GetNow() + 600;
  SYSTEMTIME st = TimeToSystemTime(at);
  ::SendMessage(::GetDlgItem(*shutdown, IDC_SHUTDOWN_TIME), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  boxes.Expect("已选服务器:\r\n一区\r\n内容:\r\ne2e-shutdown\r\n停机时间:", IDYES, "将发布公告信息");
  ASSERT_TRUE(Click(*shutdown, IDOK));
  boxes.VerifyAndClear();
  std::ofstream(dir + "\\awaiting") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return Exists(dir + "\\received"); }, 30000)) << "the shutdown notice did not go out";
  ASSERT_TRUE(ui.PumpUntil([&] { return shutdown->Plan().Data().GetRowCount() == 1; }, 10000));
  EXPECT_EQ(shutdown->Plan().Cell(0, "公告内容"), "e2e-shutdown");
  EXPECT_EQ(shutdown->Plan().Cell(0, "停机时间"), FormatTime(static_cast<DWORD>(at - at % 60)));
  shutdown->CloseDialog(0);
  delete shutdown;

  // Game 1: 600 bytes and "#" go in three pieces, stored as three rules.
  auto* important = new CAddImpNoticeDlg(1);
  important->m_deleteState = 0;
  ASSERT_TRUE(important->ShowDlg(true, nullptr));
  ASSERT_TRUE(ui.PumpUntil([&] { return one->GetNoticeManager()->GetPoolSize() > 3; }, 10000)) << "no notice ids";
  HTREEITEM root = FindTreeItem(*important, IDC_NOTICE_SERVERS, "one");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ClickTreeCheckBox(*important, IDC_NOTICE_SERVERS, root));
  std::string text;
  while (text.size() < 600) text += "公";
  SetText(*important, IDC_NOTICE_CONTENT, text);
  st = TimeToSystemTime(GetNow() + 300);
  ::SendMessage(::GetDlgItem(*important, IDC_NOTICE_START), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  SetText(*important, IDC_IMPNOTICE_VALIDTIME, "30");
  boxes.Expect("有效时间:30分钟", IDYES, "将发布公告信息");
  ASSERT_TRUE(Click(*important, IDOK));
  boxes.VerifyAndClear();
  // The relay reads a connection's next command only once the last one is
  // handled, its rule stored.
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *one->GetConfigManager()));
  ASSERT_TRUE(ui.PumpUntil([&] { return ::IsWindowEnabled(::GetDlgItem(*important, IDC_NOTICE_WAITING)) != FALSE; }, 10000));
  ASSERT_TRUE(Click(*important, IDC_NOTICE_WAITING));
  ASSERT_TRUE(ui.PumpUntil([&] { return important->Plan().Data().GetRowCount() == 3; }, 10000));
  std::string listed;
  for (int row = 0; row < 3; ++row) listed += important->Plan().Cell(row, "公告内容");
  EXPECT_EQ(listed.size(), text.size() + 1);
  important->CloseDialog(0);
  delete important;

  // The log query of game 5's finished ordinary notices, into the workbook.
  const std::string out = dir + "\\workbook";
  ::CreateDirectoryA(out.c_str(), nullptr);
  Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(out), false));
  five->GetQueryInfoManager()->SetExporter(&exporter);
  auto* log = new CQueryNoticeLogDlg(5);
  log->m_deleteState = 0;
  ASSERT_TRUE(log->ShowDlg(true, nullptr));
  st = TimeToSystemTime(GetNow() - 4 * 3600);
  ::SendMessage(::GetDlgItem(*log, IDC_QNOTICE_START), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  st = TimeToSystemTime(GetNow() + 3600);
  ::SendMessage(::GetDlgItem(*log, IDC_QNOTICE_END), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  ASSERT_TRUE(Click(*log, IDOK));
  std::string xml;
  ASSERT_TRUE(AwaitWorkbook(
      ui, exporter, out, [](const std::string& text) { return text.find("e2e-finished") != std::string::npos; }, xml,
      10000))
      << xml;
  const std::size_t sheet = xml.find(AnsiToUtf8("ss:Name=\"公告日志\""));
  ASSERT_NE(sheet, std::string::npos);
  EXPECT_NE(xml.find("e2e-finished", sheet), std::string::npos);
  five->GetQueryInfoManager()->SetExporter(nullptr);
  log->CloseDialog(0);
  delete log;
  m.Shutdown();
}

}  // namespace
