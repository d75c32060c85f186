// Login on both connections, the rights list, reloads and the GM attributes.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include "FakeGame.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "PrivilegeManager.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

namespace {

// Plays the server's side of a GM session. The manager's handlers are registered on the command
// client, so a reply dispatched there reaches them within the call; they update the GM record, run
// the callbacks and may send further requests, which the fake client records. Login itself goes
// out on both connections. The record lives through the whole test, so a later reply builds on
// what earlier ones left.
class PrivilegeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = &games.Add(7);
    priv = std::make_shared<PrivilegeManager>(7, game);
    PrivilegeManager::RegisterHandlers(priv, game->command);
    priv->SetAuthHandler([this](int id, unsigned char ret) { results.push_back({id, ret}); });
  }
  // The default name differs from the ones typed at login, so a check can tell which of the two
  // the record holds.
  void Reply(BYTE ret, const char* rights, DWORD uid = 9, const char* name = "gm_server") {
    t_Damain_AuthReply_Kestro reply;
    reply.ret = ret;
    reply.uid = uid;
    CopyTextToField(reply.gmName, sizeof reply.gmName, name);
    CopyTextToField(reply.privlist, sizeof reply.privlist, rights);
    game->command.Dispatch(MakeCmd(reply));
  }
  void Attr(const std::string& xml) {
    t_Return_Attr_Gm reply;
    CopyTextToField(reply.gmName, sizeof reply.gmName, "gm_attr");
    CopyTextToField(reply.content, sizeof reply.content, xml);
    game->command.Dispatch(MakeCmd(reply));
  }
  using Keys = std::vector<std::string>;

  FakeGames games;
  FakeGame* game = nullptr;
  std::shared_ptr<PrivilegeManager> priv;
  std::vector<std::pair<int, int>> results;
};

TEST_F(PrivilegeTest, LoginGoesOnBothConnectionsAndKeepsNoPassword) {
  char password[] = "secret";
  // Forty characters exceed the command's field, which takes 31 and a terminating zero; the
  // manager still keeps the full name until a reply brings another.
  std::string longName(40, 'u');
  priv->Login(longName.c_str(), password);
  for (RecordingClient* client : {&game->command, &game->chat}) {
    auto sent = client->Of(CMD_KESTRO_EX, PARA_DOMAIN_AUTH_KESTRO);
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(72u, sent[0].size());
    auto cmd = RecordingClient::As<t_Damain_Auth_Kestro>(sent[0]);
    EXPECT_EQ(std::string(31, 'u'), std::string(cmd.userName));
    EXPECT_STREQ("secret", cmd.passwd);
    EXPECT_EQ(7, cmd.gametype);
  }
  EXPECT_EQ(longName, priv->GetGmName());
  EXPECT_TRUE(results.empty());
}

TEST_F(PrivilegeTest, AcceptedLoginFillsTheRecordAndAsksForMore) {
  priv->Login("gm01", "pw");
  Reply(1, "shownoticetmp&sendnotice");
  EXPECT_EQ((Keys{"shownoticetmp", "sendnotice", "servergroup"}), priv->GetGmInfo().GetRights());
  EXPECT_TRUE(priv->HasRight("sendnotice"));
  EXPECT_FALSE(priv->HasRight("SENDNOTICE"));
  EXPECT_TRUE(priv->HasRight("servergroup"));
  EXPECT_EQ(9, priv->GetGmId());
  EXPECT_EQ("gm_server", priv->GetGmName());
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(std::make_pair(7, 1), results[0]);
  // The attribute request, the channels and the templates follow.
  auto attr = game->command.Of(CMD_KESTRO_EX, PARA_LOAD_GMATTR);
  ASSERT_EQ(1u, attr.size());
  EXPECT_EQ(42u, attr[0].size());
  // The request carries the uid and name from the reply, not gm01, so the record has to be filled
  // before it is sent.
  EXPECT_EQ(9u, RecordingClient::As<t_Load_Attr_Gm>(attr[0]).uid);
  EXPECT_STREQ("gm_server", RecordingClient::As<t_Load_Attr_Gm>(attr[0]).gmName);
  EXPECT_EQ(1u, game->command.Of(CMD_KESTRO_EX, PARA_CHANNEL_QUERY_KESTRO).size());
  EXPECT_EQ(1u, game->command.Of(CMD_KESTRO_EX, PARA_QUERY_TEMPLATE_SETTING_KESTRO).size());

  Reply(1, "");
  // An empty text still yields one empty key, and the new list replaces the old one instead of
  // adding to it.
  EXPECT_EQ((Keys{"", "servergroup"}), priv->GetGmInfo().GetRights());
}

