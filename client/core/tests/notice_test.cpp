// Notices: the commands of the four kinds, ids from the pool, the pieces of
// a long important notice.
#include <gtest/gtest.h>
#include <windows.h>

#include "FakeGame.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "Notice.h"
#include "Utility.h"

using namespace Cmd::Kestro;

namespace {

// Publishes and removes notices on a fake game and checks the commands they send. A notice is
// built from a game number alone, yet it draws its ids from that game's pool and sends through its
// command client, where the tests read the recorded bytes back as structs. Zones and a block of
// ids must be in place before Publish. Game 7 shows double-byte text cut into pieces, game 14 the
// UTF-8 form.
class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = &games.Add(7);
    utf8 = &games.Add(14);
    for (FakeGame* g : {game, utf8}) {
      AddZone(*g, 65541, "五区");
      AddZone(*g, 65542, "六区");
    }
  }
  static void AddZone(FakeGame& g, DWORD id, const char* name) {
    Cmd::KestroEx::stZoneObject z;
    z.zone.id = id;
    CopyTextToField(z.name, sizeof z.name, name);
    z.isUse = 1;
    g.config.GetElementObject()->AddZone(z);
  }
  // Hands over a block of ids as a server reply would. The ASSERT ends only this helper, so the
  // calling test runs on after a refused block.
  static void FillPool(FakeGame& g, DWORD first, DWORD last) {
    Cmd::KestroEx::t_BroadCastMaxID_Reply_Kestro reply;
    reply.beginID = first;
    reply.endID = last;
    ASSERT_TRUE(g.notices.OnBroadcastMaxIdReply(MakeCmd(reply)));
  }
  static std::vector<t_Importance_Broadcast_Kestro> Important(FakeGame& g) {
    std::vector<t_Importance_Broadcast_Kestro> out;
    for (const std::string& s : g.command.Of(CMD_KESTRO, PARA_IMPORTANCE_BROADCAST_KESTRO)) {
      EXPECT_EQ(327u, s.size());
      out.push_back(RecordingClient::As<t_Importance_Broadcast_Kestro>(s));
    }
    return out;
  }

  FakeGames games;
  FakeGame* game = nullptr;
  FakeGame* utf8 = nullptr;
};

TEST_F(NoticeTest, OrdinaryNoticeTakesOneIdPerZoneAndCountry) {
  FillPool(*game, 100, 199);
  Notice notice(7);
  notice.m_repeat = 3;
  notice.m_interval = 10;
  notice.m_start = 1000;
  notice.m_stop = 2000;
  notice.m_content = "维护公告";
  // One notice object is published six times, so each call has to draw a new id instead of reusing
  // the one it holds.
  for (DWORD zone : {65541u, 65542u})
    for (DWORD country : {1u, 2u, 3u}) {
      notice.m_zoneId = zone;
      notice.m_country = country;
      ASSERT_TRUE(notice.Publish());
    }
  auto sent = game->command.Of(CMD_KESTRO, PARA_BROADCAST_KESTRO);
  ASSERT_EQ(6u, sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(326u, sent[i].size());
    auto cmd = RecordingClient::As<t_Broadcast_Kestro>(sent[i]);
    // Zones are the outer loop, countries the inner: i = 4 is id 104, zone 65542, country 2.
    EXPECT_EQ(100 + i, cmd.id);
    EXPECT_EQ(i < 3 ? 65541u : 65542u, cmd.zone.id);
    EXPECT_EQ(1 + i % 3, cmd.country);
    EXPECT_STREQ("维护公告", cmd.content);
    EXPECT_EQ(3u, cmd.time);
    EXPECT_EQ(10u, cmd.interval);
    EXPECT_STREQ("gm01", cmd.GM);
    EXPECT_EQ(0u, cmd.mapID);
    EXPECT_EQ(1000u, cmd.startTime);
    EXPECT_EQ(2000u, cmd.stopTime);
  }
  EXPECT_EQ("gm01", notice.m_gmName);
}

