// The talk window (through a recording page in place of the browser's
// document), the player guide and the chat-with-player / guide log query
// form under wine64 + Xvfb, over the dialog tests' games (noticegame.h):
// commands go to the game's recording command connection, answers and chat
// lines come on a dispatch thread, modal dialogs are answered from a timer.
#include <winsock2.h>  // before windows.h
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "addplayerdlg.h"
#include "dialogharness.h"
#include "guidedlg.h"
#include "lifetimecanary.h"
#include "modalscript.h"
#include "noticegame.h"
#include "querychatlogdlg.h"
#include "recordingpage.h"
#include "talkdlg.h"

using namespace kestro::testing;
using Cmd::Kestro::t_Chat_Kestro;
using Cmd::Kestro::t_Guide_Kestro;
using Cmd::Kestro::t_userOnline_Kestro;
using Cmd::KestroEx::stGuideLog;
using Cmd::KestroEx::t_Query_GuideLog;

namespace {

const int kGame = 5;   // "测试区": countries 1 魏国, 2 蜀国, 3 吴国
const int kOther = 7;  // "无国家": no countries
const int kUtf8 = 10019;  // "官服": its server speaks UTF-8

// The filter items of a log query's condition field: "field op value".
std::vector<std::string> Items(const t_Query_GuideLog& query) {
  // The field holds items such as "opFlag\x1Feq\x1F1": 0x1F parts the field, the operator and the
  // value, and 0x1E ends an item. For the checks this becomes "opFlag eq 1". An empty field gives
  // an empty list.
  std::vector<std::string> items;
  std::string item;
  // The size is tested before the byte is read, so a field filled to its end without a closing
  // zero stops the loop too.
  for (std::size_t i = 0; i < sizeof query.condition && query.condition[i] != 0; ++i) {
    const char c = query.condition[i];
    if (c == '\x1E') {
      items.push_back(item);
      item.clear();
    } else {
      item += c == '\x1F' ? ' ' : c;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

// A guide-log answer (129/151) claiming `count` rows and holding `rows`.
CmdPtr GuideLogAnswer(DWORD count, const std::vector<stGuideLog>& rows) {
  // Ten bytes of header come first: the command and parameter bytes, four bytes left at zero, and
  // the count from byte 6 on; the rows start at byte 10. The count is written as given and not
  // taken from rows, so a test can send an answer that claims seven rows and carries two.
  std::string bytes(10 + rows.size() * sizeof(stGuideLog), '\0');
  bytes[0] = char(Cmd::KestroEx::CMD_KESTRO_EX);
  bytes[1] = char(Cmd::KestroEx::PARA_REPLY_GUIDELOG_GM);
  std::memcpy(&bytes[6], &count, 4);
  for (std::size_t i = 0; i < rows.size(); ++i) std::memcpy(&bytes[10 + i * sizeof(stGuideLog)], &rows[i], sizeof rows[i]);
  return CmdPtr::Copy(bytes.data(), bytes.size());
}

stGuideLog GuideRow(const std::string& gm, const std::string& player, const std::string& content, DWORD time,
                    WORD chatFlag) {
  stGuideLog row;
  CopyTextToField(row.gmName, sizeof row.gmName, gm);
  CopyTextToField(row.userName, sizeof row.userName, player);
  CopyTextToField(row.content, sizeof row.content, content);
  row.rtime = time;
  // 1 marks a row of a conversation and 0 a guide, the same values by which the two kinds of query
  // form filter.
  row.opFlag = 1;
  // 1 is a line from the player to the GM, 0 one from the GM to the player; it decides which name
  // stands before the arrow in the shown record.
  row.chatFlag = chatFlag;
  return row;
}

ChatRecord GmLine(const std::string& player, const std::string& gm, DWORD channel, const std::string& content) {
  ChatRecord r;
  r.zone.game = kGame;
  r.zone.zone = 1;
  r.channel = channel;
  r.userName = player;
  r.gmName = gm;
  r.content = content;
  return r;
}

// The games come from one shared object that outlasts a test, so SetUp sets the login, the zones
// and the templates anew and empties the list of sent commands. The dispatch thread and the
// windows belong to a single test.
class TalkTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    games = &NoticeGames::Get();
    for (int id : {kGame, kOther, kUtf8}) {
      games->Login(id, "gm01", "chatwithplayer&guideplayer");
      // The third zone, with zeros for its last two values, does not appear in the server list of
      // the query form.
      std::vector<Cmd::KestroEx::stZoneObject> zones = {Zone(1, "一区"), Zone(2, "二区"), Zone(3, "旧区", 0, 0)};
      // Zone() is not told the game, so it is filled in here; the zone ids sent later carry it in
      // their upper half.
      for (auto& z : zones) z.zone.game = static_cast<WORD>(id);
      games->SetZones(id, zones);
      app(id)->GetConfigManager()->GetElementObject()->GetData().SetUsualWords({"您好", "请稍等"});
      // Emptied last, so that a test counts only the commands it causes itself.
      sent(id).clear();
    }
  }
  void TearDown() override {
    // What closing leaves in the message queue is handled by the pump while the harness still
    // stands. OLE goes last, because the talk windows and their browser control live on it until
    // then.
    SendCloseAllToModelessWindows();
    ui.PumpPending();
    DialogTest::TearDown();
    ::OleUninitialize();
  }
  GameApp* app(int id = kGame) { return games->Game(id).app; }
  std::vector<std::string>& sent(int id = kGame) { return games->Game(id).sender.sent; }
  std::vector<std::string> Sent(BYTE cmd, BYTE para, int id = kGame) { return games->Game(id).sender.Of(cmd, para); }

  // A talk window for `player` with a recording page; `word` is what the
  // page's get_word answers.
  CTalkDlg* OpenTalk(const std::string& player, RecordingPage** page, const std::string& word = "", int id = kGame) {
    // Made with new, the window looks after its own end once it is open: the tests close it, and
    // delete it only where StartChat opened none.
    auto* talk = new CTalkDlg(id, TalkPagePath());
    EXPECT_TRUE(talk->OpenFor(player));
    auto owned = std::make_unique<RecordingPage>();
    for (const char* f : {"set_gmname", "insert_template", "insert_word", "insert_chatcrd"}) owned->DefineFunction(f, "ok");
    owned->DefineFunction("get_word", word);
    *page = owned.get();
    // From here on the control owns the page and the caller's pointer only borrows it: it must not
    // be read after the window has closed.
    talk->m_webCtrl.SetPage(std::move(owned));
    return talk;
  }
  // The game's online answer for `player` (ret 1 online, 2 not) on the dispatch thread.
  void Online(const std::string& player, BYTE ret, WORD zone = 1, int id = kGame) {
    t_userOnline_Kestro answer;
    answer.zone.game = static_cast<WORD>(id);
    answer.zone.zone = zone;
    CopyTextToField(answer.name, sizeof answer.name, player);
    CopyTextToField(answer.gmName, sizeof answer.gmName, "gm01");
    answer.ret = ret;
    QueryInfoManager* q = app(id)->GetQueryInfoManager();
    const CmdPtr cmd = CmdPtr::Copy(&answer, sizeof answer);
    // In the program the answers come on another thread than the windows'. This thread has to go
    // on pumping meanwhile, or work handed over to it would wait until the three seconds are over.
    ASSERT_TRUE(dispatch.RunAndPump(ui, [q, cmd] { q->OnUserOnlineReply(cmd); }, 3000));
    // Handles what the answer left in the queue, so that the checks after the call see its effect.
    ui.PumpPending();
  }
  void Line(const ChatRecord& line) {
    ChatManager* chat = app()->GetChatManager();
    ASSERT_TRUE(dispatch.RunAndPump(ui, [chat, line] { chat->Notify(line); }, 3000));
    ui.PumpPending();
  }
  // An answer on the game's command connection, as the network delivers it.
  void Deliver(const CmdPtr& cmd) {
    // Unlike Online and Line, this goes through the connection's own dispatch, so the answer
    // reaches whichever handler is registered for it at that moment, or none.
    CGmNetClient* client = app()->GetClient(1);
    ASSERT_TRUE(dispatch.RunAndPump(ui, [client, cmd] { client->Dispatch(cmd); }, 3000));
    ui.PumpPending();
  }
  static std::vector<RecordingPage::ScriptCall> CallsOf(const RecordingPage* page, const std::string& name) {
    std::vector<RecordingPage::ScriptCall> out;
    for (const auto& c : page->calls)
      if (c.name == name) out.push_back(c);
    return out;
  }
  // The commands sent as T, each of `size` bytes.
  template <class T>
  std::vector<T> SentAs(BYTE cmd, BYTE para, std::size_t size, int id = kGame) {
    std::vector<T> out;
    for (const std::string& s : Sent(cmd, para, id)) {
      // The length on the wire is part of the protocol: a structure that grows or shrinks fails
      // here even when the fields a test looks at are right.
      EXPECT_EQ(s.size(), size);
      out.push_back(RecordingClient::As<T>(s));
    }
    return out;
  }
  std::vector<t_Chat_Kestro> Lines() {
    return SentAs<t_Chat_Kestro>(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_CHAT_KESTRO, 382);
  }
  std::vector<t_Guide_Kestro> Guides(int id = kGame) {
    return SentAs<t_Guide_Kestro>(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_GUIDE_KESTRO, 338, id);
  }
  std::vector<t_Query_GuideLog> Queries(int id = kGame) {
    return SentAs<t_Query_GuideLog>(Cmd::KestroEx::CMD_KESTRO_EX, Cmd::KestroEx::PARR_QUERY_GUIDELOG_GM, 270, id);
  }
  std::vector<std::string> AskedOnline(int id = kGame) {
    std::vector<std::string> names;
    for (const std::string& s : Sent(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_USER_ONLINE_KESTRO, id))
      names.push_back(RecordingClient::As<t_userOnline_Kestro>(s).name);
    return names;
  }
  // Handlers are filed under command * 1000 + parameter, here 129 * 1000 + 151 = 129151.
  static const int kRecordKey = Cmd::KestroEx::CMD_KESTRO_EX * 1000 + Cmd::KestroEx::PARA_REPLY_GUIDELOG_GM;

  NoticeGames* games = nullptr;
  DispatchThread dispatch;
};

// ---- the talk window ----

TEST_F(TalkTest, TheOnlineAnswerForItsOwnPlayerAloneMakesTheWindowOnline) {
  // A game has one place for the online handler, and the window opened last holds it. A window
  // therefore has to compare the answer's name with its own player, and an earlier window still
  // waiting gets no answer any more.
  RecordingPage* pageA = nullptr;
  RecordingPage* pageB = nullptr;
  CTalkDlg* a = OpenTalk("玩家甲", &pageA);
  EXPECT_EQ(a->GetWindowText(), "与玩家聊天(不在线)");
  EXPECT_EQ(AskedOnline(), (std::vector<std::string>{"玩家甲"}));
  Online("玩家甲", 2);  // not online: nothing changes
  EXPECT_EQ(a->GetWindowText(), "与玩家聊天(不在线)");
  EXPECT_FALSE(a->IsOnline());

  // The second window holds the handler: the first one's answer reaches it
  // and must not make it online.
  CTalkDlg* b = OpenTalk("玩家乙", &pageB);
  Online("玩家甲", 1);
  EXPECT_EQ(b->GetWindowText(), "与玩家聊天(不在线)");
  EXPECT_FALSE(b->IsOnline());
  EXPECT_FALSE(a->IsOnline());
  Online("玩家乙", 1);
  EXPECT_EQ(b->GetWindowText(), "与玩家聊天(在线)");
  EXPECT_TRUE(b->IsOnline());
  // Its handler is withdrawn: a later window's answers are its own.
  CTalkDlg* c = OpenTalk("玩家甲", &pageA);
  Online("玩家甲", 1);
  EXPECT_TRUE(c->IsOnline());
  // Both windows are for the same player, but the first one lost its handler to a later window, so
  // this answer does not serve it.
  EXPECT_FALSE(a->IsOnline());
}

TEST_F(TalkTest, OnlyChannelFiveLinesOfItsPlayerToThisGmReachThePage) {
  RecordingPage* page = nullptr;
  CTalkDlg* talk = OpenTalk("玩家甲", &page);
  // A line that comes before the online answer is dropped, not kept for later: in the end the page
  // has one line, not two.
  Line(GmLine("玩家甲", "gm01", 5, "before online"));
  Online("玩家甲", 1);
  Line(GmLine("玩家甲", "gm01", 5, "我的装备不见了"));
  Line(GmLine("玩家甲", "gm02", 5, "to another GM"));
  Line(GmLine("玩家甲", "gm01", 1, "world channel"));
  Line(GmLine("玩家乙", "gm01", 5, "another player"));
  const auto words = CallsOf(page, "insert_word");
  ASSERT_EQ(words.size(), 1u);
  // The player's name and the text are joined by CRLF into one argument; "chatlist" and the
  // channel, as text, follow.
  EXPECT_EQ(words[0].args, (std::vector<std::string>{"玩家甲\r\n我的装备不见了", "chatlist", "5"}));
  // Closed, the window is out of the notify set: a line finds nobody.
  talk->CloseDialog();
  ui.PumpPending();
  // The page went with the window, so there is nothing left to look at; a window still in the set
  // would be called here after its end.
  Line(GmLine("玩家甲", "gm01", 5, "after close"));
}

TEST_F(TalkTest, TheGmsLinesAndTheEndTextOnlyAfterASendClick) {
  // 300 typed bytes go out as their first 255.
  RecordingPage* page = nullptr;
  CTalkDlg* talk = OpenTalk("玩家甲", &page, std::string(300, 'a'));
  // Stands for the page's script calling the window. The call carries no text: on "send_chat" the
  // window fetches it from the page with get_word.
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(talk->m_webCtrl, L"send_chat")));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The field keeps its last byte for the closing zero, so 255 bytes of text remain.
  EXPECT_EQ(std::string(lines[0].content), std::string(255, 'a'));
  EXPECT_EQ(lines[0].zone.id, 0u);
  EXPECT_EQ(lines[0].dwType, 5u);
  EXPECT_EQ(lines[0].countryID, 0u);
  EXPECT_EQ(lines[0].sceneID, 0u);
  EXPECT_EQ(lines[0].data_size, 0u);
  EXPECT_STREQ(lines[0].userName, "玩家甲");
  EXPECT_STREQ(lines[0].gmName, "gm01");
  EXPECT_STREQ(lines[0].server, "");
  Command(*talk, IDCANCEL);
  lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_STREQ(lines[1].content, "您与G M的此次对话已经结束，感谢您的反馈！再见");

