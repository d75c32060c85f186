// The chat monitor, its settings dialog and the player name dialog under
// wine64 + Xvfb over the dialog tests' games (noticegame.h): chat lines go
// through the game's ChatManager on a dispatch thread, commands to the
// game's recording command connection, modal dialogs are answered from a
// timer as a user would.
#include <winsock2.h>  // before windows.h
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChatManager.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "addplayerdlg.h"
#include "chatmonitordlg.h"
#include "chatsetdlg.h"
#include "dialogharness.h"
#include "lifetimecanary.h"
#include "messagewatch.h"
#include "modalscript.h"
#include "noticegame.h"
#include "wndkeycmdui.h"

using namespace kestro::testing;

namespace {

const int kGame = 5;  // countries 1 魏国, 2 蜀国, 3 吴国
const char kAllRights[] =
    "guideplayer&highshow&pausescroll&chatsetting&chatwithplayer&regionsetting&punish&clearall&onlysense&scrollcount";

// ---- lines ----

ChatRecord Line(int zone, int channel, const std::string& player, const std::string& country,
                const std::string& content) {
  ChatRecord r;
  r.zone.game = kGame;
  r.zone.zone = static_cast<WORD>(zone);
  r.channel = static_cast<DWORD>(channel);
  r.userName = player;
  r.gmName = "gm01";
  r.country = country;
  r.content = content;
  r.channelName = "世界";
  // The names match the zones SetUp gives the game: 11 Alpha, 12 Beta, and anything else Gamma.
  r.server = zone == 11 ? "Alpha" : zone == 12 ? "Beta" : "Gamma";
  r.time = static_cast<DWORD>(GetNow());
  r.timeText = FormatTime(r.time);
  return r;
}

std::string Num(int i) { return std::to_string(i); }

// A chat monitor whose punishment and settings dialogs count their life
// (LifetimeCanary), made as the monitor makes them.
class CanariedMonitor : public CChatMonitorDlg {
 public:
  using CChatMonitorDlg::CChatMonitorDlg;
  // Keeps a dialog that exists already, so repeated punish commands reuse one object and the
  // canary counts one life. The monitor's window must exist by now, since its handle is what the
  // dialog notifies.
  void EnsurePunishDlg() override {
    if (m_punishDlg) return;
    m_punishDlg.reset(new Canaried<CPunishDlg>(m_gameId));
    m_punishDlg->m_deleteState = 0;
    m_punishDlg->SetNotifyWnd(m_hWnd);
  }
  // Makes the dialog at the first call and shows the same one again later, so a hidden settings
  // dialog is not replaced.
  void OpenSettings() override {
    if (!m_settingsDlg) {
      m_settingsDlg.reset(new Canaried<CChatSetDlg>(m_gameId));
      m_settingsDlg->m_deleteState = 0;
    }
    m_settingsDlg->ShowDlg(true, nullptr);
  }
};

void RightClickList(HWND monitor) { RightClickControl(monitor, IDC_CHATMON_LIST); }

// What the monitor asks of its main list while this lives: the rows whose
// state it sets (-1: every row), the rows it makes visible, and the tick
// count each time it turns the list's painting on. User-interface thread.
struct ListMessageLog {
  // The callback holds this object's address, so a log must stay where it was made and must not be
  // copied. WM_SETREDRAW is noted only when it turns painting on, which is the moment the list may
  // repaint.
  explicit ListMessageLog(HWND list)
      : watch(list, [this](UINT msg, WPARAM wParam, LPARAM) {
          if (msg == LVM_SETITEMSTATE) stateRows.push_back(static_cast<int>(wParam));
          if (msg == LVM_ENSUREVISIBLE) madeVisible.push_back(static_cast<int>(wParam));
          if (msg == WM_SETREDRAW && wParam != 0) paintingOn.push_back(::GetTickCount());
        }) {
    EXPECT_TRUE(watch.Watching());
  }
  std::vector<int> stateRows;
  std::vector<int> madeVisible;
  std::vector<DWORD> paintingOn;
  // Being the last member it is also destroyed first, so no message can reach the vectors after
  // they are gone.
  MessageWatch watch;  // last: watches once the lists above exist
};

// Runs only the messages other threads send, never a posted one or a timer,
// until `done` or `ms` pass: a thread whose timers a steady stream of sent
// messages holds back. False on time-out.
bool AnswerSentOnlyUntil(const std::function<bool()>& done, DWORD ms) {
  // The wait below ends after 10 ms even without a message, so `done` and the time limit are
  // tested again although nothing arrives.
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start >= ms) return false;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    // PeekMessage itself delivers the waiting sent messages before it returns. Its filter leaves
    // posted messages and timers in the queue, and msg is never dispatched.
    MSG msg;
    ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  return true;
}

// Three parties meet in these tests: the dispatch thread hands lines to the ChatManager, the
// monitor's worker turns them into rows, and the test's thread owns the windows and must pump for
// the rows to appear. A check of the list therefore follows WaitRows or PumpUntil, or a fixed
// PumpFor when nothing is expected to arrive.
class ChatMonitorTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    WndKeyCmdUi::Instance();
    games.Login(kGame, "gm01", kAllRights);
    games.SetZones(kGame, {Zone(11, "Alpha"), Zone(12, "Beta"), Zone(13, "Gamma")});
    // The games object is shared by all tests, so a policy or automatic punishment left by an
    // earlier test would otherwise punish this test's lines.
    app()->GetPunishManager()->SetAutoPunish(false);
    app()->GetPunishManager()->ClearPolicy();
    ElementData& data = app()->GetConfigManager()->GetElementObject()->GetData();
    data.SetChannel(Channel{"世界", 1, 0, RGB(0, 0, 255)});
    // The channel without a name is there for the edge case: it gets no highlight colour and no
    // row in the settings dialog, yet it counts when the channel colours are sent, which makes
    // three commands.
    data.SetChannel(Channel{"", 2, RGB(1, 2, 3), 0});
    data.SetChannel(Channel{"国家", 3, RGB(200, 200, 0), RGB(255, 0, 0)});
    data.SetFilterWords("旧词", "chat");
    data.SetFilterWords("旧举报", "report");
    // Comes last, so the tests count only commands sent after the set-up.
    sent().clear();
  }
  void TearDown() override {
    // Goes by the stored window handle and uses the pointer merely as a key, since the monitor
    // object may be gone already. A test that closed its monitor itself also clears `monitors`.
    for (CChatMonitorDlg* m : monitors)
      if (::IsWindow(windows[m])) ::SendMessage(windows[m], WM_CLOSE, 0, 0);
    DialogTest::TearDown();
  }

  GameApp* app() { return games.Game(kGame).app; }
  std::vector<std::string>& sent() { return games.Game(kGame).sender.sent; }
  std::vector<std::string> SentOf(BYTE cmd, BYTE para) { return games.Game(kGame).sender.Of(cmd, para); }

  // A shown monitor of game 5 watching zones 11 (any country) and 12 (魏国
  // and 蜀国) on channels 1 and 3.
  template <class Monitor = CChatMonitorDlg>
  Monitor* Open(std::uint8_t automatic = 0, std::uint8_t single = 0) {
    // The constructor takes the automatic flag before the single-player flag, the same order as
    // this helper's parameters: Open(1, 0) is automatic, Open(0, 1) single-player.
    auto* m = new Monitor(kGame, 0, automatic, single);
    m->SetChosenChannels({1, 3});
    // The first text of each entry is the zone's name and the rest are its countries; a name alone
    // lets every country through.
    m->SetChosenServers({{11, {"Alpha"}}, {12, {"Beta", "魏国", "蜀国"}}});
    // EXPECT and not ASSERT, because an ASSERT can only leave a function that returns void.
    EXPECT_TRUE(m->ShowDlg(true, nullptr));
    monitors.push_back(m);
    windows[m] = *m;
    return m;
  }

  // Hands the lines to the chat manager on the dispatch thread, as hits of
  // the sensitive-word filter (or of the automatic filter).
  void Feed(const std::vector<ChatRecord>& lines, bool automatic = false) {
    // The test's thread pumps while the lines are handed over, so a message sent to its windows
    // meanwhile is answered. The ASSERT leaves only this helper: after a failure the calling test
    // goes on.
    ChatManager* chat = app()->GetChatManager();
    ASSERT_TRUE(dispatch.RunAndPump(ui, [chat, lines, automatic] {
      for (const ChatRecord& line : lines) chat->Monitor(line, automatic);
    }, 20000));
  }
  std::vector<ChatRecord> Lines(int n, int zone = 11, int channel = 1, const std::string& prefix = "line") {
    std::vector<ChatRecord> lines;
    // Player and content carry the same number, so with n lines shown, newest on top, row r holds
    // the prefix followed by n - 1 - r.
    for (int i = 0; i < n; ++i) lines.push_back(Line(zone, channel, "player" + Num(i), "魏国", prefix + Num(i)));
    return lines;
  }
  int Rows(CChatMonitorDlg* m) { return ListRowCount(*m, IDC_CHATMON_LIST); }
  std::string Content(CChatMonitorDlg* m, int row) { return ListCell(*m, IDC_CHATMON_LIST, row, 5); }
  // Asks for an empty queue as well as the row count, so lines still waiting are not overlooked.
  // It returns as soon as both hold, so a test for lines that must not appear pumps a little
  // longer and counts again.
  bool WaitRows(CChatMonitorDlg* m, int n, DWORD ms = 10000) {
    return ui.PumpUntil([&] { return Rows(m) == n && m->PendingCount() == 0; }, ms);
  }
  int Image(CChatMonitorDlg* m, int row) { return ListRowImage(*m, IDC_CHATMON_LIST, row); }

  // Initialised before SetUp runs, which uses it to log in.
  NoticeGames& games = NoticeGames::Get();
  DispatchThread dispatch;
  std::vector<CChatMonitorDlg*> monitors;
  std::map<CChatMonitorDlg*, HWND> windows;
};

