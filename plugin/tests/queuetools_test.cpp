// The queue tools driven as a GM would: the pre-processing panel, the
// duration and total-limit dialogs, the control settings and the workload
// statistics, with a recording sender; modal dialogs are answered from a
// timer of this thread, message boxes through the message-box seam.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "ChatLogDlg.h"
#include "ControlSettingDlg.h"
#include "NameTables.h"
#include "NetDispatch.h"
#include "PluginState.h"
#include "PluginTestSupport.h"
#include "PrecedeDlg.h"
#include "PrecedeOvertimeSetDlg.h"
#include "QuorvelApp.h"
#include "QuorvelDlg.h"
#include "SetMaxCountDlg.h"
#include "User.h"
#include "dialogharness.h"
#include "resource.h"

using namespace quorveltest;
using kestro::testing::Click;
using kestro::testing::Command;
using kestro::testing::FindDialog;
using kestro::testing::IsChecked;
using kestro::testing::ListCell;
using kestro::testing::ListRowCount;
using kestro::testing::SelectCombo;
using kestro::testing::SetCheck;
using kestro::testing::SetText;

// ---- freed-object watch ----
// Deletions of watched objects are counted and noted as inside or outside an
// open message box; their memory is filled with a pattern and kept, so any
// write after the free shows as a changed byte. Other blocks are plain.
namespace {

// One block under watch. The address is the key that ReleaseBlock compares, so it must be the very
// pointer that operator delete will get, and size must not go past the block because that many
// bytes are overwritten at the free.
struct WatchedObject {
  const void* at;
  std::size_t size;
  // Counts deletions instead of passing them to the heap, so a double delete shows as 2 here
  // rather than as heap damage.
  int frees;
  bool freedInBox;
};
// No allocation under the lock: operator delete takes it too.
std::mutex g_watchLock;
// A plain array, because a growing container would release its old buffer while the lock is held,
// and operator delete would then wait for that same lock for ever.
WatchedObject g_watched[8];  // guarded by g_watchLock
std::size_t g_watchCount = 0;  // guarded by g_watchLock
// Atomic because operator delete reads it on whatever thread frees a watched block.
std::atomic<bool> g_boxOpen{false};
const unsigned char kFreedByte = 0xDB;

// Puts a live block under watch. It has to be called before the block can be freed; once the eight
// slots are taken, a further call does nothing, so TakeWatched must empty the table between
// rounds.
void Watch(const void* at, std::size_t size) {
  std::lock_guard<std::mutex> guard(g_watchLock);
  if (g_watchCount < sizeof(g_watched) / sizeof(g_watched[0])) g_watched[g_watchCount++] = WatchedObject{at, size, 0, false};
}

// False when a watched block is no longer all pattern after its free.
bool UntouchedAfterFree(const WatchedObject& w) {
  // Meaningful only after a free and before the memory goes back to the heap: a live object fails
  // this check, and a stray write of the pattern byte itself cannot be noticed.
  const unsigned char* p = static_cast<const unsigned char*>(w.at);
  return std::all_of(p, p + w.size, [](unsigned char c) { return c == kFreedByte; });
}

// Hands over the records and ends the watch. Blocks with frees above 0 were kept by ReleaseBlock,
// so from here on the caller owns their memory and must give it back with std::free. A block not
// yet freed becomes an ordinary one, and its later delete really releases it.
std::vector<WatchedObject> TakeWatched() {
  std::vector<WatchedObject> out;
  // Room is reserved before the lock is taken; growing inside it would delete the old buffer and
  // so enter ReleaseBlock, which locks the same non-recursive mutex.
  out.reserve(sizeof(g_watched) / sizeof(g_watched[0]));
  std::lock_guard<std::mutex> guard(g_watchLock);
  for (std::size_t i = 0; i < g_watchCount; ++i) out.push_back(g_watched[i]);  // reserved: no allocation
  g_watchCount = 0;
  return out;
}

}  // namespace

// Replaces the global operator new, so that memory comes from malloc and ReleaseBlock may end it
// with free; the two must stay a pair. The default array forms go through these functions too. A
// request for 0 bytes takes 1, since malloc(0) may return null and would be mistaken for failure.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

namespace {

// The common end of both delete operators. A watched block is counted, filled and kept; one that
// is not in the table goes to free. Deleting null does nothing, as the language asks.
void ReleaseBlock(void* p) {
  if (p == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(g_watchLock);
    for (std::size_t i = 0; i < g_watchCount; ++i) {
      WatchedObject& w = g_watched[i];
      if (w.at != p) continue;
      ++w.frees;
      // Sticky: one deletion during an open box is enough, and a later one outside it does not
      // clear the mark.
      w.freedInBox = w.freedInBox || g_boxOpen;
      // Runs after the destructors, so the pattern covers what they left behind and any byte that
      // differs later was written after the free.
      std::memset(p, kFreedByte, w.size);
      // Keeping the block also keeps its address from being given to a new object, whose ordinary
      // writes and deletion would otherwise look like those of the watched one.
      return;  // kept until the watch ends
    }
  }
  // Reached with the lock released again, so the heap call does not hold up other threads'
  // deletions.
  std::free(p);
}

}  // namespace

void operator delete(void* p) noexcept { ReleaseBlock(p); }
// The sized form is replaced as well, since a compiler may call it where the size is known;
// without it such deletions could slip past the watch.
void operator delete(void* p, std::size_t) noexcept { ReleaseBlock(p); }

namespace {

const char kGm[] = "客服小李";

// ---- modal dialogs: a step runs once a dialog with its caption shows ----
struct ModalStep {
  std::string caption;
  std::function<void(HWND)> act;
};
// Only the front step is looked for, so steps must be queued in the order in which their dialogs
// will appear. A step whose dialog never comes blocks those behind it.
std::deque<ModalStep> g_steps;
// 0 until the first WhenShown; after that the same timer serves all later tests.
UINT_PTR g_stepTimer = 0;

// Timer callback. A modal dialog runs its own message loop, which still dispatches this thread's
// timers, and that lets the step act while the call that opened the dialog has not returned. If
// the dialog is not up yet, the step stays queued for the next tick.
void CALLBACK RunStep(HWND, UINT, UINT_PTR, DWORD) {
  if (g_steps.empty()) return;
  HWND dlg = FindDialog(g_steps.front().caption);
  if (dlg == nullptr) return;
  // Copied and removed before it runs: the action may itself run a message loop, for example
  // through a box, and a tick in there must not find the same step again.
  const ModalStep step = g_steps.front();
  g_steps.pop_front();
  step.act(dlg);
}

// Queues a step. Call it before the action that opens the dialog, because that action does not
// return until the dialog is closed.
void WhenShown(const std::string& caption, std::function<void(HWND)> act) {
  g_steps.push_back(ModalStep{caption, std::move(act)});
  if (g_stepTimer == 0) g_stepTimer = ::SetTimer(nullptr, 0, 30, RunStep);
}

// ---- commands as bytes ----
const std::size_t kHead = 6;  // cmd, para, ordernum

// One waiting question as a test states it; QuestionList turns it into a 337-byte record.
struct Question {
  DWORD zone, queueId, accid;
  std::string role, country;
  BYTE type;
  std::string message;
  DWORD askTime;
};

// Builds the 132/9 answer without the frame, since it goes straight to FillQuestions or
// DispatchNetCommand; the builders below that stand for sent commands add the frame. Two questions
// give 39 + 2 * 337 = 713 bytes. The count is a single byte, so a list here must stay below 256
// questions.
Bytes QuestionList(const std::string& gm, const std::vector<Question>& qs) {
  Bytes b = Command(132, 9, 39 + 337 * qs.size());
  PutText(b, kHead, 32, gm);
  b[38] = static_cast<unsigned char>(qs.size());
  std::size_t at = 39;
  for (const Question& q : qs) {
    PutU32(b, at, q.zone);
    PutU32(b, at + 4, q.queueId);
    PutU32(b, at + 8, q.accid);
    PutText(b, at + 12, 32, q.role);
    PutText(b, at + 44, 32, q.country);
    b[at + 76] = q.type;
    PutText(b, at + 77, 256, q.message);
    PutU32(b, at + 333, q.askTime);
    at += 337;
  }
  return b;
}

// The framed 132/7 message expected for a player: zone at 6, role at 10, GM at 42 and text at 74,
// which with its 256 bytes ends at 330. The GM is fixed to kGm, the user that SetUp logs in.
Bytes PlayerMessage(DWORD zone, const std::string& role, const std::string& content) {
  Bytes b = Command(132, 7, 330);
  PutU32(b, kHead, zone);
  PutText(b, 10, 32, role);
  PutText(b, 42, 32, kGm);
  PutText(b, 74, 256, content);
  return Frame(b);
}

// The framed 132/4 that takes a question out of the queue. The tests expect type 1 after a batch
// reply and type 2 after a batch delete.
Bytes DeleteQueue(DWORD id, BYTE type) {
  Bytes b = Command(132, 4, 43);
  PutText(b, kHead, 32, kGm);
  PutU32(b, 38, id);
  b[42] = type;
  return Frame(b);
}

// The framed 132/11 that pre-processing sends for a question. It is as long as 132/4, but no type
// is set in its last byte.
Bytes ClearQueue(DWORD id) {
  Bytes b = Command(132, 11, 43);
  PutText(b, kHead, 32, kGm);
  PutU32(b, 38, id);
  return Frame(b);
}

// The framed 133/1 to the queue: sub-command at 6, GM at 7, data length at 39 and the data from
// 43. With empty data the command is the bare 43 bytes and the length is 0.
Bytes KestroToQueue(BYTE sub, const Bytes& data) {
  Bytes b = Command(133, 1, 43 + data.size());
  b[kHead] = sub;
  PutText(b, 7, 32, kGm);
  PutU32(b, 39, static_cast<std::uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), b.begin() + 43);
  return Frame(b);
}

