// The GM command console, the system mail, the redeem mail dialogs and the
// GM account page over a game of the process-wide manager (not connected):
// the commands go to a recording sender, the answers come from a dispatch
// thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "dialogharness.h"
#include "freshtempdir.h"
#include "gmcmddlg.h"
#include "gmmanagedlg.h"
#include "mailsystemdlg.h"
#include "redeemmaildlg.h"

using namespace kestro::testing;
using Cmd::Kestro::t_ExecCommand_Kestro;
using Cmd::Kestro::t_Log_Kestro;
using Cmd::Kestro::t_ZoneRedeem_Kestro;

namespace {

// Most tests run on kGame. kOtherGame is there to switch an open console to another game, and
// kUtf8Game to check names that arrive in UTF-8.
const int kGame = 5;
const int kOtherGame = 7;
const int kUtf8Game = 14;

// This process's scratch folder, made on first use.
std::string TempDir() {
  static const std::string dir = kestro::testing::FreshTempDir("kestro_gmaction");
  return dir;
}

// Binary mode writes the "\r\n" of the test texts as they stand. Text mode on Windows would turn
// each "\n" into "\r\n" and so leave "\r\r\n" in the file.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A file that can't be opened gives an empty string, so a log that was not written shows up as a
// failed search for its line.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The type decides the network a zone is listed under in the server tree, and with it the order in
// which servers are sent to.
void AddZone(int game, int number, const char* name, WORD type = 0) {
  ElementObject::Zone z;
  z.zone.game = static_cast<WORD>(game);
  z.zone.zone = static_cast<WORD>(number);
  z.type = type;
  z.isUse = 1;
  // At most sizeof z.name - 1 bytes are copied, so a longer name is cut rather than written past
  // the field.
  std::strncpy(z.name, name, sizeof z.name - 1);
  GetGameApp(game)->GetConfigManager()->GetElementObject()->AddZone(z);
}

// Hands the privilege manager an accepted login directly, since no server is connected. The name
// given here is the one the sent commands carry and the one replies are matched against. It is
// copied without a length check and so must fit gmName.
void LogIn(int game, const char* gm) {
  Cmd::KestroEx::t_Damain_AuthReply_Kestro reply;
  reply.ret = 1;
  reply.uid = 7;
  std::strcpy(reply.gmName, gm);
  GetGameApp(game)->GetPrivilegeManager()->OnAuthReply(CmdPtr::Copy(&reply, sizeof reply));
}

// The games 5 and 7 (three and one zones) and 14 (UTF-8), logged in as "gm01".
void StartGames() {
  // The manager lives as long as the process, while SetUp runs before each test. Without this flag
  // every test would add the same zones again.
  static bool started = false;
  if (started) return;
  started = true;
  const std::string dir = TempDir();
  // The names are in the ANSI code page: they are converted to UTF-8 for the XML but passed to
  // GameFilePath unconverted.
  const std::vector<std::pair<int, std::string>> games = {{kGame, "测试游戏"}, {kOtherGame, "其他游戏"},
                                                          {kUtf8Game, "UTF游戏"}};
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n";
  for (const auto& g : games) {
    xml += "  <game id=\"" + std::to_string(g.first) + "\" name=\"" + AnsiToUtf8(g.second) + "\" enabled=\"1\"/>\n";
    WriteFile(GameAppManager::GameFilePath(dir, g.first, g.second),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n <comm_server ip=\"127.0.0.1\" port=\"9\"/>\n"
              " <chat_server ip=\"127.0.0.1\" port=\"9\"/>\n</game>\n");
  }
  WriteFile(dir + "\\config.xml", xml + " </games>\n</config>\n");
  // Wine reuses process ids: the templates of an earlier run must not count.
  ::DeleteFileA((dir + "\\CmdTemp.ini").c_str());
  // The files above have to exist before Init loads the configuration. The zones and logins follow
  // it, because GetGameApp must return the games that the configuration names.
  GameAppManager& m = GameAppManager::Instance();
  m.SetGameDir(dir);
  ASSERT_TRUE(m.Init((dir + "\\config.xml").c_str()));
  AddZone(kGame, 11, "Alpha");
  // Type 1 puts Beta in a second network, after Gamma, although its number is lower. Commands to
  // all three servers therefore go to 11, 13, 12.
  AddZone(kGame, 12, "Beta", 1);
  AddZone(kGame, 13, "Gamma");
  // Zone 0 is in the tree so that the tests can tick it and see that no command goes to it.
  AddZone(kGame, 0, "Zero");
  AddZone(kOtherGame, 21, "Other");
  AddZone(kUtf8Game, 31, "Utf");
  for (int g : {kGame, kOtherGame, kUtf8Game}) {
    LogIn(g, "gm01");
    GetGameApp(g)->GetGmCmdManager()->SetBaseDir(dir);
  }
}

// Every command the dialog sent.
struct Recorder {
  // Guards `sent`: the answers that trigger mails are delivered on the dispatch thread, while the
  // test reads the list on its own thread.
  std::mutex lock;
  std::vector<std::string> sent;
  bool fail = false;
  // The returned function keeps a pointer to this Recorder, so the Recorder must outlive every
  // dialog that was given it. A send refused through `fail` is not recorded.
  CmdSender Sender() {
    return [this](const void* bytes, std::size_t n) {
      std::lock_guard<std::mutex> l(lock);
      if (fail) return false;
      sent.emplace_back(static_cast<const char*>(bytes), n);
      return true;
    };
  }
  // Returns a copy taken under the lock, so a test can go through it while further commands
  // arrive.
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> l(lock);
    return sent;
  }
};