  // Never clicked: no end text.
  sent().clear();
  talk = OpenTalk("玩家乙", &page);
  Command(*talk, IDCANCEL);
  EXPECT_TRUE(Lines().empty());

  // One click with nothing typed sends nothing, but the close sends the end text once.
  talk = OpenTalk("玩家乙", &page, "");
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(talk->m_webCtrl, L"send_chat")));
  EXPECT_TRUE(Lines().empty());
  // The flag records the click and not a sent line, so the closing text follows even though the
  // player got nothing before.
  EXPECT_TRUE(talk->SentFlag());
  Command(*talk, IDCANCEL);
  lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_STREQ(lines[0].userName, "玩家乙");
  EXPECT_STREQ(lines[0].content, CTalkDlg::kEndText);
}

TEST_F(TalkTest, ThePageGetsTheGmNameAndTheTemplates) {
  RecordingPage* page = nullptr;
  CTalkDlg* talk = OpenTalk("玩家甲", &page);
  // A call without a name makes the window hand over the GM's name; "get_template" brings all the
  // templates in one string, each ended by CRLF.
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(talk->m_webCtrl, nullptr)));
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(talk->m_webCtrl, L"get_template")));
  ASSERT_EQ(page->calls.size(), 2u);
  EXPECT_EQ(page->calls[0].name, "set_gmname");
  EXPECT_EQ(page->calls[0].args, (std::vector<std::string>{"gm01"}));
  EXPECT_EQ(page->calls[1].name, "insert_template");
  EXPECT_EQ(page->calls[1].args, (std::vector<std::string>{"您好\r\n请稍等\r\n"}));
  talk->CloseDialog();
}

