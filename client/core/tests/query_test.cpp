// Query routing of the query info manager, its worksheet row counters and
// the exporter's one thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "Exporter.h"
#include "FakeGame.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "QueryInfoManager.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

namespace {

// A spreadsheet application in memory that records what reaches it and on
// which thread.
struct FakeSheets {
  // Guards cells and threads in the methods below. The counters, the flags and names are touched
  // without it, so the tests read or change them only before work is posted or after Flush.
  std::mutex lock;
  std::map<std::string, std::map<std::pair<int, int>, std::string>> cells;  // sheet -> (row, col) -> text
  std::set<DWORD> threads;
  int starts = 0;
  int workbooks = 0;
  int showings = 0;
  bool gone = false;       // the next sheet lookup finds the application gone
  bool startFails = false;
  // The sheets that GetSheet finds. A test erases a name to make that sheet missing from the
  // workbook.
  std::set<std::string> names{"公告日志", "已删除公告", "处罚日志", "举报日志", "空间举报", "R聊日志", "玩家向导日志"};

  // Takes and releases the lock by itself. Callers that also need the lock take it after this
  // call, because std::mutex cannot be locked twice by one thread.
  void Touch() {
    std::lock_guard<std::mutex> g(lock);
    threads.insert(GetCurrentThreadId());
  }
  // A cell that was not written reads as an empty string. Asking also creates the sheet's entry in
  // cells, so a test that expects cells to be empty must not call this or RowCount first.
  std::string Cell(const std::string& sheet, int row, int col) {
    std::lock_guard<std::mutex> g(lock);
    auto it = cells[sheet].find({row, col});
    return it == cells[sheet].end() ? std::string() : it->second;
  }
  // Counts distinct rows that hold at least one cell, the title row included. Titles in row 1 and
  // records in rows 2 and 3 give 3, however many columns are filled.
  std::size_t RowCount(const std::string& sheet) {
    std::lock_guard<std::mutex> g(lock);
    std::set<int> rows;
    for (const auto& c : cells[sheet]) rows.insert(c.first.first);
    return rows.size();
  }
};

class FakeSheet : public SpreadsheetSheet {
 public:
  FakeSheet(FakeSheets* s, std::string name) : m_s(s), m_name(std::move(name)) {}
  void Activate() override { m_s->Touch(); }
  // Empties the sheet but keeps its key in cells, so a cleared sheet still counts as touched when
  // cells.empty() is asked.
  void Clear() override {
    m_s->Touch();
    std::lock_guard<std::mutex> g(m_s->lock);
    m_s->cells[m_name].clear();
  }
  bool SetCell(int row, int column, const std::wstring& text) override {
    m_s->Touch();
    std::lock_guard<std::mutex> g(m_s->lock);
    // Stored in the client's code page, so the tests can compare with plain string literals.
    m_s->cells[m_name][{row, column}] = WideToAnsi(text);
    return true;
  }

 private:
  FakeSheets* m_s;
  std::string m_name;
};

class FakeBook : public SpreadsheetWorkbook {
 public:
  explicit FakeBook(FakeSheets* s) : m_s(s) {}
  Lookup GetSheet(const std::wstring& name, std::shared_ptr<SpreadsheetSheet>& sheet) override {
    m_s->Touch();
    // Works once: the flag is reset before the answer, so the lookup after a restart finds its
    // sheet again. Left set, it would report each new application as gone too.
    if (m_s->gone) {
      m_s->gone = false;
      return Lookup::Gone;
    }
    std::string n = WideToAnsi(name);
    // Missing and Gone have to stay apart: the exporter keeps its application on the first and
    // starts a new one on the second.
    if (!m_s->names.count(n)) return Lookup::Missing;
    // Each lookup gives a new object over the same stored cells, so text written through an
    // earlier one is still there.
    sheet = std::make_shared<FakeSheet>(m_s, n);
    return Lookup::Found;
  }

 private:
  FakeSheets* m_s;
};

class FakeApp : public SpreadsheetApplication {
 public:
  explicit FakeApp(FakeSheets* s) : m_s(s) {}
  // The argument is ignored, so the tests can give the exporter a template that does not exist.
  std::shared_ptr<SpreadsheetWorkbook> AddWorkbook(const std::wstring&) override {
    m_s->Touch();
    ++m_s->workbooks;
    return std::make_shared<FakeBook>(m_s);
  }
  void SetVisible(bool) override { m_s->Touch(); }
  // Counted here and not in SetVisible, so showings goes up once for each handover to the user.
  void SetUserControl(bool) override {
    m_s->Touch();
    ++m_s->showings;
  }