// Ticks every item of the tree whose item data is in `data`.
void Tick(HWND tree, const std::vector<int>& data) {
  // Walks the whole tree with a stack instead of recursion. The visiting order doesn't matter,
  // because items are matched by their data. Items that don't match keep their state, so ticks
  // from several calls add up.
  std::vector<HTREEITEM> stack;
  for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i)) stack.push_back(i);
  while (!stack.empty()) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    TVITEM tv{};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    TreeView_GetItem(tree, &tv);
    // The item data is narrowed to 32 bits before the comparison, so that -1 and -2 match even if
    // a 64-bit lParam holds them without sign extension, for example as 0xFFFFFFFF.
    for (int d : data)
      if (static_cast<int>(static_cast<INT32>(tv.lParam)) == d) TreeView_SetCheckState(tree, item, TRUE);
    for (HTREEITEM c = TreeView_GetChild(tree, item); c; c = TreeView_GetNextSibling(tree, c)) stack.push_back(c);
  }
}

// Reads the four bytes that follow the six-byte command header. They hold more than the zone
// number: callers mask with 0xFFFF to get the zone alone. The command must be at least ten bytes
// long.
int ZoneOf(const std::string& cmd) {
  DWORD id = 0;
  std::memcpy(&id, cmd.data() + 6, 4);
  return static_cast<int>(id);
}

// Builds the answer a server gives to a command. The console tests leave `player` empty, the mail
// tests put the name there that the mail is matched by. State 1 is success and 0 failure. The game
// is kGame even when the dialog under test belongs to another game.
CmdPtr LogReply(const std::string& gm, const std::string& player, int zone, int state, const std::string& content) {
  t_Log_Kestro log;
  log.zone.game = kGame;
  log.zone.zone = static_cast<WORD>(zone);
  CopyTextToField(log.GM, sizeof log.GM, gm);
  CopyTextToField(log.cmd, sizeof log.cmd, player);
  CopyTextToField(log.content, sizeof log.content, content);
  log.state = static_cast<BYTE>(state);
  return CmdPtr::Copy(&log, sizeof log);
}

class GmActionTest : public DialogTest {
 protected:
  // The base class is set up first; the games are only created in the first test that gets here.
  void SetUp() override {
    DialogTest::SetUp();
    StartGames();
  }
  DispatchThread dispatch;
  Recorder rec;
};

// ---- console ----

TEST_F(GmActionTest, ConsoleSendsOneCommandPerTickedServerInTreeOrderAndShowsThisGmsReplies) {
  // The dialog is made with new and has no delete in the test: CloseDialog(0) deletes it, so the
  // pointer must not be used after that call.
  auto* dlg = new CGmCmdDlg(kGame);
  dlg->SetSender(rec.Sender());
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND tree = Item(*dlg, IDC_GMCMD_SERVERS);
  // Root, networks, server 0 and the three servers.
  Tick(tree, {-1, -2, 0, 11, 12, 13});
  // The blanks and the line end around the text have to go before it is cut. Otherwise the 255
  // bytes checked below would begin with two spaces.
  SetText(*dlg, IDC_GMCMD_COMMAND, "  " + std::string(300, 'x') + " \r\n");
  // The expected box and its answer are set up before the click, because the box opens and is
  // answered while Click is still running.
  boxes.Expect("指令:", IDNO, "将执行指令");
  Click(*dlg, IDOK);
  EXPECT_TRUE(rec.Sent().empty()) << "No sends nothing";
  // The confirmation lists the servers network by network, so Gamma comes before Beta, the same
  // order in which the commands go out.
  boxes.Expect("Alpha\r\nGamma\r\nBeta\r\n指令:", IDYES, "将执行指令");
  Click(*dlg, IDOK);
  const std::vector<std::string> sent = rec.Sent();
  ASSERT_EQ(3u, sent.size());
  const int zones[] = {11, 13, 12};  // network of type 0 first
  for (int i = 0; i < 3; ++i) {
    // The size is checked before the cast, so that the fields are not read from a command that is
    // too short.
    ASSERT_EQ(sizeof(t_ExecCommand_Kestro), sent[i].size());
    const t_ExecCommand_Kestro* c = reinterpret_cast<const t_ExecCommand_Kestro*>(sent[i].data());
    EXPECT_EQ(kGame, c->zone.game);
    EXPECT_EQ(zones[i], c->zone.zone);
    EXPECT_STREQ("gm01", c->gmName);
    EXPECT_EQ(std::string(255, 'x'), std::string(c->command)) << "cut to 255 and a zero";
  }
  HWND results = Item(*dlg, IDC_GMCMD_RESULTS);
  EXPECT_TRUE(::IsWindowVisible(results));
  GmCmdManager* m = GetGameApp(kGame)->GetGmCmdManager();
  // The replies come from the dispatch thread while this thread keeps pumping messages, so a reply
  // that needs the window can't block the test. Three cases are covered: another GM's reply, a
  // known zone, and zone 99, which has no name.
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] {
    m->OnLogReply(LogReply("other", "", 11, 1, "theirs"));
    m->OnLogReply(LogReply("gm01", "", 11, 1, "done"));
    m->OnLogReply(LogReply("gm01", "", 99, 0, "bad"));
  }, 2000));
  // Gives messages posted by the replies time to reach the list box.
  ui.PumpFor(100);
  // A line is state, zone name and content with three spaces between them. Zone 99 has an empty
  // name, which leaves six spaces between the state and "bad". The reply to "other" is not listed.
  EXPECT_EQ((std::vector<std::string>{"成功   Alpha   done", "失败      bad"}), ListBoxLines(*dlg, IDC_GMCMD_RESULTS));
  // Deleted: a reply already set out finds no console.
  dlg->CloseDialog(0);
  ui.PumpPending();
  EXPECT_TRUE(m->OnLogReply(LogReply("gm01", "", 11, 1, "late")));
}