// Common ground of the tool tests: a fresh plug-in state, a sender that records frames instead of
// sending them, scripted message boxes, and a work folder of its own where config.ini, the work
// log and the export land through relative paths.
class QueueTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(theApp.EnsureStarted());
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Started early, because a modal dialog that no step answers would keep its message loop
    // running and the test would never end by itself.
    m_watchdog = std::make_unique<kestro::testing::Watchdog>(30000, std::string(info->name()));
    char tmp[MAX_PATH];
    ASSERT_GT(::GetTempPathA(MAX_PATH, tmp), 0u);
    // The process id in the name keeps test programs that run at the same time out of each other's
    // files. Tests of one process share the folder, hence the removal of a config.ini left by an
    // earlier test.
    m_dir = std::string(tmp) + "quorvel_queue_" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(m_dir.c_str(), nullptr);
    ::GetCurrentDirectoryA(MAX_PATH, m_old);
    ASSERT_TRUE(::SetCurrentDirectoryA(m_dir.c_str()));
    ::DeleteFileA("config.ini");
    // Comes before the user, the GM name, the sender and the threshold are set, so that it cannot
    // undo them.
    ResetPluginState();
    GetCurrentUser() = CUser();
    GetCurrentUser().m_name = kGm;
    SetGmName(kGm);
    SetNetSender(&m_sender);
    SetOvertimeThreshold(10);
  }
  // Pending messages run first, while sender and box script are still in place. Then unused steps
  // and boxes are reported, the log is closed, the state is reset and the old working folder comes
  // back.
  void TearDown() override {
    Pump();
    EXPECT_TRUE(g_steps.empty()) << "a modal dialog never showed";
    // A leftover step would otherwise sit at the front of the queue and block the steps of the
    // next test.
    g_steps.clear();
    boxes.VerifyAndClear();
    ClosePrecedeWorkLog();
    ResetPluginState();
    ::SetCurrentDirectoryA(m_old);
  }

  void WriteConfig(const std::string& text) {
    // Binary mode, so that the \r\n in the texts is written as it stands and not widened to
    // \r\r\n.
    FILE* f = std::fopen("config.ini", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  RecordingSender m_sender;
  kestro::testing::MessageBoxScript boxes;
  std::unique_ptr<kestro::testing::Watchdog> m_watchdog;
  std::string m_dir;
  char m_old[MAX_PATH] = {0};
};

// A pre-processing panel on the display, deleted with the test.
class Precede : public QueueTools {
 protected:
  void SetUp() override {
    QueueTools::SetUp();
    GetServerMap()[5] = "电信一区";
    // The parenthesis in this name is deliberate: the row shows "双线(北)(6)", and ZoneOfServerText
    // reads zone 0 from it. Frames to the player of zone 6 are therefore expected with zone 0.
    GetServerMap()[6] = "双线(北)";
    m_dlg = std::make_unique<CPrecedeDlg>();
    ASSERT_TRUE(m_dlg->Create(IDD_PRECEDE, ::GetDesktopWindow()));
    m_dlg->ShowWindow(SW_SHOW);
    // Forgets whatever was sent while the panel came up, so the tests count frames from zero.
    m_sender.Clear();
  }
  // The window and its object go before the base class resets the plug-in state that the panel
  // uses. A test may already have destroyed the window, hence the handle check.
  void TearDown() override {
    if (m_dlg && m_dlg->GetSafeHwnd()) m_dlg->DestroyWindow();
    m_dlg.reset();
    QueueTools::TearDown();
  }
  HWND Dlg() const { return m_dlg->GetSafeHwnd(); }
  // Hands the bytes straight to the panel, bypassing the dispatcher. The buffer lives only until
  // this function returns.
  void Fill(const std::vector<Question>& qs) {
    const Bytes b = QuestionList(kGm, qs);
    m_dlg->FillQuestions(reinterpret_cast<const Cmd::Queue::t_Gm_Return100Ex*>(b.data()));
  }
  // Three rows chosen for their differences: zone 5 has a plain name, zone 6 a name with a
  // parenthesis and zone 99 none; type 9 has no text of its own. They have waited 5, 20 and 1
  // seconds.
  std::vector<Question> Three() {
    const DWORD now = static_cast<DWORD>(std::time(nullptr));
    return {{5, 301, 701, "张三", "魏国", 1, "充值没到账", now - 5},
            {6, 302, 702, "李四", "蜀国", 3, "人物卡住了", now - 20},
            {99, 303, 703, "王五", "吴国", 9, "其他问题", now - 1}};
  }
  void CheckRow(int row) {
    // State image 2 is the ticked box of a list with check boxes. This does not select the row, so
    // a test can tell checked rows from selected ones.
    ListView_SetItemState(::GetDlgItem(Dlg(), IDC_PRE_WAIT_LIST), row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  }
  std::unique_ptr<CPrecedeDlg> m_dlg;
};

TEST_F(Precede, FillsRowsWithTheirTextsAsksTheTypeOfEachPlayerAndMarksAVip) {
  Fill(Three());
  HWND d = Dlg();
  ASSERT_EQ(ListRowCount(d, IDC_PRE_WAIT_LIST), 3);
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 0, 0), "301");
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 0, 3), "张三");
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 0, 5), "电信一区(5)");
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 0, 6), "充值问题");
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 2, 5), "无法显示服务器名(99)");
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 2, 6), "类型：9");
  // Only the length is compared (20 characters, with two blanks in the middle), because the time
  // itself depends on the clock.
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 0, 1).size(), std::string("2026-01-01  00:00:00").size());
  const int waited = std::atoi(ListCell(d, IDC_PRE_WAIT_LIST, 1, 2).c_str());
  // Asked 20 seconds ago; up to two more may pass between building the list and reading the cell.
  EXPECT_GE(waited, 20);
  EXPECT_LE(waited, 22);
  const auto frames = m_sender.Frames();
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Filling the list asks the type of each player with a 132/21 that carries the account id (701
    // to 703), not the queue id.
    Bytes ask = Command(132, 21, 44);
    PutText(ask, kHead, 32, kGm);
    PutU32(ask, 38, static_cast<std::uint32_t>(701 + i));
    EXPECT_EQ(frames[i], Frame(ask)) << i;
  }
  m_dlg->MarkVip(702);
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 1, 7), "VIP★");
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 0, 7), "");
  const CPrecedeDlg::RowRecord* rec = m_dlg->RecordOf(CPrecedeDlg::kWaitingList, 1);
  ASSERT_NE(rec, nullptr);
  // The record keeps the account id in column 7 while the cell shows nothing or the VIP mark;
  // MarkVip finds its row by that id.
  EXPECT_EQ((*rec)[7], "702");
}

TEST_F(Precede, TwoRefreshesShowEachQuestionTwiceAndOneRemovalTakesBoth) {
  m_dlg->OnRefresh();
  Bytes refresh = Command(132, 8, 39);
  // The name starts at 7 here, one byte after the usual head, which makes 7 + 32 = 39 bytes.
  PutText(refresh, 7, 32, kGm);
  EXPECT_EQ(m_sender.Frames().at(0), Frame(refresh));
  Fill(Three());
  // A second answer is appended, not merged: 3 + 3 = 6 rows, and removing 302 must go on after the
  // first hit to leave 4.
  Fill(Three());
  HWND d = Dlg();
  ASSERT_EQ(ListRowCount(d, IDC_PRE_WAIT_LIST), 6);
  m_dlg->RemoveQuestion(302, CPrecedeDlg::kWaitingList);
  ASSERT_EQ(ListRowCount(d, IDC_PRE_WAIT_LIST), 4);
  for (int row = 0; row < 4; ++row) EXPECT_NE(ListCell(d, IDC_PRE_WAIT_LIST, row, 0), "302");
}

