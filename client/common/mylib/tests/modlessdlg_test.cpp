// Modeless dialogs from the resource library: lifetime, close-all, deletion
// inside and outside messages, accelerators and the accelerator table.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "atlwtl/atlwtl.h"
#include "dialogharness.h"
#include "lifetimecanary.h"
#include "modlessdlg.h"
#include "resource.h"

using namespace kestro::testing;

namespace {

// What happened to the sample dialogs, in order (shared by all of them).
std::vector<std::string> g_log;
std::map<std::string, int> g_deletes;


}  // namespace

// A heap dialog on the sample template, logging what happens to it.
class Sample : public CModlessDlg<Sample>, public CDialogResize<Sample> {
 public:
  enum { IDD = IDD_SAMPLE };
  explicit Sample(std::string name) : m_name(std::move(name)) {}
  ~Sample() override {
    ++g_deletes[m_name];
    g_log.push_back(m_name + ":deleted");
  }
  std::string m_name;
  bool m_closeOnInit = false;
  int m_sizes = 0;
  int m_editKeys = 0;  // WM_KEYDOWN that reached the edit field
  CContainedWindow m_edit{this, 1};

  BEGIN_DLGRESIZE_MAP(Sample)
    DLGRESIZE_CONTROL(IDC_SAMPLE_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_SAMPLE_EDIT, DLSZ_SIZE_X)
  END_DLGRESIZE_MAP()

  BEGIN_MSG_MAP(Sample)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CLOSE_ALL_MODELESS, OnCloseAll)
    COMMAND_ID_HANDLER(IDOK, OnAsk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(ID_TOGGLE_SHOW, OnAccelCommand)
    COMMAND_RANGE_HANDLER(9000, 9999, OnAccelCommand)
    CHAIN_MSG_MAP(CDialogResize<Sample>)
    CHAIN_MSG_MAP(CModlessDlg<Sample>)
  ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_KEYDOWN, OnEditKeyDown)
  END_MSG_MAP()

  LRESULT OnEditKeyDown(UINT, WPARAM, LPARAM, BOOL& handled) {
    ++m_editKeys;
    handled = FALSE;
    return 0;
  }

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    m_edit.SubclassWindow(GetDlgItem(IDC_SAMPLE_EDIT));
    DlgResize_Init(false, false);
    if (m_closeOnInit) CloseDialog(0);
    return TRUE;
  }
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
    ++m_sizes;
    handled = FALSE;
    return 0;
  }
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
    CloseDialog(0);
    g_log.push_back(m_name + (m_hWnd == nullptr && m_deleteState == 2 ? ":closed-in-handler" : ":unexpected"));
    return 0;
  }
  // Asks, then notes whether the window outlived the box.
  LRESULT OnAsk(WORD, WORD, HWND, BOOL&) {
    ShowMessageBox(m_hWnd, "继续?", "", MB_YESNO);
    g_log.push_back(m_name + (::IsWindow(m_hWnd) ? ":answered" : ":answered-closed"));
    return 0;
  }
  // Opens `m_opensOnClose` (a new dialog) when the close-all message comes.
  LRESULT OnCloseAll(UINT, WPARAM, LPARAM, BOOL& handled) {
    if (!m_opensOnClose.empty()) {
      auto* late = new Sample(m_opensOnClose);
      late->ShowDlg(true, nullptr);
    }
    handled = FALSE;
    return 0;
  }
  std::string m_opensOnClose;
  LRESULT OnAccelCommand(WORD code, WORD id, HWND, BOOL&) {
    g_log.push_back(m_name + ":cmd" + std::to_string(id) + "/" + std::to_string(code));
    return 0;
  }
};

// The ActiveX dialog base, deleted like the others.
class AxSample : public CModlessDlg<AxSample, CAxDialogImpl<AxSample>> {
 public:
  enum { IDD = IDD_SAMPLE };
  ~AxSample() override {
    ++g_deletes["ax"];
    g_log.push_back("ax:deleted");
  }
  BEGIN_MSG_MAP(AxSample)
    CHAIN_MSG_MAP(CModlessDlg<AxSample, CAxDialogImpl<AxSample>>)
  END_MSG_MAP()
  BOOL CreateActiveXControls(UINT id) override {
    g_log.push_back("ax:controls" + std::to_string(id));
    return TRUE;
  }
};

class ModlessDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_log.clear();
    g_deletes.clear();
  }
  void TearDown() override {
    SendCloseAllToModelessWindows();
    EXPECT_TRUE(g_modelessWindows.empty());
    DialogTest::TearDown();
  }
  static size_t Listed(HWND h) {
    return static_cast<size_t>(std::count_if(g_modelessWindows.begin(), g_modelessWindows.end(),
                                             [h](const CWindow& w) { return w.m_hWnd == h; }));
  }
};

TEST_F(ModlessDlgTest, ShowHideShowKeepsOneWindow) {
  auto* dlg = new Sample("a");
  EXPECT_EQ(dlg->m_deleteState, 1);
  EXPECT_EQ(ui.Loop().FilterCount(), 1u);  // registered from construction on
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND first = dlg->m_hWnd;
  EXPECT_TRUE(::IsWindowVisible(first));
  EXPECT_EQ(GetText(first, IDC_SAMPLE_LABEL), "玩家名:");
  ASSERT_TRUE(dlg->ShowDlg(false, nullptr));
  EXPECT_FALSE(::IsWindowVisible(first));
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  EXPECT_EQ(dlg->m_hWnd, first);
  EXPECT_TRUE(::IsWindowVisible(first));
  EXPECT_EQ(Listed(first), 1u);
  SendCloseAllToModelessWindows();
  EXPECT_EQ(g_deletes["a"], 1);
  EXPECT_EQ(ui.Loop().FilterCount(), 0u);
}

TEST_F(ModlessDlgTest, CloseAllDeletesEachOpenDialogExactlyOnce) {
  auto* shown = new Sample("shown");
  auto* hidden = new Sample("hidden");
  auto* twice = new Sample("twice");
  auto* unopened = new Sample("unopened");  // no window: not listed, not closed
  Sample member("member");                   // kept by its owner
  member.m_deleteState = 0;
  ASSERT_TRUE(shown->ShowDlg(true, nullptr));
  ASSERT_TRUE(hidden->ShowDlg(false, nullptr));
  ASSERT_TRUE(twice->ShowDlg(true, nullptr));
  ASSERT_TRUE(twice->ShowDlg(true, nullptr));
  ASSERT_TRUE(member.ShowDlg(true, nullptr));
  EXPECT_EQ(g_modelessWindows.size(), 4u);
  SendCloseAllToModelessWindows();
  EXPECT_EQ(g_deletes, (std::map<std::string, int>{{"hidden", 1}, {"shown", 1}, {"twice", 1}}));
  EXPECT_TRUE(g_modelessWindows.empty());
  EXPECT_EQ(member.m_hWnd, nullptr);
  // A member dialog gets a new window on the next show.
  ASSERT_TRUE(member.ShowDlg(true, nullptr));
  EXPECT_NE(member.m_hWnd, nullptr);
  member.CloseDialog(0);
  EXPECT_EQ(member.m_hWnd, nullptr);
  delete unopened;
  EXPECT_EQ(g_deletes["unopened"], 1);
}

TEST_F(ModlessDlgTest, DestroyedWindowLeavesTheListSoARecycledHandleGetsNothing) {
  auto* dlg = new Sample("gone");
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND h = dlg->m_hWnd;
  ::DestroyWindow(h);  // outside any message of the dialog: deleted at once
  EXPECT_EQ(g_deletes["gone"], 1);
  EXPECT_EQ(Listed(h), 0u);
  // Another window that may get the same handle value never sees 5801.
  struct Other : CWindowImpl<Other> {
    int closeAll = 0;
    BEGIN_MSG_MAP(Other)
      MESSAGE_HANDLER(WM_CLOSE_ALL_MODELESS, OnCloseAll)
    END_MSG_MAP()
    LRESULT OnCloseAll(UINT, WPARAM, LPARAM, BOOL&) {
      ++closeAll;
      return 0;
    }
  } other;
  ASSERT_NE(other.Create(nullptr, RECT{0, 0, 10, 10}, nullptr, WS_POPUP), nullptr);
  SendCloseAllToModelessWindows();
  EXPECT_EQ(other.closeAll, 0);
  // A stale entry that somebody left behind is skipped once its window is gone.
  AddModelessWindow(other);
  HWND otherHandle = other;
  other.DestroyWindow();
  RemoveModelessWindow(otherHandle);
  EXPECT_TRUE(g_modelessWindows.empty());
}

TEST_F(ModlessDlgTest, CloseDialogInsideACommandDeletesAfterTheCommandReturns) {
  auto* dlg = new Sample("cancel");
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND h = dlg->m_hWnd;
  ASSERT_TRUE(Click(h, IDCANCEL));
  EXPECT_EQ(g_log, (std::vector<std::string>{"cancel:closed-in-handler", "cancel:deleted"}));
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(Listed(h), 0u);
}

