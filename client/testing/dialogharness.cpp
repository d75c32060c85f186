/*
 * Drives the client's dialogs inside a test program: it pumps messages, answers message boxes from
 * a script and operates controls through window messages. DialogTest::SetUp arms the watchdog and
 * loads the resource library; TearDown pumps, destroys leftover windows, pumps again and only then
 * checks that the expected boxes came. Work for a second thread goes through DispatchThread, whose
 * RunAndPump keeps the calling thread pumping until the job is done. Control helpers such as Click
 * and SetText look the control up through Item, which records a test failure for an unknown id.
 */
#include "dialogharness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "atlwtl/windowimpl.h"

namespace kestro {
namespace testing {

namespace {

// The result keeps its trailing separator so that a file name can be appended: "C:\t\a.exe" has
// its last one at 4, which gives the five characters "C:\t\". Without a separator it is empty.
std::string ProgramDir() {
  char path[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

void InitControlsOnce() {
  // The static's initialiser runs once per process. Both UseResourceLibrary and the UiLoop
  // constructor come through here, so either may be first; a module that is already set up is left
  // as it is.
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_TAB_CLASSES |
                                              ICC_HOTKEY_CLASS | ICC_LISTVIEW_CLASSES |
                                              ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
    if (_Module.GetModuleInstance() == nullptr) _Module.Init(nullptr, ::GetModuleHandle(nullptr));
    return true;
  }();
  (void)done;
}

}  // namespace

HMODULE UseResourceLibrary() {
  InitControlsOnce();
  // A failed load leaves this null, so the next call tries again.
  static HMODULE lib = nullptr;
  if (lib == nullptr) {
    std::string path = ProgramDir() + "KestroRes.dll";
    lib = ::LoadLibraryA(path.c_str());
    if (lib == nullptr) {
      ADD_FAILURE() << "cannot load " << path << ", error " << ::GetLastError();
      return nullptr;
    }
  }
  // Set on each successful call, even when the library was loaded before, so a resource instance
  // changed in between is put back.
  _Module.SetResourceInstance(lib);
  return lib;
}

// ---- UiLoop ----

UiLoop::UiLoop() {
  InitControlsOnce();
  _Module.AddMessageLoop(&m_loop);
}

UiLoop::~UiLoop() {
  // The last messages are dispatched while the loop is still registered with _Module.
  PumpPending();
  _Module.RemoveMessageLoop();
}

// False means WM_QUIT, whose code is kept in m_quitCode; an empty queue gives true.
bool UiLoop::PumpOne() {
  MSG m;
  if (!::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) return true;
  if (m.message == WM_QUIT) {
    m_quitCode = static_cast<int>(m.wParam);
    return false;
  }
  // The loop's filters see the message first; one that they consume is not dispatched again.
  if (!m_loop.PreTranslateMessage(&m)) {
    ::TranslateMessage(&m);
    ::DispatchMessage(&m);
  }
  return true;
}

void UiLoop::PumpPending() {
  MSG m;
  // This call only looks; PumpOne removes the message, so that WM_QUIT is handled in one place.
  while (::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!PumpOne()) return;
  }
}

// Pumps until `done` holds; false on WM_QUIT or when the time is up. The condition is tested after
// each message, so later messages stay queued once it holds.
bool UiLoop::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = ::GetTickCount();
  for (;;) {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!PumpOne()) return false;
      if (done()) return true;
    }
    if (done()) return true;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 0x20, or 32 ms.
    DWORD spent = ::GetTickCount() - start;
    // The wait below lasts at most 20 ms, so a condition that another thread sets without sending
    // a message, such as the flag of RunAndPump, is still noticed soon. With 5 ms left it waits 5.
    if (spent >= timeoutMs) return false;
    // Wakes for posted and sent messages alike.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, std::min<DWORD>(timeoutMs - spent, 20), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
  }
}

void UiLoop::PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

// ---- MessageBoxScript ----

MessageBoxScript::MessageBoxScript() {
  // The hook captures `this`, so it must be gone before the object is. The destructor puts the
  // previous hook back, which lets scripts nest when they end in reverse order.
  m_previous = SetMessageBoxHook(
      [this](HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) { return OnBox(owner, text, caption, type); });
}