TEST_F(TalkTest, TodaysRecordIsAskedAndShownRowByRow) {
  // Just after midnight the range starts at 00:00:00 of the new day.
  SYSTEMTIME st = TimeToSystemTime(GetNow());
  // Setting the time of day to zero gives the midnight that RecordRange is expected to find.
  st.wHour = 0;
  st.wMinute = 0;
  st.wSecond = 0;
  st.wMilliseconds = 0;
  const time_t midnight = SystemTimeToTime(st);
  // The range runs from midnight to an hour past the given time: at 00:00:30 it ends at midnight +
  // 3630. One second before midnight still belongs to the day before, whose start lies 86400
  // seconds back.
  EXPECT_EQ(CTalkDlg::RecordRange(midnight + 30), std::make_pair(DWORD(midnight), DWORD(midnight + 30 + 3600)));
  EXPECT_EQ(CTalkDlg::RecordRange(midnight - 1).first, DWORD(midnight - 86400));

  RecordingPage* page = nullptr;
  CTalkDlg* talk = OpenTalk("玩家甲", &page);
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(talk->m_webCtrl, L"get_crd")));
  const time_t now = GetNow();
  const auto queries = Queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].startTime, CTalkDlg::RecordRange(now).first);
  // The window read the clock slightly earlier than this test did; five seconds allow for the
  // difference.
  EXPECT_NEAR(double(queries[0].endTime), double(now + 3600), 5.0);
  // There is no zone or country item, so the record is not narrowed to one server; opFlag 1 keeps
  // the guides out of it.
  EXPECT_EQ(Items(queries[0]), (std::vector<std::string>{"username eq 玩家甲", "opFlag eq 1"}));

  const DWORD t1 = static_cast<DWORD>(midnight + 3600), t2 = t1 + 5;
  const std::vector<stGuideLog> rows = {GuideRow("gm01", "玩家甲", "在吗", t1, 1),
                                        GuideRow("gm01", "玩家甲", "请讲", t2, 0)};
  // chatFlag 1 puts the player before the arrow, 0 the GM. Each row ends in CRLF, and all the rows
  // of an answer go to the page in one call.
  const std::string golden = "玩家甲 --> gm01 : 在吗 于 " + FormatTime(t1) + "\r\n" +
                             "gm01 --> 玩家甲 : 请讲 于 " + FormatTime(t2) + "\r\n";
  Deliver(GuideLogAnswer(2, rows));
  auto records = CallsOf(page, "insert_chatcrd");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, (std::vector<std::string>{golden}));
  // A count beyond the rows: the whole rows only; no rows: the page stays.
  Deliver(GuideLogAnswer(7, {rows[0], rows[1]}));
  // Adds no call, so the three records counted below come from the full answer, the one claiming
  // seven rows and the cut one.
  Deliver(GuideLogAnswer(0, {}));
  // One byte short, the second row is no longer whole and is dropped; the first is still shown.
  CmdPtr cut = GuideLogAnswer(2, rows);
  Deliver(CmdPtr::Copy(cut.data(), cut.size() - 1));
  records = CallsOf(page, "insert_chatcrd");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].args[0], golden);
  EXPECT_EQ(records[2].args[0], "玩家甲 --> gm01 : 在吗 于 " + FormatTime(t1) + "\r\n");
  talk->CloseDialog();
}

