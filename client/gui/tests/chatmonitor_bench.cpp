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
// 100 ms. The automatic monitor runs the same rates at thresholds 1 and 20
// over a list already holding 3000 rows: the lines pass the automatic filter
// over four zones and 50,000 players, and one line in 40 is long enough for
// the punishment rule, so its row is selected and marked.
// Under relay_e2e.sh (KESTRO_E2E_PORT set) it measures instead the lines
// that the simulator sends in a burst through the real relay (its
// chatmonitor_bench_lines.txt): fed, shown, lost and the probe's round trip;
// then the automatic monitor for KESTRO_BENCH_AUTOMATIC_SECONDS (default 180)
// at 300 lines/s over four zones and 50,000 players, one line in 40
// punished: every 30 s the rate shown, the list's repaints, the lines queued
// and the working set, at the end whether it kept up.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChatFilterManager.h"
#include "ChatManager.h"
#include "GameAppManager.h"
#include "PunishManager.h"
#include "Utility.h"
#include "chatmonitordlg.h"
#include "dialogharness.h"
#include "messagewatch.h"
#include "noticegame.h"
#include "relaygame.h"
#include "sendprobe.h"
#include "wndkeycmdui.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestro::testing::UiLoop;
const int kGame = 5;
const int kLines = 2000;
// The automatic runs: rows already shown, players, one punished line in so many.
const int kPrefill = 3000;
const int kPlayers = 50000;
const int kPunishEvery = 40;
// Every line holds the automatic filter's word; a punished one is longer
// than the rule's minimum, the others shorter.
const char kAutoWord[] = "金币";
const char kShortText[] = "卖金币";
const char kLongText[] = "卖金币 加好友私聊 价格从优 量大从速";
const int kRuleMinLength = 24;

long long LogRecords(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return 0;
  return static_cast<long long>(a.nFileSizeLow) / 512;
}

// The process's working set in MB; -1 when it cannot be read.
double WorkingSetMegabytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}