TEST_F(GmActionTest, ConsoleRefusesMissingServersOrCommandAndAFailedSendStops) {
  auto* dlg = new CGmCmdDlg(kGame);
  dlg->SetSender(rec.Sender());
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND tree = Item(*dlg, IDC_GMCMD_SERVERS);
  // The root, the networks and server 0 are ticked but don't count as servers, so the choice is
  // still refused as empty.
  Tick(tree, {-1, -2, 0});
  SetText(*dlg, IDC_GMCMD_COMMAND, "cmd");
  boxes.Expect("请选择发送服务器.", IDOK);
  Click(*dlg, IDOK);
  // Adds to the ticks made above. With servers chosen, the check of the command is reached, and a
  // text of blanks only counts as empty.
  Tick(tree, {11, 12});
  SetText(*dlg, IDC_GMCMD_COMMAND, " \t ");
  boxes.Expect("指令不能为空.", IDOK);
  Click(*dlg, IDOK);
  SetText(*dlg, IDC_GMCMD_COMMAND, "cmd");
  // Two servers are ticked but only one failure box is expected: the first refused send ends the
  // run.
  rec.fail = true;
  boxes.Expect("cmd", IDYES, "将执行指令");
  boxes.Expect("指令执行失败.", IDOK);
  Click(*dlg, IDOK);
  dlg->CloseDialog(0);
}

TEST_F(GmActionTest, ConsoleForAnotherGameShowsThatGamesServers) {
  auto* dlg = new CGmCmdDlg(kGame);
  dlg->SetSender(rec.Sender());
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  dlg->SetGameId(kOtherGame);
  EXPECT_NE(std::string::npos, WindowText(*dlg).find("其他游戏：GM指令"));
  HWND tree = Item(*dlg, IDC_GMCMD_SERVERS);
  // 11 belongs to the game shown before and finds no item in the rebuilt tree, so only 21 is
  // ticked and one command goes out.
  Tick(tree, {11, 21});
  SetText(*dlg, IDC_GMCMD_COMMAND, "cmd");
  boxes.Expect("Other", IDYES);
  Click(*dlg, IDOK);
  const std::vector<std::string> sent = rec.Sent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(kOtherGame, reinterpret_cast<const t_ExecCommand_Kestro*>(sent[0].data())->zone.game);
  EXPECT_EQ(21, reinterpret_cast<const t_ExecCommand_Kestro*>(sent[0].data())->zone.zone);
  dlg->CloseDialog(0);
}

TEST_F(GmActionTest, ConsoleTemplatesAreWrittenFromTheList) {
  const std::string path = GetGameApp(kGame)->GetGmCmdManager()->TemplateFile();
  WriteFile(path, "[TempNum]\r\nNum=1\r\n[TempCmd]\r\nCmd0=first\r\n");
  auto* dlg = new CGmCmdDlg(kGame);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  // The exact count needs a manager that has loaded no templates yet. The template tests further
  // down count from the end of the list instead.
  ASSERT_EQ(1, ListRowCount(*dlg, IDC_GMCMD_TEMPLATES));
  SetText(*dlg, IDC_GMCMD_COMMAND, "  second ");
  boxes.Expect("确定要添加指令模板？", IDYES, "提示");
  Click(*dlg, IDC_GMCMD_ADDTEMPLATE);
  EXPECT_EQ("second", ListCell(*dlg, IDC_GMCMD_TEMPLATES, 1, 0));
  // The file is written as soon as the template is added, not when the console closes.
  EXPECT_EQ(2u, ::GetPrivateProfileIntA("TempNum", "Num", -1, path.c_str()));
  // Nothing selected: nothing asked.
  Click(*dlg, IDC_GMCMD_DELTEMPLATE);
  // The lower row goes first, so that row 0 is still there for the second round. In the order 0, 1
  // the second selection would find no row.
  for (int row : {1, 0}) {
    SelectListRow(*dlg, IDC_GMCMD_TEMPLATES, row);
    boxes.Expect("确定要删除选中的指令模板？", IDYES, "提示");
    Click(*dlg, IDC_GMCMD_DELTEMPLATE);
  }
  EXPECT_EQ(0u, ::GetPrivateProfileIntA("TempNum", "Num", -1, path.c_str()));
  dlg->CloseDialog(0);
}

// A click on a template row puts its text into the command field; a click
// beside the rows changes nothing.
TEST_F(GmActionTest, AConsoleTemplateRowClickFillsTheCommand) {
  const std::string path = GetGameApp(kGame)->GetGmCmdManager()->TemplateFile();
  // In a code page with two bytes per character the second template takes 254 bytes, just under
  // the 255 that a command can carry, and must reach the field whole.
  WriteFile(path, "[TempNum]\r\nNum=2\r\n[TempCmd]\r\nCmd0=kick 玩家甲\r\nCmd1=" + Repeat("指", 127) + "\r\n");
  auto* dlg = new CGmCmdDlg(kGame);
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  // The manager's list keeps what earlier consoles loaded: ours are the last two rows.
  const int rows = ListRowCount(*dlg, IDC_GMCMD_TEMPLATES);
  ASSERT_GE(rows, 2);
  ASSERT_EQ("kick 玩家甲", ListCell(*dlg, IDC_GMCMD_TEMPLATES, rows - 2, 0));
  SetText(*dlg, IDC_GMCMD_COMMAND, "");
  // The last row is clicked first and the one above it next, so the second check also shows that a
  // click replaces the text instead of adding to it.
  ClickListRow(*dlg, IDC_GMCMD_TEMPLATES, rows - 1);
  EXPECT_EQ(Repeat("指", 127), GetText(*dlg, IDC_GMCMD_COMMAND));
  ClickListRow(*dlg, IDC_GMCMD_TEMPLATES, rows - 2);
  EXPECT_EQ("kick 玩家甲", GetText(*dlg, IDC_GMCMD_COMMAND));
  RECT list{};
  ::GetClientRect(Item(*dlg, IDC_GMCMD_TEMPLATES), &list);
  // Three pixels above the lower edge is beside the rows only while they don't fill the list. With
  // many more templates this click would hit a row.
  ClickAt(Item(*dlg, IDC_GMCMD_TEMPLATES), POINT{20, list.bottom - 3});
  EXPECT_EQ("kick 玩家甲", GetText(*dlg, IDC_GMCMD_COMMAND));
  dlg->CloseDialog(0);
}

