// Benchmark of the chat monitor (a program, not a test; scripts/bench.sh runs
// it). For the refresh thresholds 1, 20 and 1000 and rising rates, a dispatch
// thread feeds 2000 chat lines through the game's ChatManager at the rate
// while a probe thread sends a message to the monitor every 10 ms: printed
// are the rate fed, the lines shown (the chat-log records the monitor wrote),
// held (fewer than the threshold still queued, as the threshold asks) and
// lost (neither), the lag from the last line fed until every line is shown
// or held, the rate shown (lines shown over the feed and the lag) and the
// round trip of the probe (p99, max, sends not answered within 10 s). Per
// threshold it prints the highest rate that the monitor keeps up with:
// nothing lost, shown at 90 % of the rate fed or more, and a p99 of at most
// 100 ms.
// Under relay_e2e.sh (KESTRO_E2E_PORT set) it measures instead the lines
// that the simulator sends in a burst through the real relay (its
// chatmonitor_bench_lines.txt): fed, shown, lost and the probe's round trip.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ChatManager.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "chatmonitordlg.h"
#include "dialogharness.h"
#include "noticegame.h"
#include "relaygame.h"
#include "sendprobe.h"
#include "wndkeycmdui.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kGame = 5;
const int kLines = 2000;

void Pump() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

long long LogRecords(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return 0;
  return static_cast<long long>(a.nFileSizeLow) / 512;
}

