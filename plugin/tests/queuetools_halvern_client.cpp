// The queue tools end to end: a test host logs in through GameApp against the
// real relay server (relay_e2e.sh starts it, MariaDB with the handled
// questions of queuetools_seed.sql, and the queue server stand-in with the
// three waiting questions of queuetools_setup.txt), opens the plug-in's panel
// through the bridge and drives the workload statistics, the pre-processing
// panel and the total order limit as the GM would. The simulator is asked
// through the work folder's "control" file (answered in "control.out").
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "PanelHalvernSession.h"
#include "PluginTestSupport.h"
#include "dialogharness.h"
#include "../res/resource.h"

using namespace quorveltest;
using kestro::testing::Click;
using kestro::testing::FindDialog;
using kestro::testing::ListCell;
using kestro::testing::ListRowCount;
using kestro::testing::SelectCombo;
using kestro::testing::SetCheck;
using kestro::testing::SetText;

namespace {

// One control line for the simulator; its answer.
std::string Control(const std::string& dir, const std::string& line) { return Ask(dir, "control", line); }


void SetPicker(HWND dlg, int id, WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  ASSERT_TRUE(::SendDlgItemMessageA(dlg, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)));
}

// The texts of column `col` of a list, sorted.
std::vector<std::string> Column(HWND dlg, int id, int col) {
  std::vector<std::string> out;
  for (int row = 0; row < ListRowCount(dlg, id); ++row) out.push_back(ListCell(dlg, id, row, col));
  std::sort(out.begin(), out.end());
  return out;
}

// A modal step: runs once a window with the caption shows.
std::string g_stepCaption;
std::function<void(HWND)> g_step;

void CALLBACK RunStep(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_step) return;
  HWND dlg = FindDialog(g_stepCaption);
  if (dlg == nullptr) return;
  const std::function<void(HWND)> step = std::move(g_step);
  g_step = nullptr;
  step(dlg);
}

class QueueToolsHalvern : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_session.Open(error)) << error;
    m_dir = m_session.Dir();
    m_gm = m_session.GmName();
    m_panel = m_session.Panel();
    ASSERT_NE(ItemText(m_panel, IDC_SERVER_TIME), "正在更新时间,稍等...");
  }

  void TearDown() override { m_session.Close(); }

  PanelHalvernSession m_session;
  std::string m_dir;
  std::string m_gm;
  HWND m_panel = nullptr;  // the plug-in's
};

