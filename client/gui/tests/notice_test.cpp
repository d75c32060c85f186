// The server tree and the ordinary notice editor under wine64 + Xvfb, with
// the games' command connections recording what is sent and the replies
// injected on a dispatch thread.
#include <gtest/gtest.h>

#include "noticegame.h"
#include "addnoticedlg.h"
#include "dialogharness.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "LoggerManager.h"
#include "Utility.h"

using namespace kestro::testing;
using Cmd::Kestro::t_Broadcast_Kestro;
using Cmd::KestroEx::stBroadCastObject;

namespace {

// Names joined by "&". SetUp grants them to four games; a test that opens another game must log in
// to it first, as the content limit test does for game 1.
const char* kRights = "shownoticetmp&getnoticeplan&delnotice&delallnotice&sendnotice";

// Fixture around one open editor at a time. The games outlive the single test, so SetUp restores
// game 5's zones and empties the send records, while id pools and log files carry over and tests
// that depend on them drain or measure them first. User actions go through the dialog's controls;
// server replies are handed to the managers directly, plan and zone replies on the dispatch
// thread.
class NoticeEditorTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    games = &NoticeGames::Get();
    for (int id : {5, 7, 10019, 20}) games->Login(id, "gm01", kRights);
    // These zones cover the special cases: zone 2 has another network type, zone 3 is left out of
    // the tree by its last argument, and zone 0 is shown but never collected as a target.
    games->SetZones(5, {Zone(1, "一区"), Zone(2, "电信二区", 1), Zone(3, "停用区", 0, 0), Zone(4, "新一区"),
                        Zone(6, "新二区"), Zone(0, "零区")});
    // Cleared last, so that nothing sent during login or zone setup counts in a test's totals.
    for (int id : {5, 7, 10019, 20}) games->Game(id).sender.sent.clear();
  }
  void TearDown() override {
    // The check dereferences dlg, so a test that closes its dialog must set dlg to null or open
    // another one before it ends.
    if (dlg != nullptr && ::IsWindow(*dlg)) dlg->CloseDialog(0);
    ui.PumpPending();
    DialogTest::TearDown();
  }
  // Overwrites dlg, so an earlier dialog has to be closed and its messages pumped before the next
  // call. A failed ShowDlg marks the test as failed but still returns the dialog.
  CAddNoticeDlg* Open(int game) {
    dlg = new CAddNoticeDlg(game);
    EXPECT_TRUE(dlg->ShowDlg(true, nullptr));
    return dlg;
  }
  // A picker's value, without a change notice.
  void SetPicker(int id, time_t t) {
    struct tm lt = {};
    // The pickers hold local time, so the conversion must be local too; tm counts years from 1900
    // and months from 0, SYSTEMTIME from year 0 and month 1.
    localtime_s(&lt, &t);
    SYSTEMTIME st = {};
    st.wYear = WORD(lt.tm_year + 1900);
    st.wMonth = WORD(lt.tm_mon + 1);
    st.wDay = WORD(lt.tm_mday);
    st.wHour = WORD(lt.tm_hour);
    st.wMinute = WORD(lt.tm_min);
    st.wSecond = WORD(lt.tm_sec);
    ::SendMessage(::GetDlgItem(*dlg, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  }
  // A picker changed as the user would: the value, then the change notice.
  void ChangePicker(int id, time_t t) {
    SetPicker(id, t);
    // The notice carries the value read back from the control, so the dialog sees in it just what
    // the picker holds.
    NMDATETIMECHANGE change = {};
    change.nmhdr.hwndFrom = ::GetDlgItem(*dlg, id);
    change.nmhdr.idFrom = static_cast<UINT_PTR>(id);
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = GDT_VALID;
    ::SendMessage(::GetDlgItem(*dlg, id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&change.st));
    ::SendMessage(*dlg, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&change));
  }
  // Both pickers (no change notice) and the stored times: start in an hour,
  // stop `minutes` later.
  void SetSpan(unsigned minutes) {
    time_t start = GetNow() + 3600;
    SetPicker(IDC_NOTICE_START, start);
    SetPicker(IDC_NOTICE_STOP, start + 60 * minutes);
    // Setting the pickers raised no notice, so the dialog's own copies would still hold the old
    // times; both must agree before a test computes or publishes from them.
    dlg->m_startTime = start;
    dlg->m_stopTime = start + 60 * minutes;
  }
  // The game's operation-log records of ordinary notices written today.
  std::vector<std::string> NoticeLog(int game) {
    LoggerManager* log = games->Game(game).app->GetLoggerManager();
    std::vector<std::string> records;
    // Sharing for writing lets the file be opened even while a logger still holds it open for
    // writing.
    HANDLE f = ::CreateFileW(log->FilePath(L'N', GetNow()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    // No file yet counts as no records, so a baseline taken before the first write is 0.
    if (f == INVALID_HANDLE_VALUE) return records;
    char record[kOpLogRecordSize];
    DWORD got = 0;
    // Records have a fixed size; a short read, at the end or on an incomplete record, ends the
    // loop and is dropped.
    while (::ReadFile(f, record, sizeof record, &got, nullptr) && got == sizeof record)
      records.push_back(LoggerManager::Unscramble(std::string(record, sizeof record)));
    ::CloseHandle(f);
    return records;
  }
  HTREEITEM Item(const std::string& path) { return FindTreeItem(*dlg, IDC_NOTICE_SERVERS, path); }
  // Puts ids into the game's pool by handing its manager a reply with this range, on the calling
  // thread.
  void GiveIds(int game, DWORD first, DWORD last) {
    Cmd::KestroEx::t_BroadCastMaxID_Reply_Kestro r;
    r.beginID = first;
    r.endID = last;
    games->Game(game).app->GetNoticeManager()->OnBroadcastMaxIdReply(CmdPtr::Copy(&r, sizeof r));
  }
  // A plan reply with these rows (zone, id, start) on the dispatch thread.
  void Reply(int game, const std::vector<std::tuple<int, int, DWORD>>& rows) {
    CmdPtr cmd = NoticeGames::PlanReply(rows);
    QueryInfoManager* q = games->Game(game).app->GetQueryInfoManager();
    // The interface thread keeps pumping while the handler runs, so a handler that sends it a
    // message does not block. The command is captured by value and stays alive for the call. A
    // failed assertion here leaves only this helper, not the calling test.
    ASSERT_TRUE(dispatch.RunAndPump(ui, [q, cmd] { q->OnNoticeQueryReply(cmd); }, 3000));
    ui.PumpPending();
  }

  // Points to the shared instance; the fixture does not own it.
  NoticeGames* games = nullptr;
  CAddNoticeDlg* dlg = nullptr;
  DispatchThread dispatch;
};

// Looks items up by their full path of captions, so a wrong group, prefix or country name shows as
// a missing item.
TEST_F(NoticeEditorTest, TreeShowsZonesUnderNetworksAndGroups) {
  struct Case {
    int game;
    std::vector<Cmd::KestroEx::stZoneObject> zones;
    std::vector<std::string> present, absent;
  };
  // Game 5 puts names starting with 新 in a group of their own, prefixes each zone with an initial,
  // and files type 2 (zone 9) with type 0. Game 10019 names its networks differently for the same
  // types 0 and 1. Game 20 keeps the Sovak zone and drops the ordinary one. Game 7 shows its
  // networks even without zones.
  const std::vector<Case> cases = {
      {5,
       {Zone(1, "一区"), Zone(2, "电信二区", 1), Zone(3, "停用区", 0, 0), Zone(4, "新一区"), Zone(6, "新二区"),
        Zone(9, "九区", 2), Zone(0, "零区")},
       {"测试区/电信(未分组)/Y一区/魏国", "测试区/网通(未分组)/D电信二区/吴国", "测试区/新区/X新一区",
        "测试区/新区/X新二区", "测试区/老区", "测试区/电信(未分组)/J九区", "测试区/电信(未分组)/L零区"},
       {"测试区/电信(未分组)/T停用区"}},
      {10019, {Zone(1, "一区"), Zone(2, "渠道区", 1)}, {"官服/官方/Y一区/魏国", "官服/渠道/Q渠道区"}, {"官服/电信(未分组)"}},
      {20, {Zone(1, "Sovak一区"), Zone(2, "普通区")}, {"Sovak版/电信(未分组)/Sovak一区/国9"}, {"Sovak版/电信(未分组)/P普通区"}},
      {7, {}, {"无国家/电信(未分组)", "无国家/网通(未分组)"}, {}},
  };
  for (const Case& c : cases) {
    games->SetZones(c.game, c.zones);
    Open(c.game);
    for (const auto& p : c.present) EXPECT_NE(Item(p), nullptr) << c.game << " " << p;
    for (const auto& p : c.absent) EXPECT_EQ(Item(p), nullptr) << c.game << " " << p;
    dlg->CloseDialog(0);
    // The close is pumped through before the pointer is dropped and the next game opens.
    ui.PumpPending();
    dlg = nullptr;
  }
}

TEST_F(NoticeEditorTest, CheckBoxTicksSubtreeAndCollectsServersAboveZero) {
  Open(5);
  HTREEITEM network = Item("测试区/电信(未分组)");
  ASSERT_NE(network, nullptr);
  ASSERT_TRUE(ClickTreeCheckBox(*dlg, IDC_NOTICE_SERVERS, network));
  EXPECT_TRUE(IsTreeItemChecked(*dlg, IDC_NOTICE_SERVERS, Item("测试区/电信(未分组)/Y一区/魏国")));
  // A tick spreads down to the countries but not up to the parent.
  EXPECT_FALSE(IsTreeItemChecked(*dlg, IDC_NOTICE_SERVERS, Item("测试区")));
  std::vector<int> zones;
  CServerTree& tree = dlg->ServerTree();
  tree.GetCheckedServers(tree.Tree().GetRootItem(), tree.CollectingVisitor(&zones));
  EXPECT_EQ(zones, std::vector<int>({1}));  // zone 0 shown and ticked, never collected
}

// The same reply is delivered twice: with the dialog open it must add the new zone, and after the
// close it must find no dialog to rebuild.
TEST_F(NoticeEditorTest, ZoneListReplyRebuildsOnUiThreadAndNotAfterClose) {
  Open(5);
  dlg->ServerTree().Refresh();
  Cmd::KestroEx::stZoneObject z = Zone(11, "新服");
  // The reply is a header followed directly by its zone records. The header's size field counts
  // those records, so it has to match the single one appended below.
  std::string bytes(sizeof(Cmd::KestroEx::t_ZoneList_Reply_Kestro), '\0');
  Cmd::KestroEx::t_ZoneList_Reply_Kestro head;
  head.ret = 1;
  head.size = 1;
  std::memcpy(&bytes[0], &head, sizeof head);
  bytes.append(reinterpret_cast<const char*>(&z), sizeof z);
  CmdPtr cmd = CmdPtr::Copy(bytes.data(), bytes.size());
  ConfigManager* config = games->Game(5).app->GetConfigManager();
  ASSERT_TRUE(dispatch.RunAndPump(ui, [config, cmd] { config->OnZoneListReply(cmd); }, 3000));
  // The handler's return does not mean that the tree is rebuilt; that happens on the interface
  // thread, so the test pumps until the item appears.
  ASSERT_TRUE(ui.PumpUntil([&] { return Item("测试区/电信(未分组)/X新服") != nullptr; }, 3000));
  dlg->CloseDialog(0);
  ui.PumpPending();
  dlg = nullptr;
  ASSERT_TRUE(dispatch.RunAndPump(ui, [config, cmd] { config->OnZoneListReply(cmd); }, 3000));
  // Gives a message left over from the reply time to arrive; the test passes if nothing touches
  // the closed dialog.
  ui.PumpFor(100);
}

// The first notice goes out at the start of the span, so n notices have n - 1 gaps. Over 60
// minutes, a count of 4 gives 60 / 3 = 20 minutes, and an interval of 15 gives 60 / 15 + 1 = 5
// notices.
TEST_F(NoticeEditorTest, CountAndIntervalFollowTheTimeSpan) {
  Open(5);
  SetSpan(60);
  SetCheck(*dlg, IDC_NOTICE_COUNT_MODE, true);
  SetCheck(*dlg, IDC_NOTICE_INTERVAL_MODE, false);
  SetText(*dlg, IDC_NOTICE_COUNT, "4");
  Click(*dlg, IDC_NOTICE_COUNT_MODE);
  EXPECT_EQ(GetText(*dlg, IDC_NOTICE_INTERVAL), "20");
  SetCheck(*dlg, IDC_NOTICE_COUNT_MODE, false);
  SetCheck(*dlg, IDC_NOTICE_INTERVAL_MODE, true);
  SetText(*dlg, IDC_NOTICE_INTERVAL, "15");
  Click(*dlg, IDC_NOTICE_INTERVAL_MODE);
  EXPECT_EQ(GetText(*dlg, IDC_NOTICE_COUNT), "5");
  boxes.Expect("间隔超出了时间范围,请检查.", IDOK);
  // 90 minutes do not fit into the span of 60: after the message the interval is cut to the span,
  // which leaves 60 / 60 + 1 = 2 notices.
  SelectCombo(*dlg, IDC_NOTICE_INTERVAL, 90);
  EXPECT_EQ(GetText(*dlg, IDC_NOTICE_INTERVAL), "60");
  EXPECT_EQ(GetText(*dlg, IDC_NOTICE_COUNT), "2");
  Type(*dlg, IDC_NOTICE_COUNT, "7");  // a count typed in interval mode
  EXPECT_EQ(GetText(*dlg, IDC_NOTICE_COUNT), "");
}

// The checks run in a fixed order, servers, content, then numbers, and stop at the first failure.
// Each click therefore raises one box, and mending one input brings up the next message.
TEST_F(NoticeEditorTest, ValidationMessages) {
  Open(5);
  SetSpan(60);
  boxes.Expect("请选择发送服务器.", IDOK);
  Click(*dlg, IDOK);
  ClickTreeCheckBox(*dlg, IDC_NOTICE_SERVERS, Item("测试区/电信(未分组)/Y一区"));
  boxes.Expect("公告内容不能为空.", IDOK);
  Click(*dlg, IDOK);
  SetText(*dlg, IDC_NOTICE_CONTENT, "公告");
  boxes.Expect("输入无效数字.", IDOK);  // interval 0
  Click(*dlg, IDOK);
  EXPECT_TRUE(games->Game(5).sender.Of(128, 5).empty());
  // A refused publication leaves the button usable for another try.
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(*dlg, IDOK)));
}

