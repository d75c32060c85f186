// Punishment commands of both forms and the escalation policy.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "ClientCommand.h"
#include "FakeGame.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "PunishManager.h"
#include "TxtLog.h"
#include "Utility.h"

using namespace Cmd::Kestro;

namespace {

std::string At(const std::string& bytes, std::size_t offset, std::size_t size) {
  return TextFromField(bytes.data() + offset, size);
}
std::string ReadAll(const std::wstring& path) {
  std::ifstream f(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
template <class T>
T NumberAt(const std::string& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

class PunishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = &games.Add(7);
    utf8 = &games.Add(1026);
    for (FakeGame* g : {game, utf8}) {
      Cmd::KestroEx::stZoneObject z;
      z.zone.id = 65541;
      CopyTextToField(z.name, sizeof z.name, "五区");
      g->config.GetElementObject()->AddZone(z);
    }
  }
  static ChatRecord Record() {
    ChatRecord r;
    r.punishType = 1;
    r.duration = 1800;
    r.time = 1700000000;
    r.userName = "玩家甲";
    r.country = "魏国";
    r.server = "五区";
    r.reason = "刷屏";
    r.content = "说了什么";
    r.informer = "举报人";
    r.informTime = 1700000100;
    return r;
  }
  static PunishPolicy::PunishStruct Rule(int kind, int window, int minLength, int minutes, const char* reason,
                                         const char* player = "") {
    PunishPolicy::PunishStruct rule;
    rule.record.punishType = static_cast<WORD>(kind);
    rule.record.duration = minutes * 60;
    rule.record.reason = reason;
    rule.record.userName = player;
    rule.window = window;
    rule.minLength = minLength;
    return rule;
  }
  static ChatRecord Line(const char* player, DWORD time, std::size_t length) {
    ChatRecord r;
    r.userName = player;
    r.time = time;
    r.content = std::string(length, 'x');
    return r;
  }

  FakeGames games;
  FakeGame* game = nullptr;
  FakeGame* utf8 = nullptr;
  PunishManager punish{7, &games.Add(7)};
};

TEST_F(PunishTest, ChatLineFormBytes) {
  ASSERT_TRUE(punish.Punish(Record()));
  auto sent = game->command.Of(CMD_KESTRO, PARA_PUNISH_KESTRO);
  ASSERT_EQ(1u, sent.size());
  const std::string b = sent[0];
  ASSERT_EQ(546u, b.size());
  EXPECT_EQ(0u, NumberAt<DWORD>(b, 2));
  EXPECT_EQ(65541u, NumberAt<DWORD>(b, 6));
  EXPECT_EQ("玩家甲", At(b, 10, 32));
  EXPECT_EQ("魏国", At(b, 42, 32));
  EXPECT_EQ("五区", At(b, 74, 32));
  EXPECT_EQ("gm01", At(b, 106, 32));  // empty GM name: the logged-in GM, no suffix
  EXPECT_EQ("刷屏", At(b, 138, 128));
  EXPECT_EQ(1, NumberAt<WORD>(b, 266));
  EXPECT_EQ(1800, NumberAt<int>(b, 268));
  EXPECT_EQ(0, NumberAt<WORD>(b, 272));
  EXPECT_EQ(0u, NumberAt<unsigned long long>(b, 274));
  EXPECT_EQ(0u, NumberAt<DWORD>(b, 282));
  EXPECT_EQ(1700000000u, NumberAt<DWORD>(b, 286));
  EXPECT_EQ("说了什么", At(b, 290, 256));

  // Chat time 0: now; an unknown server: zone 0; a record's own GM name is kept.
  ChatRecord r = Record();
  r.time = 0;
  r.server = "无此区";
  r.gmName = "gm_named";
  DWORD before = static_cast<DWORD>(GetNow());
  ASSERT_TRUE(punish.Punish(r));
  const std::string c = game->command.Of(CMD_KESTRO, PARA_PUNISH_KESTRO).at(1);
  EXPECT_GE(NumberAt<DWORD>(c, 286), before);
  EXPECT_EQ(0u, NumberAt<DWORD>(c, 6));
  EXPECT_EQ("gm_named", At(c, 106, 32));

  game->command.fail = true;
  EXPECT_FALSE(punish.Punish(Record()));
}

TEST_F(PunishTest, ReportFormBytes) {
  ASSERT_TRUE(punish.PunishReport(Record()));
  auto sent = game->command.Of(CMD_KESTRO, PARA_REPORTMSGPUNISH_KESTRO);
  ASSERT_EQ(1u, sent.size());
  const std::string b = sent[0];
  ASSERT_EQ(582u, b.size());
  EXPECT_EQ(65541u, NumberAt<DWORD>(b, 6));
  EXPECT_EQ("玩家甲", At(b, 10, 32));
  EXPECT_EQ("gm01", At(b, 106, 32));
  EXPECT_EQ(1, NumberAt<WORD>(b, 266));
  EXPECT_EQ(1800, NumberAt<int>(b, 268));
  EXPECT_EQ("说了什么", At(b, 290, 256));
  EXPECT_EQ(1700000100u, NumberAt<DWORD>(b, 546));
  EXPECT_EQ("举报人", At(b, 550, 32));

  ASSERT_TRUE(punish.AutoPunishReport(Record()));
  EXPECT_EQ("gm01_自动", At(game->command.Of(CMD_KESTRO, PARA_REPORTMSGPUNISH_KESTRO).at(1), 106, 32));
}

TEST_F(PunishTest, Utf8GameSendsEveryTextInUtf8) {
  PunishManager manager(1026, utf8);
  ASSERT_TRUE(manager.Punish(Record()));
  ASSERT_TRUE(manager.PunishReport(Record()));
  const std::string chat = utf8->command.Of(CMD_KESTRO, PARA_PUNISH_KESTRO).at(0);
  const std::string report = utf8->command.Of(CMD_KESTRO, PARA_REPORTMSGPUNISH_KESTRO).at(0);
  for (const std::string* b : {&chat, &report}) {
    EXPECT_EQ(AnsiToUtf8("玩家甲"), At(*b, 10, 32));
    EXPECT_EQ(AnsiToUtf8("魏国"), At(*b, 42, 32));
    EXPECT_EQ(AnsiToUtf8("五区"), At(*b, 74, 32));
    EXPECT_EQ(AnsiToUtf8("刷屏"), At(*b, 138, 128));
    EXPECT_EQ(AnsiToUtf8("说了什么"), At(*b, 290, 256));
  }
  EXPECT_EQ(AnsiToUtf8("举报人"), At(report, 550, 32));
  EXPECT_EQ(65541u, NumberAt<DWORD>(chat, 6));
}

TEST_F(PunishTest, KindsTable) {
  const auto& types = PunishManager::GetPunishTypes();
  EXPECT_EQ(&types, &PunishManager::GetPunishTypes());
  EXPECT_EQ(8u, types.size());
  EXPECT_EQ("禁言", types.at(1));
  EXPECT_EQ("踢下线", types.at(3));
  EXPECT_EQ("警告", types.at(4));
  EXPECT_EQ("自言自语", types.at(6));
  EXPECT_EQ("封停", types.at(10));
  EXPECT_EQ("解除禁言", types.at(1001));
  EXPECT_EQ("解除自言自语", types.at(1006));
  EXPECT_EQ("解除封停", types.at(1010));
}

TEST_F(PunishTest, EscalationTable) {
  punish.AddPolicy(Rule(1, 60, 10, 30, "刷屏"));
  punish.AddPolicy(Rule(10, 30, 10, 60, "再犯"));
  punish.SetAutoPunish(true);
  // Each step: player, time, length, expected match, kind, duration, level after.
  struct Step {
    const char* player;
    DWORD time;
    std::size_t length;
    bool match;
    int kind;
    int duration;
    std::size_t level;
  };
  const Step steps[] = {
      {"P", 1000, 12, true, 1, 1800, 1},    // first line: rule 1, level up
      {"P", 1040, 12, false, 0, 0, 1},      // rule 2: 40 > 30
      {"P", 1060, 12, true, 10, 3600, 1},   // 20 after: rule 2, stays at the last rule
      {"P", 1070, 12, true, 10, 3600, 1},
      {"P", 1050, 12, false, 0, 0, 1},      // earlier than the previous line
      {"Q", 2000, 9, false, 0, 0, 0},       // too short, but its time is kept
      {"Q", 2100, 12, false, 0, 0, 0},      // 100 > 60
      {"Q", 2110, 10, true, 1, 1800, 1},
  };
  for (const Step& s : steps) {
    ChatRecord line = Line(s.player, s.time, s.length);
    std::size_t before = game->command.Of(CMD_KESTRO, PARA_PUNISH_KESTRO).size();
    EXPECT_EQ(s.match, punish.AutoPunish(line)) << s.player << s.time;
    EXPECT_EQ(before + (s.match ? 1 : 0), game->command.Of(CMD_KESTRO, PARA_PUNISH_KESTRO).size());
    if (s.match) {
      EXPECT_EQ(s.kind, line.punishType);
      EXPECT_EQ(s.duration, line.duration);
      const std::string cmd = game->command.Of(CMD_KESTRO, PARA_PUNISH_KESTRO).back();
      EXPECT_EQ("gm01_自动", At(cmd, 106, 32));
      EXPECT_EQ(s.kind, NumberAt<WORD>(cmd, 266));
    }
    PunishPolicy::PlayerState state;
    ASSERT_TRUE(punish.GetPlayerState(s.player, state));
    EXPECT_EQ(s.time, state.time);
    EXPECT_EQ(s.level, state.level) << s.player << s.time;
  }

  // A new policy judges everyone by its first rule again.
  punish.ClearPolicy();
  punish.AddPolicy(Rule(4, 60, 1, 0, "警告一次"));
  punish.AddPolicy(Rule(1, 60, 1, 10, "禁言"));
  ChatRecord again = Line("P", 3000, 5);
  ASSERT_TRUE(punish.AutoPunish(again));
  EXPECT_EQ(4, again.punishType);

  // A rule for one player matches no other.
  punish.ClearPolicy();
  punish.AddPolicy(Rule(1, 60, 1, 10, "点名", "P2"));
  ChatRecord other = Line("P3", 4000, 5);
  EXPECT_FALSE(punish.AutoPunish(other));
  ChatRecord named = Line("P2", 4000, 5);
  EXPECT_TRUE(punish.AutoPunish(named));

  // Switch off: nothing considered, no state touched.
  punish.SetAutoPunish(false);
  ChatRecord off = Line("R", 5000, 50);
  EXPECT_FALSE(punish.AutoPunish(off));
  PunishPolicy::PlayerState state;
  EXPECT_FALSE(punish.GetPlayerState("R", state));

  // No rule: no match.
  punish.ClearPolicy();
  punish.SetAutoPunish(true);
  EXPECT_FALSE(punish.AutoPunish(off));
}

// A player's state is kept until the policy is loaded again, however long
// the player is silent: an escalated player stays on the last rule.
TEST_F(PunishTest, PlayerStatesAreKeptUntilThePolicyIsLoadedAgain) {
  punish.AddPolicy(Rule(4, 60, 1, 0, "警告"));
  punish.AddPolicy(Rule(1, 60, 1, 30, "禁言"));
  punish.SetAutoPunish(true);
  const struct {
    DWORD time;
    bool punished;
    WORD kind;
  } lines[] = {
      {100000, true, 4},   // first line: the first rule, level up
      {100030, true, 1},   // within the window: the second rule
      {104030, false, 0},  // 4000 s later: outside the second rule's window
      {104040, true, 1},   // still judged by the second rule, not the first
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.time);
    ChatRecord line = Line("P", l.time, 5);
    EXPECT_EQ(l.punished, punish.AutoPunish(line));
    if (l.punished) {
      EXPECT_EQ(l.kind, line.punishType);
    }
  }
  // Many players silent for a day keep their states as well.
  for (int i = 0; i < 1000; ++i) {
    ChatRecord line = Line(("Q" + std::to_string(i)).c_str(), 200000, 5);
    ASSERT_TRUE(punish.AutoPunish(line));
  }
  ChatRecord dayLater = Line("Q7", 200000 + 86400, 5);
  EXPECT_FALSE(punish.AutoPunish(dayLater)) << "the second rule: outside its window";
  EXPECT_EQ(1001u, punish.PlayerCount());
  PunishPolicy::PlayerState state;
  ASSERT_TRUE(punish.GetPlayerState("Q7", state));
  EXPECT_EQ(1u, state.level);
  EXPECT_EQ(200000u + 86400, state.time);
}

// Beyond the cap the least recently seen player is forgotten, with a line in
// the text log; a forgotten player starts again at the first rule.
TEST_F(PunishTest, BeyondTheCapTheLeastRecentlySeenPlayerIsForgottenAndLogged) {
  PunishPolicy policy(3);
  policy.Add(Rule(4, 60, 1, 0, "警告"));
  policy.Add(Rule(1, 60, 1, 30, "禁言"));
  const char* const seen[] = {"甲", "乙", "丙", "甲", "丁"};  // 乙 is the least recently seen at 丁
  DWORD time = 1000;
  for (const char* player : seen) {
    ChatRecord line = Line(player, time++, 5);
    EXPECT_TRUE(policy.MatchPolicy(line)) << player;
  }
  EXPECT_EQ(3u, policy.PlayerCount());
  EXPECT_EQ(nullptr, policy.GetState("乙"));
  for (const char* player : {"甲", "丙", "丁"}) {
    ASSERT_NE(nullptr, policy.GetState(player)) << player;
    EXPECT_EQ(1u, policy.GetState(player)->level) << player;
  }
  const std::string log = ReadAll(TxtLogBase::Instance().GetPath());
  EXPECT_NE(std::string::npos, log.find("automatic punishment: 3 player states held, 乙 (least recently seen) forgotten."))
      << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  // 乙 is new again: the first rule; 丙 goes now.
  ChatRecord back = Line("乙", time++, 5);
  ASSERT_TRUE(policy.MatchPolicy(back));
  EXPECT_EQ(4, back.punishType);
  EXPECT_EQ(nullptr, policy.GetState("丙"));
  EXPECT_EQ(3u, policy.PlayerCount());
}

// The shipped cap: a million players are held, the next new one drops the
// least recently seen.
TEST_F(PunishTest, TheManagersPolicyHoldsAMillionPlayers) {
  punish.AddPolicy(Rule(1, 60, 100, 30, "刷屏"));  // no line is long enough: nothing is sent
  punish.SetAutoPunish(true);
  ChatRecord line = Line("", 1000, 5);
  for (int i = 0; i <= 1000000; ++i) {
    line.userName = "p" + std::to_string(i);
    ASSERT_FALSE(punish.AutoPunish(line));
  }
  EXPECT_EQ(1000000u, punish.PlayerCount());
  PunishPolicy::PlayerState state;
  EXPECT_FALSE(punish.GetPlayerState("p0", state));
  EXPECT_TRUE(punish.GetPlayerState("p1", state));
  EXPECT_TRUE(punish.GetPlayerState("p1000000", state));
  EXPECT_TRUE(game->command.Of(CMD_KESTRO, PARA_PUNISH_KESTRO).empty());
}

// The policy's lock is not held across the send: a slow send holds up no
// other monitor's match or switch.
TEST_F(PunishTest, AutomaticPunishmentSendsWithTheLockReleased) {
  punish.AddPolicy(Rule(1, 60, 1, 30, "刷屏"));
  punish.SetAutoPunish(true);
  bool lockFree = false;
  std::atomic<bool> done{false};
  std::thread other;
  game->command.onSend = [&](const std::string&) {
    other = std::thread([&] {
      punish.IsAutoPunish();
      done = true;
    });
    DWORD start = ::GetTickCount();
    while (!done.load() && ::GetTickCount() - start < 2000) ::Sleep(1);
    lockFree = done.load();
  };
  ChatRecord line = Line("P", 1000, 5);
  EXPECT_TRUE(punish.AutoPunish(line));
  other.join();  // with the lock held across the send it ends only now
  game->command.onSend = nullptr;
  EXPECT_TRUE(lockFree);
}

TEST_F(PunishTest, RulesFromThePageText) {
  PunishPolicy::PunishStruct rule;
  ASSERT_TRUE(PunishPolicy::ParseRule("1 60 10 30 刷屏 P2", rule));
  EXPECT_EQ(1, rule.record.punishType);
  EXPECT_EQ(1800, rule.record.duration);
  EXPECT_EQ("刷屏", rule.record.reason);
  EXPECT_EQ("P2", rule.record.userName);
  EXPECT_EQ(60, rule.window);
  EXPECT_EQ(10, rule.minLength);
  ASSERT_TRUE(PunishPolicy::ParseRule("4 30 5 0 警告", rule));
  EXPECT_EQ("", rule.record.userName);
  EXPECT_FALSE(PunishPolicy::ParseRule("1 0 10 30 刷屏", rule));
  EXPECT_FALSE(PunishPolicy::ParseRule("1 60 0 30 刷屏", rule));
  EXPECT_FALSE(PunishPolicy::ParseRule("1 60 10 30", rule));
  // A lifting goes out as its kind with duration 0, whatever minutes it names;
  // a huge minute count is held to the 32-bit range.
  const struct {
    const char* line;
    int kind, duration;
  } liftings[] = {{"1001 60 1 5 r", 1, 0}, {"1006 60 1 0 r", 6, 0}, {"1010 60 1 30 r", 10, 0}, {"10 60 1 30 r", 10, 1800},
                   {"10 60 1 99999999 r", 10, 0x7FFFFFFF}};
  for (const auto& c : liftings) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(PunishPolicy::ParseRule(c.line, rule));
    EXPECT_EQ(c.kind, rule.record.punishType);
    EXPECT_EQ(c.duration, rule.record.duration);
  }
}

}  // namespace