TEST_F(Precede, PretreatWithNothingChosenTakesEveryRowInOrderAndLogsIt) {
  // The slash and the colon cannot stand in a Windows file name; both become "_" in the path
  // checked next.
  ASSERT_TRUE(OpenPrecedeWorkLog("客服/小李:1"));
  EXPECT_EQ(PrecedeWorkLogPath().find("worklog\\客服_小李_1@"), 0u);
  Fill(Three());
  m_sender.Clear();
  HWND d = Dlg();
  ASSERT_TRUE(Click(d, IDC_PRE_PRETREAT));
  EXPECT_EQ(m_sender.Frames(), (std::vector<Bytes>{ClearQueue(301), ClearQueue(302), ClearQueue(303)}));
  EXPECT_EQ(ListRowCount(d, IDC_PRE_WAIT_LIST), 0);
  ASSERT_EQ(ListRowCount(d, IDC_PRE_DONE_LIST), 3);
  // Sent in list order 301, 302, 303, but each handled row is put at the top, so the last one
  // taken comes first.
  EXPECT_EQ(ListCell(d, IDC_PRE_DONE_LIST, 0, 0), "303");
  EXPECT_EQ(ListCell(d, IDC_PRE_DONE_LIST, 2, 0), "301");
  EXPECT_EQ(ListCell(d, IDC_PRE_DONE_LIST, 2, 3), "张三");
  // Read while the log is still open, so the lines must have reached the file by now and not wait
  // in a buffer until it is closed.
  const std::string log = ReadFile(PrecedeWorkLogPath());
  EXPECT_NE(log.find("  预处理    张三:充值没到账\r\n"), std::string::npos) << log;
  m_dlg->RemoveQuestion(302, CPrecedeDlg::kHandledList);
  EXPECT_EQ(ListRowCount(d, IDC_PRE_DONE_LIST), 2);
}

TEST_F(Precede, BatchReplyAnswersTheCheckedRowsOnlyAndRefusesThePlaceholder) {
  Fill(Three());
  HWND d = Dlg();
  // The reply box still holds the placeholder, so the click must end in this box and send nothing.
  boxes.Expect("请选择回复内容!...", IDOK);
  m_sender.Clear();
  ASSERT_TRUE(Click(d, IDC_PRE_BATCH_REPLY));
  EXPECT_TRUE(m_sender.Frames().empty());

  // The %s%n must arrive letter for letter; it would change or crash if the reply were ever used
  // as a format string.
  SetText(d, IDC_PRE_REPLY_TEXT, "已补发,请查收 %s%n");
  CheckRow(1);  // checked, none selected: this row only
  // Read before the click, because the answered row disappears and its time is needed for the
  // expected text.
  const std::string asked = ListCell(d, IDC_PRE_WAIT_LIST, 1, 1);
  ASSERT_TRUE(Click(d, IDC_PRE_BATCH_REPLY));
  // One answered row makes three frames in this order: the player's own question quoted with its
  // time, the reply, then the removal with type 1.
  EXPECT_EQ(m_sender.Frames(),
            (std::vector<Bytes>{PlayerMessage(0, "李四", "您在" + asked + "提出的问题:人物卡住了"),
                                PlayerMessage(0, "李四", "已补发,请查收 %s%n"), DeleteQueue(302, 1)}))
      << "a server name holding ( gives zone 0";
  ASSERT_EQ(ListRowCount(d, IDC_PRE_WAIT_LIST), 2);
  EXPECT_EQ(kestro::testing::GetText(d, IDC_PRE_REPLY_TEXT), "已补发,请查收 %s%n");

  m_sender.Clear();
  // This time the row is selected but not checked; a selection alone also chooses it. Row 0 is
  // still question 301, as 302 was the one removed.
  kestro::testing::SelectListRow(d, IDC_PRE_WAIT_LIST, 0);
  const std::string asked0 = ListCell(d, IDC_PRE_WAIT_LIST, 0, 1);
  ASSERT_TRUE(Click(d, IDC_PRE_BATCH_REPLY));
  EXPECT_EQ(m_sender.Frames(),
            (std::vector<Bytes>{PlayerMessage(5, "张三", "您在" + asked0 + "提出的问题:充值没到账"),
                                PlayerMessage(5, "张三", "已补发,请查收 %s%n"), DeleteQueue(301, 1)}));
  EXPECT_EQ(ListRowCount(d, IDC_PRE_WAIT_LIST), 1);
}

TEST_F(Precede, BatchDeleteAsksFirstAndSendsTheNoticeToEveryRowWhenNoneIsChosen) {
  Fill(Three());
  HWND d = Dlg();
  m_sender.Clear();
  // Cancel first: no frame may leave. The same click answered with OK then does the work.
  boxes.Expect("确定删除上面被选择的单子", IDCANCEL);
  ASSERT_TRUE(Click(d, IDC_PRE_BATCH_DELETE));
  EXPECT_TRUE(m_sender.Frames().empty());
  // The message field has 256 bytes, so at most 255 characters leave room for the closing zero.
  EXPECT_LT(std::strlen(kBatchDeleteNotice), 256u);
  boxes.Expect("确定删除上面被选择的单子", IDOK);
  ASSERT_TRUE(Click(d, IDC_PRE_BATCH_DELETE));
  // With no row checked or selected, all three are taken. Each gets its notice before its removal,
  // and zone 99 is read from the text even though that server has no name.
  EXPECT_EQ(m_sender.Frames(),
            (std::vector<Bytes>{PlayerMessage(5, "张三", kBatchDeleteNotice), DeleteQueue(301, 2),
                                PlayerMessage(0, "李四", kBatchDeleteNotice), DeleteQueue(302, 2),
                                PlayerMessage(99, "王五", kBatchDeleteNotice), DeleteQueue(303, 2)}));
  EXPECT_EQ(ListRowCount(d, IDC_PRE_WAIT_LIST), 0);
}

TEST_F(Precede, ARowTurnsRedAtExactlyTheThreshold) {
  const DWORD now = static_cast<DWORD>(std::time(nullptr));
  SetOvertimeThreshold(100);
  Fill({{5, 301, 701, "张三", "魏国", 1, "问题", now - 98}});
  HWND d = Dlg();
  // Sends the paint notification of row 0 by hand and returns the text colour the panel leaves in
  // it. RGB(1, 2, 3) is a marker: getting it back means the panel did not recolour the row.
  const auto colour = [&] {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = ::GetDlgItem(d, IDC_PRE_WAIT_LIST);
    draw.nmcd.hdr.idFrom = IDC_PRE_WAIT_LIST;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = 0;
    draw.clrText = RGB(1, 2, 3);
    ::SendMessage(d, WM_NOTIFY, IDC_PRE_WAIT_LIST, reinterpret_cast<LPARAM>(&draw));
    return draw.clrText;
  };
  // Sets the cell to a known 98, since a second may have passed since filling. Each tick of timer
  // 1 adds one to the cell: 99 stays below the threshold of 100, and 100 reaches it.
  ListView_SetItemText(::GetDlgItem(d, IDC_PRE_WAIT_LIST), 0, 2, const_cast<char*>("98"));
  kestro::testing::FireTimer(d, 1);
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 0, 2), "99");
  EXPECT_EQ(colour(), RGB(1, 2, 3));
  kestro::testing::FireTimer(d, 1);
  EXPECT_EQ(ListCell(d, IDC_PRE_WAIT_LIST, 0, 2), "100");
  EXPECT_EQ(colour(), RGB(255, 0, 0));
  // The threshold is looked up at paint time, so raising it takes the red away without a tick or a
  // refill.
  SetOvertimeThreshold(200);
  EXPECT_EQ(colour(), RGB(1, 2, 3));
}

TEST_F(Precede, CancelledDurationUnchecksAutoRefreshAndAValueTooSmallIsRefused) {
  HWND d = Dlg();
  // Ticking the box opens the duration dialog at once, so the step has to be waiting before
  // SetCheck is called.
  WhenShown("设置自动刷新时间", [](HWND dlg) { Click(dlg, IDCANCEL); });
  SetCheck(d, IDC_PRE_AUTO_REFRESH, true);
  EXPECT_FALSE(IsChecked(d, IDC_PRE_AUTO_REFRESH));

  boxes.Expect("时长设置太短", IDOK);
  WhenShown("设置自动预处理时间", [](HWND dlg) {
    EXPECT_EQ(kestro::testing::GetText(dlg, IDC_DURATION_VALUE), "60");
    // Too short: the box appears and the dialog stays open, which is why the same step can go on
    // with 5 and confirm again.
    SetText(dlg, IDC_DURATION_VALUE, "0");
    Click(dlg, IDOK);
    SetText(dlg, IDC_DURATION_VALUE, "5");
    Click(dlg, IDOK);
  });
  SetCheck(d, IDC_PRE_AUTO_PRETREAT, true);
  EXPECT_TRUE(IsChecked(d, IDC_PRE_AUTO_PRETREAT));
  EXPECT_EQ(m_dlg->PretreatPeriod(), 5);

  boxes.Expect("超时设置成功!", IDOK);
  WhenShown("修改预处理的超时显示", [](HWND dlg) {
    SetText(dlg, IDC_DURATION_VALUE, "42");
    Click(dlg, IDOK);
  });
  ASSERT_TRUE(Click(d, IDC_PRE_OVERTIME));
  EXPECT_EQ(GetOvertimeThreshold(), 42);
}

