// The punishment dialog, its report form, the punishment hot keys and the
// recent punishments under wine64 + Xvfb, over the dialog tests' games: the
// game's command connection records what is sent, answers are injected on a
// dispatch thread.
#include "noticegame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ClientCommand.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "dialogharness.h"
#include "punishdlg.h"
#include "punishkeysetdlg.h"
#include "recenpndlg.h"

using namespace kestro::testing;
using Cmd::Kestro::t_Punish_Kestro_FromTool;

namespace {

// Drives the punishment dialogs with simulated input on one logged-in game and checks the exact
// command bytes that leave it. A test fills the form, queues the message boxes it expects with
// their answers, clicks, and then decodes what the game's recording sender caught. Server answers
// go the other way: they are injected on a second thread while the UI thread pumps messages.
// Dialogs are tracked by window handle because they delete themselves, and the fixture destroys
// those still open. The games are reached through one shared object, so each test starts by
// resetting the rights, zones and recorded commands, and puts back what else it changed where
// later tests would notice.
const int kGame = 5;
const BYTE kKestro = Cmd::Kestro::CMD_KESTRO;
const BYTE kKestroEx = Cmd::KestroEx::CMD_KESTRO_EX;

// Writes the bytes exactly as given and returns the path. The process id in the name keeps
// parallel runs apart, and a second call with the same name overwrites the first file. The stream
// closes on return, so the content is complete before a dialog opens it.
std::string TempFile(const std::string& name, const std::string& bytes) {
  char tmp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, tmp);
  // No separator is needed, because GetTempPathA returns a path that ends in a backslash.
  const std::string path = std::string(tmp) + "kestro_punish_" + std::to_string(::GetCurrentProcessId()) + "_" + name;
  // Binary mode keeps "\n", "\r\n" and zero bytes as they are; text mode would turn "\n" into
  // "\r\n" and shift the sizes the import limit is tested with.
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return path;
}

// A window that records the 1525 messages it receives.
class NotifyWindow {
 public:
  // From the second instance on, registering the class fails because it already exists; the result
  // is ignored, since the window can be created from the earlier registration.
  NotifyWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "KestroPunishNotify";
    ::RegisterClassA(&wc);
    wnd = ::CreateWindowA("KestroPunishNotify", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    // The list is shared by all instances, so messages an earlier test left there must go before
    // this one counts its own.
    received().clear();
  }
  ~NotifyWindow() { ::DestroyWindow(wnd); }
  // Static because the window procedure is static and has no instance to store into. The
  // consequence is that two windows alive together would mix their messages.
  static std::vector<WPARAM>& received() {
    static std::vector<WPARAM> r;
    return r;
  }
  HWND wnd;

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Only wParam is kept: it carries the punishment kind in the low word and the duration in the
    // high word.
    if (m == CPunishDlg::WM_PUNISHED) received().push_back(wp);
    return ::DefWindowProcA(w, m, wp, lp);
  }
};

// Fixture for one logged-in game. Its helpers take window handles or dialog pointers that stay
// usable until the dialog is destroyed, at the latest in TearDown.
class PunishTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    games = &NoticeGames::Get();
    // The third argument is the account's rights joined with "&"; the dialog shows or hides
    // options by them. A test that needs other rights logs in again before it opens the dialog.
    games->Login(kGame, "gm01", "closerole&releaserole&punishplayer");
    // Zone numbers matter to the report test, which expects server 二区 to be sent as zone 2.
    games->SetZones(kGame, {Zone(1, "一区"), Zone(2, "二区")});
    // Cleared last, so that nothing recorded during the login or by an earlier test counts as sent
    // by this one.
    Sender().sent.clear();
    Sender().fail = false;
  }
  void TearDown() override {
    // A test may have destroyed a dialog itself, hence the IsWindow check. The handles are kept
    // instead of pointers because the object is gone once its window is.
    for (HWND w : opened)
      if (::IsWindow(w)) ::DestroyWindow(w);
    // Lets messages still queued for the destroyed windows run out before the base fixture is
    // taken down.
    ui.PumpPending();
    DialogTest::TearDown();
  }
  RecordingClient& Sender() { return games->Game(kGame).sender; }
  template <class D>
  D* Open(D* dlg) {
    // A failed ShowDlg is reported without stopping, and the handle is recorded afterwards because
    // the window must exist by then.
    EXPECT_TRUE(dlg->ShowDlg(true, nullptr));
    opened.push_back(dlg->m_hWnd);
    return dlg;
  }
  CPunishDlg* OpenPunish() { return Open(new CPunishDlg(kGame)); }
  // Hidden, then shown again (as the main window or a monitor shows it).
  void Reshow(CPunishDlg* dlg) {
    // Cancel hides the dialog and keeps the object, so the same pointer can be shown again.
    // Showing it clears the batch, which is why the import test calls this between files.
    Click(*dlg, IDCANCEL);
    EXPECT_FALSE(::IsWindowVisible(*dlg));
    dlg->ShowDlg(true, nullptr);
  }
  // The player, the reason and a kind option.
  void Form(HWND dlg, const std::string& player, int kind) {
    // The chat text is left alone, so a fresh dialog supplies its default, 主动处罚玩家.
    SetText(dlg, IDC_PUNISH_PLAYER, player);
    SetText(dlg, IDC_PUNISH_REASON, "刷屏");
    SetCheck(dlg, kind, true);
  }
  // Decodes the plain punishment commands sent so far, in sending order. Commands sent through the
  // report form have another parameter and do not appear here.
  std::vector<t_Punish_Kestro_FromTool> Punishments() {
    std::vector<t_Punish_Kestro_FromTool> out;
    for (const std::string& s : Sender().Of(kKestro, Cmd::Kestro::PARA_PUNISH_KESTRO)) {
      // Checks the size on the wire before the bytes are read as the struct, so a changed layout
      // shows up as a size and not as odd field values.
      EXPECT_EQ(546u, s.size());
      out.push_back(RecordingClient::As<t_Punish_Kestro_FromTool>(s));
    }
    return out;
  }
  static std::string Name(const t_Punish_Kestro_FromTool& p) { return TextFromField(p.userName, sizeof p.userName); }

  NoticeGames* games = nullptr;
  std::vector<HWND> opened;  // dialogs the test opened (they delete themselves)
  DispatchThread dispatch;
};

// ---- kinds, durations and the form ----