 private:
  FakeSheets* m_s;
};

// The factory keeps a plain pointer, so the FakeSheets must outlive the exporter that holds it.
// Touch runs first, which records the thread of a failed start as well; starts counts successful
// starts only.
SpreadsheetFactory FakeFactory(FakeSheets* s) {
  return [s]() -> std::unique_ptr<SpreadsheetApplication> {
    s->Touch();
    if (s->startFails) return nullptr;
    ++s->starts;
    return std::make_unique<FakeApp>(s);
  };
}

// Builds an answer as it arrives: a 10-byte head with the command in byte 0, the parameter in byte
// 1 and the record count in bytes 6 to 9, then the records. Two records give 10 + 2 * sizeof(Rec)
// bytes. The default for claimed stands for the true count; another value lets the head disagree
// with the data, such as 5000 with one record.
template <class Rec>
CmdPtr Answer(BYTE para, const std::vector<Rec>& records, DWORD claimed = 0xFFFFFFFF) {
  std::string bytes(10, '\0');
  bytes[0] = static_cast<char>(CMD_KESTRO_EX);
  bytes[1] = static_cast<char>(para);
  DWORD count = claimed == 0xFFFFFFFF ? static_cast<DWORD>(records.size()) : claimed;
  std::memcpy(&bytes[6], &count, 4);
  // The records go in as raw memory, so Rec has to be the plain struct of the protocol, without
  // pointers.
  for (const Rec& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  return CmdPtr::Copy(bytes.data(), bytes.size());
}

// The operation and delay together choose the text in the sheet: 1 with delay 0 shows as 解除禁言, and
// 4 as 警告.
stPunishObject PunishRow(const char* user, WORD op = 1, DWORD delay = 600) {
  stPunishObject r;
  CopyTextToField(r.userName, sizeof r.userName, user);
  r.operation = op;
  r.delay = delay;
  return r;
}

stBroadCastObject NoticeRow(DWORD id, const char* content, DWORD level = 10) {
  stBroadCastObject r;
  // 65541 is 1 * 65536 + 5, so the lower half is zone 5. It is the id of the zone that SetUp adds,
  // which lets the sheet show its name.
  r.zone.id = 65541;
  r.id = id;
  r.level = level;
  CopyTextToField(r.content, sizeof r.content, content);
  CopyTextToField(r.gm, sizeof r.gm, "gmx");
  return r;
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = &games.Add(7);
    Cmd::KestroEx::stZoneObject z;
    // The same id as in NoticeRow. Replies that carry only zone number 5 resolve to this name as
    // well.
    z.zone.id = 65541;
    CopyTextToField(z.name, sizeof z.name, "五区");
    game->config.GetElementObject()->AddZone(z);
    // The exporter was built without a factory, so it has to get one before the first answer posts
    // work to it.
    exporter.SetFactory(FakeFactory(&sheets));
    exporter.SetMessageSink([this](const std::string& m) { messages.push_back(m); });
    manager = std::make_shared<QueryInfoManager>(7, game);
    manager->SetExporter(&exporter);
    // Connects the manager to the game's command connection. Without this, Feed would dispatch
    // answers that no one takes.
    QueryInfoManager::RegisterHandlers(manager, game->command);
  }
  // Runs the handlers on the test's own thread, so observers can be checked right after it. Sheet
  // work is only posted to the exporter, so cells need a Flush first.
  void Feed(const CmdPtr& cmd) { game->command.Dispatch(cmd); }

  FakeGames games;
  FakeGame* game = nullptr;
  FakeSheets sheets;
  std::vector<std::string> messages;
  // Declared after sheets and messages, so it is destroyed before them; its factory and its
  // message sink refer to both.
  Exporter exporter{"Z:\\nowhere", nullptr};
  std::shared_ptr<QueryInfoManager> manager;
};

// One reply command serves three routes. The mode of the last query decides whether an answer goes
// to the count observer, the record observer or the sheet.
TEST_F(QueryTest, PunishAnswersFollowTheirRoute) {
  PunishCondition condition;
  condition.m_gameId = 7;
  condition.m_startTime = 100;
  condition.m_endTime = 200;
  condition.m_playerName = "玩家";

  std::vector<int> counts;
  std::vector<ChatRecord> recent;
  // Set before the count query on purpose: that recent stays empty below shows that the count
  // route does not also pass on records.
  manager->SetRecentPunishHandler([&](const ChatRecord& r) { recent.push_back(r); });
  manager->SetPunishCountHandler([&](int n) { counts.push_back(n); return n; });
  condition.m_queryMode = 2;
  manager->QueryPunishLog(condition);
  auto sent = game->command.Of(CMD_KESTRO_EX, PARA_QUERY_PUNISH_KESTRO);
  ASSERT_EQ(1u, sent.size());
  // The message has a fixed size, whatever the length of the filter text.
  ASSERT_EQ(270u, sent[0].size());
  auto query = RecordingClient::As<t_Punish_Query_Kestro>(sent[0]);
  EXPECT_EQ(100u, query.startTime);
  EXPECT_EQ(200u, query.endTime);
  // A first byte other than zero shows that the player name became filter text.
  EXPECT_NE('\0', query.condition[0]);

  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("a"), PunishRow("b")}));
  // One call for the whole answer with its number of records, not one call for each record.
  EXPECT_EQ(std::vector<int>{2}, counts);
  EXPECT_TRUE(recent.empty());

  condition.m_queryMode = 1;  // drops the count observer
  manager->QueryPunishLog(condition);
  // An answer without records still calls the observer once, with a blank record, so the observer
  // learns that nothing was found. That is recent[0] below.
  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {}));
  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("c", 4, 0)}));
  ASSERT_EQ(2u, recent.size());
  EXPECT_EQ("", recent[0].userName);
  EXPECT_EQ("c", recent[1].userName);
  EXPECT_EQ(4, recent[1].punishType);

  condition.m_queryMode = 0;  // drops both: the sheet
  manager->QueryPunishLog(condition);
  // Titles take row 1, d goes to row 2 and e to row 3, so the next free row is 4.
  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("d", 1, 0), PunishRow("e", 4, 0)}));
  exporter.Flush();
  EXPECT_EQ(2u, recent.size());
  EXPECT_EQ("玩家名", sheets.Cell("处罚日志", 1, 1));
  EXPECT_EQ("d", sheets.Cell("处罚日志", 2, 1));
  EXPECT_EQ("解除禁言", sheets.Cell("处罚日志", 2, 6));
  EXPECT_EQ("警告", sheets.Cell("处罚日志", 3, 6));
  EXPECT_EQ(4, manager->GetNextRow("处罚日志"));

  // A second answer of the same query goes below, without titles again.
  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("f")}));
  exporter.Flush();
  EXPECT_EQ("f", sheets.Cell("处罚日志", 4, 1));
  // The title row and three records. Titles written again for the second answer would have moved f
  // to row 5.
  EXPECT_EQ(4u, sheets.RowCount("处罚日志"));
  EXPECT_EQ(1, sheets.workbooks);
  // At least one, because how often the workbook is shown is not fixed here.
  EXPECT_GE(sheets.showings, 1);
}

