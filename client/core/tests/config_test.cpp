// Configuration files, the element store and the replies that fill them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <sstream>

#include "ConfigManager.h"
#include "FakeGame.h"
#include "KestroCmdex.h"
#include "KestroConfig.h"
#include "Utility.h"
#include "wndkeylistener.h"

using namespace Cmd::KestroEx;

namespace {

// Replaces an earlier file of that name. Binary mode keeps the line ends as given, and the stream
// is closed on return, so the caller can load the file at once.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path.c_str(), std::ios::binary);
  f << text;
}

std::string ReadIni(const std::string& path, const char* section, const char* key) {
  char buf[4096] = {0};
  GetPrivateProfileStringA(section, key, "<none>", buf, sizeof(buf), path.c_str());
  return buf;
}

stZoneObject Zone(DWORD id, const char* name, WORD inUse = 1) {
  stZoneObject z;
  z.zone.id = id;
  CopyTextToField(z.name, sizeof(z.name), name);
  z.isUse = inUse;
  return z;
}

// Builds a reply as it arrives: the head, then the zones as raw structures. With claimed left at
// -1 the head gives the true number; another value lets a test claim more zones than the bytes
// hold. The size field is one byte, so 256 zones would be claimed as 0.
CmdPtr ZoneReply(BYTE ret, const std::vector<stZoneObject>& zones, int claimed = -1) {
  t_ZoneList_Reply_Kestro head;
  head.ret = ret;
  head.size = static_cast<BYTE>(claimed < 0 ? zones.size() : static_cast<std::size_t>(claimed));
  std::string body;
  for (const stZoneObject& z : zones) body.append(reinterpret_cast<const char*>(&z), sizeof z);
  return MakeCmd(head, body);
}

// Serves the reply types that carry one text field named content. Several entries travel in that
// one text, separated by line breaks. The uid of 42 is also the one the queries and uploads below
// are expected to carry.
template <class Reply>
CmdPtr TextReply(const std::string& text) {
  Reply r;
  r.uid = 42;
  CopyTextToField(r.content, sizeof(r.content), text);
  return MakeCmd(r);
}

// Like ZoneReply for the lists with a 32-bit count. The count is always given by the caller and
// not taken from elems, so that it can disagree with the body.
template <class Reply, class Elem>
CmdPtr Paged(const std::vector<Elem>& elems, DWORD claimed) {
  Reply head;
  head.size = claimed;
  std::string body;
  for (const Elem& e : elems) body.append(reinterpret_cast<const char*>(&e), sizeof e);
  return MakeCmd(head, body);
}

class ConfigTest : public ::testing::Test {
 protected:
  // Registering the handlers lets a test feed a reply through game->command.Dispatch, the way it
  // comes from the connection. Tests that need to know whether a reply was accepted call the On...
  // method themselves, because it returns that.
  void SetUp() override {
    dir = MakeTempDir("cfg");
    game = &games.Add(7);
    game->config.SetBaseDir(dir);
    game->config.RegisterHandlers(game->command);
  }
  ConfigManager& config() { return game->config; }
  ElementData& data() { return config().GetElementObject()->GetData(); }
  std::string Ini(const char* section, const char* key) { return ReadIni(config().GetIniPath(), section, key); }

  FakeGames games;
  // Points into games, which owns the fake game, and so is valid as long as the fixture.
  FakeGame* game = nullptr;
  std::string dir;
};

TEST_F(ConfigTest, MainConfigReaders) {
  std::string path = dir + "\\config.xml";
  // Of the five games only 7 and 20 are kept: 8 is disabled, 9 has no name and one has no id. The
  // empty page element and the XML comment between the pages add nothing to the list of
  // interfaces. Names are UTF-8 in the file and come back in the ANSI code page.
  WriteFile(path,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n"
            " <dump>6</dump><res_dll>KestroRes.dll</res_dll><skin>green</skin>\n"
            " <interface><page>main.htm</page><!-- c --><page/><page>two.htm</page></interface>\n"
            " <games>\n"
            "  <game id=\"7\" name=\"" + AnsiToUtf8("天堂") + "\" enabled=\"1\"/>\n"
            "  <game id=\"8\" name=\"off\" enabled=\"0\"/>\n"
            "  <game id=\"9\" enabled=\"1\"/>\n"
            "  <game name=\"noid\" enabled=\"1\"/>\n"
            "  <game id=\"20\" name=\"Sovak\" enabled=\"1\"/>\n"
            " </games>\n</config>\n");
  KestroConfig cfg;
  ASSERT_TRUE(cfg.Load(path));
  EXPECT_EQ(6, cfg.GetDump());
  // The file has no monitorlimit element, so this is the default; a file that sets it to 300 is
  // read further down. A missing dump gives 0.
  EXPECT_EQ(5000, cfg.GetMonitorLimit());
  std::string text;
  ASSERT_TRUE(cfg.GetResDll(text));
  EXPECT_EQ("KestroRes.dll", text);
  EXPECT_FALSE(cfg.GetUserManageUrl(text));
  EXPECT_EQ((std::vector<std::string>{"main.htm", "two.htm"}), cfg.GetInterfaces());
  EXPECT_EQ((std::map<int, std::string>{{7, "天堂"}, {20, "Sovak"}}), cfg.GetGames());

  WriteFile(path, "<config><monitorlimit>300</monitorlimit></config>");
  KestroConfig other;
  ASSERT_TRUE(other.Load(path));
  EXPECT_EQ(300, other.GetMonitorLimit());
  EXPECT_EQ(0, other.GetDump());

  KestroConfig missing;
  // A failed Load leaves a usable object whose readers give their defaults.
  EXPECT_FALSE(missing.Load(dir + "\\none.xml"));
  EXPECT_EQ(5000, missing.GetMonitorLimit());
  EXPECT_TRUE(missing.GetGames().empty());
}

