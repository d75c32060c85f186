// The important, shutdown and full-screen notice editors, the notice preview
// and the notice log query and filter under wine64 + Xvfb, with the games'
// command connections recording what is sent and replies injected on a
// dispatch thread.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "Exporter.h"
#include "FileSpreadsheet.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "addfullscrnoticedlg.h"
#include "addimpnoticedlg.h"
#include "addnoticedlg.h"
#include "addshutdownnoticedlg.h"
#include "dialogharness.h"
#include "gamecommands.h"
#include "noticegame.h"
#include "noticepreviewdlg.h"
#include "querynoticedlg.h"
#include "recordingpage.h"
#include "testelement.h"

using namespace kestro::testing;
using Cmd::Kestro::t_Broadcast_Kestro;
using Cmd::Kestro::t_Importance_Broadcast_Kestro;

namespace {

// The rights each game is logged in with, joined by "&" in one string.
const char* kRights = "shownoticetmp&getnoticeplan&delnotice&delallnotice&sendnotice";

// A local time of the day after tomorrow.
time_t Later(int hour, int minute) {
  // Two days ahead keeps the result in the future whatever hour is asked for, so the editors'
  // checks against the current time do not fire by accident.
  time_t t = GetNow() + 2 * 86400;
  struct tm lt = {};
  localtime_s(&lt, &t);
  lt.tm_hour = hour;
  lt.tm_min = minute;
  lt.tm_sec = 0;
  // Lets mktime work out daylight saving for the new hour. The flag copied from the current time
  // could be wrong for it and shift the result by an hour.
  lt.tm_isdst = -1;
  return mktime(&lt);
}

// Fixture for the tests below. The games come from one shared object that outlives a test, so
// SetUp puts back the login, zones, id pool and sent commands, while the open window and the
// dispatch thread belong to the single test. The helpers work on the window in dlg.
class NoticeEditorsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    games = &NoticeGames::Get();
    for (int id : {1, 5, 7, 17, 35}) {
      games->Login(id, "gm01", kRights);
      // Zone ids as the relay gives them: the game in the high half.
      std::vector<Cmd::KestroEx::stZoneObject> zones = {Zone(1, "一区"), Zone(2, "二区"), Zone(3, "三区")};
      for (auto& z : zones) z.zone.game = static_cast<WORD>(id);
      games->SetZones(id, zones);
      // Ids left by an earlier test would change the ones a test expects. Each test that publishes
      // hands out its own range with GiveIds.
      EmptyPool(id);
      // Cleared last, so that nothing sent during the steps above counts in a test's expectations.
      games->Game(id).sender.sent.clear();
    }
  }
  void TearDown() override {
    // A test may have destroyed its window already, hence the check. The remaining modeless
    // windows, such as filters and previews, are closed next, and the pending messages run before
    // the base class and OLE are taken down.
    if (dlg != nullptr && ::IsWindow(dlg)) ::DestroyWindow(dlg);
    SendCloseAllToModelessWindows();
    ui.PumpPending();
    DialogTest::TearDown();
    ::OleUninitialize();
  }
  template <class T>
  T* Open(int game) {
    // The test does not delete the editor. A failed ShowDlg is reported with EXPECT because ASSERT
    // cannot be used in a function that returns a value. dlg follows the last editor opened, so
    // opening a second one redirects Tick, SetPicker and the other helpers to it.
    T* editor = new T(game);
    EXPECT_TRUE(editor->ShowDlg(true, nullptr));
    dlg = *editor;
    return editor;
  }
  // Sets the value without a change notice, so the editor's checks on a change do not run. Tests
  // use it to prepare a state and ChangePicker to provoke the reaction.
  void SetPicker(int id, time_t t) { SetPickerTime(::GetDlgItem(dlg, id), t); }
  // A picker changed as the user would: the value, then the change notice.
  void ChangePicker(int id, time_t t) {
    // The value is set first and then read back from the control into the notice, so the editor is
    // told exactly what the picker holds.
    SetPicker(id, t);
    NMDATETIMECHANGE change = {};
    change.nmhdr.hwndFrom = ::GetDlgItem(dlg, id);
    change.nmhdr.idFrom = static_cast<UINT_PTR>(id);
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = GDT_VALID;
    ::SendMessage(::GetDlgItem(dlg, id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&change.st));
    ::SendMessage(dlg, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&change));
  }
  void Tick(const std::string& path) {
    HTREEITEM item = FindTreeItem(dlg, IDC_NOTICE_SERVERS, path);
    // A failed ASSERT here leaves only this helper; the calling test goes on with the server
    // unticked.
    ASSERT_NE(item, nullptr) << path;
    ASSERT_TRUE(ClickTreeCheckBox(dlg, IDC_NOTICE_SERVERS, item)) << path;
  }
  void EmptyPool(int game) {
    // AllocNoticeId returns -1 once the pool is empty, which ends the loop. The ids taken are
    // simply dropped.
    while (games->Game(game).app->GetNoticeManager()->AllocNoticeId() != -1) {
    }
  }
  void GiveIds(int game, DWORD first, DWORD last) {
    Cmd::KestroEx::t_BroadCastMaxID_Reply_Kestro r;
    // Both ends belong to the range: 300 to 300 gives exactly one id, which the test of the
    // failing second server depends on.
    r.beginID = first;
    r.endID = last;
    games->Game(game).app->GetNoticeManager()->OnBroadcastMaxIdReply(CmdPtr::Copy(&r, sizeof r));
  }
  // A plan reply with these rows (zone, id, start) on the dispatch thread.
  void Reply(int game, const std::vector<std::tuple<int, int, DWORD>>& rows) {
    // The command is built here and captured by value, so the dispatch thread holds its own
    // reference. The handler runs there while this thread keeps pumping, for at most 3000 ms, and
    // whatever it posted to the window is handled by the last PumpPending.
    CmdPtr cmd = NoticeGames::PlanReply(rows);
    QueryInfoManager* q = games->Game(game).app->GetQueryInfoManager();
    ASSERT_TRUE(dispatch.RunAndPump(ui, [q, cmd] { q->OnNoticeQueryReply(cmd); }, 3000));
    ui.PumpPending();
  }
  std::vector<t_Importance_Broadcast_Kestro> Important(int game) {
    std::vector<t_Importance_Broadcast_Kestro> out;
    // Picks the sent commands numbered 128, 21, which both the important and the shutdown editor
    // use. The length is checked for each one before its bytes are read as the struct.
    for (const auto& s : games->Game(game).sender.Of(128, 21)) {
      EXPECT_EQ(s.size(), 327u);
      out.push_back(RecordingClient::As<t_Importance_Broadcast_Kestro>(s));
    }
    return out;
  }
  // The preview window that the editor's button opened, with a recording page.
  CNoticePreviewDlg* PreviewWithPage(RecordingPage** page) {
    // The window is found by its caption, so a preview opened earlier must be closed first or it
    // could be the one found. Without a window the result is null and *page stays as it was.
    HWND wnd = FindDialog("公告预览");
    if (wnd == nullptr) return nullptr;
    auto* preview = static_cast<CNoticePreviewDlg*>(CWebHostDlg::FromHandle(wnd));
    // The control takes over the page through SetPage. The caller's raw pointer is for looking at
    // the recorded calls and is good only as long as the preview keeps that page.
    auto owned = std::make_unique<RecordingPage>();
    *page = owned.get();
    owned->DefineFunction("preview", "ok");
    preview->m_webCtrl.SetPage(std::move(owned));
    return preview;
  }
  // The page clicks "run_preview": the page event 3006 as the browser sends it.
  void PageClicksRunPreview(CNoticePreviewDlg* preview) {
    CComPtr<IHTMLElement> element;
    // Writing to p directly adds no reference, so the smart pointer takes over the one it is given
    // and releases it at the end of the scope.
    element.p = TestElementCreate(L"run_preview");
    HWND control = preview->GetDlgItem(IDC_WEBHOST_BROWSER);
    WebCtrlEvent event{control, IDC_WEBHOST_BROWSER, WEBCTRL_CLICK, 0, element, {0, 0}};
    ::SendMessage(*preview, WM_WEBCTRL_EVENT, IDC_WEBHOST_BROWSER, reinterpret_cast<LPARAM>(&event));
  }

  // Points to the shared object from NoticeGames::Get(); the fixture does not own it.
  NoticeGames* games = nullptr;
  // The window the helpers act on. Tests that destroy it and go on set it to null or open another.
  HWND dlg = nullptr;
  DispatchThread dispatch;
};