// The reply is dispatched from inside the send, before Login returns. Login has to store the typed
// name before sending; storing it afterwards would overwrite gm_server with gm01.
TEST_F(PrivilegeTest, AnAnswerThatComesWhileTheLoginIsSentKeepsTheServersName) {
  bool answered = false;
  game->command.onSend = [&](const std::string& bytes) {
    // An accepted login sends more commands through this client and so re-enters the hook; only
    // the first login command may trigger a reply.
    if (answered || !RecordingClient::Is(bytes, CMD_KESTRO_EX, PARA_DOMAIN_AUTH_KESTRO)) return;
    answered = true;
    Reply(1, "a");
  };
  priv->Login("gm01", "pw");
  game->command.onSend = nullptr;
  ASSERT_TRUE(answered);
  EXPECT_EQ("gm_server", priv->GetGmName());
}

TEST_F(PrivilegeTest, RefusedLoginsReportTheirCode) {
  priv->Login("gm01", "pw");
  Reply(1, "a");
  // Drops the requests that followed the accepted login, so the final check sees only what
  // refusals send.
  game->command.sent.clear();
  for (BYTE ret : {0, 2, 3, 7}) Reply(ret, "x&y", 55, "other");
  EXPECT_EQ((std::vector<std::pair<int, int>>{{7, 1}, {7, 0}, {7, 2}, {7, 3}, {7, 7}}), results);
  EXPECT_EQ((Keys{"a", "servergroup"}), priv->GetGmInfo().GetRights());
  EXPECT_EQ(9, priv->GetGmId());
  EXPECT_TRUE(game->command.sent.empty());

  // Without a callback a reply is applied all the same.
  priv->SetAuthHandler(nullptr);
  Reply(1, "z");
  EXPECT_TRUE(priv->HasRight("z"));
}

TEST_F(PrivilegeTest, RightsTextsAndReloads) {
  EXPECT_EQ((Keys{"a", "", "b", "servergroup"}), PrivilegeManager::SplitRights("a&&b"));
  EXPECT_EQ((Keys{"a", "", "servergroup"}), PrivilegeManager::SplitRights("a&"));
  EXPECT_EQ((Keys{"", "a", "servergroup"}), PrivilegeManager::SplitRights("&a"));

  int reloads = 0;
  priv->SetReloadPrivHandler([&] { ++reloads; });
  Reply(1, "old");
  // Without this, the attribute request from the accepted login would make the last count in this
  // test 2.
  game->command.sent.clear();
  // This notice makes the manager ask for its rights with the current uid, 9. The reply to that
  // request then replaces rights, uid and name together.
  Cmd::Kestro::t_NoticeReloadPrivGM changed;
  game->command.Dispatch(MakeCmd(changed));
  auto request = game->command.Of(CMD_KESTRO_EX, PARA_RELOAD_PRIV);
  ASSERT_EQ(1u, request.size());
  EXPECT_EQ(42u, request[0].size());
  EXPECT_EQ(9u, RecordingClient::As<t_Reload_Priv>(request[0]).uid);

  t_ReloadPriv_Reply_Kestro reload;
  reload.uid = 12;
  CopyTextToField(reload.gmName, sizeof reload.gmName, "renamed");
  CopyTextToField(reload.privlist, sizeof reload.privlist, "a&&b");
  game->command.Dispatch(MakeCmd(reload));
  EXPECT_EQ((Keys{"a", "", "b", "servergroup"}), priv->GetGmInfo().GetRights());
  EXPECT_EQ(12, priv->GetGmId());
  EXPECT_EQ("renamed", priv->GetGmName());
  EXPECT_EQ(1, reloads);

  Cmd::Kestro::t_NoticeReloadAttrGM attrChanged;
  game->command.Dispatch(MakeCmd(attrChanged));
  EXPECT_EQ(1u, game->command.Of(CMD_KESTRO_EX, PARA_LOAD_GMATTR).size());
}