TEST_F(PunishTest, EachKindOptionAsksAndSendsItsKindAndDuration) {
  // One row per kind option. A lifting has the same kind number as the punishment it lifts and
  // differs by its duration of 0: mute and its lifting are both 1, with 7200 and 0 seconds here.
  struct Case {
    int option;
    // An index into the preset list; index 1 stands for 120 minutes, so it yields 7200 seconds.
    int preset;      // -1: none chosen
    int unit;        // 0: none
    const char* number;
    const char* question;
    // The values expected in the command: the kind number and the duration in seconds.
    int kind, duration;
  };
  const Case cases[] = {
      {IDC_PUNISH_WARN, -1, 0, "", "确定要对甲进行警告吗?", 4, 0},
      {IDC_PUNISH_MUTE, 1, 0, "", "确定要对甲进行禁言 时长:120分钟吗?", 1, 7200},
      {IDC_PUNISH_KICK, -1, IDC_PUNISH_MINUTES, "5", "确定要对甲进行踢下线 时长:5分钟吗?", 3, 300},
      {IDC_PUNISH_SELFTALK, -1, IDC_PUNISH_HOURS, "3", "确定要对甲进行自言自语 时长:180分钟吗?", 6, 10800},
      {IDC_PUNISH_BAN, -1, IDC_PUNISH_DAYS, "2", "确定要对甲进行封停 时长:2880分钟吗?", 10, 172800},
      {IDC_PUNISH_UNMUTE, -1, 0, "", "确定要对甲进行解除禁言吗?", 1, 0},
      {IDC_PUNISH_UNSELFTALK, -1, 0, "", "确定要对甲进行解除自言自语吗?", 6, 0},
      {IDC_PUNISH_UNBAN, -1, 0, "", "确定要对甲进行解除封停吗?", 10, 0},
  };
  CPunishDlg* dlg = OpenPunish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    // All cases share one dialog and one sender, so the previous case's command has to be dropped
    // before the "exactly one" check.
    Sender().sent.clear();
    Form(*dlg, "甲", c.option);
    if (c.preset >= 0) SelectCombo(*dlg, IDC_PUNISH_PRESET, c.preset);
    if (c.unit != 0) {
      SetCheck(*dlg, c.unit, true);
      SetText(*dlg, IDC_PUNISH_NUMBER, c.number);
    }
    // The answer must be queued before the click, because the message box opens and waits while
    // the click is being handled.
    boxes.Expect(c.question, IDNO);
    Click(*dlg, IDOK);
    EXPECT_TRUE(Sender().sent.empty()) << "No sends nothing";
    boxes.Expect(c.question, IDYES);
    Click(*dlg, IDOK);
    const auto sent = Punishments();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(c.kind, sent[0].operation);
    EXPECT_EQ(c.duration, sent[0].delay);
    EXPECT_EQ("甲", Name(sent[0]));
    EXPECT_EQ("刷屏", TextFromField(sent[0].reason, sizeof sent[0].reason));
    EXPECT_EQ("主动处罚玩家.", TextFromField(sent[0].chatContent, sizeof sent[0].chatContent));
    EXPECT_EQ("gm01", TextFromField(sent[0].GM, sizeof sent[0].GM));
    // Since a success hides the dialog, the loop has to show it again for the next case.
    EXPECT_FALSE(::IsWindowVisible(*dlg)) << "a success hides the dialog";
    dlg->ShowDlg(true, nullptr);
  }
}

// Reads each entry twice: directly through ReadDuration, and through OK, where -1 and -2 turn into
// different message boxes and a valid value into the question.
TEST_F(PunishTest, DurationBoundsAreCheckedByLengthAndText) {
  struct Case {
    int unit;
    const char* number;
    // -1 means out of range and -2 means no number.
    int seconds;  // or -1 / -2
  };
  // The minute and hour bounds sit just under INT_MAX seconds: 35791393 * 60 = 2147483580 passes,
  // while 35791394 is refused although its product would still fit. Days stop at 9941, well below
  // what an int of seconds could hold. Nine characters are refused for their length even when the
  // value is 1, and "12ab" counts as 12, giving 720 seconds.
  const Case cases[] = {
      {IDC_PUNISH_MINUTES, "35791393", 2147483580}, {IDC_PUNISH_MINUTES, "35791394", -1},
      {IDC_PUNISH_HOURS, "596522", 2147479200},     {IDC_PUNISH_HOURS, "596523", -1},
      {IDC_PUNISH_DAYS, "9941", 858902400},         {IDC_PUNISH_DAYS, "9942", -1},
      {IDC_PUNISH_MINUTES, "000000001", -1},        {IDC_PUNISH_MINUTES, "12ab", 720},
      {IDC_PUNISH_MINUTES, "", -2},
  };
  CPunishDlg* dlg = OpenPunish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Form(*dlg, "乙", IDC_PUNISH_MUTE);
    SetCheck(*dlg, c.unit, true);
    SetText(*dlg, IDC_PUNISH_NUMBER, c.number);
    EXPECT_EQ(c.seconds, dlg->ReadDuration());
    if (c.seconds == -1) boxes.Expect("时长超出合法范围.", IDOK);
    if (c.seconds == -2) boxes.Expect("输入无效数字.", IDOK);
    // The valid durations are answered with No, so the check at the end that nothing was sent
    // holds for the whole table.
    if (c.seconds >= 0) boxes.Expect("确定要对乙进行禁言 时长:" + std::to_string(c.seconds / 60) + "分钟吗?", IDNO);
    Click(*dlg, IDOK);
  }
  // An emptied number field stays invalid when a preset is chosen.
  SetText(*dlg, IDC_PUNISH_NUMBER, "");
  SelectCombo(*dlg, IDC_PUNISH_PRESET, 4);
  boxes.Expect("输入无效数字.", IDOK);
  Click(*dlg, IDOK);
  EXPECT_TRUE(Sender().sent.empty());
}

// Empties several fields at once to fix the order of the checks: reason, then chat text, then
// player. The first one missing is the one named.
TEST_F(PunishTest, FormCheckNamesTheFirstMissingFieldAndResetRestoresTheForm) {
  CPunishDlg* dlg = OpenPunish();
  Form(*dlg, "丙", IDC_PUNISH_MUTE);
  SetText(*dlg, IDC_PUNISH_REASON, "");
  SetText(*dlg, IDC_PUNISH_CHATTEXT, "");
  boxes.Expect("处罚原因不能为空.", IDOK);
  Click(*dlg, IDOK);
  SetText(*dlg, IDC_PUNISH_REASON, "刷屏");
  boxes.Expect("处罚动机不能为空.", IDOK);
  Click(*dlg, IDOK);
  SetText(*dlg, IDC_PUNISH_CHATTEXT, "卖金币");
  SetText(*dlg, IDC_PUNISH_PLAYER, "");
  boxes.Expect("无处罚玩家.", IDOK);
  Click(*dlg, IDOK);
  // The query for recent punishments needs a player too and shows the same box as OK.
  boxes.Expect("无处罚玩家.", IDOK);
  Click(*dlg, IDC_PUNISH_RECENT);
  EXPECT_TRUE(Sender().sent.empty());

  // Mute takes a duration, so its controls are enabled here; this makes the disabled state after
  // the reset a real change.
  EXPECT_TRUE(::IsWindowEnabled(Item(*dlg, IDC_PUNISH_MINUTES)));
  Click(*dlg, IDC_PUNISH_RESET);
  // After the reset the kind is a warning, which has no duration, so the number reads 1 but the
  // duration controls are all disabled.
  EXPECT_EQ("1", GetText(*dlg, IDC_PUNISH_NUMBER));
  EXPECT_TRUE(IsChecked(*dlg, IDC_PUNISH_WARN));
  EXPECT_FALSE(IsChecked(*dlg, IDC_PUNISH_MUTE));
  for (int id : {IDC_PUNISH_NUMBER, IDC_PUNISH_PRESET, IDC_PUNISH_MINUTES, IDC_PUNISH_HOURS, IDC_PUNISH_DAYS})
    EXPECT_FALSE(::IsWindowEnabled(Item(*dlg, id))) << id;
  EXPECT_EQ(0, static_cast<int>(::SendMessage(Item(*dlg, IDC_PUNISH_PRESET), CB_GETCURSEL, 0, 0)));
}