// ---- important notices ----

TEST_F(NoticeEditorsTest, ImportantValidTimeAndStopPickerFollowEachOther) {
  Open<CAddImpNoticeDlg>(5);
  // A new editor starts with a valid time of one minute, so its stop picker stands 60 seconds
  // after the start.
  EXPECT_EQ(GetText(dlg, IDC_IMPNOTICE_VALIDTIME), "1");
  const time_t opened = PickerTime(::GetDlgItem(dlg, IDC_NOTICE_START));
  EXPECT_EQ(PickerTime(::GetDlgItem(dlg, IDC_NOTICE_STOP)), opened + 60);
  const time_t start = Later(10, 0);
  // The start is set silently; typing the valid time then moves the stop. With 10:00 and 90
  // minutes the stop becomes 11:30.
  SetPicker(IDC_NOTICE_START, start);
  SetText(dlg, IDC_IMPNOTICE_VALIDTIME, "90");
  EXPECT_EQ(FormatTime(static_cast<DWORD>(PickerTime(::GetDlgItem(dlg, IDC_NOTICE_STOP)))),
            FormatTime(static_cast<DWORD>(Later(11, 30))));
  // The other direction: a stop changed to 12:00 against the 10:00 start gives 120 minutes.
  ChangePicker(IDC_NOTICE_STOP, Later(12, 0));
  EXPECT_EQ(GetText(dlg, IDC_IMPNOTICE_VALIDTIME), "120");
  boxes.Expect("起始时间小于了当前时间,请检查.", IDOK);
  ChangePicker(IDC_NOTICE_START, GetNow() - 120);
}

// The checks come in a fixed order: server, content, then the times. Each step repairs the
// previous complaint so that the next one shows, and no command may have gone out at the end.
TEST_F(NoticeEditorsTest, ImportantValidation) {
  struct Case {
    const char* name;
    int startOffset;  // seconds from now
    const char* valid;
    const char* message;
  } cases[] = {
      {"start more than a minute past", -150, "5", "时间设置不正确,请检查."},
      {"valid time 0", 3600, "0", "输入无效数字."},
      {"valid time empty", 3600, "", "输入无效数字."},
  };
  Open<CAddImpNoticeDlg>(5);
  boxes.Expect("请选择发送服务器.", IDOK);
  Click(dlg, IDOK);
  Tick("测试区/电信(未分组)/Y一区");
  boxes.Expect("公告内容不能为空.", IDOK);
  Click(dlg, IDOK);
  SetText(dlg, IDC_NOTICE_CONTENT, "公告");
  for (const Case& c : cases) {
    // Start and valid time are both set anew for each case, so that nothing is left of the one
    // before. 150 seconds past is beyond the allowed minute even when the seconds are dropped.
    SetPicker(IDC_NOTICE_START, GetNow() + c.startOffset);
    SetText(dlg, IDC_IMPNOTICE_VALIDTIME, c.valid);
    boxes.Expect(c.message, IDOK);
    Click(dlg, IDOK);
    // Checked inside the loop, so a missing message is charged to the case that should have shown
    // it.
    boxes.VerifyAndClear();
  }
  EXPECT_TRUE(games->Game(5).sender.Of(128, 21).empty());
}

