// The automatic punishment settings and the punishment log query under
// wine64 + Xvfb over the dialog tests' games (noticegame.h): the settings'
// page is a recording page (its script functions answer scripted texts),
// page events are sent as the browser sends them (3006), commands go to the
// game's recording command connection, query answers come on a dispatch
// thread.
#include <winsock2.h>  // before windows.h
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChatFilterManager.h"
#include "Exporter.h"
#include "FileSpreadsheet.h"
#include "KestroCmdex.h"
#include "PunishManager.h"
#include "QueryInfoManager.h"
#include "Utility.h"
#include "autopunishsetdlg.h"
#include "chatmonitordlg.h"
#include "dialogharness.h"
#include "lifetimecanary.h"
#include "noticegame.h"
#include "querypunishlogdlg.h"
#include "recordingpage.h"
#include "wndkeycmdui.h"

using namespace kestro::testing;
using namespace Cmd::KestroEx;

namespace {

const int kGame = 5;  // "测试区", countries 1 魏国, 2 蜀国, 3 吴国
// The three rights of the settings dialog, joined by '&'. Logging in with all of them shows its
// three buttons; a test that wants a button hidden logs in again with fewer.
const char kRights[] = "startautopunish&startautosense&saveautosense";

// Base fixture for the settings and, through QueryPunishLogTest, for the log query. SetUp and
// TearDown both reset the switches and the policy, so a test neither meets nor leaves rules of
// another. The dialogs are made with new and not deleted here: they go with their windows.
class AutoPunishTest : public DialogTest {
 protected:
  // An automatic monitor of channel 1 on zone 11, shown; its window, null
  // when it could not be shown.
  HWND OpenAutomaticMonitor() {
    auto* monitor = new CChatMonitorDlg(kGame, 0, 1, 0);
    monitor->SetChosenChannels({1});
    monitor->SetChosenServers({{11, {"Alpha"}}});
    return monitor->ShowDlg(true, nullptr) ? static_cast<HWND>(*monitor) : nullptr;
  }
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));  // the page's browser control
    WndKeyCmdUi::Instance();
    games = &NoticeGames::Get();
    games->Login(kGame, "gm01", kRights);
    // Zone 13 is there to be left out: the query dialog's server list is expected to hold just
    // Alpha and Beta.
    games->SetZones(kGame, {Zone(11, "Alpha"), Zone(12, "Beta"), Zone(13, "Idle", 0, 0)});
    punish()->SetAutoPunish(false);
    punish()->ClearPolicy();
    filter()->SetStarted(false);
    data().SetAutoFilterWords("旧词|外挂", "autoall");
    // Cleared last, so that commands caused by the login and the zones do not show up in a test's
    // counts.
    sender().sent.clear();
  }
  void TearDown() override {
    // The windows go first, while OLE is still up for their browser controls. IsWindow skips those
    // a test has closed itself.
    for (HWND wnd : opened)
      if (::IsWindow(wnd)) ::DestroyWindow(wnd);
    punish()->SetAutoPunish(false);
    punish()->ClearPolicy();
    filter()->SetStarted(false);
    DialogTest::TearDown();
    ::OleUninitialize();
  }

  GameApp* app() { return games->Game(kGame).app; }
  PunishManager* punish() { return app()->GetPunishManager(); }
  ChatAutoFilterManager* filter() { return app()->GetChatAutoFilterManager(); }
  ElementData& data() { return app()->GetConfigManager()->GetElementObject()->GetData(); }
  RecordingClient& sender() { return games->Game(kGame).sender; }

  // A shown settings dialog with a recording page whose get_queue_info
  // answers `rules`.
  CAutoPunishSetDlg* OpenSettings(const std::string& rules = std::string()) {
    // The recording page is put in after ShowDlg, so it records calls from then on. The dialog
    // owns it; `page` points to that of the latest dialog opened and must not be used once that
    // dialog is gone. Without `rules` the page answers with an empty text, and switching
    // punishment on then changes nothing.
    auto* dlg = new CAutoPunishSetDlg(kGame);
    EXPECT_TRUE(dlg->ShowDlg(true, nullptr));
    auto owned = std::make_unique<RecordingPage>();
    page = owned.get();
    page->DefineFunction("init_pn_types");
    page->DefineFunction("get_queue_info", rules);
    dlg->m_webCtrl.SetPage(std::move(owned));
    opened.push_back(*dlg);
    return dlg;
  }
  // The page's event as the browser sends it.
  void PageEvent(CAutoPunishSetDlg* dlg, int32_t code) {
    HWND control = dlg->GetDlgItem(IDC_AUTOPUNISH_BROWSER);
    // The event lives on the stack, which is enough because SendMessage returns after the dialog
    // has handled it.
    WebCtrlEvent event{control, IDC_AUTOPUNISH_BROWSER, code, 0, nullptr, {0, 0}};
    ::SendMessage(*dlg, WM_WEBCTRL_EVENT, IDC_AUTOPUNISH_BROWSER, reinterpret_cast<LPARAM>(&event));
  }
  // The page is locked while rules are in force. Switched on with no rule at all, it stays
  // enabled.
  bool PageEnabled(CAutoPunishSetDlg* dlg) { return ::IsWindowEnabled(Item(*dlg, IDC_AUTOPUNISH_BROWSER)) != FALSE; }
  // A chat line of `player` at `time` that passes any rule.
  ChatRecord Line(const std::string& player, DWORD time) {
    ChatRecord r;
    r.userName = player;
    r.server = "Alpha";
    r.content = "buy gold";
    r.time = time;
    return r;
  }
  // What the loaded rules do to a player's successive lines: (kind,
  // duration) of each punished line, (-1, -1) for a line not punished.
  std::vector<std::pair<int, int>> Offences(const std::string& player, int lines) {
    // Calls AutoPunish directly, past the monitor and the word filter, and reads the kind and
    // duration it leaves in the record. The lines are one second apart, well inside a window of 60
    // seconds. Each punished line moves the player up the ladder, so a second call for the same
    // player goes on where the first one stopped.
    std::vector<std::pair<int, int>> out;
    const DWORD t = static_cast<DWORD>(GetNow());
    for (int i = 0; i < lines; ++i) {
      ChatRecord r = Line(player, t + static_cast<DWORD>(i));
      if (punish()->AutoPunish(r))
        out.emplace_back(r.punishType, r.duration);
      else
        out.emplace_back(-1, -1);
    }
    return out;
  }

  NoticeGames* games = nullptr;
  RecordingPage* page = nullptr;  // not owned: the dialog's
  // Handles instead of dialog pointers: a dialog may already have been deleted with its window,
  // and a handle can still be tested with IsWindow.
  std::vector<HWND> opened;
};