TEST_F(QueueToolsHalvern, StatisticsQueueAndLimitAgainstTheRelay) {
  // ---- workload statistics, answered by the relay from its queue tables ----
  Press(m_panel, IDC_STATISTICS);
  HWND stats = WaitForWindow("统计员工工作量");
  ASSERT_NE(stats, nullptr);
  // 2023-11-13 00:00:00 to 2023-11-16 23:59:59, local time.
  SetPicker(stats, IDC_CL_START_DATE, 2023, 11, 13, 0, 0, 0);
  SetPicker(stats, IDC_CL_START_TIME, 2023, 11, 13, 0, 0, 0);
  SetPicker(stats, IDC_CL_END_DATE, 2023, 11, 16, 23, 59, 59);
  SetPicker(stats, IDC_CL_END_TIME, 2023, 11, 16, 23, 59, 59);
  const auto query = [&](int rows) {
    ASSERT_TRUE(Click(stats, IDC_CL_QUERY));
    PumpUntil([&] { return ListRowCount(stats, IDC_CL_QUESTIONS) == rows && !ItemText(stats, IDC_CL_TOTAL).empty(); },
              10000);
  };

  // No filter: the ten rows of the range, seven answered within ten minutes.
  query(10);
  ASSERT_EQ(ListRowCount(stats, IDC_CL_QUESTIONS), 10);
  EXPECT_EQ(ItemText(stats, IDC_CL_TOTAL), "10");
  EXPECT_EQ(ItemText(stats, IDC_CL_LATE), "3");
  EXPECT_EQ(ItemText(stats, IDC_CL_RATE), "70.00%");

  // A GM and two states: exactly the matching rows.
  SetCheck(stats, IDC_CL_GM_CHECK, true);
  SetText(stats, IDC_CL_GM, "gm_a");
  SetCheck(stats, IDC_CL_STATE_1, true);
  SetCheck(stats, IDC_CL_STATE_2, true);
  query(4);
  EXPECT_EQ(Column(stats, IDC_CL_QUESTIONS, 2), (std::vector<std::string>{"p1", "p2", "p4", "p5"}));
  EXPECT_EQ(ItemText(stats, IDC_CL_TOTAL), "4");

  // A double click lists the chat lines of that question only.
  int row5 = -1;
  for (int row = 0; row < ListRowCount(stats, IDC_CL_QUESTIONS); ++row)
    if (ListCell(stats, IDC_CL_QUESTIONS, row, 2) == "p5") row5 = row;
  ASSERT_GE(row5, 0);
  kestro::testing::DoubleClickListRow(stats, IDC_CL_QUESTIONS, row5);
  ASSERT_TRUE(PumpUntil([&] { return ListRowCount(stats, IDC_CL_CHATS) == 2; }, 10000));
  EXPECT_EQ(ListCell(stats, IDC_CL_CHATS, 0, 3), "hello");
  EXPECT_EQ(ListCell(stats, IDC_CL_CHATS, 1, 3), "answered");
  EXPECT_EQ(ListRowCount(stats, IDC_CL_QUESTIONS), 4);

  // No matching row: "0".
  SetText(stats, IDC_CL_GM, "nobody");
  query(0);
  EXPECT_EQ(ListRowCount(stats, IDC_CL_QUESTIONS), 0);
  EXPECT_EQ(ItemText(stats, IDC_CL_TOTAL), "0");
  EXPECT_EQ(ItemText(stats, IDC_CL_RATE), "0");
  ::ShowWindow(stats, SW_HIDE);

  // ---- pre-processing with the queue server stand-in ----
  const std::string gmShown = "gm=\"" + Utf8(m_gm) + "\"";
  Press(m_panel, IDC_PRETREAT);
  HWND pre = WaitForWindow("预处理控制面板");
  ASSERT_NE(pre, nullptr);
  ASSERT_TRUE(Click(pre, IDC_PRE_REFRESH));
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (ListRowCount(pre, IDC_PRE_WAIT_LIST) != 3) return false;
        for (int row = 0; row < 3; ++row)
          if (ListCell(pre, IDC_PRE_WAIT_LIST, row, 7) == "VIP★") return true;
        return false;
      },
      10000))
      << "the three questions with one VIP";
  std::vector<std::string> players{"玩家甲", "玩家乙", "玩家丙"};
  std::sort(players.begin(), players.end());
  EXPECT_EQ(Column(pre, IDC_PRE_WAIT_LIST, 3), players);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(ListCell(pre, IDC_PRE_WAIT_LIST, row, 7) == "VIP★", ListCell(pre, IDC_PRE_WAIT_LIST, row, 3) == "玩家乙")
        << row;
  EXPECT_EQ(Received(m_dir, "132/8 "), 1);
  EXPECT_EQ(Received(m_dir, "132/21 "), 3);

  // Batch delete with nothing chosen: each row's notice and 132/4 type 2.
  TakeBoxes();
  ASSERT_TRUE(Click(pre, IDC_PRE_BATCH_DELETE));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"确定删除上面被选择的单子"});
  EXPECT_EQ(ListRowCount(pre, IDC_PRE_WAIT_LIST), 0);
  ASSERT_TRUE(PumpUntil([&] { return Received(m_dir, "132/4 ") >= 3; }, 10000));
  for (const char* player : {"玩家甲", "玩家乙", "玩家丙"})
    EXPECT_EQ(Received(m_dir, "user=\"" + Utf8(player) + "\" " + gmShown), 1) << player;
  for (int id = 1; id <= 3; ++id)
    EXPECT_EQ(Received(m_dir, "132/4 len=43 " + gmShown + " id=" + std::to_string(id) + " type=2"), 1) << id;
  EXPECT_EQ(Control(m_dir, "queue list").find("question "), std::string::npos) << "the queue is empty";
  ::ShowWindow(pre, SW_HIDE);

  // ---- total order limit: the queue answers 133/2 sub 23 ----
  g_stepCaption = "总单量设置";
  g_step = [](HWND dlg) {
    SetText(dlg, IDC_MC_TOTAL, "350");
    SelectCombo(dlg, IDC_MC_TIP, 3);
    Click(dlg, IDOK);
  };
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, RunStep);
  Press(m_panel, IDC_TOTAL_LIMIT);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Set tip as 3", "控制总单量成功!"}));
  EXPECT_EQ(Received(m_dir, "133/1 len=47 sub=21 " + gmShown + " size=4"), 1);
  EXPECT_EQ(Received(m_dir, "133/1 len=44 sub=23 " + gmShown + " size=1"), 1);
  // The next dialog shows the limit the queue sent back (it may still be on
  // its way: looked at again for a few seconds).
  std::string shown;
  for (int attempt = 0; attempt < 10 && shown != "350"; ++attempt) {
    PumpUntil([] { return false; }, 500);
    g_step = [&shown](HWND dlg) {
      shown = kestro::testing::GetText(dlg, IDC_MC_TOTAL);
      Click(dlg, IDCANCEL);
    };
    Press(m_panel, IDC_TOTAL_LIMIT);
  }
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(shown, "350");
  EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