// Two servers and three pieces each make six commands. The pieces of one server go out together,
// with ids 100 to 102 for zone 2 and 103 to 105 for zone 3.
TEST_F(NoticeEditorsTest, ImportantLongTextOfGameOneGoesInPiecesWithConsecutiveIds) {
  GiveIds(1, 100, 100 + NoticeManager::kLowWater + 20);
  Open<CAddImpNoticeDlg>(1);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_NOTICE_DELETEALL)));
  Tick("一服/电信(未分组)/E二区");
  Tick("一服/电信(未分组)/S三区");
  std::string text;
  while (text.size() < 600) text += "公";
  SetText(dlg, IDC_NOTICE_CONTENT, text);
  SetPicker(IDC_NOTICE_START, Later(10, 0));
  SetText(dlg, IDC_IMPNOTICE_VALIDTIME, "30");
  boxes.Expect("已选服务器:\r\n二区\r\n三区\r\n内容:\r\n" + text + "\r\n开始时间:" +
                   FormatTime(static_cast<DWORD>(Later(10, 0))) + "\r\n有效时间:30分钟",
               IDYES, "将发布公告信息");
  Click(dlg, IDOK);
  auto sent = Important(1);
  ASSERT_EQ(sent.size(), 6u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].id, 100u + i);
    EXPECT_EQ(sent[i].broadcastType, 0);
    EXPECT_EQ(sent[i].effectTime, 30u);
    EXPECT_EQ(sent[i].issueTime, static_cast<DWORD>(Later(10, 0)));
    // The game stands in the high half of the zone id: for game 1 and zone 2 that is 65536 + 2 =
    // 65538.
    EXPECT_EQ(sent[i].zone.id, (1u << 16) + (i < 3 ? 2 : 3)) << "the whole zone id";
    EXPECT_STREQ(sent[i].GM, "gm01");
  }
  // Joined together, the pieces give back the whole text plus one "#", which stands at the very
  // end of the last piece and nowhere else.
  EXPECT_EQ(std::string(sent[0].content) + sent[1].content + sent[2].content, text + "#");
  EXPECT_EQ(std::string(sent[2].content).back(), '#');
  // Taking the next id shows how many were used: after 100 to 105 it must be 106.
  EXPECT_EQ(games->Game(1).app->GetNoticeManager()->AllocNoticeId(), 106) << "the pieces' ids are used";
  EXPECT_EQ(GetText(dlg, IDC_NOTICE_CONTENT), "");
  EXPECT_EQ(games->Game(1).sender.Of(129, 117).size(), 1u);  // the waiting notices are asked for
}

TEST_F(NoticeEditorsTest, ImportantSecondServerFailingLeavesTheThirdUntried) {
  // One id for three servers: the first server takes 300, the second finds the pool empty and
  // publishing stops there. A single failure message is expected, not one for each server left.
  GiveIds(5, 300, 300);
  Open<CAddImpNoticeDlg>(5);
  // Ticking the network ticks the three servers below it.
  Tick("测试区/电信(未分组)");
  SetText(dlg, IDC_NOTICE_CONTENT, "短公告");
  SetPicker(IDC_NOTICE_START, Later(10, 0));
  SetText(dlg, IDC_IMPNOTICE_VALIDTIME, "10");
  boxes.Expect("已选服务器:\r\n一区\r\n二区\r\n三区\r\n", IDYES);
  boxes.Expect("公告发布失败.", IDOK);
  Click(dlg, IDOK);
  boxes.VerifyAndClear();
  auto sent = Important(5);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].zone.zone, 1);
  // The button must be usable again after a failure, so the user can retry.
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDOK)));
}

TEST_F(NoticeEditorsTest, ImportantPlanRowsFilterAndDeletion) {
  auto* editor = Open<CAddImpNoticeDlg>(5);
  // The query button stays disabled from the click until the reply arrives.
  Click(dlg, IDC_IMPNOTICE_RUNNING);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_NOTICE_WAITING)));
  const DWORD t0 = static_cast<DWORD>(ParseDateTime("2030-01-01 10:00:00"));
  Reply(5, {std::make_tuple(1, 601, t0), std::make_tuple(2, 602, t0 + 7200), std::make_tuple(3, 603, t0 + 86400)});
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_NOTICE_WAITING)));
  ASSERT_EQ(editor->Plan().Data().GetRowCount(), 3);
  // The rows are in the data as soon as the reply is handled, but the list control is filled on
  // its refresh timer. It is fired by hand before the cells are read.
  FireTimer(::GetDlgItem(dlg, IDC_NOTICE_PLANS), CListCtrlWrapperEx::kRefreshTimer);
  EXPECT_EQ(ListCell(dlg, IDC_NOTICE_PLANS, 1, 2), "二区");
  EXPECT_EQ(ListCell(dlg, IDC_NOTICE_PLANS, 1, 3), "2030-01-01 12:00:00");
  boxes.Expect("服务器:  二区\r\n开始发送时间:  2030-01-01 12:00:00\r\n停止发送时间:  2030-01-01 13:00:00\r\n公告内容:", IDOK,
               "公告信息");
  DoubleClickListRow(dlg, IDC_NOTICE_PLANS, 1);
  // The list's filter command opens the important editors' filter; a
  // country there is ignored (this list has none).
  ::SendMessage(dlg, WM_LIST_PARENT_CMD, 0, 0);
  CQueryNoticeFilterDlg* filter = CQueryNoticeFilterDlg::Of(CQueryNoticeFilterDlg::kImportant);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->m_notify, dlg);
  // Rows 601 and 603 start exactly on the two bounds and drop out; 602, two hours after the first,
  // is the one that stays.
  SetPickerTime(::GetDlgItem(*filter, IDC_QNOTICE_START), t0);
  SetPickerTime(::GetDlgItem(*filter, IDC_QNOTICE_END), t0 + 86400);
  SetText(*filter, IDC_QNOTICE_COUNTRY, "魏国");
  SetText(*filter, IDC_QNOTICE_GM, "gm01");
  Click(*filter, IDOK);
  EXPECT_FALSE(::IsWindowVisible(*filter));
  ASSERT_EQ(editor->Plan().Data().GetRowCount(), 1);
  EXPECT_EQ(editor->Plan().Cell(0, "nid"), "602");
  boxes.Expect("删除全部公告？", IDYES);
  // Delete all works on the rows still listed, so after the filter only 602 is deleted.
  Click(dlg, IDC_NOTICE_DELETEALL);
  auto sent = Important(5);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, 602u);
  // A deletion is the publishing command again, with the notice's id and zone but an empty
  // content.
  EXPECT_EQ(sent[0].content[0], '\0');
  EXPECT_EQ(sent[0].zone.zone, 2);
  EXPECT_EQ(editor->Plan().Data().GetRowCount(), 0);
}

// ---- shutdown notices ----