// A double-click copies the row (the dialogs reflect the lists' notifications).
TEST_F(GmActionTest, DoubleClickCopiesARowOfTheConsoleTemplatesAndTheMailRecords) {
  const std::string path = GetGameApp(kGame)->GetGmCmdManager()->TemplateFile();
  // Through the profile functions: the system may cache the file.
  ASSERT_TRUE(::WritePrivateProfileStringA("TempNum", "Num", "2", path.c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringA("TempCmd", "Cmd0", "first", path.c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringA("TempCmd", "Cmd1", "copy me", path.c_str()));
  auto* console = new CGmCmdDlg(kGame);
  ASSERT_TRUE(console->ShowDlg(true, nullptr));
  // The game's manager keeps the templates of earlier openings too.
  int row = ListRowCount(*console, IDC_GMCMD_TEMPLATES) - 1;
  ASSERT_GE(row, 1);
  ASSERT_EQ("copy me", ListCell(*console, IDC_GMCMD_TEMPLATES, row, 0));
  // A known text goes in first, so that a copy that didn't happen can't pass on what an earlier
  // step left in the clipboard.
  SetClipboardText("before");
  DoubleClickListRow(*console, IDC_GMCMD_TEMPLATES, row);
  // Position 0 means that the copied text starts with the template; something may follow it.
  EXPECT_EQ(0u, ClipboardText().find("copy me")) << ClipboardText();
  console->CloseDialog(0);

  auto* mail = new CMailSystemDlg(kGame);
  mail->SetLogDir(TempDir() + "\\logcopy");
  ASSERT_TRUE(mail->ShowDlg(true, nullptr));
  ::CreateDirectoryA((TempDir() + "\\logcopy").c_str(), nullptr);
  // The path comes from the dialog's own LogPath, so the test writes the file that the records
  // view will read. A line holds time, GM, player and text, separated by spaces.
  WriteFile(mail->LogPath("%d.mail"), "20260101-10:00:00 gm01 Quill hello\r\n");
  Click(*mail, IDC_MAIL_RECORDS);
  // The records are read in the background, so the row is waited for while messages are pumped.
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*mail, IDC_MAIL_RECORDLIST) == 1; }, 3000));
  SetClipboardText("before");
  DoubleClickListRow(*mail, IDC_MAIL_RECORDLIST, 0);
  const std::string copied = ClipboardText();
  EXPECT_NE(std::string::npos, copied.find("20260101-10:00:00")) << copied;
  EXPECT_NE(std::string::npos, copied.find("Quill")) << copied;
  mail->CloseDialog(0);
}

// ---- redeem mail ----

TEST_F(GmActionTest, RedeemMailSendsTheWholeTextToEachServerAndRefusesALongerOne) {
  auto* dlg = new CRedeemMailDlg(kGame);
  dlg->SetSender(rec.Sender());
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  boxes.Expect("请选择发送服务器.", IDOK);
  Click(*dlg, IDOK);
  Tick(Item(*dlg, IDC_REDEEM_SERVERS), {-1, -2, 0, 11, 13});
  // 1024 bytes fill the content field and leave no room for the closing zero, so this is the
  // shortest text that is refused. 1023 bytes still go.
  SetText(*dlg, IDC_REDEEM_TEXT, std::string(1024, 'r'));
  boxes.Expect("信息内容太长", IDOK);
  Click(*dlg, IDOK);
  EXPECT_TRUE(rec.Sent().empty());
  // The longest accepted text and the empty one are both sent, without a question first.
  for (const std::string& text : {std::string(1023, 'r'), std::string()}) {
    rec.sent.clear();
    SetText(*dlg, IDC_REDEEM_TEXT, text);
    Click(*dlg, IDOK);
    const std::vector<std::string> sent = rec.Sent();
    ASSERT_EQ(2u, sent.size());
    // The command has a fixed size: 1023 letters and an empty text both give 1066 bytes.
    ASSERT_EQ(1066u, sent[0].size());
    const t_ZoneRedeem_Kestro* c = reinterpret_cast<const t_ZoneRedeem_Kestro*>(sent[0].data());
    EXPECT_EQ(11, c->zone.zone);
    EXPECT_EQ(kGame, c->zone.game);
    EXPECT_STREQ("gm01", c->gmName);
    EXPECT_EQ(text, std::string(c->content, text.size()));
    // The rest of the field must be zeros, one after 1023 letters and 1024 after the empty text,
    // so that nothing left over from memory or an earlier text goes out.
    EXPECT_EQ(std::string(1024 - text.size(), '\0'), std::string(c->content + text.size(), 1024 - text.size()));
    EXPECT_EQ(13, ZoneOf(sent[1]) & 0xFFFF);
    std::string a = sent[0], b = sent[1];
    // Blanks the four zone bytes after the header in both commands; whatever still differs would
    // be an unwanted difference.
    std::memset(&a[6], 0, 4);
    std::memset(&b[6], 0, 4);
    EXPECT_EQ(a, b) << "only the zone differs";
  }
  ::SendMessage(*dlg, WM_CLOSE, 0, 0);
  // The close box only hides this dialog. It stays usable until CloseDialog deletes it.
  EXPECT_TRUE(::IsWindow(*dlg));
  EXPECT_FALSE(::IsWindowVisible(*dlg));
  dlg->CloseDialog(0);
}