TEST_F(NoticeEditorTest, TimeRules) {
  // One change by the user from a given pair of times. A message is expected only where the
  // changed picker itself is at fault; the other corrections are silent.
  struct Case {
    const char* name;
    int startOffset, stopOffset;  // seconds from now, set without notice
    int changed;                  // the picker the user changes
    int changedOffset;
    const char* message;          // "" for none
    bool startIsNow, stopIsStart;
  };
  // A start in the past becomes the current time, whichever picker was changed. A stop before the
  // start becomes the start: in the last row the start moves to 9000 s, past the stop at 7200 s,
  // and the stop follows it.
  const Case cases[] = {
      {"start in the past", 3600, 7200, IDC_NOTICE_START, -600, "起始时间小于了当前时间,请检查.", true, false},
      {"past start found on a stop change", -600, 7200, IDC_NOTICE_STOP, 7200, "", true, false},
      {"stop before start", 3600, 7200, IDC_NOTICE_STOP, 1800, "终止时间小于了起始时间,请检查.", false, true},
      {"start moved after stop", 3600, 7200, IDC_NOTICE_START, 9000, "", false, true},
  };
  Open(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the change, since the dialog reads the clock itself: the corrected start may
    // lie anywhere between this value and the time of the check.
    const time_t now = GetNow();
    SetPicker(IDC_NOTICE_START, now + c.startOffset);
    SetPicker(IDC_NOTICE_STOP, now + c.stopOffset);
    if (*c.message) boxes.Expect(c.message, IDOK);
    ChangePicker(c.changed, now + c.changedOffset);
    boxes.VerifyAndClear();
    if (c.startIsNow) {
      EXPECT_GE(dlg->m_startTime, now);
      EXPECT_LE(dlg->m_startTime, GetNow());
    }
    if (c.stopIsStart) EXPECT_EQ(dlg->m_stopTime, dlg->m_startTime);
    else EXPECT_GT(dlg->m_stopTime, dlg->m_startTime);
  }
  // A later stop takes the start's seconds.
  const time_t start = GetNow() + 3600 - (GetNow() % 60) + 17;
  // The start falls on second 17 and the chosen stop 25 seconds further, on second 42. Putting 17
  // in its place gives exactly start + 1800. The start is set without a notice, so the dialog has
  // to read it from the picker when the stop changes.
  SetPicker(IDC_NOTICE_START, start);
  ChangePicker(IDC_NOTICE_STOP, start + 1800 + 25);
  EXPECT_EQ(dlg->m_stopTime, start + 1800);
}

