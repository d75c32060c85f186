// Test harness for the client's dialogs under wine64 + Xvfb.
//
//   class MyDlgTest : public kestro::testing::DialogTest {};
//   TEST_F(MyDlgTest, Applies) {
//     auto* dlg = new CMyDlg(game);              // heap dialog, deletes itself
//     ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
//     boxes.Expect("确定要", IDYES);              // the next box must contain this
//     SetText(*dlg, IDC_NAME, "玩家");
//     Click(*dlg, IDOK);
//     ASSERT_TRUE(ui.PumpUntil([&] { return ...; }, 2000)) << "no answer";
//   }
//
// DialogTest loads the resource library (KestroRes.dll beside the test
// program) as the module's resource instance, gives the thread a message loop
// (so dialogs register their filters), answers message boxes through the
// message-box seam, and arms a watchdog that ends a hung test program with a
// clear line instead of letting it hang. Texts are GBK, as the client's.
//
// Everything runs on the test's thread (the user-interface thread) except
// DispatchThread, which plays the network dispatch thread.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "atlwtl/appmodule.h"
#include "atlwtl/messagebox.h"
#include "atlwtl/messageloop.h"

namespace kestro {
namespace testing {

// Loads KestroRes.dll from the test program's folder once and makes it the
// module's resource instance. Null (and a test failure) when it is missing.
HMODULE UseResourceLibrary();

// Pumps the calling thread's messages through a CMessageLoop registered with
// _Module for this thread (filters, then translate and dispatch).
class UiLoop {
 public:
  UiLoop();
  ~UiLoop();
  UiLoop(const UiLoop&) = delete;
  UiLoop& operator=(const UiLoop&) = delete;

  CMessageLoop& Loop() { return m_loop; }
  // Handles every message now queued (and the sent ones).
  void PumpPending();
  // Pumps until `done` is true; false when `timeoutMs` passes first. A
  // WM_QUIT ends the wait too (false) and is kept in quitCode().
  bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
  // Pumps for about `ms` milliseconds.
  void PumpFor(DWORD ms);
  int quitCode() const { return m_quitCode; }

 private:
  bool PumpOne();  // false on WM_QUIT
  CMessageLoop m_loop;
  int m_quitCode = -1;
};

// One message box as the code under test asked for it.
struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;     // MB_* flags: buttons in MB_TYPEMASK, icon in MB_ICONMASK
  int answer;
};

// Answers message boxes from a script. Each Expect adds one expected box (in
// order): its text must contain `textPart` and it is answered with `answer`.
// A box that was not expected, or whose text does not match, fails the test
// and is answered with its cancel-like button (IDCANCEL, IDNO or IDOK), so the
// code under test goes on instead of waiting for a click. Boxes still
// expected when the script ends fail the test too. Any thread may show boxes.
class MessageBoxScript {
 public:
  MessageBoxScript();
  ~MessageBoxScript();
  MessageBoxScript(const MessageBoxScript&) = delete;
  MessageBoxScript& operator=(const MessageBoxScript&) = delete;

  void Expect(const std::string& textPart, int answer, const std::string& caption = {});
  // The same; `whileShown` runs while the box is up (its owner given), as
  // what the user does meanwhile, before the box returns `answer`.
  void ExpectWhileShown(const std::string& textPart, int answer, std::function<void(HWND owner)> whileShown);
  std::vector<MessageBoxRecord> Records() const;
  size_t Pending() const;
  // Checks that every expected box was shown, and forgets them.
  void VerifyAndClear();

  static int CancelAnswer(UINT type);

 private:
  int OnBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);

  struct Expected {
    std::string textPart, caption;
    int answer;
    std::function<void(HWND)> whileShown;
  };
  mutable std::mutex m_lock;
  std::deque<Expected> m_expected;
  std::vector<MessageBoxRecord> m_records;
  MessageBoxHook m_previous;
};

// A thread that runs posted jobs in order, like the network dispatch thread
// that calls managers and observers. Jobs that send messages to the UI thread
// need the UI thread to pump: use RunAndPump.
class DispatchThread {
 public:
  DispatchThread();
  ~DispatchThread();  // runs the queued jobs, then joins
  DispatchThread(const DispatchThread&) = delete;
  DispatchThread& operator=(const DispatchThread&) = delete;

  void Post(std::function<void()> job);
  // Posts `job` and pumps `ui` until it has run; false on time-out.
  bool RunAndPump(UiLoop& ui, std::function<void()> job, DWORD timeoutMs);
  DWORD ThreadId() const { return m_threadId; }