TEST_F(ModlessDlgTest, DestroyingTheParentDeletesTheChildDialogAtOnce) {
  struct Parent : CWindowImpl<Parent> {
    BEGIN_MSG_MAP(Parent)
    END_MSG_MAP()
  } parent;
  ASSERT_NE(parent.Create(nullptr, RECT{0, 0, 200, 200}, nullptr, WS_OVERLAPPEDWINDOW), nullptr);
  auto* child = new Sample("child");
  ASSERT_TRUE(child->ShowDlg(true, parent));
  EXPECT_EQ(::GetWindow(child->m_hWnd, GW_OWNER), parent.m_hWnd);
  parent.DestroyWindow();
  EXPECT_EQ(g_deletes["child"], 1);  // before any message is pumped
  EXPECT_TRUE(g_modelessWindows.empty());
}

TEST_F(ModlessDlgTest, CloseDialogWithoutWindowDoesNothingAndFailedCreationKeepsTheObject) {
  auto* dlg = new Sample("nowindow");
  dlg->CloseDialog(0);
  EXPECT_EQ(g_deletes["nowindow"], 0);
  // A window destroyed while it is being created: ShowDlg fails, the object stays.
  dlg->m_closeOnInit = true;
  EXPECT_FALSE(dlg->ShowDlg(true, nullptr));
  EXPECT_EQ(g_deletes["nowindow"], 0);
  EXPECT_EQ(dlg->m_deleteState, 1);
  EXPECT_EQ(dlg->m_hWnd, nullptr);
  EXPECT_TRUE(g_modelessWindows.empty());
  dlg->m_closeOnInit = false;
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));  // a later call tries again
  dlg->CloseDialog(0);
  EXPECT_EQ(g_deletes["nowindow"], 1);
}

TEST_F(ModlessDlgTest, MissingTemplateFailsAndTheOwnerDeletes) {
  struct Missing : CModlessDlg<Missing> {
    enum { IDD = 4711 };
    BEGIN_MSG_MAP(Missing)
      CHAIN_MSG_MAP(CModlessDlg<Missing>)
    END_MSG_MAP()
  };
  auto* dlg = new Missing;
  EXPECT_FALSE(dlg->ShowDlg(true, nullptr));
  EXPECT_EQ(dlg->m_hWnd, nullptr);
  EXPECT_TRUE(g_modelessWindows.empty());
  delete dlg;
  EXPECT_EQ(ui.Loop().FilterCount(), 0u);
}

TEST_F(ModlessDlgTest, AxDialogIsDeletedLikeTheOthers) {
  auto* dlg = new AxSample;
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  EXPECT_EQ(g_log, std::vector<std::string>{"ax:controls" + std::to_string(IDD_SAMPLE)});
  SendCloseAllToModelessWindows();
  EXPECT_EQ(g_deletes["ax"], 1);
}

TEST_F(ModlessDlgTest, OwnerDeletingAnOpenDialogTakesTheWindowAlong) {
  auto* dlg = new Sample("owned");
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND h = dlg->m_hWnd;
  delete dlg;
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(g_deletes["owned"], 1);
  EXPECT_TRUE(g_modelessWindows.empty());
}

TEST_F(ModlessDlgTest, AnOwnerReleasingADialogThatShowsABoxFreesItOnceAfterTheBoxReturns) {
  LifetimeCanary& canary = LifetimeCanary::Get();
  canary.Reset();
  auto* dlg = new kestro::testing::Canaried<Sample>("boxed");
  dlg->m_deleteState = 0;  // kept by its owner, the test
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND h = dlg->m_hWnd;
  boxes.ExpectWhileShown("继续?", IDYES, [&](HWND) {
    dlg->ReleaseDialog();  // the owner goes while the box shows
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(canary.Destroyed(), 0) << "freed while its box shows";
  });
  ASSERT_TRUE(Click(h, IDOK));
  EXPECT_EQ(g_log, (std::vector<std::string>{"boxed:answered-closed", "boxed:deleted"}));
  EXPECT_EQ(canary.Destroyed(), 1);
  EXPECT_EQ(canary.Frees(), 1);
  EXPECT_TRUE(canary.Intact()) << "written after it was freed";
  // Released outside any message: at once, window and object.
  auto* idle = new kestro::testing::Canaried<Sample>("idle");
  idle->m_deleteState = 0;
  ASSERT_TRUE(idle->ShowDlg(true, nullptr));
  idle->ReleaseDialog();
  EXPECT_EQ(g_deletes["idle"], 1);
  EXPECT_EQ(canary.Frees(), 2);
  canary.Reset();
}

