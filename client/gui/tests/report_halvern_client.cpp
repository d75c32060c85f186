// The report monitors against the real relay server (relay_e2e.sh starts it
// with the simulator and the databases): a report injected into zone 5:1
// shows; "获取未处理举报" lists only the unhandled rows of the relay's report
// table; an injected diary report shows and "delete content" marks the
// relay's stored report dealt with (type 2) and reaches the simulator
// (checked by the script); an injected avatar comes back with its picture
// through the avatar view's query.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <ctime>
#include <fstream>
#include <string>

#include "GameAppManager.h"
#include "ReportManager.h"
#include "Utility.h"
#include "dialogharness.h"
#include "dialogsetup.h"
#include "queryreportlogdlg.h"
#include "relaygame.h"
#include "reportblogdlg.h"
#include "reportmonitordlg.h"
#include "wndkeycmdui.h"

namespace {

using namespace kestro::testing;

int RowOf(HWND dlg, int list, int column, const std::string& text) {
  for (int row = 0, n = ListRowCount(dlg, list); row < n; ++row)
    if (ListCell(dlg, list, row, column) == text) return row;
  return -1;
}

std::string Day(time_t t) {
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&t));
  return day;
}

// The query of `dlg` over the hour around now.
void RunQuery(CQueryReportLogDlg* dlg) {
  const time_t now = std::time(nullptr);
  SetPickerTime(::GetDlgItem(*dlg, IDC_QREPORT_START), now - 3600);
  SetPickerTime(::GetDlgItem(*dlg, IDC_QREPORT_END), now + 3600);
  Click(*dlg, IDOK);
}

