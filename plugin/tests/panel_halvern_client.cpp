// The customer-service panel end to end: log-on, the queue's clock, manual
// accept, and rest set in the database and announced by the relay.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "PanelHalvernSession.h"
#include "../res/resource.h"
#include "dialogharness.h"

using namespace quorveltest;

namespace {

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
  PanelHalvernSession session;
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  const std::string dir = session.Dir();
  HWND panel = session.Panel();
  const std::string gmShown = "gm=\"" + Utf8(session.GmName()) + "\"";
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
  Press(panel, IDC_MANUAL_ACCEPT);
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
  Press(panel, IDC_MANUAL_ACCEPT);
  EXPECT_EQ(std::vector<std::string>{"你当前为休息状态,无法接单!"}, TakeBoxes());
  PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(1, Received(dir, "132/2 len=43")) << "a request in rest";

  session.Bridge()->Show(false);
  EXPECT_EQ(nullptr, kestro::testing::FindOwnWindow(session.Title()));
  session.Close();
}

}  // namespace