// The connection keeps one handler for this answer, and asking for the record replaces it. Closing
// has to take the window's own handler away, or a late answer would be given to a window that is
// gone. It must not take away one that another window has set since, or that window would wait in
// vain.
TEST_F(TalkTest, AClosedWindowWithdrawsItsRecordHandlerOnlyWhileItIsItsOwn) {
  CGmNetClient* client = app()->GetClient(1);
  RecordingPage* page = nullptr;
  CTalkDlg* first = OpenTalk("玩家甲", &page);
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(first->m_webCtrl, L"get_crd")));
  ASSERT_TRUE(client->HasHandler(kRecordKey));
  Command(*first, IDCANCEL);
  ui.PumpPending();
  EXPECT_FALSE(client->HasHandler(kRecordKey)) << "the closed window's handler stayed";
  Deliver(GuideLogAnswer(1, {GuideRow("gm01", "玩家甲", "late", 1, 0)}));  // runs on nothing

  // The later window asked last: closing the earlier one leaves its handler.
  RecordingPage* earlierPage = nullptr;
  RecordingPage* laterPage = nullptr;
  CTalkDlg* earlier = OpenTalk("玩家甲", &earlierPage);
  CTalkDlg* later = OpenTalk("玩家乙", &laterPage);
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(earlier->m_webCtrl, L"get_crd")));
  ASSERT_TRUE(SUCCEEDED(PageCallsExternal(later->m_webCtrl, L"get_crd")));
  Command(*earlier, IDCANCEL);
  ui.PumpPending();
  ASSERT_TRUE(client->HasHandler(kRecordKey));
  Deliver(GuideLogAnswer(1, {GuideRow("gm01", "玩家乙", "在", 1, 1)}));
  EXPECT_EQ(CallsOf(laterPage, "insert_chatcrd").size(), 1u);
  later->CloseDialog();
  ui.PumpPending();
  EXPECT_FALSE(client->HasHandler(kRecordKey));
}

