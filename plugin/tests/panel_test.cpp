// The main panel under wine64 + Xvfb with a recording sender: rights, manual
// and automatic accept, the list entries the dispatch adds, the clocks, the
// forced log-off, and its end while one of its message boxes is open. The
// queue's commands arrive through the dispatch on the harness's dispatch
// thread, as the host hands them over.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

#include "FileLog.h"
#include "NetDispatch.h"
#include "PluginState.h"
#include "PluginTestSupport.h"
#include "QuorvelApp.h"
#include "QuorvelDlg.h"
#include "RichEditPicConvert.h"
#include "User.h"
#include "atlwtl/messagebox.h"
#include "dialogharness.h"
#include "../res/resource.h"

using namespace quorveltest;
using kestro::testing::Click;
using kestro::testing::FireTimer;
using kestro::testing::GetText;

namespace {

// Drives one real panel window from the test thread while a second thread feeds it queue commands,
// and judges it by its controls, its log, its message boxes and the frames it tried to send. Each
// test changes the shared current user, opens the panel, then clicks, fires timers or passes in
// commands. The user's rights and modes are plain shared state, so a test that changes them on an
// open panel calls ApplyRights before it looks at the buttons or the state line. Outgoing frames
// pile up in the sender until a test clears them, which is why many tests clear it right after the
// log-on.
const char kGm[] = "客服小李";

// Gives each test a fresh user, plug-in state and log, with no panel yet. Tests call Open
// themselves, so they can set rights or a clock offset that the panel must find when it
// initialises.
class PanelTest : public kestro::testing::DialogTest {
 protected:
  // The user starts at work, in group 3, with right 12 only. The tests of the request frames rely
  // on that group number.
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(theApp.EnsureStarted());
    char tmp[MAX_PATH];
    ASSERT_GT(::GetTempPathA(MAX_PATH, tmp), 0u);
    // The process id in the folder name keeps two test processes that run at the same time out of
    // each other's logs.
    m_dir = std::string(tmp) + "quorvel_panel_" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(m_dir.c_str(), nullptr);
    ::GetCurrentDirectoryA(MAX_PATH, m_old);
    // Log paths are relative, so the current folder must be this one before the plug-in writes
    // anything; LogLines puts the same folder in front of the path it reads.
    ASSERT_TRUE(::SetCurrentDirectoryA(m_dir.c_str()));
    CloseProcessLog();
    ResetPluginState();
    SetForcedLogoffNotifier(nullptr);
    SetGmName(kGm);
    CUser& user = GetCurrentUser();
    user = CUser();
    user.m_name = kGm;
    user.m_groupId = 3;
    user.m_working = true;
    user.GrantRight(12);
    SetNetSender(&sender);
  }
  void TearDown() override {
    // The panel is ended and its remaining messages are pumped before the plug-in state is reset,
    // so its closing work still finds the state it ran with. Tests that end the panel themselves
    // set the pointer to null first.
    if (panel != nullptr) panel->EndForGood();
    panel = nullptr;
    ui.PumpPending();
    ResetPluginState();
    CloseProcessLog();
    ::SetCurrentDirectoryA(m_old);
    DialogTest::TearDown();
  }