// ---- the list ----

TEST_F(ChatMonitorTest, ThresholdTwentyShowsNothingForNineteenLinesAndAllTwentyNewestOnTopAtTheTwentieth) {
  CChatMonitorDlg* m = Open();
  // Entry 1 is the threshold of 20; entry 0 shows each line at once and entry 4 waits for 1000.
  SelectCombo(*m, IDC_CHATMON_REFRESH, 1);
  EXPECT_EQ(m->GetRefreshThreshold(), 20);
  std::vector<ChatRecord> lines = Lines(20);
  Feed(std::vector<ChatRecord>(lines.begin(), lines.begin() + 19));
  // Nothing is expected to change here, so there is no condition to wait for: the pause gives a
  // wrong update the time to show itself.
  ui.PumpFor(300);
  EXPECT_EQ(Rows(m), 0);
  EXPECT_EQ(m->PendingCount(), 19u);
  Feed({lines[19]});
  ASSERT_TRUE(WaitRows(m, 20));
  // Twenty lines, newest on top: row 0 is line19 and row 19 is line0.
  for (int row = 0; row < 20; ++row) EXPECT_EQ(Content(m, row), "line" + Num(19 - row));
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, 1), "player19");
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, 2), "Alpha");
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, 4), "魏国");
  EXPECT_EQ(Image(m, 0), CChatMonitorDlg::kPlainImage);
}

TEST_F(ChatMonitorTest, TheLineAfterTheLimitEmptiesTheListAndLeavesOneRow) {
  CChatMonitorDlg* m = Open();
  ASSERT_EQ(m->GetMonitorLimit(), 5000);
  // At a threshold of 1000 the 5000 lines go in as five full batches, which is quicker than single
  // rows and leaves none waiting.
  SelectCombo(*m, IDC_CHATMON_REFRESH, 4);
  Feed(Lines(5000));
  ASSERT_TRUE(WaitRows(m, 5000, 60000));
  // Back to showing at once: under the old threshold the single next line would stay in the queue.
  SelectCombo(*m, IDC_CHATMON_REFRESH, 0);
  Feed({Line(11, 1, "last", "魏国", "the 5001st")});
  ASSERT_TRUE(WaitRows(m, 1));
  EXPECT_EQ(Content(m, 0), "the 5001st");
}

TEST_F(ChatMonitorTest, ZonesCountriesAndChannelsFilterTheLines) {
  CChatMonitorDlg* m = Open();
  // Four of the eight pass. "12 wu" fails on its country, "13" on its zone, and the last two on
  // their channels, 2 and 9. Zone 11 has no country list, so "11 wu" passes where "12 wu" does
  // not.
  Feed({Line(11, 1, "a", "魏国", "11 wei"), Line(11, 3, "b", "吴国", "11 wu"), Line(12, 1, "c", "魏国", "12 wei"),
        Line(12, 3, "d", "蜀国", "12 shu"), Line(12, 1, "e", "吴国", "12 wu"), Line(13, 1, "f", "魏国", "13"),
        Line(11, 2, "g", "魏国", "channel 2"), Line(11, 9, "h", "魏国", "channel 9")});
  ASSERT_TRUE(WaitRows(m, 4));
  ui.PumpFor(200);
  ASSERT_EQ(Rows(m), 4);
  EXPECT_EQ(Content(m, 0), "12 shu");
  EXPECT_EQ(Content(m, 1), "12 wei");
  EXPECT_EQ(Content(m, 2), "11 wu");
  EXPECT_EQ(Content(m, 3), "11 wei");
  // A new choice replaces the old one.
  m->SetChosenChannels({9});
  Feed({Line(11, 9, "h", "魏国", "now channel 9"), Line(11, 1, "a", "魏国", "no longer")});
  // Five rows are the four from before plus one: a new choice applies to the lines that follow and
  // leaves the shown rows alone.
  ASSERT_TRUE(WaitRows(m, 5));
  EXPECT_EQ(Content(m, 0), "now channel 9");
}

TEST_F(ChatMonitorTest, PausedLinesShowInArrivalOrderOnResume) {
  CChatMonitorDlg* m = Open();
  ASSERT_TRUE(Click(*m, IDC_CHATMON_PAUSE));
  EXPECT_EQ(GetText(*m, IDC_CHATMON_PAUSE), "恢复滚动");
  Feed(Lines(500));
  ui.PumpFor(300);
  EXPECT_EQ(Rows(m), 0);
  // The lines are held while the monitor is paused, not dropped, and the threshold of 1 does not
  // let them through.
  EXPECT_EQ(m->PendingCount(), 500u);
  ASSERT_TRUE(Click(*m, IDC_CHATMON_PAUSE));
  EXPECT_EQ(GetText(*m, IDC_CHATMON_PAUSE), "暂停滚动");
  ASSERT_TRUE(WaitRows(m, 500));
  // ASSERT stops at the first wrong row, where EXPECT could print 500 failures.
  for (int row = 0; row < 500; ++row) ASSERT_EQ(Content(m, row), "line" + Num(499 - row)) << row;
}