// ---- system mail ----

class MailTest : public GmActionTest {
 protected:
  // Opens the mail dialog with its sender, player query, log folder and file choice replaced
  // before it is shown. The replacements keep a pointer to this fixture, so a test must close the
  // dialog before it ends.
  CMailSystemDlg* Open(int game = kGame) {
    auto* dlg = new CMailSystemDlg(game);
    dlg->SetSender(rec.Sender());
    dlg->SetPlayerQuery([this](const std::string& name) {
      {
        // The lock is held only for the two entries and released before the sleep. Otherwise
        // Queries() would wait for a slow query, and the tests could not watch a running batch.
        // The time noted is the start of the query.
        std::lock_guard<std::mutex> l(qlock);
        queries.push_back(name);
        queryTimes.push_back(std::chrono::steady_clock::now());
      }
      if (queryDelayMs > 0) ::Sleep(queryDelayMs);  // a slow send
    });
    dlg->SetLogDir(TempDir() + "\\log" + std::to_string(++runs));
    dlg->SetFileChooser([this](std::string* path) {
      *path = importFile;
      // False stands for a cancelled choice, which a test gets by leaving importFile empty.
      return !importFile.empty();
    });
    // EXPECT is used because an ASSERT can't stand in a function that returns a value.
    EXPECT_TRUE(dlg->ShowDlg(true, nullptr));
    return dlg;
  }
  std::vector<std::string> Queries() {
    std::lock_guard<std::mutex> l(qlock);
    return queries;
  }
  // Sets the pickers to `offset` seconds from now.
  void SendAt(CMailSystemDlg& dlg, long offset, const char* box) {
    time_t when = time(nullptr) + offset;
    struct tm t = {};
    localtime_s(&t, &when);
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0: tm_year 126 and tm_mon 0 become January 2026.
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    // Both pickers get the full date and time, so it doesn't matter which part the dialog takes
    // from which picker.
    for (int id : {IDC_MAIL_DATE, IDC_MAIL_TIME})
      ::SendMessage(Item(dlg, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    boxes.Expect(box, IDOK);
    Click(dlg, IDC_MAIL_SEND);
  }
  // Delivers the answer to a player query from the dispatch thread. The zone is the one the mail
  // is then sent to; `gm` names who asked, and answers for another GM are ignored.
  void Found(CMailSystemDlg& dlg, const std::string& name, int zone, const std::string& gm = "gm01") {
    GameZone_t z;
    z.game = kGame;
    z.zone = static_cast<WORD>(zone);
    ASSERT_TRUE(dispatch.RunAndPump(ui, [&] { dlg.OnPlayerFound(name, "acc", z, gm); }, 2000));
  }
  std::vector<std::chrono::steady_clock::time_point> QueryTimes() {
    std::lock_guard<std::mutex> l(qlock);
    return queryTimes;
  }
  // `count` players "m0;m1;..." queued to go at once.
  void QueueDue(CMailSystemDlg& dlg, int count) {
    std::string names;
    for (int i = 0; i < count; ++i) names += "m" + std::to_string(i) + ";";
    SetText(dlg, IDC_MAIL_PLAYERS, names);
    SetText(dlg, IDC_MAIL_CONTENT, "hi");
    SendAt(dlg, -5, "发送中");
  }
  static long long MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  }
  std::mutex qlock;
  std::vector<std::string> queries;
  std::vector<std::chrono::steady_clock::time_point> queryTimes;
  // Read by the query function without a lock, so it is set before the dialog is opened.
  int queryDelayMs = 0;
  std::string importFile;
  int runs = 0;
};

TEST_F(MailTest, NamesAreSplitAtSemicolonsAndReleasedByTheirTime) {
  CMailSystemDlg* dlg = Open();
  EXPECT_NE(std::string::npos, WindowText(*dlg).find("测试游戏:系统邮件"));
  boxes.Expect("请输入玩家名", IDOK);
  Click(*dlg, IDC_MAIL_SEND);
  SetText(*dlg, IDC_MAIL_PLAYERS, "later");
  SetText(*dlg, IDC_MAIL_CONTENT, "hi");
  SendAt(*dlg, 3600, "已经成功加入待发送队列");
  // Empty names between or after semicolons are dropped: "a;;b;" gives a and b.
  SetText(*dlg, IDC_MAIL_PLAYERS, "a;;b;");
  SendAt(*dlg, -5, "发送中");
  ASSERT_TRUE(ui.PumpUntil([&] { return Queries().size() >= 2; }, 3000));
  ui.PumpFor(1200);  // one more cycle: the mail of an hour ahead stays
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Queries());
  EXPECT_EQ(1u, dlg->WaitingCount());
  dlg->CloseDialog(0);
}

