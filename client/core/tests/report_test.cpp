// Report managers: subscriptions on the chat connection, observers and
// patterns, and the bounded reading of a blog report.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "BlogRecord.h"
#include "FakeGame.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "ReportManager.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

namespace {

// Checks the report managers against a fake game, so that what they send and whom they call can be
// read back without a server. The fixture gives game 7 one zone; each test then drives a manager
// through its calls and inspects the game's recorded chat messages or the list its observers
// filled. Observer checks depend on the filter words set before a report arrives, and several
// steps build on state left by earlier ones.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = &games.Add(7);
    Cmd::KestroEx::stZoneObject z;
    z.zone.id = 65541;
    CopyTextToField(z.name, sizeof z.name, "五区");
    game->config.GetElementObject()->AddZone(z);
  }
  void Words(const std::string& filter, const std::string& automatic) {
    ElementData& data = game->config.GetElementObject()->GetData();
    data.SetFilterWords(filter, "report");
    data.SetAutoFilterWords(automatic, "report");
  }
  static ChatRecord Line(const char* text) {
    ChatRecord r;
    r.content = text;
    return r;
  }

  // Declared before reports, whose initializer already uses it. Both Add(7) calls must give the
  // same game, or the tests would look at a connection the manager never writes to.
  FakeGames games;
  FakeGame* game = nullptr;
  ReportManager reports{7, &games.Add(7)};
};

TEST_F(ReportTest, SubscriptionsGoOnTheChatConnection) {
  EXPECT_TRUE(reports.AddZone("gm01", 65541));
  // The second call finds the monitor already started and sends just the zone request, hence one
  // monitor message and two requests below.
  EXPECT_TRUE(reports.AddZone("gm01", 65541));
  EXPECT_EQ(1u, game->chat.Of(CMD_KESTRO_EX, PARA_MONITORREPORT_KESTRO).size());
  auto monitor = game->chat.Of(CMD_KESTRO_EX, PARA_MONITORREPORT_KESTRO)[0];
  // The name field begins at offset 7 and takes 32 bytes: 7 + 32 = 39.
  ASSERT_EQ(39u, monitor.size());
  EXPECT_EQ(1, monitor[6]);
  EXPECT_EQ("gm01", TextFromField(monitor.data() + 7, 32));
  auto zones = game->chat.Of(CMD_KESTRO_EX, PARA_REQUEST_RDATA_KESTRO);
  ASSERT_EQ(2u, zones.size());
  EXPECT_EQ(42u, zones[0].size());
  EXPECT_EQ(65541u, RecordingClient::As<t_GmReqReportData_Kestro>(zones[0]).zone.id);
  EXPECT_TRUE(game->command.sent.empty());

  // Zone 999 is not in the table and goes out as id 0. The 40-letter name is cut to 31 to leave
  // room for the terminator in the 32-byte field.
  EXPECT_TRUE(reports.RemoveZone(std::string(40, 'g'), 999));
  auto removal = RecordingClient::As<t_GmRmReportData_Kestro>(game->chat.Of(CMD_KESTRO_EX, PARA_REMOVE_RDATA_KESTRO).at(0));
  EXPECT_EQ(0u, removal.zone.id);
  EXPECT_EQ(31u, strnlen(removal.gmName, 32));

  // A failed start is sent again with the next zone.
  ReportBlogManager blogs(7, game);
  game->chat.fail = true;
  EXPECT_FALSE(blogs.AddZone("gm01", 65541));
  game->chat.fail = false;
  // Cleared so that the count below covers the retry alone.
  game->chat.sent.clear();
  EXPECT_TRUE(blogs.AddZone("gm01", 65541));
  EXPECT_EQ(1u, game->chat.Of(CMD_KESTRO_EX, PARA_MONITORREPORT_KESTRO).size());
}