TEST_F(NoticeEditorsTest, ShutdownGame35SendsTheIntervalAndListsTheEnd) {
  // The first id of the range, 700, goes to the notice published below, and the row built by hand
  // later carries the same one.
  GiveIds(35, 700, 700 + NoticeManager::kLowWater + 5);
  auto* editor = Open<CAddShutdownNoticeDlg>(35);
  EXPECT_EQ(games->Game(35).sender.Of(129, 117).size(), 1u) << "the pending notices are asked for at opening";
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dlg, IDC_SHUTDOWN_END)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, IDC_SHUTDOWN_SENDTIME)));
  // Answers the query made at opening with no rows, so no listed notice stands against publishing
  // to the server.
  Reply(35, {});
  Tick("三五服/电信(未分组)/Y一区");
  SetText(dlg, IDC_NOTICE_CONTENT, "停机维护");
  // Set without a notice, so the end time can be judged against 22:00 in the next step without a
  // message from this one.
  SetPicker(IDC_SHUTDOWN_TIME, Later(22, 0));
  // End before the shutdown: said while editing and on publishing.
  boxes.Expect("结束时间小于或等于停机时间,请检查.", IDOK);
  ChangePicker(IDC_SHUTDOWN_END, Later(21, 0));
  boxes.Expect("结束时间小于或等于停机时间,请检查.", IDOK);
  Click(dlg, IDOK);
  boxes.VerifyAndClear();
  // From 22:00 to 23:30 is 90 minutes, the interval expected in the command below.
  SetPicker(IDC_SHUTDOWN_END, Later(23, 30));
  // Taken before the click. The send time is the moment of publishing, so it has to lie between
  // this value and the time read afterwards.
  const DWORD before = static_cast<DWORD>(GetNow());
  boxes.Expect("停机时间:" + FormatTime(static_cast<DWORD>(Later(22, 0))) + "\r\n结束时间:" +
                   FormatTime(static_cast<DWORD>(Later(23, 30))),
               IDYES);
  Click(dlg, IDOK);
  auto sent = Important(35);
  ASSERT_EQ(sent.size(), 1u);
  // Type 1 marks the shutdown notice; the important editor sends the same command with 0.
  EXPECT_EQ(sent[0].broadcastType, 1);
  EXPECT_EQ(sent[0].interval, 90u);
  EXPECT_EQ(sent[0].shutdownTime, static_cast<DWORD>(Later(22, 0)));
  EXPECT_GE(sent[0].issueTime, before);
  EXPECT_LE(sent[0].issueTime, static_cast<DWORD>(GetNow()));
  EXPECT_EQ(sent[0].effectTime, 0u);
  // The row of that notice shows its end.
  Cmd::KestroEx::stBroadCastObject row{};
  // This reply is put together by hand because the rows given to PlanReply have no place for an
  // interval. A ten-byte head is followed by one row, zeroed first so that unset fields are 0.
  row.zone.zone = 1;
  row.id = 700;
  row.send_time = sent[0].issueTime;
  row.stop_time = sent[0].shutdownTime;
  row.interval = 90;
  std::strcpy(row.content, "停机维护");
  std::string bytes(10, '\0');
  bytes[0] = char(Cmd::KestroEx::CMD_KESTRO_EX);
  bytes[1] = char(Cmd::KestroEx::PARA_REPLY_BROADCAST_KESTRO);
  bytes[6] = 1;
  bytes.append(reinterpret_cast<const char*>(&row), sizeof row);
  CmdPtr reply = CmdPtr::Copy(bytes.data(), bytes.size());
  QueryInfoManager* q = games->Game(35).app->GetQueryInfoManager();
  ASSERT_TRUE(dispatch.RunAndPump(ui, [q, reply] { q->OnNoticeQueryReply(reply); }, 3000));
  ASSERT_EQ(editor->Plan().Data().GetRowCount(), 1);
  // The end is not in the row itself. It follows from the shutdown time and the interval: 22:00
  // plus 90 minutes is 23:30.
  EXPECT_EQ(editor->Plan().Cell(0, "停机结束时间"), FormatTime(static_cast<DWORD>(Later(23, 30))));
  EXPECT_EQ(editor->Plan().Cell(0, "停机时间"), FormatTime(static_cast<DWORD>(Later(22, 0))));
}

// The send time is the later of the picker's and the moment of publishing: 8:00 two days ahead is
// kept, an hour ago is replaced by now. Game 5 shows no such picker and sends at once.
TEST_F(NoticeEditorsTest, ShutdownOtherGamesSendNoIntervalAndTheSendTimeThatIsLater) {
  struct Case {
    int game;
    time_t sendPicker;  // 0: not shown
    bool pickerHolds;   // the picker's time is sent, else the moment of publishing
  } cases[] = {{17, Later(8, 0), true}, {17, GetNow() - 3600, false}, {5, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    GiveIds(c.game, 800, 800 + NoticeManager::kLowWater + 5);
    auto* editor = Open<CAddShutdownNoticeDlg>(c.game);
    EXPECT_EQ(::IsWindowVisible(::GetDlgItem(dlg, IDC_SHUTDOWN_SENDTIME)) != FALSE, c.sendPicker != 0);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, IDC_SHUTDOWN_END)));
    EXPECT_EQ(editor->Plan().List().GetColumnCount(), 6) << "no end column";
    Tick(GameCaption(c.game, "", "") + "/电信(未分组)/E二区");
    SetText(dlg, IDC_NOTICE_CONTENT, "维护");
    SetPicker(IDC_SHUTDOWN_TIME, Later(22, 0));
    if (c.sendPicker != 0) SetPicker(IDC_SHUTDOWN_SENDTIME, c.sendPicker);
    const DWORD before = static_cast<DWORD>(GetNow());
    boxes.Expect("已选服务器:\r\n二区\r\n内容:\r\n维护\r\n停机时间:", IDYES);
    Click(dlg, IDOK);
    auto sent = Important(c.game);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].interval, 0u);
    if (c.pickerHolds) {
      EXPECT_EQ(sent[0].issueTime, static_cast<DWORD>(c.sendPicker));
    } else {
      EXPECT_GE(sent[0].issueTime, before);
      EXPECT_LE(sent[0].issueTime, static_cast<DWORD>(GetNow()));
    }
    ::DestroyWindow(dlg);
    // Lets the destroyed dialog's messages run out before the next case opens another.
    ui.PumpPending();
    // Without this the next case would find two commands where it expects one, above all as game
    // 17 comes twice.
    games->Game(c.game).sender.sent.clear();
  }
}

