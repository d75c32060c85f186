// The MFC-style layer under Wine: message maps, modeless and modal dialogs,
// deferred deletion, pre-translation through the thread's message hook,
// calls carried to the user-interface thread, message boxes through the
// seam, folder listing and GDI objects.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "atlwtl/messagebox.h"
#include "lifetimecanary.h"
#include "mfcstyle/afxwin.h"
#include "testres.h"

namespace {

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp("MfcTest") {}
  BOOL InitInstance() override {
    ++starts;
    return TRUE;
  }
  int starts = 0;
};
// The constructor registers it as the application before a test runs, so AfxGetApp finds it.
CTestApp theApp;

// Empties the queue without waiting. Removing messages also runs the thread's hook, and
// PeekMessage delivers messages sent from other threads, which the invoke test relies on.
void Pump() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

const UINT WM_PROBE = WM_APP + 7;

// Records its handler calls in the caller's log, so tests can compare their order. The log must
// outlive the dialog, as the destructor writes to it too.
class CProbeDlg : public CDialog {
 public:
  explicit CProbeDlg(std::vector<std::string>* log) : CDialog(IDD_MFC_TEST), m_log(log) {}
  ~CProbeDlg() override { m_log->push_back("deleted"); }

  BOOL OnInitDialog() override {
    m_log->push_back("init");
    // The dialog template has already made the control, so it is subclassed here and not created.
    m_edit.SubclassDlgItem(IDC_MFC_EDIT, this);
    return TRUE;
  }
  LRESULT OnProbe(WPARAM w, LPARAM l) {
    m_log->push_back("probe " + std::to_string(w) + " " + std::to_string(l));
    return 42;
  }
  void OnGo() { m_log->push_back("go"); }
  void OnRange(UINT id) { m_log->push_back("range " + std::to_string(id)); }
  void OnTimer(UINT_PTR id) {
    // A Windows timer repeats until killed; stopping it here leaves one timer line in the log.
    KillTimer(id);
    m_log->push_back("timer " + std::to_string(id));
  }
  void OnOK() override {
    m_log->push_back("ok");
    CDialog::OnOK();
  }
  // Destroyed inside its own message: the object goes after the outermost.
  LRESULT OnSelfDestroy(WPARAM, LPARAM) {
    ::DestroyWindow(m_hWnd);
    // Checked before a member is touched: if the object were already freed, reading m_log or
    // m_hWnd would read freed memory.
    kestro::testing::EndIfFreed(kestro::testing::LifetimeCanary::Get(), "a dialog destroyed in its message");
    m_log->push_back(m_hWnd == nullptr ? "handle cleared" : "handle kept");
    m_log->push_back("still alive");
    return 0;
  }
  // Shows a box; whoever frees the dialog meanwhile must wait for it.
  LRESULT OnBox(WPARAM, LPARAM) {
    MessageBox("确定吗", "", MB_OKCANCEL);
    kestro::testing::EndIfFreed(kestro::testing::LifetimeCanary::Get(), "a dialog freed by its owner under its box");
    m_log->push_back(m_hWnd == nullptr ? "after box, window gone" : "after box, window kept");
    return 0;
  }
  void PostNcDestroy() override {
    m_log->push_back("final");
    // For dialogs that nobody else owns. The flag must stay false for stack objects and for
    // dialogs ended by DestroyAndDelete, which brings its own delete.
    if (m_deleteAtEnd) delete this;
  }
  bool m_deleteAtEnd = false;
  CEdit m_edit;