using Offence = std::pair<int, int>;

// ---- the settings ----

TEST_F(AutoPunishTest, OpensWithTheWordsTheStatesAndTheGameInTheTitle) {
  CAutoPunishSetDlg* dlg = OpenSettings();
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_WORDS), "旧词|外挂");
  // The caption names what a click will do, not the present state: 启动 while the switch is off, 停止
  // while it is on.
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_FILTER), "启动敏感过滤");
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_SWITCH), "启动自动处罚");
  EXPECT_EQ(dlg->GetWindowText(), "测试区：自动处罚配置");
  for (int id : {IDC_AUTOPUNISH_FILTER, IDC_AUTOPUNISH_SWITCH, IDC_AUTOPUNISH_SAVEWORDS})
    EXPECT_TRUE(::IsWindowVisible(Item(*dlg, id))) << id;
  // Both switches on: the captions say so; each right shows its control.
  dlg->CloseDialog(0);
  // The states and the rights are changed between two dialogs, so the second one must pick them up
  // as it opens. With startautosense alone, only the filter button of the three is left visible.
  filter()->SetStarted(true);
  punish()->SetAutoPunish(true);
  games->Login(kGame, "gm01", "startautosense");
  dlg = OpenSettings();
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_FILTER), "停止敏感过滤");
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_SWITCH), "停止自动处罚");
  EXPECT_TRUE(::IsWindowVisible(Item(*dlg, IDC_AUTOPUNISH_FILTER)));
  EXPECT_FALSE(::IsWindowVisible(Item(*dlg, IDC_AUTOPUNISH_SWITCH)));
  EXPECT_FALSE(::IsWindowVisible(Item(*dlg, IDC_AUTOPUNISH_SAVEWORDS)));
}