TEST_F(PrivilegeTest, AttributeText) {
  int calls = 0;
  // A success adds 1 and a failure 100, so a total of 3 means three successes and no failure.
  priv->SetGmAttrHandler([&](bool ok) { calls += ok ? 1 : 100; });
  Attr("<attr><group_id>3</group_id><group_name>客服组</group_name><work_state>2</work_state>"
       "<max_auto_works>5</max_auto_works><is_auto_work>1</is_auto_work><AO_opQueryQueue/><AO_opStatistic>x"
       "</AO_opStatistic></attr>");
  GmInfo info = priv->GetGmInfo();
  EXPECT_EQ("gm_attr", info.GetName());
  EXPECT_EQ(3, info.GetGroupId());
  EXPECT_EQ("客服组", info.GetGroupName());
  EXPECT_EQ(2, info.GetWorkState());
  EXPECT_EQ(5, info.GetMaxAutoWorks());
  EXPECT_EQ(1, info.GetAutoAccept());
  EXPECT_EQ((Keys{"AO_opQueryQueue", "AO_opStatistic"}), info.GetAoRights());
  EXPECT_EQ(1, calls);

  // Fields missing from a reply keep their values, whereas the AO_ list is replaced as a whole
  // once such an element is present.
  Attr("<attr><group_id>7</group_id><AO_opReply/></attr>");
  info = priv->GetGmInfo();
  EXPECT_EQ(7, info.GetGroupId());
  EXPECT_EQ("客服组", info.GetGroupName());
  EXPECT_EQ(2, info.GetWorkState());
  EXPECT_EQ(5, info.GetMaxAutoWorks());
  EXPECT_EQ((Keys{"AO_opReply"}), info.GetAoRights());

  // With no AO_ element at all, the previous list stays.
  Attr("<attr><group_id>8</group_id></attr>");
  EXPECT_EQ((Keys{"AO_opReply"}), priv->GetGmInfo().GetAoRights());
  EXPECT_EQ(3, calls);

  // Not XML: only the name changes, no callback.
  t_Return_Attr_Gm bad;
  CopyTextToField(bad.gmName, sizeof bad.gmName, "named");
  CopyTextToField(bad.content, sizeof bad.content, "<attr><group_id>9</attr");
  game->command.Dispatch(MakeCmd(bad));
  EXPECT_EQ("named", priv->GetGmName());
  EXPECT_EQ(8, priv->GetGmInfo().GetGroupId());
  EXPECT_EQ(3, calls);
}

// The commit charge of this process, in bytes.
SIZE_T CommittedBytes() {
  using Fn = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);
  // Looked up once at run time, so no psapi import is needed; get is null if the function is
  // missing.
  static const Fn get = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (get == nullptr || !get(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}

// Every change of a GM's attributes brings a reply: its parsed text is freed
// once read, so thousands of replies leave the process as it was.
TEST_F(PrivilegeTest, AttributeRepliesLeaveNoDocumentBehind) {
  std::string xml = "<attr><group_id>4</group_id>";
  while (xml.size() < 3900) xml += "<k" + std::to_string(xml.size()) + ">some value</k" + std::to_string(xml.size()) + ">";
  xml += "</attr>";
  // One reply before the first measurement gets one-time allocations out of the way.
  Attr(xml);
  const SIZE_T before = CommittedBytes();
  ASSERT_NE(before, 0u);
  // The text alone is about 3900 bytes, so 3000 kept copies would take some 11.7 million bytes,
  // past the limit of 4194304.
  for (int i = 0; i < 3000; ++i) Attr(xml);
  const SIZE_T after = CommittedBytes();
  EXPECT_EQ(4, priv->GetGmInfo().GetGroupId());
  // SIZE_T is unsigned: a process that shrank has to count as 0, or the difference would wrap to a
  // huge growth.
  EXPECT_LT(after > before ? after - before : 0, 4u << 20) << before << " -> " << after;
}

}  // namespace