 private:
  void Run();
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_stop = false;
  DWORD m_threadId = 0;
  std::thread m_thread;  // last: starts after the members above exist
};

// Ends the test program with a line on stderr (exit code 3) unless disarmed
// within `ms`: a dialog test that hangs fails instead of hanging.
class Watchdog {
 public:
  Watchdog(DWORD ms, std::string what);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  HANDLE m_disarm;
  std::thread m_thread;
};

// Fixture: resource library, message loop, message-box script and a watchdog
// per test. TearDown checks the script and closes windows the test left.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  UiLoop ui;
  MessageBoxScript boxes;
  std::unique_ptr<Watchdog> watchdog;
};

// ---- driving controls (the dialog's child with id `id`) ----

HWND Item(HWND dlg, int id);  // fails the test when there is none
// Clicks a button (BM_CLICK on an enabled button; a disabled one fails).
bool Click(HWND dlg, int id);
// Sends a command as a menu or accelerator would (WM_COMMAND, no control).
void Command(HWND wnd, int id, int code = 0);
void SetText(HWND dlg, int id, const std::string& text);
std::string GetText(HWND dlg, int id);
// `count` copies of `unit`.
std::string Repeat(const std::string& unit, int count);
// A window's own text (a dialog's title, a control's text).
std::string WindowText(HWND wnd);
// Types ASCII characters one WM_CHAR at a time.
void Type(HWND dlg, int id, const std::string& chars);
// Sets the field to `text`, then types one letter: whether the field took it.
bool TakesOneMore(HWND dlg, int id, const std::string& text);
void SetCheck(HWND dlg, int id, bool checked);  // state plus BN_CLICKED
bool IsChecked(HWND dlg, int id);
// Selects an item of a combo box as the user would (CBN_SELCHANGE follows).
void SelectCombo(HWND dlg, int id, int index);
std::vector<std::string> ComboItems(HWND dlg, int id);
// List view: selects exactly `row` (focus too); LVN_ITEMCHANGED follows.
void SelectListRow(HWND dlg, int id, int row);
void DoubleClickListRow(HWND dlg, int id, int row);
// A left click on the row's label with the mouse messages (NM_CLICK follows).
void ClickListRow(HWND dlg, int id, int row);
// The clipboard's CF_TEXT, or "<none>" when it has none ("<closed>" when it
// cannot be opened). Tests that use the clipboard take the ctest resource
// lock "clipboard": the display has one for every program on it.
std::string ClipboardText();
// Puts `text` on the clipboard as CF_TEXT.
void SetClipboardText(const std::string& text);
int ListRowCount(HWND dlg, int id);
std::string ListCell(HWND dlg, int id, int row, int col);
// The image index of the row's first cell.
int ListRowImage(HWND dlg, int id, int row);
// List box: its lines in order.
std::vector<std::string> ListBoxLines(HWND dlg, int id);
// Tree view: finds an item by its path of texts ("网通/一区"); null when none.
HTREEITEM FindTreeItem(HWND dlg, int id, const std::string& path);
void SelectTreeItem(HWND dlg, int id, HTREEITEM item);
// Clicks the item's check box with the mouse messages, as a user would.
bool ClickTreeCheckBox(HWND dlg, int id, HTREEITEM item);
bool IsTreeItemChecked(HWND dlg, int id, HTREEITEM item);
// A left click at a point of the control's client area.
void ClickAt(HWND ctl, POINT pt);
// Delivers WM_TIMER `timerId` now instead of waiting for it.
void FireTimer(HWND wnd, UINT_PTR timerId);
// A visible top-level window of the calling thread with this caption, or null.
HWND FindDialog(const std::string& caption);
// A top-level window of this process (shown or not) with this caption, or
// null: FindWindow would also find other test programs' windows.
HWND FindOwnWindow(const std::string& caption);

// One item of a popup menu as it was tracked.
struct MenuItemState {
  UINT id;
  std::string text;
  bool grayed;
};
// Runs `open` (which tracks a context menu of this thread), reads the items
// of the first menu that shows, and closes it. Empty when none showed.
std::vector<MenuItemState> CaptureContextMenu(const std::function<void()>& open);
// The item with `id`; one with id 0 when there is none.
MenuItemState FindMenuItem(const std::vector<MenuItemState>& items, UINT id);
// A right click on the dialog's control `id` as the control reports it
// (NM_RCLICK to the dialog).
void RightClickControl(HWND dlg, int id);

}  // namespace testing
}  // namespace kestro