// Of 40 servers, 20 are listed one to a line and 25 three to a line. At 35 the five left out are
// named instead, and at 40 a single sentence stands for all. The exact counts at which the form
// changes are not pinned here.
TEST_F(NoticeEditorTest, ConfirmationNamesServersByHowManyAreChosen) {
  std::vector<Cmd::KestroEx::stZoneObject> zones;
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) {
    names.push_back("S" + std::to_string(100 + i));
    zones.push_back(Zone(i, names.back()));
  }
  games->SetZones(7, zones);
  Open(7);  // no countries
  SetSpan(60);
  dlg->m_content = "x";
  // Builds the expected list: a line ends after perLine names and after the last one. For 25 names
  // in threes, the 25th stands alone on its line and still ends with a line break.
  auto listed = [&](int from, int to, int perLine) {
    std::string text;
    for (int i = from; i <= to; ++i)
      text += names[i - 1] + ((i - from + 1) % perLine == 0 || i == to ? "\r\n" : ";   ");
    return text;
  };
  const std::vector<std::pair<int, std::string>> cases = {
      {20, "已选服务器:\r\n" + listed(1, 20, 1)},
      {25, "已选服务器:\r\n" + listed(1, 25, 3)},
      {35, "全区除以下服务器:\r\n" + listed(36, 40, 1)},
      {40, "已选全区所有服务器\r\n"},
  };
  for (const auto& c : cases) {
    // The chosen servers are set directly rather than ticked, so the tree's state plays no part.
    dlg->m_servers.clear();
    for (int i = 1; i <= c.first; ++i) dlg->m_servers.push_back(i);
    const std::string expected = c.second + "已选国家:\r\n公告内容:\r\n";
    // Only the beginning is compared; what follows the content heading is not checked here.
    EXPECT_EQ(dlg->BuildConfirmation().substr(0, expected.size()), expected) << c.first;
  }
}