TEST_F(ModlessDlgTest, ADialogDeletedWhileAnotherDialogsHandlerRunsWaitsForThatHandler) {
  // A box of "outer" is up; "inner" is destroyed meanwhile outside its own
  // messages: it goes when the outer handler has returned.
  auto* outer = new Sample("outer");
  auto* inner = new Sample("inner");
  ASSERT_TRUE(outer->ShowDlg(true, nullptr));
  ASSERT_TRUE(inner->ShowDlg(true, nullptr));
  HWND innerWnd = inner->m_hWnd;
  boxes.ExpectWhileShown("继续?", IDYES, [&](HWND) {
    ::DestroyWindow(innerWnd);
    EXPECT_EQ(g_deletes["inner"], 0);
  });
  ASSERT_TRUE(Click(outer->m_hWnd, IDOK));
  EXPECT_EQ(g_log, (std::vector<std::string>{"outer:answered", "inner:deleted"}));
  outer->CloseDialog(0);
}

// A dialog closed while another dialog's box is up: its free waits for the
// box, but its slot is emptied at once (nothing hands out a dialog whose
// free is pending), and a second release of it queues nothing more.
TEST_F(ModlessDlgTest, ADialogClosedUnderAnotherDialogsBoxLeavesItsSlotAtOnceAndIsFreedOnce) {
  LifetimeCanary& canary = LifetimeCanary::Get();
  canary.Reset();
  auto* outer = new Sample("outer");
  Sample* slot = new kestro::testing::Canaried<Sample>("inner");
  slot->SetSlot(&slot);
  Sample* inner = slot;
  ASSERT_TRUE(outer->ShowDlg(true, nullptr));
  ASSERT_TRUE(inner->ShowDlg(true, nullptr));
  const HWND innerWnd = inner->m_hWnd;
  boxes.ExpectWhileShown("继续?", IDYES, [&](HWND) {
    ASSERT_TRUE(Click(innerWnd, IDCANCEL));  // closed inside its own command
    EXPECT_EQ(slot, nullptr) << "the slot names a dialog whose free is pending";
    EXPECT_EQ(canary.Destroyed(), 0) << "freed under the box";
    inner->ReleaseDialog();  // an owner that still held it lets it go too
    EXPECT_EQ(canary.Destroyed(), 0) << "freed under the box";
  });
  ASSERT_TRUE(Click(outer->m_hWnd, IDOK));
  EXPECT_EQ(g_log, (std::vector<std::string>{"inner:closed-in-handler", "outer:answered", "inner:deleted"}));
  EXPECT_TRUE(FreedOnceIntact(canary));
  outer->CloseDialog(0);
  canary.Reset();
}

TEST_F(ModlessDlgTest, CloseAllAlsoClosesADialogOpenedWhileItRuns) {
  auto* first = new Sample("first");
  first->m_opensOnClose = "late";
  ASSERT_TRUE(first->ShowDlg(true, nullptr));
  SendCloseAllToModelessWindows();
  EXPECT_EQ(g_deletes["first"], 1);
  EXPECT_EQ(g_deletes["late"], 1) << "opened during the close-all";
  EXPECT_TRUE(g_modelessWindows.empty());
}

TEST_F(ModlessDlgTest, ResizeMapPlacesControlsFromTheFirstResizeOn) {
  auto* dlg = new Sample("resize");
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND h = dlg->m_hWnd;
  int sizesAfterShow = dlg->m_sizes;
  auto rectOf = [h](int id) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(h, id), &r);
    ::MapWindowPoints(nullptr, h, reinterpret_cast<LPPOINT>(&r), 2);
    return r;
  };
  RECT list0 = rectOf(IDC_SAMPLE_LIST), ok0 = rectOf(IDOK), edit0 = rectOf(IDC_SAMPLE_EDIT),
       cancel0 = rectOf(IDCANCEL);
  RECT wr{};
  ::GetWindowRect(h, &wr);
  ::SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left + 60, wr.bottom - wr.top + 25, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(dlg->m_sizes, sizesAfterShow + 1);  // the first resize of the user reaches the map
  RECT list1 = rectOf(IDC_SAMPLE_LIST), ok1 = rectOf(IDOK), edit1 = rectOf(IDC_SAMPLE_EDIT),
       cancel1 = rectOf(IDCANCEL);
  EXPECT_EQ(list1.right - list0.right, 60);
  EXPECT_EQ(list1.bottom - list0.bottom, 25);
  EXPECT_EQ(list1.left, list0.left);
  EXPECT_EQ(ok1.left - ok0.left, 60);
  EXPECT_EQ(ok1.top - ok0.top, 25);
  EXPECT_EQ(edit1.right - edit0.right, 60);
  EXPECT_EQ(edit1.top, edit0.top);
  EXPECT_EQ(cancel1.left, cancel0.left);  // not in the map
  EXPECT_EQ(cancel1.top, cancel0.top);
  SendCloseAllToModelessWindows();
}