  // The panel as ShowMainPanel makes it.
  void Open() {
    panel = new CQuorvelDlg();
    ASSERT_TRUE(panel->Create(IDD_QUORVEL_DIALOG, static_cast<HWND>(nullptr)));
    // The dispatch finds the panel through this handle, so it can be set only once Create has made
    // the window.
    SetPanelWindow(panel->m_hWnd);
    panel->ShowWindow(SW_SHOWNORMAL);
    ui.PumpPending();
  }
  HWND Panel() const { return panel->m_hWnd; }
  // The command on the dispatch thread, through the plug-in's dispatch.
  void Receive(const Bytes& command) {
    // This thread keeps pumping while the dispatch runs, because a message sent to the panel from
    // the other thread can only be answered here. The lambda holds its own copy of the command, so
    // the bytes do not depend on the caller's.
    ASSERT_TRUE(dispatch.RunAndPump(ui, [command] {
      DispatchNetCommand(reinterpret_cast<const Cmd::t_NullCmd*>(command.data()), command.size());
    }, 5000));
    ui.PumpPending();
  }
  // Frames sent of (cmd, para), without their length.
  std::vector<Bytes> SentOf(int cmd, int para) {
    std::vector<Bytes> out;
    // A frame starts with four length bytes, then cmd and para; the size check protects the reads
    // at 4 and 5. In the returned bytes cmd stands at 0, para at 1 and the GM's name at 6.
    for (const Bytes& f : sender.Frames())
      if (f.size() >= 6 && f[4] == cmd && f[5] == para) out.emplace_back(f.begin() + 4, f.end());
    return out;
  }
  // The 132/2 types sent since the last call.
  std::vector<int> TakeRequestTypes() {
    std::vector<int> types;
    for (const Bytes& c : SentOf(132, 2)) {
      // The 43 bytes are 6 of header, 32 of name, 1 of type at 38 and 4 of group from 39, lowest
      // byte first: group 3 arrives as 3, 0, 0, 0.
      EXPECT_EQ(43u, c.size());
      EXPECT_EQ(std::string(kGm), std::string(reinterpret_cast<const char*>(&c[6])));
      EXPECT_EQ(3u, c[39] | c[40] << 8 | c[41] << 16 | static_cast<unsigned>(c[42]) << 24) << "the group";
      types.push_back(c[38]);
    }
    // Drops frames of every kind, not just the requests, so the next call sees only what was sent
    // after this one.
    sender.Clear();
    return types;
  }
  bool Enabled(int id) { return ::IsWindowEnabled(kestro::testing::Item(Panel(), id)) != FALSE; }
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    CFileLog* log = GetProcessLog();
    if (log == nullptr) return lines;
    // The path is taken while the log is still open, and the log is closed before its file is
    // read.
    const std::string path = m_dir + "\\" + log->GetPath();
    CloseProcessLog();
    const std::string text = ReadFile(path);
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t nl = text.find('\n', pos);
      lines.push_back(text.substr(pos, nl - pos));
      // A last line without a newline still counts and ends the loop; a newline at the very end
      // adds no empty line.
      pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
  }

  RecordingSender sender;
  kestro::testing::DispatchThread dispatch;
  CQuorvelDlg* panel = nullptr;  // owned until EndForGood
  std::string m_dir;
  char m_old[MAX_PATH] = {0};
};

TEST_F(PanelTest, InitialisationLogsOnToTheQueue) {
  Open();
  EXPECT_EQ(std::string("GM在线答疑控制面板  ") + kGm, panel->GetWindowText());
  const std::vector<Bytes> logon = SentOf(132, 6);
  ASSERT_EQ(1u, logon.size());
  // 39 bytes are the 6 of header, the 32 of name and the flag at 38.
  EXPECT_EQ(39u, logon[0].size());
  EXPECT_EQ(std::string(kGm), std::string(reinterpret_cast<const char*>(&logon[0][6])));
  EXPECT_EQ(1, logon[0][38]) << "loginFlag";
  const std::vector<Bytes> hello = SentOf(133, 1);
  ASSERT_EQ(1u, hello.size());
  EXPECT_EQ(43u, hello[0].size()) << "no data";
  EXPECT_EQ(22, hello[0][6]);
  EXPECT_EQ("正在更新时间,稍等...", GetText(Panel(), IDC_SERVER_TIME));
  bool initLogged = false;
  for (const std::string& line : LogLines()) initLogged = initLogged || line == "主界面初始化成功!";
  EXPECT_TRUE(initLogged);
}