TEST_F(ReportTest, ObserversByPatternAndNotifySet) {
  std::vector<std::string> seen;
  auto observer = [&](const char* tag) {
    return [&seen, tag](const ChatRecord& r) { seen.push_back(std::string(tag) + r.content); return true; };
  };
  int a = reports.AddObserver(observer("a:"), false);
  int b = reports.AddObserver(observer("b:"), false);
  int automatic = reports.AddObserver(observer("auto:"), true);
  EXPECT_EQ(2, a);
  EXPECT_EQ(3, b);
  EXPECT_EQ(4, automatic);
  reports.SetNotify(b, true);

  Words("坏话", "");
  reports.OnReport(Line("好话"));
  reports.OnReport(Line("说坏话"));
  // b, in the notify set, hears both reports, and the second just once although it also matches
  // the filter; a hears only the match.
  EXPECT_EQ((std::vector<std::string>{"b:好话", "b:说坏话", "a:说坏话"}), seen);

  seen.clear();
  Words("坏话", "骂");
  reports.OnReport(Line("骂人坏话"));
  // The notify set comes first, then automatic, then pattern observers, whatever their ids: 3, 4,
  // 2.
  EXPECT_EQ((std::vector<std::string>{"b:骂人坏话", "auto:骂人坏话", "a:骂人坏话"}), seen);

  // A throwing observer stops this report for the higher ids only.
  seen.clear();
  int thrower = reports.AddObserver([](const ChatRecord&) -> bool { throw std::runtime_error("x"); }, false);
  reports.AddObserver(observer("late:"), false);
  reports.OnReport(Line("坏话"));
  EXPECT_EQ((std::vector<std::string>{"b:坏话", "a:坏话"}), seen);
  EXPECT_TRUE(reports.RemoveObserver(thrower, false));
  EXPECT_FALSE(reports.RemoveObserver(thrower, false));
  seen.clear();
  reports.OnReport(Line("坏话"));
  EXPECT_EQ((std::vector<std::string>{"b:坏话", "a:坏话", "late:坏话"}), seen);

  // An id in the notify set without an observer is logged and skipped.
  reports.SetNotify(99, true);
  seen.clear();
  reports.OnReport(Line("平常"));
  EXPECT_EQ((std::vector<std::string>{"b:平常"}), seen);
}

TEST_F(ReportTest, BlogReportsAreReadWithinWhatArrived) {
  Cmd::Kestro::t_ReportBlog_Kestro report;
  report.zone.id = 65541;
  report.byType = 2;
  report.dwUserUID = 11;
  report.dwPlayerID = 22;
  report.dwForumID = 0x01020304;
  CopyTextToField(report.cUserName, sizeof report.cUserName, "举报者");
  CopyTextToField(report.cPlayerName, sizeof report.cPlayerName, "被举报");
  report.dwSize = 50000;  // far more than arrives
  CmdPtr cmd = MakeCmd(report, std::string("日记正文"));
  BlogRecord record;
  ASSERT_TRUE(ReadBlogReport(7, cmd, record));
  EXPECT_EQ("日记正文", record.content);
  EXPECT_EQ("五区", record.serverName);
  EXPECT_EQ("举报者", record.reporterName);
  EXPECT_EQ(22u, record.reportedUid);
  EXPECT_EQ(0x01020304u, record.contentId);
  EXPECT_EQ(2, record.type);

  report.byType = 1;
  EXPECT_FALSE(ReadBlogReport(7, MakeCmd(report), record));
  EXPECT_FALSE(ReadBlogReport(7, CmdPtr::Copy(&report, 100), record));

  ReportBlogManager blogs(7, game);
  std::vector<std::string> seen;
  EXPECT_EQ(2, blogs.AddObserver([&](const BlogRecord& r) { seen.push_back(r.content); return true; }));
  // The record still holds the first report's text: the two failed reads left it alone.
  blogs.Notify(record);
  EXPECT_EQ(std::vector<std::string>{"日记正文"}, seen);
  EXPECT_TRUE(blogs.RemoveObserver(2));
}

}  // namespace
