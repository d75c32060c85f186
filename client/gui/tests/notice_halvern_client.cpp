// The ordinary notice editor against the real relay server (relay_e2e.sh
// starts it with the simulator and the databases): a GM holding the editor's
// keys publishes to two servers and one country, lists the waiting notices,
// reads one's details, waits for the relay to fire them ("received" from the
// script), lists the running notices and deletes one.
#include "relaygame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "addnoticedlg.h"

namespace {

using namespace kestro::testing;

TEST(NoticeHalvern, PublishListFireAndDelete) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  const std::string& dir = script.dir;
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(ui, script, " <countries>\n  <c id=\"1\" name=\"wei\"/>\n  <c id=\"2\" name=\"shu\"/>\n </countries>\n"));
  GameAppManager& m = GameAppManager::Instance();
  GameApp* app = m.GetGameApp(5);

  auto* dlg = new CAddNoticeDlg(5);
  dlg->m_deleteState = 0;  // the test deletes it
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  ASSERT_TRUE(ui.PumpUntil([&] { return app->GetNoticeManager()->GetPoolSize() > 0; }, 10000)) << "no notice ids";
  // Both servers of the game and country 1; stop ten minutes after start.
  HTREEITEM root = FindTreeItem(*dlg, IDC_NOTICE_SERVERS, "five");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ClickTreeCheckBox(*dlg, IDC_NOTICE_SERVERS, root));
  CheckDlgButton(*dlg, IDC_NOTICE_COUNTRY + 1, BST_CHECKED);
  SYSTEMTIME stop = {};
  ::SendMessage(::GetDlgItem(*dlg, IDC_NOTICE_START), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&stop));
  FILETIME ft;
  ::SystemTimeToFileTime(&stop, &ft);
  ULARGE_INTEGER t{{ft.dwLowDateTime, ft.dwHighDateTime}};
  t.QuadPart += 600ULL * 10000000ULL;
  ft.dwLowDateTime = t.LowPart;
  ft.dwHighDateTime = t.HighPart;
  ::FileTimeToSystemTime(&ft, &stop);
  ::SendMessage(::GetDlgItem(*dlg, IDC_NOTICE_STOP), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&stop));
  SetText(*dlg, IDC_NOTICE_CONTENT, "e2e-notice");
  SetText(*dlg, IDC_NOTICE_INTERVAL, "5");
  boxes.Expect("已选国家:\r\nwei\r\n", IDYES, "将发布公告信息");
  ASSERT_TRUE(Click(*dlg, IDOK));
  EXPECT_EQ(GetText(*dlg, IDC_NOTICE_CONTENT), "");
  // The waiting notices follow the publication.
  ASSERT_TRUE(ui.PumpUntil([&] { return dlg->PlanData().GetRowCount() == 2; }, 10000));
  ASSERT_TRUE(ui.PumpUntil([&] { return ::IsWindowEnabled(::GetDlgItem(*dlg, IDC_NOTICE_RUNNING)) != FALSE; }, 5000));
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*dlg, IDC_NOTICE_PLANS) == 2; }, 3000));
  boxes.Expect("\r\n公告内容:\r\ne2e-notice", IDOK, "公告信息");
  DoubleClickListRow(*dlg, IDC_NOTICE_PLANS, 0);
  boxes.VerifyAndClear();

  std::ofstream(dir + "\\awaiting") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return Exists(dir + "\\received"); }, 170000)) << "the relay did not fire the notices";
  ASSERT_TRUE(Click(*dlg, IDC_NOTICE_RUNNING));
  ASSERT_TRUE(ui.PumpUntil([&] { return dlg->PlanData().GetRowCount() == 2; }, 10000));
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*dlg, IDC_NOTICE_PLANS) == 2; }, 3000));
  SelectListRow(*dlg, IDC_NOTICE_PLANS, 0);
  const std::string kept = dlg->PlanData().GetCell(1, 9);
  boxes.Expect("删除当前所选公告？", IDYES);
  ASSERT_TRUE(Click(*dlg, IDC_NOTICE_DELETE));
  EXPECT_EQ(dlg->PlanData().GetRowCount(), 1);
  // The removal and the query go on the one command connection, in order.
  ASSERT_TRUE(Click(*dlg, IDC_NOTICE_RUNNING));
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *app->GetConfigManager()));  // every row of the answer is in
  ASSERT_EQ(dlg->PlanData().GetRowCount(), 1);
  EXPECT_EQ(dlg->PlanData().GetCell(0, 9), kept);
  dlg->CloseDialog(0);
  delete dlg;
  m.Shutdown();
}

}  // namespace