TEST_F(PanelTest, RightsEnableTheButtonsAndWriteTheStateLine) {
  // The order of the rows matters. Right 12 alone leaves manual accept as the row before left it:
  // off after the row without rights, on after the row with right 1. The two halves of the state
  // line follow working and autoAccept independently.
  struct Case {
    std::vector<int> rights;
    bool working, autoAccept;
    bool pretreat, manual, settings, statistics, limit;
    const char* state;
  } cases[] = {
      {{}, false, false, false, false, false, false, false, "当前状态:休息  停止自动接入"},
      {{12}, true, false, false, false, false, false, false, "当前状态:工作  停止自动接入"},  // kept off
      {{1}, true, true, false, true, false, false, false, "当前状态:工作  正在自动接入"},
      {{12}, false, true, false, true, false, false, false, "当前状态:休息  正在自动接入"},  // kept on
      {{9, 8, 4, 11}, true, false, true, false, true, true, true, "当前状态:工作  停止自动接入"},
      {{0}, true, false, false, true, false, false, false, "当前状态:工作  停止自动接入"},
  };
  Open();
  CUser& user = GetCurrentUser();
  for (const Case& c : cases) {
    user.ClearRights();
    for (int r : c.rights) user.GrantRight(r);
    user.m_working = c.working;
    user.m_autoAccept = c.autoAccept;
    panel->ApplyRights();
    SCOPED_TRACE(c.state);
    EXPECT_EQ(c.pretreat, Enabled(IDC_PRETREAT));
    EXPECT_EQ(c.manual, Enabled(IDC_MANUAL_ACCEPT));
    EXPECT_EQ(c.settings, Enabled(IDC_CONTROL_SETTINGS));
    EXPECT_EQ(c.statistics, Enabled(IDC_STATISTICS));
    EXPECT_EQ(c.limit, Enabled(IDC_TOTAL_LIMIT));
    EXPECT_EQ(c.state, GetText(Panel(), IDC_STATE_LINE));
  }
  user.m_autoAccept = false;
  panel->ApplyRights();
}

TEST_F(PanelTest, AGmWithAdminAndReplyKeepsManualAcceptAsLaidOut) {
  CUser& user = GetCurrentUser();
  // The fixture's right 12 is cleared and both rights are granted before Open, so the panel's
  // first look at the rights already finds the pair.
  user.ClearRights();
  user.GrantRight(0);
  user.GrantRight(12);
  Open();
  EXPECT_TRUE(Enabled(IDC_MANUAL_ACCEPT));
}

TEST_F(PanelTest, ManualAcceptInRestOrUnderAutomaticAcceptSendsNothing) {
  Open();
  sender.Clear();
  CUser& user = GetCurrentUser();
  user.m_working = false;
  boxes.Expect("你当前为休息状态,无法接单!", IDOK, "");
  Click(Panel(), IDC_MANUAL_ACCEPT);
  // With rest and automatic accept both set, the rest message still comes, so rest is checked
  // first. Only back at work does the same click complain about automatic accept.
  user.m_autoAccept = true;
  panel->ApplyRights();
  boxes.Expect("你当前为休息状态,无法接单!", IDOK, "");
  Click(Panel(), IDC_MANUAL_ACCEPT);
  user.m_working = true;
  boxes.Expect("请先关闭自动接入消息!", IDOK, "");
  Click(Panel(), IDC_MANUAL_ACCEPT);
  EXPECT_TRUE(TakeRequestTypes().empty());
  user.m_autoAccept = false;
  panel->ApplyRights();
}