TEST_F(ConfigTest, GameFileReadsAndSavedGroupsReadBackEqual) {
  std::string path = dir + "\\7.xml";
  // The countries mix good and bad entries: an id that is no number, stray text and an entry
  // without a name are passed over, and of the two entries with id 1 the later one wins. The chat
  // server has no port, which reads as 0.
  WriteFile(path,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
            " <comm_server ip=\"10.0.0.1\" port=\"9904\"/>\n <chat_server ip=\"10.0.0.2\"/>\n"
            " <countries>\n  <c id=\"1\" name=\"" + AnsiToUtf8("魏国") + "\"/>\n  <c id=\"x\" name=\"bad\"/>\n"
            "  text\n  <c id=\"2\" name=\"" + AnsiToUtf8("蜀国") + "\"/>\n  <c id=\"1\" name=\"later\"/>\n  <c id=\"3\"/>\n"
            " </countries>\n"
            " <groups><item zone=\"65537\" group=\"" + AnsiToUtf8("电信") + "\"/></groups>\n</game>\n");
  ASSERT_TRUE(config().Load(path));
  EXPECT_EQ(std::make_pair(std::string("10.0.0.1"), 9904), config().GetCommServer());
  EXPECT_EQ(std::make_pair(std::string("10.0.0.2"), 0), config().GetChatServer());
  EXPECT_EQ((std::map<int, std::string>{{1, "later"}, {2, "蜀国"}}), config().GetCountries());
  EXPECT_EQ((std::map<int, std::string>{{65537, "电信"}}), config().GetServerGroups());

  // The last name holds the five characters that XML has to escape, so it only comes back equal if
  // saving escapes them. The second manager reads the file afresh, which shows that the groups are
  // on disk and that saving kept the countries and the server address.
  const std::map<int, std::string> groups{{65538, "网通"}, {65537, "电信一"}, {131073, "A&B<\"'>"}};
  ASSERT_TRUE(config().SaveServerGroups(groups));
  EXPECT_EQ(groups, config().GetServerGroups());
  ConfigManager reread(7, game);
  ASSERT_TRUE(reread.Load(path));
  EXPECT_EQ(groups, reread.GetServerGroups());
  EXPECT_EQ(config().GetCountries(), reread.GetCountries());
  EXPECT_EQ(config().GetCommServer(), reread.GetCommServer());

  // A file without groups gets the element.
  WriteFile(path, "<game/>");
  ConfigManager bare(7, game);
  ASSERT_TRUE(bare.Load(path));
  ASSERT_TRUE(bare.SaveServerGroups({{5, "x"}}));
  ConfigManager bareAgain(7, game);
  ASSERT_TRUE(bareAgain.Load(path));
  EXPECT_EQ((std::map<int, std::string>{{5, "x"}}), bareAgain.GetServerGroups());
}

TEST_F(ConfigTest, MissingGameFile) {
  ConfigManager m(7, game);
  EXPECT_FALSE(m.Load(dir + "\\missing.xml"));
  EXPECT_EQ(std::make_pair(std::string(), 0), m.GetCommServer());
  EXPECT_TRUE(m.GetCountries().empty());
  // Saving fails because no file was loaded, yet the new groups still take effect in memory. A
  // false result therefore does not mean that the old groups are back.
  EXPECT_FALSE(m.SaveServerGroups({{1, "a"}}));
  EXPECT_EQ((std::map<int, std::string>{{1, "a"}}), m.GetServerGroups());
}