TEST_F(QueryTest, EachSheetKeepsItsOwnRowCounter) {
  PunishCondition punish;
  // The second argument is the mode: 0 sends the answers to the sheet, and 1, used in the plan
  // test, to the plan observer.
  NoticeCondition notices(10, 0);
  manager->QueryPunishLog(punish);
  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("a"), PunishRow("b")}));
  // A notice query meanwhile; then the punishment query's late page.
  manager->QueryNoticeLog(notices);
  Feed(Answer<stBroadCastObject>(PARA_REPLY_BROADCAST_KESTRO, {NoticeRow(1, "n1")}));
  // The punishment counter stood at 4 after a and b, and the notice query restarts only its own
  // counter. With one shared counter, this record would land below n1's row number and overwrite
  // b.
  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("late")}));
  exporter.Flush();
  EXPECT_EQ("a", sheets.Cell("处罚日志", 2, 1));
  EXPECT_EQ("b", sheets.Cell("处罚日志", 3, 1));
  EXPECT_EQ("late", sheets.Cell("处罚日志", 4, 1));
  EXPECT_EQ("n1", sheets.Cell("公告日志", 2, 4));
  // The record carries just the zone id; the name comes from the zone list of the game's
  // configuration.
  EXPECT_EQ("五区", sheets.Cell("公告日志", 2, 3));
  EXPECT_EQ(3, manager->GetNextRow("公告日志"));

  // An empty first answer titles the sheet and leaves the counter at 2.
  manager->QueryNoticeLog(notices);
  // A new query starts its sheet over: the first answer clears it, so n1 from before is gone and
  // only the title row is left.
  Feed(Answer<stBroadCastObject>(PARA_REPLY_BROADCAST_KESTRO, {}));
  exporter.Flush();
  EXPECT_EQ(1u, sheets.RowCount("公告日志"));
  EXPECT_EQ("发布者", sheets.Cell("公告日志", 1, 1));
  EXPECT_EQ(2, manager->GetNextRow("公告日志"));
}

// Checks threads, starts and workbooks, not which rows the two games write, since both fill the
// same sheet at once.
TEST_F(QueryTest, ExporterUsesOneThreadAndNeverRestartsForAMissingSheet) {
  // Two games answering on two dispatch threads at once.
  FakeGame& other = games.Add(8);
  // A second manager with its own command connection but the same exporter, so both compete for
  // the one application.
  auto second = std::make_shared<QueryInfoManager>(8, &other);
  second->SetExporter(&exporter);
  QueryInfoManager::RegisterHandlers(second, other.command);
  PunishCondition c;
  manager->QueryPunishLog(c);
  second->QueryPunishLog(c);
  // Both queries were made before the threads start, so the threads only dispatch answers. They
  // use locals by reference and are joined before those go out of scope.
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) game->command.Dispatch(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("a")}));
  });
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) other.command.Dispatch(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("b")}));
  });
  a.join();
  b.join();
  // Comes after both joins, so the work of all 40 answers has been posted by then.
  exporter.Flush();
  // If answers were written on the thread that dispatched them, a and b would both appear here.
  // The next line excludes the test's thread too.
  EXPECT_EQ(1u, sheets.threads.size());
  EXPECT_EQ(0u, sheets.threads.count(GetCurrentThreadId()));
  EXPECT_EQ(1, sheets.starts);

  // A sheet the template lacks: an empty range, the same application.
  sheets.names.erase("R聊日志");
  ChatWithPlayerCondition chats;
  // Without a handler, the answers of this query go to the sheet R聊日志, the one just removed.
  manager->QueryGuideLogTo(chats, nullptr);
  Feed(Answer<stGuideLog>(PARA_REPLY_GUIDELOG_GM, {stGuideLog()}));
  exporter.Flush();
  EXPECT_EQ(1, sheets.starts);
  EXPECT_EQ(1, sheets.workbooks);
  // The record could not be written, so the counter stays at the first row below the titles and
  // does not move on to 3.
  EXPECT_EQ(2, manager->GetNextRow("R聊日志"));

  // The application went away: started again once, with a new workbook.
  sheets.gone = true;
  manager->QueryPunishLog(c);
  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("again")}));
  exporter.Flush();
  EXPECT_EQ(2, sheets.starts);
  EXPECT_EQ(2, sheets.workbooks);
  // The record survives the restart: it is written to the new workbook, in row 2 as after any new
  // query.
  EXPECT_EQ("again", sheets.Cell("处罚日志", 2, 1));
  // Neither the missing sheet nor the restart is reported to the user.
  EXPECT_TRUE(messages.empty());
}