TEST_F(MailTest, EachAnswerSendsOneMailAndEachResultIsListedAndLogged) {
  CMailSystemDlg* dlg = Open();
  // A repeated name is not merged: p gets two mails, and each of them is queried.
  SetText(*dlg, IDC_MAIL_PLAYERS, "p;p;q");
  SetText(*dlg, IDC_MAIL_CONTENT, "first line \r\nsecond" + std::string(300, 'c'));
  SendAt(*dlg, -1, "发送中");
  ASSERT_TRUE(ui.PumpUntil([&] { return Queries().size() >= 3; }, 3000));
  const std::vector<std::string> asked = Queries();
  EXPECT_EQ(2, std::count(asked.begin(), asked.end(), "p"));
  // Neither an answer for another GM nor one for a name without a mail may send anything.
  Found(*dlg, "p", 11, "other");  // another GM's answer
  Found(*dlg, "nobody", 11);
  EXPECT_TRUE(rec.Sent().empty());
  // Each answer uses up one waiting mail of that name, so the third finds none. The mails go to
  // the zones of the answers, 12 and then 13.
  Found(*dlg, "p", 12);
  Found(*dlg, "p", 13);
  Found(*dlg, "p", 13);  // no third mail for p
  const std::vector<std::string> sent = rec.Sent();
  ASSERT_EQ(2u, sent.size());
  const t_ExecCommand_Kestro* c = reinterpret_cast<const t_ExecCommand_Kestro*>(sent[0].data());
  EXPECT_EQ(12, c->zone.zone);
  const std::string text = c->command;
  EXPECT_EQ(255u, text.size());
  EXPECT_EQ(0, text.find("sendsysmail name=p content=first line \r\nsecondccc"));
  // One entry for each of the three mails, including the one to q, for which no player was found
  // yet.
  EXPECT_EQ(3u, dlg->ResultMapCount());
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] {
    // The first two results each take one entry out, leaving the second mail to p. The stranger's
    // result is listed but has no mail to log, and the other GM's is dropped.
    dlg->OnLogReply(LogReply("gm01", "p", 12, 1, ""));
    dlg->OnLogReply(LogReply("gm01", "q", 12, 0, ""));
    dlg->OnLogReply(LogReply("gm01", "stranger", 12, 1, ""));
    dlg->OnLogReply(LogReply("other", "p", 12, 1, ""));
  }, 2000));
  ui.PumpFor(100);
  EXPECT_EQ(3, ListRowCount(*dlg, IDC_MAIL_RESULTS));
  EXPECT_EQ("p(成功)", ListCell(*dlg, IDC_MAIL_RESULTS, 0, 0));
  EXPECT_EQ("q(失败)", ListCell(*dlg, IDC_MAIL_RESULTS, 1, 0));
  EXPECT_EQ("stranger(成功)", ListCell(*dlg, IDC_MAIL_RESULTS, 2, 0));
  const std::string succ = ReadFile(dlg->LogPath("%d_MailSucc.log"));
  // The log keeps only the first line of the content, without its trailing blank, so that each
  // mail stays one line.
  EXPECT_NE(std::string::npos, succ.find(" gm01 p first line\n")) << succ;
  EXPECT_EQ(1, std::count(succ.begin(), succ.end(), '\n'));
  EXPECT_NE(std::string::npos, ReadFile(dlg->LogPath("%d_MailFailed.log")).find(" gm01 q first line\n"));
  EXPECT_EQ(1u, dlg->ResultMapCount());
  // 101 lines stay; the 102nd removes the first.
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] {
    // 3 rows and 98 more make 101, the most the list keeps. The next result pushes out p, and q
    // becomes the first row.
    for (int i = 0; i < 98; ++i) dlg->OnLogReply(LogReply("gm01", "n" + std::to_string(i), 12, 1, ""));
  }, 2000));
  ui.PumpFor(100);
  EXPECT_EQ(101, ListRowCount(*dlg, IDC_MAIL_RESULTS));
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] { dlg->OnLogReply(LogReply("gm01", "last", 12, 1, "")); }, 2000));
  ui.PumpFor(100);
  EXPECT_EQ(101, ListRowCount(*dlg, IDC_MAIL_RESULTS));
  EXPECT_EQ("q(失败)", ListCell(*dlg, IDC_MAIL_RESULTS, 0, 0));
  dlg->CloseDialog(0);
}

// Queries are paced: a pause after the 1st, 11th, 21st, ... query of a cycle.
TEST_F(MailTest, QueriesPauseAfterTheFirstAndEveryTenthAfterIt) {
  CMailSystemDlg* dlg = Open();
  QueueDue(*dlg, 25);
  ASSERT_TRUE(ui.PumpUntil([&] { return Queries().size() == 25; }, 5000));
  const std::vector<std::chrono::steady_clock::time_point> t = QueryTimes();
  const auto pause = std::chrono::milliseconds(10);
  // Indexes 0, 10 and 20 are the 1st, 11th and 21st query. Only lower bounds are checked, since a
  // busy machine can make the gaps longer.
  for (std::size_t paused : {0u, 10u, 20u}) EXPECT_GE(t[paused + 1] - t[paused], pause) << "after query " << paused + 1;
  EXPECT_GE(t[10] - t[0], pause);
  // Two pauses lie between the 1st and the 21st query, after the 1st and after the 11th.
  EXPECT_GE(t[20] - t[0], 2 * pause);
  dlg->CloseDialog(0);
}