TEST_F(PanelTest, ManualAndAutomaticAcceptCountOnTheirOwn) {
  Open();
  sender.Clear();
  for (int i = 0; i < 6; ++i) Click(Panel(), IDC_MANUAL_ACCEPT);
  // The type counts up with each request and wraps after 5, so the sixth click sends 1 again.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 1}), TakeRequestTypes());

  CUser& user = GetCurrentUser();
  user.m_autoAccept = true;
  user.m_maxAutoOrders = 2;
  panel->ApplyRights();
  FireTimer(Panel(), CQuorvelDlg::kAutoAcceptTimer);
  FireTimer(Panel(), CQuorvelDlg::kAutoAcceptTimer);
  // Automatic accept starts at 1 although six manual requests went before, so the two counters are
  // separate.
  EXPECT_EQ((std::vector<int>{1, 2}), TakeRequestTypes());

  user.m_working = false;  // rest: silent
  FireTimer(Panel(), CQuorvelDlg::kAutoAcceptTimer);
  user.m_working = true;
  user.m_maxAutoOrders = 0;  // no room
  FireTimer(Panel(), CQuorvelDlg::kAutoAcceptTimer);
  EXPECT_TRUE(TakeRequestTypes().empty());
  user.m_maxAutoOrders = 2;
  FireTimer(Panel(), CQuorvelDlg::kAutoAcceptTimer);
  // The ticks in rest and with no room sent nothing and did not move the counter either: after 1
  // and 2 comes 3.
  EXPECT_EQ((std::vector<int>{3}), TakeRequestTypes());
  user.m_autoAccept = false;
  panel->ApplyRights();
}

TEST_F(PanelTest, QuestionsStandInTheListOnceEach) {
  Open();
  Receive(ReturnQueue(kGm, 11, "玩家甲", 700, "一区", 1));
  Receive(ReturnQueue(kGm, 12, "玩家乙", 701, "二区", 9));
  // The question number is new, but player and account repeat the first entry. It adds no row and
  // leaves one line in the log instead.
  Receive(ReturnQueue(kGm, 13, "玩家甲", 700, "一区", 1));  // already in conversation
  Receive(ReturnQueue("别人", 14, "玩家丙", 702, "三区", 1));  // another GM's
  HWND list = kestro::testing::Item(Panel(), IDC_CHAT_LIST);
  ASSERT_EQ(2, ListView_GetItemCount(list));
  char text[256];
  ListView_GetItemText(list, 0, 0, text, sizeof text);
  EXPECT_EQ(std::string("玩家甲 一区\n") + "充值问题", text);
  ListView_GetItemText(list, 1, 0, text, sizeof text);
  // Type 1 is shown by its name; type 9 is shown as a bare number.
  EXPECT_EQ(std::string("玩家乙 二区\n") + "类型：9", text);
  EXPECT_EQ(RGB(0, 0, 255), ListView_GetTextColor(list));

  POINT first{}, second{};
  RECT firstRect{};
  ASSERT_TRUE(ListView_GetItemPosition(list, 0, &first));
  ASSERT_TRUE(ListView_GetItemPosition(list, 1, &second));
  ListView_GetItemRect(list, 0, &firstRect, LVIR_BOUNDS);
  // Wine reads the first entry's x of 3 back as 0; its top and the
  // spacing are exact.
  EXPECT_EQ(0, first.y);
  EXPECT_EQ(first.x, second.x);
  // Entries are stacked with a gap of 5 pixels: if the first ends at 40, the second starts at 45.
  EXPECT_EQ(firstRect.bottom + 5, second.y);

  int again = 0;
  for (const std::string& line : LogLines())
    if (line.find("再次接入玩家玩家甲问题") != std::string::npos) ++again;
  EXPECT_EQ(1, again);
}

