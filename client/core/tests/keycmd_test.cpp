// Hot keys and the accelerator table, GM command templates and log replies,
// and the notice id pool.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "FakeGame.h"
#include "GmCmdManager.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "KeyCmdManager.h"
#include "NoticeManager.h"
#include "atlwtl/messagebox.h"
#include "wndkeylistener.h"

namespace {

// Checks hot keys, GM command templates and notice ids by driving their managers and looking at
// what reaches the fake game. A hot key goes through AddKey into the accelerator table, EntryOf
// reads it back, and its command id is handed to ExecuteForChat or ExecuteForReport, which ask
// through a hooked message box before punishing. The notice id tests send requests and dispatch id
// ranges under a clock they control. The accelerator table belongs to the whole process, so keys
// must be removed after each test.
AccelKey EntryOf(int keyCode) {
  // The low byte of a key code is the virtual key, the bits above it the modifiers: 0x274 is key
  // 0x74 with modifiers 2.
  for (const AccelKey& k : AccelTable::Instance().Keys())
    if (k.key == (keyCode & 0xFF) && k.modifiers == (keyCode >> 8)) return k;
  return AccelKey{};
}

class KeyCmdTest : public ::testing::Test {
 protected:
  void SetUp() override { game = &games.Add(7); }
  // Keys left in the shared table would be refused as duplicates in the next test, so they are
  // taken out before the system table is rebuilt.
  void TearDown() override {
    for (const auto& k : game->keys.GetKeys()) game->keys.RemoveKey(k.first);
    game->keys.RebuildAccelerators();
    // Hooks capture locals of the test body by reference and must not outlive it.
    SetMessageBoxHook(nullptr);
  }
  static ChatRecord Punishment(WORD kind, int seconds, const char* reason) {
    ChatRecord r;
    r.punishType = kind;
    r.duration = seconds;
    r.reason = reason;
    return r;
  }