TEST_F(ChatMonitorTest, MarkRowsSetsThePunishmentImageOfTheSelectedRows) {
  CChatMonitorDlg* m = Open();
  Feed(Lines(3));
  ASSERT_TRUE(WaitRows(m, 3));
  const struct {
    WORD kind, duration;
    int image;
  } cases[] = {{4, 0, 4}, {1, 0, CChatMonitorDlg::kPlainImage}, {1, 600, 1}, {10, 1, 10}, {3, 0, 11}};
  // A kind without a duration can mean the lifting of a punishment: kind 1 gives image 1 with 600
  // and the plain image with 0, while kind 3 with 0 has an image of its own, 11. Image 4 is set
  // first, so the return to the plain image in the second case is visible.
  for (const auto& c : cases) {
    // The message acts on the selected rows, so the selection is set anew for each case. Row 0
    // stays unselected and must keep the plain image.
    SelectListRow(*m, IDC_CHATMON_LIST, 1);
    ::SendMessage(*m, CChatMonitorDlg::WM_MARK_ROWS, MAKEWPARAM(c.kind, c.duration), 0);
    EXPECT_EQ(Image(m, 1), c.image) << c.kind << "/" << c.duration;
    EXPECT_EQ(Image(m, 0), CChatMonitorDlg::kPlainImage);
  }
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream f(path.c_str(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST_F(ChatMonitorTest, EveryShownLineWritesOne512ByteChatLogRecord) {
  const std::wstring path = app()->GetLoggerManager()->FilePath(L'S', GetNow());
  // The file is shared with every test of the day, so the test measures its growth. The remainder
  // check makes sure that `before` is the start of a record; otherwise the substr below would cut
  // across two.
  const std::size_t before = ReadAll(path).size();  // the day's file of the earlier tests
  ASSERT_EQ(before % 512, 0u);
  CChatMonitorDlg* m = Open();
  Feed(Lines(7));
  Feed({Line(13, 1, "x", "魏国", "not shown")});
  ASSERT_TRUE(WaitRows(m, 7));
  const std::string bytes = ReadAll(path);
  // Eight lines were fed but seven records are expected, as the line of zone 13 is filtered out
  // and must not be logged.
  ASSERT_EQ(bytes.size() - before, 7u * 512u);
  const std::string first = LoggerManager::Unscramble(bytes.substr(before, 512));
  EXPECT_NE(first.find("gm01   世界   玩家名：player0   服务：Alpha   国家：魏国   聊天内容：line0"), std::string::npos)
      << first;
}

// ---- single player ----

TEST_F(ChatMonitorTest, SinglePlayerMonitorShowsWatchedNamesAndPatternMatchesOnly) {
  CChatMonitorDlg* m = Open(0, 1);
  EXPECT_TRUE(::IsWindowVisible(Item(*m, IDC_CHATMON_PLAYERS)));
  RECT players{}, list{}, client{};
  ::GetClientRect(*m, &client);
  ::GetWindowRect(Item(*m, IDC_CHATMON_PLAYERS), &players);
  ::GetWindowRect(Item(*m, IDC_CHATMON_LIST), &list);
  // The players list takes 150 pixels at the left and the chat list starts right where it ends.
  // The list's height leaves 35 pixels of the client area for the rest.
  EXPECT_EQ(players.right - players.left, 150);
  EXPECT_EQ(list.left - players.left, 150);
  EXPECT_EQ(list.bottom - list.top, client.bottom - 35);

  Feed({Line(11, 1, "tom", "魏国", "nobody watched")});
  ui.PumpFor(300);
  EXPECT_EQ(Rows(m), 0) << "no names, no pattern: nothing";

  // Boxes and modal dialogs are announced before the click that opens them, since the click does
  // not return until they have been answered.
  boxes.Expect("请先选择要删除的玩家.", IDOK, "");
  Click(*m, IDC_CHATMON_DELPLAYER);

  // A pattern, then an exact name, through the player name dialog.
  ModalScript::Start({{"输入玩家名", [](HWND d) {
                         EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, IDC_ADDPLAYER_PATTERN)));
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, "b.b");
                         ::CheckDlgButton(d, IDC_ADDPLAYER_PATTERN, BST_CHECKED);
                         Press(d, IDOK);
                       }}});
  Click(*m, IDC_CHATMON_ADDPLAYER);
  ModalScript::Start({{"输入玩家名", [](HWND d) {
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, "tom");
                         Press(d, IDOK);
                       }}});
  Click(*m, IDC_CHATMON_ADDPLAYER);
  ASSERT_EQ(ListRowCount(*m, IDC_CHATMON_PLAYERS), 2);
  // A new name goes on top, which puts the pattern in row 1; the removal below relies on that.
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_PLAYERS, 0, 0), "tom");

  // "tommy" shows that a plain name must match as a whole, "xxbobxx" that a pattern may match
  // inside, and the last line that a watched name does not get round the zone filter.
  Feed({Line(11, 1, "tom", "魏国", "exact"), Line(11, 1, "tommy", "魏国", "not exact"),
        Line(11, 1, "xxbobxx", "魏国", "pattern inside"), Line(11, 1, "bb", "魏国", "no match"),
        Line(13, 1, "tom", "魏国", "other zone")});
  ASSERT_TRUE(WaitRows(m, 2));
  ui.PumpFor(200);
  ASSERT_EQ(Rows(m), 2);
  EXPECT_EQ(Content(m, 0), "pattern inside");
  EXPECT_EQ(Content(m, 1), "exact");

  // Removing the pattern row leaves the exact name.
  SelectListRow(*m, IDC_CHATMON_PLAYERS, 1);
  Click(*m, IDC_CHATMON_DELPLAYER);
  Feed({Line(11, 1, "xxbobxx", "魏国", "pattern gone"), Line(11, 1, "tom", "魏国", "tom again")});
  ASSERT_TRUE(WaitRows(m, 3));
  EXPECT_EQ(Content(m, 0), "tom again");
}

// ---- commands ----

TEST_F(ChatMonitorTest, HotKeyAsksThenPunishesTheSelectedLineAndMarksIt) {
  KeyCmdManager* keys = app()->GetKeyCmdManager();
  ChatRecord mute;
  mute.punishType = 1;
  mute.duration = 600;
  mute.reason = "刷屏";
  // Read before AddKey, because the key takes the next free number; reading it afterwards would
  // give the number after it.
  const WORD command = KeyCmdManager::GetNextCommandId();
  ASSERT_TRUE(keys->AddKey(0x200 | 'M', mute));
  CChatMonitorDlg* m = Open();
  Feed({Line(12, 1, "坏人", "魏国", "bad words")});
  ASSERT_TRUE(WaitRows(m, 1));
  ::SetActiveWindow(*m);
  ::SetForegroundWindow(*m);
  Command(*m, command);
  EXPECT_TRUE(SentOf(128, 4).empty()) << "no row selected: nothing";
  SelectListRow(*m, IDC_CHATMON_LIST, 0);
  // The same command runs twice, first answered no and then yes, so the sending is shown to hang
  // on the answer. The 600 seconds of the rule appear in the question as 10 minutes.
  boxes.Expect("确定要对坏人进行禁言 时长:10分钟吗?", IDNO);
  Command(*m, command);
  EXPECT_TRUE(SentOf(128, 4).empty());
  boxes.Expect("确定要对坏人进行禁言", IDYES);
  Command(*m, command);
  ASSERT_EQ(SentOf(128, 4).size(), 1u);
  const std::string cmd = SentOf(128, 4)[0];
  EXPECT_NE(cmd.find("坏人"), std::string::npos);
  // Image 1 is the one for kind 1 with a duration, as in the marking test above.
  EXPECT_EQ(Image(m, 0), 1);
  // The key belongs to the shared game and would still be there in later tests.
  keys->RemoveKey(0x200 | 'M');
}

