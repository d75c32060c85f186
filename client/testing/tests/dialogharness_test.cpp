// The harness itself: message-box script, dispatch thread, pumping with
// time-outs, the control drivers and the send probe, on the sample dialog of
// the resource library.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "atlwtl/atlwtl.h"
#include "dialogharness.h"
#include "resource.h"
#include "sampledlg.h"
#include "sendprobe.h"

using namespace kestro::testing;

namespace {

class HarnessTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_NE(dlg.Create(nullptr), nullptr);
    dlg.ShowWindow(SW_SHOWNORMAL);
  }
  void TearDown() override {
    if (dlg.IsWindow()) dlg.DestroyWindow();
    DialogTest::TearDown();
  }
  SampleDlg dlg;
};

TEST_F(HarnessTest, ScriptedMessageBoxesAreAnsweredAndRecorded) {
  boxes.Expect("应用", IDYES, "提示");
  ASSERT_TRUE(Click(dlg, IDC_SAMPLE_APPLY));
  EXPECT_EQ(dlg.events.back(), "apply-yes");
  auto records = boxes.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].owner, dlg.m_hWnd);
  EXPECT_EQ(records[0].text, "确定要应用吗?");
  EXPECT_EQ(records[0].caption, "提示");
  EXPECT_EQ(records[0].type & MB_TYPEMASK, UINT(MB_YESNO));
  EXPECT_EQ(records[0].answer, IDYES);
}

TEST_F(HarnessTest, UnexpectedOrMismatchedBoxFailsAndIsCancelled) {
  EXPECT_NONFATAL_FAILURE(Click(dlg, IDC_SAMPLE_APPLY), "unexpected message box");
  EXPECT_EQ(dlg.events.back(), "apply-no");
  boxes.Expect("别的文字", IDYES);
  EXPECT_NONFATAL_FAILURE(Click(dlg, IDC_SAMPLE_APPLY), "expected \"别的文字\"");
  EXPECT_EQ(dlg.events.back(), "apply-no");
  EXPECT_NONFATAL_FAILURE(boxes.VerifyAndClear(), "expected message box not shown");
  EXPECT_EQ(MessageBoxScript::CancelAnswer(MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxScript::CancelAnswer(MB_OK), IDOK);
  EXPECT_EQ(MessageBoxScript::CancelAnswer(MB_YESNOCANCEL), IDCANCEL);
}

TEST_F(HarnessTest, DispatchThreadSendsWhileTheUiThreadPumps) {
  DispatchThread dispatch;
  EXPECT_NE(dispatch.ThreadId(), ::GetCurrentThreadId());
  HWND h = dlg;
  ASSERT_TRUE(dispatch.RunAndPump(ui, [h] { ::SendMessage(h, WM_USER + 1, 0, 0); }, 5000));
  EXPECT_EQ(dlg.handlerThread, ::GetCurrentThreadId());
  EXPECT_EQ(dlg.events.back(), "dispatch");
  // A job that does not end in time: the wait fails instead of hanging.
  HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD t0 = ::GetTickCount();
  EXPECT_FALSE(dispatch.RunAndPump(ui, [release] { ::WaitForSingleObject(release, 5000); }, 100));
  EXPECT_LT(::GetTickCount() - t0, 4000u) << "not the work's 5 s";
  ::SetEvent(release);
  std::atomic<bool> ran{false};
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&ran] { ran = true; }, 5000));
  EXPECT_TRUE(ran);
  ::CloseHandle(release);
}

TEST_F(HarnessTest, PumpUntilTimesOutAndSeesPostedWork) {
  DWORD t0 = ::GetTickCount();
  EXPECT_FALSE(ui.PumpUntil([] { return false; }, 50));
  EXPECT_LT(::GetTickCount() - t0, 5000u) << "the pump gives up";
  dlg.PostMessage(WM_TIMER, 3);
  EXPECT_TRUE(ui.PumpUntil([&] { return !dlg.events.empty(); }, 2000));
  EXPECT_EQ(dlg.events.back(), "timer3");
  FireTimer(dlg, 8);
  EXPECT_EQ(dlg.events.back(), "timer8");
  // A real timer arrives through the pump.
  dlg.SetTimer(11, 1);
  EXPECT_TRUE(ui.PumpUntil([&] { return dlg.events.back() == "timer11"; }, 2000));
  dlg.KillTimer(11);
}