TEST_F(Precede, QuickRepliesComeFromTheConfigAndReplaceThePlaceholder) {
  // The panel made in SetUp came up without a config.ini. The quick replies are loaded when a
  // panel is created, so it takes a new one to see the file written here.
  m_dlg->DestroyWindow();
  WriteConfig("[TEXT_COUNT]\r\nnumber=2\r\n[TEXT_1]\r\ncontext=您好\r\n[TEXT_2]\r\ncontext=请稍等\r\n");
  m_dlg = std::make_unique<CPrecedeDlg>();
  ASSERT_TRUE(m_dlg->Create(IDD_PRECEDE, ::GetDesktopWindow()));
  HWND d = Dlg();
  EXPECT_TRUE(m_dlg->IsPlaceholderShown());
  EXPECT_EQ(kestro::testing::GetText(d, IDC_PRE_REPLY_TEXT), kReplyPlaceholder);
  EXPECT_EQ(kestro::testing::ComboItems(d, IDC_PRE_QUICK_REPLY), (std::vector<std::string>{"您好", "请稍等"}));
  // Entries count from 0, so 1 is the second reply, and choosing it ends the placeholder state.
  SelectCombo(d, IDC_PRE_QUICK_REPLY, 1);
  EXPECT_FALSE(m_dlg->IsPlaceholderShown());
  EXPECT_EQ(kestro::testing::GetText(d, IDC_PRE_REPLY_TEXT), "请稍等");
}

// Header sorts compare the row records: the waiting seconds of filling time
// (not the ticking cells), the account ids in column 7 (not the empty or
// "VIP★" cells), as text; the direction is kept when the column changes.
TEST_F(Precede, HeaderSortsUseTheRecordsAndKeepTheDirectionAcrossColumns) {
  const DWORD now = static_cast<DWORD>(std::time(nullptr));
  Fill({{5, 401, 900, "甲", "魏国", 1, "一", now - 5},
        {5, 402, 75, "乙", "魏国", 1, "二", now - 20},
        {5, 403, 8000, "丙", "魏国", 1, "三", now - 1}});
  HWND d = Dlg();
  HWND list = ::GetDlgItem(d, IDC_PRE_WAIT_LIST);
  // The cells move on; the records keep 5, 20 and 1 seconds.
  for (int row = 0; row < 3; ++row) {
    const std::string cell = "9" + std::to_string(row);
    ListView_SetItemText(list, row, 2, const_cast<char*>(cell.c_str()));
  }
  // Gives one cell of column 7 a text. Sorting by cells would now set this row apart from the
  // empty ones, while sorting by records is not affected.
  m_dlg->MarkVip(8000);
  // Sends the header click as the list would; iItem is -1 because a header click belongs to no
  // row.
  const auto click = [&](int column) {
    NMLISTVIEW n{};
    n.hdr.hwndFrom = list;
    n.hdr.idFrom = IDC_PRE_WAIT_LIST;
    n.hdr.code = LVN_COLUMNCLICK;
    n.iItem = -1;
    n.iSubItem = column;
    ::SendMessage(d, WM_NOTIFY, IDC_PRE_WAIT_LIST, reinterpret_cast<LPARAM>(&n));
  };
  const auto ids = [&] {
    std::vector<std::string> v;
    for (int row = 0; row < ListRowCount(d, IDC_PRE_WAIT_LIST); ++row) v.push_back(ListCell(d, IDC_PRE_WAIT_LIST, row, 0));
    return v;
  };
  const auto reversed = [](std::vector<std::string> v) {
    std::reverse(v.begin(), v.end());
    return v;
  };
  // Ascending as text: accounts "75" < "8000" < "900"; seconds "1" < "20" < "5".
  const std::vector<std::string> byAccount = {"402", "403", "401"}, bySeconds = {"403", "402", "401"};

  click(7);
  // The direction of the first click is not prescribed: it is read off the result, and the later
  // checks are made relative to it. The check below still fails if the order is neither the
  // ascending nor the descending one.
  const bool ascending = ids() == byAccount;
  EXPECT_EQ(ids(), ascending ? byAccount : reversed(byAccount)) << "column 7 sorts by the account ids";
  click(2);
  EXPECT_EQ(ids(), ascending ? bySeconds : reversed(bySeconds)) << "another column keeps the direction";
  click(2);
  EXPECT_EQ(ids(), ascending ? reversed(bySeconds) : bySeconds) << "the same column again reverses";
  click(7);
  EXPECT_EQ(ids(), ascending ? reversed(byAccount) : byAccount) << "back to column 7 keeps the new direction";
}