 private:
  std::vector<std::string>* m_log;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
  ON_MESSAGE(WM_PROBE, OnProbe)
  ON_MESSAGE(WM_APP + 8, OnSelfDestroy)
  ON_MESSAGE(WM_APP + 10, OnBox)
  ON_BN_CLICKED(IDC_MFC_GO, OnGo)
  ON_COMMAND_RANGE(IDC_MFC_A, IDC_MFC_B, OnRange)
  ON_WM_TIMER()
END_MESSAGE_MAP()

void Click(HWND dlg, int id) {
  ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

TEST(MfcStyle, StartsOnceOnTheCallingThread) {
  EXPECT_TRUE(theApp.EnsureStarted());
  EXPECT_TRUE(theApp.EnsureStarted());
  EXPECT_EQ(theApp.starts, 1);
  EXPECT_EQ(theApp.GetUiThreadId(), ::GetCurrentThreadId());
  EXPECT_EQ(AfxGetApp(), &theApp);
}

TEST(MfcStyle, MessageMapRoutesMessagesCommandsRangesAndTimers) {
  ASSERT_TRUE(theApp.EnsureStarted());
  // Declared outside the inner block because the dialog's destructor still adds "deleted" when
  // that block ends.
  std::vector<std::string> log;
  {
    CProbeDlg dlg(&log);
    ASSERT_TRUE(dlg.Create(IDD_MFC_TEST));
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
    EXPECT_EQ(dlg.GetWindowText(), "测试");
    EXPECT_EQ(::SendMessage(dlg.m_hWnd, WM_PROBE, 3, 4), 42);
    Click(dlg.m_hWnd, IDC_MFC_GO);
    // Logs 1004; then A logs 1003 as a button and 1003 as an accelerator, while EN_CHANGE adds
    // nothing: three range lines from four commands.
    Click(dlg.m_hWnd, IDC_MFC_B);
    Click(dlg.m_hWnd, IDC_MFC_A);
    // An accelerator command (code 1) reaches ON_COMMAND_RANGE too; a
    // notification code of another kind does not.
    ::SendMessage(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MFC_A, 1), 0);
    ::SendMessage(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MFC_A, EN_CHANGE), 0);
    dlg.SetTimer(9, 10);
    // Waits at most two seconds, so a timer that does not fire shows up as a wrong log and not as
    // a hang.
    const DWORD until = ::GetTickCount() + 2000;
    while (::GetTickCount() < until && log.back() != "timer 9") {
      Pump();
      ::Sleep(5);
    }
    EXPECT_EQ(dlg.m_edit.GetDlgCtrlID(), IDC_MFC_EDIT);
    ::SetWindowTextA(dlg.m_edit.m_hWnd, "文字");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MFC_EDIT), "文字");
    // A modeless dialog hides on OK.
    Click(dlg.m_hWnd, IDOK);
    EXPECT_FALSE(::IsWindowVisible(dlg.m_hWnd));
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
    ::DestroyWindow(dlg.m_hWnd);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
  }
  const std::vector<std::string> want = {"init", "probe 3 4", "go", "range 1004", "range 1003", "range 1003",
                                         "timer 9", "ok", "final", "deleted"};
  EXPECT_EQ(log, want);
}

// The probe dialogs of the lifetime tests: counted and kept poisoned when
// freed (lifetimecanary.h), so a free under a handler ends the test at once.
using CountedProbeDlg = kestro::testing::Canaried<CProbeDlg>;

TEST(MfcStyle, WindowDestroyedInsideItsOwnMessageIsDeletedAfterTheOutermost) {
  kestro::testing::LifetimeCanary& canary = kestro::testing::LifetimeCanary::Get();
  canary.Reset();
  std::vector<std::string> log;
  auto* dlg = new CountedProbeDlg(&log);
  dlg->m_deleteAtEnd = true;
  ASSERT_TRUE(dlg->Create(IDD_MFC_TEST));
  // Saved now, because the dialog frees itself during the send and dlg must not be used
  // afterwards.
  HWND h = dlg->m_hWnd;
  ::SendMessage(h, WM_APP + 8, 0, 0);
  EXPECT_FALSE(::IsWindow(h));
  const std::vector<std::string> want = {"init", "handle cleared", "still alive", "final", "deleted"};
  EXPECT_EQ(log, want);
  EXPECT_TRUE(kestro::testing::FreedOnceIntact(canary));
  canary.Reset();
}

TEST(MfcStyle, OwnerFreeingADialogUnderItsBoxDeletesItOnceAfterTheBox) {
  ASSERT_TRUE(theApp.EnsureStarted());
  kestro::testing::LifetimeCanary& canary = kestro::testing::LifetimeCanary::Get();
  canary.Reset();
  std::vector<std::string> log;
  auto* dlg = new CountedProbeDlg(&log);
  ASSERT_TRUE(dlg->Create(IDD_MFC_TEST));
  HWND h = dlg->m_hWnd;
  // The hook takes the place of the open box and runs inside OnBox, at message depth 1. It
  // captures locals by reference, so the old hook must be back before the test returns.
  MessageBoxHook old = SetMessageBoxHook([&](HWND, LPCTSTR, LPCTSTR, UINT) {
    dlg->DestroyAndDelete();  // the owner lets it go while the box is open
    log.push_back(::IsWindow(h) ? "in box, window kept" : "in box, window gone");
    return IDOK;
  });
  ::SendMessage(h, WM_APP + 10, 0, 0);
  SetMessageBoxHook(old);
  const std::vector<std::string> want = {"init", "in box, window gone", "after box, window gone", "final", "deleted"};
  EXPECT_EQ(log, want);
  EXPECT_TRUE(kestro::testing::FreedOnceIntact(canary));
  canary.Reset();

  // Outside its messages it goes at once; an object without a window too.
  log.clear();
  auto* idle = new CProbeDlg(&log);
  ASSERT_TRUE(idle->Create(IDD_MFC_TEST));
  // No message is running, so WM_NCDESTROY is itself the outermost one and the object is freed
  // before this call returns.
  idle->DestroyAndDelete();
  EXPECT_EQ(log, (std::vector<std::string>{"init", "final", "deleted"}));
  log.clear();
  (new CProbeDlg(&log))->DestroyAndDelete();
  // Without a window there is no WM_NCDESTROY, hence neither "init" nor "final".
  EXPECT_EQ(log, std::vector<std::string>{"deleted"});
}