TEST_F(NoticeEditorTest, ContentCutNeverSplitsADoubleByteCharacter) {
  games->SetZones(7, {Zone(1, "一区")});
  Open(7);
  SetSpan(60);
  ClickTreeCheckBox(*dlg, IDC_NOTICE_SERVERS, Item("无国家"));
  // One single byte puts each two-byte character at an odd offset. The loop stops at 261 bytes;
  // 123 whole characters fit below the limit, 1 + 2 * 123 = 247.
  std::string text = "a";
  while (text.size() < 260) text += "中";
  SetText(*dlg, IDC_NOTICE_CONTENT, text);
  SetText(*dlg, IDC_NOTICE_INTERVAL, "5");
  // Called directly, so the input is checked and stored without a confirmation box or a
  // publication.
  ASSERT_TRUE(dlg->CheckInput());
  EXPECT_EQ(dlg->m_content.size(), 247u);  // 248 would end inside a character
}

TEST_F(NoticeEditorTest, PublishesOneNoticePerServerAndCountry) {
  // A pool that publishing brings down to the low-water mark.
  while (games->Game(5).app->GetNoticeManager()->AllocNoticeId() != -1) {
  }
  // Counting both ends, the range holds kLowWater + 6 ids. The six notices below use up six, which
  // leaves exactly kLowWater and sets off the request for more.
  GiveIds(5, 100, 100 + NoticeManager::kLowWater + 5);
  // The day's log may already hold records from earlier tests or runs, so only the growth is
  // checked.
  const std::size_t logged = NoticeLog(5).size();
  Open(5);
  // This group holds zones 4 and 6; with the game's three countries that makes 2 * 3 = 6 notices.
  ClickTreeCheckBox(*dlg, IDC_NOTICE_SERVERS, Item("测试区/新区"));
  SetSpan(60);
  SetCheck(*dlg, IDC_NOTICE_ALLCOUNTRIES, true);
  SetText(*dlg, IDC_NOTICE_CONTENT, "今晚维护");
  SetText(*dlg, IDC_NOTICE_INTERVAL, "5");
  boxes.Expect("已选服务器:\r\n新一区\r\n新二区\r\n已选国家:\r\n魏国;   蜀国;   吴国\r\n公告内容:\r\n今晚维护\r\n", IDYES,
               "将发布公告信息");
  Click(*dlg, IDOK);
  auto sent = games->Game(5).sender.Of(128, 5);
  ASSERT_EQ(sent.size(), 6u);
  // A set, so an id used twice would show as fewer than six.
  std::set<DWORD> ids;
  for (const auto& s : sent) {
    EXPECT_EQ(s.size(), 326u);
    auto b = RecordingClient::As<t_Broadcast_Kestro>(s);
    ids.insert(b.id);
    EXPECT_STREQ(b.content, "今晚维护");
  }
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_EQ(GetText(*dlg, IDC_NOTICE_CONTENT), "");
  // One operation-log record per published notice.
  auto log = NoticeLog(5);
  ASSERT_EQ(log.size(), logged + 6);
  for (std::size_t i = logged; i < log.size(); ++i) {
    EXPECT_NE(log[i].find("   gm01   发布普通公告   服务："), std::string::npos) << log[i];
    EXPECT_NE(log[i].find("公告内容：今晚维护"), std::string::npos) << log[i];
  }
  // Afterwards the pool is topped up and the waiting notices are asked for.
  EXPECT_EQ(games->Game(5).sender.Of(129, 119).size(), 1u);
  // The list is queried once for the whole publication, not once per notice. The query buttons
  // stay disabled until its reply comes in.
  EXPECT_EQ(games->Game(5).sender.Of(129, 117).size(), 1u);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(*dlg, IDC_NOTICE_WAITING)));
  Reply(5, {});  // an empty reply enables the query buttons again
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(*dlg, IDC_NOTICE_WAITING)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(*dlg, IDC_NOTICE_RUNNING)));
}