TEST_F(ConfigTest, ZoneListRepliesFillTheStore) {
  int calls = 0;
  config().AddZoneListener([&](ElementObject& store) {
    ++calls;
    EXPECT_EQ(config().GetElementObject(), &store);
  });
  // Zone lists arrive in parts. Each accepted reply adds to the store, 2 zones and then 1, and
  // calls the listener once with the store itself. The zone with isUse 0 is stored like the others
  // and is left out only by look-ups whose last argument is true.
  game->command.Dispatch(ZoneReply(1, {Zone(65537, "一区"), Zone(65538, "二区", 0)}));
  game->command.Dispatch(ZoneReply(1, {Zone(65539, "三区")}));
  ElementObject& store = *config().GetElementObject();
  ASSERT_EQ(3u, store.GetZones().size());
  EXPECT_EQ(2, calls);
  EXPECT_EQ("二区", store.GetZoneName(65538));
  // Look-ups that find nothing report it by value: an empty name, -1 from GetZoneId, or a zone
  // whose id is 0.
  EXPECT_EQ("", store.GetZoneName(1));
  EXPECT_EQ(-1, store.GetZoneId("二区", true));
  EXPECT_EQ(65538, store.GetZoneId("二区", false));
  EXPECT_EQ(0u, store.GetZoneByName("二区", true).zone.id);
  EXPECT_EQ(0u, store.GetZone(99).zone.id);

  // ret 0 changes nothing; a count beyond the bytes that came reads nothing.
  EXPECT_FALSE(config().OnZoneListReply(ZoneReply(0, {Zone(1, "x")})));
  EXPECT_FALSE(config().OnZoneListReply(ZoneReply(1, {Zone(2, "y")}, 2)));
  EXPECT_EQ(3u, store.GetZones().size());
  EXPECT_EQ(2, calls);
}

TEST_F(ConfigTest, ZoneRequestsOnceUntilReload) {
  // A request that could not be sent is not remembered as made, so the next call sends it. After
  // that success the third call returns true without sending, which leaves exactly one command.
  game->command.fail = true;
  EXPECT_FALSE(config().RequestZoneList());
  game->command.fail = false;
  EXPECT_TRUE(config().RequestZoneList());
  EXPECT_TRUE(config().RequestZoneList());
  auto sent = game->command.Of(CMD_KESTRO_EX, PARA_ZONELIST_KESTRO);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(8u, sent[0].size());
  EXPECT_EQ(7, RecordingClient::As<t_ZoneList_Kestro>(sent[0]).game);

  config().GetElementObject()->AddZone(Zone(1, "a"));
  // A reload empties the store before the new list comes, since replies are added to what is there
  // and the old zones would otherwise stay. It also sends a second request although one was made
  // before.
  EXPECT_TRUE(config().ReloadZoneList());
  EXPECT_TRUE(config().GetElementObject()->GetZones().empty());
  EXPECT_EQ(2u, game->command.Of(CMD_KESTRO_EX, PARA_ZONELIST_KESTRO).size());

  game->command.sent.clear();
  EXPECT_TRUE(config().RequestChannelsAndTemplates());
  ASSERT_EQ(2u, game->command.sent.size());  // the zone list was asked for already
  EXPECT_EQ(6u, game->command.Of(CMD_KESTRO_EX, PARA_CHANNEL_QUERY_KESTRO).at(0).size());
  auto query = game->command.Of(CMD_KESTRO_EX, PARA_QUERY_TEMPLATE_SETTING_KESTRO);
  ASSERT_EQ(1u, query.size());
  EXPECT_EQ(42u, RecordingClient::As<t_TemplateSetting_Query_Kestro>(query[0]).uid);
}

TEST_F(ConfigTest, ChannelAndColourReplies) {
  // A colour of an unknown channel creates an entry...
  t_ChatSetting_Reply_Kestro colour;
  // Colours and names come in separate replies, in either order, so a colour may be the first
  // thing known of a channel. Channel 6 has had no reply yet and reads as 0.
  colour.channelID = 5;
  colour.backColor = 0x123456;
  colour.frontColor = 0xABCDEF;
  game->command.Dispatch(MakeCmd(colour));
  EXPECT_EQ(0x123456u, data().GetChannelBackColor(5));
  EXPECT_EQ(0xABCDEFu, data().GetChannelTextColor(5));
  EXPECT_EQ(0u, data().GetChannelBackColor(6));

  // ...that the channel list replaces as a whole; no name or id 0 adds nothing.
  stChannel a, b, c;
  a.id = 5;
  CopyTextToField(a.name, sizeof a.name, "世界");
  b.id = 6;
  c.id = 0;
  CopyTextToField(c.name, sizeof c.name, "zero");
  // Only the first of the three channels is kept. Its colours are the defaults again, 32896 and
  // 16777215: the list drops the entry that the colour reply made instead of merging with it, so
  // colours have to arrive after the list to last.
  game->command.Dispatch(Paged<t_Channel_Reply_Kestro>(std::vector<stChannel>{a, b, c}, 3));
  auto channels = data().GetChannels();
  ASSERT_EQ(1u, channels.size());
  EXPECT_EQ("世界", channels[5].name);
  EXPECT_EQ(5, channels[5].id);
  EXPECT_EQ(32896u, channels[5].backColor);
  EXPECT_EQ(16777215u, channels[5].textColor);

  // A count that the bytes do not hold is dropped before any element is read.
  stChannel d;
  d.id = 9;
  CopyTextToField(d.name, sizeof d.name, "nine");
  // The count 0x80000000 times an even element size wraps to 0 in 32 bits, so a length check by a
  // plain 32-bit product would let it through. The count of 2 is the ordinary case of one element
  // too few.
  EXPECT_FALSE(config().OnChannelReply(Paged<t_Channel_Reply_Kestro>(std::vector<stChannel>{d}, 0x80000000u)));
  EXPECT_FALSE(config().OnChannelReply(Paged<t_Channel_Reply_Kestro>(std::vector<stChannel>{d}, 2)));
  EXPECT_EQ(1u, data().GetChannels().size());
}