TEST_F(PunishTest, BanOptionsFollowTheRights) {
  // The login in SetUp granted releaserole; this one replaces it without that right, and the
  // option to lift a ban disappears while the ban itself stays.
  games->Login(kGame, "gm01", "punishplayer&closerole");
  CPunishDlg* dlg = OpenPunish();
  EXPECT_TRUE(::IsWindowVisible(Item(*dlg, IDC_PUNISH_BAN)));
  EXPECT_FALSE(::IsWindowVisible(Item(*dlg, IDC_PUNISH_UNBAN)));
  EXPECT_NE(std::string::npos, WindowText(*dlg).find("测试区："));
}

// ---- the batch ----

TEST_F(PunishTest, FormChangesReachTheBatchOnlyFromTwoRowsOnAndNeverAsInvalidDurations) {
  CPunishDlg* dlg = OpenPunish();
  Form(*dlg, "甲", IDC_PUNISH_WARN);
  Click(*dlg, IDC_PUNISH_ADD);
  EXPECT_TRUE(dlg->IsBatchMode());
  // Adding moves the player into the list and empties the field, ready for the next name.
  EXPECT_EQ("", GetText(*dlg, IDC_PUNISH_PLAYER));
  SetCheck(*dlg, IDC_PUNISH_KICK, true);
  ASSERT_EQ(1, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  EXPECT_EQ("警告", ListCell(*dlg, IDC_PUNISH_BATCH, 0, 1)) << "one row is left as it is";

  Form(*dlg, "乙", IDC_PUNISH_KICK);
  Click(*dlg, IDC_PUNISH_ADD);
  // A name still in the field when the form is applied is discarded, not added: the list keeps two
  // rows.
  SetText(*dlg, IDC_PUNISH_PLAYER, "丙");
  SetCheck(*dlg, IDC_PUNISH_MINUTES, true);
  SetText(*dlg, IDC_PUNISH_NUMBER, "30");
  ASSERT_EQ(2, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  for (int row = 0; row < 2; ++row) {
    // Row 0 was added as a warning, so seeing the kick here proves that existing rows are
    // rewritten, with 30 minutes stored as 1800 seconds.
    EXPECT_EQ("踢下线", ListCell(*dlg, IDC_PUNISH_BATCH, row, 1));
    EXPECT_EQ("30", ListCell(*dlg, IDC_PUNISH_BATCH, row, 2));
    EXPECT_EQ(1800, dlg->BatchRecords()[row].duration);
  }
  EXPECT_EQ("甲", ListCell(*dlg, IDC_PUNISH_BATCH, 0, 0));
  EXPECT_EQ("", GetText(*dlg, IDC_PUNISH_PLAYER)) << "applying the form empties the player field";

  // Out of range, then empty: the rows keep their last valid duration.
  SetText(*dlg, IDC_PUNISH_NUMBER, "99999999");
  SetText(*dlg, IDC_PUNISH_NUMBER, "");
  for (const ChatRecord& r : dlg->BatchRecords()) EXPECT_EQ(1800, r.duration);

  SelectListRow(*dlg, IDC_PUNISH_BATCH, 0);
  Click(*dlg, IDC_PUNISH_REMOVE);
  EXPECT_TRUE(dlg->IsBatchMode());
  // After the first removal the remaining row has moved up to index 0.
  SelectListRow(*dlg, IDC_PUNISH_BATCH, 0);
  Click(*dlg, IDC_PUNISH_REMOVE);
  EXPECT_FALSE(dlg->IsBatchMode()) << "removing the last row switches to single";
}

// A double-click copies the row (the dialog reflects the lists' notifications).
TEST_F(PunishTest, DoubleClickCopiesABatchRow) {
  CPunishDlg* dlg = OpenPunish();
  Form(*dlg, "Ebon", IDC_PUNISH_WARN);
  Click(*dlg, IDC_PUNISH_ADD);
  ASSERT_EQ(1, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  // A known text beforehand makes a copy that did not happen visible, instead of matching
  // something left on the clipboard.
  SetClipboardText("before");
  DoubleClickListRow(*dlg, IDC_PUNISH_BATCH, 0);
  const std::string copied = ClipboardText();
  // Position 0 shows that the copied text starts with the player column.
  EXPECT_EQ(0u, copied.find("Ebon")) << copied;
  EXPECT_NE(std::string::npos, copied.find("警告")) << copied;
}

// Takes two rows through three stages: without a kind nothing is sent, a valid form then gives
// both a kind, and in the last run one send fails. Rows leave the list only when their command
// went out, so the operator can try the rest again.
TEST_F(PunishTest, BatchRunSendsValidRowsAndKeepsTheOthers) {
  NotifyWindow notify;
  CPunishDlg* dlg = OpenPunish();
  dlg->SetNotifyWnd(notify.wnd);
  // Two monitor lines while the number field is empty: both checks fail and
  // the lines keep kind 0.
  ChatRecord line;
  line.userName = "坏人一";
  line.server = "一区";
  line.country = "魏国";
  line.content = "卖金币";
  line.reason = "发布非法信息。";
  std::vector<ChatRecord> lines = {line, line};
  lines[1].userName = "坏人二";
  // Fills the form from a chat line: the line's reason is taken over, but the chat text stays the
  // default and not the line's 卖金币.
  dlg->SetPlayerFromChat(lines[0]);
  EXPECT_EQ("发布非法信息。", GetText(*dlg, IDC_PUNISH_REASON));
  EXPECT_EQ("主动处罚玩家.", GetText(*dlg, IDC_PUNISH_CHATTEXT));
  SetCheck(*dlg, IDC_PUNISH_MUTE, true);
  SetCheck(*dlg, IDC_PUNISH_MINUTES, true);
  SetText(*dlg, IDC_PUNISH_NUMBER, "");
  // One box for each of the two lines, since the duration is checked anew for every record added.
  boxes.Expect("输入无效数字.", IDOK);
  boxes.Expect("输入无效数字.", IDOK);
  dlg->AddBatchRecords(lines);
  ASSERT_EQ(2, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  // Kind 0 marks a row whose form check failed; the batch run passes over it.
  EXPECT_EQ(0, dlg->BatchRecords()[0].punishType);
  EXPECT_EQ("一区", ListCell(*dlg, IDC_PUNISH_BATCH, 0, 4));
  // A name left in the player field would stop the batch run with a box, as the step with 丁 shows
  // below.
  SetText(*dlg, IDC_PUNISH_PLAYER, "");

  boxes.Expect("确定要执行2条处罚吗?", IDYES);
  Click(*dlg, IDOK);
  EXPECT_TRUE(Punishments().empty()) << "rows without a punishment kind are not sent";
  EXPECT_EQ(2, ListRowCount(*dlg, IDC_PUNISH_BATCH));

  // A valid form reaches both rows; the first send fails, the second goes.
  SetText(*dlg, IDC_PUNISH_NUMBER, "10");
  EXPECT_EQ(1, dlg->BatchRecords()[1].punishType);
  // A typed player who is not in the list blocks the run, so that the operator does not take that
  // player for punished.
  SetText(*dlg, IDC_PUNISH_PLAYER, "丁");
  boxes.Expect("请先将角色丁加入批量列表或者重置角色!", IDOK);
  Click(*dlg, IDOK);
  SetText(*dlg, IDC_PUNISH_PLAYER, "");
  int sends = 0;
  // Returning false stands for a failed send. The first call fails without reaching the recorder,
  // later ones go through. The lambda refers to the local counter, so it must be replaced before
  // this test returns.
  games->Game(kGame).app->GetClient(1)->SetSendTapForTesting([&](const void* bytes, std::size_t n) {
    return ++sends > 1 && Sender().SendCmd(bytes, n);
  });
  boxes.Expect("确定要执行2条处罚吗?", IDYES);
  Click(*dlg, IDOK);
  // The tap outlives this test: it holds the games' sender, not the fixture.
  RecordingClient& sender = Sender();
  games->Game(kGame).app->GetClient(1)->SetSendTapForTesting(
      [&sender](const void* bytes, std::size_t n) { return sender.SendCmd(bytes, n); });
  const auto sent = Punishments();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("坏人二", Name(sent[0]));
  EXPECT_EQ(600, sent[0].delay);
  // The country comes from the chat line of that row, not from the form.
  EXPECT_EQ("魏国", TextFromField(sent[0].country, sizeof sent[0].country));
  ASSERT_EQ(1, ListRowCount(*dlg, IDC_PUNISH_BATCH)) << "the failed row stays";
  EXPECT_EQ("坏人一", ListCell(*dlg, IDC_PUNISH_BATCH, 0, 0));
  EXPECT_TRUE(dlg->IsBatchMode());
  // One message for one successful send; neither the failed row nor the earlier run without kinds
  // notified the window.
  ASSERT_EQ(1u, NotifyWindow::received().size());
  EXPECT_EQ(MAKEWPARAM(1, 600), NotifyWindow::received()[0]);

  // Showing again clears the batch.
  dlg->ShowDlg(true, nullptr);
  EXPECT_EQ(0, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  EXPECT_FALSE(dlg->IsBatchMode());
}

// Imports several files through a replaced file chooser. The limit is 40,959 bytes, and the files
// are sized so that a name ends just past it or exactly at it.
TEST_F(PunishTest, ImportReadsOneNamePerLineAndDropsANameTheLimitCut) {
  CPunishDlg* dlg = OpenPunish();
  SetText(*dlg, IDC_PUNISH_REASON, "");
  SetText(*dlg, IDC_PUNISH_CHATTEXT, "");
  SetCheck(*dlg, IDC_PUNISH_BAN, true);
  SelectCombo(*dlg, IDC_PUNISH_PRESET, 2);
  // The "\r" is stripped and the blank line skipped, which leaves the two names a and b.
  std::string path = TempFile("names.txt", "a\r\n\r\nb\n");
  // Captures the path by reference, so assigning a new file to it below changes what the next
  // import reads.
  dlg->SetFileChooser([&path](HWND, std::string* p) {
    *p = path;
    return true;
  });
  Click(*dlg, IDC_PUNISH_IMPORT);
  ASSERT_EQ(2, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  EXPECT_TRUE(dlg->IsBatchMode());
  for (int row = 0; row < 2; ++row) {
    const ChatRecord& r = dlg->BatchRecords()[row];
    EXPECT_EQ(row == 0 ? "a" : "b", r.userName);
    EXPECT_EQ("", r.server);
    EXPECT_EQ("", r.country);
    EXPECT_EQ(0u, r.zone.id);
    EXPECT_EQ(10, r.punishType);
    // Preset 2 is three hours, 10800 seconds, applied to every imported row.
    EXPECT_EQ(10800, r.duration);
    // Both text fields were emptied above, so the rows show the defaults the import fills in
    // instead of refusing as OK does.
    EXPECT_EQ("玩家违反游戏规则，被GM封停角色", r.reason);
    EXPECT_EQ("主动处罚玩家.", r.content);
    EXPECT_EQ("", ListCell(*dlg, IDC_PUNISH_BATCH, row, 4));
  }

  // 40,959 bytes: the last name is cut and dropped; a zero byte ends the text.
  Reshow(dlg);
  std::string big(40950, 'x');
  // 40950 + 1 + 9 bytes: the limit cuts off the final "1". Keeping the rest would punish a player
  // named "longname" who is not in the file.
  big += "\nlongname1";  // 40,960 bytes: "longname" is what the limit leaves
  path = TempFile("big.txt", big);
  Click(*dlg, IDC_PUNISH_IMPORT);
  ASSERT_EQ(1, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  EXPECT_EQ(std::string(40950, 'x'), dlg->BatchRecords()[0].userName);
  Reshow(dlg);
  // Also 40,960 bytes, but here the byte past the limit is the line end. The name is complete and
  // must be kept, so being the last text before the limit is not enough to drop it.
  path = TempFile("big2.txt", std::string(40950, 'y') + "\nshortnam\n");  // the line ends right at the limit
  Click(*dlg, IDC_PUNISH_IMPORT);
  ASSERT_EQ(2, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  EXPECT_EQ("shortnam", dlg->BatchRecords()[1].userName);
  Reshow(dlg);
  // The explicit lengths keep the zero byte, at which a plain C string would stop. The text ends
  // there, so "e" gives no row.
  path = TempFile("zero.txt", std::string("c\nd", 3) + std::string("\0e\n", 3));
  Click(*dlg, IDC_PUNISH_IMPORT);
  ASSERT_EQ(2, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  EXPECT_EQ("d", dlg->BatchRecords()[1].userName);

  // Cancelled: nothing changes.
  Reshow(dlg);
  dlg->SetFileChooser([](HWND, std::string*) { return false; });
  Click(*dlg, IDC_PUNISH_IMPORT);
  EXPECT_FALSE(dlg->IsBatchMode());
}

// Batch mode with an empty list behaves like single mode on OK: it asks about the player in the
// form and sends one command.
TEST_F(PunishTest, FailedImportSwitchesToBatchWithoutRowsAndOkPunishesTheCurrentRecord) {
  CPunishDlg* dlg = OpenPunish();
  dlg->SetFileChooser([](HWND, std::string* p) {
    *p = "C:\\no\\such\\folder\\names.txt";
    return true;
  });
  boxes.Expect("文件打开失败！", IDOK);
  Click(*dlg, IDC_PUNISH_IMPORT);
  EXPECT_TRUE(dlg->IsBatchMode());
  EXPECT_EQ(0, ListRowCount(*dlg, IDC_PUNISH_BATCH));
  Form(*dlg, "戊", IDC_PUNISH_WARN);
  boxes.Expect("确定要对戊进行警告吗?", IDYES);
  Click(*dlg, IDOK);
  EXPECT_EQ(1u, Punishments().size());

  // An invalid duration stops the import before the file is asked for.
  bool asked = false;
  // The assignment is also the return value: the chooser notes that it was called and accepts.
  dlg->SetFileChooser([&asked](HWND, std::string*) { return asked = true; });
  dlg->ShowDlg(true, nullptr);
  SetCheck(*dlg, IDC_PUNISH_MUTE, true);
  SetCheck(*dlg, IDC_PUNISH_HOURS, true);
  // 596523 hours is the first value beyond the hour limit.
  SetText(*dlg, IDC_PUNISH_NUMBER, "596523");
  boxes.Expect("时长超出合法范围.", IDOK);
  Click(*dlg, IDC_PUNISH_IMPORT);
  EXPECT_FALSE(asked);
}

// ---- report form, notification, templates ----

TEST_F(PunishTest, ReportDialogSendsTheReportFormAndTheMonitorHearsTheDurationsLowWord) {
  NotifyWindow notify;
  // The template argument is given so that the helper returns the base type; the dialog is used
  // through it from here on.
  CPunishDlg* dlg = Open<CPunishDlg>(new CReportPunishDlg(kGame));
  dlg->SetNotifyWnd(notify.wnd);
  ChatRecord line;
  line.userName = "被举报者";
  line.server = "二区";
  line.content = "骂人";
  line.informer = "举报人";
  line.informTime = 1700000000;
  line.time = 1699999000;
  // Unlike SetPlayerFromChat, this puts the line's content into the chat text field.
  dlg->SetPlayer(line);
  EXPECT_EQ("骂人", GetText(*dlg, IDC_PUNISH_CHATTEXT));
  SetText(*dlg, IDC_PUNISH_REASON, "辱骂");
  SetCheck(*dlg, IDC_PUNISH_MUTE, true);
  SelectCombo(*dlg, IDC_PUNISH_PRESET, 4);  // 72 hours: 259,200 s
  boxes.Expect("确定要对被举报者进行禁言 时长:4320分钟吗?", IDYES);
  Click(*dlg, IDOK);
  const auto sent = Sender().Of(kKestro, Cmd::Kestro::PARA_REPORTMSGPUNISH_KESTRO);
  ASSERT_EQ(1u, sent.size());
  ASSERT_EQ(582u, sent[0].size());
  const auto cmd = RecordingClient::As<Cmd::Kestro::t_ReportMsgPunish_FromTool>(sent[0]);
  EXPECT_EQ("举报人", TextFromField(cmd.informer, sizeof cmd.informer));
  EXPECT_EQ(1700000000u, cmd.informTime);
  EXPECT_EQ(1699999000u, cmd.chatTime);
  EXPECT_EQ(2, cmd.zone.zone) << "the zone of the line's server";
  EXPECT_TRUE(Punishments().empty());
  ASSERT_EQ(1u, NotifyWindow::received().size());
  EXPECT_EQ(1, LOWORD(NotifyWindow::received()[0]));
  // 259200 = 3 * 65536 + 62592, so the high word holds just the remainder. A receiver cannot
  // recover durations of 65536 seconds or more from it.
  EXPECT_EQ(62592, HIWORD(NotifyWindow::received()[0]));
}

// Saves with and without a selected row: without one the reason is appended, with one it replaces
// that row's text. The order of the word list shows which happened.
TEST_F(PunishTest, TemplatesAreSavedInPlaceOrAppendedAndUploadedAsKindOne) {
  ElementData& words = games->Game(kGame).app->GetConfigManager()->GetElementObject()->GetData();
  // The words belong to the game's configuration, which is shared between tests, so they are set
  // here, before the dialog fills its list from them.
  words.SetPunishWords({"刷屏", "骂人"});
  CPunishDlg* dlg = OpenPunish();
  ASSERT_EQ(2, ListRowCount(*dlg, IDC_PUNISH_TEMPLATES));
  SetText(*dlg, IDC_PUNISH_REASON, "");
  boxes.Expect("处罚原因不能为空.", IDOK);
  Click(*dlg, IDC_PUNISH_SAVETEMPLATE);
  EXPECT_TRUE(Sender().sent.empty());
  SetText(*dlg, IDC_PUNISH_REASON, "外挂");
  Click(*dlg, IDC_PUNISH_SAVETEMPLATE);
  SelectListRow(*dlg, IDC_PUNISH_TEMPLATES, 0);
  SetText(*dlg, IDC_PUNISH_REASON, "恶意刷屏");
  Click(*dlg, IDC_PUNISH_SAVETEMPLATE);
  EXPECT_EQ((std::vector<std::string>{"恶意刷屏", "骂人", "外挂"}), words.GetPunishWords());
  EXPECT_EQ("恶意刷屏", ListCell(*dlg, IDC_PUNISH_TEMPLATES, 0, 0));
  SelectListRow(*dlg, IDC_PUNISH_TEMPLATES, 1);
  Click(*dlg, IDC_PUNISH_DELTEMPLATE);
  EXPECT_EQ((std::vector<std::string>{"恶意刷屏", "外挂"}), words.GetPunishWords());
  const auto uploads = Sender().Of(kKestroEx, Cmd::KestroEx::PARA_PUNISHTP_SETTING_KESTRO);
  // The append, the replacement and the deletion upload once each; the save refused for an empty
  // reason does not.
  ASSERT_EQ(3u, uploads.size());
  Click(*dlg, IDC_PUNISH_CLEARREASON);
  EXPECT_EQ("", GetText(*dlg, IDC_PUNISH_REASON));
}

// A click on a template row puts its first 255 bytes of whole characters
// into the reason field.
TEST_F(PunishTest, ATemplateRowClickFillsTheReason) {
  ElementData& words = games->Game(kGame).app->GetConfigManager()->GetElementObject()->GetData();
  // 150 characters of two bytes each make 300 bytes, more than the field takes.
  words.SetPunishWords({"刷屏", Repeat("屏", 150)});
  CPunishDlg* dlg = OpenPunish();
  ASSERT_EQ(2, ListRowCount(*dlg, IDC_PUNISH_TEMPLATES));
  // The list's click notification for a row: a mouse click on this list made
  // the hot-key tests that follow stall under Wine now and then.
  auto click = [&dlg](int row) {
    NMITEMACTIVATE act{};
    act.hdr.hwndFrom = Item(*dlg, IDC_PUNISH_TEMPLATES);
    act.hdr.idFrom = IDC_PUNISH_TEMPLATES;
    act.hdr.code = NM_CLICK;
    act.iItem = row;
    ::SendMessage(*dlg, WM_NOTIFY, IDC_PUNISH_TEMPLATES, reinterpret_cast<LPARAM>(&act));
  };
  SetText(*dlg, IDC_PUNISH_REASON, "");
  click(1);
  // 127 characters are 254 bytes. The 255th byte would be half of the next character, so it is
  // left out.
  EXPECT_EQ(Repeat("屏", 127), GetText(*dlg, IDC_PUNISH_REASON));
  click(0);
  EXPECT_EQ("刷屏", GetText(*dlg, IDC_PUNISH_REASON));
}

// ---- hot keys ----

std::string SystemKeyName(UINT vk) {
  char name[128] = {0};
  ::GetKeyNameTextA(static_cast<LONG>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC) << 16), name, sizeof name);
  return name;
}

// Adds helpers for the hot key dialog. Bound keys live in the game's key manager and not in the
// dialog, so a test has to remove the ones it leaves bound.
class PunishKeyTest : public PunishTest {
 protected:
  CPunishKeySetDlg* OpenKeys() {
    CPunishKeySetDlg* dlg = CPunishKeySetDlg::Open(kGame);
    // Open may return null; the caller must check the result before using it.
    if (dlg != nullptr) opened.push_back(dlg->m_hWnd);
    return dlg;
  }
  // The hot key control takes the virtual key in the low byte and the modifiers in the high byte:
  // 1 is Shift, 2 is Ctrl, 4 is Alt.
  void SetKey(HWND dlg, WORD code) { ::SendMessage(Item(dlg, IDC_PUNISHKEY_KEY), HKM_SETHOTKEY, code, 0); }
  // Finds the entry by its item data, so the order of the list does not matter. An unknown code
  // leaves the selection as it was.
  void SelectKind(HWND dlg, int code) {
    HWND kinds = Item(dlg, IDC_PUNISHKEY_KIND);
    const int n = static_cast<int>(::SendMessage(kinds, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
      if (static_cast<int>(::SendMessage(kinds, CB_GETITEMDATA, i, 0)) == code) SelectCombo(dlg, IDC_PUNISHKEY_KIND, i);
  }
  // Decodes the bind commands in sending order; clear the sender first to see just the newest.
  std::vector<Cmd::KestroEx::t_BossKey_Setting_Kestro> Bound() {
    std::vector<Cmd::KestroEx::t_BossKey_Setting_Kestro> out;
    for (const std::string& s : Sender().Of(kKestroEx, Cmd::KestroEx::PARA_BOSSKEY_SETTING_KESTRO)) {
      EXPECT_EQ(402u, s.size());
      out.push_back(RecordingClient::As<Cmd::KestroEx::t_BossKey_Setting_Kestro>(s));
    }
    return out;
  }
};

// Takes one dialog through binding, refusals and deletion. The steps build on each other: kind,
// reason and numbers stay in the form after a bind, and the list rows keep the order of binding.
TEST_F(PunishKeyTest, BindsListsAndDeletesKeys) {
  CPunishDlg* punish = OpenPunish();
  Click(*punish, IDC_PUNISH_HOTKEYS);
  CPunishKeySetDlg* dlg = CPunishKeySetDlg::Instance();
  ASSERT_NE(nullptr, dlg);
  // This dialog was opened by the button and not by OpenKeys, so it has to be registered for
  // TearDown by hand.
  opened.push_back(dlg->m_hWnd);
  EXPECT_EQ(dlg, CPunishKeySetDlg::Open(kGame)) << "one per process";
  EXPECT_EQ(0, ListRowCount(*dlg, IDC_PUNISHKEY_LIST));
  const std::vector<std::string> kinds = ComboItems(*dlg, IDC_PUNISHKEY_KIND);
  ASSERT_EQ(8u, kinds.size());
  EXPECT_EQ("禁言", kinds[0]);
  EXPECT_EQ("解除封停", kinds[7]);

  // Ctrl+A, mute, 1 hour 30 minutes.
  SetKey(*dlg, 0x241);
  SelectKind(*dlg, 1);
  SetText(*dlg, IDC_PUNISHKEY_HOURS, "1");
  SetText(*dlg, IDC_PUNISHKEY_MINUTES, "30");
  SetText(*dlg, IDC_PUNISHKEY_REASON, "");
  boxes.Expect("处罚原因不能为空.", IDOK);
  Click(*dlg, IDC_PUNISHKEY_BIND);
  SetText(*dlg, IDC_PUNISHKEY_REASON, "刷屏");
  Click(*dlg, IDC_PUNISHKEY_BIND);
  auto bound = Bound();
  ASSERT_EQ(1u, bound.size());
  EXPECT_EQ("577", TextFromField(bound[0].bosskey, sizeof bound[0].bosskey));
  // 1 * 3600 + 30 * 60 seconds.
  EXPECT_EQ(5400u, bound[0].delay);
  EXPECT_EQ(1u, bound[0].type);
  EXPECT_EQ(42u, bound[0].uid);
  EXPECT_EQ("刷屏", TextFromField(bound[0].reason, sizeof bound[0].reason));
  ASSERT_EQ(1, ListRowCount(*dlg, IDC_PUNISHKEY_LIST));
  const std::string ctrlA = SystemKeyName(VK_CONTROL) + " + " + SystemKeyName('A');
  EXPECT_EQ(ctrlA, ListCell(*dlg, IDC_PUNISHKEY_LIST, 0, 0));
  EXPECT_EQ("禁言", ListCell(*dlg, IDC_PUNISHKEY_LIST, 0, 1));
  EXPECT_EQ("5400", ListCell(*dlg, IDC_PUNISHKEY_LIST, 0, 2));
  EXPECT_EQ(1u, games->Game(kGame).app->GetKeyCmdManager()->GetKeys().count(0x241));

  // The same key again; then Shift+F2 with 0 hours 0 minutes mute.
  Sender().sent.clear();
  boxes.Expect("处罚键已被注册.", IDOK);
  Click(*dlg, IDC_PUNISHKEY_BIND);
  EXPECT_TRUE(Sender().sent.empty());
  SetKey(*dlg, 0x100 | VK_F2);
  SetText(*dlg, IDC_PUNISHKEY_HOURS, "0");
  SetText(*dlg, IDC_PUNISHKEY_MINUTES, "0");
  Click(*dlg, IDC_PUNISHKEY_BIND);
  bound = Bound();
  ASSERT_EQ(1u, bound.size());
  EXPECT_EQ(1u, bound[0].type);
  EXPECT_EQ(0u, bound[0].delay);
  EXPECT_EQ(std::to_string(0x100 | VK_F2), TextFromField(bound[0].bosskey, sizeof bound[0].bosskey));
  // A mute of 0 seconds is the same as lifting it, so the list names it that way. It stands in row
  // 1 although its code, 369, is lower than 577.
  EXPECT_EQ("解除禁言", ListCell(*dlg, IDC_PUNISHKEY_LIST, 1, 1));
  EXPECT_EQ(SystemKeyName(VK_SHIFT) + " + " + SystemKeyName(VK_F2), ListCell(*dlg, IDC_PUNISHKEY_LIST, 1, 0));

  // A lifting binds 0 whatever the numbers say; a non-number is refused.
  Sender().sent.clear();
  SetKey(*dlg, 0x400 | 'Q');
  // Liftings have codes of their own in the list, 1000 above the kind: 1010 is sent as kind 10
  // with duration 0, despite the 5 hours entered.
  SelectKind(*dlg, 1010);
  SetText(*dlg, IDC_PUNISHKEY_HOURS, "5");
  Click(*dlg, IDC_PUNISHKEY_BIND);
  bound = Bound();
  ASSERT_EQ(1u, bound.size());
  EXPECT_EQ(10u, bound[0].type);
  EXPECT_EQ(0u, bound[0].delay);
  Sender().sent.clear();
  SetKey(*dlg, 0x400 | 'W');
  // The kind is still the lifting, which ignores the duration, yet the text is checked all the
  // same. The punishment form would read "2x" as 2; this dialog refuses it.
  SetText(*dlg, IDC_PUNISHKEY_HOURS, "2x");
  boxes.Expect("时长设置不正确.", IDOK);
  Click(*dlg, IDC_PUNISHKEY_BIND);
  SetKey(*dlg, 0);
  // A valid number again, so that the empty key is the one thing left to complain about.
  SetText(*dlg, IDC_PUNISHKEY_HOURS, "1");
  boxes.Expect("处罚键不能为空.", IDOK);
  Click(*dlg, IDC_PUNISHKEY_BIND);
  EXPECT_TRUE(Sender().sent.empty());

  // Delete: nothing without a selection, then the first key.
  LVITEM none{};
  // The state stays zero while the mask names selected and focused; with index -1 this clears both
  // from every row.
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessage(Item(*dlg, IDC_PUNISHKEY_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>(&none));
  Click(*dlg, IDC_PUNISHKEY_DELETE);
  EXPECT_TRUE(Sender().sent.empty());
  SelectListRow(*dlg, IDC_PUNISHKEY_LIST, 0);
  Click(*dlg, IDC_PUNISHKEY_DELETE);
  const auto removed = Sender().Of(kKestroEx, Cmd::KestroEx::PARA_BOSSKEY_REMOVE_KESTRO);
  ASSERT_EQ(1u, removed.size());
  ASSERT_EQ(138u, removed[0].size());
  const auto rm = RecordingClient::As<Cmd::KestroEx::t_BossKey_Remove_Kestro>(removed[0]);
  // Row 0 is the key bound first, and the command identifies it by the same decimal text as when
  // it was bound.
  EXPECT_EQ("577", TextFromField(rm.bosskey, sizeof rm.bosskey));
  EXPECT_EQ(42u, rm.uid);
  EXPECT_EQ(2, ListRowCount(*dlg, IDC_PUNISHKEY_LIST));
  EXPECT_EQ(0u, games->Game(kGame).app->GetKeyCmdManager()->GetKeys().count(0x241));
  // These two are still bound in the game's key manager, which outlives the dialog. Left there,
  // they would appear in the next key dialog's list.
  for (int key : {0x100 | VK_F2, 0x400 | 'Q'}) games->Game(kGame).app->GetKeyCmdManager()->RemoveKey(key);
}

// ---- recent punishments ----

// Rows of (player, duration); each punished `start` plus its index.
CmdPtr PunishReply(const std::vector<std::pair<std::string, int>>& rows, DWORD start = 1700000000) {
  using Cmd::KestroEx::stPunishObject;
  // A reply is a 10-byte header followed by the rows. The zero fill covers header bytes 2 to 5,
  // which are not set below.
  std::string bytes(10 + rows.size() * sizeof(stPunishObject), '\0');
  bytes[0] = char(Cmd::KestroEx::CMD_KESTRO_EX);
  bytes[1] = char(Cmd::KestroEx::PARA_REPLY_PUNISH_KESTRO);
  DWORD n = static_cast<DWORD>(rows.size());
  // The row count stands at offset 6, directly before the first row at offset 10. An empty list
  // gives a valid reply of count 0.
  std::memcpy(&bytes[6], &n, 4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    stPunishObject o;
    CopyTextToField(o.userName, sizeof o.userName, rows[i].first);
    CopyTextToField(o.server, sizeof o.server, "一区");
    CopyTextToField(o.reason, sizeof o.reason, "刷屏");
    CopyTextToField(o.chatContent, sizeof o.chatContent, "卖金币");
    // Kind 1 for every row, so a duration of 0 makes the row a lifted mute in the list.
    o.operation = 1;
    o.delay = static_cast<DWORD>(rows[i].second);
    o.startTime = start + static_cast<DWORD>(i);
    o.chatTime = 1699990000;
    std::memcpy(&bytes[10 + i * sizeof o], &o, sizeof o);
  }
  return CmdPtr::Copy(bytes.data(), bytes.size());
}

// Checks the query's bytes, then feeds three answers and follows the rows through arrival order,
// copying, sorting and a second query. The last step destroys the dialog.
TEST_F(PunishTest, RecentPunishmentsQueryTheLastSixDaysAndListNewestArrivedFirst) {
  CPunishDlg* punish = OpenPunish();
  SetText(*punish, IDC_PUNISH_PLAYER, "坏人");
  Click(*punish, IDC_PUNISH_RECENT);
  CRecenPnDlg* dlg = CRecenPnDlg::Instance();
  ASSERT_NE(nullptr, dlg);
  opened.push_back(dlg->m_hWnd);
  auto queries = Sender().Of(kKestroEx, Cmd::KestroEx::PARA_QUERY_PUNISH_KESTRO);
  ASSERT_EQ(1u, queries.size());
  ASSERT_EQ(270u, queries[0].size());
  DWORD start = 0, end = 0;
  // The layout read here is start at 6, end at 10 and the condition at 14; with its 256 bytes that
  // fills the 270 checked above.
  std::memcpy(&start, queries[0].data() + 6, 4);
  std::memcpy(&end, queries[0].data() + 10, 4);
  const time_t now = GetNow();
  EXPECT_LE(static_cast<time_t>(start), now - 6 * 86400);
  // The clock is read after the query went out, so the start may lie a little earlier than
  // computed here; five seconds are allowed.
  EXPECT_GE(static_cast<time_t>(start), now - 6 * 86400 - 5);
  // The end is the last second of today, not the present moment, so punishments given after the
  // query's start are still covered by its range.
  EXPECT_EQ("23:59:59", FormatTime(end).substr(11));
  EXPECT_EQ(FormatTime(static_cast<DWORD>(now)).substr(0, 10), FormatTime(end).substr(0, 10));
  const std::string condition = TextFromField(queries[0].data() + 14, 256);
  EXPECT_NE(std::string::npos, condition.find("坏人")) << "the player item";

  QueryInfoManager* query = games->Game(kGame).app->GetQueryInfoManager();
  // The answer arrives on the dispatch thread while this thread pumps, as it must for the rows to
  // reach the dialog's list.
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] { query->OnPunishQueryReply(PunishReply({{"坏人甲", 3600}})); }, 2000));
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] { query->OnPunishQueryReply(PunishReply({})); }, 2000));
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] { query->OnPunishQueryReply(PunishReply({{"坏人乙", 0}}, 1800000000)); }, 2000));
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(*dlg, IDC_RECENTPUNISH_LIST) == 2; }, 2000));
  // Waiting for two rows would also succeed just before a wrong third one came in; the extra
  // pumping gives such a row time to show.
  ui.PumpFor(50);
  EXPECT_EQ(2, ListRowCount(*dlg, IDC_RECENTPUNISH_LIST)) << "an answer without rows adds nothing";
  // The later answer went in at the top. Its start time is also the later one, so the ascending
  // sort below has to swap the two rows.
  EXPECT_EQ("坏人乙", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 0, 3));
  EXPECT_EQ("解除禁言", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 0, 4));
  EXPECT_EQ("坏人甲", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 1, 3));
  EXPECT_EQ("3600", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 1, 5));
  EXPECT_EQ(FormatTime(1700000000), ListCell(*dlg, IDC_RECENTPUNISH_LIST, 1, 1));
  EXPECT_EQ(FormatTime(1699990000), ListCell(*dlg, IDC_RECENTPUNISH_LIST, 1, 8));
  EXPECT_EQ("", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 1, 0));
  EXPECT_EQ("一区", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 1, 2));
  EXPECT_EQ("卖金币", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 1, 7));
  // A double-click copies the row.
  SetClipboardText("before");
  DoubleClickListRow(*dlg, IDC_RECENTPUNISH_LIST, 1);
  EXPECT_NE(std::string::npos, ClipboardText().find("坏人甲")) << ClipboardText();
  EXPECT_NE(std::string::npos, ClipboardText().find("卖金币")) << ClipboardText();
  RECT row{};
  // LVM_GETITEMRECT reads from left which part of the row is wanted, before it overwrites the
  // rectangle.
  row.left = LVIR_BOUNDS;
  ::SendMessage(Item(*dlg, IDC_RECENTPUNISH_LIST), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  EXPECT_NEAR(32, row.bottom - row.top, 1) << "the empty 32-pixel image list sets the row height";

  // A click on the time header sorts by the time: the older punishment first,
  // then, clicked again, last.
  HWND list = Item(*dlg, IDC_RECENTPUNISH_LIST);
  NMHEADERA click{};
  // A header sends its notifications to its parent, the list view, so the message below goes to
  // the list and not to the dialog.
  click.hdr.hwndFrom = ListView_GetHeader(list);
  click.hdr.code = HDN_ITEMCLICKA;
  // Column 1 holds the start of the punishment.
  click.iItem = 1;
  click.iButton = 0;
  ::SendMessage(list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ("坏人甲", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 0, 3));
  EXPECT_EQ(FormatTime(1700000000), ListCell(*dlg, IDC_RECENTPUNISH_LIST, 0, 1));
  ::SendMessage(list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ("坏人乙", ListCell(*dlg, IDC_RECENTPUNISH_LIST, 0, 3));

  // A second query clears the first's rows.
  SetText(*punish, IDC_PUNISH_PLAYER, "好人");
  Click(*punish, IDC_PUNISH_RECENT);
  // The open dialog is used again instead of a second one being created.
  EXPECT_EQ(dlg, CRecenPnDlg::Instance());
  EXPECT_EQ(0, ListRowCount(*dlg, IDC_RECENTPUNISH_LIST));
  // The sender was not cleared in between, so this counts the first query and the second.
  EXPECT_EQ(2u, Sender().Of(kKestroEx, Cmd::KestroEx::PARA_QUERY_PUNISH_KESTRO).size());

  // Destroyed: the callback is withdrawn, so an answer finds no dialog.
  ::DestroyWindow(*dlg);
  // The window is gone before TearDown runs; its IsWindow check passes over the handle recorded
  // above.
  ui.PumpPending();
  EXPECT_EQ(nullptr, CRecenPnDlg::Instance());
}

// Choosing a template puts its first 255 bytes of whole characters into
// the reason field.
TEST_F(PunishKeyTest, ATemplateChoiceFillsTheReason) {
  ElementData& words = games->Game(kGame).app->GetConfigManager()->GetElementObject()->GetData();
  words.SetPunishWords({"刷屏", Repeat("屏", 150)});
  // Opened after the words are set, because the template list is expected to hold them right from
  // the start.
  CPunishKeySetDlg* dlg = OpenKeys();
  ASSERT_NE(nullptr, dlg);
  ASSERT_EQ((std::vector<std::string>{"刷屏", Repeat("屏", 150)}), ComboItems(*dlg, IDC_PUNISHKEY_TEMPLATES));
  SetText(*dlg, IDC_PUNISHKEY_REASON, "");
  SelectCombo(*dlg, IDC_PUNISHKEY_TEMPLATES, 1);
  // The same cut as in the punishment dialog: 300 bytes shrink to 127 whole characters, 254 bytes.
  EXPECT_EQ(Repeat("屏", 127), GetText(*dlg, IDC_PUNISHKEY_REASON));
  SelectCombo(*dlg, IDC_PUNISHKEY_TEMPLATES, 0);
  EXPECT_EQ("刷屏", GetText(*dlg, IDC_PUNISHKEY_REASON));
}

}  // namespace