TEST(MfcStyle, ModalDialogEndsWithOkFromItsOwnLoop) {
  std::vector<std::string> log;
  CProbeDlg dlg(&log);
  // Clicks OK once the modal loop runs.
  struct Clicker {
    // A timer without a window runs from whichever loop dispatches the thread's messages, here the
    // dialog's own. The click is posted, so the callback returns before OK ends the loop.
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
      ::KillTimer(nullptr, id);
      HWND d = ::FindWindowA(nullptr, "测试");
      if (d) ::PostMessage(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  };
  ::SetTimer(nullptr, 0, 50, Clicker::Fire);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  // The stack object is still alive at this comparison, so "deleted" is not expected.
  const std::vector<std::string> want = {"init", "ok", "final"};
  EXPECT_EQ(log, want);
}

// Pre-translation: the hook offers a window's keys to its dialog and thread
// messages to the application's main window.
class CKeyDlg : public CDialog {
 public:
  CKeyDlg() : CDialog(IDD_MFC_TEST) {}
  // Counts what it consumes. Returning TRUE makes the hook turn the message into WM_NULL, so the
  // target window does not get the key.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F2) {
      ++f2;
      return TRUE;
    }
    // A null handle marks a thread message, which the hook gives to the application and the
    // application to m_pMainWnd.
    if (msg->message == WM_APP + 9 && msg->hwnd == nullptr) {
      ++threadMessages;
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
  int f2 = 0, threadMessages = 0;
};

TEST(MfcStyle, ThreadHookOffersKeysAndThreadMessagesToTheWindows) {
  ASSERT_TRUE(theApp.EnsureStarted());
  CKeyDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MFC_TEST));
  // Thread messages reach the dialog through this pointer; keys reach it by the hook's climb from
  // the edit control to its parent. Both are posted below because the hook sees queued messages,
  // not sent ones.
  theApp.m_pMainWnd = &dlg;
  ::PostMessage(::GetDlgItem(dlg.m_hWnd, IDC_MFC_EDIT), WM_KEYDOWN, VK_F2, 0);
  ::PostThreadMessage(::GetCurrentThreadId(), WM_APP + 9, 0, 0);
  Pump();
  EXPECT_EQ(dlg.f2, 1);
  EXPECT_EQ(dlg.threadMessages, 1);
  // The dialog is a local object; a pointer left behind would dangle at the next thread message.
  theApp.m_pMainWnd = nullptr;
}

TEST(MfcStyle, InvokeRunsOnTheUserInterfaceThreadAndWaits) {
  ASSERT_TRUE(theApp.EnsureStarted());
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> returned{false};
  // The call blocks this thread until the main one handles messages, so joining before the pump
  // loop would deadlock.
  std::thread other([&] {
    EXPECT_TRUE(theApp.InvokeOnUiThread([&] { ranOn = ::GetCurrentThreadId(); }));
    returned = true;
  });
  const DWORD until = ::GetTickCount() + 3000;
  while (!returned && ::GetTickCount() < until) {
    Pump();
    ::Sleep(2);
  }
  other.join();
  EXPECT_EQ(ranOn.load(), ::GetCurrentThreadId());
}

TEST(MfcStyle, MessageBoxesGoThroughTheSeamWithTheApplicationCaption) {
  std::string text, caption;
  MessageBoxHook old = SetMessageBoxHook([&](HWND, LPCTSTR t, LPCTSTR c, UINT) {
    text = t;
    caption = c ? c : "";
    return IDYES;
  });
  EXPECT_EQ(AfxMessageBox("确定吗", MB_YESNO), IDYES);
  SetMessageBoxHook(old);
  EXPECT_EQ(text, "确定吗");
  EXPECT_EQ(caption, "MfcTest");
}