TEST_F(TalkTest, AWindowWhoseBrowserCannotAttachSaysSo) {
  HINSTANCE library = _Module.SetResourceInstance(::GetModuleHandle(nullptr));  // a template without browser
  boxes.Expect("face view init failled.", IDOK);
  auto* talk = new CTalkDlg(kGame, TalkPagePath());
  EXPECT_TRUE(talk->OpenFor("玩家甲"));
  // Put back as soon as the window exists, since dialogs opened later need the resource library's
  // templates.
  _Module.SetResourceInstance(library);
  boxes.VerifyAndClear();
  EXPECT_EQ(talk->GetWindowText(), "与玩家聊天(不在线)");
  talk->CloseDialog();
}

TEST_F(TalkTest, StartChatAsksTheNameAndCancelOpensNothing) {
  auto* talk = new CTalkDlg(kGame, TalkPagePath());
  // The name dialog is modal and StartChat returns only after it has closed, so the answers are
  // scripted beforehand.
  ModalScript::Start({{"输入玩家名", [](HWND d) {
                         EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, IDC_ADDPLAYER_PATTERN)));
                         Press(d, IDCANCEL);
                       }}});
  EXPECT_FALSE(talk->StartChat(nullptr));
  EXPECT_EQ(talk->m_hWnd, nullptr);
  // No window was made, so none will free the object; the test has to.
  delete talk;
  EXPECT_TRUE(AskedOnline().empty());
  talk = new CTalkDlg(kGame, TalkPagePath());
  ModalScript::Start({{"输入玩家名", [](HWND d) {
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, "玩家丙");
                         Press(d, IDOK);
                       }}});
  EXPECT_TRUE(talk->StartChat(nullptr));
  EXPECT_EQ(talk->Player(), "玩家丙");
  EXPECT_EQ(AskedOnline(), (std::vector<std::string>{"玩家丙"}));
  talk->CloseDialog();
}

// ---- the player guide ----

TEST_F(TalkTest, GuideTemplatesAreCutAndEachSendNeedsANewText) {
  // The first character takes two bytes, so the 254 bytes that are kept hold it and 252 times x.
  const std::string longWord = "长" + std::string(300, 'x');
  app()->GetConfigManager()->GetElementObject()->GetData().SetUsualWords({"您好", longWord});
  auto* guide = new CPlayerGuideDlg(kGame);
  ASSERT_TRUE(guide->OpenFor("玩家甲"));
  EXPECT_EQ(guide->GetWindowText(), "测试区：玩家向导");
  EXPECT_EQ(GetText(*guide, IDC_GUIDE_PLAYER), "玩家甲");
  ASSERT_EQ(ListRowCount(*guide, IDC_GUIDE_TEMPLATES), 2);
  RECT row{};
  // Row 1 is the second template. The click is placed by the item's real rectangle, because the
  // row height depends on the font.
  ListView_GetItemRect(Item(*guide, IDC_GUIDE_TEMPLATES), 1, &row, LVIR_LABEL);
  ClickAt(Item(*guide, IDC_GUIDE_TEMPLATES), POINT{row.left + 4, (row.top + row.bottom) / 2});
  EXPECT_EQ(GetText(*guide, IDC_GUIDE_TEXT), longWord.substr(0, 254));

  ASSERT_TRUE(Click(*guide, IDOK));
  auto guides = Guides();
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_EQ(std::string(guides[0].content), longWord.substr(0, 254));
  EXPECT_EQ(guides[0].zone.id, 0u) << "no online answer yet";
  EXPECT_EQ(guides[0].country, 0u);
  EXPECT_EQ(guides[0].mapID, 0u);
  EXPECT_STREQ(guides[0].gmName, "gm01");
  EXPECT_STREQ(guides[0].userName, "玩家甲");
  // A sent message leaves the field empty, so the second click finds nothing to send and the same
  // guide does not go out twice.
  EXPECT_EQ(GetText(*guide, IDC_GUIDE_TEXT), "");
  ASSERT_TRUE(Click(*guide, IDOK));
  EXPECT_EQ(Guides().size(), 1u) << "an empty message is not sent";
  SetText(*guide, IDC_GUIDE_TEXT, "请到主城找NPC");
  ASSERT_TRUE(Click(*guide, IDOK));
  guides = Guides();
  ASSERT_EQ(guides.size(), 2u);
  EXPECT_STREQ(guides[1].content, "请到主城找NPC");

  // A failed send keeps the text.
  games->Game(kGame).sender.fail = true;
  SetText(*guide, IDC_GUIDE_TEXT, "again");
  ASSERT_TRUE(Click(*guide, IDOK));
  // The game's sender outlasts this test, so the failure must not stay switched on.
  games->Game(kGame).sender.fail = false;
  EXPECT_EQ(GetText(*guide, IDC_GUIDE_TEXT), "again");
  guide->CloseDialog(0);
}