// All three servers are ticked but only the second has a notice listed. Nothing may be sent, not
// even to the first server, so the check has to cover every ticked server before the first command
// goes.
TEST_F(NoticeEditorsTest, ShutdownRefusesAServerThatHasOneListedAndSendsNothing) {
  GiveIds(5, 900, 900 + NoticeManager::kLowWater + 5);
  Open<CAddShutdownNoticeDlg>(5);
  Reply(5, {std::make_tuple(2, 77, static_cast<DWORD>(GetNow()))});
  Tick("测试区/电信(未分组)");
  SetText(dlg, IDC_NOTICE_CONTENT, "维护");
  SetPicker(IDC_SHUTDOWN_TIME, Later(22, 0));
  boxes.Expect("二区:已存在待发布的停机公告.请先删除后再发布!", IDOK);
  Click(dlg, IDOK);
  boxes.VerifyAndClear();
  EXPECT_TRUE(games->Game(5).sender.Of(128, 21).empty());
  // The shutdown picker moved to yesterday.
  boxes.Expect("停机时间小于了当前时间,请检查.", IDOK);
  ChangePicker(IDC_SHUTDOWN_TIME, GetNow() - 86400);
  const time_t now = GetNow();
  // The refused time is replaced by the current one. Two seconds of difference are allowed, since
  // the clock runs on between the change and the reading.
  EXPECT_LE(std::abs(static_cast<long long>(PickerTime(::GetDlgItem(dlg, IDC_SHUTDOWN_TIME)) - now)), 2);
}

// ---- full-screen notices ----

TEST_F(NoticeEditorsTest, FullScreenPublishesOnceToEachServer) {
  GiveIds(5, 400, 400 + NoticeManager::kLowWater + 5);
  Open<CAddFullScrNoticeDlg>(5);
  Tick("测试区/电信(未分组)/Y一区");
  Tick("测试区/电信(未分组)/S三区");
  SetText(dlg, IDC_NOTICE_CONTENT, "全屏公告");
  // Within a minute of now is accepted, more than a minute in the past is
  // not (the picker's seconds do not count).
  while (GetNow() % 60 == 0) ui.PumpFor(100);
  // The wait above keeps the clock off second 0, where the previous minute would be exactly 60
  // seconds past and still accepted. At 10:05:01, 10:04:00 is 61 seconds past and refused, while
  // 10:05:00 is accepted.
  const time_t minute = GetNow() - GetNow() % 60;
  SetPicker(IDC_NOTICE_START, minute - 60);
  boxes.Expect("时间设置不正确,请检查.", IDOK);
  Click(dlg, IDOK);
  boxes.VerifyAndClear();
  SetPicker(IDC_NOTICE_START, minute);
  boxes.Expect("已选服务器:\r\n一区\r\n三区\r\n内容:\r\n全屏公告\r\n开始时间:" + FormatTime(static_cast<DWORD>(minute)),
               IDYES, "将发布公告信息");
  Click(dlg, IDOK);
  auto sent = games->Game(5).sender.Of(128, 5);
  ASSERT_EQ(sent.size(), 2u);
  // A set, so the test asks for two different ids without fixing which server gets which.
  std::set<DWORD> ids;
  for (const auto& s : sent) {
    EXPECT_EQ(s.size(), 326u);
    auto b = RecordingClient::As<t_Broadcast_Kestro>(s);
    // One sending: a count of 1, no interval, and a stop equal to the start.
    EXPECT_EQ(b.time, 1u);
    EXPECT_EQ(b.interval, 0u);
    EXPECT_EQ(b.startTime, static_cast<DWORD>(minute));
    EXPECT_EQ(b.stopTime, b.startTime);
    EXPECT_STREQ(b.content, "全屏公告");
    EXPECT_EQ(b.zone.game, 5);
    ids.insert(b.id);
  }
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_TRUE(games->Game(5).sender.Of(129, 117).empty()) << "the plan list is not refreshed";
  boxes.Expect("起始时间小于了当前时间,请检查.", IDOK);
  ChangePicker(IDC_NOTICE_START, GetNow() - 120);
}

TEST_F(NoticeEditorsTest, FullScreenListsAReplyNewestFirstAndDeletes) {
  Open<CAddFullScrNoticeDlg>(5);
  Click(dlg, IDC_NOTICE_WAITING);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_NOTICE_WAITING)));
  auto sentQuery = games->Game(5).sender.Of(129, 117);
  ASSERT_EQ(sentQuery.size(), 1u);
  const DWORD t0 = static_cast<DWORD>(ParseDateTime("2030-01-01 10:00:00"));
  // Given oldest first, so the list must turn them round: zone 3 comes to row 0 and zone 1 to row
  // 2.
  Reply(5, {std::make_tuple(1, 11, t0), std::make_tuple(2, 12, t0 + 60), std::make_tuple(3, 13, t0 + 120)});
  // The rows reach this list through window messages, so the test pumps until all three are there.
  ASSERT_TRUE(ui.PumpUntil([&] { return ListRowCount(dlg, IDC_NOTICE_PLANS) == 3; }, 3000));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_NOTICE_WAITING)));
  EXPECT_EQ(ListCell(dlg, IDC_NOTICE_PLANS, 0, 2), "三区");
  EXPECT_EQ(ListCell(dlg, IDC_NOTICE_PLANS, 2, 2), "一区");
  EXPECT_EQ(ListCell(dlg, IDC_NOTICE_PLANS, 0, 3), "2030-01-01 10:02:00");
  // Row 2 is the oldest notice after the reversal, id 11 of zone 1. A deletion that mixed up list
  // and reply order would send 13.
  SelectListRow(dlg, IDC_NOTICE_PLANS, 2);
  boxes.Expect("删除当前所选公告？", IDYES);
  Click(dlg, IDC_NOTICE_DELETE);
  auto sent = games->Game(5).sender.Of(128, 5);
  ASSERT_EQ(sent.size(), 1u);
  auto b = RecordingClient::As<t_Broadcast_Kestro>(sent[0]);
  EXPECT_EQ(b.id, 11u);
  EXPECT_EQ(b.zone.zone, 1);
  EXPECT_EQ(b.content[0], '\0');
  EXPECT_EQ(ListRowCount(dlg, IDC_NOTICE_PLANS), 2);
}

// ---- every editor: the row handler is withdrawn, the content never cut in a character ----

TEST_F(NoticeEditorsTest, AReplyAfterTheEditorClosedReachesNothing) {
  // The important and full-screen editors ask for rows on a click, the shutdown editor already at
  // opening. The editor is then destroyed and a reply delivered; a handler still set would run on
  // a dead dialog. There is no value to compare: the test passes if the reply is handled without
  // harm.
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    if (kind == 0) Click(Open<CAddImpNoticeDlg>(5)->m_hWnd, IDC_NOTICE_WAITING);
    if (kind == 1) Open<CAddShutdownNoticeDlg>(5);
    if (kind == 2) Click(Open<CAddFullScrNoticeDlg>(5)->m_hWnd, IDC_NOTICE_WAITING);
    ::DestroyWindow(dlg);
    ui.PumpPending();
    dlg = nullptr;
    Reply(5, {std::make_tuple(1, 9, 100u)});
  }
}