TEST(PrecedeZone, ServerTextsGiveTheirZone) {
  EXPECT_EQ(ZoneOfServerText("电信一区(5)"), 5);
  // The number is read after the first parenthesis, which here is followed by a name, so the
  // result is 0, the same as for a text with no zone.
  EXPECT_EQ(ZoneOfServerText("双线(北)(6)"), 0);
  EXPECT_EQ(ZoneOfServerText("无法显示服务器名(99)"), 99);
  EXPECT_EQ(ZoneOfServerText("none"), 0);
  EXPECT_EQ(FileNameSafe("a\\b/c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
}

// ---- total order limit ----

TEST_F(QueueTools, TheThirdTipFromThePanelSendsTotalThenTipAndSaysSo) {
  // The dialog opened from the panel starts with the stored limit, so the state is fixed before it
  // is shown.
  SetTotalOrderLimit(0);
  WhenShown("总单量设置", [](HWND dlg) {
    EXPECT_EQ(kestro::testing::GetText(dlg, IDC_MC_TOTAL), "0");
    EXPECT_EQ(kestro::testing::ComboItems(dlg, IDC_MC_TIP).size(), 5u);
    SetText(dlg, IDC_MC_TOTAL, "350");
    SelectCombo(dlg, IDC_MC_TIP, 3);
    Click(dlg, IDOK);
  });
  boxes.Expect("Set tip as 3", IDOK);
  boxes.Expect("控制总单量成功!", IDOK);
  SetLimitFromPanel(nullptr);
  // 350 is 0x15E, sent as four bytes with the lowest first: 5E 01 00 00. The tip follows in a
  // second command as one byte.
  EXPECT_EQ(m_sender.Frames(), (std::vector<Bytes>{KestroToQueue(21, {0x5E, 0x01, 0, 0}), KestroToQueue(23, {3})}));
}

TEST_F(QueueTools, ZeroSendsNothingAndAnEmptyTotalIsRefused) {
  SetTotalOrderLimit(120);
  WhenShown("总单量设置", [](HWND dlg) {
    EXPECT_EQ(kestro::testing::GetText(dlg, IDC_MC_TOTAL), "120");
    SetText(dlg, IDC_MC_TOTAL, "");
    Click(dlg, IDOK);  // refused, stays open
    SetText(dlg, IDC_MC_TOTAL, "0");
    Click(dlg, IDOK);
  });
  // One box for two confirmations: the empty total is refused aloud, whereas 0 closes the dialog
  // without a word or a frame.
  boxes.Expect("设置总单量出错,请重新设置!", IDOK);
  SetLimitFromPanel(nullptr);
  EXPECT_TRUE(m_sender.Frames().empty());
  // From the settings: empty at start, the tip is not sent.
  WhenShown("总单量设置", [](HWND dlg) {
    EXPECT_EQ(kestro::testing::GetText(dlg, IDC_MC_TOTAL), "");
    SetText(dlg, IDC_MC_TOTAL, "7");
    SelectCombo(dlg, IDC_MC_TIP, 2);
    Click(dlg, IDOK);
  });
  boxes.Expect("控制总单量成功!", IDOK);
  SetLimitFromSettings(nullptr);
  // The tip was set to 2, yet a single frame goes out: from the settings only the total is sent.
  EXPECT_EQ(m_sender.Frames(), (std::vector<Bytes>{KestroToQueue(21, {7, 0, 0, 0})}));
}

// The number style of the total keeps typed signs out but not pasted ones:
// no total below 1 is sent, from either place, and nothing is said.
TEST_F(QueueTools, ATotalBelowOneSendsNothingFromEitherPlace) {
  // Covers a small negative number, zero, the lowest 32-bit value and one far beyond 32 bits,
  // which must not wrap round into a positive total.
  const struct {
    const char* total;
    bool pasted;
  } totals[] = {{"-5", true}, {"-1", false}, {"0", false}, {"-2147483648", true}, {"-99999999999", true}};
  for (const auto& t : totals) {
    SCOPED_TRACE(t.total);
    // Both ways to the dialog are tried with each total, ten dialogs in all, and the sender must
    // still be empty at the end.
    for (auto run : {&SetLimitFromPanel, &SetLimitFromSettings}) {
      WhenShown("总单量设置", [&t](HWND dlg) {
        if (t.pasted) {
          // The box is emptied first, so the pasted text is not joined to the number already
          // shown.
          SetText(dlg, IDC_MC_TOTAL, "");
          kestro::testing::SetClipboardText(t.total);
          ::SendDlgItemMessageA(dlg, IDC_MC_TOTAL, WM_PASTE, 0, 0);
        } else {
          SetText(dlg, IDC_MC_TOTAL, t.total);
        }
        // Makes sure the text really got in. If the edit box had swallowed it, nothing would be
        // sent either and the test would pass for the wrong reason.
        EXPECT_EQ(kestro::testing::GetText(dlg, IDC_MC_TOTAL), t.total);
        SelectCombo(dlg, IDC_MC_TIP, 2);
        Click(dlg, IDOK);
      });
      run(nullptr);
      Pump();
    }
  }
  EXPECT_TRUE(m_sender.Frames().empty());
}

// The tip goes from the panel for an entry above the first only.
TEST_F(QueueTools, TheTipIsSentAndSaidForEntriesAboveTheFirst) {
  const struct {
    int tip;
    std::vector<std::string> boxes;
  } cases[] = {{0, {"控制总单量成功!"}},
               {1, {"Set tip as 1", "控制总单量成功!"}},
               {4, {"Set tip as 4", "控制总单量成功!"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    m_sender.Clear();
    WhenShown("总单量设置", [&c](HWND dlg) {
      SetText(dlg, IDC_MC_TOTAL, "90");
      SelectCombo(dlg, IDC_MC_TIP, c.tip);
      Click(dlg, IDOK);
    });
    for (const std::string& box : c.boxes) boxes.Expect(box, IDOK);
    SetLimitFromPanel(nullptr);
    // Checked per case, so a box that did not come is reported under the tip it belongs to and
    // does not spill into the next case.
    boxes.VerifyAndClear();
    std::vector<Bytes> expected{KestroToQueue(21, {90, 0, 0, 0})};
    // Entry 0 stands for no tip, so one frame is expected there and two for the others.
    if (c.tip > 0) expected.push_back(KestroToQueue(23, {static_cast<unsigned char>(c.tip)}));
    EXPECT_EQ(m_sender.Frames(), expected);
  }
}

// ---- control settings ----

class ControlSettings : public QueueTools {
 protected:
  // The rights are granted before the dialog is created, because the tests read which controls are
  // enabled without any further update. Call it once per test.
  void Open(std::initializer_list<int> rights) {
    for (int r : rights) GetCurrentUser().GrantRight(r);
    m_dlg = std::make_unique<CControlSettingDlg>();
    ASSERT_TRUE(m_dlg->Create(IDD_CONTROL_SETTING, ::GetDesktopWindow()));
    m_dlg->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (m_dlg && m_dlg->GetSafeHwnd()) m_dlg->DestroyWindow();
    m_dlg.reset();
    QueueTools::TearDown();
  }
  // Fills the records under the keys 0 to n - 1, so row i shows record i until something is
  // deleted. All start alike (group 3, 4 automatic orders, working), which makes a change to one
  // of them easy to see.
  void Seed(int n) {
    for (int i = 0; i < n; ++i) {
      CUser u;
      u.m_id = 10 + i;
      u.m_name = "gm" + std::to_string(i);
      u.m_groupId = 3;
      u.m_maxAutoOrders = 4;
      u.m_working = true;
      m_dlg->Records()[i] = u;
    }
    m_dlg->RefillList();
  }
  // Also false for an id the dialog does not have, since a null window counts as not enabled.
  bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(m_dlg->GetSafeHwnd(), id)) != FALSE; }
  std::unique_ptr<CControlSettingDlg> m_dlg;
};

TEST_F(ControlSettings, AdminWithoutLeaderRightsSeesLeaderBoxesOffAndTheOvertimeButtonOn) {
  Open({PRIV_ADMIN});
  EXPECT_FALSE(Enabled(IDC_CS_MAX_ORDERS));
  EXPECT_TRUE(Enabled(IDC_CS_ADMIN));
  EXPECT_FALSE(Enabled(IDC_CS_LEADER));
  // The leader's group runs from 11003 to 11010, but the last box is the exception: the admin
  // right alone enables it.
  for (int id = 11003; id <= 11009; ++id) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(11010));
  EXPECT_TRUE(Enabled(IDC_CS_OVERTIME));
  EXPECT_FALSE(Enabled(IDC_CS_ADD_GM));
  EXPECT_FALSE(Enabled(IDC_CS_RESET_PASSWORD));
  EXPECT_TRUE(Enabled(IDC_CS_DELETE_GM));
  EXPECT_TRUE(Enabled(IDC_CS_APPLY_RIGHTS));
}

TEST_F(ControlSettings, NeitherRightDisablesTheOvertimeButtonAndTheAdminButtons) {
  Open({});
  EXPECT_FALSE(Enabled(IDC_CS_OVERTIME));
  for (int id : {IDC_CS_ADMIN, 11000, 11001, 11002, IDC_CS_ADD_GM, IDC_CS_RESET_PASSWORD, IDC_CS_DELETE_GM,
                 IDC_CS_TOTAL_LIMIT})
    EXPECT_FALSE(Enabled(id)) << id;
  // Applying a state needs neither right.
  EXPECT_TRUE(Enabled(IDC_CS_APPLY_STATE));
}

TEST_F(ControlSettings, GroupBoxesFollowTheirMasterAndApplyWithNothingChosenStillNotifies) {
  Open({PRIV_ADMIN, PRIV_LEADER});
  Seed(2);
  HWND d = m_dlg->GetSafeHwnd();
  // A master box sets its whole group both ways; the boxes are cleared again here so that the
  // rights applied later are the admin's group alone.
  SetCheck(d, IDC_CS_LEADER, true);
  for (int id = 11003; id <= 11010; ++id) EXPECT_TRUE(IsChecked(d, id)) << id;
  SetCheck(d, IDC_CS_LEADER, false);
  EXPECT_FALSE(IsChecked(d, 11010));
  SetCheck(d, IDC_CS_ADMIN, true);
  EXPECT_TRUE(IsChecked(d, 11002));
  SetCheck(d, IDC_CS_AUTO, true);
  EXPECT_TRUE(Enabled(IDC_CS_MAX_ORDERS));

  boxes.Expect("权限应用成功!", IDOK);
  ASSERT_TRUE(Click(d, IDC_CS_APPLY_RIGHTS));
  // With no row chosen the queue is still told, by a sub-command 1 without data, while the records
  // keep their rights.
  EXPECT_EQ(m_sender.Frames(), (std::vector<Bytes>{KestroToQueue(1, {})}));
  EXPECT_EQ(m_dlg->Records()[0].m_priviledge.Bits(), 0u);

  m_sender.Clear();
  kestro::testing::SelectListRow(d, IDC_CS_LIST, 1);
  boxes.Expect("权限应用成功!", IDOK);
  ASSERT_TRUE(Click(d, IDC_CS_APPLY_RIGHTS));
  // 0x1D is 1 + 4 + 8 + 16, four bits that match the four texts in the cell below.
  EXPECT_EQ(m_dlg->Records()[1].m_priviledge.Bits(), 0x1Du);  // admin + 11000..11002
  EXPECT_EQ(ListCell(d, IDC_CS_LIST, 1, 2), "管理员权限;  增加GM帐号;  重置密码;  AO_opControlMaxCount;  ");

  SetCheck(d, IDC_CS_AUTO, false);
  SetCheck(d, IDC_CS_REST, true);
  // An empty group and a cleared automatic box mean "leave as it is": the record keeps group 3 and
  // its 4 orders, and only the working state of the chosen row changes.
  SetText(d, IDC_CS_GROUP, "");
  boxes.Expect("状态应用成功!", IDOK);
  kestro::testing::SelectListRow(d, IDC_CS_LIST, 1);
  ASSERT_TRUE(Click(d, IDC_CS_APPLY_STATE));
  EXPECT_EQ(m_dlg->Records()[1].m_maxAutoOrders, 4);
  EXPECT_EQ(m_dlg->Records()[1].m_groupId, 3);
  EXPECT_EQ(ListCell(d, IDC_CS_LIST, 1, 6), "休息");
  EXPECT_EQ(ListCell(d, IDC_CS_LIST, 0, 6), "工作");
}

TEST_F(ControlSettings, DeleteRemovesTheChosenRecordsOnlyAndResetNeedsAConfiguredPassword) {
  Open({PRIV_ADMIN, PRIV_RESET_PASSWORD, PRIV_ADD_GM});
  Seed(3);
  HWND d = m_dlg->GetSafeHwnd();
  kestro::testing::SelectListRow(d, IDC_CS_LIST, 1);
  // There is no config.ini at this point, so no password to set is known. The file is written only
  // afterwards and works at the next click, which shows it is read at the click.
  boxes.Expect("密码未重置", IDOK);
  ASSERT_TRUE(Click(d, IDC_CS_RESET_PASSWORD));
  EXPECT_TRUE(m_dlg->Records()[1].m_password.empty());
  WriteConfig("[PASSWORD]\r\nreset=135790\r\n");
  boxes.Expect("重置密码成功!(1个GM帐号,仅在本次会话的列表中有效,帐号库中的密码未改变)", IDOK);
  ASSERT_TRUE(Click(d, IDC_CS_RESET_PASSWORD));
  EXPECT_EQ(m_dlg->Records()[1].m_password, "135790");
  EXPECT_TRUE(m_dlg->Records()[0].m_password.empty());

  // Nothing chosen: nothing reset, and the box says so.
  boxes.Expect("没有选择GM帐号,密码未重置!", IDOK);
  // Index -1 addresses all rows; state 0 with this mask takes away both selection and focus.
  ListView_SetItemState(::GetDlgItem(d, IDC_CS_LIST), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ASSERT_TRUE(Click(d, IDC_CS_RESET_PASSWORD));
  kestro::testing::SelectListRow(d, IDC_CS_LIST, 1);
  // No account can be added from here: no success is told.
  boxes.Expect("本客户端不能增加GM帐号,没有帐号被增加!", IDOK);
  ASSERT_TRUE(Click(d, IDC_CS_ADD_GM));
  EXPECT_EQ(m_dlg->Records().size(), 3u);

  ASSERT_TRUE(Click(d, IDC_CS_DELETE_GM));
  ASSERT_EQ(ListRowCount(d, IDC_CS_LIST), 2);
  EXPECT_EQ(ListCell(d, IDC_CS_LIST, 0, 1), "gm0");
  EXPECT_EQ(ListCell(d, IDC_CS_LIST, 1, 1), "gm2");
  EXPECT_EQ(m_dlg->Records().size(), 2u);
  // Resetting, adding and deleting all stay in this dialog's records: none of them sends a
  // command.
  EXPECT_TRUE(m_sender.Frames().empty());
}

// ---- workload statistics ----

struct QuestRow {
  std::string gm, user, message;
  DWORD id, questTime, replyTime, endType, group;
};

// Builds a 132/23 reply without the frame: serial at 6, GM at 10, count at 42, then 381 bytes per
// question from 46. The serial must be that of the query being answered, or the dialog drops the
// reply.
Bytes QuestReply(DWORD serial, const std::vector<QuestRow>& rows) {
  Bytes b = Command(132, 23, 46 + 381 * rows.size());
  PutU32(b, kHead, serial);
  PutText(b, 10, 32, kGm);
  PutU32(b, 42, static_cast<std::uint32_t>(rows.size()));
  std::size_t at = 46;
  for (const QuestRow& r : rows) {
    PutText(b, at + 8, 32, r.user);
    PutText(b, at + 73, 256, r.message);
    PutText(b, at + 329, 32, r.gm);
    PutU32(b, at + 361, r.id);
    PutU32(b, at + 365, r.questTime);
    PutU32(b, at + 369, r.replyTime);
    PutU32(b, at + 373, r.endType);
    PutU32(b, at + 377, r.group);
    at += 381;
  }
  return b;
}

// Builds a 132/25 reply with 329 bytes per chat line from 50. The question id stands in the head
// and again in each line; the byte in the tuple says which side spoke.
Bytes ChatReply(DWORD serial, DWORD id, const std::vector<std::tuple<std::string, std::string, std::string, BYTE>>& lines) {
  Bytes b = Command(132, 25, 50 + 329 * lines.size());
  PutU32(b, kHead, serial);
  PutText(b, 10, 32, kGm);
  PutU32(b, 42, id);
  PutU32(b, 46, static_cast<std::uint32_t>(lines.size()));
  std::size_t at = 50;
  for (const auto& l : lines) {
    PutU32(b, at, id);
    PutText(b, at + 4, 32, std::get<0>(l));
    PutText(b, at + 36, 32, std::get<1>(l));
    PutText(b, at + 68, 256, std::get<2>(l));
    b[at + 324] = std::get<3>(l);
    PutU32(b, at + 325, 1700000000);
    at += 329;
  }
  return b;
}

// The workload statistics window on its own, with replies handed to it directly. Serials count per
// dialog, so the first query of each test has serial 1.
class ChatLog : public QueueTools {
 protected:
  void SetUp() override {
    QueueTools::SetUp();
    m_dlg = std::make_unique<CChatLogDlg>();
    ASSERT_TRUE(m_dlg->Create(IDD_CHATLOG, ::GetDesktopWindow()));
    m_dlg->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (m_dlg && m_dlg->GetSafeHwnd()) m_dlg->DestroyWindow();
    m_dlg.reset();
    QueueTools::TearDown();
  }
  HWND Dlg() const { return m_dlg->GetSafeHwnd(); }
  void Reply(const Bytes& b) { m_dlg->OnReply(reinterpret_cast<const Cmd::t_NullCmd*>(b.data())); }
  // The condition field of the last query sent.
  std::string LastCondition() {
    const auto frames = m_sender.Frames();
    // A frame is 4 bytes plus the 306 of the query command. Any other size gives a text that no
    // test expects, so a wrong command fails the comparison instead of being read past its end.
    if (frames.empty() || frames.back().size() != 4 + 306) return "<none>";
    const Bytes& f = frames.back();
    return std::string(reinterpret_cast<const char*>(&f[4 + 50]));
  }
  std::unique_ptr<CChatLogDlg> m_dlg;
};

TEST_F(ChatLog, FiltersTravelAsStructuredItemsAndBadTextsAreRefused) {
  HWND d = Dlg();
  ASSERT_TRUE(Click(d, IDC_CL_QUERY));
  ASSERT_EQ(m_sender.Frames().size(), 1u);
  const Bytes first = m_sender.Frames()[0];
  // After the 4 frame bytes come command and sub-command; the serial at 6 of the command is
  // therefore byte 10 here, and the name at 10 is byte 14.
  EXPECT_EQ(first[4], 132);
  EXPECT_EQ(first[5], 22);
  EXPECT_EQ(first[10], 1) << "serial number 1";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&first[14])), kGm);
  EXPECT_EQ(LastCondition(), "");

  SetCheck(d, IDC_CL_GM_CHECK, true);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d, IDC_CL_GM)));
  SetText(d, IDC_CL_GM, "   ");
  ASSERT_TRUE(Click(d, IDC_CL_QUERY));
  EXPECT_EQ(LastCondition(), "") << "a blank GM adds no item";

  SetText(d, IDC_CL_GM, " 小王 ");
  SetCheck(d, IDC_CL_STATE_1, true);
  SetCheck(d, IDC_CL_STATE_3, true);
  ASSERT_TRUE(Click(d, IDC_CL_QUERY));
  // 0x1F parts field, operator and value, and 0x1E parts the items. The blanks round the name are
  // cut off, and two ticked states become one "in" item. The literals are split because a letter
  // such as "e" or a digit right after \x1F would be read as part of the escape.
  EXPECT_EQ(LastCondition(), "gm_name\x1F" "eq\x1F小王\x1Estate\x1Fin\x1F" "1,3");
  SetCheck(d, IDC_CL_STATE_3, false);
  SetCheck(d, IDC_CL_GROUP_CHECK, true);
  SetText(d, IDC_CL_GROUP, "12");
  ASSERT_TRUE(Click(d, IDC_CL_QUERY));
  // A single state uses "eq" in place of "in", and the group item stands between name and state.
  EXPECT_EQ(LastCondition(), "gm_name\x1F" "eq\x1F小王\x1Egroup_id\x1F" "eq\x1F" "12\x1Estate\x1F" "eq\x1F" "1");

  const std::size_t sent = m_sender.Frames().size();
  // The item separator itself, another control character, and a text of 241 characters. Each ends
  // in a box before anything is sent.
  for (const std::string& bad : {std::string("a\x1E" "b"), std::string("a\tb"), std::string(241, 'x')}) {
    SetText(d, IDC_CL_GM, bad);
    boxes.Expect("查询条件", IDOK);
    ASSERT_TRUE(Click(d, IDC_CL_QUERY));
  }
  EXPECT_EQ(m_sender.Frames().size(), sent) << "refused filters send nothing";
}