TEST_F(AutoPunishTest, ThePageGetsTheGameIdWhenItHasLoaded) {
  CAutoPunishSetDlg* dlg = OpenSettings();
  PageEvent(dlg, WEBCTRL_CLICK);
  EXPECT_TRUE(page->calls.empty()) << "other events are ignored";
  // This event tells that the page has loaded; a script call before it would find no functions.
  // The game id travels as text, so kGame 5 arrives as "5".
  PageEvent(dlg, WEBCTRL_INITIALIZE);
  ASSERT_EQ(page->calls.size(), 1u);
  EXPECT_EQ(page->calls[0].name, "init_pn_types");
  EXPECT_EQ(page->calls[0].args, std::vector<std::string>{"5"});
}

TEST_F(AutoPunishTest, RuleTextsLoadAsALadderOfRules) {
  struct Case {
    const char* name;
    std::string rules;
    std::vector<Offence> offences;  // of one player's successive lines
    bool pageEnabled;
  };
  // A rule line holds kind, window in seconds, queue length, minutes and a text. "1 60 1 30 刷屏禁言"
  // mutes for 30 * 60 = 1800 seconds, and the last rule repeats, so the third line is muted like
  // the second. In the second case just the kick survives, which is why both lines are kicked.
  // Kind 1001 is punished as 1001 - 1000 = 1 and its 5 minutes are dropped.
  const Case cases[] = {
      {"warning, then a mute of 30 minutes",
       "4 60 1 0 刷屏警告\r\n1 60 1 30 刷屏禁言", {{4, 0}, {1, 1800}, {1, 1800}}, false},
      {"zero window, zero length and numbers only are skipped",
       "1 0 1 30 a\n1 60 0 30 b\r\n10 60 1 60\r\n3 60 1 0 踢\r\n\r\n", {{3, 0}, {3, 0}}, false},
      {"a lifting goes as its kind with duration 0", "1001 60 1 5 r", {{1, 0}}, false},
      {"only blank lines: on with no rule", "\r\n\r\n \r\n", {{-1, -1}}, true},
  };
  // Without a running filter the switch shows a box and refuses, and no case would reach the page.
  filter()->SetStarted(true);
  CAutoPunishSetDlg* dlg = OpenSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rules are read when punishment is switched on. The case before left it on, so it must go
    // off first or the next click would switch it off instead of loading the new rules.
    if (punish()->IsAutoPunish()) {
      ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SWITCH));  // off: the page is edited
    }
    page->DefineFunction("get_queue_info", c.rules);
    ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SWITCH));
    ASSERT_FALSE(page->calls.empty());
    EXPECT_EQ(page->calls.back().name, "get_queue_info");
    EXPECT_TRUE(punish()->IsAutoPunish());
    EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_SWITCH), "停止自动处罚");
    EXPECT_EQ(PageEnabled(dlg), c.pageEnabled);
    // The case name is part of the player's name, so a level reached under the previous rules
    // cannot shift the result.
    EXPECT_EQ(Offences(std::string("p_") + c.name, static_cast<int>(c.offences.size())), c.offences);
  }
}

TEST_F(AutoPunishTest, SwitchingOffKeepsTheRulesAndOnAgainClearsThePlayers) {
  filter()->SetStarted(true);
  CAutoPunishSetDlg* dlg = OpenSettings("4 60 1 0 警告\r\n1 60 1 30 禁言");
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SWITCH));
  EXPECT_EQ(Offences("甲", 1), (std::vector<Offence>{{4, 0}}));
  // One offence has moved the player past the first rule: level 1 means that the second rule, the
  // mute, is next.
  PunishPolicy::PlayerState state;
  ASSERT_TRUE(punish()->GetPlayerState("甲", state));
  EXPECT_EQ(state.level, 1u);
  // Off: the page can be edited again, the rules and states stay.
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SWITCH));
  EXPECT_FALSE(punish()->IsAutoPunish());
  EXPECT_TRUE(PageEnabled(dlg));
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_SWITCH), "启动自动处罚");
  EXPECT_TRUE(punish()->GetPlayerState("甲", state));
  // On again: the player starts from the first rule.
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SWITCH));
  EXPECT_TRUE(punish()->IsAutoPunish());
  EXPECT_FALSE(punish()->GetPlayerState("甲", state));
  // The warning comes first again. Had level 1 survived the switching, the first of these lines
  // would already give {1, 1800}.
  EXPECT_EQ(Offences("甲", 2), (std::vector<Offence>{{4, 0}, {1, 1800}}));
}