// ---- accelerators ----

class AccelTest : public ModlessDlgTest {
 protected:
  void SetUp() override {
    ModlessDlgTest::SetUp();
    ASSERT_TRUE(AccelTable::Instance().Load(IDR_ACCEL_MAIN));
  }
  // Presses a key as the user would: WM_KEYDOWN to the focus, through the loop.
  void Press(HWND focus, UINT vk, bool ctrl = false) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    ::SetKeyboardState(keys);
    ::PostMessage(focus, WM_KEYDOWN, vk, 1);
    ui.PumpPending();
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
  }
};

TEST_F(AccelTest, AcceleratorReachesEveryDialogTheLaterOneFirst) {
  auto* first = new Sample("first");
  auto* second = new Sample("second");
  ASSERT_TRUE(first->ShowDlg(false, nullptr));  // hidden ones get it too
  ASSERT_TRUE(second->ShowDlg(true, nullptr));
  Press(::GetDlgItem(second->m_hWnd, IDC_SAMPLE_EDIT), VK_F12);
  const std::string cmd = ":cmd" + std::to_string(ID_TOGGLE_SHOW) + "/1";
  EXPECT_EQ(g_log, (std::vector<std::string>{"second" + cmd, "first" + cmd}));
  EXPECT_EQ(second->m_editKeys, 1);  // the key still reaches the control it was meant for
  // WM_HOTKEY becomes the same kind of command.
  g_log.clear();
  ::SendMessage(first->m_hWnd, WM_HOTKEY, 9001, MAKELPARAM(MOD_CONTROL, VK_F6));
  EXPECT_EQ(g_log, std::vector<std::string>{"first:cmd9001/1"});
}

TEST_F(AccelTest, RebuiltTableTranslatesAddedKeys) {
  AccelTable& t = AccelTable::Instance();
  const uint16_t ctrlF5 = MAKEWORD(VK_F5, HOTKEYF_CONTROL);
  ASSERT_TRUE(t.Add(ctrlF5, 9000));
  auto* dlg = new Sample("hot");
  ASSERT_TRUE(dlg->ShowDlg(true, nullptr));
  HWND edit = ::GetDlgItem(dlg->m_hWnd, IDC_SAMPLE_EDIT);
  Press(edit, VK_F5, true);
  EXPECT_TRUE(g_log.empty());  // not in the handle before Rebuild
  ASSERT_TRUE(t.Rebuild());
  Press(edit, VK_F5, true);
  EXPECT_EQ(g_log, std::vector<std::string>{"hot:cmd9000/1"});
  g_log.clear();
  Press(edit, VK_F5, false);  // without Ctrl it is another key
  EXPECT_TRUE(g_log.empty());
  EXPECT_TRUE(t.Remove(ctrlF5));
  ASSERT_TRUE(t.Rebuild());
}