  FakeGames games;
  FakeGame* game = nullptr;
};

TEST_F(KeyCmdTest, AcceleratorFlagsOfKeyCodes) {
  struct Case {
    int keyCode;
    BYTE flags;
  } cases[] = {
      {0x274, FVIRTKEY | FNOINVERT | FCONTROL},  // Ctrl+F5: 11
      {0x075, FVIRTKEY},                         // F6 alone: 1
      {0x176, FVIRTKEY | FNOINVERT | FSHIFT},    // Shift+F7: 7
      {0x477, FVIRTKEY | FNOINVERT | FALT},      // Alt+F8: 19
      {0x741, FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT},  // Ctrl+Shift+Alt+A: 31
  };
  // Command ids keep counting across the process, so expectations start from the current next id,
  // not from a fixed number.
  WORD command = game->keys.GetNextCommandId();
  for (const Case& c : cases) {
    ASSERT_TRUE(game->keys.AddKey(c.keyCode, Punishment(1, 600, "r"))) << c.keyCode;
    AccelKey e = EntryOf(c.keyCode);
    // Modifier bits 1, 2 and 4 are Shift, Ctrl and Alt. For 0x741 all three are set: 1 + 2 + 4 + 8
    // + 16 = 31; without modifiers only FVIRTKEY remains.
    EXPECT_EQ(c.flags, e.flags) << c.keyCode;
    EXPECT_EQ(c.keyCode & 0xFF, e.key);
    EXPECT_EQ(c.keyCode >> 8, e.modifiers);
    EXPECT_EQ(command++, e.command);
  }
  EXPECT_EQ(11, FVIRTKEY | FNOINVERT | FCONTROL);

  // The system table made from them carries the same flags.
  ASSERT_TRUE(game->keys.RebuildAccelerators());
  HACCEL table = AccelTable::Instance().GetHandle();
  // With a null buffer the call returns the number of entries, which sizes the vector for the
  // second call.
  int n = CopyAcceleratorTable(table, nullptr, 0);
  std::vector<ACCEL> entries(static_cast<std::size_t>(n));
  CopyAcceleratorTable(table, entries.data(), n);
  bool found = false;
  for (const ACCEL& a : entries)
    if (a.key == 0x74 && a.fVirt == 11) found = true;
  EXPECT_TRUE(found);
}

TEST_F(KeyCmdTest, DuplicateKeyIsRefused) {
  WORD next = game->keys.GetNextCommandId();
  ASSERT_TRUE(game->keys.AddKey(0x274, Punishment(1, 600, "first")));
  EXPECT_FALSE(game->keys.AddKey(0x274, Punishment(10, 60, "second")));
  // Only the first AddKey used up an id; the refused one left the counter alone.
  EXPECT_EQ(next + 1, game->keys.GetNextCommandId());
  EXPECT_EQ("first", game->keys.GetKeys()[0x274].reason);
  // Another game's manager shares the process's table and its command ids.
  FakeGame& other = games.Add(8);
  EXPECT_FALSE(other.keys.AddKey(0x274, Punishment(1, 1, "x")));
  ASSERT_TRUE(other.keys.AddKey(0x27A, Punishment(1, 1, "x")));
  // The other game's refused attempt took no id either, so its first accepted key gets the one
  // right after this game's.
  EXPECT_EQ(next + 1, EntryOf(0x27A).command);
  EXPECT_TRUE(other.keys.RemoveKey(0x27A));
  EXPECT_TRUE(game->keys.RemoveKey(0x274));
  EXPECT_FALSE(game->keys.RemoveKey(0x274));
  EXPECT_TRUE(game->keys.AddKey(0x274, Punishment(1, 600, "again")));
  EXPECT_EQ(next + 2, EntryOf(0x274).command);  // ids are not reused
}

TEST_F(KeyCmdTest, ExecuteAsksOnceAndPunishes) {
  ASSERT_TRUE(game->keys.AddKey(0x274, Punishment(1, 600, "刷屏")));
  ASSERT_TRUE(game->keys.AddKey(0x275, Punishment(1, 90, "短")));
  WORD command = EntryOf(0x274).command;

  // The question box should belong to the active window, so the thread needs a real one.
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(nullptr, owner);
  ShowWindow(owner, SW_SHOW);
  SetActiveWindow(owner);
  HWND active = GetActiveWindow();
  EXPECT_EQ(owner, active);

  std::vector<std::string> questions;
  std::vector<HWND> owners;
  // Starts true, so the check for false below also proves that the inner call ran.
  bool nested = true;
  ChatRecord line;
  line.userName = "玩家甲";
  line.content = "hello";
  // The hook stands in for the box; its return value is the button pressed.
  SetMessageBoxHook([&](HWND o, LPCTSTR text, LPCTSTR caption, UINT type) {
    owners.push_back(o);
    questions.push_back(text);
    EXPECT_STREQ("", caption);
    // The mask drops icon and default button bits, leaving just the button set.
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), type & MB_TYPEMASK);
    // A second key press while the box is open opens no second box.
    nested = game->keys.ExecuteForChat(command, line);
    return IDYES;
  });
  ASSERT_TRUE(game->keys.ExecuteForChat(command, line));
  ASSERT_EQ(1u, questions.size());
  // 600 seconds are shown as 600 / 60 = 10 minutes.
  EXPECT_EQ("确定要对玩家甲进行禁言 时长:10分钟吗?", questions[0]);
  EXPECT_EQ(active, owners[0]);
  EXPECT_FALSE(nested);
  ASSERT_EQ(1u, game->punished.size());
  // The record sent joins the chat line's content with the key's duration, reason and kind.
  EXPECT_EQ("hello", game->punished[0].content);
  EXPECT_EQ(600, game->punished[0].duration);
  EXPECT_EQ("刷屏", game->punished[0].reason);
  EXPECT_EQ(1, game->punished[0].punishType);

  // 90 seconds show as 1 minute; a report line goes to PunishReport; "no" sends nothing.
  SetMessageBoxHook([&](HWND, LPCTSTR text, LPCTSTR, UINT) {
    questions.push_back(text);
    return IDNO;
  });
  EXPECT_FALSE(game->keys.ExecuteForReport(EntryOf(0x275).command, line));
  EXPECT_EQ("确定要对玩家甲进行禁言 时长:1分钟吗?", questions.back());
  EXPECT_TRUE(game->reportPunished.empty());
  SetMessageBoxHook([&](HWND, LPCTSTR, LPCTSTR, UINT) { return IDYES; });
  EXPECT_TRUE(game->keys.ExecuteForReport(EntryOf(0x275).command, line));
  EXPECT_EQ(1u, game->reportPunished.size());

  // A command without an entry, or an entry without a record, asks nothing.
  std::size_t asked = questions.size();
  EXPECT_FALSE(game->keys.ExecuteForChat(8999, line));
  // Put straight into the table, this entry has a command id but no punishment record in the
  // manager.
  ASSERT_TRUE(AccelTable::Instance().Add(0x276, 7777));
  EXPECT_FALSE(game->keys.ExecuteForChat(7777, line));
  // TearDown removes only keys the manager knows, so this one is removed by hand.
  AccelTable::Instance().Remove(0x276);
  EXPECT_EQ(asked, questions.size());
  DestroyWindow(owner);
}