TEST(MfcStyle, FileFindListsEntriesAndDots) {
  char tmp[MAX_PATH];
  ASSERT_GT(::GetTempPathA(MAX_PATH, tmp), 0u);
  const std::string dir = std::string(tmp) + "mfcstyle_find";
  ::CreateDirectoryA(dir.c_str(), nullptr);
  for (const char* name : {"a.gif", "b.gif", "c.txt"}) {
    FILE* f = std::fopen((dir + "\\" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  CFileFind ff;
  std::vector<std::string> names;
  BOOL more = ff.FindFile((dir + "\\*.gif").c_str());
  while (more) {
    // With two matches the body runs twice, the second time with more already FALSE; that entry is
    // still valid and must be read.
    more = ff.FindNextFile();
    if (!ff.IsDots()) names.push_back(ff.GetFileName());
  }
  // The file system decides the order of the listing, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.gif", "b.gif"}));
  // The finished search still holds its last entry, and its path begins with the folder and
  // separator taken from the pattern.
  EXPECT_EQ(ff.GetFilePath().substr(0, dir.size() + 1), dir + "\\");
  EXPECT_FALSE(CFileFind().FindFile((dir + "\\*.none").c_str()));
}

TEST(MfcStyle, ListAndRichEditControlsCreatedAndTakenOver) {
  // Loading the library registers the RichEdit20A class used below; without it that control could
  // not be created.
  ASSERT_TRUE(AfxInitRichEdit2());
  CWnd host;
  // A null class name picks the layer's own class and binds during creation; the controls below
  // name their classes and are subclassed afterwards.
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(host.m_hWnd), &host);

  CListCtrl list;
  ASSERT_TRUE(list.CreateEx(0, WC_LISTVIEW, "", WS_CHILD | LVS_REPORT, 0, 0, 200, 100, host.m_hWnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(11))));
  EXPECT_EQ(list.InsertColumn(0, "名字", LVCFMT_LEFT, 80), 0);
  EXPECT_EQ(list.InsertItem(0, "甲"), 0);
  EXPECT_EQ(list.InsertItem(1, "乙"), 1);
  EXPECT_TRUE(list.SetItemData(1, 4242));
  EXPECT_EQ(list.GetItemData(1), 4242u);
  EXPECT_EQ(list.FindItemByData(4242), 1);
  // The search goes by stored value, not by row number: 4242 sits in row 1, and no row stores 1.
  EXPECT_EQ(list.FindItemByData(1), -1);
  EXPECT_TRUE(list.SetItemText(0, 0, "丙"));
  EXPECT_EQ(list.GetItemText(0, 0), "丙");
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_EQ(list.GetItemCount(), 1);

  CRichEditCtrl edit;
  ASSERT_TRUE(edit.CreateEx(0, "RichEdit20A", "", WS_CHILD | ES_MULTILINE, 0, 100, 200, 80, host.m_hWnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(12))));
  edit.SetSel(-1, -1);
  edit.ReplaceSel("第一行");
  edit.SetSel(-1, -1);
  edit.ReplaceSel("\r第二行");
  EXPECT_EQ(edit.GetLineCount(), 2);
  EXPECT_GT(edit.GetTextLength(), 0);

  ::DestroyWindow(host.m_hWnd);  // the children go first and give up their objects
  EXPECT_EQ(list.m_hWnd, nullptr);
  EXPECT_EQ(edit.m_hWnd, nullptr);
  EXPECT_EQ(host.m_hWnd, nullptr);
}

TEST(MfcStyle, GdiObjectsOwnTheirHandles) {
  CBrush brush(RGB(1, 2, 3));
  EXPECT_NE(brush.GetSafeHandle(), nullptr);
  LOGFONTA lf{};
  lf.lfHeight = -12;
  CFont font;
  EXPECT_TRUE(font.CreateFontIndirect(&lf));
  LOGFONTA back{};
  EXPECT_TRUE(font.GetLogFont(&back));
  EXPECT_EQ(back.lfHeight, -12);
  CImageList list;
  EXPECT_TRUE(list.Create(32, 32, ILC_COLOR24 | ILC_MASK, 1, 1));
  // The last two arguments of Create reserve room for images; none has been added yet.
  EXPECT_EQ(list.GetImageCount(), 0);
  EXPECT_TRUE(AfxInitRichEdit2());
}

}  // namespace