TEST_F(ConfigTest, WordAndExpressionReplies) {
  // CRLF, a lone LF and a lone CR each end an entry, and empty lines add none, so the first text
  // gives two words. The second reply adds its word to them, as no login or query lies between.
  game->command.Dispatch(TextReply<t_PunishTemplate_Reply_Kestro>("刷屏\r\n\r\n辱骂\n"));
  game->command.Dispatch(TextReply<t_PunishTemplate_Reply_Kestro>("外挂"));
  game->command.Dispatch(TextReply<t_ChatTemplate_Reply_Kestro>("你好\r请稍等\r\n"));
  game->command.Dispatch(TextReply<t_BroadCastTP_Reply_Kestro>("维护公告\r\n活动公告\r\n"));
  EXPECT_EQ((std::vector<std::string>{"刷屏", "辱骂", "外挂"}), data().GetPunishWords());
  EXPECT_EQ((std::vector<std::string>{"你好", "请稍等"}), data().GetUsualWords());
  EXPECT_EQ((std::vector<std::string>{"维护公告", "活动公告"}), config().GetNoticeTemplates());

  const char* texts[] = {"chatF", "chatA", "repF", "repA", "other"};
  // Types 0 and 1 are the filter and automatic words for chat, 2 and 3 those for reports; the text
  // of type 5 must not show up in the four lists. The automatic chat words are stored under
  // "autoall", not under "chat".
  const WORD types[] = {0, 1, 2, 3, 5};
  for (int i = 0; i < 5; ++i) {
    t_SenseSetting_Reply_Kestro r;
    r.type = types[i];
    CopyTextToField(r.content, sizeof r.content, texts[i]);
    game->command.Dispatch(MakeCmd(r));
  }
  EXPECT_EQ("chatF", data().GetFilterWords("chat"));
  EXPECT_EQ("chatA", data().GetAutoFilterWords("autoall"));
  EXPECT_EQ("repF", data().GetFilterWords("report"));
  EXPECT_EQ("repA", data().GetAutoFilterWords("report"));

  // A 4096-byte content without a zero byte is read within its field.
  t_ChatTemplate_Reply_Kestro full;
  // Without a zero byte, reading it as a C string would run on past the field. The entry must come
  // back with exactly 4096 bytes.
  std::memset(full.content, 'w', sizeof full.content);
  game->command.Dispatch(MakeCmd(full));
  EXPECT_EQ(4096u, data().GetUsualWords().back().size());
}

TEST_F(ConfigTest, BatchReplyTemplatesKeepConfigIni) {
  game->command.Dispatch(TextReply<t_BatchRpyTplSetting_Reply_Kestro>("一\r\n二\r\n三\r\n"));
  // The list counts from 0 and the sections from 1, so entry 1 is kept in text_2. Each change to
  // the list is written to the file at once, together with the count.
  EXPECT_EQ((std::vector<std::string>{"一", "二", "三"}), config().GetBatchReplyTemplates());
  EXPECT_EQ("一", Ini("text_1", "context"));
  EXPECT_EQ("三", Ini("text_3", "context"));
  EXPECT_EQ("3", Ini("text_count", "number"));

  config().SetBatchReplyTemplate(1, "二改");
  EXPECT_EQ("二改", Ini("text_2", "context"));
  // Index -1 appends. After the removal of entry 0 the later texts move up one section each, and
  // the former last section stays with an empty text; readers must therefore go by text_count and
  // not look for the first missing section.
  config().SetBatchReplyTemplate(-1, "四");
  EXPECT_EQ("四", Ini("text_4", "context"));
  EXPECT_EQ("4", Ini("text_count", "number"));
  config().RemoveBatchReplyTemplate(0);
  EXPECT_EQ("二改", Ini("text_1", "context"));
  EXPECT_EQ("三", Ini("text_2", "context"));
  EXPECT_EQ("四", Ini("text_3", "context"));
  EXPECT_EQ("", Ini("text_4", "context"));
  EXPECT_EQ("3", Ini("text_count", "number"));
  // The list has three entries, so 3 is just past its end. Both calls must change nothing.
  config().RemoveBatchReplyTemplate(3);
  config().RemoveBatchReplyTemplate(-1);
  EXPECT_EQ(3u, config().GetBatchReplyTemplates().size());

  // What a reader of the file (the plug-in) finds: exactly the three.
  int n = GetPrivateProfileIntA("text_count", "number", 0, config().GetIniPath().c_str());
  // Reads the way a program with nothing but the file would: the count first, then that many
  // sections.
  std::vector<std::string> read;
  for (int i = 1; i <= n; ++i) read.push_back(Ini(("text_" + std::to_string(i)).c_str(), "context"));
  EXPECT_EQ(config().GetBatchReplyTemplates(), read);
}

