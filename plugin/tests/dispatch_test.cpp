// The host's texts, the frames the plug-in sends and the routing of the
// commands the host hands over, with a recording sender and a recording
// panel window; the dispatch runs on a second thread as the host's does.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "FileLog.h"
#include "HostTexts.h"
#include "NetDispatch.h"
#include "PanelMessages.h"
#include "PluginState.h"
#include "PluginTestSupport.h"
#include "QuorvelApp.h"
#include "User.h"
#include "atlwtl/messagebox.h"

using namespace quorveltest;

namespace {

// Commands are built as raw bytes, dispatched from a second thread, and checked by what comes out:
// frames in the recording sender, messages in the recording panel, texts in the box list and lines
// in the log file. The plug-in state is global, so the fixture resets it before and after a test
// and binds its own sender, panel and box hook. The log goes to the working directory, hence the
// move to a temporary folder. The tests share one byte layout: a six-byte header, then fields at
// fixed offsets.
class Plugin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(theApp.EnsureStarted());
    char tmp[MAX_PATH];
    ASSERT_GT(::GetTempPathA(MAX_PATH, tmp), 0u);
    // The process id keeps test processes that run at the same time out of one another's logs. The
    // folder may already exist from an earlier test of this process, so its creation is not
    // checked; entering it is.
    m_dir = std::string(tmp) + "quorvel_dispatch_" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(m_dir.c_str(), nullptr);
    ::GetCurrentDirectoryA(MAX_PATH, m_old);
    ASSERT_TRUE(::SetCurrentDirectoryA(m_dir.c_str()));
    // A log opened before the change of directory would still write to the old folder, so it is
    // closed after the move.
    CloseProcessLog();
    ResetPluginState();
    GetCurrentUser() = CUser();
    SetNetSender(&m_sender);
    SetPanelWindow(m_panel.Handle());
    // The hook captures this fixture, so TearDown has to put the old hook back before the fixture
    // is destroyed. Answering IDOK at once keeps a box from blocking the test run.
    m_oldHook = SetMessageBoxHook([this](HWND, LPCTSTR text, LPCTSTR, UINT) {
      m_boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHook(m_oldHook);
    ResetPluginState();
    CloseProcessLog();
    ::SetCurrentDirectoryA(m_old);
  }

  // Hands the command over on the "dispatch thread".
  void Dispatch(const Bytes& command) { Dispatch(command, command.size()); }
  // A length apart from the buffer's size lets a test announce a truncated command while the
  // memory behind it stays valid, such as 329 bytes of a 330-byte command.
  void Dispatch(const Bytes& command, std::size_t length) {
    RunOnOtherThread([&] {
      DispatchNetCommand(reinterpret_cast<const Cmd::t_NullCmd*>(command.data()), length);
    });
  }
  // The log's text lines without the time-stamp lines, and forgets them.
  std::vector<std::string> TakeLogLines() {
    // The file alternates a stamp line and a text line, starting with a stamp, so the flag flips
    // once a line: "stamp, a, stamp, b" gives a and b. A logged text with a line break inside
    // would shift this alternation and mix stamps into the result. With no log open the result is
    // empty, which is how a test sees that nothing was logged.
    std::vector<std::string> lines;
    CFileLog* log = GetProcessLog();
    if (log == nullptr) return lines;
    // The path is relative to the test folder and is taken before the close, because the log
    // object is not used after it.
    const std::string path = m_dir + "\\" + log->GetPath();
    CloseProcessLog();  // the log writes without flushing
    const std::string text = ReadFile(path);
    std::size_t pos = 0;
    bool stamp = true;
    while (pos < text.size()) {
      const std::size_t nl = text.find('\n', pos);
      if (!stamp) lines.push_back(text.substr(pos, nl - pos));
      stamp = !stamp;
      // A last line without a line break ends the scan here; substr has already clamped its length
      // to the end of the text.
      pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
  }

  RecordingSender m_sender;
  RecordingPanel m_panel;
  std::vector<std::string> m_boxes;
  MessageBoxHook m_oldHook;
  std::string m_dir;
  char m_old[MAX_PATH] = {0};
};

// Commands of the table, addressed to `gm`.
Bytes Return100(const std::string& gm, std::uint8_t count, std::size_t objects) {
  // The announced count and the real number of 337-byte objects are separate so that a test can
  // make them disagree: count 3 with 2 objects is 39 + 2 * 337 = 713 bytes, where three objects
  // would need 1050.
  Bytes b = Command(132, 9, 39 + objects * 337);
  PutText(b, 6, 32, gm);
  b[38] = count;
  for (std::size_t i = 0; i < objects; ++i) PutU32(b, 39 + i * 337 + 4, static_cast<std::uint32_t>(100 + i));
  return b;
}
Bytes RequestType(const std::string& gm, std::uint32_t accid, std::uint16_t type) {
  // The name field takes bytes 6 to 37, the account id 38 to 41 and the type 42 to 43, which makes
  // 44 bytes.
  Bytes b = Command(132, 21, 44);
  PutText(b, 6, 32, gm);
  PutU32(b, 38, accid);
  PutU16(b, 42, type);
  return b;
}
Bytes Reply23(std::uint32_t rows) {
  // The row count sits in the last four bytes before the rows, so the rows start at 46; two rows
  // make 808 bytes.
  Bytes b = Command(132, 23, 46 + rows * 381);
  PutU32(b, 6, 7);
  PutU32(b, 42, rows);
  return b;
}
Bytes Reply25(std::uint32_t rows) {
  Bytes b = Command(132, 25, 50 + rows * 329);
  PutU32(b, 6, 8);
  PutU32(b, 46, rows);
  return b;
}

// Expects a message that carries the whole command as its data, byte for byte.
PanelMessageRecord Sent(UINT msg, const Bytes& command, WPARAM w = 0) { return PanelMessageRecord{msg, w, command}; }
// Expects a message without data, where the WPARAM alone carries the value, such as the number of
// a taken question.
PanelMessageRecord Note(UINT msg, WPARAM w = 0) { return PanelMessageRecord{msg, w, Bytes()}; }

}  // namespace

TEST_F(Plugin, UserInfoFillsTheRecordAndTheName) {
  struct Case {
    const char* text;
    int group, working, autoAccept, maxOrders, id;
    std::string name;
  } cases[] = {
      {"3 1 0 4 1001\tcs_lisa\t客服一组", 3, 1, 0, 4, 1001, "cs_lisa"},
      {"  -2\t0 1 9 7 \t 客服\t组", -2, 0, 1, 9, 7, "客服"},
      {"5 1", 5, 1, 0, 0, 0, ""},             // missing fields count as 0 and empty
      {"1 2 x 4 5\tname\tg", 1, 1, 0, 0, 0, ""},  // scanning stops at the first non-number
      {"", 0, 0, 0, 0, 0, ""},
  };
  // The user is not reset between the cases, so the later ones also prove that missing fields
  // overwrite old values: "5 1" must clear the name left by the case before it. After the x in the
  // fourth case scanning does not resume, so 4, 5 and the name are lost too. Its working value 2
  // counts as true.
  for (const Case& c : cases) {
    ApplyUserInfo(c.text);
    const CUser& u = GetCurrentUser();
    EXPECT_EQ(u.m_groupId, c.group) << c.text;
    EXPECT_EQ(u.m_working, c.working != 0) << c.text;
    EXPECT_EQ(u.m_autoAccept, c.autoAccept != 0) << c.text;
    EXPECT_EQ(u.m_maxAutoOrders, c.maxOrders) << c.text;
    EXPECT_EQ(u.m_id, c.id) << c.text;
    EXPECT_EQ(u.m_name, c.name) << c.text;
    EXPECT_EQ(GetGmName(), c.name) << c.text;
  }
  // A name of 300 bytes is kept as its first 255 bytes; the group name
  // after it is not taken for the rest of the word.
  ApplyUserInfo(("1 1 1 1 1\t" + std::string(300, 'n') + "\tgroup").c_str());
  EXPECT_EQ(GetGmName(), std::string(255, 'n'));
}

TEST_F(Plugin, RightsAndServerMap) {
  CUser& u = GetCurrentUser();
  ASSERT_TRUE(ApplyRightAndServerMap(
      "<root><right>管理员权限|AO_opStatistic|未知权限|</right>"
      "<ServerMap><Server id=\"5\">一区</Server><Server id=\" -7\">二区</Server><Server id=\"5\">重复</Server>"
      "<Other id=\"9\">x</Other><Server>无编号</Server></ServerMap></root>"));
  // The unknown right between the bars is skipped without failing the call; the two known ones
  // give bits 0 and 8, together 257.
  EXPECT_EQ(u.m_priviledge.Bits(), (1u << 0) | (1u << 8));
  // The first of two equal ids wins, a blank before the number is accepted, a missing id counts as
  // 0, and elements other than Server are left out.
  const std::map<int, std::string> want = {{5, "一区"}, {-7, "二区"}, {0, "无编号"}};
  EXPECT_EQ(GetServerMap(), want);

  // Only the reply right, no server map: bit 12 only, the map unchanged.
  ASSERT_TRUE(ApplyRightAndServerMap("<root><RIGHT>AO_opReply|</RIGHT></root>"));
  // The new right text replaces the bits instead of adding to them, so 0 and 8 are gone. The
  // upper-case element also shows that names are matched without regard to case.
  EXPECT_EQ(u.m_priviledge.Bits(), 1u << 12);
  EXPECT_EQ(GetServerMap(), want);

  // No right element: the privileges stay; a new map replaces the old one.
  ASSERT_TRUE(ApplyRightAndServerMap("<root><servermap><server id=\"1\">甲</server></servermap></root>"));
  EXPECT_EQ(u.m_priviledge.Bits(), 1u << 12);
  EXPECT_EQ(GetServerMap(), (std::map<int, std::string>{{1, "甲"}}));

  // Not well-formed: nothing changes.
  EXPECT_FALSE(ApplyRightAndServerMap("<root><right>管理员权限|</right>"));
  // The right element itself is complete and would have set bit 0; the missing end of the root
  // must keep it from being applied.
  EXPECT_EQ(u.m_priviledge.Bits(), 1u << 12);
  // An empty right text clears every bit.
  ASSERT_TRUE(ApplyRightAndServerMap("<root><right/></root>"));
  EXPECT_EQ(u.m_priviledge.Bits(), 0u);
}

TEST_F(Plugin, FramesAreLengthAndCommandAndGoToTheLatestSender) {
  Dispatch(Command(0, 1, 6));
  Bytes answer = Command(0, 0, 6);
  // Command 0/1 is answered with 0/0, sent to whichever sender is bound at that moment.
  EXPECT_EQ(m_sender.Frames(), std::vector<Bytes>{Frame(answer)});

  RecordingSender other;
  SetNetSender(&other);
  const Bytes cmd = Private("cs", "player", "您好");
  SendFrame(cmd.data(), cmd.size());
  EXPECT_EQ(other.Frames(), std::vector<Bytes>{Frame(cmd)});
  EXPECT_EQ(m_sender.Frames().size(), 1u);

  // Unbinding also keeps the plug-in from holding a pointer to the local sender once this test
  // returns.
  SetNetSender(nullptr);
  SendFrame(cmd.data(), cmd.size());  // dropped without a message
  Dispatch(Command(0, 0, 6));
  EXPECT_EQ(other.Frames().size(), 1u);
  EXPECT_TRUE(m_boxes.empty());
}

// A send that stalls (a relay that stops reading) until released, bounded.
class StallingSender : public CNetSendInterface {
 public:
  // Both events are manual-reset. Once released, the sender stays released, so later sends through
  // the same object fail at once instead of stalling again.
  StallingSender() : m_entered(::CreateEvent(nullptr, TRUE, FALSE, nullptr)), m_release(::CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~StallingSender() {
    ::CloseHandle(m_entered);
    ::CloseHandle(m_release);
  }
  // Signals that the send has begun, then blocks. The five-second bound lets a test that never
  // releases it end with a failure instead of hanging.
  int Send(const char*, int) override {
    ::SetEvent(m_entered);
    ::WaitForSingleObject(m_release, 5000);
    m_done = true;
    return 0;  // failed, as the host's sender reports a dropped connection
  }
  HANDLE m_entered, m_release;
  // Atomic because the sending thread writes it while the test thread reads it.
  std::atomic<bool> m_done{false};
};

TEST_F(Plugin, AStalledSendHoldsNoLockAndAFailedSendIsToldOnThisThreadOnce) {
  StallingSender stalled;
  SetNetSender(&stalled);
  const Bytes cmd = Private("cs", "player", "您好");
  std::thread sending([&] { EXPECT_FALSE(SendFrame(cmd.data(), cmd.size())); });
  // Without this wait the sender could be replaced before the first thread had picked it up, and
  // the send would then never stall.
  ASSERT_EQ(::WaitForSingleObject(stalled.m_entered, 5000), WAIT_OBJECT_0);
  // Another thread replaces the sender and sends while the first send stalls.
  SetNetSender(&m_sender);
  EXPECT_TRUE(SendFrame(cmd.data(), cmd.size()));
  // If SendFrame held a lock during Send, the second call would have to sit out the stall, and the
  // flag would be true by now.
  EXPECT_FALSE(stalled.m_done) << "the second send waited for the stalled one";
  ::SetEvent(stalled.m_release);
  // The failed send must be over before the log, the boxes and the frames are judged, and the
  // thread must be joined before its object is destroyed.
  sending.join();
  EXPECT_EQ(m_sender.Frames(), std::vector<Bytes>{Frame(cmd)});

  // Failures are told by one box on the user-interface thread, not on the
  // sending one; the next failure after it is told again.
  EXPECT_TRUE(m_boxes.empty());
  SetNetSender(&stalled);
  // This second failure comes while the box for the first is still waiting, since no messages have
  // been pumped since then.
  EXPECT_FALSE(SendFrame(cmd.data(), cmd.size()));
  Pump();
  EXPECT_EQ(m_boxes, std::vector<std::string>{CQuorvelApp::kSendFailedText}) << "two failures, one box queued";
  m_boxes.clear();
  EXPECT_FALSE(SendFrame(cmd.data(), cmd.size()));
  Pump();
  EXPECT_EQ(m_boxes, std::vector<std::string>{CQuorvelApp::kSendFailedText});
  const std::vector<std::string> log = TakeLogLines();
  // Failures are logged one by one even when they share a box: three failed sends give three lines
  // but two boxes.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "发送指令失败:132/7");
}

TEST_F(Plugin, DispatchTable) {
  ApplyUserInfo("1 1 0 3 1001\tli\tgroup");
  // One name begins with the other, so a comparison over the length of the shorter name would
  // wrongly accept lisa's commands.
  const std::string me = "li", other = "lisa";
  struct Case {
    const char* what;
    Bytes command;
    std::size_t length;  // 0: the command's size
    std::vector<PanelMessageRecord> messages;
    std::vector<std::string> log;
  };
  const Bytes open = ReturnQueue(me, 31, "玩家甲");
  const Bytes openOther = ReturnQueue(other, 32, "玩家乙");
  const Bytes line = Private(me, "玩家甲", "你好");
  const Bytes bye = GoodBye(other, 31, "玩家甲");
  const Bytes list = Return100(me, 2, 2);
  const Bytes vip = RequestType(me, 777, 0x0005);
  const Bytes account = RequestId(me);
  const Bytes r23 = Reply23(2), r25 = Reply25(1);
  // A row lists the exact messages in order and the exact log lines, so an empty list asserts
  // silence. Some commands reach the panel whatever name they carry: 132/5, and the taken note of
  // 132/3, while the chat itself opens for the named GM alone. For 132/21 the types 5 (binary 101)
  // and 3 (binary 011) are both logged, but the first alone is passed on. Too short a command is
  // logged with its length and the least length needed, then dropped.
  const std::vector<Case> cases = {
      {"128/13 for me", account, 0, {Sent(WM_PLAYER_ACCOUNT, account)}, {"返回玩家数字帐号:4242 帐号:acc01 角色名:角色"}},
      {"128/13 for another", RequestId(other), 0, {}, {}},
      {"128/other", Command(128, 1, 400), 0, {}, {}},
      {"132/3 for me: open, then taken", open, 0, {Sent(WM_OPEN_CHAT, open), Note(WM_QUESTION_TAKEN, 31)},
       {"返回排队信息玩家甲"}},
      {"132/3 for lisa: only taken", openOther, 0, {Note(WM_QUESTION_TAKEN, 32)}, {}},
      {"132/3 of the shared 375 bytes is short", ReturnQueue(me, 33, "x"), 375, {},
       {"丢弃不完整的指令132/3:长度375,至少379"}},
      {"132/5 for every GM", bye, 0, {Sent(WM_PLAYER_LEFT, bye)}, {"返回玩家退出信息玩家甲"}},
      {"132/7 for me", line, 0, {Sent(WM_PLAYER_TEXT, line)}, {"返回玩家对话内容玩家甲:你好"}},
      {"132/7 for lisa", Private(other, "p", "x"), 0, {}, {}},
      {"132/7 one byte short", line, 329, {}, {"丢弃不完整的指令132/7:长度329,至少330"}},
      {"132/9 with two", list, 0, {Sent(WM_QUESTION_LIST, list)}, {"预处理,获取问题列表成功:2"}},
      {"132/9 with none", Return100(me, 0, 0), 0, {}, {"预处理,获取问题列表成功:0"}},
      {"132/9 counting more than its bytes", Return100(me, 3, 2), 0, {},
       {"丢弃不完整的指令132/9:3项超出长度713"}},
      {"132/21 vip", vip, 0, {Sent(WM_VIP_PLAYER, vip)},
       {"返回vip用户:accid 777 vip类型00000000000000000000000000000101"}},
      {"132/21 not vip", RequestType(me, 778, 0x0003), 0, {},
       {"返回vip用户:accid 778 vip类型00000000000000000000000000000011"}},
      {"132/23", r23, 0, {Sent(WM_QUEST_QUEUE_REPLY, r23)}, {}},
      {"132/25", r25, 0, {Sent(WM_QUEST_CHAT_REPLY, r25)}, {}},
      {"132/other", Command(132, 13, 40), 0, {}, {}},
      {"133/2 state changed", Envelope(2, "", {}), 0, {Note(WM_STATE_CHANGED)}, {"被通知修改当前状态"}},
      {"133/2 other sub-kind", Envelope(9, me, Word(1)), 0, {}, {}},
      {"133/1", Command(133, 1, 43), 0, {}, {}},
      {"cmd 1", Command(1, 1, 100), 0, {}, {}},
      {"cmd 129", Command(129, 102, 1067), 0, {}, {}},
      {"header only", Command(132, 7, 6), 0, {}, {"丢弃不完整的指令132/7:长度6,至少330"}},
  };
  for (const Case& c : cases) {
    // A row's length of 0 stands for the full command, so a row cannot test a length of zero.
    Dispatch(c.command, c.length ? c.length : c.command.size());
    // Taking the messages and the log lines also empties them, so a row is not judged by what the
    // one before it left.
    EXPECT_EQ(m_panel.Take(), c.messages) << c.what;
    EXPECT_EQ(TakeLogLines(), c.log) << c.what;
  }
  EXPECT_TRUE(m_sender.Frames().empty());
  EXPECT_TRUE(m_boxes.empty());

  // The total order limit keeps the last announced value.
  Dispatch(Envelope(23, "", Word(40)));
  Dispatch(Envelope(23, "", Word(25)));
  // The later value wins even though it is smaller. Two bytes cannot hold the four-byte value, so
  // the short command below leaves 25 in place.
  EXPECT_EQ(GetTotalOrderLimit(), 25);
  Dispatch(Envelope(23, "", {1, 2}));  // too little data
  EXPECT_EQ(GetTotalOrderLimit(), 25);
  EXPECT_TRUE(m_panel.Take().empty());
}

// The field has 32 bytes with room for 31 and a terminating zero, so a longer GM name has to be
// cut the same way before comparing: 40 letters match a field of 31. In the last case the 31st
// byte is the first half of a double-byte character that ends with the x. Cutting between the
// halves would split it, so 30 bytes remain. An empty GM name matches nothing, not even an empty
// field.
TEST_F(Plugin, NameFieldMustEqualTheNameAsCutToTheField) {
  struct Case {
    std::string gm, field;
    bool match;
  } cases[] = {
      {"li", "li", true},
      {"li", "lisa", false},
      {"lisa", "li", false},
      {"", "", false},
      {"", "li", false},
      {std::string(40, 'g'), std::string(31, 'g'), true},
      {std::string(31, '\xB0') + "x", std::string(30, '\xB0'), true},
  };
  for (const Case& c : cases) {
    char field[32] = {0};
    // The field starts zeroed and the table's texts are at most 31 bytes, so a terminator remains.
    std::memcpy(field, c.field.data(), c.field.size() < 32 ? c.field.size() : 32);
    EXPECT_EQ(IsForThisGm(field, c.gm), c.match) << c.gm << " / " << c.field;
  }
  // Before the first user info every name-checked command is dropped.
  Dispatch(Private("", "p", "x"));
  Dispatch(Private("li", "p", "x"));
  EXPECT_TRUE(m_panel.Take().empty());
}

TEST_F(Plugin, QueueTimeSetsTheOffsetOnceAndLaterZeroIsIgnored) {
  ApplyUserInfo("1 1 0 3 1001\tcs1\tgroup");
  // A server clock 100 seconds behind gives an offset of local minus server time, 100; the upper
  // bound of 102 allows for seconds that pass before the dispatch.
  const std::uint32_t serverTime = static_cast<std::uint32_t>(std::time(nullptr)) - 100;
  Dispatch(Envelope(1, "cs2", Word(serverTime)));  // another GM's answer
  EXPECT_EQ(GetClockOffset(), kNoClockOffset);
  Dispatch(Envelope(1, "cs1", Word(serverTime)));
  const int offset = GetClockOffset();
  EXPECT_GE(offset, 100);
  EXPECT_LE(offset, 102);
  // Once the offset is set, neither another time nor a zero changes it. The order matters: a zero
  // that arrives while no offset is set means a forced log-off instead.
  Dispatch(Envelope(1, "cs1", Word(serverTime - 1000)));
  Dispatch(Envelope(1, "cs1", Word(0)));
  Dispatch(Envelope(1, "cs1", {0, 0}));  // too little data
  EXPECT_EQ(GetClockOffset(), offset);
  EXPECT_EQ(m_panel.Take(), std::vector<PanelMessageRecord>{Note(WM_SERVER_TIME)});
  const std::vector<std::string> log = TakeLogLines();
  // The accepted time and the truncated command leave a line; the other GM's answer, the later
  // time and the later zero leave none.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "接收到排队服务器的时间" + std::to_string(serverTime));
  EXPECT_EQ(log[1], "丢弃不完整的指令133/2:子类1数据2字节");
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Plugin, ForcedLogOffShowsTheBoxOnTheUserInterfaceThreadThenPosts) {
  ApplyUserInfo("1 1 0 3 1001\tcs1\tgroup");
  DWORD boxThread = 0;
  // Replaces the fixture's hook to record the thread as well. The returned hook can be dropped
  // because TearDown restores the one saved in SetUp.
  SetMessageBoxHook([&](HWND, LPCTSTR text, LPCTSTR, UINT) {
    boxThread = ::GetCurrentThreadId();
    m_boxes.push_back(text);
    return IDOK;
  });
  // With no offset set yet, a zero time is the log-off notice.
  Dispatch(Envelope(1, "cs1", Word(0)));
  EXPECT_EQ(m_boxes, std::vector<std::string>{"已经有相同GM登陆了,你被迫下线"});
  EXPECT_EQ(boxThread, ::GetCurrentThreadId());
  EXPECT_EQ(m_panel.Take(), std::vector<PanelMessageRecord>{Note(WM_FORCED_LOGOFF)});
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"已经有相同GM:cs1登陆了,你被迫下线"});
  EXPECT_EQ(GetClockOffset(), kNoClockOffset);
}