TEST_F(PanelTest, APlayersLineMakesEveryEntryOfThatNameBlink) {
  Open();
  Receive(ReturnQueue(kGm, 11, "阿明", 700, "一区", 1));
  Receive(ReturnQueue(kGm, 12, "阿明明", 701, "二区", 1));
  Receive(ReturnQueue(kGm, 13, "小红", 702, "三区", 1));
  Receive(Private(kGm, "阿明", "在吗"));
  // A line names its player but not the account, and the match is by part of the name: 阿明 is also
  // contained in 阿明明, so 701 blinks too, while 小红 does not.
  EXPECT_TRUE(panel->IsBlinking(700));
  EXPECT_TRUE(panel->IsBlinking(701));
  EXPECT_FALSE(panel->IsBlinking(702));
  HWND list = kestro::testing::Item(Panel(), IDC_CHAT_LIST);
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  std::vector<int> images;
  // Two ticks are compared with each other, so the test does not depend on which half of the blink
  // comes first.
  for (int tick = 0; tick < 2; ++tick) {
    FireTimer(Panel(), CQuorvelDlg::kBlinkTimer);
    item.iItem = 0;
    ListView_GetItem(list, &item);
    images.push_back(item.iImage);
  }
  EXPECT_NE(images[0], images[1]) << "the icon shows and disappears on alternate ticks";
  panel->StopBlink(700);
  EXPECT_FALSE(panel->IsBlinking(700));
  EXPECT_TRUE(panel->IsBlinking(701));
  FireTimer(Panel(), CQuorvelDlg::kBlinkTimer);
  item.iItem = 0;
  ListView_GetItem(list, &item);
  // Once stopped, the entry must rest on image 0, whichever half of the blink it was in.
  EXPECT_EQ(0, item.iImage);
}

TEST_F(PanelTest, TheServerClockFollowsTheQueuesTime) {
  Open();
  const std::time_t hourAgo = std::time(nullptr) - 3600;
  Receive(Envelope(1, kGm, Word(static_cast<std::uint32_t>(hourAgo))));
  FireTimer(Panel(), CQuorvelDlg::kClockTimer);
  const std::string shown = GetText(Panel(), IDC_SERVER_TIME);
  struct tm parts {};
  bool matched = false;
  // Accepts one second before to two seconds after the sent time, since the offset is taken in
  // whole seconds and the test itself may cross a second.
  for (std::time_t t = hourAgo - 1; t <= hourAgo + 2; ++t) {
    localtime_s(&parts, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    matched = matched || shown == text;
  }
  EXPECT_TRUE(matched) << shown;
  EXPECT_NE("正在更新时间,稍等...", GetText(Panel(), IDC_LOCAL_TIME));
}

TEST_F(PanelTest, APanelOpenedAgainRunsTheClocksItsPredecessorHad) {
  SetClockOffset(3600);  // the queue's time reached an earlier panel
  Open();
  // No time command arrives and no timer is fired by hand: the panel has to start its clock from
  // the stored offset and tick by itself within 5 seconds.
  EXPECT_TRUE(ui.PumpUntil([this] { return GetText(Panel(), IDC_SERVER_TIME) != "正在更新时间,稍等..."; }, 5000));
}

TEST_F(PanelTest, CloseHidesAndAForcedLogOffEndsThePanel) {
  Open();
  ::SendMessage(Panel(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(Panel()));
  EXPECT_FALSE(::IsWindowVisible(Panel()));
  // The handle is kept because the panel's own may no longer be usable once the window is
  // destroyed.
  HWND window = Panel();
  int notified = 0;
  // The notifier decides when the log-off goes on: the panel ends only through the function it is
  // handed, which is called at once here.
  SetForcedLogoffNotifier([&notified](std::function<void()> then) {
    ++notified;
    then();
  });
  // The same command that carries the queue's time means a forced log-off when the time is 0.
  Receive(Envelope(1, kGm, Word(0)));
  ASSERT_TRUE(ui.PumpUntil([window] { return !::IsWindow(window); }, 3000)) << "the panel stays";
  EXPECT_EQ(1, notified);
  EXPECT_TRUE(panel->IsQuitting());
  EXPECT_EQ(nullptr, GetPanelWindow());
}

TEST_F(PanelTest, EndingThePanelUnderItsMessageBoxWaitsForTheBox) {
  Open();
  GetCurrentUser().m_working = false;
  HWND window = Panel();
  bool aliveInBox = false;
  CQuorvelDlg* ending = panel;
  // The fixture must not end this panel a second time, so its pointer is cleared before the box
  // ends it.
  panel = nullptr;  // ended in the box
  const MessageBoxHook previous = SetMessageBoxHook([&](HWND, LPCTSTR, LPCTSTR, UINT) {
    ending->EndForGood();  // what CloseMainPanel does when the main window closes
    // Pumping inside the box gives a destruction that was queued too early the chance to happen,
    // which the next check would notice.
    ui.PumpPending();
    aliveInBox = ::IsWindow(window) && !::IsWindowVisible(window);
    return IDOK;
  });
  ::SendMessage(window, WM_COMMAND, MAKEWPARAM(IDC_MANUAL_ACCEPT, BN_CLICKED),
                reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_MANUAL_ACCEPT)));
  SetMessageBoxHook(previous);
  EXPECT_TRUE(aliveInBox) << "the panel went under its own box";
  EXPECT_FALSE(::IsWindow(window)) << "the panel stays after the box";
}