TEST_F(NoticeEditorTest, EmptyPoolFailsOncePerServerWithCountriesOnceWithout) {
  // Takes ids until none is left, since the pool may still hold some from an earlier test.
  while (games->Game(5).app->GetNoticeManager()->AllocNoticeId() != -1) {
  }
  while (games->Game(7).app->GetNoticeManager()->AllocNoticeId() != -1) {
  }
  Open(5);
  SetSpan(60);
  ClickTreeCheckBox(*dlg, IDC_NOTICE_SERVERS, Item("测试区/新区"));
  CheckDlgButton(*dlg, IDC_NOTICE_COUNTRY + 1, BST_CHECKED);
  CheckDlgButton(*dlg, IDC_NOTICE_COUNTRY + 3, BST_CHECKED);
  SetText(*dlg, IDC_NOTICE_CONTENT, "x");
  SetText(*dlg, IDC_NOTICE_INTERVAL, "5");
  boxes.Expect("已选国家:\r\n魏国;   吴国\r\n", IDYES);
  // Two servers and two countries would make four notices, but only two boxes come: the first
  // failure ends the work on that server, and the next server is still tried.
  boxes.Expect("公告发布失败.", IDOK);
  boxes.Expect("公告发布失败.", IDOK);
  Click(*dlg, IDOK);
  boxes.VerifyAndClear();
  dlg->CloseDialog(0);
  ui.PumpPending();
  games->SetZones(7, {Zone(1, "一区"), Zone(2, "二区")});
  Open(7);
  SetSpan(60);
  ClickTreeCheckBox(*dlg, IDC_NOTICE_SERVERS, Item("无国家"));
  SetText(*dlg, IDC_NOTICE_CONTENT, "x");
  SetText(*dlg, IDC_NOTICE_INTERVAL, "5");
  boxes.Expect("已选国家:\r\n公告内容", IDYES);
  // Without countries the first failure ends the whole publication, so two servers give one box.
  boxes.Expect("公告发布失败.", IDOK);
  Click(*dlg, IDOK);
  EXPECT_TRUE(games->Game(7).sender.Of(128, 5).empty());
}