// What the server answers to the template query (one reply per list).
void AnswerTemplateQuery(FakeGame& game, const std::string& punish, const std::string& usual,
                         const std::string& notices, const std::vector<std::string>& batch) {
  // Sent through the registered handlers in the order punish words, usual words, notices, batch
  // replies. The batch texts go out as one reply each, which lets a round test that a second reply
  // adds to the first.
  game.command.Dispatch(TextReply<t_PunishTemplate_Reply_Kestro>(punish));
  game.command.Dispatch(TextReply<t_ChatTemplate_Reply_Kestro>(usual));
  game.command.Dispatch(TextReply<t_BroadCastTP_Reply_Kestro>(notices));
  for (const std::string& b : batch) game.command.Dispatch(TextReply<t_BatchRpyTplSetting_Reply_Kestro>(b));
}

// Every section config.ini names: text_1 .. text_<text_count>, and whether
// one more section is left after them.
std::vector<std::string> IniList(const std::string& path, bool* extra) {
  // A file without a count gives -1, so the loop does not run and the list is empty.
  int n = GetPrivateProfileIntA("text_count", "number", -1, path.c_str());
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(ReadIni(path, ("text_" + std::to_string(i)).c_str(), "context"));
  *extra = ReadIni(path, ("text_" + std::to_string(n + 1)).c_str(), "context") != "<none>";
  return out;
}

TEST_F(ConfigTest, EachAcceptedLoginReplacesTheListsItAsksFor) {
  t_Damain_AuthReply_Kestro accepted;
  accepted.ret = 1;
  accepted.uid = 42;
  CopyTextToField(accepted.gmName, sizeof accepted.gmName, "gm01");
  // Each round is one login and the answers to it. Rounds one and two are equal to show that
  // nothing is doubled; in round three the list shrinks from three entries to two, so a text_3
  // left in the file would be noticed.
  struct Round {
    std::vector<std::string> batchReplies;  // the server's batch-reply texts
    std::vector<std::string> batch;         // the list after the round
  } rounds[] = {
      {{"一\r\n二\r\n三"}, {"一", "二", "三"}},
      {{"一\r\n二\r\n三"}, {"一", "二", "三"}},  // the same again: nothing doubled
      {{"甲", "乙"}, {"甲", "乙"}},                // two replies of one round follow each other
      {{"甲", "乙"}, {"甲", "乙"}},
  };
  for (const Round& r : rounds) {
    // Cleared for each round, so that the check below counts the template query of this login
    // alone.
    game->command.sent.clear();
    // Accepting the login sends the template query, and that query is what makes the next reply of
    // each kind replace its list. Further replies of the same kind add to it: in round three the
    // first reply drops the old entries and the second only adds its own.
    ASSERT_TRUE(game->priv.OnAuthReply(MakeCmd(accepted)));
    ASSERT_EQ(1u, game->command.Of(CMD_KESTRO_EX, PARA_QUERY_TEMPLATE_SETTING_KESTRO).size());
    AnswerTemplateQuery(*game, "刷屏\r\n辱骂", "你好", "维护公告\r\n活动公告", r.batchReplies);
    EXPECT_EQ((std::vector<std::string>{"刷屏", "辱骂"}), data().GetPunishWords());
    EXPECT_EQ((std::vector<std::string>{"你好"}), data().GetUsualWords());
    EXPECT_EQ((std::vector<std::string>{"维护公告", "活动公告"}), config().GetNoticeTemplates());
    EXPECT_EQ(r.batch, config().GetBatchReplyTemplates());
    // Starts as true, so that the check fails unless IniList has written it.
    bool extra = true;
    EXPECT_EQ(r.batch, IniList(config().GetIniPath(), &extra));
    EXPECT_FALSE(extra);  // no section of a longer earlier list is left
  }

  // The uploads after it carry the single lists.
  for (int kind : {1, 3, 4, 5}) ASSERT_TRUE(config().UploadTemplates(kind));
  EXPECT_STREQ("刷屏\r\n辱骂\r\n", RecordingClient::As<t_PunishTP_Setting_Kestro>(
                                      game->command.Of(CMD_KESTRO_EX, PARA_PUNISHTP_SETTING_KESTRO).at(0)).context);
  EXPECT_STREQ("维护公告\r\n活动公告\r\n", RecordingClient::As<t_BroadCastTP_Setting_Kestro>(
                                            game->command.Of(CMD_KESTRO_EX, PARA_BROADCASTTP_SETTING_KESTRO).at(0)).context);
  EXPECT_STREQ("你好\r\n", RecordingClient::As<t_ChatMsg_Setting_Kestro>(
                               game->command.Of(CMD_KESTRO_EX, PARA_CHATMSG_SETTING_KESTRO).at(0)).context);
  EXPECT_STREQ("甲\r\n乙\r\n", RecordingClient::As<t_BatchRpyTpl_Setting_Kestro>(
                                  game->command.Of(CMD_KESTRO_EX, PARA_BATCHRPY_SETTING_KESTRO).at(0)).context);

  // Replies without a query of their own (the editing dialogs' lists) append.
  game->command.Dispatch(TextReply<t_ChatTemplate_Reply_Kestro>("再见"));
  EXPECT_EQ((std::vector<std::string>{"你好", "再见"}), data().GetUsualWords());
}