TEST_F(PanelTest, DraggingKeepsTheMinimumSize) {
  Open();
  // The proposed rectangle is only 20 by 50. The panel corrects it in place, so the result is read
  // from the same variable.
  RECT r{100, 100, 120, 150};
  ::SendMessage(Panel(), WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(CQuorvelDlg::kMinWidth, r.right - r.left);
  EXPECT_EQ(CQuorvelDlg::kMinHeight, r.bottom - r.top);
}

// The chat window of a player in the panel's messages.
CChatDlg* ChatWindow(const char* player) {
  // Finds the window by the player's name as its title. The cast is unchecked, so the name must be
  // that of a chat window; callers test for null.
  return static_cast<CChatDlg*>(CWnd::FromHandlePermanent(kestro::testing::FindOwnWindow(player)));
}
std::string History(CChatDlg* chat) {
  // The range 0 to -1 takes in the whole text.
  return GetPicConvert().RichEditToText(kestro::testing::Item(chat->m_hWnd, IDC_CHAT_HISTORY), 0, -1);
}

TEST_F(PanelTest, ChatWindowsOpenTiledTakeTheirLinesAndCloseUpTheList) {
  CUser& user = GetCurrentUser();
  user.m_autoAccept = true;
  user.m_maxAutoOrders = 2;
  Open();
  Receive(ReturnQueue(kGm, 1, "甲", 501));
  Receive(ReturnQueue(kGm, 2, "甲乙", 502));
  CChatDlg* first = ChatWindow("甲");
  CChatDlg* second = ChatWindow("甲乙");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  RECT r1{}, r2{};
  first->GetWindowRect(&r1);
  second->GetWindowRect(&r2);
  EXPECT_EQ(r1.right - r1.left, r2.left - r1.left);  // side by side, centred
  // On a screen 1000 wide with windows of 300, the first would stand at (1000 - 600) / 2 = 200 and
  // the second at 500.
  EXPECT_EQ((theApp.m_screen.right - 2 * (r1.right - r1.left)) / 2, r1.left);

  // Lines go to the first window of exactly that name.
  Receive(Private(kGm, "甲乙", "在吗"));
  EXPECT_NE(History(second).find("在吗"), std::string::npos);
  EXPECT_EQ(History(first).find("在吗"), std::string::npos);
  // The account is appended once.
  Bytes account = RequestId(kGm);
  // Writes the player's name into its 32-byte field at offset 10, so that the account finds the
  // first window.
  PutText(account, 10, 32, "甲");
  Receive(account);
  Receive(account);
  EXPECT_EQ(first->GetDlgItemText(IDC_CHAT_PLAYER), "甲 服务器:没配置 国家:  数字帐号:501 帐号:acc01");

  // Automatic accept stops at two tiled windows.
  sender.Clear();
  FireTimer(Panel(), CQuorvelDlg::kAutoAcceptTimer);
  EXPECT_TRUE(TakeRequestTypes().empty());

  // The player left: "玩家退出!", and the close button closes without commands.
  Receive(GoodBye(kGm, 1, "甲"));
  EXPECT_NE(History(first).find("玩家退出!"), std::string::npos);
  HWND firstWindow = first->m_hWnd;
  sender.Clear();
  Click(firstWindow, IDC_CHAT_END);
  ui.PumpPending();
  EXPECT_FALSE(::IsWindow(firstWindow));
  EXPECT_TRUE(sender.Frames().empty());
  HWND list = kestro::testing::Item(Panel(), IDC_CHAT_LIST);
  ASSERT_EQ(1, ListView_GetItemCount(list));
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  ASSERT_TRUE(ListView_GetItem(list, &item));
  // The row that is left moved up to index 0 and still carries its own account number.
  EXPECT_EQ(502, item.lParam);

  // One tiled window left: the next tick asks again.
  FireTimer(Panel(), CQuorvelDlg::kAutoAcceptTimer);
  EXPECT_EQ(1u, TakeRequestTypes().size());
}

// A chat window whose work log cannot be opened says so only after the
// dispatch thread's message returned: no network thread waits on the box.
TEST_F(PanelTest, AChatWhoseWorkLogCannotBeOpenedShowsItsBoxAfterTheDispatchReturned) {
  Open();
  // A folder of its own, where a file stands in the work-log folder's place.
  const std::string here = m_dir + "\\blocked";
  ASSERT_TRUE(::CreateDirectoryA(here.c_str(), nullptr));
  ASSERT_TRUE(::SetCurrentDirectoryA(here.c_str()));
  // A plain file takes the name of the folder the plug-in wants to create, so opening the work log
  // must fail.
  HANDLE blocker = ::CreateFileA("worklog", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(blocker, INVALID_HANDLE_VALUE);
  if (blocker != INVALID_HANDLE_VALUE) ::CloseHandle(blocker);
  // Set on the dispatch thread and read on this one inside the hook, hence atomic.
  std::atomic<bool> returned{false};
  std::vector<std::string> shown;
  bool returnedWhileShown = false;
  const MessageBoxHook previous = SetMessageBoxHook([&](HWND, LPCTSTR text, LPCTSTR, UINT) {
    shown.push_back(text);
    // The GM has not answered yet: the box stays until the dispatch thread's
    // message returned, or 5 s.
    returnedWhileShown = ui.PumpUntil([&] { return returned.load(); }, 5000);
    return IDOK;
  });
  const Bytes question = ReturnQueue(kGm, 21, "玩家丁", 801);
  // The 15 seconds exceed the hook's 5, so even a box shown too early lets the call return and the
  // checks below report it.
  const bool dispatched = dispatch.RunAndPump(ui, [&] {
    DispatchNetCommand(reinterpret_cast<const Cmd::t_NullCmd*>(question.data()), question.size());
    returned = true;
  }, 15000);
  ui.PumpUntil([&] { return !shown.empty(); }, 3000);
  SetMessageBoxHook(previous);
  // The cleanup comes before the ASSERT lines, which would leave the test early. The file is
  // deleted by its relative name first, and the folder can go only when it is no longer the
  // current one.
  EXPECT_TRUE(::DeleteFileA("worklog"));
  EXPECT_TRUE(::SetCurrentDirectoryA(m_dir.c_str()));
  EXPECT_TRUE(::RemoveDirectoryA(here.c_str()));
  ASSERT_TRUE(dispatched);
  ASSERT_EQ(shown.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the text and leaves the file name open.
  EXPECT_EQ(shown[0].rfind("无法创建聊天日志文件worklog\\", 0), 0u) << shown[0];
  EXPECT_TRUE(returnedWhileShown) << "the box showed inside the dispatch thread's message";
  EXPECT_NE(ChatWindow("玩家丁"), nullptr) << "the window works on without its log";
}

}  // namespace
