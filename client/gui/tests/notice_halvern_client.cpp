// The ordinary notice editor against the real relay server (relay_e2e.sh
// starts it with the simulator and the databases): a GM holding the editor's
// keys publishes to two servers and one country, lists the waiting notices,
// reads one's details, waits for the relay to fire them ("received" from the
// script), lists the running notices and deletes one.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "GameAppManager.h"
#include "addnoticedlg.h"
#include "dialogharness.h"
#include "e2eclient.h"

namespace {

using namespace kestro::testing;

TEST(NoticeHalvern, PublishListFireAndDelete) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string dir = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  std::ofstream(dir + "\\config.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n"
                                         "  <game id=\"5\" name=\"five\" enabled=\"1\"/>\n </games>\n</config>\n";
  std::ofstream(dir + "\\5.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
                                    " <comm_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                    " <chat_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                    " <countries>\n  <c id=\"1\" name=\"wei\"/>\n  <c id=\"2\" name=\"shu\"/>\n"
                                    " </countries>\n</game>\n";
  GameAppManager& m = GameAppManager::Instance();
  m.SetGameDir(dir);
  ASSERT_TRUE(m.Init((dir + "\\config.xml").c_str()));
  m.SetMsgListener([](const std::string&) {});
  std::string errors;
  ASSERT_TRUE(m.Run(errors)) << errors;
  m.Login("kestro_gm", "kestro_pass", 10000);
  std::string error;
  ASSERT_TRUE(m.GetLoginError(error)) << error;
  GameApp* app = m.GetGameApp(5);
  ASSERT_TRUE(ui.PumpUntil([&] { return app->GetConfigManager()->GetElementObject()->GetZones().size() >= 2; }, 10000));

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
  ui.PumpFor(1500);  // the relay stores the removal before it is asked again
  ASSERT_TRUE(Click(*dlg, IDC_NOTICE_RUNNING));
  ui.PumpFor(1500);
  ASSERT_EQ(dlg->PlanData().GetRowCount(), 1);
  EXPECT_EQ(dlg->PlanData().GetCell(0, 9), kept);
  dlg->CloseDialog(0);
  delete dlg;
  m.Shutdown();
}

}  // namespace