// A batch whose queries are slow (400 ms each: a relay that reads slowly)
// holds no lock the window needs: the window queues and answers meanwhile.
// Closing the dialog mid-batch returns within about one query, and no query
// starts after the stop.
TEST_F(MailTest, ASlowBatchLeavesTheWindowFreeAndClosingStopsItWithinAQuery) {
  queryDelayMs = 400;
  CMailSystemDlg* dlg = Open();
  QueueDue(*dlg, 40);  // sixteen seconds of queries
  ASSERT_TRUE(ui.PumpUntil([&] { return Queries().size() >= 2; }, 5000));
  auto t0 = std::chrono::steady_clock::now();
  SetText(*dlg, IDC_MAIL_PLAYERS, "later");
  // The content is still the "hi" that QueueDue set, so only the name has to be filled in.
  SendAt(*dlg, 3600, "已经成功加入待发送队列");
  // Only the later mail is counted: those of the running batch have already left the waiting list.
  EXPECT_EQ(1u, dlg->WaitingCount());
  EXPECT_LT(MsSince(t0), 1500);

  // Close 100 ms into a query that no pause follows (not the 1st, 11th, ...),
  // so that only the look at the stop before each mail ends the batch.
  std::size_t running = Queries().size();
  // Waits for the start of the next query and repeats if it is one that a pause follows. Seen at
  // 10 queries, for example, it waits for the 11th, rejects it as 11 % 10 is 1, and takes the
  // 12th.
  do {
    const std::size_t before = running;
    ASSERT_TRUE(ui.PumpUntil([&] { return Queries().size() > before; }, 5000));
    running = Queries().size();
  } while (running % 10 == 1);
  // Some of the 40 mails must still be left, or the batch could have ended by itself.
  ASSERT_LT(running, 40u);
  const auto closeAt = QueryTimes().back() + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < closeAt) ui.PumpFor(5);
  t0 = std::chrono::steady_clock::now();
  dlg->CloseDialog(0);  // deletes: the destructor waits for the sender
  EXPECT_LT(MsSince(t0), 1000) << "about the rest of one query (400 ms)";
  const std::vector<std::chrono::steady_clock::time_point> starts = QueryTimes();
  // The start times belong to the fixture, not to the dialog, so they can still be read after it
  // is deleted.
  EXPECT_EQ(0, std::count_if(starts.begin(), starts.end(), [&](const auto& t) { return t >= t0; }))
      << "queries started after the stop";
}

TEST_F(MailTest, ImportedPlayersTakeTheirOwnTextOrTheFormsAndAnEmptyTextKeepsEverything) {
  const std::string file = TempDir() + "\\players.txt";
  // Three players: alpha without a text, beta with its own after the tab, and the blank line,
  // which counts as a player with an empty name.
  WriteFile(file, "alpha\r\nbeta\town text\r\n\r\n");
  importFile = file;
  CMailSystemDlg* dlg = Open();
  boxes.Expect("共导入3名玩家!", IDOK);
  Click(*dlg, IDC_MAIL_IMPORT);
  EXPECT_EQ("共导入3名玩家!" + std::string(178, '-'), GetText(*dlg, IDC_MAIL_PLAYERS));
  EXPECT_EQ(3u, dlg->ImportCount());
  // A mail queued before stays when the import is refused.
  SendAt(*dlg, 3600, "请输入文本内容");
  EXPECT_EQ(3u, dlg->ImportCount());
  EXPECT_EQ(0u, dlg->WaitingCount());
  SetText(*dlg, IDC_MAIL_CONTENT, "form");
  SendAt(*dlg, -1, "发送中");
  // A send that is accepted uses up the import, so a second press can't mail the same players
  // again.
  EXPECT_EQ(0u, dlg->ImportCount());
  ASSERT_TRUE(ui.PumpUntil([&] { return Queries().size() >= 3; }, 3000));
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta", ""}), Queries());
  Found(*dlg, "beta", 11);
  Found(*dlg, "", 11);
  const std::vector<std::string> sent = rec.Sent();
  ASSERT_EQ(2u, sent.size());
  EXPECT_STREQ("sendsysmail name=beta content=own text", reinterpret_cast<const t_ExecCommand_Kestro*>(sent[0].data())->command);
  EXPECT_STREQ("sendsysmail name= content=form", reinterpret_cast<const t_ExecCommand_Kestro*>(sent[1].data())->command);
  // A cancelled choice changes nothing.
  importFile.clear();
  Click(*dlg, IDC_MAIL_IMPORT);
  EXPECT_EQ(0u, dlg->ImportCount());
  dlg->CloseDialog(0);
}

TEST_F(MailTest, AnUtf8GamesAnswersFindTheMailsOfTheirNames) {
  CMailSystemDlg* dlg = Open(kUtf8Game);
  // The name is typed in the ANSI code page while the answers below carry it in UTF-8. They only
  // match if the dialog converts them. The log line is in the ANSI code page again.
  SetText(*dlg, IDC_MAIL_PLAYERS, "玩家");
  SetText(*dlg, IDC_MAIL_CONTENT, "x");
  SendAt(*dlg, -1, "发送中");
  ASSERT_TRUE(ui.PumpUntil([&] { return !Queries().empty(); }, 3000));
  Found(*dlg, AnsiToUtf8("玩家"), 31);
  ASSERT_EQ(1u, rec.Sent().size());
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] { dlg->OnLogReply(LogReply("gm01", AnsiToUtf8("玩家"), 31, 1, "")); }, 2000));
  EXPECT_EQ(0u, dlg->ResultMapCount());
  EXPECT_NE(std::string::npos, ReadFile(dlg->LogPath("%d_MailSucc.log")).find(" gm01 玩家 x\n"));
  dlg->CloseDialog(0);
}