MessageBoxScript::~MessageBoxScript() {
  SetMessageBoxHook(m_previous);
}

// Queues one expected box. Boxes must come in the order queued; `textPart` may be any part of the
// text, while a caption must match whole, and an empty one accepts any.
void MessageBoxScript::Expect(const std::string& textPart, int answer, const std::string& caption) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_expected.push_back(Expected{textPart, caption, answer, {}});
}

void MessageBoxScript::ExpectWhileShown(const std::string& textPart, int answer,
                                        std::function<void(HWND owner)> whileShown) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_expected.push_back(Expected{textPart, {}, answer, std::move(whileShown)});
}

std::vector<MessageBoxRecord> MessageBoxScript::Records() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_records;
}

size_t MessageBoxScript::Pending() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_expected.size();
}

void MessageBoxScript::VerifyAndClear() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const Expected& e : m_expected)
    ADD_FAILURE() << "expected message box not shown: \"" << e.textPart << "\"";
  // Cleared after reporting, so a missing box is not reported again by a later check.
  m_expected.clear();
}

// Picks the most declining answer that the box's buttons offer. The mask drops icon and
// default-button flags: MB_YESNO with MB_ICONWARNING is 0x34, masked to 4, and gives IDNO, as that
// box has no Cancel.
int MessageBoxScript::CancelAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: case MB_YESNOCANCEL: case MB_RETRYCANCEL: case MB_CANCELTRYCONTINUE:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

int MessageBoxScript::OnBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  MessageBoxRecord rec{owner, text ? text : "", caption ? caption : "", type, 0};
  std::function<void(HWND)> whileShown;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Only the front expectation is compared. A box out of order is a failure, gets the cancelling
    // answer and leaves the expectation queued.
    const bool matches = !m_expected.empty() && rec.text.find(m_expected.front().textPart) != std::string::npos &&
                         (m_expected.front().caption.empty() || m_expected.front().caption == rec.caption);
    if (matches) {
      rec.answer = m_expected.front().answer;
      // Moved out before pop_front destroys the entry; it runs further down, after the lock is
      // released.
      whileShown = std::move(m_expected.front().whileShown);
      m_expected.pop_front();
    } else {
      rec.answer = CancelAnswer(type);
      ADD_FAILURE() << "unexpected message box \"" << rec.text << "\" (caption \"" << rec.caption
                    << "\", type 0x" << std::hex << type << std::dec << ")"
                    << (m_expected.empty() ? "" : ", expected \"" + m_expected.front().textPart + "\"");
    }
    // Recorded before whileShown runs, so a box opened from within it comes after this one in the
    // records.
    m_records.push_back(rec);
  }
  // The box's time on screen, without the lock (it may lead to other boxes).
  if (whileShown) whileShown(owner);
  return rec.answer;
}

// ---- DispatchThread ----

DispatchThread::DispatchThread() : m_thread([this] { Run(); }) {
  std::unique_lock<std::mutex> lock(m_lock);
  // Returns once Run has published its thread id, so the id is valid as soon as the object is
  // constructed.
  m_wake.wait(lock, [this] { return m_threadId != 0; });
}

DispatchThread::~DispatchThread() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Jobs already queued still run: Run leaves only when the queue is empty, and the join below
    // waits for that.
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void DispatchThread::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_all();
}

// Runs `job` on the dispatch thread while the caller keeps pumping, so the job may send messages
// to the caller's windows without a deadlock. False means timeout or WM_QUIT; the job is not
// withdrawn then and may still run, so what it refers to must live on.
bool DispatchThread::RunAndPump(UiLoop& ui, std::function<void()> job, DWORD timeoutMs) {
  // Shared rather than on the stack, because after a timeout the job sets it when this function
  // has already returned.
  auto done = std::make_shared<std::atomic<bool>>(false);
  Post([job = std::move(job), done] {
    job();
    done->store(true);
  });
  return ui.PumpUntil([done] { return done->load(); }, timeoutMs);
}

void DispatchThread::Run() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_threadId = ::GetCurrentThreadId();
  }
  m_wake.notify_all();
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
      if (m_jobs.empty()) return;  // stopping, nothing left
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();  // runs without the lock
  }
}