TEST_F(TalkTest, GuideGoesToTheZoneOfTheOnlinePlayerAndAnotherPlayersZone) {
  auto* guide = new CPlayerGuideDlg(kGame);
  ASSERT_TRUE(guide->OpenFor("玩家甲"));
  Online("玩家甲", 1, 1);
  // A zone's id has the game in its upper 16 bits and the zone number in the lower ones: 5 * 65536
  // + 1 = 327681.
  EXPECT_EQ(guide->ZoneOf("玩家甲").id, (5u << 16) | 1u);
  ModalScript::Start({{"输入玩家名", [](HWND d) {
                         EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, IDC_ADDPLAYER_PATTERN)));
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, "玩家乙");
                         Press(d, IDOK);
                       }}});
  ASSERT_TRUE(Click(*guide, IDC_GUIDE_OTHER));
  EXPECT_EQ(GetText(*guide, IDC_GUIDE_PLAYER), "玩家乙");
  EXPECT_EQ(AskedOnline(), (std::vector<std::string>{"玩家甲", "玩家乙"}));
  Online("玩家乙", 1, 2);
  SetText(*guide, IDC_GUIDE_TEXT, "向导");
  ASSERT_TRUE(Click(*guide, IDOK));
  auto guides = Guides();
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_EQ(guides[0].zone.id, (5u << 16) | 2u);
  EXPECT_STREQ(guides[0].userName, "玩家乙");

  // Cancel on the name dialog changes nothing.
  ModalScript::Start({{"输入玩家名", [](HWND d) { Press(d, IDCANCEL); }}});
  ASSERT_TRUE(Click(*guide, IDC_GUIDE_OTHER));
  EXPECT_EQ(guide->Player(), "玩家乙");
  EXPECT_EQ(AskedOnline().size(), 2u);
  guide->CloseDialog(0);
}

TEST_F(TalkTest, AnOfflinePlayerIsSaidAndTheGuideStillGoesToZoneZero) {
  auto* guide = new CPlayerGuideDlg(kGame);
  ASSERT_TRUE(guide->OpenFor("玩家甲"));
  // Announced before the answer is given, because the box opens while Online is still pumping.
  boxes.Expect("玩家甲不在线.", IDOK);
  Online("玩家甲", 2);
  ASSERT_FALSE(boxes.Records().empty());
  EXPECT_EQ(boxes.Records().back().caption, "");
  boxes.VerifyAndClear();
  SetText(*guide, IDC_GUIDE_TEXT, "上线后请联系GM");
  ASSERT_TRUE(Click(*guide, IDOK));
  ASSERT_EQ(Guides().size(), 1u);
  EXPECT_EQ(Guides()[0].zone.id, 0u);
  // Closed, the dialog's handler is gone: a late answer shows nothing.
  Click(*guide, IDCANCEL);
  ui.PumpPending();
  Online("玩家甲", 2);
}

TEST_F(TalkTest, StartGuideOnCancelShowsNothing) {
  auto* guide = new CPlayerGuideDlg(kGame);
  ModalScript::Start({{"输入玩家名", [](HWND d) {
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, "");
                         Press(d, IDOK);
                       }}});
  // OK with an empty name counts as a cancel: no window and no question to the game.
  EXPECT_FALSE(guide->StartGuide(nullptr));
  EXPECT_EQ(guide->m_hWnd, nullptr);
  delete guide;
  EXPECT_TRUE(AskedOnline().empty());
}

// ---- a game whose server speaks UTF-8 ----