TEST_F(ConfigTest, NoticeTemplatesInMemory) {
  // An index outside the list appends: 0 on the empty list, then 5 on a list of one. The next call
  // with 0 finds an entry and replaces it. Removing outside the list does nothing.
  config().SetNoticeTemplate(0, "a");
  config().SetNoticeTemplate(5, "b");
  config().SetNoticeTemplate(0, "c");
  config().RemoveNoticeTemplate(7);
  EXPECT_EQ((std::vector<std::string>{"c", "b"}), config().GetNoticeTemplates());
  config().RemoveNoticeTemplate(0);
  EXPECT_EQ((std::vector<std::string>{"b"}), config().GetNoticeTemplates());
}

TEST_F(ConfigTest, UploadsSendTheLists) {
  config().SetNoticeTemplate(-1, "公告一");
  config().SetNoticeTemplate(-1, "two");
  ASSERT_TRUE(config().UploadTemplates(3));
  auto notice = game->command.Of(CMD_KESTRO_EX, PARA_BROADCASTTP_SETTING_KESTRO);
  ASSERT_EQ(1u, notice.size());
  // The command has its full fixed size however short the text is.
  ASSERT_EQ(4106u, notice[0].size());
  auto cmd = RecordingClient::As<t_BroadCastTP_Setting_Kestro>(notice[0]);
  EXPECT_EQ(42u, cmd.uid);
  EXPECT_STREQ("公告一\r\ntwo\r\n", cmd.context);

  // Longer than the field: cut to 4095 bytes and terminated.
  config().SetBatchReplyTemplate(-1, std::string(5000, 'x'));
  ASSERT_TRUE(config().UploadTemplates(5));
  auto batch = RecordingClient::As<t_BatchRpyTpl_Setting_Kestro>(
      game->command.Of(CMD_KESTRO_EX, PARA_BATCHRPY_SETTING_KESTRO).at(0));
  EXPECT_EQ(4095u, strnlen(batch.context, sizeof batch.context));

  data().SetFilterWords("f0", "chat");
  data().SetAutoFilterWords("f1", "autoall");
  data().SetFilterWords("f2", "report");
  data().SetAutoFilterWords("f3", "report");
  ASSERT_TRUE(config().UploadTemplates(2));
  auto sense = game->command.Of(CMD_KESTRO_EX, PARA_SENSE_SETTING_KESTRO);
  ASSERT_EQ(4u, sense.size());
  // The order in which the four commands are sent: for reports the automatic words (type 3) go
  // before the filter words (type 2). The types are the same as in the replies.
  const WORD order[] = {0, 1, 3, 2};
  const char* words[] = {"f0", "f1", "f3", "f2"};
  for (int i = 0; i < 4; ++i) {
    auto s = RecordingClient::As<t_Sense_Setting_Kestro>(sense[i]);
    EXPECT_EQ(order[i], s.type);
    EXPECT_STREQ(words[i], s.sensewords);
  }

  // Stored as 9 and then 3 but sent in order of id, so channel 3 comes first. In a Channel the
  // back colour stands before the text colour: {"a", 3, 4, 5} is sent with backColor 4 and
  // frontColor 5.
  data().SetChannel(Channel{"b", 9, 1, 2});
  data().SetChannel(Channel{"a", 3, 4, 5});
  ASSERT_TRUE(config().UploadTemplates(0));
  auto colours = game->command.Of(CMD_KESTRO_EX, PARA_CHATTP_SETTING_KESTRO);
  ASSERT_EQ(2u, colours.size());
  auto first = RecordingClient::As<t_CHATTP_Setting_Kestro>(colours[0]);
  EXPECT_EQ(3u, first.channelID);
  EXPECT_EQ(5u, first.frontColor);
  EXPECT_EQ(4u, first.backColor);

  data().AddPunishWord("p1");
  ASSERT_TRUE(config().UploadTemplates(1));
  EXPECT_STREQ("p1\r\n", RecordingClient::As<t_PunishTP_Setting_Kestro>(
                             game->command.Of(CMD_KESTRO_EX, PARA_PUNISHTP_SETTING_KESTRO).at(0)).context);
  data().AddUsualWord("u1");
  ASSERT_TRUE(config().UploadTemplates(4));
  EXPECT_EQ(1u, game->command.Of(CMD_KESTRO_EX, PARA_CHATMSG_SETTING_KESTRO).size());
  std::size_t before = game->command.sent.size();
  // A kind that is not known counts as done: the call returns true and sends nothing.
  EXPECT_TRUE(config().UploadTemplates(6));
  EXPECT_EQ(before, game->command.sent.size());
}