TEST_F(ChatMonitorTest, ButtonsFollowRightsAndTogglesTellTheirState) {
  // Replaces the full rights of SetUp and has to come before Open, so the monitor is built with
  // the smaller set.
  games.Login(kGame, "gm01", "punish&pausescroll&onlysense");
  CChatMonitorDlg* m = Open();
  EXPECT_TRUE(::IsWindowVisible(Item(*m, IDC_CHATMON_PUNISH)));
  EXPECT_TRUE(::IsWindowVisible(Item(*m, IDC_CHATMON_SHOWALL)));
  EXPECT_FALSE(::IsWindowVisible(Item(*m, IDC_CHATMON_CLEAR)));
  EXPECT_FALSE(::IsWindowVisible(Item(*m, IDC_CHATMON_REFRESH)));
  EXPECT_FALSE(::IsWindowVisible(Item(*m, IDC_CHATMON_PLAYERS)));
  EXPECT_EQ(ComboItems(*m, IDC_CHATMON_REFRESH),
            (std::vector<std::string>{"实时更新", "满20条更新", "满50更新", "满200更新", "满1000更新"}));
  EXPECT_EQ(WindowText(*m), "测试区：聊天监控");
  // Show-all: every line reaches the monitor through the notify set.
  Click(*m, IDC_CHATMON_SHOWALL);
  EXPECT_EQ(GetText(*m, IDC_CHATMON_SHOWALL), "启动敏感过滤");
  ChatManager* chat = app()->GetChatManager();
  // Notify and not Monitor: the line is an ordinary one that no filter has picked, and it reaches
  // the monitor only while show-all is on.
  ASSERT_TRUE(dispatch.RunAndPump(ui, [chat] { chat->Notify(Line(11, 1, "n", "魏国", "every line")); }, 5000));
  ASSERT_TRUE(WaitRows(m, 1));
  Click(*m, IDC_CHATMON_SHOWALL);
  EXPECT_EQ(GetText(*m, IDC_CHATMON_SHOWALL), "停止敏感过滤");
  ASSERT_TRUE(dispatch.RunAndPump(ui, [chat] { chat->Notify(Line(11, 1, "n", "魏国", "not any more")); }, 5000));
  ui.PumpFor(200);
  // The count stays at 1: switching show-all off has stopped the ordinary lines again.
  EXPECT_EQ(Rows(m), 1);
  // Talk without a selection.
  boxes.Expect("请选中玩家记录.", IDOK, "");
  Command(*m, IDC_CHATMON_TALK);
  boxes.Expect("请选中玩家记录.", IDOK, "");
  Command(*m, IDC_CHATMON_GUIDE);
  // Clear.
  Command(*m, IDC_CHATMON_CLEAR);
  EXPECT_EQ(Rows(m), 0);
}

TEST_F(ChatMonitorTest, HighlightColoursRowsByChannel) {
  CChatMonitorDlg* m = Open();
  Command(*m, IDC_CHATMON_HIGHLIGHT);
  EXPECT_TRUE(m->MainList().m_bColorOn);
  // Uses count because operator[] would insert the missing channel and so hide the very thing
  // being tested.
  EXPECT_EQ(m->MainList().m_mapBkColor.count(2), 0u) << "nameless channel";
  EXPECT_EQ(m->MainList().m_mapBkColor[3], RGB(200, 200, 0));
  EXPECT_EQ(m->MainList().m_mapTextColor[1], RGB(0, 0, 255));
  Command(*m, IDC_CHATMON_HIGHLIGHT);
  EXPECT_FALSE(m->MainList().m_bColorOn);
}

TEST_F(ChatMonitorTest, PunishOpensTheMonitorsPunishmentDialogWithTheSelectedLine) {
  CChatMonitorDlg* m = Open();
  Feed({Line(11, 1, "first", "魏国", "line one"), Line(12, 1, "second", "蜀国", "line two")});
  ASSERT_TRUE(WaitRows(m, 2));
  // The dialog is created even when no row is selected, but it stays hidden, so the first check is
  // for the object and the second for its window.
  Command(*m, IDC_CHATMON_PUNISH);
  ASSERT_NE(m->PunishDlg(), nullptr);
  EXPECT_FALSE(::IsWindowVisible(*m->PunishDlg())) << "no row selected: nothing shown";
  // Row 1 is the older of the two lines, "first".
  SelectListRow(*m, IDC_CHATMON_LIST, 1);
  Command(*m, IDC_CHATMON_PUNISH);
  CPunishDlg* punish = m->PunishDlg();
  ASSERT_TRUE(::IsWindowVisible(*punish));
  EXPECT_EQ(GetText(*punish, IDC_PUNISH_PLAYER), "first");
  EXPECT_EQ(GetText(*punish, IDC_PUNISH_CHATTEXT), "line one");
}

TEST_F(ChatMonitorTest, SeveralSelectedLinesArePunishedAsABatchEachWithItsZoneTimeAndTheReason) {
  CChatMonitorDlg* m = Open();
  ChatRecord early = Line(11, 1, "first", "魏国", "line one");
  // Fixed times an hour apart tell the two lines from each other and from the present. Zone,
  // channel, country and content differ too, so a mix-up between the rows shows in the commands
  // below.
  early.time = 1893456000;  // 2030-01-01, local
  early.timeText = FormatTime(early.time);
  ChatRecord late = Line(12, 3, "second", "蜀国", "line two");
  late.time = 1893456000 + 3600;
  late.timeText = FormatTime(late.time);
  Feed({early, late});
  ASSERT_TRUE(WaitRows(m, 2));
  HWND list = Item(*m, IDC_CHATMON_LIST);
  // The index -1 stands for every row.
  ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
  Command(*m, IDC_CHATMON_PUNISH);
  CPunishDlg* punish = m->PunishDlg();
  ASSERT_NE(punish, nullptr);
  ASSERT_TRUE(::IsWindowVisible(*punish));
  EXPECT_EQ(GetText(*punish, IDC_PUNISH_PLAYER), "") << "the first line went to the batch";
  EXPECT_EQ(GetText(*punish, IDC_PUNISH_REASON), "发布非法信息。");
  EXPECT_EQ(GetText(*punish, IDC_PUNISH_CHATTEXT), "主动处罚玩家.");
  ASSERT_EQ(ListRowCount(*punish, IDC_PUNISH_BATCH), 2);
  EXPECT_EQ(ListCell(*punish, IDC_PUNISH_BATCH, 0, 0), "second") << "rows in the monitor's order, newest on top";
  EXPECT_EQ(ListCell(*punish, IDC_PUNISH_BATCH, 1, 0), "first");
  EXPECT_EQ(ListCell(*punish, IDC_PUNISH_BATCH, 0, 4), "Beta");
  EXPECT_EQ(ListCell(*punish, IDC_PUNISH_BATCH, 1, 4), "Alpha");
  // The question counts the batch rows, and one yes covers both commands.
  boxes.Expect("确定要执行2条处罚吗?", IDYES);
  ASSERT_TRUE(Click(*punish, IDOK));
  const std::vector<std::string> sentPunishments = SentOf(128, 4);
  ASSERT_EQ(sentPunishments.size(), 2u);
  const struct {
    const char* player;
    WORD zone;
    DWORD time;
    const char* content;
  } expected[] = {{"second", 12, late.time, "line two"}, {"first", 11, early.time, "line one"}};
  // The commands are read back in batch order, which is the monitor's order: "second" first. Each
  // must carry its own line's zone, time and text, while reason and kind come from the form and
  // are the same for both.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].player);
    const auto p = RecordingClient::As<Cmd::Kestro::t_Punish_Kestro_FromTool>(sentPunishments[i]);
    EXPECT_EQ(TextFromField(p.userName, sizeof p.userName), expected[i].player);
    EXPECT_EQ(p.zone.zone, expected[i].zone);
    EXPECT_EQ(p.chatTime, expected[i].time);
    EXPECT_EQ(TextFromField(p.reason, sizeof p.reason), "发布非法信息。");
    EXPECT_EQ(TextFromField(p.chatContent, sizeof p.chatContent), expected[i].content);
    EXPECT_EQ(p.operation, 4) << "the form's kind: a warning";
  }
  EXPECT_EQ(ListRowCount(*punish, IDC_PUNISH_BATCH), 0) << "the batch ran";
}