TEST(GmCmdManager, TemplatesAndLogReplies) {
  std::string dir = MakeTempDir("cmdtemp");
  {
    // The inner scope closes the file before the templates are loaded.
    std::ofstream f((dir + "\\CmdTemp.ini").c_str(), std::ios::binary);
    f << "[TempNum]\r\nNum=2\r\n[TempCmd]\r\nCmd0=//kick name\r\n";
  }
  GmCmdManager m(7);
  m.SetBaseDir(dir);
  m.LoadTemplates();
  // Num decides the list's length: Cmd1 is absent from the file and comes back as an empty
  // template.
  EXPECT_EQ((std::vector<std::string>{"//kick name", ""}), m.GetTemplates());

  GmCmdManager none(7);
  none.SetBaseDir(dir + "\\missing");
  none.LoadTemplates();
  EXPECT_TRUE(none.GetTemplates().empty());

  RecordingClient client(7);
  m.RegisterHandlers(client);
  Cmd::Kestro::t_Log_Kestro log;
  client.Dispatch(MakeCmd(log));  // no handler set: dropped, still handled
  int got = 0;
  m.SetReplyHandler([&](const CmdPtr& cmd) { got += cmd->para == Cmd::Kestro::PARA_LOG_KESTRO; });
  client.Dispatch(MakeCmd(log));
  // A count of 1 shows that the earlier reply was not kept for the handler set later.
  EXPECT_EQ(1, got);
  EXPECT_TRUE(m.OnLogReply(MakeCmd(log)));
}

class NoticeIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = &games.Add(7);
    // The clock reads the fixture's field on each call, so a test moves time by changing now.
    ids.SetClock([this] { return now; });
    ids.RegisterHandlers(game->command);
  }
  // Both ends belong to the block: 5001 to 6000 gives 1000 ids.
  void Reply(DWORD begin, DWORD end) {
    Cmd::KestroEx::t_BroadCastMaxID_Reply_Kestro r;
    r.beginID = begin;
    r.endID = end;
    game->command.Dispatch(MakeCmd(r));
  }
  std::size_t Queries() const {
    return game->command.Of(Cmd::KestroEx::CMD_KESTRO_EX, Cmd::KestroEx::PARA_QUERY_BROADCAST_MAXID_KESTRO).size();
  }

  FakeGames games;
  FakeGame* game = nullptr;
  // Members are built in declaration order, so games has to stand above this one, whose
  // initialiser uses it.
  NoticeManager ids{7, &games.Add(7)};
  DWORD now = 1000;
};