// Follows plan rows from the reply through the list, the details box and the filter to deletion.
// The row data and the list control are checked separately, because the list catches up only on
// its refresh timer.
TEST_F(NoticeEditorTest, PlanRowsDetailsFilterAndDeletion) {
  Open(5);
  Click(*dlg, IDC_NOTICE_RUNNING);
  const DWORD t0 = static_cast<DWORD>(ParseDateTime("2030-01-01 10:00:00"));
  Reply(5, {std::make_tuple(1, 501, t0), std::make_tuple(4, 502, t0 + 7200), std::make_tuple(6, 503, t0 + 86400)});
  ASSERT_EQ(dlg->PlanData().GetRowCount(), 3);
  // Fires the refresh at once instead of waiting for it; the data already has its three rows at
  // this point.
  FireTimer(::GetDlgItem(*dlg, IDC_NOTICE_PLANS), CListCtrlWrapperEx::kRefreshTimer);
  EXPECT_EQ(ListRowCount(*dlg, IDC_NOTICE_PLANS), 3);
  // Each column as wide as the list itself needs for its cells and icon and
  // for its title: the titles of count and interval were "...".
  EXPECT_EQ(ListCell(*dlg, IDC_NOTICE_PLANS, 0, 4), "10");
  EXPECT_EQ(ListCell(*dlg, IDC_NOTICE_PLANS, 0, 5), "3");
  HWND list = ::GetDlgItem(*dlg, IDC_NOTICE_PLANS);
  for (int c = 0; c < 9; ++c) {
    // Read before the loop below, which resizes the column to measure what it needs; the width is
    // put back afterwards.
    const int shown = ListView_GetColumnWidth(list, c);
    // The last column's header sizing fills the list instead.
    for (int need : {LVSCW_AUTOSIZE, c < 8 ? LVSCW_AUTOSIZE_USEHEADER : LVSCW_AUTOSIZE}) {
      ListView_SetColumnWidth(list, c, need);
      EXPECT_GE(shown, ListView_GetColumnWidth(list, c)) << "column " << c << (need == LVSCW_AUTOSIZE ? " cells" : " title");
    }
    ListView_SetColumnWidth(list, c, shown);
  }
  // Row 1 is the notice for zone 4, which starts 7200 s after 10:00, so at 12:00.
  boxes.Expect("服务器:  新一区\r\n开始发送时间:  2030-01-01 12:00:00", IDOK, "公告信息");
  DoubleClickListRow(*dlg, IDC_NOTICE_PLANS, 1);
  // Delete with nothing selected: asked, nothing sent.
  ListView_SetItemState(::GetDlgItem(*dlg, IDC_NOTICE_PLANS), -1, 0, LVIS_SELECTED);
  boxes.Expect("删除当前所选公告？", IDYES);
  Click(*dlg, IDC_NOTICE_DELETE);
  EXPECT_TRUE(games->Game(5).sender.Of(128, 5).empty());
  // An all-empty filter keeps only the rows strictly inside its times.
  NoticeCondition filter(10, 0);
  // Notice 501 starts exactly at the lower bound and 503 exactly at the upper one, so both drop
  // out and only 502 remains.
  filter.m_startTime = t0;
  filter.m_endTime = t0 + 86400;
  ::SendMessage(*dlg, WM_NOTICE_FILTER, 0, reinterpret_cast<LPARAM>(&filter));
  ASSERT_EQ(dlg->PlanData().GetRowCount(), 1);
  // The notice id is in cell 9 of the row data, beyond the nine columns measured above.
  EXPECT_EQ(dlg->PlanData().GetCell(0, 9), "502");
  // Deleting all covers the rows left by the filter: one command goes out, for 502, and none for
  // the two filtered away.
  boxes.Expect("删除全部公告？", IDYES);
  Click(*dlg, IDC_NOTICE_DELETEALL);
  auto sent = games->Game(5).sender.Of(128, 5);
  ASSERT_EQ(sent.size(), 1u);
  auto b = RecordingClient::As<t_Broadcast_Kestro>(sent[0]);
  EXPECT_EQ(b.id, 502u);
  // A deletion is the publishing command sent again with the notice's id and empty content.
  EXPECT_EQ(b.content[0], '\0');
  EXPECT_EQ(dlg->PlanData().GetRowCount(), 0);
}

