// Automatic punishment and the punishment log against the real relay server
// (relay_e2e.sh starts it with the simulator and the databases). The
// automatic monitor's settings (opened by its command 1005) start the
// sensitive filter and load two rules; a chat line with a sensitive word
// injected at the simulator is punished by the first rule, the player's
// second within the window by the second (the simulator receives both, the
// script counts them). The relay's log gives them back with the automatic
// mark after the GM's name; after manual punishments of other kinds, the
// count of every kind through the relay equals the rows of the day's table,
// and OK writes the rows into the workbook's sheet "处罚日志".
#include "relaygame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Exporter.h"
#include "FileSpreadsheet.h"
#include "GameAppManager.h"
#include "autopunishsetdlg.h"
#include "chatmonitordlg.h"
#include "dialogharness.h"
#include "querypunishlogdlg.h"
#include "recordingpage.h"
#include "wndkeycmdui.h"

namespace {

using namespace kestro::testing;

// The answer of a request file the script serves ("control" or "sql"):
// written whole (UTF-8) by a rename, answered in "<name>.out".
std::string Ask(UiLoop& ui, const std::string& dir, const std::string& name, const std::string& text) {
  const std::string out = dir + "\\" + name + ".out";
  ::DeleteFileA(out.c_str());
  std::ofstream(dir + "\\" + name + ".part", std::ios::binary) << AnsiToUtf8(text);
  ::MoveFileA((dir + "\\" + name + ".part").c_str(), (dir + "\\" + name).c_str());
  std::string answer;
  EXPECT_TRUE(ui.PumpUntil([&] { return Exists(out); }, 20000)) << name << ": no answer";
  ui.PumpFor(100);  // the script renames the answer in place once it is whole
  std::ifstream file(out, std::ios::binary);
  answer.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  ::DeleteFileA(out.c_str());
  return answer;
}

int ImageOf(HWND list, int row) {
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  return ::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ? item.iImage : -1;
}

// The images of the rows whose content holds `part`, top row first.
std::vector<int> Images(CChatMonitorDlg* m, const std::string& part) {
  std::vector<int> out;
  for (int row = 0, n = ListRowCount(*m, IDC_CHATMON_LIST); row < n; ++row)
    if (ListCell(*m, IDC_CHATMON_LIST, row, 5).find(part) != std::string::npos)
      out.push_back(ImageOf(Item(*m, IDC_CHATMON_LIST), row));
  return out;
}

std::string Today() {
  const time_t now = std::time(nullptr);
  char day[16] = {};
  std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
  return day;
}

TEST(AutoPunishHalvern, TheMonitorPunishesByTheRulesAndTheLogCountsEveryKind) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));  // the settings' browser control
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  const std::string& dir = script.dir;
  GameAppManager& m = GameAppManager::Instance();
  m.SetKeyCmdUi(&WndKeyCmdUi::Instance());
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(
      ui, script, " <countries>\n  <c id=\"1\" name=\"wei\"/>\n  <c id=\"2\" name=\"shu\"/>\n </countries>\n"));
  GameApp* app = m.GetGameApp(5);
  app->GetLoggerManager()->SetBaseDir(std::wstring(dir.begin(), dir.end()));
  RegisterAutoPunishSettings(GetMonitorParts());
  const std::string gm = app->GetGmName();

  // What the choice dialog does for the automatic monitor on zone 5:1,
  // channel 1: subscribe and put the channel into the automatic filter. The
  // sensitive-word filter takes the probe lines.
  ASSERT_TRUE(app->GetChatManager()->AddZone(gm, (5u << 16) | 1u));
  app->GetChatAutoFilterManager()->AddChannels({1});
  app->GetConfigManager()->GetElementObject()->GetData().SetFilterWords("e2e-probe", "chat");
  app->GetChatFilterManager()->AddChannels({1});
  auto* monitor = new CChatMonitorDlg(5, 0, 1, 0);
  monitor->m_deleteState = 0;  // the test deletes it
  monitor->SetChosenChannels({1});
  monitor->SetChosenServers({{1, {"server"}}});
  ASSERT_TRUE(monitor->ShowDlg(true, nullptr));

  // The settings: words, filter on, two rules from the page, punishment on.
  Command(*monitor, IDC_CHATMON_SETTINGS);
  HWND settingsWnd = FindDialog("five：自动处罚配置");
  ASSERT_NE(settingsWnd, nullptr);
  auto* settings = static_cast<CAutoPunishSetDlg*>(CAutoPunishSetDlg::FromHandle(settingsWnd));
  auto page = std::make_unique<RecordingPage>();
  page->DefineFunction("get_queue_info", "4 60 1 0 e2e警告\r\n1 60 1 30 e2e禁言");
  settings->m_webCtrl.SetPage(std::move(page));
  SetText(settingsWnd, IDC_AUTOPUNISH_WORDS, "e2e敏感");
  ASSERT_TRUE(Click(settingsWnd, IDC_AUTOPUNISH_FILTER));
  ASSERT_TRUE(Click(settingsWnd, IDC_AUTOPUNISH_SWITCH));
  ASSERT_TRUE(app->GetPunishManager()->IsAutoPunish());

  // Once a probe line comes back, the relay's chat link and the
  // subscription carry lines.
  std::ofstream(dir + "\\linking") << "go\n";
  ASSERT_TRUE(ui.PumpUntil([&] { return Exists(dir + "\\linked"); }, 30000)) << "Halvern did not link to the simulator";
  std::atomic<bool> probed{false};  // set on the chat client's dispatch thread
  const int probe = app->GetChatManager()->AddObserver(
      [&probed](const ChatRecord&) {
        probed = true;
        return true;
      },
      false);
  for (int i = 0; i < 15 && !probed.load(); ++i) {
    Ask(ui, dir, "control", "chatline 5:1 1 1 e2e_probe - 一区 e2e-probe\n");
    ui.PumpUntil([&] { return probed.load(); }, 2000);
  }
  app->GetChatManager()->RemoveObserver(probe, false);
  ASSERT_TRUE(probed.load()) << "no chat line through the relay";

  // First offence: the first rule (a warning); the second within 60 s: the
  // second rule (a mute of 30 minutes).
  Ask(ui, dir, "control", "chatline 5:1 1 1 e2e_auto - 一区 卖e2e敏感词一\n");
  ASSERT_TRUE(ui.PumpUntil([&] { return Images(monitor, "e2e敏感词一") == std::vector<int>{4}; }, 20000));
  Ask(ui, dir, "control", "chatline 5:1 1 1 e2e_auto - 一区 卖e2e敏感词二\n");
  ASSERT_TRUE(ui.PumpUntil([&] { return Images(monitor, "e2e敏感词二") == std::vector<int>{1}; }, 20000));

  // Manual punishments of other kinds: a ban, a lifted mute, a kick.
  ChatRecord manual;
  manual.userName = "e2e_manual";
  manual.server = "一区";
  manual.reason = "e2e";
  manual.content = "e2e";
  for (const auto& kind : {std::make_pair(10, 3600), std::make_pair(1, 0), std::make_pair(3, 0)}) {
    manual.punishType = static_cast<WORD>(kind.first);
    manual.duration = kind.second;
    ASSERT_TRUE(app->GetPunishManager()->Punish(manual));
  }
  // The relay reads a connection's next command only once the last one is
  // handled, its row written.
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *app->GetConfigManager()));

  // The relay gives the automatic ones back with the mark after the GM's name.
  std::vector<ChatRecord> rows;
  QueryInfoManager* query = app->GetQueryInfoManager();
  query->SetRecentPunishHandler([&rows](const ChatRecord& r) {
    if (!r.userName.empty()) rows.push_back(r);
  });
  PunishCondition recent;
  recent.m_gameId = 5;
  recent.m_queryMode = 1;
  recent.m_startTime = static_cast<DWORD>(GetNow() - 3600);
  recent.m_endTime = static_cast<DWORD>(GetNow() + 3600);
  recent.m_playerName = "e2e_auto";
  query->QueryPunishLog(recent);
  ASSERT_TRUE(ui.PumpUntil([&] { return rows.size() == 2; }, 10000)) << rows.size();
  query->SetRecentPunishHandler(nullptr);
  for (const ChatRecord& r : rows) {
    EXPECT_EQ(r.gmName, "kestro_gm_自动") << "the login name and the mark";
    EXPECT_TRUE((r.punishType == 4 && r.duration == 0) || (r.punishType == 1 && r.duration == 1800))
        << r.punishType << " " << r.duration;
  }

  // Every kind's count through the relay equals the day's rows of that kind.
  std::string sql;
  const std::string table = "`@prefix@gm`.`kestroPunish" + Today() + "`";
  for (const auto& kind : PunishManager::GetPunishTypes()) {
    const int op = kind.first % 1000;
    std::string where = "username LIKE 'e2e\\_%' AND operation = " + std::to_string(op);
    if (kind.first >= 1000)
      where += " AND delay = 0";
    else if (kind.first != 4)
      where += " AND delay > 0";
    sql += "SELECT COUNT(*) FROM " + table + " WHERE " + where + ";\n";
  }
  sql += "SELECT COUNT(*) FROM " + table + " WHERE username LIKE 'e2e\\_%';\n";
  std::istringstream counts(Ask(ui, dir, "sql", sql));
  std::vector<int> stored;
  for (int n; counts >> n;) stored.push_back(n);
  ASSERT_EQ(stored.size(), PunishManager::GetPunishTypes().size() + 1);
  EXPECT_EQ(stored.back(), 5);

  const std::string out = dir + "\\workbook";
  ::CreateDirectoryA(out.c_str(), nullptr);
  Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(out), false));
  query->SetExporter(&exporter);
  auto* log = new CQueryPunishLogDlg(5);
  log->m_deleteState = 0;
  ASSERT_TRUE(log->ShowDlg(true, nullptr));
  SYSTEMTIME st = TimeToSystemTime(GetNow() - 3600);
  ::SendMessage(::GetDlgItem(*log, IDC_QPUNISH_START), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  st = TimeToSystemTime(GetNow() + 3600);
  ::SendMessage(::GetDlgItem(*log, IDC_QPUNISH_END), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  SetText(*log, IDC_QPUNISH_PLAYER, "e2e_");
  int item = 0;
  for (const auto& kind : PunishManager::GetPunishTypes()) {
    SCOPED_TRACE(kind.first);
    for (int i = 0; i < log->Kinds().GetCount(); ++i) log->Kinds().SetCheck(i, i == item);
    ASSERT_TRUE(Click(*log, IDC_QPUNISH_COUNT));
    const std::string expected = "共计" + std::to_string(stored[static_cast<std::size_t>(item)]) + "条";
    ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, *app->GetConfigManager()));  // every answer of the count is in
    EXPECT_EQ(GetText(*log, IDC_QPUNISH_COUNT), expected);
    ++item;
  }
  // Automatic ones only: the GM field is ignored.
  for (int i = 0; i < log->Kinds().GetCount(); ++i) log->Kinds().SetCheck(i, false);
  SetText(*log, IDC_QPUNISH_GM, "nobody");
  SetCheck(*log, IDC_QPUNISH_AUTO, true);
  ASSERT_TRUE(Click(*log, IDC_QPUNISH_COUNT));
  EXPECT_TRUE(ui.PumpUntil([&] { return GetText(*log, IDC_QPUNISH_COUNT) == "共计2条"; }, 10000))
      << GetText(*log, IDC_QPUNISH_COUNT);

  // OK: every row into the workbook's sheet.
  SetCheck(*log, IDC_QPUNISH_AUTO, false);
  SetText(*log, IDC_QPUNISH_GM, "");
  ASSERT_TRUE(Click(*log, IDOK));
  std::string xml;
  ASSERT_TRUE(AwaitWorkbook(
      ui, exporter, out,
      [](const std::string& text) {
        return text.find("e2e_manual") != std::string::npos && text.find("e2e_auto") != std::string::npos;
      },
      xml, 10000))
      << xml;
  EXPECT_NE(xml.find(AnsiToUtf8("ss:Name=\"处罚日志\"")), std::string::npos);
  // For the script's golden comparison.
  std::ofstream(dir + "\\punishlog.xml", std::ios::binary) << xml;
  query->SetExporter(nullptr);
  log->CloseDialog(0);
  delete log;

  std::ofstream(dir + "\\punished") << "done\n";
  delete monitor;
  m.Shutdown();
  ::OleUninitialize();
}

}  // namespace