TEST_F(ConfigTest, HotKeyReplyRegistersKeys) {
  // The number in the key text is also the key under which GetKeys lists the entry. The second
  // element has a type but an empty text, so two of the three are registered although the count
  // says 3.
  std::vector<stBosskey> keys(3);
  keys[0].type = 1;
  keys[0].delay = 600;
  CopyTextToField(keys[0].bosskey, sizeof keys[0].bosskey, "628");  // Ctrl+F9 (0x274 + 4)
  CopyTextToField(keys[0].reason, sizeof keys[0].reason, "刷屏");
  keys[1].type = 10;  // no key text: not registered
  keys[2].type = 3;
  CopyTextToField(keys[2].bosskey, sizeof keys[2].bosskey, "1143");  // Alt+w (0x477)
  game->command.Dispatch(Paged<t_BossKey_Reply_Kestro>(keys, 3));
  auto registered = game->keys.GetKeys();
  // Asserted before the look-ups, because operator[] on a map would add a missing key instead of
  // failing.
  ASSERT_EQ(2u, registered.size());
  EXPECT_EQ(1, registered[628].punishType);
  EXPECT_EQ(600, registered[628].duration);
  EXPECT_EQ("刷屏", registered[628].reason);
  EXPECT_EQ(3, registered[1143].punishType);
  EXPECT_NE(nullptr, AccelTable::Instance().GetHandle());

  // A count past the bytes that came registers nothing.
  EXPECT_FALSE(config().OnBossKeyReply(Paged<t_BossKey_Reply_Kestro>(std::vector<stBosskey>{keys[2]}, 2)));
  // The accelerator table is shared by the whole process and outlives the fixture, so the keys are
  // taken out again. The true results also show that both were registered.
  EXPECT_TRUE(game->keys.RemoveKey(628));
  EXPECT_TRUE(game->keys.RemoveKey(1143));
}

// Command ids that reached the window of the key translation.
std::vector<WORD> g_commands;
// Notes the low word of wParam, which for an accelerator is the command id; the high word only
// tells where the command came from.
LRESULT CALLBACK CommandWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(ConfigTest, HotKeyRepliesOfTheDispatchThreadChangeTheTableOnTheUserInterfaceThread) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &CommandWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KestroHotKeyTarget";
  RegisterClassA(&wc);
  // The window is never shown. It is needed because TranslateAcceleratorA sends its WM_COMMAND to
  // a window, and the window procedure is where the test sees it.
  HWND wnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(wnd, nullptr);
  // The counter belongs to the process and may already have moved, so the checks below compare
  // with this value and not with 0.
  const unsigned refusedBefore = AccelTable::OffThreadChanges();
  std::vector<stBosskey> keys(2);
  keys[0].type = 1;
  keys[0].delay = 600;
  CopyTextToField(keys[0].bosskey, sizeof keys[0].bosskey, std::to_string(VK_F9).c_str());  // F9 alone
  keys[1].type = 3;
  CopyTextToField(keys[1].bosskey, sizeof keys[1].bosskey, "1143");  // Alt+w

  std::atomic<bool> done{false};
  std::thread dispatch([&] {
    // The count switches between 1 and 2, so that successive replies ask for different tables
    // while the other thread is using one. The last round has i = 199, which is odd, and so ends
    // with both keys.
    for (int i = 0; i < 200; ++i) game->command.Dispatch(Paged<t_BossKey_Reply_Kestro>(keys, i % 2 ? 2 : 1));
    done = true;
  });
  // Meanwhile the user-interface thread translates keys with the table and
  // reads it as an opening dialog does, running what is posted to it.
  MSG key{wnd, WM_KEYDOWN, VK_F9, 1, 0, {0, 0}};
  while (!done.load()) {
    // The handle is fetched anew in each round, since a rebuild may have replaced the table. The
    // result does not matter here: before the first reply is handled there may be no key to
    // translate.
    TranslateAcceleratorA(wnd, AccelTable::Instance().GetHandle(), &key);
    AccelTable::Instance().Keys();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // The dispatch thread can post its last change after the loop above has emptied the queue. The
  // queue is therefore emptied once more after the join; without that the checks could see the
  // table of an earlier reply.
  dispatch.join();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

  // An unchanged counter means that the replies handed their changes over to this thread and did
  // not try to make them on the dispatch thread.
  EXPECT_EQ(refusedBefore, AccelTable::OffThreadChanges());
  auto registered = game->keys.GetKeys();
  ASSERT_EQ(2u, registered.size());  // the last reply: both keys, each once
  EXPECT_EQ(3, registered[1143].punishType);
  // The key still works: F9 sends its command.
  g_commands.clear();
  // The loop above has already recorded commands, hence the clear just before.
  // TranslateAcceleratorA returns only after the window procedure has handled the message, so the
  // command can be checked right away without running the message loop.
  ASSERT_NE(0, TranslateAcceleratorA(wnd, AccelTable::Instance().GetHandle(), &key));
  ASSERT_EQ(1u, g_commands.size());
  AccelKey entry;
  // The table gives out the command ids itself, so the expected one is looked up by key and
  // modifiers.
  for (const AccelKey& k : AccelTable::Instance().Keys())
    if (k.key == VK_F9 && k.modifiers == 0) entry = k;
  EXPECT_EQ(entry.command, g_commands[0]);

  // A change asked for on another thread is refused and counted.
  std::thread([] { EXPECT_FALSE(AccelTable::Instance().Rebuild()); }).join();
  EXPECT_EQ(refusedBefore + 1, AccelTable::OffThreadChanges());
  // Takes the keys out of the process-wide table and rebuilds it on this thread, where that is
  // allowed, so that later tests do not start with them.
  game->keys.RemoveKey(VK_F9);
  game->keys.RemoveKey(1143);
  game->keys.RebuildAccelerators();
  DestroyWindow(wnd);
}