TEST_F(NoticeEditorTest, WaitingAndRunningButtonsSendTheirQueries) {
  Open(5);
  // Drops what opening the dialog sent, so that each button can be held to exactly one query.
  games->Game(5).sender.sent.clear();
  std::vector<std::string> conditions;
  for (int button : {IDC_NOTICE_WAITING, IDC_NOTICE_RUNNING}) {
    ASSERT_TRUE(Click(*dlg, button)) << button;
    auto sent = games->Game(5).sender.Of(129, 117);
    ASSERT_EQ(sent.size(), 1u) << button;
    conditions.push_back(RecordingClient::As<Cmd::KestroEx::t_BroadCast_Query_Kestro>(sent[0]).condition);
    games->Game(5).sender.sent.clear();
    // The empty reply enables the buttons again; without it the second click would meet a disabled
    // one.
    Reply(5, {});
  }
  EXPECT_NE(conditions[0], conditions[1]);  // waiting and running notices
}

// The query is still unanswered when the dialog closes. Its reply then has no dialog to go to, and
// the test passes if handling it does no harm.
TEST_F(NoticeEditorTest, LateReplyAfterCloseReachesNothing) {
  Open(5);
  Click(*dlg, IDC_NOTICE_WAITING);
  dlg->CloseDialog(0);
  ui.PumpPending();
  dlg = nullptr;
  Reply(5, {std::make_tuple(1, 9, 100u)});
}

TEST_F(NoticeEditorTest, GamesOneAndTwentyAndNineCountries) {
  Open(20);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(*dlg, IDC_NOTICE_DELETEALL)));
  RECT first{}, eighth{}, ninth{};
  ::GetWindowRect(::GetDlgItem(*dlg, IDC_NOTICE_COUNTRY + 1), &first);
  ::GetWindowRect(::GetDlgItem(*dlg, IDC_NOTICE_COUNTRY + 8), &eighth);
  ::GetWindowRect(::GetDlgItem(*dlg, IDC_NOTICE_COUNTRY + 9), &ninth);
  EXPECT_EQ(first.right - first.left, 60);
  // Boxes of 60 pixels stand 61 apart, so the eighth is 7 * 61 = 427 to the right of the first;
  // the ninth starts a new row.
  EXPECT_EQ(eighth.left - first.left, 7 * 61);
  EXPECT_EQ(ninth.left, first.left);
  EXPECT_EQ(ninth.top, first.bottom + 5);
}