TEST_F(ChatMonitorTest, TheContextMenuGreysWhatTheRightsHideAndNamesTheTogglesAsTheirButtons) {
  games.Login(kGame, "gm01", "punish&pausescroll&onlysense&chatwithplayer");
  CChatMonitorDlg* m = Open();
  Feed({Line(11, 1, "first", "魏国", "line one"), Line(11, 1, "second", "魏国", "line two")});
  ASSERT_TRUE(WaitRows(m, 2));
  SelectListRow(*m, IDC_CHATMON_LIST, 0);
  // Both toggles are switched before the menu opens, so its texts must be the changed ones and not
  // those it would start with.
  Click(*m, IDC_CHATMON_PAUSE);
  Click(*m, IDC_CHATMON_SHOWALL);
  std::vector<MenuItemState> items = CaptureContextMenu([&] { RightClickList(*m); });
  ASSERT_FALSE(items.empty()) << "no menu shown";
  const struct {
    UINT id;
    bool grayed;
    // The five greyed entries are those whose rights the login above leaves out: guide, highlight,
    // clear, settings and zones.
    const char* text;
  } expected[] = {{IDC_CHATMON_PUNISH, false, "处罚"},       {IDC_CHATMON_TALK, false, "与玩家对话"},
                  {IDC_CHATMON_GUIDE, true, "玩家引导"},      {IDC_CHATMON_PAUSE, false, "恢复滚动"},
                  {IDC_CHATMON_SHOWALL, false, "启动敏感过滤"}, {IDC_CHATMON_HIGHLIGHT, true, "高亮显示"},
                  {IDC_CHATMON_CLEAR, true, "清空"},          {IDC_CHATMON_SETTINGS, true, "监控设置"},
                  {IDC_CHATMON_ZONES, true, "区域设置"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    // An entry that is not found comes back with id 0, so the id is compared first.
    const MenuItemState item = FindMenuItem(items, e.id);
    EXPECT_EQ(item.id, e.id);
    EXPECT_EQ(item.grayed, e.grayed);
    EXPECT_EQ(item.text, e.text);
  }
  // The toggles' texts follow their buttons back.
  Click(*m, IDC_CHATMON_PAUSE);
  items = CaptureContextMenu([&] { RightClickList(*m); });
  EXPECT_EQ(FindMenuItem(items, IDC_CHATMON_PAUSE).text, "暂停滚动");
  // Two rows: the list's own menu instead.
  ListView_SetItemState(Item(*m, IDC_CHATMON_LIST), -1, LVIS_SELECTED, LVIS_SELECTED);
  items = CaptureContextMenu([&] { RightClickList(*m); });
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(FindMenuItem(items, IDC_CHATMON_PUNISH).id, 0u);
  Click(*m, IDC_CHATMON_SHOWALL);
}

// The automatic monitor hides show-all and names its settings button for the
// automatic punishment: its menu greys the one and takes the other's text.
TEST_F(ChatMonitorTest, TheAutomaticMonitorsMenuGreysShowAllAndNamesItsSettingsAsTheButton) {
  CChatMonitorDlg* m = Open(1, 0);
  Feed({Line(11, 1, "first", "魏国", "line one")}, true);
  ASSERT_TRUE(WaitRows(m, 1));
  SelectListRow(*m, IDC_CHATMON_LIST, 0);
  ASSERT_FALSE(::IsWindowVisible(Item(*m, IDC_CHATMON_SHOWALL)));
  const std::vector<MenuItemState> items = CaptureContextMenu([&] { RightClickList(*m); });
  ASSERT_FALSE(items.empty()) << "no menu shown";
  const MenuItemState showAll = FindMenuItem(items, IDC_CHATMON_SHOWALL);
  EXPECT_EQ(showAll.id, static_cast<UINT>(IDC_CHATMON_SHOWALL));
  EXPECT_TRUE(showAll.grayed) << "its right is held, but the button is hidden";
  const MenuItemState settings = FindMenuItem(items, IDC_CHATMON_SETTINGS);
  EXPECT_EQ(settings.text, "自动处罚配置");
  EXPECT_FALSE(settings.grayed);
  EXPECT_FALSE(FindMenuItem(items, IDC_CHATMON_PAUSE).grayed);
}

// ---- an owner closing while its dialog asks ----

TEST_F(ChatMonitorTest, APunishmentDialogAskingWhenItsMonitorClosesIsFreedOnceAfterTheBox) {
  // Two ways to the same end: the first closes just this monitor, the second sends the close to
  // all modeless windows and has no use for the handle it gets.
  const struct {
    const char* name;
    std::function<void(HWND monitor)> close;
  } closers[] = {{"the monitor's close box", [](HWND monitor) { ::SendMessage(monitor, WM_CLOSE, 0, 0); }},
                 {"the client's close-all", [](HWND) { SendCloseAllToModelessWindows(); }}};
  LifetimeCanary& canary = LifetimeCanary::Get();
  for (const auto& closer : closers) {
    SCOPED_TRACE(closer.name);
    canary.Reset();
    CanariedMonitor* m = Open<CanariedMonitor>();
    // The handles are copied while the objects live, because after the close they can no longer be
    // asked for them.
    HWND monitor = *m;
    Feed({Line(11, 1, "坏人", "魏国", "bad words")});
    ASSERT_TRUE(WaitRows(m, 1));
    SelectListRow(monitor, IDC_CHATMON_LIST, 0);
    Command(monitor, IDC_CHATMON_PUNISH);
    ASSERT_NE(m->PunishDlg(), nullptr);
    HWND punish = *m->PunishDlg();
    SetText(punish, IDC_PUNISH_REASON, "刷屏");
    // The callback runs while the punishment dialog waits inside its message box. The close
    // destroys both windows at once, but the object has to outlive the call that is still running
    // in it, so its destruction is counted as 0 here and as one after the click. The answer yes
    // must then send nothing.
    boxes.ExpectWhileShown("确定要对坏人进行警告吗?", IDYES, [&](HWND owner) {
      EXPECT_EQ(owner, punish);
      closer.close(monitor);
      EXPECT_FALSE(::IsWindow(monitor));
      EXPECT_FALSE(::IsWindow(punish)) << "the dialog and its box go with the monitor";
      EXPECT_EQ(canary.Destroyed(), 0) << "freed while its box shows";
    });
    Click(punish, IDOK);
    // Checked inside the loop, so a missing box is reported under the way of closing that caused
    // it.
    boxes.VerifyAndClear();
    EXPECT_TRUE(FreedOnceIntact(canary)) << "freed once the box returned";
    EXPECT_TRUE(SentOf(128, 4).empty()) << "closed while asking: nothing sent";
    // This monitor is closed already; the next round adds its own.
    monitors.clear();
  }
  canary.Reset();
}

// ---- automatic ----

TEST_F(ChatMonitorTest, AutomaticMonitorPunishesAPolicyMatchMarksTheRowAndSwitchesOffAtClose) {
  PunishPolicy::PunishStruct rule;
  rule.record.punishType = 1;
  rule.record.duration = 3600;
  rule.record.reason = "广告";
  // Three bytes are the least the rule takes: "ok" has 2 and passes unpunished, "buy gold now" has
  // 12 and is punished.
  rule.minLength = 3;
  rule.window = 60;
  app()->GetPunishManager()->AddPolicy(rule);
  app()->GetPunishManager()->SetAutoPunish(true);
  CChatMonitorDlg* m = Open(1, 0);
  EXPECT_FALSE(::IsWindowVisible(Item(*m, IDC_CHATMON_SHOWALL)));
  EXPECT_EQ(GetText(*m, IDC_CHATMON_SETTINGS), "自动处罚配置");
  Feed({Line(11, 1, "spam", "魏国", "ok"), Line(11, 1, "spammer", "魏国", "buy gold now")}, true);
  // The text is long enough for the rule, but the line is not handed over as automatic, so the
  // monitor neither shows nor punishes it. Of the three lines fed, two become rows.
  Feed({Line(11, 1, "filter hit", "魏国", "not automatic")}, false);
  // Waits for the mark as well as the count, so the checks below do not run between the row's
  // arrival and its punishment.
  ASSERT_TRUE(ui.PumpUntil([&] { return Rows(m) == 2 && Image(m, 0) == 1; }, 10000));
  EXPECT_EQ(Content(m, 0), "buy gold now");
  EXPECT_EQ(Image(m, 1), CChatMonitorDlg::kPlainImage) << "too short for the rule";
  EXPECT_EQ(ListView_GetNextItem(Item(*m, IDC_CHATMON_LIST), -1, LVNI_SELECTED), 0);
  const std::vector<std::string> punished = SentOf(128, 4);
  ASSERT_EQ(punished.size(), 1u);
  EXPECT_NE(punished[0].find("spammer"), std::string::npos);
  // The command carries the game master's name with a suffix that tells an automatic punishment
  // from one made by hand.
  EXPECT_NE(punished[0].find("gm01_自动"), std::string::npos);

  ::SendMessage(*m, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(windows[m]));
  monitors.clear();
  // Automatic punishment belongs to the game's manager and not to the window, so the monitor has
  // to switch it off as it closes.
  EXPECT_FALSE(app()->GetPunishManager()->IsAutoPunish());
}

// A list of 1000 rows of which the GM selected two and scrolled far down;
// one batch of 20 lines brings two punished ones (lines 3 and 15).
TEST_F(ChatMonitorTest, APunishedLineDeselectsOnlyTheSelectedRowsAndTheBatchShowsItsNewestPunishedRowOnce) {
  PunishPolicy::PunishStruct rule;
  rule.record.punishType = 4;
  rule.record.reason = "广告";
  // "buy gold 3" has exactly 10 bytes and so tests the limit itself. The filler lines, such as
  // "s999" or "b19", are far shorter.
  rule.minLength = 10;
  rule.window = 60;
  app()->GetPunishManager()->AddPolicy(rule);
  app()->GetPunishManager()->SetAutoPunish(true);
  CChatMonitorDlg* m = Open(1, 0);
  HWND list = Item(*m, IDC_CHATMON_LIST);
  // The thousand lines fill one batch at this threshold; it is lowered to 20 afterwards so that
  // the next twenty lines again arrive as a single batch.
  SelectCombo(*m, IDC_CHATMON_REFRESH, 4);
  Feed(Lines(1000, 11, 1, "s"), true);
  ASSERT_TRUE(WaitRows(m, 1000, 60000));
  ListView_SetItemState(list, 5, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(list, 600, LVIS_SELECTED, LVIS_SELECTED);
  // Scrolls to the bottom, so the check of the top row later proves that the list really moved up
  // to the punished line.
  ListView_EnsureVisible(list, 999, FALSE);
  SelectCombo(*m, IDC_CHATMON_REFRESH, 1);
  std::vector<ChatRecord> batch;
  for (int i = 0; i < 20; ++i)
    batch.push_back(Line(11, 1, "b" + Num(i), "魏国", i == 3 || i == 15 ? "buy gold " + Num(i) : "b" + Num(i)));
  // The results are copied out of the log so that the watch has ended before the checks below
  // touch the list.
  std::vector<int> stateRows, madeVisible;
  {
    ListMessageLog log(list);
    Feed(batch, true);
    ASSERT_TRUE(WaitRows(m, 1020));
    ui.PumpFor(100);
    stateRows = log.stateRows;
    madeVisible = log.madeVisible;
  }
  // Line 3: rows 5 and 600 (then 9 and 604) deselected, its row 0 selected;
  // line 15: line 3's row (then 12) deselected, its row 0 selected.
  EXPECT_EQ(stateRows, (std::vector<int>{9, 604, 0, 12, 0})) << "only the selected rows, never every row (-1)";
  EXPECT_EQ(madeVisible, std::vector<int>{4}) << "line 15's row, once for the batch";
  EXPECT_EQ(ListView_GetSelectedCount(list), 1u);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 4);
  EXPECT_LE(ListView_GetTopIndex(list), 4);
  EXPECT_EQ(Content(m, 4), "buy gold 15");
  EXPECT_EQ(Content(m, 16), "buy gold 3");
  // Rows 3, 5, 15 and 17 are the neighbours of the punished rows 4 and 16. Rows 25 and 620 are the
  // two selected at first, 5 and 600, moved down by the 20 new lines: deselecting them must not
  // mark them.
  for (int row : {0, 3, 5, 15, 17, 25, 620}) EXPECT_EQ(Image(m, row), CChatMonitorDlg::kPlainImage) << row;
  EXPECT_EQ(Image(m, 4), 4);
  EXPECT_EQ(Image(m, 16), 4);
  EXPECT_EQ(SentOf(128, 4).size(), 2u);
}

// At threshold 1 every row is a redraw point; when the window's thread runs
// nothing but the worker's sent rows (its timer never comes), the list still
// repaints about every 40 ms and never sooner.
TEST_F(ChatMonitorTest, RowsArrivingWhileNoTimerComesStillRepaintTheListEvery40Ms) {
  CChatMonitorDlg* m = Open();
  ASSERT_EQ(m->GetRefreshThreshold(), 1);
  std::vector<DWORD> paintingOn;
  {
    ListMessageLog log(Item(*m, IDC_CHATMON_LIST));
    ChatManager* chat = app()->GetChatManager();
    const std::vector<ChatRecord> lines = Lines(80);
    // Shared and captured by value: if the wait below fails, the test returns while the posted
    // task may still be running, and a reference to a local would then dangle.
    auto fed = std::make_shared<std::atomic<bool>>(false);
    // Posted and not run with RunAndPump, which would run this thread's timers and so spoil the
    // condition being tested.
    dispatch.Post([chat, lines, fed] {
      for (const ChatRecord& line : lines) {
        // One line every 10 ms or more, much closer together than the 40 ms between repaints, so
        // several rows have to share one repaint.
        chat->Monitor(line, false);
        ::Sleep(10);
      }
      *fed = true;
    });
    ASSERT_TRUE(AnswerSentOnlyUntil([&] { return fed->load() && Rows(m) == 80; }, 20000));
    paintingOn = log.paintingOn;
  }
  // The 800 ms leave room for about 20 repaints at 40 ms each; asking for 5 allows for a slow
  // machine.
  EXPECT_GE(paintingOn.size(), 5u) << "80 rows over 800 ms or more";
  // Starts at 1 because each time is compared with the one before it.
  for (std::size_t i = 1; i < paintingOn.size(); ++i)
    EXPECT_GE(paintingOn[i] - paintingOn[i - 1], CChatMonitorDlg::kRepaintSpacingMs) << i;
  // Pumps normally again, so the timer and posted messages held back so far can run.
  ASSERT_TRUE(WaitRows(m, 80));
  EXPECT_EQ(Content(m, 0), "line79");
}

// Ticks every tree item whose item data is `data`.
void TickServer(HWND tree, int data) {
  // Walks the tree with a stack of its own instead of recursion. The order of the visits does not
  // matter, and the walk does not stop at the first match because several items may carry the same
  // data.
  std::vector<HTREEITEM> stack;
  for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i)) stack.push_back(i);
  while (!stack.empty()) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    TVITEM tv{};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    TreeView_GetItem(tree, &tv);
    // Compares the low 32 bits as a signed number, so negative item data can be looked for as
    // well.
    if (static_cast<int>(static_cast<INT32>(tv.lParam)) == data) TreeView_SetCheckState(tree, item, TRUE);
    for (HTREEITEM c = TreeView_GetChild(tree, item); c; c = TreeView_GetNextSibling(tree, c)) stack.push_back(c);
  }
}