TEST_F(Plugin, ForcedLogOffBoxHoldsNoDispatchThreadAndThePanelHearsAfterIt) {
  ApplyUserInfo("1 1 0 3 1001\tcs1\tgroup");
  // Set on the dispatch thread and polled from inside the box, hence atomic.
  std::atomic<bool> dispatchReturned{false};
  bool returnedBeforeDismissed = false;
  std::vector<PanelMessageRecord> seenInBox;
  SetMessageBoxHook([&](HWND, LPCTSTR text, LPCTSTR, UINT) {
    // The dispatch thread goes on while the box is open (generous bound).
    const DWORD until = ::GetTickCount() + 5000;
    while (!dispatchReturned && ::GetTickCount() < until) ::Sleep(5);
    // If the dispatch waited for the box, the flag could not be set while this hook runs; the loop
    // would time out and false would be stored here.
    returnedBeforeDismissed = dispatchReturned;
    // Delivers what is already queued for the panel, so a log-off message posted too early is
    // caught while the box still counts as open.
    Pump();
    seenInBox = m_panel.Take();
    m_boxes.push_back(text);
    return IDOK;
  });
  const Bytes offline = Envelope(1, "cs1", Word(0));
  // Dispatch() cannot be used here, because the flag has to be set on the other thread right after
  // the command returns.
  RunOnOtherThread([&] {
    DispatchNetCommand(reinterpret_cast<const Cmd::t_NullCmd*>(offline.data()), offline.size());
    dispatchReturned = true;
  });
  Pump();
  EXPECT_TRUE(returnedBeforeDismissed) << "the dispatch thread waited for the box";
  EXPECT_TRUE(seenInBox.empty()) << "the panel heard of the log-off before the box was dismissed";
  EXPECT_EQ(m_boxes, std::vector<std::string>{"已经有相同GM登陆了,你被迫下线"});
  EXPECT_EQ(m_panel.Take(), std::vector<PanelMessageRecord>{Note(WM_FORCED_LOGOFF)});
}

TEST_F(Plugin, WithoutAPanelTheStateAndTheLogAreStillHandled) {
  SetPanelWindow(nullptr);
  ApplyUserInfo("1 1 0 3 1001\tcs1\tgroup");
  Dispatch(Envelope(23, "", Word(9)));
  Dispatch(Envelope(1, "cs1", Word(static_cast<std::uint32_t>(std::time(nullptr)))));
  Dispatch(GoodBye("cs1", 1, "p"));
  EXPECT_EQ(GetTotalOrderLimit(), 9);
  EXPECT_NE(GetClockOffset(), kNoClockOffset);
  // The time and the player's leaving are logged; the order limit is not.
  EXPECT_EQ(TakeLogLines().size(), 2u);
  // The recording panel still exists but is no longer bound, so nothing may reach it.
  EXPECT_TRUE(m_panel.Take().empty());
}