// The name goes out in UTF-8 and comes back so; the query manager gives it
// to the windows in the client's code page, and they take it as it is.
TEST_F(TalkTest, AUtf8GamesAnswerMakesTheTalkOnlineRoutesTheGuideAndNamesTheOfflinePlayer) {
  RecordingPage* page = nullptr;
  CTalkDlg* talk = OpenTalk("玩家甲", &page, "", kUtf8);
  EXPECT_EQ(AskedOnline(kUtf8), (std::vector<std::string>{AnsiToUtf8("玩家甲")}));
  // The helper passes the name on as it is, so the UTF-8 bytes have to be made here. The window
  // was opened with the name in the client's code page, and the two match only once the manager
  // has converted the answer.
  Online(AnsiToUtf8("玩家甲"), 1, 1, kUtf8);
  EXPECT_TRUE(talk->IsOnline());
  EXPECT_EQ(talk->GetWindowText(), "与玩家聊天(在线)");
  talk->CloseDialog();
  ui.PumpPending();

  auto* guide = new CPlayerGuideDlg(kUtf8);
  ASSERT_TRUE(guide->OpenFor("玩家乙"));
  Online(AnsiToUtf8("玩家乙"), 1, 2, kUtf8);
  EXPECT_EQ(guide->ZoneOf("玩家乙").id, (10019u << 16) | 2u);
  SetText(*guide, IDC_GUIDE_TEXT, "向导");
  ASSERT_TRUE(Click(*guide, IDOK));
  const auto guides = Guides(kUtf8);
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_EQ(guides[0].zone.id, (10019u << 16) | 2u);
  guide->CloseDialog(0);
  ui.PumpPending();

  guide = new CPlayerGuideDlg(kUtf8);
  ASSERT_TRUE(guide->OpenFor("玩家丙"));
  boxes.Expect("玩家丙不在线.", IDOK);
  Online(AnsiToUtf8("玩家丙"), 2, 1, kUtf8);
  ASSERT_FALSE(boxes.Records().empty());
  // The box has the name in the client's code page, not the UTF-8 bytes that were received.
  EXPECT_EQ(boxes.Records().back().text, "玩家丙不在线.");
  boxes.VerifyAndClear();
  guide->CloseDialog(0);
}

// ---- the log query form ----

TEST_F(TalkTest, QueryFormsSendTheirKindWithThePickersSeconds) {
  auto* chats = new CQueryRChatLogDlg(kGame);
  ASSERT_TRUE(chats->ShowDlg(true, nullptr));
  EXPECT_EQ(chats->GetWindowText(), "测试区：R聊日志查询");
  EXPECT_EQ(ComboItems(*chats, IDC_QRCHAT_COUNTRY), (std::vector<std::string>{"魏国", "蜀国", "吴国"}));
  EXPECT_EQ(ComboItems(*chats, IDC_QRCHAT_SERVER), (std::vector<std::string>{"一区", "二区"}));
  const time_t start = ParseDateTime("2026-12-16 10:15:37");  // seconds the format does not show
  SetPickerTime(Item(*chats, IDC_QRCHAT_START), start);
  SetPickerTime(Item(*chats, IDC_QRCHAT_END), start + 3600);
  SelectCombo(*chats, IDC_QRCHAT_COUNTRY, 1);
  // Index 1 is the second entry in both lists: country 2 and zone 2, the latter sent as 5 * 65536
  // + 2 = 327682.
  SelectCombo(*chats, IDC_QRCHAT_SERVER, 1);
  SetText(*chats, IDC_QRCHAT_PLAYER, "玩家甲");
  SetText(*chats, IDC_QRCHAT_GM, "gm");
  ASSERT_TRUE(Click(*chats, IDOK));
  auto queries = Queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].startTime, DWORD(start));
  EXPECT_EQ(queries[0].endTime, DWORD(start + 3600));
  // The player's name is sent with "eq" and the GM's with "has"; the form's kind closes the list
  // as opFlag.
  EXPECT_EQ(Items(queries[0]), (std::vector<std::string>{"zone eq 327682", "country eq 2", "username eq 玩家甲",
                                                        "gmName has gm", "opFlag eq 1"}));
  EXPECT_TRUE(app()->GetClient(1)->HasHandler(kRecordKey)) << "the manager's sheet takes the answer";
  chats->CloseDialog(0);

  // An empty guide form queries the whole range of the guides.
  sent().clear();
  auto* guides = new CQueryRChatLogDlg(kGame);
  guides->SetLogKind(CQueryRChatLogDlg::kGuides);
  ASSERT_TRUE(guides->ShowDlg(true, nullptr));
  EXPECT_EQ(guides->GetWindowText(), "测试区：玩家向导日志查询");
  ASSERT_TRUE(Click(*guides, IDOK));
  queries = Queries();
  ASSERT_EQ(queries.size(), 1u);
  // Empty fields and lists without a choice add no item, so only the kind remains, 0 for the
  // guides.
  EXPECT_EQ(Items(queries[0]), (std::vector<std::string>{"opFlag eq 0"}));
  guides->CloseDialog(0);
}

