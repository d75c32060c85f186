// Benchmark of the notice editor (a program, run by hand): filling the
// server tree with 2,000 zones of 8 countries each, and 20,000 plan rows
// arriving in 129/118 replies of 200 rows until the list shows them all.
#include <chrono>
#include <cstdio>

#include "noticegame.h"

#include "addnoticedlg.h"
#include "windowshow.h"

namespace {
double Ms(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}
// Drains the messages already queued and returns without waiting, so a timer that falls due later
// is not served.
void Pump() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}
}  // namespace

int main() {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  std::vector<Cmd::KestroEx::stZoneObject> zones;
  for (int i = 1; i <= 2000; ++i) zones.push_back(Zone(i, "测试" + std::to_string(i) + "区", i % 2));
  games.SetZones(9, zones);
  auto* dlg = new CAddNoticeDlg(9);
  // With zero here main keeps ownership and frees the dialog itself at the end, after CloseDialog.
  dlg->m_deleteState = 0;
  if (!dlg->ShowDlg(true, nullptr)) return 1;
  Pump();
  auto start = std::chrono::steady_clock::now();
  const int rounds = 5;
  // The printed fill time is the mean of these five rebuilds; the fill done by opening the dialog
  // is outside the clock.
  for (int r = 0; r < rounds; ++r) dlg->ServerTree().Rebuild();
  const double fill = Ms(start) / rounds;
  HWND tree = ::GetDlgItem(*dlg, IDC_NOTICE_SERVERS);
  const unsigned items = static_cast<unsigned>(::SendMessage(tree, TVM_GETCOUNT, 0, 0));

  ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_NOTICE_RUNNING, BN_CLICKED), 0);
  std::vector<CmdPtr> replies;
  for (int r = 0; r < 100; ++r) {
    std::vector<std::tuple<int, int, DWORD>> rows;
    // Ids run from 1 to 20000 without repeats while the zones wrap: r = 10, i = 0 gives zone 1 and
    // id 2001, and the last row gives zone 2000 and id 20000.
    for (int i = 0; i < 200; ++i) rows.emplace_back(1 + (r * 200 + i) % 2000, r * 200 + i + 1, 1900000000u + i);
    replies.push_back(NoticeGames::PlanReply(rows));
  }
  QueryInfoManager* query = games.Game(9).app->GetQueryInfoManager();
  HWND list = ::GetDlgItem(*dlg, IDC_NOTICE_PLANS);
  // The replies were built beforehand, so only their handling is timed.
  start = std::chrono::steady_clock::now();
  for (const CmdPtr& reply : replies) query->OnNoticeQueryReply(reply);
  const double appended = Ms(start);
  ::SendMessage(list, WM_TIMER, CListCtrlWrapperEx::kRefreshTimer, 0);
  ::UpdateWindow(list);
  // Measured from the same start as the appending, so this figure includes it. The refresh message
  // was sent directly, which leaves the timer's delay out.
  const double shown = Ms(start);
  const int listed = ListView_GetItemCount(list);
  std::printf("tree fill: 2000 zones x 8 countries = %u items in %.1f ms\n", items, fill);
  std::printf("plan rows: 20000 rows in 100 replies appended in %.1f ms (%.2f us/row); list shows %d rows after %.1f ms "
              "(the refresh timer adds up to 800 ms in use)\n",
              appended, appended * 1000.0 / 20000, listed, shown);
  dlg->CloseDialog(0);
  delete dlg;
  return 0;
}