CChatMonitorDlg* OpenMonitor(int thresholdIndex, bool showAll) {
  auto* m = new CChatMonitorDlg(kGame, 0, 0, 0);
  m->m_deleteState = 0;
  m->SetChosenChannels({1});
  m->SetChosenServers({{1, {"server"}}});
  if (!m->ShowDlg(true, nullptr)) return nullptr;
  HWND combo = ::GetDlgItem(*m, IDC_CHATMON_REFRESH);
  ::SendMessage(combo, CB_SETCURSEL, thresholdIndex, 0);
  ::SendMessage(*m, WM_COMMAND, MAKEWPARAM(IDC_CHATMON_REFRESH, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  if (showAll) ::SendMessage(*m, WM_COMMAND, MAKEWPARAM(IDC_CHATMON_SHOWALL, BN_CLICKED), 0);
  return m;
}

struct Run {
  double fedRate = 0;
  long long shown = 0, held = 0, lost = 0;
  double lag = 0, shownRate = 0;
  kestro::testing::SendProbe::Summary probe;
};

Run Measure(int thresholdIndex, int rate, const std::wstring& logPath) {
  Run run;
  const long long before = LogRecords(logPath);  // the day's file stays open in the log writer
  CChatMonitorDlg* m = OpenMonitor(thresholdIndex, false);
  if (m == nullptr) return run;
  ChatManager* chat = GetGameApp(kGame)->GetChatManager();
  kestro::testing::SendProbe probe(*m);
  std::atomic<bool> fed{false};
  double seconds = 0;
  const auto feedStart = Clock::now();
  std::thread feeder([&] {
    ChatRecord r;
    r.zone.game = kGame;
    r.zone.zone = 1;
    r.channel = 1;
    r.channelName = "世界";
    r.server = "server";
    r.country = "魏国";
    r.gmName = "gm01";
    const auto start = feedStart;
    for (int i = 0; i < kLines; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(i) * 1000000 / rate));
      r.userName = "player" + std::to_string(i % 100);
      r.content = "line " + std::to_string(i);
      r.time = static_cast<DWORD>(GetNow());
      r.timeText = FormatTime(r.time);
      chat->Monitor(r, false);
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fed = true;
  });
  // Done when every line is shown or held below the threshold (a batch shows
  // only once the threshold's count of lines is queued).
  const long long threshold = m->GetRefreshThreshold();
  auto accounted = [&] {
    const long long held = static_cast<long long>(m->PendingCount());
    return held < threshold && LogRecords(logPath) - before + held >= kLines;
  };
  const auto limit = Clock::now() + std::chrono::seconds(kLines / rate + 15);
  while (!(fed && accounted()) && Clock::now() < limit) {
    Pump();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  const auto done = Clock::now();
  feeder.join();
  probe.Stop();
  run.fedRate = seconds > 0 ? kLines / seconds : 0;
  run.shown = LogRecords(logPath) - before;
  run.held = static_cast<long long>(m->PendingCount());
  run.lost = kLines - run.shown - run.held;
  const double total = std::chrono::duration<double>(done - feedStart).count();
  run.lag = std::max(0.0, total - seconds);
  run.shownRate = total > 0 ? run.shown / total : 0;
  run.probe = probe.Results();
  ::DestroyWindow(*m);
  delete m;
  Pump();
  return run;
}

int Local() {
  NoticeGames& games = NoticeGames::Get();
  games.Login(kGame, "gm01", "scrollcount&pausescroll");
  games.SetZones(kGame, {Zone(1, "server")});
  const std::wstring logPath = GetGameApp(kGame)->GetLoggerManager()->FilePath(L'S', GetNow());
  const int thresholds[] = {1, 20, 1000};
  const int rates[] = {250, 500, 1000, 2000, 4000, 8000};
  std::printf("chat monitor, %d lines per run fed on a dispatch thread:\n", kLines);
  for (int t = 0; t < 3; ++t) {
    const int index = t == 0 ? 0 : t == 1 ? 1 : 4;
    int best = 0;
    for (int rate : rates) {
      const Run r = Measure(index, rate, logPath);
      std::printf("  threshold %4d  rate %5d/s: fed %5.0f/s, shown %4lld at %5.0f/s, held %3lld, lost %4lld, lag %5.2f s, "
                  "round trip p99 %6.1f ms, max %6.1f ms (%zu probes, %zu unanswered)\n",
                  thresholds[t], rate, r.fedRate, r.shown, r.shownRate, r.held, r.lost, r.lag, r.probe.p99, r.probe.max,
                  r.probe.count, r.probe.timedOut);
      std::fflush(stdout);
      if (r.lost == 0 && r.shownRate >= 0.9 * r.fedRate && r.probe.p99 <= 100.0) best = rate;
    }
    std::printf("  threshold %4d: highest rate kept up with (0 lost, shown >= 90 %% of fed, p99 <= 100 ms): %d lines/s\n", thresholds[t], best);
  }
  return 0;
}

int ThroughRelay(kestro::testing::UiLoop& ui) {
  const kestro::testing::RelayScript script;
  const std::string& dir = script.dir;
  GameAppManager& m = GameAppManager::Instance();
  kestro::testing::StartRelayGame(ui, script);
  if (m.GetGameApp(kGame) == nullptr || m.GetGameApp(kGame)->GetGmId() == 0)
    return std::printf("bench: game 5 did not log in at the relay\n"), 1;
  GameApp* app = m.GetGameApp(kGame);
  app->GetLoggerManager()->SetBaseDir(std::wstring(dir.begin(), dir.end()));
  const std::wstring logPath = app->GetLoggerManager()->FilePath(L'S', GetNow());
  app->GetChatManager()->AddZone(app->GetGmName(), (5u << 16) | 1u);
  CChatMonitorDlg* monitor = OpenMonitor(1, true);
  if (monitor == nullptr) return 1;
  // The relay's link to the simulator is up once the first line shows.
  std::ofstream(dir + "\\subscribed") << "go\n";
  auto limit = Clock::now() + std::chrono::seconds(40);
  while (kestro::testing::ListRowCount(*monitor, IDC_CHATMON_LIST) == 0 && Clock::now() < limit) {
    Pump();
    ::Sleep(5);
  }
  std::ofstream(dir + "\\punished") << "stop\n";  // ends the script's own lines
  ::Sleep(2500);
  Pump();
  const long long before = LogRecords(logPath);
  // The burst: 3000 lines at 2000/s (chatmonitor_bench_lines.txt).
  const long long burst = 3000;
  const double burstRate = 2000;
  kestro::testing::SendProbe probe(*monitor);
  std::ofstream(dir + "\\ready") << "go\n";
  const auto start = Clock::now();
  limit = start + std::chrono::seconds(30);
  while (LogRecords(logPath) - before < burst && Clock::now() < limit) {
    Pump();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  probe.Stop();
  const kestro::testing::SendProbe::Summary round = probe.Results();
  const long long shown = LogRecords(logPath) - before;
  std::printf("chat monitor through Halvern: %lld lines at %.0f/s from the simulator, shown %lld in %.1f s, lost %lld, "
              "round trip p99 %.1f ms, max %.1f ms (%zu probes, %zu unanswered)\n",
              burst, burstRate, shown, seconds, burst - shown, round.p99, round.max, round.count, round.timedOut);
  ::DestroyWindow(*monitor);
  delete monitor;
  m.Shutdown();
  return shown == burst ? 0 : 1;
}

}  // namespace

int main() {
  if (kestro::testing::UseResourceLibrary() == nullptr) return 1;
  kestro::testing::UiLoop ui;
  if (std::getenv("KESTRO_E2E_PORT") != nullptr) return ThroughRelay(ui);
  return Local();
}