TEST_F(NoticeEditorsTest, ContentCutsNeverSplitADoubleByteCharacter) {
  // One single byte and then two-byte characters, 901 bytes in all. Leaving off the first byte
  // moves every character boundary by one, so the cut can be tried at both parities.
  std::string text = "a";
  while (text.size() < 900) text += "中";
  auto* imp = Open<CAddImpNoticeDlg>(7);
  Tick("无国家/电信(未分组)/Y一区");
  SetText(dlg, IDC_NOTICE_CONTENT, text.substr(1));
  SetPicker(IDC_NOTICE_START, Later(10, 0));
  // CheckInput is called directly: it fills m_content without the confirmation and without
  // sending.
  ASSERT_TRUE(imp->CheckInput());
  EXPECT_EQ(imp->m_content.size(), 798u);  // 799 would end inside a character
  ::DestroyWindow(dlg);
  auto* shutdown = Open<CAddShutdownNoticeDlg>(7);
  Reply(7, {});
  Tick("无国家/电信(未分组)/Y一区");
  SetText(dlg, IDC_NOTICE_CONTENT, text);
  SetPicker(IDC_SHUTDOWN_TIME, Later(22, 0));
  ASSERT_TRUE(shutdown->CheckInput());
  // The "a" and 123 characters make 247 bytes; one more byte would be half a character.
  EXPECT_EQ(shutdown->m_content.size(), 247u);
  ::DestroyWindow(dlg);
  auto* full = Open<CAddFullScrNoticeDlg>(7);
  Tick("无国家/电信(未分组)/Y一区");
  SetText(dlg, IDC_NOTICE_CONTENT, text.substr(1, 480));  // 240 Chinese characters
  SetPicker(IDC_NOTICE_START, GetNow() + 600);
  ASSERT_TRUE(full->CheckInput());
  // Without the leading "a" the characters fit evenly: 124 of them make 248 bytes.
  EXPECT_EQ(full->m_content, text.substr(1, 248));
}

// The important notice's content: 790 bytes for games 1 and 20 (and no
// delete-all button), 240 bytes of the UTF-8 form for a UTF-8 game, 240
// bytes otherwise.
TEST_F(NoticeEditorsTest, ImportantContentLimitFollowsTheGame) {
  // These two games are not among those that SetUp logs in.
  for (int id : {20, 10019}) games->Login(id, "gm01", kRights);
  // Each game has one text a byte below its limit and one exactly on it. For 10019 both texts are
  // 160 bytes long in the dialog's encoding, but 79 * 3 + 2 = 239 and 80 * 3 = 240 in UTF-8, so
  // only a count of the UTF-8 form tells them apart.
  const struct {
    int game;
    std::string text;
    bool takesMore;
  } cases[] = {
      {1, std::string(789, 'a'), true},    {1, std::string(790, 'a'), false},     {20, std::string(789, 'a'), true},
      {20, std::string(790, 'a'), false},  {7, std::string(239, 'a'), true},      {7, std::string(240, 'a'), false},
      {10019, Repeat("中", 79) + "ab", true}, {10019, Repeat("中", 80), false},
  };
  int open = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.game) + ": " + std::to_string(c.text.size()));
    // The cases are grouped by game, so the editor is opened anew only when the game changes.
    if (open != c.game) {
      if (dlg != nullptr && ::IsWindow(dlg)) ::DestroyWindow(dlg);
      ui.PumpPending();
      Open<CAddImpNoticeDlg>(c.game);
      open = c.game;
      EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dlg, IDC_NOTICE_DELETEALL)) != FALSE, c.game != 1 && c.game != 20);
    }
    EXPECT_EQ(TakesOneMore(dlg, IDC_NOTICE_CONTENT, c.text), c.takesMore);
  }
}

// ---- the preview ----

TEST_F(NoticeEditorsTest, PreviewGetsTheContentAndTheNumberOfEachEditor) {
  auto* full = Open<CAddFullScrNoticeDlg>(5);
  Tick("测试区/电信(未分组)/Y一区");
  SetText(dlg, IDC_NOTICE_CONTENT, "全屏<b>预览</b>");
  SetPicker(IDC_NOTICE_START, GetNow() + 600);
  Click(*full, IDC_NOTICE_PREVIEW);
  RecordingPage* page = nullptr;
  CNoticePreviewDlg* preview = PreviewWithPage(&page);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetWindowText(), "公告预览");
  ::DestroyWindow(dlg);  // the preview keeps its copies
  ui.PumpPending();
  // The content is handed to the page on this click, when the editor is already gone, so it must
  // come from the preview's own copy.
  PageClicksRunPreview(preview);
  ASSERT_EQ(page->calls.size(), 1u);
  EXPECT_EQ(page->calls[0].name, "preview");
  // The number is 0 for a full-screen notice; the ordinary editor below passes its interval, 15.
  EXPECT_EQ(page->calls[0].args, (std::vector<std::string>{"全屏<b>预览</b>", "0"}));
  // Closed before the next preview opens, because PreviewWithPage looks for the window by its
  // caption.
  preview->CloseDialog();

  auto* ordinary = Open<CAddNoticeDlg>(5);
  Tick("测试区/电信(未分组)/Y一区");
  SetText(dlg, IDC_NOTICE_CONTENT, "普通预览");
  SetPicker(IDC_NOTICE_START, Later(10, 0));
  SetPicker(IDC_NOTICE_STOP, Later(11, 0));
  SetText(dlg, IDC_NOTICE_INTERVAL, "15");
  Click(*ordinary, IDC_NOTICE_PREVIEW);
  preview = PreviewWithPage(&page);
  ASSERT_NE(preview, nullptr);
  PageClicksRunPreview(preview);
  ASSERT_EQ(page->calls.size(), 1u);
  EXPECT_EQ(page->calls[0].args, (std::vector<std::string>{"普通预览", "15"}));
  EXPECT_NE(preview->m_webCtrl.m_spWeb.p, nullptr);
  preview->CloseDialog();
}

TEST_F(NoticeEditorsTest, APreviewWhoseBrowserCannotAttachSaysSo) {
  // SetResourceInstance returns the previous module, which is put back right after the preview
  // opens so that later dialogs load their real templates.
  HINSTANCE library = _Module.SetResourceInstance(::GetModuleHandle(nullptr));  // a template without browser
  boxes.Expect("face view init failled.", IDOK);
  OpenNoticePreview(5, "x", 0);
  _Module.SetResourceInstance(library);
  boxes.VerifyAndClear();
  HWND wnd = FindDialog("公告预览");
  // The preview window stays open after the message, so the test has to destroy it.
  ASSERT_NE(wnd, nullptr);
  ::DestroyWindow(wnd);
}