TEST_F(MailTest, RecordsShowLastLineFirstAndClosingDuringALongReadReturnsAtOnce) {
  CMailSystemDlg* dlg = Open();
  // An empty pattern gives the log folder with its closing backslash, which is cut off before the
  // folder is created.
  const std::string dir = dlg->LogPath("");
  ::CreateDirectoryA(dir.substr(0, dir.size() - 1).c_str(), nullptr);
  std::string lines;
  // Enough lines that the reader is likely still at work when the dialog is cancelled after the
  // first rows.
  for (int i = 0; i < 20000; ++i) lines += "20260101-10:00:00 gm01 p" + std::to_string(i) + " text\r\n";
  WriteFile(dlg->LogPath("%d.mail"), lines);
  Click(*dlg, IDC_MAIL_RECORDS);
  EXPECT_EQ("返回", GetText(*dlg, IDC_MAIL_RECORDS));
  EXPECT_FALSE(::IsWindowVisible(Item(*dlg, IDC_MAIL_SEND)));
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*dlg, IDC_MAIL_RECORDLIST) > 0; }, 3000));
  Click(*dlg, IDCANCEL);  // joins the reader: it never waits for this thread
  EXPECT_FALSE(::IsWindowVisible(*dlg));
  dlg->ShowDlg(true, nullptr);
  // The dialog comes back in the records view it was hidden in, so this press returns to the mail
  // form and empties the list. The next press reads the rewritten file.
  Click(*dlg, IDC_MAIL_RECORDS);
  EXPECT_EQ("查看记录", GetText(*dlg, IDC_MAIL_RECORDS));
  EXPECT_EQ(0, ListRowCount(*dlg, IDC_MAIL_RECORDLIST));
  WriteFile(dlg->LogPath("%d.mail"), "20260101-10:00:00 gm01 first a\r\n20260102-10:00:00 gm01  second b\r\n");
  Click(*dlg, IDC_MAIL_RECORDS);
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*dlg, IDC_MAIL_RECORDLIST) == 2; }, 3000));
  // The last line of the file is row 0. The player is in column 3 and the time in column 1; the
  // two spaces before "second" don't produce an empty column.
  EXPECT_EQ("second", ListCell(*dlg, IDC_MAIL_RECORDLIST, 0, 3));
  EXPECT_EQ("20260101-10:00:00", ListCell(*dlg, IDC_MAIL_RECORDLIST, 1, 1));
  dlg->CloseDialog(0);
}

// ---- GM account page ----

TEST_F(GmActionTest, GmManageSendsOneBareNoticePerPressAndOnlyHidesWhenClosed) {
  auto* dlg = new CGmManageDlg(kGame);
  dlg->SetSender(rec.Sender());
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  const struct {
    int button;
    BYTE para;
  } presses[] = {{IDC_GMMANAGE_RELOADPRIV, 28}, {IDC_GMMANAGE_RELOADATTR, 29}, {IDC_GMMANAGE_RELOADATTR, 29},
                 {IDC_GMMANAGE_RELOADPRIV, 28}};
  for (const auto& p : presses) {
    rec.sent.clear();
    Click(*dlg, p.button);
    const std::vector<std::string> sent = rec.Sent();
    ASSERT_EQ(1u, sent.size()) << p.button;
    // Six bytes are the bare command header: no zone and no GM name follow.
    ASSERT_EQ(6u, sent[0].size());
    const auto* header = reinterpret_cast<const Cmd::t_NullCmd*>(sent[0].data());
    EXPECT_EQ(128, header->cmd);
    EXPECT_EQ(p.para, header->para);
    EXPECT_EQ(0u, header->ordernum);
  }
  // Cancel and the close box are separate ways out and both must leave the window alive. The
  // dialog is shown again at the start of each round.
  for (bool closeBox : {false, true}) {
    ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
    if (closeBox)
      ::SendMessage(*dlg, WM_CLOSE, 0, 0);
    else
      Click(*dlg, IDCANCEL);
    ui.PumpPending();
    EXPECT_TRUE(::IsWindow(*dlg)) << closeBox;
    EXPECT_FALSE(::IsWindowVisible(*dlg)) << closeBox;
  }
  dlg->CloseDialog(0);
}

// Records the targets that links open instead of opening them.
struct RecordingOpener : CHyperLinkOpener {
  // Puts itself in as the opener that links use, and the destructor clears the entry. Only one may
  // exist at a time, and it must live as long as links are clicked.
  RecordingOpener() { Current() = this; }
  ~RecordingOpener() override { Current() = nullptr; }
  bool Open(LPCTSTR target) override {
    opened.push_back(target);
    return true;
  }
  std::vector<std::string> opened;
};

// The client's configuration with this "user_manage_url" (none when null).
void UseManageUrl(const char* url) {
  const std::string path = TempDir() + "\\manage_config.xml";
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
  if (url != nullptr) xml += std::string(" <user_manage_url>") + url + "</user_manage_url>\n";
  WriteFile(path, xml + "</config>\n");
  ASSERT_TRUE(GameAppManager::Instance().GetConfig()->Load(path));
}

TEST_F(GmActionTest, GmManageLinkOpensTheConfiguredAddressAndNothingWithoutOne) {
  RecordingOpener opener;
  const struct {
    // An empty element and a missing one are separate cases; both must leave the link without a
    // target.
    const char* url;
    std::vector<std::string> opened;
  } cases[] = {{"http://gm.example/manage?x=1", {"http://gm.example/manage?x=1"}}, {"", {}}, {nullptr, {}}};
  for (const auto& c : cases) {
    const std::string label = c.url ? c.url : "(absent)";
    // Loaded before the dialog is created, so that the dialog finds this case's address.
    UseManageUrl(c.url);
    opener.opened.clear();
    auto* dlg = new CGmManageDlg(kGame);
    ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
    EXPECT_EQ(c.url ? c.url : "", dlg->Link().GetHyperLink()) << label << ": the link's text is no target";
    ClickAt(Item(*dlg, IDC_GMMANAGE_LINK), POINT{4, 4});
    EXPECT_EQ(c.opened, opener.opened) << label;
    dlg->CloseDialog(0);
  }
  // Loads the shared configuration again, so that later tests don't run with this test's last
  // case.
  ASSERT_TRUE(GameAppManager::Instance().GetConfig()->Load(TempDir() + "\\config.xml"));
}

}  // namespace