// Posts work straight to an exporter, without a manager or a game. The sheets are declared first
// so that they outlive it.
TEST(ExporterTest, NoApplicationGivesAnEmptyRangeAndTriesAgainLater) {
  FakeSheets sheets;
  sheets.startFails = true;
  Exporter exporter("Z:\\nowhere", FakeFactory(&sheets));
  bool empty = false;
  // The job runs on the exporter's thread, so empty may be read only after Flush. OpenSheet is
  // called first in the expression; IsOpened then tells the state that the failed start left
  // behind.
  exporter.Post([&](Exporter& ex) { empty = !ex.OpenSheet("处罚日志", true) && !ex.IsOpened(); });
  exporter.Flush();
  EXPECT_TRUE(empty);
  sheets.startFails = false;
  bool opened = false;
  // The same exporter asks its factory again, so one failed start is not remembered for good.
  exporter.Post([&](Exporter& ex) { opened = ex.OpenSheet("处罚日志", true) && ex.IsOpened(); });
  exporter.Flush();
  EXPECT_TRUE(opened);
}

TEST_F(QueryTest, NoticeAnswersInPlanModes) {
  std::vector<Notice> plan;
  manager->SetNoticePlanHandler([&](const Notice& n) { plan.push_back(n); return true; });
  NoticeCondition planned(10, 1);
  manager->QueryNoticeLog(planned);
  // The level is 0 here, while the condition above holds 10. That lets the check of m_kind tell
  // where its value comes from.
  stBroadCastObject row = NoticeRow(42, "计划", 0);
  // The values differ from one another, so two fields swapped in the conversion to a Notice would
  // fail a check below.
  row.country = 3;
  row.time = 5;
  row.interval = 6;
  row.send_time = 1000;
  row.stop_time = 2000;
  row.optime = 2;
  Feed(Answer<stBroadCastObject>(PARA_REPLY_BROADCAST_KESTRO, {row}));
  // An answer without records gives the observer one blank Notice, with id 0, as its last entry.
  // That makes two in plan.
  Feed(Answer<stBroadCastObject>(PARA_REPLY_BROADCAST_KESTRO, {}));
  exporter.Flush();
  ASSERT_EQ(2u, plan.size());
  EXPECT_EQ(42, plan[0].m_id);
  EXPECT_EQ(5u, plan[0].m_zoneId);  // the zone half
  EXPECT_EQ(3u, plan[0].m_country);
  EXPECT_EQ("计划", plan[0].m_content);
  EXPECT_EQ(5u, plan[0].m_repeat);
  EXPECT_EQ(6u, plan[0].m_interval);
  EXPECT_EQ(1000u, plan[0].m_start);
  EXPECT_EQ(2000u, plan[0].m_stop);
  EXPECT_EQ("gmx", plan[0].m_gmName);
  EXPECT_EQ(2u, plan[0].m_sendCount);
  // The 10 of the query's condition, not the 0 in the record.
  EXPECT_EQ(10, plan[0].m_kind);
  EXPECT_EQ(0, plan[1].m_id);
  // Holds only because nothing has called Cell or RowCount in this test; both would create a sheet
  // entry.
  EXPECT_TRUE(sheets.cells.empty());

  // No observer: nothing at all.
  manager->SetNoticePlanHandler(nullptr);
  Feed(Answer<stBroadCastObject>(PARA_REPLY_BROADCAST_KESTRO, {row}));
  exporter.Flush();
  EXPECT_TRUE(sheets.cells.empty());
}

TEST_F(QueryTest, AnswersClaimingMoreRecordsThanArrivedAreBounded) {
  std::vector<ChatRecord> recent;
  manager->SetRecentPunishHandler([&](const ChatRecord& r) { recent.push_back(r); });
  PunishCondition c;
  c.m_queryMode = 1;
  manager->QueryPunishLog(c);
  // The head claims 5000 records, but the bytes end after one. The reading must stop at the end of
  // the data, or it would run past the buffer.
  Feed(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {PunishRow("only")}, 5000));
  ASSERT_EQ(1u, recent.size());
  EXPECT_EQ("only", recent[0].userName);

  // Blog-report records whose data runs past the answer stop the reading.
  ReportBlogCondition blog;
  // A null handler sends the answers to the sheet 空间举报.
  manager->QueryBlogReportLog(blog, nullptr);
  stSpacePunishQueryReplyObeject first;
  CopyTextToField(first.cUserName, sizeof first.cUserName, "举报者");
  // The two type numbers show up as text: byType 3 as 帖子举报 in column 7 and byPunishType 2 as 删除内容
  // in column 11.
  first.byType = 3;
  first.byPunishType = 2;
  // The number of data bytes that follow this record. The next record starts after them, so a
  // wrong size would shift everything behind it.
  first.dwSize = 6;
  stSpacePunishQueryReplyObeject second = first;
  CopyTextToField(second.cUserName, sizeof second.cUserName, "第二");
  // Claims 100000 bytes where only 4 follow, so this record must be left out as a whole.
  second.dwSize = 100000;
  // Built by hand, because Answer puts records next to each other and has no place for the data
  // that follows each of these.
  std::string bytes(10, '\0');
  bytes[0] = static_cast<char>(CMD_KESTRO_EX);
  bytes[1] = static_cast<char>(PARA_REPLY_QUERY_SPACE_PUNISH_KESTRO);
  DWORD count = 2;
  std::memcpy(&bytes[6], &count, 4);
  bytes.append(reinterpret_cast<const char*>(&first), sizeof first);
  // With two bytes for each character, 日记, the zero byte and the x make the 6 bytes of dwSize. The
  // cell shows only 日记, so the text ends at the zero.
  bytes.append("日记\0x", 6);
  bytes.append(reinterpret_cast<const char*>(&second), sizeof second);
  bytes.append("tail", 4);
  Feed(CmdPtr::Copy(bytes.data(), bytes.size()));
  exporter.Flush();
  EXPECT_EQ("举报者", sheets.Cell("空间举报", 2, 3));
  EXPECT_EQ("帖子举报", sheets.Cell("空间举报", 2, 7));
  EXPECT_EQ("日记", sheets.Cell("空间举报", 2, 8));
  EXPECT_EQ("删除内容", sheets.Cell("空间举报", 2, 11));
  // The titles and the first record. The second left no partly filled row.
  EXPECT_EQ(2u, sheets.RowCount("空间举报"));
}