TEST_F(AutoPunishTest, NothingChangesWithoutTheFilterOrWithoutRules) {
  CAutoPunishSetDlg* dlg = OpenSettings("4 60 1 0 警告");
  // The answer must be scripted before the click, because the box opens and closes inside it.
  boxes.Expect("检测到敏感过滤未启动，请先启动敏感过滤.", IDOK, "提示");
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SWITCH));
  boxes.VerifyAndClear();
  EXPECT_TRUE(page->calls.empty()) << "the page is not asked";
  EXPECT_FALSE(punish()->IsAutoPunish());
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_SWITCH), "启动自动处罚");
  // The page gives no text: nothing changes, nothing is shown.
  filter()->SetStarted(true);
  // With the filter running, the switch gets as far as asking the page. An answer without any text
  // leaves punishment off, unlike the blank lines in the ladder test, which switch it on with no
  // rule.
  page->DefineFunction("get_queue_info", "");
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SWITCH));
  EXPECT_FALSE(punish()->IsAutoPunish());
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_SWITCH), "启动自动处罚");
  EXPECT_TRUE(PageEnabled(dlg));
}

TEST_F(AutoPunishTest, TheFilterSwitchStoresTheWordsAndNeedsSome) {
  CAutoPunishSetDlg* dlg = OpenSettings();
  SetText(*dlg, IDC_AUTOPUNISH_WORDS, "");
  boxes.Expect("敏感词组不能为空.", IDOK, "");
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_FILTER));
  boxes.VerifyAndClear();
  EXPECT_FALSE(filter()->IsStarted());
  // The refused click must not have stored the emptied field: the words from SetUp, set for
  // "autoall", are still read back for "chat".
  EXPECT_EQ(data().GetAutoFilterWords("chat"), "旧词|外挂");

  SetText(*dlg, IDC_AUTOPUNISH_WORDS, "卖金币|代练");
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_FILTER));
  EXPECT_TRUE(filter()->IsStarted());
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_FILTER), "停止敏感过滤");
  EXPECT_EQ(data().GetAutoFilterWords("chat"), "卖金币|代练");
  // 129, 131 selects the word upload that the save button sends as t_Sense_Setting_Kestro.
  // Starting the filter changes the words in this client alone.
  EXPECT_TRUE(sender().Of(129, 131).empty()) << "the switch does not upload";
  // Off: automatic punishment stays as it is.
  punish()->SetAutoPunish(true);
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_FILTER));
  EXPECT_FALSE(filter()->IsStarted());
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_FILTER), "启动敏感过滤");
  EXPECT_TRUE(punish()->IsAutoPunish());
}

TEST_F(AutoPunishTest, SavingSendsTheFourFilterTextsWithTheWordsAsType1) {
  // Each text is different, so a swapped type shows up in the comparison below. The words for
  // automatic chat filtering keep their value from SetUp, which the field's text has to replace.
  data().SetFilterWords("聊天词", "chat");
  data().SetFilterWords("举报词", "report");
  data().SetAutoFilterWords("自动举报词", "report");
  CAutoPunishSetDlg* dlg = OpenSettings();
  SetText(*dlg, IDC_AUTOPUNISH_WORDS, "");
  boxes.Expect("敏感词组不能为空.", IDOK, "");
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SAVEWORDS));
  boxes.VerifyAndClear();
  EXPECT_TRUE(sender().Of(129, 131).empty());

  SetText(*dlg, IDC_AUTOPUNISH_WORDS, "新词|外挂");
  ASSERT_TRUE(Click(*dlg, IDC_AUTOPUNISH_SAVEWORDS));
  const std::vector<std::string> sent = sender().Of(129, 131);
  ASSERT_EQ(sent.size(), 4u);
  // The order of sending is checked too, and it is not that of the type numbers: 0, 1, 3, 2. Type
  // 1 carries the words typed into the dialog.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "聊天词"}, {1, "新词|外挂"}, {3, "自动举报词"}, {2, "举报词"}};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // The command has a fixed size, however short its text is.
    EXPECT_EQ(sent[i].size(), 4108u);
    auto cmd = RecordingClient::As<t_Sense_Setting_Kestro>(sent[i]);
    EXPECT_EQ(cmd.type, expected[i].first) << i;
    EXPECT_EQ(TextFromField(cmd.sensewords, sizeof cmd.sensewords), expected[i].second) << i;
  }
  EXPECT_FALSE(filter()->IsStarted()) << "saving changes no switch";
  EXPECT_EQ(GetText(*dlg, IDC_AUTOPUNISH_FILTER), "启动敏感过滤");
}