TEST_F(ChatMonitorTest, TheChoiceDialogCreatesTheWindowAndHandsOverZonesAndChannels) {
  // Made directly and not through Open, since here the choice dialog has to supply zones and
  // channels and bring up the window.
  auto* m = new CChatMonitorDlg(kGame, 0, 0, 0);
  ASSERT_TRUE(m->ChooseZones());
  EXPECT_FALSE(m->IsWindow()) << "the window comes with the first choice";
  CServerChoseDlg* choice = m->ChoiceDlg();
  ASSERT_NE(choice, nullptr);
  ASSERT_TRUE(::IsWindowVisible(*choice));
  TickServer(Item(*choice, IDC_SERVERCHOSE_SERVERS), 12);
  HWND channels = Item(*choice, IDC_SERVERCHOSE_CHANNELS);
  for (int row = 0; row < ListView_GetItemCount(channels); ++row) {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    ListView_GetItem(channels, &it);
    // The row is found by the channel number in its item data, so the test does not depend on the
    // order of the rows.
    if (it.lParam == 3) ListView_SetCheckState(channels, row, TRUE);
  }
  ASSERT_TRUE(Click(*choice, IDOK));
  ASSERT_TRUE(m->IsWindow());
  // Registered only now, because TearDown closes monitors by their window and there was none
  // before.
  monitors.push_back(m);
  windows[m] = *m;
  EXPECT_TRUE(::IsWindowVisible(*m));
  EXPECT_FALSE(::IsWindowVisible(*choice));
  // The first line matches both choices; each of the others fails exactly one, the channel or the
  // zone.
  Feed({Line(12, 3, "a", "魏国", "chosen"), Line(12, 1, "b", "魏国", "other channel"),
        Line(11, 3, "c", "魏国", "other zone")});
  ASSERT_TRUE(WaitRows(m, 1));
  ui.PumpFor(200);
  EXPECT_EQ(Rows(m), 1);
  EXPECT_EQ(Content(m, 0), "chosen");
  // The zone button shows the same dialog again.
  Click(*m, IDC_CHATMON_ZONES);
  // The dialog was hidden and not destroyed, so the same object comes back.
  EXPECT_EQ(m->ChoiceDlg(), choice);
  EXPECT_TRUE(::IsWindowVisible(*choice));
}