// The content limit by game: 248 bytes for games 1 and 20 (and no delete-all
// button), 240 bytes of the UTF-8 form for a UTF-8 game, 240 bytes
// otherwise.
TEST_F(NoticeEditorTest, ContentLimitFollowsTheGame) {
  games->Login(1, "gm01", kRights);
  const std::string chinese80 = Repeat("中", 80);  // 160 bytes, 240 in UTF-8
  // Cases sit on both sides of each limit: with 248 bytes allowed, 247 take one more and 248 do
  // not. The same 80 characters fit in game 7, where they count as 160 bytes, but fill game 10019
  // at 240. There, 79 characters and "ab" make 79 * 3 + 2 = 239 and leave room for one byte.
  const struct {
    int game;
    std::string text;
    bool takesMore;
  } cases[] = {
      {1, std::string(247, 'a'), true},  {1, std::string(248, 'a'), false},  {20, std::string(247, 'a'), true},
      {20, std::string(248, 'a'), false}, {7, std::string(239, 'a'), true},  {7, std::string(240, 'a'), false},
      {7, chinese80, true},               {10019, std::string(239, 'a'), true}, {10019, std::string(240, 'a'), false},
      {10019, chinese80, false},          {10019, Repeat("中", 79) + "ab", true},
  };
  int open = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.game) + ": " + std::to_string(c.text.size()));
    // Neighbouring cases of one game share a dialog, so the table keeps each game's rows together.
    if (open != c.game) {
      if (dlg != nullptr && ::IsWindow(*dlg)) dlg->CloseDialog(0);
      ui.PumpPending();
      Open(c.game);
      open = c.game;
      EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(*dlg, IDC_NOTICE_DELETEALL)) != FALSE, c.game != 1 && c.game != 20);
    }
    EXPECT_EQ(TakesOneMore(*dlg, IDC_NOTICE_CONTENT, c.text), c.takesMore);
  }
}

TEST_F(NoticeEditorTest, TemplateHoldsEveryControlOfItsKind) {
  Open(5);
  const std::vector<std::pair<int, std::string>> controls = {
      {IDC_NOTICE_SERVERS, "SysTreeView32"}, {IDC_NOTICE_CONTENT, "Edit"},       {IDC_NOTICE_FRAME, "Button"},
      {IDC_NOTICE_START, "SysDateTimePick32"}, {IDC_NOTICE_STOP, "SysDateTimePick32"}, {IDC_NOTICE_COUNT, "ComboBox"},
      {IDC_NOTICE_INTERVAL, "ComboBox"},    {IDC_NOTICE_COUNT_MODE, "Button"}, {IDC_NOTICE_INTERVAL_MODE, "Button"},
      {IDC_NOTICE_PLANS, "SysListView32"},  {IDC_NOTICE_WAITING, "Button"},    {IDC_NOTICE_RUNNING, "Button"},
      {IDC_NOTICE_DELETE, "Button"},        {IDC_NOTICE_DELETEALL, "Button"},  {IDC_NOTICE_PREVIEW, "Button"},
      {IDC_NOTICE_TEMPLATES, "Button"},     {IDC_NOTICE_ALLCOUNTRIES, "Button"}, {IDC_NOTICE_COUNTRY, "Static"},
      {IDOK, "Button"},                     {IDCANCEL, "Button"}};
  for (const auto& c : controls) {
    HWND w = ::GetDlgItem(*dlg, c.first);
    ASSERT_NE(w, nullptr) << c.first;
    char cls[64] = {};
    ::GetClassNameA(w, cls, sizeof cls);
    // Compared without regard to case, as window class names are.
    EXPECT_STRCASEEQ(cls, c.second.c_str()) << c.first;
  }
  EXPECT_TRUE(::GetWindowLongPtr(::GetDlgItem(*dlg, IDC_NOTICE_SERVERS), GWL_STYLE) & TVS_CHECKBOXES);
  // An owner-data list stores no cell text but asks its owner for it, so rows can be in the data
  // before the control shows them.
  EXPECT_TRUE(::GetWindowLongPtr(::GetDlgItem(*dlg, IDC_NOTICE_PLANS), GWL_STYLE) & LVS_OWNERDATA);
  EXPECT_EQ(WindowText(*dlg), "测试区：普通公告");
}

}  // namespace