TEST_F(ConfigTest, RepliesOnTheDispatchThreadWhileTheUserInterfaceReads) {
  std::atomic<int> listened{0};
  // A listener before the replies start: however the threads interleave,
  // the replies find one.
  config().AddZoneListener([&listened](ElementObject&) { ++listened; });
  std::thread dispatch([&] {
    for (int i = 0; i < 300; ++i) {
      // Ids run from 1 to 300, each used once, so a zone lost between the threads shows in the
      // final count.
      game->command.Dispatch(ZoneReply(1, {Zone(static_cast<DWORD>(i + 1), "z")}));
      game->command.Dispatch(TextReply<t_BroadCastTP_Reply_Kestro>("t" + std::to_string(i)));
      game->command.Dispatch(TextReply<t_ChatTemplate_Reply_Kestro>("u"));
    }
  });
  std::size_t seen = 0;
  for (int i = 0; i < 300; ++i) {
    // Adds listeners while replies may be calling the ones already there, so the list of listeners
    // is under test as well as the stores.
    config().AddZoneListener([&listened](ElementObject&) { ++listened; });
    seen = std::max(seen, config().GetElementObject()->GetZones().size());
    seen = std::max(seen, config().GetNoticeTemplates().size());
    // Both threads append to the same list: 300 notices from the replies and 300 from here must
    // make 600. A lost update would leave fewer.
    config().SetNoticeTemplate(-1, "ui");
    data().GetUsualWords();
  }
  dispatch.join();
  // Exact counts can be asked for only after the join. The 300 usual words all have the same text,
  // so the count also shows that equal entries are kept. How often the listeners ran depends on
  // the timing, which is why only more than 0 is required.
  EXPECT_EQ(300u, config().GetElementObject()->GetZones().size());
  EXPECT_EQ(600u, config().GetNoticeTemplates().size());
  EXPECT_EQ(300u, data().GetUsualWords().size());
  EXPECT_GT(listened.load(), 0);
  EXPECT_LE(seen, 600u);
}

TEST(ElementStore, PunishNamesAndWordEdits) {
  FakeGames games;
  games.Add(3);
  ChatRecord r;
  // Type 1 has two names: with a duration of 600 it is the punishment, with 0 its lifting. Type 4
  // keeps its name with a duration of 0. A game id that was not added gives an empty name.
  r.punishType = 1;
  r.duration = 600;
  EXPECT_EQ("禁言", r.GetPunishName(3));
  r.duration = 0;
  EXPECT_EQ("解除禁言", r.GetPunishName(3));
  r.punishType = 4;
  EXPECT_EQ("警告", r.GetPunishName(3));
  EXPECT_EQ("", r.GetPunishName(99));

  ElementData d(3, &games.Add(3));
  // The same index rules as for the notices: -1 and the too large 9 append, 0 replaces the entry
  // that is there, and removing entry 5 of two does nothing.
  d.SetUsualWord(-1, "a");
  d.SetUsualWord(0, "b");
  d.SetUsualWord(9, "c");
  d.RemoveUsualWord(5);
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), d.GetUsualWords());
  d.RemoveUsualWord(0);
  EXPECT_EQ((std::vector<std::string>{"c"}), d.GetUsualWords());
  // Id 0 is refused here just as in a channel list from the server, even with a name.
  d.SetChannel(Channel{"zero", 0, 1, 1});
  EXPECT_TRUE(d.GetChannels().empty());
}

}  // namespace