TEST_F(QueryTest, PlayerQuestions) {
  std::vector<std::string> seen;
  manager->SetUserOnlineHandler([&](bool on, const std::string& a, const std::string& b) {
    seen.push_back(std::string(on ? "on:" : "off:") + a + "/" + b);
  });
  manager->QueryPlayer("玩家", QueryInfoManager::e_queryOnline);
  auto online = RecordingClient::As<Cmd::Kestro::t_userOnline_Kestro>(
      game->command.Of(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_USER_ONLINE_KESTRO).at(0));
  EXPECT_EQ(7, online.zone.game);
  EXPECT_EQ(0, online.zone.zone);
  EXPECT_STREQ("玩家", online.name);
  EXPECT_STREQ("gm01", online.gmName);

  // Starts as a copy of the request, so the GM name already matches. Replies are matched to this
  // client by that name.
  Cmd::Kestro::t_userOnline_Kestro answer = online;
  // Zone number 5 is looked up in the configuration and reaches the handler as 五区.
  answer.zone.zone = 5;
  answer.ret = 1;
  EXPECT_TRUE(manager->OnUserOnlineReply(MakeCmd(answer)));
  answer.ret = 2;
  EXPECT_FALSE(manager->OnUserOnlineReply(MakeCmd(answer)));
  answer.ret = 0;
  EXPECT_FALSE(manager->OnUserOnlineReply(MakeCmd(answer)));
  CopyTextToField(answer.gmName, sizeof answer.gmName, "someone");
  answer.ret = 1;
  EXPECT_FALSE(manager->OnUserOnlineReply(MakeCmd(answer)));
  // Five replies would be too many: ret 1 gives the on entry, ret 2 and ret 0 together give a
  // single off entry, and the reply for another GM gives none.
  EXPECT_EQ((std::vector<std::string>{"on:玩家/五区", "off:玩家/五区"}), seen);

  int accounts = 0;
  manager->SetAccountIdHandler([&](const std::string&, const std::string&, DWORD) { ++accounts; });
  Cmd::Kestro::t_requestId_Kestro id;
  CopyTextToField(id.gmName, sizeof id.gmName, "gm01");
  id.flag = 1;  // for mail, but no mail observer: dropped
  // True although no observer was called: the reply was for this client, so it counts as handled.
  EXPECT_TRUE(manager->OnRequestIdReply(MakeCmd(id)));
  EXPECT_EQ(0, accounts);
  id.flag = 0;
  EXPECT_TRUE(manager->OnRequestIdReply(MakeCmd(id)));
  EXPECT_EQ(1, accounts);

  // Cleared so that at(0) below is the request of the next question and not an older one.
  game->command.sent.clear();
  // 4 is not a kind of question that the manager knows, so no request goes out.
  manager->QueryPlayer("x", 4);
  EXPECT_TRUE(game->command.sent.empty());
  manager->QueryPlayer("账号", QueryInfoManager::e_queryMailAccount);
  // The request carries the same flag 1 that marks a reply as meant for mail, which is how an
  // answer finds the right observer.
  EXPECT_EQ(1, RecordingClient::As<Cmd::Kestro::t_requestId_Kestro>(game->command.sent.at(0)).flag);
}

TEST_F(QueryTest, RoleAnswersOfAnotherGmAreDropped) {
  std::vector<std::string> roles;
  // The server comes before the role here, while the online handler gets the name first and the
  // zone second. Both are strings, so the compiler would not notice a swap.
  manager->SetRoleInfoHandler([&](bool on, const std::string& server, const std::string& role) {
    roles.push_back(std::string(on ? "on:" : "off:") + role + "/" + server);
  });
  Cmd::Kestro::t_requestRole_Kestro reply;
  reply.zone.zone = 5;
  reply.ret = 1;
  CopyTextToField(reply.roleName, sizeof reply.roleName, "角色");
  CopyTextToField(reply.gmName, sizeof reply.gmName, "gm01");
  EXPECT_TRUE(manager->OnRequestRoleReply(MakeCmd(reply)));
  // Only the GM name changes, so it alone is the reason why the second reply is refused.
  CopyTextToField(reply.gmName, sizeof reply.gmName, "someone");
  EXPECT_FALSE(manager->OnRequestRoleReply(MakeCmd(reply)));
  EXPECT_EQ((std::vector<std::string>{"on:角色/五区"}), roles);
}