TEST_F(AutoPunishTest, CloseHidesTheDialog) {
  CAutoPunishSetDlg* dlg = OpenSettings();
  HWND wnd = *dlg;
  ASSERT_TRUE(Click(wnd, IDC_AUTOPUNISH_CLOSE));
  // Closing hides the window and keeps the dialog, by the button as well as by WM_CLOSE. That lets
  // the monitor show the same settings again, so neither way may destroy the window.
  EXPECT_TRUE(::IsWindow(wnd));
  EXPECT_FALSE(::IsWindowVisible(wnd));
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  ::SendMessage(wnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(wnd));
  EXPECT_FALSE(::IsWindowVisible(wnd));
}

TEST_F(AutoPunishTest, APageControlThatCannotBeAttachedIsReported) {
  HINSTANCE library = _Module.SetResourceInstance(::GetModuleHandle(nullptr));  // a template without browser
  boxes.Expect("初始化控件失败.", IDOK);
  auto* dlg = new CAutoPunishSetDlg(kGame);
  const bool shown = dlg->ShowDlg(true, nullptr);
  // Put back before anything is asserted: a failing ASSERT returns at once and would leave the
  // tests after this one with the wrong templates.
  _Module.SetResourceInstance(library);
  boxes.VerifyAndClear();
  // The missing browser is reported in a box, but the dialog still opens.
  ASSERT_TRUE(shown);
  opened.push_back(*dlg);
}

// ---- the automatic monitor's side ----

TEST_F(AutoPunishTest, TheAutomaticMonitorOpensOneSettingsDialogAndDestroysItWhenItCloses) {
  RegisterAutoPunishSettings(GetMonitorParts());
  HWND monitorWnd = OpenAutomaticMonitor();
  ASSERT_NE(monitorWnd, nullptr);
  Command(monitorWnd, IDC_CHATMON_SETTINGS);
  HWND settings = FindDialog("测试区：自动处罚配置");
  ASSERT_NE(settings, nullptr);
  // This close merely hides the settings, so the next command has to find and show the same
  // handle.
  ASSERT_TRUE(Click(settings, IDC_AUTOPUNISH_CLOSE));
  EXPECT_FALSE(::IsWindowVisible(settings));
  Command(monitorWnd, IDC_CHATMON_SETTINGS);
  EXPECT_EQ(FindDialog("测试区：自动处罚配置"), settings) << "shown again, not a second one";
  ::SendMessage(monitorWnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(monitorWnd));
  EXPECT_FALSE(::IsWindow(settings));

  // The process-wide close reaches both; each goes once.
  monitorWnd = OpenAutomaticMonitor();
  ASSERT_NE(monitorWnd, nullptr);
  Command(monitorWnd, IDC_CHATMON_SETTINGS);
  settings = FindDialog("测试区：自动处罚配置");
  ASSERT_NE(settings, nullptr);
  SendCloseAllToModelessWindows();
  EXPECT_FALSE(::IsWindow(monitorWnd));
  EXPECT_FALSE(::IsWindow(settings));
  EXPECT_FALSE(punish()->IsAutoPunish());
}

TEST_F(AutoPunishTest, SettingsShowingABoxWhenTheirMonitorClosesAreFreedOnceAfterTheBox) {
  LifetimeCanary& canary = LifetimeCanary::Get();
  canary.Reset();
  // A copy of the parts, because the factory replaced below is shared with the other tests; it is
  // restored at the end.
  MonitorParts saved = GetMonitorParts();
  // The monitor's part, with the dialog's life counted.
  GetMonitorParts().autoPunishSettings = [](int gameId) -> std::unique_ptr<MonitorOwnedDlg> {
    return std::make_unique<OwnedMonitorDlg<Canaried<CAutoPunishSetDlg>>>(gameId);
  };
  HWND monitorWnd = OpenAutomaticMonitor();
  ASSERT_NE(monitorWnd, nullptr);
  Command(monitorWnd, IDC_CHATMON_SETTINGS);
  HWND settings = FindDialog("测试区：自动处罚配置");
  ASSERT_NE(settings, nullptr);
  // The callback runs while the box is up, so the click's handler is still on the stack inside the
  // dialog. Closing the monitor destroys the settings window at that moment, but the object has to
  // outlive the box, or the handler would return into freed memory. Hence no destruction is
  // counted yet.
  boxes.ExpectWhileShown("检测到敏感过滤未启动", IDOK, [&](HWND owner) {
    EXPECT_EQ(owner, settings);
    ::SendMessage(monitorWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(monitorWnd));
    EXPECT_FALSE(::IsWindow(settings)) << "the settings go with their monitor";
    EXPECT_EQ(canary.Destroyed(), 0) << "freed while its box shows";
  });
  // The result is not asserted: the button's window is destroyed in the course of the click.
  Click(settings, IDC_AUTOPUNISH_SWITCH);
  boxes.VerifyAndClear();
  EXPECT_TRUE(FreedOnceIntact(canary)) << "freed once the box returned";
  GetMonitorParts() = saved;
  canary.Reset();
}