// ---- closing ----

TEST_F(ChatMonitorTest, APausedMonitorClosesWithItsWorkerAndWithdrawsItsObserver) {
  CChatMonitorDlg* m = Open();
  Click(*m, IDC_CHATMON_PAUSE);
  // The fifty lines are still queued when the window closes: the worker has to end although it is
  // paused and has work left.
  Feed(Lines(50));
  const DWORD start = ::GetTickCount();
  ::SendMessage(*m, WM_CLOSE, 0, 0);
  EXPECT_LT(::GetTickCount() - start, 3000u) << "the worker ended at once";
  EXPECT_FALSE(::IsWindow(windows[m]));
  // Emptied because the monitor is closed. The lines fed next then test the ChatManager without
  // it.
  monitors.clear();
  // The observer is gone: lines reach nobody, nothing breaks.
  Feed(Lines(5));
}

TEST_F(ChatMonitorTest, CloseAllDestroysTheMonitorAndTheSettingsItOwns) {
  CChatMonitorDlg* m = Open();
  Click(*m, IDC_CHATMON_SETTINGS);
  ASSERT_NE(m->SettingsDlg(), nullptr);
  // Both handles must be known before the close, as the objects can be gone after it.
  HWND settings = *m->SettingsDlg();
  EXPECT_TRUE(::IsWindowVisible(settings));
  // The process-wide close, in list order: monitor first, then its settings.
  SendCloseAllToModelessWindows();
  EXPECT_FALSE(::IsWindow(windows[m]));
  EXPECT_FALSE(::IsWindow(settings));
  monitors.clear();
}

TEST_F(ChatMonitorTest, MonitorsNeverShareASemaphoreName) {
  CChatMonitorDlg* a = Open();
  // Draws a name of another kind between the two monitors, to show that all kinds take their
  // numbers from one counter.
  const std::string other = NextMonitorSemaphoreName("Report");
  CChatMonitorDlg* b = Open();
  EXPECT_EQ(a->GetSemaphoreName().rfind("Chat", 0), 0u);
  // The substr calls drop the word in front, 4 letters for "Chat" and 6 for "Report". With a at 7,
  // for example, the report name must have 8 and b 9.
  const unsigned long na = std::stoul(a->GetSemaphoreName().substr(4));
  const unsigned long nr = std::stoul(other.substr(6));
  const unsigned long nb = std::stoul(b->GetSemaphoreName().substr(4));
  EXPECT_EQ(nr, na + 1);
  EXPECT_EQ(nb, nr + 1);
  // Each gets its own lines.
  b->SetChosenChannels({3});
  // Monitor a watches channels 1 and 3 and gets both lines; b has been narrowed to channel 3 and
  // gets one. With a shared semaphore, one worker could take the other's wake-up.
  Feed({Line(11, 1, "p", "魏国", "for a"), Line(11, 3, "q", "魏国", "for both")});
  ASSERT_TRUE(WaitRows(a, 2));
  ASSERT_TRUE(WaitRows(b, 1));
  EXPECT_EQ(Content(b, 0), "for both");
}

TEST_F(ChatMonitorTest, ASemaphoreThatCannotBeCreatedIsShownAndTheMonitorCloses) {
  // An event holding the next name makes the semaphore's creation fail.
  const std::string next = NextMonitorSemaphoreName("Chat");
  // Drawing a name uses up its number, so the next monitor will ask for the one after it.
  const unsigned long n = std::stoul(next.substr(4)) + 1;
  // Named events and semaphores share one namespace, so creating a semaphore under an event's name
  // fails. The name has to go through the same scoping as the monitor's own, or the two would not
  // collide.
  HANDLE squatter = ::CreateEventA(nullptr, TRUE, FALSE, CYied::ProcessScopedName("Chat" + Num(static_cast<int>(n))).c_str());
  ASSERT_NE(squatter, nullptr);
  boxes.Expect("semaphore create error.", IDOK, "");
  auto* m = new CChatMonitorDlg(kGame, 0, 0, 0);
  m->ShowDlg(true, nullptr);
  // The handle is kept because the monitor closes by itself while the loop below pumps, and *m
  // must not be read after that. For the same reason the monitor is not registered for TearDown.
  HWND wnd = *m;
  ASSERT_TRUE(ui.PumpUntil([&] { return !::IsWindow(wnd); }, 5000));
  ::CloseHandle(squatter);
}

// ---- settings ----

class ChatSetTest : public ChatMonitorTest {};

TEST_F(ChatSetTest, ChatModeListsNamedChannelsStoresTheTextAndSendsExpressionsAndColours) {
  // No monitor owns the dialog in these tests and OK merely hides it, so each of them ends with
  // CloseDialog.
  auto* dlg = new CChatSetDlg(kGame);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  EXPECT_FALSE(::IsWindowVisible(Item(*dlg, IDC_CHATSET_APPLY)));
  EXPECT_TRUE(::IsWindowVisible(Item(*dlg, IDC_CHATSET_CHANNELS)));
  ASSERT_EQ(ListRowCount(*dlg, IDC_CHATSET_CHANNELS), 2) << "the nameless channel has no row";
  EXPECT_EQ(ListCell(*dlg, IDC_CHATSET_CHANNELS, 0, 0), "世界");
  EXPECT_EQ(ListCell(*dlg, IDC_CHATSET_CHANNELS, 1, 0), "国家");
  // Channel 1 is stored with background 0, which the dialog turns into white; black would hide the
  // text.
  EXPECT_EQ(dlg->GetBackColor(1), RGB(255, 255, 255)) << "0 is white";
  EXPECT_EQ(GetText(*dlg, IDC_CHATSET_TEXT1), "旧词");
  EXPECT_TRUE(IsChecked(*dlg, IDC_CHATSET_USE1));
  SetText(*dlg, IDC_CHATSET_TEXT1, "外挂|代练");
  Click(*dlg, IDOK);
  EXPECT_FALSE(::IsWindowVisible(*dlg)) << "OK hides";
  ElementData& data = app()->GetConfigManager()->GetElementObject()->GetData();
  EXPECT_EQ(data.GetFilterWords("chat"), "外挂|代练");
  EXPECT_EQ(SentOf(129, 131).size(), 4u);
  // The channel without a name has no row but is counted here: two named channels and this one
  // make three.
  EXPECT_EQ(SentOf(129, 129).size(), 3u) << "one per channel";
  dlg->CloseDialog(0);
}