TEST(ReportHalvern, ReportsAndBlogReportsThroughTheRelay) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  GameAppManager& m = GameAppManager::Instance();
  m.SetKeyCmdUi(&WndKeyCmdUi::Instance());
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(ui, script));
  GameApp* app = m.GetGameApp(5);
  const std::string gm = app->GetGmName();
  const DWORD zone1 = (5u << 16) | 1u;
  app->GetConfigManager()->GetElementObject()->GetData().SetFilterWords("e2e", "report");
  // What the two choice dialogs do for zone 5:1.
  ASSERT_TRUE(app->GetReportManager()->AddZone(gm, zone1));
  ASSERT_TRUE(app->GetReportBlogManager()->AddZone(gm, zone1));
  auto* reports = new CReportMonitorDlg(5);
  reports->m_deleteState = 0;  // the test deletes it
  reports->SetChosenServers({{1, {"一区"}}});
  ASSERT_TRUE(reports->ShowDlg(true, nullptr));
  auto* blogs = new CReportBlogDlg(5, 0);
  blogs->m_deleteState = 0;
  blogs->SetZones({{1, {"一区"}}});
  ASSERT_TRUE(blogs->ShowDlg(true, nullptr));

  // The relay's report table of the day: two unhandled rows, one handled.
  const time_t now = std::time(nullptr);
  const std::string table = "`@prefix@gm`.`kestroReport" + Day(now) + "`";
  const std::string when = std::to_string(now - 60);
  std::string sql = "SET NAMES latin1;\nCREATE TABLE IF NOT EXISTS " + table + " LIKE `@prefix@gm`.kestroReport_template;\n";
  struct Row {
    const char* player;
    const char* content;
    int punished;
  };
  for (const Row& row : {Row{"p1", "e2e-open-1", 0}, Row{"p2", "e2e-open-2", 0}, Row{"p3", "e2e-dealt", 1}})
    sql += "INSERT INTO " + table + " (username, server, chatContent, punished, informer, informTime, chatTime) "
           "VALUES ('" + row.player + "', _latin1 X'D2BBC7F8', '" + row.content + "', " + std::to_string(row.punished) +
           ", 'e2e-informer', " + when + ", " + when + ");\n";
  sql += "SELECT COUNT(*) FROM " + table + ";\n";
  ASSERT_EQ(RunScriptSql(ui, script, sql), "3\n");

  // A live report and a diary report of 5:1.
  const std::string data = Env("KESTRO_REPORT_DATA");
  ASSERT_FALSE(data.empty());
  ASSERT_TRUE(SendSimulatorLines(ui, script,
                                 "report 5:1 e2e-informer e2e-player e2e-report\n"
                                 "blogfile 5:1 2 " + data + "/report_diary.txt e2e-writer\n"));
  ASSERT_TRUE(ui.PumpUntil([&] { return RowOf(*reports, IDC_CHATMON_LIST, 4, "e2e-report") >= 0; }, 20000))
      << "no report through the relay";
  const int live = RowOf(*reports, IDC_CHATMON_LIST, 4, "e2e-report");
  EXPECT_EQ(ListCell(*reports, IDC_CHATMON_LIST, live, 1), "e2e-informer");
  EXPECT_EQ(ListCell(*reports, IDC_CHATMON_LIST, live, 3), "一区");
  ASSERT_TRUE(ui.PumpUntil([&] { return RowOf(*blogs, IDC_RBLOG_DIARYLIST, 7, "e2e-diary") >= 0; }, 20000))
      << "no diary report through the relay";

  // The unhandled reports of the table, and nothing else.
  Click(*reports, IDC_CHATMON_HIGHLIGHT);
  CQueryReportLogDlg* fetch = CReportMonitorDlg::SharedQueryDlg();
  ASSERT_NE(fetch, nullptr);
  RunQuery(fetch);
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*reports, IDC_CHATMON_LIST) == 2; }, 20000));
  ui.PumpFor(500);
  EXPECT_EQ(ListRowCount(*reports, IDC_CHATMON_LIST), 2);
  EXPECT_GE(RowOf(*reports, IDC_CHATMON_LIST, 4, "e2e-open-1"), 0);
  EXPECT_GE(RowOf(*reports, IDC_CHATMON_LIST, 4, "e2e-open-2"), 0);
  EXPECT_EQ(RowOf(*reports, IDC_CHATMON_LIST, 4, "e2e-dealt"), -1);

  // Delete the diary's content: the relay marks its stored report.
  const int diary = RowOf(*blogs, IDC_RBLOG_DIARYLIST, 7, "e2e-diary");
  const std::string reportTime = ListCell(*blogs, IDC_RBLOG_DIARYLIST, diary, 0);
  SelectListRow(*blogs, IDC_RBLOG_DIARYLIST, diary);
  boxes.Expect("您确认要删除该内容吗？", IDYES);
  Click(*blogs, IDC_RBLOG_DELETE);
  boxes.VerifyAndClear();
  EXPECT_EQ(ListView_GetNextItem(::GetDlgItem(*blogs, IDC_RBLOG_DIARYLIST), -1, LVNI_SELECTED), diary);
  std::ofstream(script.dir + "\\awaiting") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return Exists(script.dir + "\\received"); }, 20000)) << "128/38 not at the simulator";
  const std::string space = "`@prefix@gm`.`punish_space_" + Day(ParseDateTime(reportTime)) + "`";
  std::string dealt;
  ASSERT_TRUE(ui.PumpUntil([&] {
    dealt = RunScriptSql(ui, script, "SELECT is_deal, punish_type FROM " + space + " WHERE type = 2;\n");
    return dealt == "1\t2\n";
  }, 20000)) << dealt;

  // An avatar with a real picture: stored by the relay, back through the
  // avatar view's query (all states).
  ASSERT_TRUE(SendSimulatorLines(ui, script, "blogfile 5:1 1 " + data + "/report_avatar.png e2e-face\n"));
  ASSERT_TRUE(ui.PumpUntil([&] {
    return RunScriptSql(ui, script, "SELECT COUNT(*) FROM " + space + " WHERE type = 1;\n") == "1\n";
  }, 20000));
  Click(*blogs, IDC_RBLOG_AVATARVIEW);
  Click(*blogs, IDC_RBLOG_QUERY);
  CQueryReportLogDlg* avatars = blogs->QueryDlg();
  ASSERT_NE(avatars, nullptr);
  SelectCombo(*avatars, IDC_QREPORT_KIND, 5);
  RunQuery(avatars);
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*blogs, IDC_RBLOG_AVATARLIST) == 1; }, 20000))
      << "no avatar through the query";
  EXPECT_EQ(ListCell(*blogs, IDC_RBLOG_AVATARLIST, 0, 6), "e2e-face");
  EXPECT_EQ(ImageList_GetImageCount(blogs->Pictures()), 1);

  delete blogs;
  delete reports;
  m.Shutdown();
}

}  // namespace