void SelectThreshold(CChatMonitorDlg& m, int thresholdIndex) {
  HWND combo = ::GetDlgItem(m, IDC_CHATMON_REFRESH);
  ::SendMessage(combo, CB_SETCURSEL, thresholdIndex, 0);
  ::SendMessage(m, WM_COMMAND, MAKEWPARAM(IDC_CHATMON_REFRESH, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

CChatMonitorDlg* OpenMonitor(int thresholdIndex, bool showAll, bool automatic,
                             const std::map<int, std::vector<std::string>>& servers) {
  auto* m = new CChatMonitorDlg(kGame, 0, automatic ? 1 : 0, 0);
  m->m_deleteState = 0;
  m->SetChosenChannels({1});
  m->SetChosenServers(servers);
  if (!m->ShowDlg(true, nullptr)) return nullptr;
  SelectThreshold(*m, thresholdIndex);
  if (showAll) ::SendMessage(*m, WM_COMMAND, MAKEWPARAM(IDC_CHATMON_SHOWALL, BN_CLICKED), 0);
  return m;
}

// The automatic punishment of the game: its filter takes every line with
// `word` on channel 1; one rule warns for every line of the minimum length.
void StartAutomaticPunishment(GameApp* app, const std::string& word, int minLength) {
  app->GetConfigManager()->GetElementObject()->GetData().SetAutoFilterWords(word, "autoall");
  app->GetChatAutoFilterManager()->AddChannels({1});
  app->GetChatAutoFilterManager()->SetStarted(true);
  PunishManager* punish = app->GetPunishManager();
  punish->ClearPolicy();
  PunishPolicy::PunishStruct rule;
  rule.record.punishType = 4;
  rule.record.reason = "广告";
  rule.minLength = minLength;
  rule.window = 86400;
  punish->AddPolicy(rule);
  punish->SetAutoPunish(true);
}

struct Kind {
  const char* name;
  int thresholdIndex;
  bool automatic;
};

struct Run {
  double fedRate = 0;
  long long shown = 0, held = 0, lost = 0;
  double lag = 0, shownRate = 0;
  kestro::testing::SendProbe::Summary probe;
};

const char* const kZoneNames[4] = {"server", "server2", "server3", "server4"};

// Line i of a run: the plain runs in zone 1 from 100 players; the automatic
// ones over four zones and kPlayers players (`base` moves each run to
// players the policy has not seen), long every kPunishEvery-th line.
void FillLine(ChatRecord& r, int i, bool automatic, int base) {
  if (!automatic) {
    r.zone.zone = 1;
    r.server = kZoneNames[0];
    r.userName = "player" + std::to_string(i % 100);
    r.content = "line " + std::to_string(i);
  } else {
    r.zone.zone = static_cast<WORD>(1 + i % 4);
    r.server = kZoneNames[i % 4];
    r.userName = "player" + std::to_string((base + i) % kPlayers);
    r.content = std::string(i % kPunishEvery == 0 ? kLongText : kShortText) + " " + std::to_string(i);
  }
  r.time = static_cast<DWORD>(GetNow());
  r.timeText = FormatTime(r.time);
}

ChatRecord BaseLine() {
  ChatRecord r;
  r.zone.game = kGame;
  r.channel = 1;
  r.channelName = "世界";
  r.country = "魏国";
  r.gmName = "gm01";
  return r;
}

// Hands a line to the game as its chat client does: the automatic monitor
// gets what the automatic filter takes.
void Deliver(GameApp* app, const ChatRecord& r, bool automatic) {
  if (!automatic)
    app->GetChatManager()->Monitor(r, false);
  else if (app->GetChatAutoFilterManager()->Filter(r))
    app->GetChatManager()->Monitor(r, true);
}

Run Measure(UiLoop& ui, const Kind& kind, int rate, const std::wstring& logPath, int& playerBase) {
  Run run;
  GameApp* app = GetGameApp(kGame);
  std::map<int, std::vector<std::string>> servers;
  for (int z = 0; z < 4; ++z) servers[z + 1] = {kZoneNames[z]};
  CChatMonitorDlg* m = OpenMonitor(kind.automatic ? 4 : kind.thresholdIndex, false, kind.automatic, servers);
  if (m == nullptr) return run;
  if (kind.automatic) {
    // Every automatic monitor switches the punishment off when it closes.
    StartAutomaticPunishment(app, kAutoWord, kRuleMinLength);
    // A list that is already well filled: short lines, none punished.
    ChatRecord r = BaseLine();
    for (int i = 0; i < kPrefill; ++i) {
      FillLine(r, i * kPunishEvery + 1, true, playerBase);
      Deliver(app, r, true);
    }
    ui.PumpUntil([&] { return kestro::testing::ListRowCount(*m, IDC_CHATMON_LIST) == kPrefill; }, 60000);
    SelectThreshold(*m, kind.thresholdIndex);
    playerBase += kPrefill;
  }
  const long long before = LogRecords(logPath);  // the day's file stays open in the log writer
  kestro::testing::SendProbe probe(*m);
  std::atomic<bool> fed{false};
  double seconds = 0;
  const int base = playerBase;
  playerBase += kLines;
  const auto feedStart = Clock::now();
  std::thread feeder([&] {
    ChatRecord r = BaseLine();
    const auto start = feedStart;
    for (int i = 0; i < kLines; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(i) * 1000000 / rate));
      FillLine(r, i, kind.automatic, base);
      Deliver(app, r, kind.automatic);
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
  ui.PumpUntil([&] { return fed && accounted(); }, static_cast<DWORD>((kLines / rate + 15) * 1000));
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
  ui.PumpPending();
  return run;
}

int Local(UiLoop& ui) {
  NoticeGames& games = NoticeGames::Get();
  games.Login(kGame, "gm01", "scrollcount&pausescroll");
  games.SetZones(kGame, {Zone(1, kZoneNames[0]), Zone(2, kZoneNames[1]), Zone(3, kZoneNames[2]),
                         Zone(4, kZoneNames[3])});
  GameApp* app = GetGameApp(kGame);
  const std::wstring logPath = app->GetLoggerManager()->FilePath(L'S', GetNow());
  const Kind kinds[] = {{"threshold    1", 0, false},
                        {"threshold   20", 1, false},
                        {"threshold 1000", 4, false},
                        {"automatic, threshold  1", 0, true},
                        {"automatic, threshold 20", 1, true}};
  const int rates[] = {250, 500, 1000, 2000, 4000, 8000};
  std::printf("chat monitor, %d lines per run fed on a dispatch thread (automatic: over %d rows shown, four zones, "
              "%d players, one line in %d punished):\n",
              kLines, kPrefill, kPlayers, kPunishEvery);
  int playerBase = 0;
  for (const Kind& kind : kinds) {
    int best = 0;
    for (int rate : rates) {
      const std::size_t punishedBefore = games.Game(kGame).sender.Of(128, 4).size();
      const Run r = Measure(ui, kind, rate, logPath, playerBase);
      const std::size_t punished = games.Game(kGame).sender.Of(128, 4).size() - punishedBefore;
      std::printf("  %s  rate %5d/s: fed %5.0f/s, shown %4lld at %5.0f/s, held %3lld, lost %4lld, lag %5.2f s, "
                  "round trip p99 %6.1f ms, max %6.1f ms (%zu probes, %zu unanswered)",
                  kind.name, rate, r.fedRate, r.shown, r.shownRate, r.held, r.lost, r.lag, r.probe.p99, r.probe.max,
                  r.probe.count, r.probe.timedOut);
      if (kind.automatic) std::printf(", punished %zu", punished);
      std::printf("\n");
      std::fflush(stdout);
      if (r.lost == 0 && r.shownRate >= 0.9 * r.fedRate && r.probe.p99 <= 100.0) best = rate;
    }
    std::printf("  %s: highest rate kept up with (0 lost, shown >= 90 %% of fed, p99 <= 100 ms): %d lines/s\n",
                kind.name, best);
  }
  return 0;
}

// The region monitor's burst through the relay.
int BurstThroughRelay(UiLoop& ui, const kestro::testing::RelayScript& script, const std::wstring& logPath) {
  const std::string& dir = script.dir;
  CChatMonitorDlg* monitor = OpenMonitor(1, true, false, {{1, {"server"}}});
  if (monitor == nullptr) return 1;
  // The relay's link to the simulator is up once the first line shows.
  std::ofstream(dir + "\\subscribed") << "go\n";
  ui.PumpUntil([&] { return kestro::testing::ListRowCount(*monitor, IDC_CHATMON_LIST) > 0; }, 40000);
  std::ofstream(dir + "\\punished") << "stop\n";  // ends the script's own lines
  ui.PumpFor(2500);
  const long long before = LogRecords(logPath);
  // The burst: 3000 lines at 2000/s (chatmonitor_bench_lines.txt).
  const long long burst = 3000;
  const double burstRate = 2000;
  kestro::testing::SendProbe probe(*monitor);
  std::ofstream(dir + "\\ready") << "go\n";
  const auto start = Clock::now();
  ui.PumpUntil([&] { return LogRecords(logPath) - before >= burst; }, 30000);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  probe.Stop();
  const kestro::testing::SendProbe::Summary round = probe.Results();
  const long long shown = LogRecords(logPath) - before;
  std::printf("chat monitor through Halvern: %lld lines at %.0f/s from the simulator, shown %lld in %.1f s, lost %lld, "
              "round trip p99 %.1f ms, max %.1f ms (%zu probes, %zu unanswered)\n",
              burst, burstRate, shown, seconds, burst - shown, round.p99, round.max, round.count, round.timedOut);
  std::fflush(stdout);
  ::DestroyWindow(*monitor);
  delete monitor;
  ui.PumpPending();
  return shown == burst ? 0 : 1;
}

// The automatic monitor through the relay: the simulator's mix over the four
// zones of the bench's fixtures (chatmonitor_bench_zones.sql) for `seconds`.
int AutomaticThroughRelay(UiLoop& ui, const kestro::testing::RelayScript& script, GameApp* app,
                          const std::wstring& logPath, int seconds) {
  const int rate = 300;
  const int zones[] = {1, 2, 4, 5};
  ElementObject* element = app->GetConfigManager()->GetElementObject();
  std::map<int, std::vector<std::string>> servers;
  for (int z : zones) {
    const std::string name = element->GetZoneName((5u << 16) | static_cast<DWORD>(z));
    if (name.empty()) return std::printf("bench: zone 5:%d is not in the zone list\n", z), 1;
    if (!app->GetChatManager()->AddZone(app->GetGmName(), (5u << 16) | static_cast<DWORD>(z)))
      return std::printf("bench: zone 5:%d not subscribed\n", z), 1;
    servers[z] = {name};
  }
  // The simulator's lines are "<text> <i>", every 40th "<text> <i> <text>";
  // the client puts "$$" in front.
  const std::string text = "buy-gold-benchmix-offer";
  StartAutomaticPunishment(app, "benchmix", static_cast<int>(2 + text.size() * 2 + 3));
  CChatMonitorDlg* monitor = OpenMonitor(0, false, true, servers);
  if (monitor == nullptr) return 1;
  const long long count = static_cast<long long>(rate) * seconds;
  const long long before = LogRecords(logPath);
  kestro::testing::SendProbe probe(*monitor);
  // The times the monitor turns its list's painting on: its repaints.
  long long repainted = 0, lastRepainted = 0;
  auto repaints = std::make_unique<kestro::testing::MessageWatch>(
      ::GetDlgItem(*monitor, IDC_CHATMON_LIST), [&repainted](UINT msg, WPARAM wParam, LPARAM) {
        if (msg == WM_SETREDRAW && wParam != 0) ++repainted;
      });
  const double startMb = WorkingSetMegabytes();
  char line[256];
  std::snprintf(line, sizeof line, "chatmix 5:1,5:2,5:4,5:5 1 %lld %d %d %d %s\n", count, rate, kPlayers, kPunishEvery,
                text.c_str());
  const auto start = Clock::now();
  // The script's answer comes after its 2 s wait for the simulator, which
  // goes on sending.
  if (!kestro::testing::SendSimulatorLines(ui, script, line)) return std::printf("bench: the mix did not start\n"), 1;
  std::printf("automatic monitor through Halvern: %lld lines at %d/s over four zones, %d players, one in %d punished\n",
              count, rate, kPlayers, kPunishEvery);
  long long lastShown = 0;
  std::size_t maxQueued = 0;
  double lastMinuteRate = 0;
  auto lastMark = start;
  long long minuteShown = 0;
  auto minuteMark = start;
  const auto feedEnd = start + std::chrono::seconds(seconds);
  for (;;) {
    ui.PumpUntil([&] {
      maxQueued = std::max(maxQueued, monitor->PendingCount());
      return Clock::now() - lastMark >= std::chrono::seconds(30) || LogRecords(logPath) - before >= count;
    }, 31000);
    const auto now = Clock::now();
    const long long shown = LogRecords(logPath) - before;
    const double span = std::chrono::duration<double>(now - lastMark).count();
    std::printf("  %4.0f s: shown %6lld, %5.1f lines/s over the last %2.0f s, list repainted %4lld times, queued %6zu, "
                "rows %4d, working set %6.1f MB\n",
                std::chrono::duration<double>(now - start).count(), shown, span > 0 ? (shown - lastShown) / span : 0,
                span, repainted - lastRepainted, monitor->PendingCount(),
                kestro::testing::ListRowCount(*monitor, IDC_CHATMON_LIST), WorkingSetMegabytes());
    lastRepainted = repainted;
    std::fflush(stdout);
    if (now >= minuteMark + std::chrono::seconds(60) && now <= feedEnd + std::chrono::seconds(1)) {
      lastMinuteRate = (shown - minuteShown) / std::chrono::duration<double>(now - minuteMark).count();
      minuteShown = shown;
      minuteMark = now;
    }
    lastShown = shown;
    lastMark = now;
    if (shown >= count || now > feedEnd + std::chrono::seconds(60)) break;
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  const long long shown = LogRecords(logPath) - before;
  probe.Stop();
  const kestro::testing::SendProbe::Summary round = probe.Results();
  const double lag = std::max(0.0, total - seconds);
  // Kept up: every line shown, at most 5 s after the last one came.
  const bool keptUp = shown == count && lag <= 5.0;
  std::printf("  automatic monitor at %d lines/s, one in %d punished: shown %lld of %lld in %.1f s (lag %.1f s), "
              "not shown %lld, last full minute %.0f lines/s, most queued %zu, working set %.1f -> %.1f MB, round trip "
              "p99 %.1f ms, max %.1f ms (%zu probes, %zu unanswered): %s\n",
              rate, kPunishEvery, shown, count, total, lag, count - shown, lastMinuteRate, maxQueued, startMb,
              WorkingSetMegabytes(), round.p99, round.max, round.count, round.timedOut,
              keptUp ? "kept up" : "fell behind");
  std::fflush(stdout);
  app->GetPunishManager()->SetAutoPunish(false);
  repaints.reset();
  ::DestroyWindow(*monitor);
  delete monitor;
  ui.PumpPending();
  return shown == count ? 0 : 1;
}

int ThroughRelay(UiLoop& ui) {
  const kestro::testing::RelayScript script;
  GameAppManager& m = GameAppManager::Instance();
  kestro::testing::StartRelayGame(ui, script);
  if (m.GetGameApp(kGame) == nullptr || m.GetGameApp(kGame)->GetGmId() == 0)
    return std::printf("bench: game 5 did not log in at the relay\n"), 1;
  GameApp* app = m.GetGameApp(kGame);
  app->GetLoggerManager()->SetBaseDir(std::wstring(script.dir.begin(), script.dir.end()));
  const std::wstring logPath = app->GetLoggerManager()->FilePath(L'S', GetNow());
  app->GetChatManager()->AddZone(app->GetGmName(), (5u << 16) | 1u);
  int rc = BurstThroughRelay(ui, script, logPath);
  const char* env = std::getenv("KESTRO_BENCH_AUTOMATIC_SECONDS");
  const int seconds = env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 180;
  if (AutomaticThroughRelay(ui, script, app, logPath, seconds) != 0) rc = 1;
  m.Shutdown();
  return rc;
}

}  // namespace

int main() {
  if (kestro::testing::UseResourceLibrary() == nullptr) return 1;
  UiLoop ui;
  if (std::getenv("KESTRO_E2E_PORT") != nullptr) return ThroughRelay(ui);
  return Local(ui);
}