TEST_F(TalkTest, TheGuideFormIsOneMovesToTheGameAndKeepsItsLists) {
  CQueryRChatLogDlg* form = CQueryRChatLogDlg::OpenGuideForm(kGame);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetLogKind(), CQueryRChatLogDlg::kGuides);
  SelectCombo(*form, IDC_QRCHAT_COUNTRY, 1);  // 蜀国, a country of the first game only
  // The same object serves both games: opened for another one, it changes its title and the game
  // it queries, while its lists stay as they were filled.
  EXPECT_EQ(CQueryRChatLogDlg::OpenGuideForm(kOther), form);
  EXPECT_EQ(form->GetWindowText(), "无国家：玩家向导日志查询");
  EXPECT_EQ(ComboItems(*form, IDC_QRCHAT_COUNTRY), (std::vector<std::string>{"魏国", "蜀国", "吴国"}));
  ASSERT_TRUE(Click(*form, IDOK));
  EXPECT_TRUE(Queries(kGame).empty());
  const auto queries = Queries(kOther);
  ASSERT_EQ(queries.size(), 1u);
  // A country was chosen in the list, but this game has no countries, so the item is left out
  // instead of asking for one the game does not know.
  EXPECT_EQ(Items(queries[0]), (std::vector<std::string>{"opFlag eq 0"})) << "no country item";

  // Closed, it deletes itself and the next open makes a new one.
  Click(*form, IDCANCEL);
  ui.PumpPending();
  // The pointer to the open form is cleared with the form's end, so a later call cannot hand out a
  // freed one.
  EXPECT_EQ(CQueryRChatLogDlg::GuideForm(), nullptr);
  CQueryRChatLogDlg* again = CQueryRChatLogDlg::OpenGuideForm(kGame);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetWindowText(), "测试区：玩家向导日志查询");
  again->CloseDialog(0);
  ui.PumpPending();
  EXPECT_EQ(CQueryRChatLogDlg::GuideForm(), nullptr);
}

// The guide form cancelled while another dialog shows a box, and opened
// again at once: a new form opens and stays open after the box has gone;
// the cancelled one is freed once, after the box.
TEST_F(TalkTest, AGuideFormCancelledUnderAnotherDialogsBoxAndOpenedAgainStaysOpen) {
  LifetimeCanary& canary = LifetimeCanary::Get();
  canary.Reset();
  // Opened as a Canaried form, so that its destruction can be followed without touching the object
  // after it is freed.
  CQueryRChatLogDlg* first = CQueryRChatLogDlg::OpenGuideForm<Canaried<CQueryRChatLogDlg>>(kGame);
  ASSERT_NE(first, nullptr);
  // The handle is copied now, because later first is only compared and no longer read.
  const HWND firstWnd = *first;
  auto* guide = new CPlayerGuideDlg(kGame);
  ASSERT_TRUE(guide->OpenFor("玩家甲"));
  CQueryRChatLogDlg* again = nullptr;
  // Runs inside the box's own message loop. The calls that led to the box are still on the stack,
  // so freeing a form here could pull it from under them.
  boxes.ExpectWhileShown("玩家甲不在线.", IDOK, [&](HWND) {
    ASSERT_TRUE(Click(firstWnd, IDCANCEL));
    EXPECT_EQ(canary.Destroyed(), 0) << "freed under the box";
    EXPECT_EQ(CQueryRChatLogDlg::GuideForm(), nullptr) << "the slot names a form whose free is pending";
    again = CQueryRChatLogDlg::OpenGuideForm(kOther);
  });
  Online("玩家甲", 2);
  boxes.VerifyAndClear();
  ASSERT_NE(again, nullptr);
  // The cancelled form was not yet freed when the new one was made, so the two cannot share an
  // address.
  EXPECT_NE(again, first);
  EXPECT_EQ(CQueryRChatLogDlg::GuideForm(), again);
  EXPECT_TRUE(FreedOnceIntact(canary));
  // Only now read: the reopened form is a live one with its window shown.
  if (again != first) {
    EXPECT_TRUE(::IsWindowVisible(again->m_hWnd));
    EXPECT_EQ(WindowText(again->m_hWnd), "无国家：玩家向导日志查询");
    again->CloseDialog(0);
  }
  guide->CloseDialog(0);
  ui.PumpPending();
  canary.Reset();
}

// ---- the chat monitor's talk and guide buttons ----

TEST_F(TalkTest, TheMonitorsButtonsOpenATalkWindowAndAGuideForThePlayer) {
  // The buttons' functions are shared by the whole program; saved here and put back below, they do
  // not leak into other tests.
  const MonitorParts saved = GetMonitorParts();
  RegisterTalkParts(GetMonitorParts());
  GetMonitorParts().talk(kGame, "玩家甲");
  GetMonitorParts().guide(kGame, "玩家乙");
  GetMonitorParts() = saved;
  EXPECT_NE(FindDialog("与玩家聊天(不在线)"), nullptr);
  HWND guide = FindDialog("测试区：玩家向导");
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(GetText(guide, IDC_GUIDE_PLAYER), "玩家乙");
  EXPECT_EQ(AskedOnline(), (std::vector<std::string>{"玩家甲", "玩家乙"}));
}

}  // namespace
