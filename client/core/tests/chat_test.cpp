// Zone subscriptions, observers and the chat filters.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "ChatFilterManager.h"
#include "ChatManager.h"
#include "FakeGame.h"
#include "KestroCommand.h"
#include "Utility.h"

using namespace Cmd::Kestro;

namespace {

// Fixture with one fake game, id 7, whose store knows zone 65541. The tests drive the chat manager
// and then inspect what the game's recording clients were given to send.
class ChatTest : public ::testing::Test {
 protected:
  // Add returns the existing game for a known id, so this is the same object that `chat` was built
  // with.
  void SetUp() override {
    game = &games.Add(7);
    stZone(65541, "五区");
  }
  void stZone(DWORD id, const char* name) {
    Cmd::KestroEx::stZoneObject z;
    z.zone.id = id;
    CopyTextToField(z.name, sizeof z.name, name);
    z.isUse = 1;
    game->config.GetElementObject()->AddZone(z);
  }
  // Looks at the chat connection alone and counts what was recorded since the fixture was built or
  // `sent` was last cleared.
  std::size_t Count(BYTE para) const { return game->chat.Of(CMD_KESTRO, para).size(); }

  FakeGames games;
  FakeGame* game = nullptr;
  // Has to stay below `games`: its initializer calls games.Add, and members are built in order of
  // declaration. It is also destroyed first, while the game it points to still exists.
  ChatManager chat{7, &games.Add(7)};
};

// Two adds of one zone cost one request, and only the second of two removals sends anything.
TEST_F(ChatTest, ZoneSubscriptionsAreCounted) {
  EXPECT_TRUE(chat.AddZone("gm01", 65541));
  EXPECT_TRUE(chat.AddZone("gm01", 65541));
  EXPECT_EQ(1u, Count(PARA_REQUEST_CHAT));
  ASSERT_EQ(1u, Count(PARA_GM_REQUESTDATA_KESTRO));
  auto request = RecordingClient::As<t_GmRequestData_Kestro>(game->chat.Of(CMD_KESTRO, PARA_GM_REQUESTDATA_KESTRO)[0]);
  EXPECT_EQ(65541u, request.zone.id);
  EXPECT_STREQ("gm01", request.gmName);
  // The lengths are checked on the raw bytes because As copies at most the size of its type and
  // would hide a command that is too long or too short.
  EXPECT_EQ(42u, game->chat.Of(CMD_KESTRO, PARA_GM_REQUESTDATA_KESTRO)[0].size());
  EXPECT_EQ(6u, game->chat.Of(CMD_KESTRO, PARA_REQUEST_CHAT)[0].size());
  EXPECT_TRUE(game->command.sent.empty());

  EXPECT_TRUE(chat.RemoveZone("gm01", 65541));
  EXPECT_EQ(0u, Count(PARA_GM_REMOVEDATA_KESTRO));
  EXPECT_TRUE(chat.RemoveZone("gm01", 65541));
  EXPECT_EQ(1u, Count(PARA_GM_REMOVEDATA_KESTRO));
  EXPECT_TRUE(chat.RemoveZone("gm01", 65541));  // not subscribed any more: nothing sent
  EXPECT_TRUE(chat.RemoveZone("gm01", 12345));
  EXPECT_EQ(1u, Count(PARA_GM_REMOVEDATA_KESTRO));

  // A zone id the store lacks goes out as zone 0; a long GM name is cut.
  EXPECT_TRUE(chat.AddZone(std::string(40, 'g'), 999));
  auto unknown = RecordingClient::As<t_GmRequestData_Kestro>(game->chat.Of(CMD_KESTRO, PARA_GM_REQUESTDATA_KESTRO).back());
  EXPECT_EQ(0u, unknown.zone.id);
  // 31 of the 40 letters are left. strnlen keeps the check inside the field even if the
  // terminating zero were missing.
  EXPECT_EQ(31u, strnlen(unknown.gmName, sizeof unknown.gmName));
}

TEST_F(ChatTest, FailedSendsLeaveTheZoneToBeAskedAgain) {
  // A failing client returns before it records, so the counts below cover successful sends only.
  game->chat.fail = true;
  EXPECT_FALSE(chat.AddZone("gm01", 65541));
  EXPECT_EQ(0, chat.GetZoneCount(65541));
  game->chat.fail = false;
  EXPECT_TRUE(chat.AddZone("gm01", 65541));  // the chat request and the zone go out now
  EXPECT_EQ(1u, Count(PARA_REQUEST_CHAT));
  EXPECT_EQ(1u, Count(PARA_GM_REQUESTDATA_KESTRO));

  game->chat.fail = true;
  // The zone is dropped although its removal did not go out. The next AddZone therefore sends a
  // second request and starts again at 1, instead of raising an old count.
  EXPECT_FALSE(chat.RemoveZone("gm01", 65541));
  game->chat.fail = false;
  EXPECT_TRUE(chat.AddZone("gm01", 65541));
  EXPECT_EQ(2u, Count(PARA_GM_REQUESTDATA_KESTRO));
  EXPECT_EQ(1, chat.GetZoneCount(65541));
}

// Two threads add and remove the same zone at once, with sends slow enough
// to overlap: the server is told request, removal, request, ... in turn (it
// is never asked twice nor told to remove twice), and the count matches.
TEST_F(ChatTest, AZoneAddedAndRemovedAtOnceFromTwoThreadsKeepsItsCountAndItsSendsInTurn) {
  stZone(65542, "六区");
  // onSend runs in the sending thread after the command is recorded and outside the client's lock,
  // so the sleep prolongs the send without holding up the other thread's recording.
  game->chat.onSend = [](const std::string&) { ::Sleep(1); };
  // This also gets the chat request out before the threads start, and its zone's count must come
  // through the churn unchanged.
  EXPECT_TRUE(chat.AddZone("gm01", 65541));  // held throughout by a third user
  auto churn = [this] {
    for (int i = 0; i < 40; ++i) {
      chat.AddZone("gm01", 65542);
      chat.RemoveZone("gm01", 65542);
    }
  };
  std::thread first(churn), second(churn);
  first.join();
  second.join();
  game->chat.onSend = nullptr;
  EXPECT_EQ(0, chat.GetZoneCount(65542));
  EXPECT_EQ(1, chat.GetZoneCount(65541));
  std::string turns;
  for (const std::string& s : game->chat.sent) {
    if (RecordingClient::Is(s, CMD_KESTRO, PARA_REQUEST_CHAT)) continue;
    // A removal is read through the request type as well, so the test relies on the zone id
    // sitting at the same place in both commands.
    const auto zone = RecordingClient::As<t_GmRequestData_Kestro>(s).zone.id;
    if (zone != 65542) continue;
    turns += RecordingClient::Is(s, CMD_KESTRO, PARA_GM_REQUESTDATA_KESTRO) ? 'R' : 'M';
  }
  ASSERT_FALSE(turns.empty());
  // "RMRM" passes, while "RRM" fails at index 1. How many pairs there are depends on how the
  // threads overlap, so only the order is checked, not the length.
  for (std::size_t i = 0; i < turns.size(); ++i)
    ASSERT_EQ(i % 2 == 0 ? 'R' : 'M', turns[i]) << "send " << i << " of " << turns;
  EXPECT_EQ('M', turns.back());
  EXPECT_EQ(1u, Count(PARA_REQUEST_CHAT));
}

TEST_F(ChatTest, ObserversAndNotifySet) {
  std::vector<std::string> seen;
  // Ids are expected to run on from 2 in order of registration, with both kinds of observer
  // sharing one sequence.
  int a = chat.AddObserver([&](const ChatRecord& r) { seen.push_back("a:" + r.content); return true; }, false);
  int b = chat.AddObserver([&](const ChatRecord& r) { seen.push_back("b:" + r.content); return true; }, false);
  int c = chat.AddObserver([&](const ChatRecord& r) { seen.push_back("c:" + r.content); return true; }, true);
  EXPECT_EQ(2, a);
  EXPECT_EQ(3, b);
  EXPECT_EQ(4, c);
  chat.SetNotify(b, true);
  chat.SetNotify(99, true);  // no such observer: skipped

  ChatRecord line;
  line.content = "x";
  // Notify reaches b, the one observer in the notify set. Monitor with false then reaches a but
  // not b, although both were registered with false, and Monitor with true reaches c. That gives
  // the order b, a, c.
  chat.Notify(line);
  chat.Monitor(line, false);
  chat.Monitor(line, true);
  EXPECT_EQ((std::vector<std::string>{"b:x", "a:x", "c:x"}), seen);

  // Failing observers are logged and do not stop Notify.
  int bad = chat.AddObserver(ChatManager::Observer(), false);
  // An int is not derived from std::exception, so a handler for that type alone would let this one
  // through.
  int thrower = chat.AddObserver([](const ChatRecord&) -> bool { throw 1; }, false);
  chat.SetNotify(bad, true);
  chat.SetNotify(thrower, true);
  seen.clear();
  chat.Notify(line);
  EXPECT_EQ((std::vector<std::string>{"b:x"}), seen);
  EXPECT_TRUE(chat.Monitor(line, false));

  // The flag has to match the one given at registration: c was added with true, so its first
  // removal works and the second finds nothing.
  EXPECT_TRUE(chat.RemoveObserver(c, true));
  EXPECT_FALSE(chat.RemoveObserver(c, true));
  EXPECT_FALSE(chat.RemoveObserver(a, true));  // registered as a filter observer
}

TEST_F(ChatTest, RemovingTheLastObserverResets) {
  EXPECT_TRUE(chat.AddZone("gm01", 65541));
  int a = chat.AddObserver([](const ChatRecord&) { return true; }, false);
  chat.SetNotify(a, true);
  chat.SetNotify(77, true);
  // From here on `sent` shows just what the removal and the later AddZone cause.
  game->chat.sent.clear();
  // The name changes after the zone was requested as "gm01", so the repeated request has to take
  // it from the game at that moment.
  game->gmName = "logged";
  EXPECT_TRUE(chat.RemoveObserver(a, false));
  auto again = game->chat.Of(CMD_KESTRO, PARA_GM_REQUESTDATA_KESTRO);
  ASSERT_EQ(1u, again.size());
  EXPECT_STREQ("logged", RecordingClient::As<t_GmRequestData_Kestro>(again[0]).gmName);
  EXPECT_EQ(1, chat.GetZoneCount(65541));
  // The chat request was cleared: the next subscription asks again.
  EXPECT_TRUE(chat.AddZone("gm01", 65542));
  EXPECT_EQ(1u, Count(PARA_REQUEST_CHAT));
}

// A hit needs a watched channel and matching text, and the automatic filter must be started as
// well. The two filters have their own words and channels: "外挂|代练" is a pattern with two
// alternatives, and the second one hits in "有人代练吗".
TEST_F(ChatTest, Filters) {
  ElementData& data = game->config.GetElementObject()->GetData();
  data.SetFilterWords("外挂|代练", "chat");
  data.SetAutoFilterWords("卖号", "autoall");
  ChatFilterManager filter(7, game);
  ChatAutoFilterManager autoFilter(7, game);
  filter.AddChannels({1, 2});
  autoFilter.AddChannels({1});

  ChatRecord line;
  line.channel = 2;
  line.content = "有人代练吗";
  EXPECT_TRUE(filter.Filter(line));
  line.channel = 7;
  EXPECT_FALSE(filter.Filter(line));  // channel not watched
  // Channel 1 is watched, so this miss comes from the text alone.
  line.channel = 1;
  line.content = "正常聊天";
  EXPECT_FALSE(filter.Filter(line));

  line.content = "卖号了";
  EXPECT_FALSE(autoFilter.Filter(line));  // not started
  autoFilter.SetStarted(true);
  EXPECT_TRUE(autoFilter.IsStarted());
  EXPECT_TRUE(autoFilter.Filter(line));

  // The words are replaced while the filter exists, and the next Filter call has to go by the new
  // ones.
  data.SetFilterWords("(", "chat");  // does not compile: never a hit
  EXPECT_FALSE(filter.Filter(line));
  data.SetFilterWords("", "chat");
  EXPECT_FALSE(filter.Filter(line));
  EXPECT_FALSE(ChatFilterManager(99, nullptr).Filter(line));  // unknown game
}

// The count follows distinct patterns, not searches: three searches for "a|b" cost one compile.
// "(" fails to compile but is counted and remembered, so its second search leaves the count at 2,
// and two more patterns bring it to 4.
TEST(RegexCache, CompilesOncePerText) {
  RegexCache cache;
  EXPECT_TRUE(cache.Search("a|b", "xxb"));
  EXPECT_FALSE(cache.Search("a|b", "xyz"));
  EXPECT_TRUE(cache.Search("a|b", "a"));
  EXPECT_EQ(1, cache.GetCompileCount());
  EXPECT_FALSE(cache.Search("(", "("));
  EXPECT_FALSE(cache.Search("(", "("));
  EXPECT_EQ(2, cache.GetCompileCount());
  EXPECT_TRUE(cache.Search("\\d{3}", "编号123"));
  EXPECT_TRUE(cache.Search("中.文", "这是中字文"));  // one wide character, not one byte
  EXPECT_EQ(4, cache.GetCompileCount());
}

}  // namespace