// ---- Watchdog ----

Watchdog::Watchdog(DWORD ms, std::string what) : m_disarm(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  // The thread gets copies and so never reaches into the Watchdog object.
  HANDLE disarm = m_disarm;
  m_thread = std::thread([disarm, ms, what] {
    // On timeout the whole test program ends with exit code 3, so tests after the hanging one do
    // not run. A signalled event just lets the thread return.
    if (::WaitForSingleObject(disarm, ms) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "watchdog: %s did not finish within %lu ms\n", what.c_str(),
                   static_cast<unsigned long>(ms));
      std::fflush(stderr);
      ::ExitProcess(3);
    }
  });
}

Watchdog::~Watchdog() {
  ::SetEvent(m_disarm);
  // Joined before the handle is closed, since the thread may still be waiting on it.
  m_thread.join();
  ::CloseHandle(m_disarm);
}

// ---- DialogTest ----

void DialogTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Armed before anything else and released as the last step of TearDown, so the 90 seconds cover
  // set-up, test body and clean-up together.
  watchdog = std::make_unique<Watchdog>(90000, std::string(info->test_suite_name()) + "." + info->name());
  ASSERT_NE(UseResourceLibrary(), nullptr);
}

void DialogTest::TearDown() {
  ui.PumpPending();
  // Windows the test left open go now, so the next test starts clean (heap
  // dialogs that delete themselves with their window are deleted here).
  std::vector<HWND> left;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        // Handles are only collected here; destroying windows during the enumeration would change
        // the list being walked.
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&left));
  for (HWND h : left) {
    char cls[16] = {};
    ::GetClassNameA(h, cls, sizeof(cls));
    // Only windows bound to a window object and standard dialogs are destroyed, so helper windows
    // that the system keeps on this thread survive.
    bool ours = ::GetProp(h, atlwtl::kWindowObjectProp) != nullptr || std::string(cls) == "#32770";
    // Destroying an owner takes its owned windows along, so a handle later in the list may already
    // be gone.
    if (ours && ::IsWindow(h)) ::DestroyWindow(h);
  }
  ui.PumpPending();
  // Checked after the windows are gone, so a box shown while they close still meets its
  // expectation.
  boxes.VerifyAndClear();
  watchdog.reset();
}

// ---- controls ----

HWND Item(HWND dlg, int id) {
  HWND h = ::GetDlgItem(dlg, id);
  if (h == nullptr) ADD_FAILURE() << "no control " << id;
  return h;
}

bool Click(HWND dlg, int id) {
  HWND h = Item(dlg, id);
  if (h == nullptr) return false;
  // A user could not press a disabled button, so trying to is a test failure and not a silent
  // no-op.
  if (!::IsWindowEnabled(h)) {
    ADD_FAILURE() << "control " << id << " is disabled";
    return false;
  }
  ::SendMessage(h, BM_CLICK, 0, 0);
  return true;
}

// The lParam is 0, as for a menu or accelerator command, so the handler gets no control handle.
void Command(HWND wnd, int id, int code) {
  ::SendMessage(wnd, WM_COMMAND, MAKEWPARAM(id, code), 0);
}