// A game whose servers speak UTF-8: the player answers reach the handlers in
// the client's code page, as the names were before they were sent.
TEST(QueryUtf8Game, PlayerAnswersAreConvertedBack) {
  FakeGames games;
  FakeGame& game = games.Add(10019);
  // Not registered on the connection; the test hands the replies to the manager's methods
  // directly.
  QueryInfoManager utf8(10019, &game);
  std::vector<std::string> seen;
  utf8.SetUserOnlineHandler([&](bool, const std::string& name, const std::string&) { seen.push_back(name); });
  utf8.SetRoleInfoHandler([&](bool, const std::string&, const std::string& role) { seen.push_back(role); });
  utf8.SetAccountIdHandler(
      [&](const std::string& role, const std::string& account, DWORD) { seen.push_back(role + "/" + account); });
  utf8.QueryPlayer("玩家", QueryInfoManager::e_queryOnline);
  auto online = RecordingClient::As<Cmd::Kestro::t_userOnline_Kestro>(game.command.sent.at(0));
  // The question leaves in UTF-8. The reply below reuses this message, so its names are in UTF-8
  // as well.
  EXPECT_EQ(AnsiToUtf8("玩家"), TextFromField(online.name, sizeof online.name));
  online.ret = 1;
  utf8.OnUserOnlineReply(MakeCmd(online));
  Cmd::Kestro::t_requestRole_Kestro role;
  CopyTextToField(role.gmName, sizeof role.gmName, AnsiToUtf8("gm01"), true);
  CopyTextToField(role.roleName, sizeof role.roleName, AnsiToUtf8("角色"), true);
  utf8.OnRequestRoleReply(MakeCmd(role));
  Cmd::Kestro::t_requestId_Kestro id;
  CopyTextToField(id.gmName, sizeof id.gmName, AnsiToUtf8("gm01"), true);
  CopyTextToField(id.roleName, sizeof id.roleName, AnsiToUtf8("角色"), true);
  CopyTextToField(id.account, sizeof id.account, AnsiToUtf8("帐号"), true);
  utf8.OnRequestIdReply(MakeCmd(id));
  // One entry for each of the three replies, all in the client's code page again.
  EXPECT_EQ((std::vector<std::string>{"玩家", "角色", "角色/帐号"}), seen);
}

TEST_F(QueryTest, PlayerHandlersAreWithdrawnOnlyByTheirOwner) {
  int first = 0, second = 0;
  // Only the addresses matter, as marks of who set a handler; the values are not used.
  int a = 0, b = 0;  // owners
  Cmd::Kestro::t_userOnline_Kestro answer;
  CopyTextToField(answer.gmName, sizeof answer.gmName, "gm01");
  answer.ret = 1;
  manager->SetUserOnlineHandler([&](bool, const std::string&, const std::string&) { ++first; }, &a);
  // Replaces the first handler and its owner, so from here on a has nothing left to withdraw.
  manager->SetUserOnlineHandler([&](bool, const std::string&, const std::string&) { ++second; }, &b);
  manager->WithdrawUserOnlineHandler(&a);  // no longer a's: kept
  manager->OnUserOnlineReply(MakeCmd(answer));
  EXPECT_EQ(0, first);
  EXPECT_EQ(1, second);
  manager->WithdrawUserOnlineHandler(&b);
  manager->OnUserOnlineReply(MakeCmd(answer));
  EXPECT_EQ(1, second);
  // A handler set without an owner is nobody's to withdraw.
  manager->SetUserOnlineHandler([&](bool, const std::string&, const std::string&) { ++first; }, &a);
  manager->SetUserOnlineHandler([&](bool, const std::string&, const std::string&) { ++second; });
  manager->WithdrawUserOnlineHandler(&a);
  // A null owner must not match a handler that was set without one, or any caller without an owner
  // could remove it.
  manager->WithdrawUserOnlineHandler(nullptr);
  manager->OnUserOnlineReply(MakeCmd(answer));
  EXPECT_EQ(2, second);

  int accounts = 0, roles = 0;
  manager->SetAccountIdHandler([&](const std::string&, const std::string&, DWORD) { ++accounts; }, &a);
  manager->SetRoleInfoHandler([&](bool, const std::string&, const std::string&) { ++roles; }, &a);
  // b does not own the account handler, so it stays and counts once below. a does own the role
  // handler, so the role reply reaches no one.
  manager->WithdrawAccountIdHandler(&b);
  manager->WithdrawRoleInfoHandler(&a);
  Cmd::Kestro::t_requestId_Kestro id;
  CopyTextToField(id.gmName, sizeof id.gmName, "gm01");
  Cmd::Kestro::t_requestRole_Kestro role;
  CopyTextToField(role.gmName, sizeof role.gmName, "gm01");
  manager->OnRequestIdReply(MakeCmd(id));
  manager->OnRequestRoleReply(MakeCmd(role));
  EXPECT_EQ(1, accounts);
  EXPECT_EQ(0, roles);
}