TEST_F(NoticeTest, FullScreenPlaysOnceAndRemovalSendsNoContent) {
  FillPool(*game, 5, 9);
  FullScreenNotice full(7);
  // Neither this repeat nor the interval may reach the command, which carries 1 and 0 instead.
  full.m_repeat = 5;
  full.m_interval = 10;
  full.m_zoneId = 65541;
  full.m_content = "全屏";
  ASSERT_TRUE(full.Publish());
  auto cmd = RecordingClient::As<t_Broadcast_Kestro>(game->command.Of(CMD_KESTRO, PARA_BROADCAST_KESTRO).at(0));
  EXPECT_EQ(1u, cmd.time);
  EXPECT_EQ(0u, cmd.interval);

  Notice stored(7);
  stored.m_zoneId = 65542;
  stored.m_id = 4711;
  stored.m_content = "旧公告";
  stored.m_start = 77;
  ASSERT_TRUE(stored.Remove());
  auto removal = RecordingClient::As<t_Broadcast_Kestro>(game->command.Of(CMD_KESTRO, PARA_BROADCAST_KESTRO).at(1));
  EXPECT_EQ(4711u, removal.id);
  EXPECT_EQ(65542u, removal.zone.id);
  EXPECT_EQ(77u, removal.startTime);
  // Compares all 256 bytes, since a C string comparison would stop at the first zero and miss text
  // behind it.
  EXPECT_EQ(std::string(256, '\0'), std::string(removal.content, 256));

  // An unknown zone goes out as zone 0; a failed send is reported.
  stored.m_zoneId = 999;
  game->command.fail = true;
  EXPECT_FALSE(stored.Remove());
  game->command.fail = false;
}

// Shares its command with the important notice but places the times differently: the stop goes to
// shutdownTime and effectTime stays 0, where an important notice puts its stop in effectTime.
// broadcastType tells them apart.
TEST_F(NoticeTest, ShutdownNoticeFields) {
  FillPool(*game, 5, 9);
  ShutDownNotice shutdown(7);
  shutdown.m_zoneId = 65541;
  shutdown.m_start = 100;
  shutdown.m_stop = 5000;
  shutdown.m_interval = 15;
  shutdown.m_content = "停机维护";
  ASSERT_TRUE(shutdown.Publish());
  auto cmds = Important(*game);
  ASSERT_EQ(1u, cmds.size());
  EXPECT_EQ(1, cmds[0].broadcastType);
  EXPECT_EQ(5000u, cmds[0].shutdownTime);
  EXPECT_EQ(15u, cmds[0].interval);
  EXPECT_EQ(100u, cmds[0].issueTime);
  EXPECT_EQ(0u, cmds[0].effectTime);
  EXPECT_EQ(0u, cmds[0].country);
  EXPECT_EQ(5u, cmds[0].id);
  EXPECT_STREQ("停机维护", cmds[0].content);
}

TEST_F(NoticeTest, LongImportantNoticeGoesOutInPiecesWithConsecutiveIds) {
  FillPool(*game, 300, 399);
  ImportantNotice notice(7);
  notice.m_zoneId = 65541;
  notice.m_start = 10;
  notice.m_stop = 30;
  std::string text;
  // 250 is no multiple of 26, so the pieces start with a, q and g, and a wrong order would not
  // match.
  for (int i = 0; i < 600; ++i) text += static_cast<char>('a' + i % 26);
  notice.m_content = text;
  ASSERT_TRUE(notice.Publish());
  auto cmds = Important(*game);
  ASSERT_EQ(3u, cmds.size());
  std::size_t begin = 0;
  const std::size_t lengths[] = {250, 250, 100};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(300 + i, cmds[i].id);
    EXPECT_EQ(0, cmds[i].broadcastType);
    EXPECT_EQ(30u, cmds[i].effectTime);
    EXPECT_EQ(10u, cmds[i].issueTime);
    EXPECT_EQ(65541u, cmds[i].zone.id);
    EXPECT_EQ(text.substr(begin, lengths[i]), std::string(cmds[i].content));
    begin += lengths[i];
  }
  // The next notice takes the id after the pieces.
  Notice next(7);
  next.m_content = "x";
  ASSERT_TRUE(next.Publish());
  // The 600 bytes used ids 300, 301 and 302; drawing a single id for them would give 301 here.
  EXPECT_EQ(303, next.m_id);
  // Removal withdraws the one id the notice holds.
  EXPECT_EQ(300, notice.m_id);
  ASSERT_TRUE(notice.Remove());
  // The three pieces are still recorded, so the removal is the fourth entry; 301 and 302 get no
  // command of their own.
  auto all = Important(*game);
  ASSERT_EQ(4u, all.size());
  EXPECT_EQ(300u, all[3].id);
  EXPECT_EQ('\0', all[3].content[0]);
}