// ---- the punishment log query ----

// The items of a query's condition field: "field op value".
std::vector<std::string> Items(const t_Punish_Query_Kestro& q) {
  std::vector<std::string> items;
  std::string item;
  // Items end with \x1e and their parts are separated by \x1f, so "operation\x1feq\x1f1\x1e"
  // becomes "operation eq 1". The size bounds the loop in case the field is full and has no
  // terminator. A last item without \x1e is kept as well.
  for (std::size_t i = 0; i < sizeof q.condition && q.condition[i] != '\0'; ++i) {
    const char c = q.condition[i];
    if (c == '\x1e') {
      items.push_back(item);
      item.clear();
    } else {
      item += c == '\x1f' ? ' ' : c;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
  // Whole items are compared, so "operation eq 1" is not found in "operation eq 10".
  for (const std::string& i : items)
    if (i == item) return true;
  return false;
}

bool HasField(const std::vector<std::string>& items, const std::string& field) {
  // Compares from the start of the item and includes the space after the name. "delay" therefore
  // does not match "chat_delay gt 180".
  for (const std::string& i : items)
    if (i.compare(0, field.size() + 1, field + " ") == 0) return true;
  return false;
}

// A punishment log answer of `rows` rows.
CmdPtr CountAnswer(int rows) {
  // A header of 10 bytes with the row count in bytes 6 to 9, followed by the rows. The rows stay
  // zeroed, since these tests look at how many there are. The count is copied with memcpy because
  // offset 6 is not aligned for a DWORD.
  std::string bytes(10, '\0');
  bytes[0] = static_cast<char>(CMD_KESTRO_EX);
  bytes[1] = static_cast<char>(PARA_REPLY_PUNISH_KESTRO);
  const DWORD n = static_cast<DWORD>(rows);
  std::memcpy(&bytes[6], &n, 4);
  bytes.append(static_cast<std::size_t>(rows) * sizeof(stPunishObject), '\0');
  return CmdPtr::Copy(bytes.data(), bytes.size());
}

class QueryPunishLogTest : public AutoPunishTest {
 protected:
  void SetUp() override {
    AutoPunishTest::SetUp();
    // Answers that reach no count go to a workbook of the test's own.
    const std::string dir = GetModuleDir() + "\\workbook_autopunish_" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(dir.c_str(), nullptr);
    // The directory name holds the process id, so test processes running side by side do not write
    // into the same workbook.
    exporter = std::make_unique<Exporter>(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(dir), false));
    app()->GetQueryInfoManager()->SetExporter(exporter.get());
  }
  void TearDown() override {
    // The dialogs are closed first, then pending output is flushed, and the manager lets go of its
    // raw pointer before the fixture destroys the exporter.
    AutoPunishTest::TearDown();
    exporter->Flush();
    app()->GetQueryInfoManager()->SetExporter(nullptr);
  }
  CQueryPunishLogDlg* Open() {
    auto* dlg = new CQueryPunishLogDlg(kGame);
    EXPECT_TRUE(dlg->ShowDlg(true, nullptr));
    opened.push_back(*dlg);
    return dlg;
  }
  // Checks the kinds with these texts, with the mouse in the open list.
  void CheckKinds(CQueryPunishLogDlg* dlg, const std::vector<std::string>& texts) {
    // The ASSERTs in here leave this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    CCheckComboCtrl& kinds = dlg->Kinds();
    kinds.ShowDropDown(TRUE);
    ui.PumpPending();
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetComboBoxInfo(kinds, &info));
    ::UpdateWindow(info.hwndList);  // its first paint attaches the wrapper
    ui.PumpPending();
    HWND list = kinds.m_wndList.m_hWnd;
    ASSERT_NE(list, nullptr);
    const int h = static_cast<int>(::SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    for (const std::string& text : texts) {
      const int item = kinds.FindStringExact(-1, text.c_str());
      ASSERT_GE(item, 0) << text;
      ::SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(item), 0);
      // A list box cannot scroll its last items to the top, so the real top row is read back. With
      // rows 16 high, item 4 and top row 0, the click lands at x = 8, y = 4 * 16 + 8 = 72, the
      // middle of the row near its left edge.
      const int top = static_cast<int>(::SendMessage(list, LB_GETTOPINDEX, 0, 0));
      ClickAt(list, POINT{h / 2, (item - top) * h + h / 2});
      ui.PumpPending();
      EXPECT_TRUE(kinds.GetCheck(item)) << text;
    }
    kinds.ShowDropDown(FALSE);
    ui.PumpPending();
  }
  std::vector<t_Punish_Query_Kestro> Queries() {
    std::vector<t_Punish_Query_Kestro> out;
    // Returns what was sent since `sent` was last cleared, in sending order, so a test that
    // presses a button twice gets the queries of both.
    for (const std::string& s : sender().Of(129, 115)) {
      EXPECT_EQ(s.size(), 270u);
      out.push_back(RecordingClient::As<t_Punish_Query_Kestro>(s));
    }
    return out;
  }
  void Answer(int rows) {
    QueryInfoManager* q = app()->GetQueryInfoManager();
    CmdPtr cmd = CountAnswer(rows);
    // The reply is handled on the dispatch thread while this one pumps messages. The dialog's text
    // may change a little later, which is why the tests wait for it with PumpUntil.
    ASSERT_TRUE(dispatch.RunAndPump(ui, [q, cmd] { q->OnPunishQueryReply(cmd); }, 3000));
  }

  DispatchThread dispatch;
  std::unique_ptr<Exporter> exporter;
};