TEST_F(QueryTest, GuideLogRegistrations) {
  int asked = 0;
  ChatWithPlayerCondition chats;
  manager->QueryGuideLogTo(chats, [&](const CmdPtr&) { ++asked; return true; });
  Feed(Answer<stGuideLog>(PARA_REPLY_GUIDELOG_GM, {stGuideLog()}));
  EXPECT_EQ(1, asked);

  // Empty handler, then a guide query before the answers: both to the guide sheet.
  manager->QueryGuideLogTo(chats, nullptr);
  PlayerGuideCondition guide;
  // Takes over the reply registration from the query before, so the answers to come belong to the
  // guide sheet although both queries share one reply command.
  manager->QueryGuideLog(guide);
  stGuideLog row;
  row.chatFlag = 1;
  row.country = 9;
  CopyTextToField(row.gmName, sizeof row.gmName, "gm");
  CopyTextToField(row.userName, sizeof row.userName, "pl");
  // The two leading colons are not part of the message; the cell shows 你好 only.
  CopyTextToField(row.content, sizeof row.content, "::你好");
  Feed(Answer<stGuideLog>(PARA_REPLY_GUIDELOG_GM, {row}));
  // The same record again: it lands in row 3, so the registration outlasts the first answer and
  // the rows go on.
  Feed(Answer<stGuideLog>(PARA_REPLY_GUIDELOG_GM, {row}));
  exporter.Flush();
  EXPECT_EQ(1, asked);
  EXPECT_EQ("gm", sheets.Cell("玩家向导日志", 2, 1));
  EXPECT_EQ("<--", sheets.Cell("玩家向导日志", 2, 2));
  EXPECT_EQ("你好", sheets.Cell("玩家向导日志", 3, 4));
  EXPECT_EQ("", sheets.Cell("玩家向导日志", 2, 7));
  EXPECT_EQ(0u, sheets.RowCount("R聊日志"));
}

// A dialog withdraws a handler only while it is still the one it set: the
// online handler and the guide-log reply handler of the talk windows.
TEST_F(QueryTest, HandlersAreWithdrawnOnlyByTheirOwner) {
  int a = 0, b = 0;
  const int ownerA = 0, ownerB = 0;
  // Makes a handler that counts into the variable it is given. The reference refers to a or b
  // itself, so it stays valid after onlineOf returns.
  auto onlineOf = [](int& n) { return [&n](bool, const std::string&, const std::string&) { ++n; }; };
  Cmd::Kestro::t_userOnline_Kestro answer;
  CopyTextToField(answer.gmName, sizeof answer.gmName, "gm01");
  answer.ret = 1;
  manager->SetUserOnlineHandler(onlineOf(a), &ownerA);
  manager->SetUserOnlineHandler(onlineOf(b), &ownerB);
  EXPECT_FALSE(manager->WithdrawUserOnlineHandler(&ownerA)) << "replaced since";
  manager->OnUserOnlineReply(MakeCmd(answer));
  EXPECT_EQ(1, b);
  EXPECT_TRUE(manager->WithdrawUserOnlineHandler(&ownerB));
  // Withdrawing twice gives false the second time, because the first call already removed the
  // handler and its owner.
  EXPECT_FALSE(manager->WithdrawUserOnlineHandler(&ownerB));
  manager->OnUserOnlineReply(MakeCmd(answer));
  EXPECT_EQ(0, a);
  EXPECT_EQ(1, b);
  manager->SetUserOnlineHandler(onlineOf(a));  // set by someone who does not say
  EXPECT_FALSE(manager->WithdrawUserOnlineHandler(nullptr));
  EXPECT_FALSE(manager->WithdrawUserOnlineHandler(&ownerB));

  const int key = CGmNetClient::KeyOf(CMD_KESTRO_EX, PARA_REPLY_GUIDELOG_GM);
  ChatWithPlayerCondition chats;
  int replies = 0;
  auto count = [&](const CmdPtr&) { ++replies; return true; };
  manager->QueryGuideLogTo(chats, count, nullptr, &ownerA);
  manager->QueryGuideLogTo(chats, count, nullptr, &ownerB);
  EXPECT_FALSE(manager->WithdrawGuideLogHandler(&ownerA));
  EXPECT_TRUE(manager->WithdrawGuideLogHandler(&ownerB));
  // The handler leaves the connection itself and no sheet takes its place, so late answers are
  // dropped.
  EXPECT_FALSE(game->command.HasHandler(key));
  Feed(Answer<stGuideLog>(PARA_REPLY_GUIDELOG_GM, {stGuideLog()}));
  EXPECT_EQ(0, replies) << "a late answer finds no handler";
  // A form's query (no handler of its own) is nobody's to withdraw.
  manager->QueryGuideLogTo(chats, count, nullptr, &ownerB);
  PlayerGuideCondition guide;
  // Registers its own handling without an owner. ownerB's claim ends here, and its withdrawal must
  // leave the new registration alone.
  manager->QueryGuideLog(guide);
  EXPECT_FALSE(manager->WithdrawGuideLogHandler(&ownerB));
  EXPECT_TRUE(game->command.HasHandler(key));
}

TEST_F(QueryTest, RefusedFilterSendsNothing) {
  PunishCondition c;
  // The escape ends before the n, which is no hex digit, so the name contains the single control
  // byte 0x1E.
  c.m_playerName = std::string("bad\x1Ename");
  std::string error;
  manager->QueryPunishLog(c, &error);
  // The refusal is told through error, and the query is dropped before any message is sent.
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(game->command.Of(CMD_KESTRO_EX, PARA_QUERY_PUNISH_KESTRO).empty());
}