TEST_F(HarnessTest, ControlDrivers) {
  EXPECT_EQ(FindDialog("示例对话框：聊天监控"), dlg.m_hWnd);
  EXPECT_EQ(GetText(dlg, IDC_SAMPLE_EDIT), "张三");
  SetText(dlg, IDC_SAMPLE_EDIT, "李四");
  EXPECT_EQ(GetText(dlg, IDC_SAMPLE_EDIT), "李四");
  Type(dlg, IDC_SAMPLE_EDIT, "ab");
  EXPECT_EQ(GetText(dlg, IDC_SAMPLE_EDIT), "ab李四");  // typed at the caret

  ASSERT_TRUE(Click(dlg, IDC_SAMPLE_CHECK));
  EXPECT_TRUE(IsChecked(dlg, IDC_SAMPLE_CHECK));
  EXPECT_EQ(dlg.events.back(), "checked");
  SetCheck(dlg, IDC_SAMPLE_CHECK, false);
  EXPECT_EQ(dlg.events.back(), "unchecked");
  ::EnableWindow(dlg.GetDlgItem(IDC_SAMPLE_APPLY), FALSE);
  EXPECT_NONFATAL_FAILURE(Click(dlg, IDC_SAMPLE_APPLY), "disabled");

  EXPECT_EQ(ComboItems(dlg, IDC_SAMPLE_DROPLIST), (std::vector<std::string>{"实时更新", "满20条更新", "满50更新"}));
  SelectCombo(dlg, IDC_SAMPLE_DROPLIST, 2);
  EXPECT_EQ(dlg.events.back(), "sel2");

  EXPECT_EQ(ListRowCount(dlg, IDC_SAMPLE_LIST), 3);
  EXPECT_EQ(ListCell(dlg, IDC_SAMPLE_LIST, 1, 1), "李四");
  EXPECT_EQ(ListCell(dlg, IDC_SAMPLE_LIST, 2, 2), "组队打副本");
  SelectListRow(dlg, IDC_SAMPLE_LIST, 1);
  EXPECT_EQ(dlg.events.back(), "row1");
  SelectListRow(dlg, IDC_SAMPLE_LIST, 2);
  EXPECT_EQ(CListViewCtrl(dlg.GetDlgItem(IDC_SAMPLE_LIST)).GetSelectedCount(), 1u);
  DoubleClickListRow(dlg, IDC_SAMPLE_LIST, 0);
  EXPECT_EQ(dlg.events.back(), "dbl0");

  HTREEITEM zone = FindTreeItem(dlg, IDC_SAMPLE_TREE, "网通/二区");
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(FindTreeItem(dlg, IDC_SAMPLE_TREE, "网通/三区"), nullptr);
  EXPECT_NE(FindTreeItem(dlg, IDC_SAMPLE_TREE, "电信"), nullptr);
  SelectTreeItem(dlg, IDC_SAMPLE_TREE, zone);
  EXPECT_EQ(CTreeViewCtrl(dlg.GetDlgItem(IDC_SAMPLE_TREE)).GetSelectedItem(), zone);
  EXPECT_FALSE(IsTreeItemChecked(dlg, IDC_SAMPLE_TREE, zone));
  ASSERT_TRUE(ClickTreeCheckBox(dlg, IDC_SAMPLE_TREE, zone));
  ui.PumpPending();
  EXPECT_TRUE(IsTreeItemChecked(dlg, IDC_SAMPLE_TREE, zone));
}

// The probe's sends are answered by the pumping thread and counted.
TEST_F(HarnessTest, SendProbeCountsAnsweredRoundTrips) {
  SendProbe probe(dlg, 1, 10000, WM_USER + 1);
  ASSERT_TRUE(ui.PumpUntil([&] { return dlg.events.size() >= 3; }, 5000));
  probe.Stop();
  const SendProbe::Summary s = probe.Results();
  EXPECT_GE(s.count, 3u);
  EXPECT_EQ(s.timedOut, 0u);
}

// A send that arrives while the window's thread is not pumping, just before
// Stop: Stop answers it instead of leaving it to its time-out.
TEST_F(HarnessTest, SendProbeStopAnswersASendUnderWay) {
  ui.PumpPending();
  SendProbe probe(dlg, 1, 10000, WM_USER + 1);
  // Waits, without answering, until the probe's first send is queued here
  // (the wait also returns for the display's events).
  auto sendQueued = [] { return (HIWORD(::GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; };
  const DWORD t0 = ::GetTickCount();
  while (!sendQueued() && ::GetTickCount() - t0 < 5000)
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
  ASSERT_TRUE(sendQueued()) << "no send under way";
  EXPECT_TRUE(dlg.events.empty());
  probe.Stop();
  const SendProbe::Summary s = probe.Results();
  EXPECT_EQ(s.count, 1u);
  EXPECT_EQ(s.timedOut, 0u) << "the send waited its whole time-out";
  ASSERT_EQ(dlg.events.size(), 1u);
  EXPECT_EQ(dlg.events.back(), "dispatch");
}

// A window that does not answer within the time-out is counted as such.
TEST_F(HarnessTest, SendProbeCountsUnansweredSends) {
  SendProbe probe(dlg, 1, 50, WM_USER + 1);
  // Not pumping: the first send times out.
  const DWORD t0 = ::GetTickCount();
  while (probe.Results().timedOut == 0 && ::GetTickCount() - t0 < 5000) ::Sleep(5);
  probe.Stop();
  const SendProbe::Summary s = probe.Results();
  EXPECT_GE(s.timedOut, 1u);
  EXPECT_GE(s.max, 50.0);
}

}  // namespace

namespace {

// The watchdog ends a hung test program: this test runs itself again as a
// child that hangs, and expects the child to end with exit code 3.
TEST(WatchdogTest, EndsAHungProgramWithExitCode3) {
  if (::GetEnvironmentVariableA("KESTRO_WATCHDOG_CHILD", nullptr, 0) != 0) {
    Watchdog dog(200, "the hanging child");
    ::Sleep(20000);
    return;
  }
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string cmd = std::string("\"") + path + "\" --gtest_filter=WatchdogTest.*";
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE nul = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = nul;
  si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  ::SetEnvironmentVariableA("KESTRO_WATCHDOG_CHILD", "1");
  BOOL started = ::CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  ::SetEnvironmentVariableA("KESTRO_WATCHDOG_CHILD", nullptr);
  ::CloseHandle(nul);
  ASSERT_TRUE(started) << ::GetLastError();
  EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 3u);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
}

}  // namespace