// ---- the notice log query and the filter ----

TEST_F(NoticeEditorsTest, LogQueryTimesKindsAndTheRemovedSheet) {
  // The process id in the name keeps runs at the same time out of each other's workbook.
  std::string dir = GetModuleDir() + "\\workbook_" + std::to_string(::GetCurrentProcessId());
  ::CreateDirectoryA(dir.c_str(), nullptr);
  Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(dir), false));
  QueryInfoManager* q = games->Game(5).app->GetQueryInfoManager();
  // The exporter is local while the games outlive the test, so it is taken out again before it
  // goes out of scope.
  q->SetExporter(&exporter);
  auto* log = new CQueryNoticeLogDlg(5);
  ASSERT_TRUE(log->ShowDlg(true, nullptr));
  dlg = *log;
  EXPECT_EQ(log->GetWindowText(), "测试区：公告日志查询");
  EXPECT_TRUE(IsChecked(dlg, IDC_QNOTICE_NORMAL));
  // The 42 seconds are there to be dropped: the query must ask from 10:15:00 to 11:15:00.
  const time_t start = ParseDateTime("2030-01-01 10:15:42");
  SetPickerTime(::GetDlgItem(dlg, IDC_QNOTICE_START), start);
  SetPickerTime(::GetDlgItem(dlg, IDC_QNOTICE_END), start + 3600);
  SelectCombo(dlg, IDC_QNOTICE_COUNTRY, 1);
  ASSERT_EQ(GetText(dlg, IDC_QNOTICE_COUNTRY), "蜀国");
  // Clears the record first, so exactly one command belongs to this click. If none was sent, an
  // empty command is returned and the test fails on its expectations instead of reading past an
  // empty list.
  auto query = [&] {
    games->Game(5).sender.sent.clear();
    Click(dlg, IDOK);
    auto sent = games->Game(5).sender.Of(129, 117);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? Cmd::KestroEx::t_BroadCast_Query_Kestro()
                        : RecordingClient::As<Cmd::KestroEx::t_BroadCast_Query_Kestro>(sent[0]);
  };
  auto ordinary = query();
  EXPECT_EQ(ordinary.startTime, static_cast<DWORD>(ParseDateTime("2030-01-01 10:15:00")));
  EXPECT_EQ(ordinary.endTime, static_cast<DWORD>(ParseDateTime("2030-01-01 11:15:00")));
  EXPECT_NE(std::string(ordinary.condition).find("country"), std::string::npos) << ordinary.condition;
  // The important kind: no country, its box hidden.
  Click(dlg, IDC_QNOTICE_IMPORTANT);
  EXPECT_FALSE(IsChecked(dlg, IDC_QNOTICE_NORMAL));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, IDC_QNOTICE_COUNTRY)));
  auto important = query();
  EXPECT_EQ(std::string(important.condition).find("country"), std::string::npos) << important.condition;
  EXPECT_NE(std::string(important.condition), std::string(ordinary.condition));
  // A click on the checked kind keeps it checked; none checked: a message.
  Click(dlg, IDC_QNOTICE_IMPORTANT);
  EXPECT_TRUE(IsChecked(dlg, IDC_QNOTICE_IMPORTANT));
  ::CheckDlgButton(dlg, IDC_QNOTICE_IMPORTANT, BST_UNCHECKED);
  // The box was cleared from code, which sends no click. A click could not get here, since it
  // keeps the checked kind checked.
  boxes.Expect("选择公告类型.", IDOK);
  games->Game(5).sender.sent.clear();
  Click(dlg, IDOK);
  EXPECT_TRUE(games->Game(5).sender.Of(129, 117).empty());
  // Removed notices: the answer goes to the sheet of removed notices.
  SetCheck(dlg, IDC_QNOTICE_SHUTDOWN, true);
  SetCheck(dlg, IDC_QNOTICE_REMOVED, true);
  auto removed = query();
  EXPECT_NE(std::string(removed.condition), std::string(important.condition));
  // The reply itself does not say which sheet it belongs to; the query sent just before decides
  // that.
  Reply(5, {std::make_tuple(2, 55, static_cast<DWORD>(start))});
  // Makes the exporter finish its writing before the file is looked for.
  exporter.Flush();
  q->SetExporter(nullptr);
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA((dir + "\\logresult_*.xml").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  ::FindClose(find);
  std::ifstream file(dir + "\\" + found.cFileName, std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t sheet = xml.find(AnsiToUtf8("ss:Name=\"已删除公告\""));
  ASSERT_NE(sheet, std::string::npos);
  // The search starts at the sheet's name, so the same text on an earlier sheet would not count.
  EXPECT_NE(xml.find(AnsiToUtf8("维护公告"), sheet), std::string::npos);
  Click(dlg, IDCANCEL);
  EXPECT_FALSE(::IsWindow(dlg));
}

// The three editors are open together and each has its own filter dialog. A spy on the editor's
// window records the condition that the filter reports when OK is clicked.
TEST_F(NoticeEditorsTest, EachEditorKindHasItsFilterReportingKindTenStateZero) {
  struct Seen {
    // Start values that no expected report has, so a message that never came shows as -1.
    int level = -1, state = -1;
    std::string gm;
  };
  // The lambda captures nothing because it must serve as a plain window procedure; the place for
  // the results comes in through data. The values are copied out, and each message is passed on so
  // the editor still works.
  auto spy = [](HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) -> LRESULT {
    if (msg == WM_NOTICE_FILTER) {
      const auto* c = reinterpret_cast<const NoticeCondition*>(lp);
      auto* seen = reinterpret_cast<Seen*>(data);
      seen->level = c->m_level;
      seen->state = c->m_state;
      seen->gm = c->m_gmName;
    }
    return ::DefSubclassProc(h, msg, wp, lp);
  };
  std::vector<HWND> editors = {*Open<CAddNoticeDlg>(5), *Open<CAddImpNoticeDlg>(5), *Open<CAddShutdownNoticeDlg>(5)};
  const int kinds[] = {CQueryNoticeFilterDlg::kOrdinary, CQueryNoticeFilterDlg::kImportant,
                       CQueryNoticeFilterDlg::kShutdown};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Lives for one turn of the loop, so the spy that points to it is removed before the turn
    // ends.
    Seen seen;
    ASSERT_TRUE(::SetWindowSubclass(editors[i], spy, 7, reinterpret_cast<DWORD_PTR>(&seen)));
    ::SendMessage(editors[i], WM_LIST_PARENT_CMD, 0, 0);
    CQueryNoticeFilterDlg* filter = CQueryNoticeFilterDlg::Of(kinds[i]);
    ASSERT_NE(filter, nullptr);
    for (int other : kinds)
      if (other != kinds[i]) {
        EXPECT_NE(CQueryNoticeFilterDlg::Of(other), filter);
      }
    EXPECT_EQ(filter->GetWindowText(), "公告查找");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(*filter, IDC_QNOTICE_NORMAL)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(*filter, IDC_QNOTICE_REMOVED)));
    // A different name for each kind shows that the condition came from this filter and not from
    // another one still holding its text.
    SetText(*filter, IDC_QNOTICE_GM, "gm0" + std::to_string(i));
    Click(*filter, IDOK);
    EXPECT_EQ(seen.level, 10);
    EXPECT_EQ(seen.state, 0);
    EXPECT_EQ(seen.gm, "gm0" + std::to_string(i));
    ::RemoveWindowSubclass(editors[i], spy, 7);
    // Cancel only hides; the next opening shows the same dialog again.
    ::SendMessage(editors[i], WM_LIST_PARENT_CMD, 0, 0);
    EXPECT_TRUE(::IsWindowVisible(*filter));
    Click(*filter, IDCANCEL);
    EXPECT_FALSE(::IsWindowVisible(*filter));
    EXPECT_EQ(CQueryNoticeFilterDlg::Of(kinds[i]), filter);
  }
  SendCloseAllToModelessWindows();
  ui.PumpPending();
  // Closing really ends the dialogs, unlike cancel, and Of must not go on returning a pointer to
  // one of them.
  for (int kind : kinds) EXPECT_EQ(CQueryNoticeFilterDlg::Of(kind), nullptr);
  dlg = nullptr;
}