TEST_F(NoticeIdTest, BlocksAndThreshold) {
  // -1 means the pool is empty.
  EXPECT_EQ(-1, ids.AllocNoticeId());
  EXPECT_TRUE(ids.RequestNoticeIds());
  EXPECT_EQ(1u, Queries());
  EXPECT_EQ(6u, game->command.sent[0].size());
  // Every editor that opens meanwhile: no second query.
  EXPECT_TRUE(ids.RequestNoticeIds());
  EXPECT_EQ(1u, Queries());
  Reply(5001, 6000);
  EXPECT_EQ(1000u, ids.GetPoolSize());
  // A pool of 1000 is still enough; one id fewer and the next call sends a query.
  EXPECT_TRUE(ids.RequestNoticeIds());
  EXPECT_EQ(1u, Queries());
  EXPECT_EQ(5001, ids.AllocNoticeId());
  EXPECT_TRUE(ids.RequestNoticeIds());  // 999 left
  EXPECT_EQ(2u, Queries());
  Reply(9001, 9002);
  // The new block queues behind the 999 ids left, which are used up before 9001.
  for (int id = 5002; id <= 6000; ++id) ASSERT_EQ(id, ids.AllocNoticeId());
  EXPECT_EQ(9001, ids.AllocNoticeId());
  EXPECT_EQ(9002, ids.AllocNoticeId());
  EXPECT_EQ(-1, ids.AllocNoticeId());
}

TEST_F(NoticeIdTest, EmptyAndOddReplies) {
  Reply(0, 0);
  // A block whose end lies before its begin adds nothing, like the zero answer above it.
  Reply(10, 9);
  EXPECT_EQ(0u, ids.GetPoolSize());
  // Ids are handed out as int, so the block is cut at 2147483647, leaving 3 ids.
  Reply(2147483645u, 0xFFFFFFFFu);
  EXPECT_EQ(3u, ids.GetPoolSize());
  EXPECT_EQ(2147483645, ids.AllocNoticeId());
  EXPECT_EQ(2147483646, ids.AllocNoticeId());
  EXPECT_EQ(2147483647, ids.AllocNoticeId());
  EXPECT_EQ(-1, ids.AllocNoticeId());
  // This block begins above the largest int, so none of it is usable.
  Reply(0x80000000u, 0x80000005u);
  EXPECT_EQ(0u, ids.GetPoolSize());
  // Two blocks before any id is taken: the earlier first.
  Reply(300, 301);
  // Blocks are served in order of arrival, not by number: 300 comes before 100.
  Reply(100, 100);
  EXPECT_EQ(300, ids.AllocNoticeId());
  EXPECT_EQ(301, ids.AllocNoticeId());
  EXPECT_EQ(100, ids.AllocNoticeId());
}

TEST_F(NoticeIdTest, FailedOrLostRequestIsSentAgain) {
  game->command.fail = true;
  EXPECT_FALSE(ids.RequestNoticeIds());
  game->command.fail = false;
  // A failed send leaves no request pending, so the retry goes out at once without waiting for the
  // timeout.
  EXPECT_TRUE(ids.RequestNoticeIds());
  EXPECT_EQ(1u, Queries());
  // One millisecond short of the timeout the request still counts as pending; at the exact timeout
  // it is sent again.
  now += NoticeManager::kRequestTimeoutMs - 1;
  EXPECT_TRUE(ids.RequestNoticeIds());
  EXPECT_EQ(1u, Queries());
  now += 1;  // no answer in time: ask again
  EXPECT_TRUE(ids.RequestNoticeIds());
  EXPECT_EQ(2u, Queries());
  Reply(0, 0);  // an empty answer ends the request too
  EXPECT_TRUE(ids.RequestNoticeIds());
  EXPECT_EQ(3u, Queries());
}

}  // namespace