// The report log: a query of 270 bytes; answers fill the report sheet unless a
// window takes them.
TEST_F(QueryTest, ReportPunishmentAnswersFillTheReportSheetOrTheirWindow) {
  auto row = [](const char* informer, const char* user, BYTE punished, WORD op = 1, DWORD delay = 600) {
    stReportPunishObject r;
    CopyTextToField(r.informer, sizeof r.informer, informer);
    CopyTextToField(r.userName, sizeof r.userName, user);
    CopyTextToField(r.chatContent, sizeof r.chatContent, "广告");
    r.punished = punished;
    r.operation = op;
    r.delay = delay;
    return r;
  };
  ReportCondition c;
  c.m_startTime = 100;
  c.m_endTime = 200;
  c.m_playerName = "玩家";
  manager->QueryReportLog(c, nullptr);
  auto sent = game->command.Of(CMD_KESTRO_EX, PARA_QUERY_RPUNISH_KESTRO);
  ASSERT_EQ(1u, sent.size());
  ASSERT_EQ(270u, sent[0].size());
  auto query = RecordingClient::As<t_ReportPunish_Query_Kestro>(sent[0]);
  EXPECT_EQ(100u, query.startTime);
  EXPECT_EQ(200u, query.endTime);
  // The length is bounded with strnlen because a full field need not end with a zero byte.
  EXPECT_NE(std::string::npos, std::string(query.condition, strnlen(query.condition, sizeof query.condition)).find("玩家"));

  Feed(Answer<stReportPunishObject>(PARA_REPLY_RPUNISH_KESTRO, {row("甲", "乙", 0), row("丙", "丁", 1)}));
  exporter.Flush();
  EXPECT_EQ("举报者", sheets.Cell("举报日志", 1, 2));
  EXPECT_EQ("甲", sheets.Cell("举报日志", 2, 2));
  EXPECT_EQ("乙", sheets.Cell("举报日志", 2, 3));
  EXPECT_EQ("广告", sheets.Cell("举报日志", 2, 4));
  EXPECT_EQ("未处理", sheets.Cell("举报日志", 2, 6));
  EXPECT_EQ("丁", sheets.Cell("举报日志", 3, 3));
  // Only checks that a punished record gets some other text; which text it is stays open here.
  EXPECT_NE("未处理", sheets.Cell("举报日志", 3, 6));
  EXPECT_FALSE(sheets.Cell("举报日志", 3, 6).empty());
  EXPECT_EQ(4, manager->GetNextRow("举报日志"));

  // A window's query: its handler gets the answer, the sheet stays as it was.
  std::vector<std::size_t> seen;
  manager->QueryReportLog(c, [&](const CmdPtr& cmd) {
    seen.push_back(cmd.size());
    return true;
  });
  Feed(Answer<stReportPunishObject>(PARA_REPLY_RPUNISH_KESTRO, {row("戊", "己", 0)}));
  exporter.Flush();
  // The window gets the whole command, head included: 10 bytes and one record.
  EXPECT_EQ(std::vector<std::size_t>{10 + sizeof(stReportPunishObject)}, seen);
  // Still the titles and two records. A window's query neither clears the sheet nor adds to it.
  EXPECT_EQ(3u, sheets.RowCount("举报日志"));
}

TEST_F(QueryTest, AReportLogHandlerIsWithdrawnOnlyByTheOwnerThatGaveIt) {
  int owner = 0, other = 0;
  int calls = 0;
  ReportCondition c;
  // The comparison is true after each increment, so the handler counts the call and reports the
  // answer as taken.
  manager->QueryReportLog(c, [&](const CmdPtr&) { return ++calls > 0; }, nullptr, &owner);
  manager->WithdrawReportLogHandler(&other);
  Feed(Answer<stReportPunishObject>(PARA_REPLY_RPUNISH_KESTRO, {}));
  EXPECT_EQ(1, calls) << "another owner withdraws nothing";
  manager->WithdrawReportLogHandler(&owner);
  Feed(Answer<stReportPunishObject>(PARA_REPLY_RPUNISH_KESTRO, {}));
  EXPECT_EQ(1, calls) << "withdrawn: the answer goes to the sheet";

  ReportBlogCondition blog;
  manager->QueryBlogReportLog(blog, [&](const CmdPtr&) { return ++calls > 0; }, nullptr, &owner);
  // Withdraws nothing here: the two logs keep separate handlers, even when one owner set both.
  manager->WithdrawReportLogHandler(&owner);  // the other log's
  manager->WithdrawBlogReportLogHandler(&other);
  // Only command and parameter are set, so the record count in the head is 0. The window's handler
  // is called for such an answer too.
  std::string bytes(10, '\0');
  bytes[0] = static_cast<char>(CMD_KESTRO_EX);
  bytes[1] = static_cast<char>(PARA_REPLY_QUERY_SPACE_PUNISH_KESTRO);
  Feed(CmdPtr::Copy(bytes.data(), bytes.size()));
  EXPECT_EQ(2, calls);
  manager->WithdrawBlogReportLogHandler(&owner);
  Feed(CmdPtr::Copy(bytes.data(), bytes.size()));
  EXPECT_EQ(2, calls);
}

}  // namespace