TEST_F(ChatSetTest, ReportModeHidesTheChannelsAndSendsOnlyTheExpressions) {
  auto* dlg = new CChatSetDlg(kGame);
  // Set before the dialog is shown, since the mode decides which expression it loads and whether
  // the channels appear.
  dlg->SetReportMode(true);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  EXPECT_FALSE(::IsWindowVisible(Item(*dlg, IDC_CHATSET_CHANNELS)));
  EXPECT_FALSE(::IsWindowVisible(Item(*dlg, IDC_CHATSET_COLORFRAME)));
  EXPECT_EQ(GetText(*dlg, IDC_CHATSET_TEXT1), "旧举报");
  SetText(*dlg, IDC_CHATSET_TEXT1, "举报词");
  Click(*dlg, IDOK);
  ElementData& data = app()->GetConfigManager()->GetElementObject()->GetData();
  EXPECT_EQ(data.GetFilterWords("report"), "举报词");
  // The chat words must be untouched: the two modes store under different keys.
  EXPECT_EQ(data.GetFilterWords("chat"), "旧词");
  EXPECT_EQ(SentOf(129, 131).size(), 4u);
  // The total equals the number of expression commands, so no colour command was sent.
  EXPECT_EQ(sent().size(), 4u) << "only the four expressions";
  dlg->CloseDialog(0);
}

TEST_F(ChatSetTest, TheSecondTextEmptyIsRefusedAndTheOldExpressionKept) {
  auto* dlg = new CChatSetDlg(kGame);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  // The first text is changed but not ticked and the second is ticked but empty, so OK may store
  // neither.
  SetText(*dlg, IDC_CHATSET_TEXT1, "新词");
  SetCheck(*dlg, IDC_CHATSET_USE1, false);
  SetCheck(*dlg, IDC_CHATSET_USE2, true);
  boxes.Expect("敏感词组不能为空.", IDOK, "");
  Click(*dlg, IDOK);
  EXPECT_FALSE(::IsWindowVisible(*dlg));
  EXPECT_EQ(app()->GetConfigManager()->GetElementObject()->GetData().GetFilterWords("chat"), "旧词");
  // A refusal holds back the colours too, not just the expressions.
  EXPECT_TRUE(sent().empty());
  // The second text, when filled, is the one used; no expressions are sent
  // while the first text is not chosen.
  dlg->ShowDlg(true, nullptr);
  // The dialog was only hidden, so the ticks from above still hold and the second text is the one
  // in use.
  SetText(*dlg, IDC_CHATSET_TEXT2, "备用");
  Click(*dlg, IDOK);
  EXPECT_EQ(app()->GetConfigManager()->GetElementObject()->GetData().GetFilterWords("chat"), "备用");
  EXPECT_TRUE(SentOf(129, 131).empty());
  EXPECT_EQ(SentOf(129, 129).size(), 3u);
  dlg->CloseDialog(0);
}

TEST_F(ChatSetTest, CancellingTheBackgroundColourStillOffersTheTextColour) {
  auto* dlg = new CChatSetDlg(kGame);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  ElementData& data = app()->GetConfigManager()->GetElementObject()->GetData();
  // The two colour dialogs come one after the other, first background and then text, and the
  // cancel of the first must not skip the second.
  ModalScript::Start({{"文字背景色设置", [](HWND d) { Press(d, IDCANCEL); }},
                      {"文字前景色设置", [](HWND d) { Press(d, IDOK); }}});
  // Row 1 is channel 3, because the channel without a name has no row in between; row 0 is channel
  // 1.
  DoubleClickListRow(*dlg, IDC_CHATSET_CHANNELS, 1);
  EXPECT_EQ(ModalScript::Seen(), (std::vector<std::string>{"文字背景色设置", "文字前景色设置"}));
  EXPECT_EQ(data.GetChannelBackColor(3), RGB(200, 200, 0)) << "cancelled: unchanged";
  EXPECT_EQ(data.GetChannelTextColor(3), RGB(255, 0, 0)) << "OK on the initial colour";
  // A background of 0 is offered and stored as white.
  ModalScript::Start({{"文字背景色设置", [](HWND d) { Press(d, IDOK); }},
                      {"文字前景色设置", [](HWND d) { Press(d, IDCANCEL); }}});
  DoubleClickListRow(*dlg, IDC_CHATSET_CHANNELS, 0);
  // Stored as 0 until now: pressing OK without picking a colour writes the white that was offered.
  EXPECT_EQ(data.GetChannelBackColor(1), RGB(255, 255, 255));
  EXPECT_EQ(dlg->GetBackColor(1), RGB(255, 255, 255));
  EXPECT_TRUE(sent().empty()) << "colours go with the next OK";
  dlg->CloseDialog(0);
}

TEST_F(ChatSetTest, ASettingsDialogWhoseMonitorClosesUnderTheColourDialogIsFreedOnceAfterIt) {
  LifetimeCanary& canary = LifetimeCanary::Get();
  canary.Reset();
  CanariedMonitor* m = Open<CanariedMonitor>();
  HWND monitor = *m;
  Click(monitor, IDC_CHATMON_SETTINGS);
  ASSERT_NE(m->SettingsDlg(), nullptr);
  HWND settings = *m->SettingsDlg();
  // Closes the monitor from inside the colour dialog that its settings dialog has opened. The
  // settings window goes at once, but the object has to last until the colour dialog returns to
  // it.
  ModalScript::Start({{"文字背景色设置", [&](HWND colour) {
                         ::SendMessage(monitor, WM_CLOSE, 0, 0);
                         EXPECT_FALSE(::IsWindow(settings));
                         EXPECT_EQ(canary.Destroyed(), 0) << "freed while its colour dialog shows";
                         // The colour dialog may have gone together with its owner, so it is
                         // pressed only if it still exists.
                         if (::IsWindow(colour)) Press(colour, IDOK);
                       }},
                      {"文字前景色设置", [](HWND colour) { Press(colour, IDCANCEL); }}});
  DoubleClickListRow(settings, IDC_CHATSET_CHANNELS, 1);
  // The second step is there to catch a text colour dialog that should not open; the list of
  // dialogs seen must hold the first alone.
  EXPECT_EQ(ModalScript::Seen(), std::vector<std::string>{"文字背景色设置"}) << "nothing more for a closed dialog";
  // The second step was not used and would otherwise wait for a dialog of a later test.
  ModalScript::Steps().clear();
  EXPECT_EQ(canary.Destroyed(), 1) << "freed once the colour dialog returned";
  EXPECT_EQ(canary.Frees(), 1);
  EXPECT_TRUE(canary.Intact()) << "written after it was freed";
  monitors.clear();
  canary.Reset();
}

// ---- player name ----

TEST_F(ChatSetTest, PlayerNameDialogCutsTheNameAndHidesThePatternBoxUnlessAsked) {
  // At two bytes a Chinese character this makes 253 + 4 = 257 bytes. A cut at 254 would keep half
  // of the first character, so the name has to end at 253.
  const std::string longName = std::string(253, 'a') + "名字";
  ModalScript::Start({{"输入玩家名", [&](HWND d) {
                         // Hidden because the dialog is made with 0; the single-player monitor's
                         // dialog shows the box.
                         EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, IDC_ADDPLAYER_PATTERN)));
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, longName.c_str());
                         Press(d, IDOK);
                       }}});
  CAddPlayerDlg ask(0);
  ASSERT_EQ(ask.DoModal(nullptr), IDOK);
  EXPECT_EQ(ask.m_name, std::string(253, 'a')) << "254 bytes would split a character";
  EXPECT_EQ(ask.m_isPattern, 0);
  ModalScript::Start({{"输入玩家名", [](HWND d) { Press(d, IDCANCEL); }}});
  // Made with 1, so cancelling is tested on the form that has the pattern box.
  CAddPlayerDlg cancelled(1);
  EXPECT_EQ(cancelled.DoModal(nullptr), IDCANCEL);
}

}  // namespace