TEST(AccelTableFlags, HotKeyModifiersBecomeAcceleratorFlags) {
  struct Case { BYTE mods; BYTE flags; };
  const Case cases[] = {
      {0, FVIRTKEY},
      {HOTKEYF_CONTROL, FVIRTKEY | FCONTROL | FNOINVERT},
      {HOTKEYF_SHIFT, FVIRTKEY | FSHIFT | FNOINVERT},
      {HOTKEYF_ALT, FVIRTKEY | FALT | FNOINVERT},
      {HOTKEYF_EXT, FVIRTKEY},
      {HOTKEYF_CONTROL | HOTKEYF_SHIFT | HOTKEYF_ALT | HOTKEYF_EXT,
       FVIRTKEY | FCONTROL | FSHIFT | FALT | FNOINVERT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HotKeyToAccelFlags(MAKEWORD('A', c.mods)), c.flags) << int(c.mods);
}

TEST_F(AccelTest, AddRemoveFindLoadAndRebuild) {
  AccelTable& t = AccelTable::Instance();
  EXPECT_EQ(&t, &AccelTable::Instance());
  EXPECT_EQ(t.GetId(), unsigned(IDR_ACCEL_MAIN));
  ASSERT_NE(t.GetHandle(), nullptr);

  // Keys of the resource table carry their flags byte as identifying modifiers.
  AccelKey about = t.FindByCommand(ID_APP_ABOUT);
  EXPECT_EQ(about.key, VK_F1);
  EXPECT_EQ(about.flags, FVIRTKEY | FNOINVERT);
  EXPECT_EQ(about.modifiers, FVIRTKEY | FNOINVERT);
  AccelKey none = t.FindByCommand(12345);
  EXPECT_EQ(none.key, 0);
  EXPECT_EQ(none.command, 0);
  EXPECT_EQ(none.flags, 0);
  EXPECT_EQ(none.modifiers, 0);

  const uint16_t ctrlF5 = MAKEWORD(VK_F5, HOTKEYF_CONTROL);
  EXPECT_TRUE(t.Add(ctrlF5, 9000));
  EXPECT_FALSE(t.Add(ctrlF5, 9001));  // the same key twice
  AccelKey added = t.FindByCommand(9000);
  EXPECT_EQ(added.key, VK_F5);
  EXPECT_EQ(added.flags, FVIRTKEY | FCONTROL | FNOINVERT);
  EXPECT_EQ(added.modifiers, HOTKEYF_CONTROL);
  EXPECT_EQ(t.FindByCommand(9001).command, 0);
  EXPECT_TRUE(t.Add(MAKEWORD(VK_F5, HOTKEYF_SHIFT), 9002));  // other modifiers, other key

  // The set is ordered by (modifiers << 8 | key).
  std::vector<AccelKey> keys = t.Keys();
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(),
                             [](const AccelKey& a, const AccelKey& b) { return a.OrderNumber() < b.OrderNumber(); }));

  // F1 from the table is stored with modifiers 3 (its flags): the hot-key
  // value with no modifiers does not name it.
  EXPECT_FALSE(t.Remove(MAKEWORD(VK_F1, 0)));
  EXPECT_TRUE(t.Remove(MAKEWORD(VK_F1, FVIRTKEY | FNOINVERT)));
  EXPECT_EQ(t.FindByCommand(ID_APP_ABOUT).command, 0);
  EXPECT_FALSE(t.Remove(MAKEWORD(VK_F1, FVIRTKEY | FNOINVERT)));

  // Rebuild: the handle holds the set.
  ASSERT_TRUE(t.Rebuild());
  EXPECT_EQ(static_cast<size_t>(::CopyAcceleratorTable(t.GetHandle(), nullptr, 0)), t.Keys().size());

  // Loading a missing table: false, no handle, the set as it was.
  size_t before = t.Keys().size();
  EXPECT_FALSE(t.Load(4711));
  EXPECT_EQ(t.GetHandle(), nullptr);
  EXPECT_EQ(t.Keys().size(), before);
  // A dialog registering now reloads the stored id (still the missing one).
  delete new Sample("register");
  EXPECT_EQ(t.GetHandle(), nullptr);

  // Loading merges: the resource keys come back, the added keys stay.
  EXPECT_TRUE(t.Load(IDR_ACCEL_MAIN));
  EXPECT_EQ(t.FindByCommand(ID_APP_ABOUT).key, VK_F1);
  EXPECT_EQ(t.FindByCommand(9000).key, VK_F5);

  // An empty set rebuilds to no handle.
  for (const AccelKey& k : t.Keys()) EXPECT_TRUE(t.Remove(MAKEWORD(k.key, k.modifiers)));
  EXPECT_TRUE(t.Keys().empty());
  EXPECT_FALSE(t.Rebuild());
  EXPECT_EQ(t.GetHandle(), nullptr);
  // A dialog registering without a handle reloads the last table.
  EXPECT_TRUE(t.Load(4711) == false);
  t.Load(IDR_ACCEL_MAIN);
  for (const AccelKey& k : t.Keys()) t.Remove(MAKEWORD(k.key, k.modifiers));
  t.Rebuild();
  ASSERT_EQ(t.GetHandle(), nullptr);
  delete new Sample("reload");
  EXPECT_NE(t.GetHandle(), nullptr);
  EXPECT_EQ(t.FindByCommand(ID_TOGGLE_SHOW).key, VK_F12);
}