void SetText(HWND dlg, int id, const std::string& text) {
  if (HWND h = Item(dlg, id)) ::SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string WindowText(HWND wnd) {
  int n = ::GetWindowTextLengthA(wnd);
  if (n <= 0) return {};
  // One character more than the length, for the terminating null. The reported length may be
  // larger than the text, so the string is cut to what was really copied.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = ::GetWindowTextA(wnd, &s[0], n + 1);
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

std::string GetText(HWND dlg, int id) {
  HWND h = Item(dlg, id);
  if (h == nullptr) return {};
  return WindowText(h);
}

void Type(HWND dlg, int id, const std::string& chars) {
  // Read as unsigned char, so a byte such as 0xC4 arrives as 196 and not as a negative value. A
  // double-byte character goes out as two messages.
  if (HWND h = Item(dlg, id))
    for (unsigned char c : chars) ::SendMessage(h, WM_CHAR, c, 1);
}

// Tests an edit control's length limit. WM_SETTEXT ignores the limit but typed characters obey it:
// with a limit of 10, a text of 9 grows to 10 (true), while one of 10 refuses the "b" (false).
bool TakesOneMore(HWND dlg, int id, const std::string& text) {
  SetText(dlg, id, text);
  Type(dlg, id, "b");
  return GetText(dlg, id).size() == text.size() + 1;
}

// BM_SETCHECK notifies nobody, so the BN_CLICKED that a real click would cause is sent to the
// dialog by hand.
void SetCheck(HWND dlg, int id, bool checked) {
  HWND h = Item(dlg, id);
  if (h == nullptr) return;
  ::SendMessage(h, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(h));
}

// The third, indeterminate state counts as not checked.
bool IsChecked(HWND dlg, int id) {
  HWND h = Item(dlg, id);
  return h != nullptr && ::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SelectCombo(HWND dlg, int id, int index) {
  HWND h = Item(dlg, id);
  if (h == nullptr) return;
  // CB_SETCURSEL returns the index it set, or -1 for one out of range. Index -1 clears the
  // selection and passes the comparison too. It sends no CBN_SELCHANGE, so that follows by hand.
  if (::SendMessage(h, CB_SETCURSEL, index, 0) != index) ADD_FAILURE() << "combo " << id << " has no item " << index;
  ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(h));
}

std::vector<std::string> ComboItems(HWND dlg, int id) {
  std::vector<std::string> items;
  HWND h = Item(dlg, id);
  if (h == nullptr) return items;
  int n = static_cast<int>(::SendMessage(h, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    int len = static_cast<int>(::SendMessage(h, CB_GETLBTEXTLEN, i, 0));
    // Room for the terminating null, which CB_GETLBTEXT writes but does not count.
    std::string s(static_cast<size_t>(len > 0 ? len : 0) + 1, '\0');
    len = static_cast<int>(::SendMessageA(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&s[0])));
    s.resize(static_cast<size_t>(len > 0 ? len : 0));
    items.push_back(s);
  }
  return items;
}

void SelectListRow(HWND dlg, int id, int row) {
  HWND h = Item(dlg, id);
  if (h == nullptr) return;
  // A zero state under this mask, sent for item -1, clears selection and focus on all rows, so
  // afterwards just the wanted row is selected.
  LVITEM none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessage(h, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  LVITEM one{};
  one.state = one.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  if (!::SendMessage(h, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&one)))
    ADD_FAILURE() << "list " << id << " has no row " << row;
}

// The two markers tell a clipboard that could not be opened from one without text.
std::string ClipboardText() {
  if (!::OpenClipboard(nullptr)) return "<closed>";
  std::string text = "<none>";
  if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(::GlobalLock(data))) {
      // The memory block may be larger than the text or lack a terminator, so the search for the
      // end stops at the block's size.
      text.assign(p, strnlen(p, ::GlobalSize(data)));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

void SetClipboardText(const std::string& text) {
  ASSERT_TRUE(::OpenClipboard(nullptr));
  EXPECT_TRUE(::EmptyClipboard());
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  ASSERT_NE(mem, nullptr);
  std::memcpy(::GlobalLock(mem), text.c_str(), text.size() + 1);
  ::GlobalUnlock(mem);
  // Once this succeeds the system owns the memory, which is why it is not freed here.
  EXPECT_NE(::SetClipboardData(CF_TEXT, mem), nullptr);
  ::CloseClipboard();
}

void DoubleClickListRow(HWND dlg, int id, int row) {
  HWND h = Item(dlg, id);
  if (h == nullptr) return;
  // The notification below is made by hand and the list sees no mouse, so the row is selected
  // first, as the first click of a real double click would do.
  SelectListRow(dlg, id, row);
  NMITEMACTIVATE act{};
  act.hdr.hwndFrom = h;
  act.hdr.idFrom = static_cast<UINT_PTR>(id);
  act.hdr.code = NM_DBLCLK;
  act.iItem = row;
  ::SendMessage(dlg, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&act));
}

std::string Repeat(const std::string& unit, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += unit;
  return s;
}

void ClickListRow(HWND dlg, int id, int row) {
  HWND h = Item(dlg, id);
  RECT r{};
  // LVM_GETITEMRECT reads the wanted part of the row from `left` before it fills the rectangle.
  r.left = LVIR_LABEL;
  if (h == nullptr || !::SendMessage(h, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r))) {
    ADD_FAILURE() << "no row " << row << " in list " << id;
    return;
  }
  ClickAt(h, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

int ListRowCount(HWND dlg, int id) {
  HWND h = Item(dlg, id);
  return h ? static_cast<int>(::SendMessage(h, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string ListCell(HWND dlg, int id, int row, int col) {
  HWND h = Item(dlg, id);
  if (h == nullptr) return {};
  // The buffer bounds the result: a longer cell text comes back cut to 4095 characters.
  std::string s(4096, '\0');
  LVITEMA it{};
  it.iSubItem = col;
  it.pszText = &s[0];
  it.cchTextMax = static_cast<int>(s.size());
  int n = static_cast<int>(::SendMessageA(h, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&it)));
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

// The structure starts zeroed, so a row that does not exist gives 0 and looks like one with the
// first image.
int ListRowImage(HWND dlg, int id, int row) {
  LVITEMA it{};
  it.mask = LVIF_IMAGE;
  it.iItem = row;
  ::SendMessageA(Item(dlg, id), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return it.iImage;
}

std::vector<std::string> ListBoxLines(HWND dlg, int id) {
  std::vector<std::string> lines;
  HWND h = Item(dlg, id);
  if (h == nullptr) return lines;
  const int n = static_cast<int>(::SendMessageA(h, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    const LRESULT len = ::SendMessageA(h, LB_GETTEXTLEN, i, 0);
    std::string s(static_cast<size_t>(len > 0 ? len : 0) + 1, '\0');
    const LRESULT got = ::SendMessageA(h, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(got > 0 ? got : 0));
    lines.push_back(s);
  }
  return lines;
}

namespace {
std::string TreeText(HWND tree, HTREEITEM item) {
  char buf[512] = {};
  TVITEMA it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = sizeof(buf);
  ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return buf;
}
}  // namespace

// Walks one level per part of the path: "A/B" looks for A among the roots, then for B among A's
// children. Of equal labels the first is taken. A missing part or an empty path gives null, and a
// label containing "/" cannot be reached.
HTREEITEM FindTreeItem(HWND dlg, int id, const std::string& path) {
  HWND tree = Item(dlg, id);
  if (tree == nullptr) return nullptr;
  HTREEITEM parent = nullptr;
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    HTREEITEM child = reinterpret_cast<HTREEITEM>(::SendMessage(
        tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    while (child != nullptr && TreeText(tree, child) != part)
      child = reinterpret_cast<HTREEITEM>(
          ::SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
    if (child == nullptr) return nullptr;
    parent = child;
  }
  return parent;
}

void SelectTreeItem(HWND dlg, int id, HTREEITEM item) {
  if (HWND tree = Item(dlg, id)) ::SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

bool ClickTreeCheckBox(HWND dlg, int id, HTREEITEM item) {
  HWND tree = Item(dlg, id);
  if (tree == nullptr) return false;
  ::SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  RECT r{};
  std::memcpy(&r, &item, sizeof(item));  // the message takes the item in the rectangle
  // TRUE asks for the label's rectangle alone, not the full row, so its left edge is a known point
  // to the right of the check box.
  if (!::SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) return false;
  // The check box lies left of the label: walk left until the hit test says so.
  for (int x = r.left - 1; x >= 0; --x) {
    TVHITTESTINFO hti{};
    hti.pt = POINT{x, (r.top + r.bottom) / 2};
    HTREEITEM hit = reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hti)));
    // An item's icon can lie between label and check box and belongs to the same item, so the
    // state-image flag is needed as well.
    if (hit == item && (hti.flags & TVHT_ONITEMSTATEICON)) {
      ClickAt(tree, hti.pt);
      return true;
    }
  }
  ADD_FAILURE() << "tree " << id << ": the item shows no check box (no state image)";
  return false;
}

bool IsTreeItemChecked(HWND dlg, int id, HTREEITEM item) {
  HWND tree = Item(dlg, id);
  if (tree == nullptr) return false;
  UINT state = static_cast<UINT>(::SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK));
  // Bits 12 to 15 hold the state image's index: 0x2000 gives 2 (checked), 0x1000 gives 1
  // (unchecked), and 0 means no check box.
  return (state >> 12) == 2;
}

void ClickAt(HWND ctl, POINT pt) {
  LPARAM pos = MAKELPARAM(pt.x, pt.y);
  // The button-up waits in the queue: controls that track the mouse after a
  // button-down (tree and list views) find it there and end their tracking.
  ::PostMessage(ctl, WM_LBUTTONUP, 0, pos);
  ::SendMessage(ctl, WM_LBUTTONDOWN, MK_LBUTTON, pos);
  // A control that does not track the mouse leaves the button-up in the queue; it is dispatched
  // here, after the button-down has returned.
  MSG m;
  while (::PeekMessage(&m, ctl, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) ::DispatchMessage(&m);
}

// Runs the window's timer handler at once, without a real timer or any waiting.
void FireTimer(HWND wnd, UINT_PTR timerId) {
  ::SendMessage(wnd, WM_TIMER, timerId, 0);
}

namespace {
// A timer callback has no parameter for user data, so the capture passes its state through these
// two globals; only one capture can run at a time.
std::vector<MenuItemState>* g_menuCapture = nullptr;  // the capture running, not owned
bool g_menuSeen = false;

void CALLBACK ReadShownMenu(HWND, UINT, UINT_PTR, DWORD) {
  if (g_menuSeen || g_menuCapture == nullptr) return;
  HWND popup = ::FindWindowA("#32768", nullptr);
  // No menu on screen yet: the next tick tries again.
  if (popup == nullptr || !::IsWindowVisible(popup)) return;
  HMENU menu = reinterpret_cast<HMENU>(::SendMessage(popup, MN_GETHMENU, 0, 0));
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
    char text[256] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // A submenu entry has no id of its own and is stored with the id 0xFFFFFFFF.
    g_menuCapture->push_back(MenuItemState{::GetMenuItemID(menu, i), text, (state & (MF_GRAYED | MF_DISABLED)) != 0});
  }
  g_menuSeen = true;
  ::EndMenu();
}
}  // namespace

std::vector<MenuItemState> CaptureContextMenu(const std::function<void()>& open) {
  std::vector<MenuItemState> items;
  g_menuCapture = &items;
  g_menuSeen = false;
  // A menu holds its thread in a modal loop until it closes, but that loop dispatches timer
  // messages. The callback therefore runs while `open` is still busy, reads the menu and closes
  // it, which lets `open` return. If no menu appears, the result is empty.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, ReadShownMenu);
  open();
  ::KillTimer(nullptr, timer);
  g_menuCapture = nullptr;
  return items;
}

MenuItemState FindMenuItem(const std::vector<MenuItemState>& items, UINT id) {
  for (const MenuItemState& item : items)
    if (item.id == id) return item;
  // "Not found" is an item with id 0 and empty text, so callers must compare the id before they
  // rely on its other values.
  return MenuItemState{0, "", false};
}

void RightClickControl(HWND dlg, int id) {
  NMHDR hdr{Item(dlg, id), static_cast<UINT_PTR>(id), static_cast<UINT>(NM_RCLICK)};
  ::SendMessage(dlg, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&hdr));
}

HWND FindDialog(const std::string& caption) {
  struct Search {
    const std::string* caption;
    HWND found;
  } s{&caption, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        // Hidden windows are skipped, and only the calling thread's windows are searched;
        // FindOwnWindow covers the whole process and hidden windows too.
        if (::IsWindowVisible(h) && *s->caption == WindowText(h)) {
          s->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND FindOwnWindow(const std::string& caption) {
  struct Search {
    const std::string* caption;
    HWND found;
  } s{&caption, nullptr};
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(h, &pid);
        // The process is compared first, so no text is fetched from foreign windows. For a window
        // of another thread here, reading the text waits until that thread handles the message.
        if (pid == ::GetCurrentProcessId() && *s->caption == WindowText(h)) {
          s->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace testing
}  // namespace kestro