TEST_F(QueryPunishLogTest, OpensWithTheListsAndTheGameInTheTitle) {
  CQueryPunishLogDlg* dlg = Open();
  EXPECT_EQ(dlg->GetWindowText(), "测试区：处罚日志查询");
  EXPECT_EQ(ComboItems(*dlg, IDC_QPUNISH_COUNTRY), (std::vector<std::string>{"魏国", "蜀国", "吴国"}));
  EXPECT_EQ(ComboItems(*dlg, IDC_QPUNISH_SERVER), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(ComboItems(*dlg, IDC_QPUNISH_MINUTES),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  // No number of minutes is preselected.
  EXPECT_EQ(::SendMessage(Item(*dlg, IDC_QPUNISH_MINUTES), CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(ComboItems(*dlg, IDC_QPUNISH_KINDS),
            (std::vector<std::string>{"禁言", "踢下线", "警告", "自言自语", "封停", "解除禁言", "解除自言自语", "解除封停"}));
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(dlg->Kinds().GetCheck(i));
  EXPECT_EQ(::GetFocus(), Item(*dlg, IDC_QPUNISH_PLAYER));
}

TEST_F(QueryPunishLogTest, TheFormMakesTheCondition) {
  struct Case {
    const char* name;
    std::vector<std::string> kinds;
    std::string minutes;
    bool automatic;
    std::vector<std::vector<std::string>> has;  // per query
    std::vector<std::string> hasNot;            // fields of no query
  };
  // Each checked kind gives a query of its own; with none checked there is one query without an
  // operation. Three minutes become "chat_delay gt 180", while an empty field or 0 adds no such
  // item. A lifted mute is looked up as kind 1 with delay 0. The automatic case finds the mark 自动
  // in place of the 管理员 typed into the form.
  const Case cases[] = {
      {"mute and ban: one query each", {"禁言", "封停"}, "", false,
       {{"operation eq 1", "delay gt 0", "gm has 管理员"}, {"operation eq 10", "delay gt 0"}}, {"chat_delay"}},
      {"an unmute selects mutes of duration 0", {"解除禁言"}, "0", false, {{"operation eq 1", "delay eq 0"}},
       {"chat_delay"}},
      {"a warning alone: any duration", {"警告"}, "3", false,
       {{"operation eq 4", "chat_delay gt 180"}}, {"delay"}},
      {"automatic only: the GM field is ignored", {}, "", true, {{"gm has 自动"}}, {"operation", "delay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Queries() would otherwise return the queries of the earlier cases too.
    sender().sent.clear();
    CQueryPunishLogDlg* dlg = Open();
    SetText(*dlg, IDC_QPUNISH_GM, "管理员");
    SetText(*dlg, IDC_QPUNISH_PLAYER, "坏人");
    SetText(*dlg, IDC_QPUNISH_MINUTES, c.minutes);
    SetCheck(*dlg, IDC_QPUNISH_AUTO, c.automatic);
    ASSERT_NO_FATAL_FAILURE(CheckKinds(dlg, c.kinds));
    ASSERT_TRUE(Click(*dlg, IDOK));
    const std::vector<t_Punish_Query_Kestro> queries = Queries();
    ASSERT_EQ(queries.size(), c.has.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
      const std::vector<std::string> items = Items(queries[i]);
      EXPECT_TRUE(Has(items, "username has 坏人")) << i;
      for (const std::string& item : c.has[i]) EXPECT_TRUE(Has(items, item)) << i << ": " << item;
      for (const std::string& field : c.hasNot) EXPECT_FALSE(HasField(items, field)) << i << ": " << field;
      EXPECT_LE(queries[i].startTime, queries[i].endTime + 86400u);
    }
    EXPECT_TRUE(::IsWindow(*dlg)) << "the dialog stays open";
    // OK leaves the dialog open, so each case closes its own. The handle stays in `opened`, where
    // TearDown skips it.
    dlg->CloseDialog(0);
  }
}

TEST_F(QueryPunishLogTest, TheCountSumsTheAnswersOfEveryKindAndStartsAgainAtZero) {
  CQueryPunishLogDlg* dlg = Open();
  ASSERT_NO_FATAL_FAILURE(CheckKinds(dlg, {"禁言", "封停"}));
  ASSERT_TRUE(Click(*dlg, IDC_QPUNISH_COUNT));
  const std::vector<t_Punish_Query_Kestro> queries = Queries();
  // Both queries are out before any answer arrives, one for each checked kind.
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_TRUE(Has(Items(queries[0]), "operation eq 1"));
  EXPECT_TRUE(Has(Items(queries[1]), "operation eq 10"));
  Answer(3);
  Answer(4);
  ASSERT_TRUE(ui.PumpUntil([&] { return GetText(*dlg, IDC_QPUNISH_COUNT) == "共计7条"; }, 3000))
      << GetText(*dlg, IDC_QPUNISH_COUNT);
  EXPECT_EQ(dlg->GetTotal(), 7);
  // A second count starts from 0.
  ASSERT_TRUE(Click(*dlg, IDC_QPUNISH_COUNT));
  // One answer of the two is enough to see the restart, as the text follows each answer: it must
  // read 2, not 7 + 2 = 9.
  Answer(2);
  ASSERT_TRUE(ui.PumpUntil([&] { return GetText(*dlg, IDC_QPUNISH_COUNT) == "共计2条"; }, 3000))
      << GetText(*dlg, IDC_QPUNISH_COUNT);
}

TEST_F(QueryPunishLogTest, ACountLeftRunningWhenTheDialogClosesReachesNoDialog) {
  CQueryPunishLogDlg* first = Open();
  CQueryPunishLogDlg* second = Open();
  ASSERT_TRUE(Click(*first, IDC_QPUNISH_COUNT));
  // Closed at once: the dialog is deleted with its window.
  ASSERT_TRUE(Click(*first, IDCANCEL));
  // These answers come after the dialog that asked has been deleted, while another one is open
  // that has not asked for anything.
  Answer(3);
  Answer(4);
  ui.PumpFor(100);
  // The other dialog's count still works, and its close withdraws its own.
  ASSERT_TRUE(Click(*second, IDC_QPUNISH_COUNT));
  Answer(6);
  // Exactly 6: the late 3 and 4 must not have been added to this dialog's count, which would make
  // 13.
  ASSERT_TRUE(ui.PumpUntil([&] { return GetText(*second, IDC_QPUNISH_COUNT) == "共计6条"; }, 3000));
  second->CloseDialog(0);
  // Nothing is left to compare here. An answer still routed to the deleted dialog would touch
  // freed memory, and the pumping gives a posted message time to arrive.
  Answer(1);
  ui.PumpFor(100);
}

}  // namespace