TEST_F(NoticeEditorsTest, TemplatesHoldEveryControlOfItsKind) {
  struct Template {
    // A function rather than a window, so each editor opens only when its turn comes and the one
    // before is already destroyed.
    std::function<HWND()> open;
    std::vector<std::pair<int, const char*>> controls;
    const char* title;
  };
  // What the three editors have in common; the list of each kind is added to a copy of it below.
  const std::vector<std::pair<int, const char*>> common = {
      {IDC_NOTICE_SERVERS, "SysTreeView32"}, {IDC_NOTICE_CONTENT, "Edit"},   {IDC_NOTICE_PLANS, "SysListView32"},
      {IDC_NOTICE_DELETE, "Button"},         {IDC_NOTICE_DELETEALL, "Button"}, {IDC_NOTICE_PREVIEW, "Button"},
      {IDC_NOTICE_TEMPLATES, "Button"},      {IDOK, "Button"},               {IDCANCEL, "Button"}};
  std::vector<Template> templates = {
      {[this] { return Open<CAddImpNoticeDlg>(5)->m_hWnd; },
       {{IDC_NOTICE_START, "SysDateTimePick32"}, {IDC_NOTICE_STOP, "SysDateTimePick32"}, {IDC_IMPNOTICE_VALIDTIME, "Edit"},
        {IDC_NOTICE_WAITING, "Button"}, {IDC_IMPNOTICE_RUNNING, "Button"}},
       "测试区：重要公告"},
      {[this] { return Open<CAddShutdownNoticeDlg>(35)->m_hWnd; },
       {{IDC_SHUTDOWN_TIME, "SysDateTimePick32"}, {IDC_SHUTDOWN_END, "SysDateTimePick32"},
        {IDC_SHUTDOWN_SENDTIME, "SysDateTimePick32"}, {IDC_SHUTDOWN_END_LABEL, "Static"},
        {IDC_SHUTDOWN_SENDTIME_LABEL, "Static"}, {IDC_SHUTDOWN_QUERY, "Button"}},
       "三五服：停机公告"},
      {[this] { return Open<CAddFullScrNoticeDlg>(5)->m_hWnd; },
       {{IDC_NOTICE_START, "SysDateTimePick32"}, {IDC_NOTICE_WAITING, "Button"}},
       "测试区：全屏公告"},
  };
  for (const Template& t : templates) {
    SCOPED_TRACE(t.title);
    HWND wnd = t.open();
    std::vector<std::pair<int, const char*>> controls = common;
    controls.insert(controls.end(), t.controls.begin(), t.controls.end());
    for (const auto& c : controls) {
      HWND w = ::GetDlgItem(wnd, c.first);
      ASSERT_NE(w, nullptr) << c.first;
      char cls[64] = {};
      ::GetClassNameA(w, cls, sizeof cls);
      // Window class names do not depend on case, so the comparison does not either.
      EXPECT_STRCASEEQ(cls, c.second) << c.first;
    }
    EXPECT_TRUE(::GetWindowLongPtr(::GetDlgItem(wnd, IDC_NOTICE_SERVERS), GWL_STYLE) & TVS_CHECKBOXES);
    EXPECT_EQ(WindowText(wnd), t.title);
    ::DestroyWindow(wnd);
    ui.PumpPending();
  }
  auto* log = new CQueryNoticeLogDlg(5);
  ASSERT_TRUE(log->ShowDlg(true, nullptr));
  for (int id : {IDC_QNOTICE_START, IDC_QNOTICE_END, IDC_QNOTICE_COUNTRY, IDC_QNOTICE_COUNTRY_LABEL, IDC_QNOTICE_SERVER,
                 IDC_QNOTICE_GM, IDC_QNOTICE_CONTENT, IDC_QNOTICE_NORMAL, IDC_QNOTICE_IMPORTANT, IDC_QNOTICE_SHUTDOWN,
                 IDC_QNOTICE_REMOVED})
    EXPECT_NE(::GetDlgItem(*log, id), nullptr) << id;
  // The server box lists the zones set in SetUp, in the same order.
  EXPECT_EQ(ComboItems(*log, IDC_QNOTICE_SERVER), (std::vector<std::string>{"一区", "二区", "三区"}));
  EXPECT_EQ(ComboItems(*log, IDC_QNOTICE_COUNTRY), (std::vector<std::string>{"魏国", "蜀国", "吴国"}));
  log->CloseDialog(0);
}

}  // namespace
