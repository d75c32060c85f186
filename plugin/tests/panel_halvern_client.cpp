// The customer-service panel end to end: a test host logs in through
// GameApp against the real relay server (relay_e2e.sh starts it, MariaDB and
// the queue server stand-in), opens the plug-in's panel through the bridge as
// the main window's `quorvel` command does, and drives it as the GM would.
// It asks the script through files in the work folder: "control" (a line for
// the simulator, answered in "control.out") and "sql" (answered in
// "sql.out").
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "GameAppManager.h"
#include "HalvernE2E.h"
#include "PluginTestSupport.h"
#include "QuorvelTestHooks.h"
#include "../res/resource.h"

using namespace quorveltest;

namespace {

const char kAccount[] = "kestro_admin";
const std::time_t kQueueClock = 1700000000;  // the simulator's fixed clock (queue_panel_setup.txt)

std::string FormatTime(std::time_t t) {
  struct tm parts {};
  localtime_s(&parts, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

TEST(QuorvelPanelHalvern, ThePanelWorksTheQueueThroughTheBridge) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string dir = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());
  WriteGameFiles(dir, port);
  ASSERT_TRUE(::SetCurrentDirectoryA(dir.c_str()));  // the plug-in's log folder
  GameAppManager& games = GameAppManager::Instance();
  games.SetGameDir(dir);
  ASSERT_TRUE(games.Init((dir + "\\config.xml").c_str()));
  games.SetMsgListener([](const std::string&) {});
  std::string errors;
  ASSERT_TRUE(games.Run(errors)) << errors;
  games.Login(kAccount, "admin_pass1", 10000);
  std::string error;
  ASSERT_TRUE(games.GetLoginError(error)) << error;
  GameApp* game = games.GetGameApp(5);
  ASSERT_NE(game, nullptr);
  PrivilegeManager* priv = game->GetPrivilegeManager();
  ASSERT_TRUE(PumpUntil([priv] { return priv->GetGmInfo().GetWorkState() == 1; }, 10000)) << "no GM attributes";
  // The name the relay gives the GM (its real name), as the panel and the
  // queue see it; the simulator shows texts in UTF-8.
  const std::string gm = priv->GetGmName();
  const std::string title = "GM在线答疑控制面板  " + gm;
  const std::string gmShown = "gm=\"" + Utf8(gm) + "\"";

  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "QuorvelE2EHost";
  ASSERT_NE(0, ::RegisterClassA(&wc));
  HWND host = ::CreateWindowA("QuorvelE2EHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(host, nullptr);
  QuorvelSetMessageBoxHook(&RecordBox);

  // The quorvel command.
  CQuorvelManager* bridge = game->GetQuorvelManager();
  priv->SetGmAttrHandler(bridge->ShowHandlerFor(host));
  bridge->Show(true);
  HWND panel = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (panel = ::FindWindowA(nullptr, title.c_str())) != nullptr; },
                        5000));
  // The relay's link to the simulator may still be coming up: log on again
  // (a new panel) until the queue's time is there.
  for (int attempt = 0; attempt < 8 && ItemText(panel, IDC_SERVER_TIME) == "正在更新时间,稍等..."; ++attempt) {
    if (PumpUntil([&] { return ItemText(panel, IDC_SERVER_TIME) != "正在更新时间,稍等..."; }, 4000)) break;
    bridge->Show(false);
    bridge->Show(true);
    PumpUntil([&] { return (panel = ::FindWindowA(nullptr, title.c_str())) != nullptr; }, 5000);
  }
  // The queue's clock, fixed in the past, running on from the time it gave.
  const std::string serverTime = ItemText(panel, IDC_SERVER_TIME);
  bool matched = false;
  const std::time_t elapsedMax = 4;
  for (std::time_t d = 0; d <= elapsedMax; ++d) matched = matched || serverTime == FormatTime(kQueueClock + d);
  EXPECT_TRUE(matched) << serverTime;
  EXPECT_GE(Received(dir, "132/6 len=39 " + gmShown + " flag=1"), 1);
  EXPECT_GE(Received(dir, "133/1 len=43 sub=22 " + gmShown + " size=0"), 1);
  EXPECT_EQ("当前状态:工作  停止自动接入", ItemText(panel, IDC_STATE_LINE));

  // Manual accept: 132/2 type 1 with the GM's group; the question is listed.
  HWND list = ::GetDlgItem(panel, IDC_CHAT_LIST);
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, IDC_MANUAL_ACCEPT)));
  ::SendMessageA(panel, WM_COMMAND, MAKEWPARAM(IDC_MANUAL_ACCEPT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(panel, IDC_MANUAL_ACCEPT)));
  ASSERT_TRUE(PumpUntil([list] { return ListView_GetItemCount(list) == 1; }, 10000)) << "no question listed";
  char text[256] = {0};
  ListView_GetItemText(list, 0, 0, text, sizeof text);
  EXPECT_EQ(0, std::string(text).find("玩家甲")) << text;
  EXPECT_EQ(1, Received(dir, "132/2 len=43 " + gmShown + " type=1 group=1"));

  // Rest, set in the database and announced by the server: the state line
  // follows and manual accept refuses.
  Ask(dir, "sql", "UPDATE `@prefix@priv`.online_pri_gm_user SET pri_value = '0' "
                  "WHERE gm_user_id = 1002 AND pri_str = 'work_state'; SELECT 1;");
  Ask(dir, "control", "raw 801d00000000");
  ASSERT_TRUE(PumpUntil([panel] { return ItemText(panel, IDC_STATE_LINE) == "当前状态:休息  停止自动接入"; },
                        10000))
      << ItemText(panel, IDC_STATE_LINE);
  ::SendMessageA(panel, WM_COMMAND, MAKEWPARAM(IDC_MANUAL_ACCEPT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(panel, IDC_MANUAL_ACCEPT)));
  EXPECT_EQ(std::vector<std::string>{"你当前为休息状态,无法接单!"}, TakeBoxes());
  PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(1, Received(dir, "132/2 len=43")) << "a request in rest";

  bridge->Show(false);
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, title.c_str()));
  QuorvelSetMessageBoxHook(nullptr);
  ::DestroyWindow(host);
  games.Shutdown();
}

}  // namespace