TEST_F(ChatLog, TotalsCountRowsAnsweredWithinTenMinutes) {
  HWND d = Dlg();
  ASSERT_TRUE(Click(d, IDC_CL_QUERY));
  Reply(QuestReply(1, {}));
  EXPECT_EQ(kestro::testing::GetText(d, IDC_CL_TOTAL), "0");
  EXPECT_EQ(kestro::testing::GetText(d, IDC_CL_LATE), "0");
  // Without rows there is nothing to divide by, and the rate reads "0", not "0.00%".
  EXPECT_EQ(kestro::testing::GetText(d, IDC_CL_RATE), "0");
  std::vector<QuestRow> rows;
  for (DWORD i = 0; i < 10; ++i) {
    // Delays are 599 seconds for rows 0 to 5, -5 for row 6 and 607 to 609 for rows 7 to 9, so 7 of
    // 10 are in time, which gives 70.00%.
    const DWORD asked = 1700000000 + i;
    // Seven in time (one answered "before" it was asked), three late.
    const DWORD replied = i < 6 ? asked + 599 : i == 6 ? asked - 5 : asked + 600 + i;
    rows.push_back(QuestRow{"gm", "p" + std::to_string(i), "q", 100 + i, asked, replied, i % 7, 2});
  }
  // One query may be answered in several parts. Rows and totals must add up over them, 4 + 6, even
  // with a foreign reply in between.
  Reply(QuestReply(1, {rows.begin(), rows.begin() + 4}));
  Reply(QuestReply(9, rows));  // another serial: ignored
  Reply(QuestReply(1, {rows.begin() + 4, rows.end()}));
  EXPECT_EQ(ListRowCount(d, IDC_CL_QUESTIONS), 10);
  EXPECT_EQ(kestro::testing::GetText(d, IDC_CL_TOTAL), "10");
  EXPECT_EQ(kestro::testing::GetText(d, IDC_CL_LATE), "3");
  EXPECT_EQ(kestro::testing::GetText(d, IDC_CL_RATE), "70.00%");
  // 599 seconds are 9 * 60 + 59. The negative delay below keeps its sign in the seconds, as -5 /
  // 60 is 0 with a rest of -5.
  EXPECT_EQ(ListCell(d, IDC_CL_QUESTIONS, 0, 4), "9分59秒");
  EXPECT_EQ(ListCell(d, IDC_CL_QUESTIONS, 6, 4), "0分-5秒");
  EXPECT_EQ(ListCell(d, IDC_CL_QUESTIONS, 2, 5), "GM正常关闭问题");
  EXPECT_EQ(ListCell(d, IDC_CL_QUESTIONS, 0, 3).size(), std::string("2023年11月14日22:13:20").size());

  // Sorting by the delay orders by seconds, not by the shown text.
  NMLISTVIEW click{};
  click.hdr.hwndFrom = ::GetDlgItem(d, IDC_CL_QUESTIONS);
  click.hdr.idFrom = IDC_CL_QUESTIONS;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = 4;
  ::SendMessage(d, WM_NOTIFY, IDC_CL_QUESTIONS, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(ListCell(d, IDC_CL_QUESTIONS, 0, 2), "p6");
  // p9 has waited 609 seconds, 10 minutes 9. Compared as text it would come before "9分59秒", so
  // finding it last shows that numbers are compared.
  EXPECT_EQ(ListCell(d, IDC_CL_QUESTIONS, 9, 2), "p9");
  ::SendMessage(d, WM_NOTIFY, IDC_CL_QUESTIONS, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(ListCell(d, IDC_CL_QUESTIONS, 0, 2), "p9");
}

TEST_F(ChatLog, DoubleClickAsksTheChatLinesAndDropsTheRestOfTheQuery) {
  HWND d = Dlg();
  ASSERT_TRUE(Click(d, IDC_CL_QUERY));
  Reply(QuestReply(1, {{"gm", "玩家甲", "问题一", 501, 1700000100, 1700000200, 2, 1},
                       {"gm", "玩家乙", "问题二", 502, 1700000300, 1700000400, 2, 1}}));
  kestro::testing::SelectListRow(d, IDC_CL_QUESTIONS, 1);
  m_sender.Clear();
  kestro::testing::DoubleClickListRow(d, IDC_CL_QUESTIONS, 1);
  // The chat request is a numbered query too and takes serial 2. It names the question by its id
  // and its asking time, both taken from the second row.
  Bytes ask = Command(132, 24, 50);
  PutU32(ask, kHead, 2);
  PutText(ask, 10, 32, kGm);
  PutU32(ask, 42, 502);
  PutU32(ask, 46, 1700000300);
  EXPECT_EQ(m_sender.Frames(), (std::vector<Bytes>{Frame(ask)}));
  // Still under serial 1, which the double click has made out of date.
  Reply(QuestReply(1, {{"gm", "玩家丙", "迟到的", 503, 1, 2, 2, 1}}));
  EXPECT_EQ(ListRowCount(d, IDC_CL_QUESTIONS), 2) << "the earlier query's rest is dropped";
  // The last value gives the direction: 0 puts the player in the first column and the GM in the
  // second, 1 swaps them.
  Reply(ChatReply(2, 502, {std::make_tuple("玩家乙", "gm", "你好", BYTE{0}), std::make_tuple("玩家乙", "gm", "请讲", BYTE{1})}));
  ASSERT_EQ(ListRowCount(d, IDC_CL_CHATS), 2);
  EXPECT_EQ(ListCell(d, IDC_CL_CHATS, 0, 0), "玩家乙");
  EXPECT_EQ(ListCell(d, IDC_CL_CHATS, 0, 1), "gm");
  EXPECT_EQ(ListCell(d, IDC_CL_CHATS, 1, 0), "gm");
  EXPECT_EQ(ListCell(d, IDC_CL_CHATS, 1, 1), "玩家乙");
  EXPECT_EQ(ListCell(d, IDC_CL_CHATS, 1, 3), "请讲");
}

TEST_F(ChatLog, ExportWritesTheGoldenFileAndCopyPutsTabSeparatedRowsOnTheClipboard) {
  HWND d = Dlg();
  ASSERT_TRUE(Click(d, IDC_CL_QUERY));
  Reply(QuestReply(1, {{"客服甲", "玩家甲", "充值%s没到账", 601, 1700000000, 1700000125, 3, 7},
                       {"客服乙", "玩家乙", "卡住了", 602, 1700003600, 1700004800, 9, 8}}));
  // Answered with No, so the exported file is not opened in another program during the test.
  boxes.Expect("聊天日志输出完毕!输出文件：聊天日志查看.log \n是否打开？", IDNO);
  ASSERT_TRUE(Click(d, IDC_CL_EXPORT));
  // Taken from the source tree by its full path, because the working folder is the temporary one,
  // where the export itself is written.
  const std::string golden = ReadFile(std::string(KESTRO_SOURCE_DIR) + "/plugin/tests/chatlog_export.golden");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ReadFile(kChatLogExportFile), golden);

  HWND list = ::GetDlgItem(d, IDC_CL_QUESTIONS);
  // Index -1 selects all rows, so the copy has to hold both.
  ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
  ::SetFocus(list);
  kestro::testing::Command(d, ID_EDIT_COPY);
  ASSERT_TRUE(::OpenClipboard(d));
  HANDLE data = ::GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  // Copied into a string at once: the memory belongs to the clipboard and must not be used after
  // it is closed.
  const std::string copied(static_cast<const char*>(::GlobalLock(data)));
  ::GlobalUnlock(data);
  ::CloseClipboard();
  std::string expected;
  for (int row = 0; row < 2; ++row) {
    // Seven columns with a tab between them but none at the end; each row closes with \r\n.
    for (int col = 0; col < 7; ++col) expected += (col ? "\t" : "") + ListCell(d, IDC_CL_QUESTIONS, row, col);
    expected += "\r\n";
  }
  EXPECT_EQ(copied, expected);
  EXPECT_NE(copied.find("客服甲\t7\t玩家甲\t"), std::string::npos);
}

// ---- the main panel opens and feeds the tools ----

class PanelWiring : public QueueTools {
 protected:
  // Rights come before the panel is created, and its window is registered so that commands
  // arriving through the dispatcher find it.
  void SetUp() override {
    QueueTools::SetUp();
    for (int r : {PRIV_PRETREAT, PRIV_STATISTIC, PRIV_CONTROL_SETTINGS, PRIV_CONTROL_MAX_COUNT})
      GetCurrentUser().GrantRight(r);
    m_panel = new CQuorvelDlg();
    ASSERT_TRUE(m_panel->Create(IDD_QUORVEL_DIALOG, static_cast<HWND>(nullptr)));
    SetPanelWindow(m_panel->m_hWnd);
    m_panel->ShowWindow(SW_SHOWNORMAL);
    Pump();
  }
  // The panel is ended and the messages this leaves are run before the base class resets the
  // state. It is null when a test has already ended it.
  void TearDown() override {
    if (m_panel) m_panel->EndForGood();
    Pump();
    QueueTools::TearDown();
  }
  // Delivers a command as the network would, on a thread other than the window's. The bytes are
  // captured by reference, so the dispatch must be over before this returns; the tests read the
  // lists right after it.
  void Receive(const Bytes& command) {
    RunOnOtherThread([&command] {
      DispatchNetCommand(reinterpret_cast<const Cmd::t_NullCmd*>(command.data()), command.size());
    });
  }
  CQuorvelDlg* m_panel = nullptr;  // owned until EndForGood
};

TEST_F(PanelWiring, PretreatOpensThePanelWithItsLogAndTheQueueFeedsItsRows) {
  ASSERT_TRUE(Click(m_panel->m_hWnd, IDC_PRETREAT));
  HWND pre = FindDialog("预处理控制面板");
  ASSERT_NE(pre, nullptr);
  const std::string log = PrecedeWorkLogPath();
  EXPECT_EQ(log.rfind("worklog\\客服小李@", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 4), ".pre");
  EXPECT_NE(::GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);

  const DWORD now = static_cast<DWORD>(std::time(nullptr));
  Receive(QuestionList("别人", {{5, 300, 700, "甲", "魏国", 1, "不是给我的", now}}));
  EXPECT_EQ(ListRowCount(pre, IDC_PRE_WAIT_LIST), 0) << "an answer for another GM";
  Receive(QuestionList(kGm, {{5, 301, 701, "张三", "魏国", 1, "一", now}, {5, 302, 702, "李四", "魏国", 2, "二", now},
                             {5, 303, 703, "王五", "魏国", 3, "三", now}}));
  ASSERT_EQ(ListRowCount(pre, IDC_PRE_WAIT_LIST), 3);

  Bytes vip = Command(132, 21, 44);
  PutText(vip, kHead, 32, kGm);
  PutU32(vip, 38, 702);
  PutU16(vip, 42, 4);
  Receive(vip);
  EXPECT_EQ(ListCell(pre, IDC_PRE_WAIT_LIST, 1, 7), "VIP★");

  Bytes taken = Command(132, 3, 379);
  PutText(taken, kHead, 32, "别的客服");
  PutU32(taken, 38, 1);
  // For 132/3 the row goes although the name is another GM's: the question has been taken
  // elsewhere. Its id stands at 46, while the 132/5 below has it at 38.
  PutU32(taken, 46, 301);
  Receive(taken);
  Bytes left = Command(132, 5, 74);
  PutText(left, kHead, 32, kGm);
  PutU32(left, 38, 303);
  Receive(left);
  ASSERT_EQ(ListRowCount(pre, IDC_PRE_WAIT_LIST), 1);
  EXPECT_EQ(ListCell(pre, IDC_PRE_WAIT_LIST, 0, 0), "302");

  // A second press after closing shows the same panel with its rows.
  ::SendMessage(pre, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindowVisible(pre));
  ASSERT_TRUE(Click(m_panel->m_hWnd, IDC_PRETREAT));
  EXPECT_EQ(FindDialog("预处理控制面板"), pre);
  EXPECT_EQ(ListRowCount(pre, IDC_PRE_WAIT_LIST), 1);
}

TEST_F(PanelWiring, StatisticsAndSettingsOpenFromThePanelAndTheRepliesReachTheStatistics) {
  ASSERT_TRUE(Click(m_panel->m_hWnd, IDC_STATISTICS));
  HWND stats = FindDialog("统计员工工作量");
  ASSERT_NE(stats, nullptr);
  ASSERT_TRUE(Click(stats, IDC_CL_QUERY));
  Receive(QuestReply(1, {{"gm", "玩家甲", "问题", 501, 1700000000, 1700000100, 2, 1}}));
  EXPECT_EQ(ListRowCount(stats, IDC_CL_QUESTIONS), 1);
  EXPECT_EQ(kestro::testing::GetText(stats, IDC_CL_TOTAL), "1");
  // Two overloads share this name: with a window it sends a menu or button command, with three
  // numbers it builds the bytes of a network command.
  Command(m_panel->m_hWnd, IDC_CONTROL_SETTINGS);
  EXPECT_NE(FindDialog("用户控制设置"), nullptr);

  SetTotalOrderLimit(35);  // as the queue server reported it
  WhenShown("总单量设置", [](HWND dlg) {
    EXPECT_EQ(kestro::testing::GetText(dlg, IDC_MC_TOTAL), "35");
    Click(dlg, IDCANCEL);
  });
  ASSERT_TRUE(Click(m_panel->m_hWnd, IDC_TOTAL_LIMIT));
}

// A forced log-off handled inside a box that one of the tools shows: the
// panel lets its three tools go; each object is freed once, only after the
// box returned, and nothing writes to it after.
TEST_F(PanelWiring, AForcedLogOffUnderAToolsBoxFreesEveryToolOnceAfterTheBox) {
  struct Case {
    const char* what;
    const char* caption;  // the tool's window
    int button;
    const char* box;
  } cases[] = {
      {"pre-processing", "预处理控制面板", IDC_PRE_BATCH_DELETE, "确定删除上面被选择的单子"},
      {"statistics", "统计员工工作量", IDC_CL_EXPORT, "聊天日志输出完毕"},
      {"control settings", "用户控制设置", IDC_CS_APPLY_RIGHTS, "权限应用成功!"},
  };
  // The forced log-off as a 133/2 with sub-command 1; 43 bytes of head and 4 of data make 47.
  Bytes offline = Command(133, 2, 47);
  offline[kHead] = 1;
  PutText(offline, 7, 32, kGm);
  PutU32(offline, 39, 4);  // 4 data bytes: the time 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first round uses the panel from SetUp. Each round ends with the panel gone, so the next
    // ones need a new one, registered again.
    if (m_panel == nullptr) {
      SetClockOffset(kNoClockOffset);
      m_panel = new CQuorvelDlg();
      ASSERT_TRUE(m_panel->Create(IDD_QUORVEL_DIALOG, static_cast<HWND>(nullptr)));
      SetPanelWindow(m_panel->m_hWnd);
    }
    // Kept as a plain handle, since it is still asked about after the window has been destroyed.
    HWND panel = m_panel->m_hWnd;
    ASSERT_TRUE(Click(panel, IDC_PRETREAT));
    ASSERT_TRUE(Click(panel, IDC_STATISTICS));
    Command(panel, IDC_CONTROL_SETTINGS);
    std::vector<HWND> tools;
    for (const char* caption : {"预处理控制面板", "统计员工工作量", "用户控制设置"}) {
      HWND tool = FindDialog(caption);
      ASSERT_NE(tool, nullptr) << caption;
      tools.push_back(tool);
    }
    // Watched in the same order as the cases, so the index of a case is also that of the tool
    // showing the box. The real class gives the size, so the pattern covers the whole object and
    // not just its CWnd part.
    Watch(CWnd::FromHandlePermanent(tools[0]), sizeof(CPrecedeDlg));
    Watch(CWnd::FromHandlePermanent(tools[1]), sizeof(CChatLogDlg));
    Watch(CWnd::FromHandlePermanent(tools[2]), sizeof(CControlSettingDlg));

    std::vector<std::string> shown;
    bool toolsGoneInBox = false;
    // Stands in for the message boxes. The first call is the tool's own box: during it the log-off
    // arrives and messages run until the panel's window is gone, or five seconds have passed. The
    // second call comes from inside that loop, for the log-off's own message.
    const MessageBoxHook previous = SetMessageBoxHook([&](HWND, LPCTSTR text, LPCTSTR, UINT type) {
      shown.push_back(text);
      if (shown.size() > 1) return IDOK;  // the forced log-off's own box, inside this one
      g_boxOpen = true;
      Receive(offline);
      const DWORD until = ::GetTickCount() + 5000;
      while (::IsWindow(panel) && ::GetTickCount() < until) {
        Pump();
        ::Sleep(1);
      }
      // Taken while the box still counts as open: the windows must be gone by now, even though the
      // object that shows the box has to live on.
      toolsGoneInBox = std::none_of(tools.begin(), tools.end(), [](HWND h) { return ::IsWindow(h) != FALSE; });
      // Cleared just before the answer goes back, so deletions after this point count as outside
      // the box.
      g_boxOpen = false;
      return kestro::testing::MessageBoxScript::CancelAnswer(type);
    });
    ASSERT_TRUE(Click(FindDialog(c.caption), c.button));
    SetMessageBoxHook(previous);
    // Lets a deletion that was put off until after the box run before the counts are taken.
    Pump();

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find(c.box), std::string::npos) << shown[0];
    EXPECT_EQ(shown[1], "已经有相同GM登陆了,你被迫下线");
    EXPECT_FALSE(::IsWindow(panel));
    EXPECT_TRUE(toolsGoneInBox) << "the tools' windows stayed after the forced log-off";
    const std::vector<WatchedObject> watched = TakeWatched();
    for (std::size_t i = 0; i < watched.size(); ++i) {
      const WatchedObject& w = watched[i];
      // The distance of c from the start of cases is its index, the same as that of its tool in
      // the watch.
      const bool showsTheBox = i == static_cast<std::size_t>(&c - cases);
      EXPECT_EQ(w.frees, 1) << "tool " << i << " freed " << w.frees << " times";
      // The others are in no message of their own: they may go at once.
      if (showsTheBox) {
        // Freed in there, the tool would be returned into after its own deletion, once the box
        // closes.
        EXPECT_FALSE(w.freedInBox) << "the tool freed while its own box was open";
      }
      if (w.frees == 0) continue;  // alive (or leaked): not ours to free
      EXPECT_TRUE(UntouchedAfterFree(w)) << "tool " << i << " written to after its free";
      // Plain free, not delete: the destructor has already run, and the memory came from malloc
      // through the replaced operator new.
      std::free(const_cast<void*>(w.at));
    }
    m_panel->EndForGood();  // its window is gone: deleted at once
    // Tells both the next round and TearDown that there is no panel left to end.
    m_panel = nullptr;
  }
}

}  // namespace