TEST_F(NoticeTest, PiecesNeverEndInsideADoubleByteCharacter) {
  struct Case {
    std::string text;
    std::vector<std::size_t> ends;
  };
  std::string chinese;  // two-byte characters only
  for (int i = 0; i < 200; ++i) chinese += "中";
  // A GBK character whose second byte is below 0x80, then two-byte
  // characters: index 249 is a second byte although the high bytes before
  // it are odd in number.
  std::string lowTrail = "\x81\x40" + chinese.substr(0, 300);
  // The ends are offsets from the start of the text. A piece is 250 bytes, or 251 when the cut
  // would part a lead byte from its second byte. With one 'a' in front, pairs start at odd
  // offsets, so the lead at 249 takes the byte at 250 along; the other 48 bytes end at 299.
  const Case cases[] = {
      {std::string(249, 'a') + "中" + std::string(10, 'b'), {251, 261}},  // lead byte at index 249
      {"a" + chinese.substr(0, 298), {251, 299}},                        // odd start: cut after 251
      {chinese.substr(0, 300), {250, 300}},                              // even: a trail byte at 249
      {std::string(1000, 'z'), {250, 500, 750, 799}},                     // cut to 799 first
      {std::string(250, 'q'), {250}},
      {lowTrail, {250, 302}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ends, ImportantNotice::SplitPieces(c.text)) << c.text.size();

  FillPool(*game, 10, 19);
  ImportantNotice notice(7);
  notice.m_content = std::string(249, 'a') + "中" + "bc";
  ASSERT_TRUE(notice.Publish());
  auto cmds = Important(*game);
  ASSERT_EQ(2u, cmds.size());
  EXPECT_EQ(251u, strnlen(cmds[0].content, 256));
  EXPECT_STREQ("bc", cmds[1].content);
}

// The 300 characters would take 900 bytes in UTF-8. This game sends no pieces: the text is cut to
// fit one field, on a character boundary. 255 bytes would be exactly 85 characters.
TEST_F(NoticeTest, Utf8GameSendsOneCommand) {
  FillPool(*utf8, 10, 19);
  ImportantNotice notice(14);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "公";
  notice.m_content = text;
  ASSERT_TRUE(notice.Publish());
  auto cmds = Important(*utf8);
  ASSERT_EQ(1u, cmds.size());
  std::string sent(cmds[0].content);
  EXPECT_LE(sent.size(), 255u);
  EXPECT_EQ(0u, sent.size() % 3);  // whole UTF-8 characters
  EXPECT_EQ(AnsiToUtf8(text).substr(0, sent.size()), sent);
}

TEST_F(NoticeTest, EmptyPoolOrTooFewIdsSendNothing) {
  Notice notice(7);
  notice.m_content = "x";
  EXPECT_FALSE(notice.Publish());
  EXPECT_EQ(-1, notice.m_id);
  EXPECT_TRUE(game->command.sent.empty());

  FillPool(*game, 50, 51);  // two ids for a notice of three pieces
  ImportantNotice important(7);
  important.m_content = std::string(600, 'x');
  EXPECT_FALSE(important.Publish());
  // The ids for all pieces must be secured before the first one is sent, or part of the notice
  // would already be out.
  EXPECT_TRUE(game->command.sent.empty());

  // RequestIds asks for a block while the pool is low.
  notice.RequestIds();
  EXPECT_EQ(1u, game->command.Of(Cmd::KestroEx::CMD_KESTRO_EX, Cmd::KestroEx::PARA_QUERY_BROADCAST_MAXID_KESTRO).size());
}

}  // namespace
