// The window layer under wine: message maps, windows, dialogs, the loop,
// the module, resizing, custom/owner draw and the control classes.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <exdisp.h>
#include <mshtmhst.h>

#include <string>
#include <vector>

#include "atlwtl/atlwtl.h"
#include "lifetimecanary.h"
#include "testres.h"

namespace {

// Runs while the executable's globals are initialised, before any test body. The common control
// classes have to be registered by then, or the dialogs whose templates name them could not be
// created.
const bool g_init = [] {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_TAB_CLASSES |
                                            ICC_HOTKEY_CLASS | ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
  ::InitCommonControlsEx(&icc);
  _Module.Init(nullptr, ::GetModuleHandle(nullptr));
  return true;
}();

// Empties the calling thread's queue and returns as soon as nothing is waiting. It does not block,
// so a caller that expects a later message has to wait and call it again.
void Pump() {
  MSG m;
  while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&m);
    ::DispatchMessage(&m);
  }
}

// `GetWindowRect` answers in screen coordinates; the mapping treats the RECT as two points and
// turns both into client coordinates of the dialog. Rectangles taken before and after a resize can
// then be compared wherever the dialog stands on the screen.
RECT ChildRect(HWND dlg, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dlg, id), &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<LPPOINT>(&r), 2);
  return r;
}

// ---- message maps on a window of its own class ----

class MapWindow : public CWindowImpl<MapWindow> {
 public:
  // Each handler that takes part adds a tag, so the order of the strings is the order in which the
  // map entries ran.
  std::vector<std::string> log;
  int finalCalls = 0;
  HWND finalHandle = nullptr;
  // Starts as a non-null dummy. The later check for null then passes only if `OnFinalMessage`
  // really ran and saw a cleared `m_hWnd`.
  HWND handleAtFinal = reinterpret_cast<HWND>(1);
  const MSG* innerOuter = reinterpret_cast<const MSG*>(1);

  // The order of entries is part of what is tested. The exact pairs (10, 7) and (5, 100) stand
  // before the entries for the bare ids 10 and 5, which would otherwise take their messages first.
  // The entry for WM_USER + 2 stands before the range that also covers it. Entries after
  // `ALT_MSG_MAP(1)` are searched for map id 1, not for the window's own messages.
  BEGIN_MSG_MAP(MapWindow)
    MESSAGE_HANDLER(WM_USER + 1, OnUser1)
    MESSAGE_HANDLER(WM_USER + 2, OnUser2Pass)
    MESSAGE_RANGE_HANDLER(WM_USER + 2, WM_USER + 3, OnUserRange)
    MESSAGE_HANDLER(WM_USER + 4, OnNestOuter)
    MESSAGE_HANDLER(WM_USER + 5, OnNestInner)
    COMMAND_HANDLER(10, 7, OnCmd10Code7)
    COMMAND_ID_HANDLER(10, OnCmd10)
    COMMAND_RANGE_HANDLER(20, 29, OnCmdRange)
    COMMAND_CODE_HANDLER(99, OnCode99)
    NOTIFY_HANDLER(5, 100, OnNotify5x100)
    NOTIFY_ID_HANDLER(5, OnNotify5)
    NOTIFY_CODE_HANDLER(200, OnNotifyCode200)
    NOTIFY_RANGE_HANDLER(30, 39, OnNotifyRange)
    CHAIN_MSG_MAP_MEMBER(chained)
  ALT_MSG_MAP(1)
    MESSAGE_HANDLER(WM_CHAR, OnAltChar)
  END_MSG_MAP()

  struct Chained {
    // Points at the log of the enclosing window, so chained calls are recorded in sequence with
    // the others.
    std::vector<std::string>* log;
    BEGIN_MSG_MAP(Chained)
      MESSAGE_HANDLER(WM_USER + 9, OnChained)
    END_MSG_MAP()
    LRESULT OnChained(UINT, WPARAM, LPARAM, BOOL&) {
      log->push_back("chained");
      return 9;
    }
  } chained{&log};

  LRESULT OnUser1(UINT, WPARAM w, LPARAM l, BOOL&) {
    log.push_back("user1");
    // Both parameters go into the result: 2 and 3 must come back from `SendMessage` as 5.
    return static_cast<LRESULT>(w + l);
  }
  LRESULT OnUser2Pass(UINT, WPARAM, LPARAM, BOOL& handled) {
    log.push_back("user2-pass");
    // Clearing the flag lets the search go on, so the range entry further down gets the same
    // message. The returned 0 is then not the final answer.
    handled = FALSE;
    return 0;
  }
  LRESULT OnUserRange(UINT msg, WPARAM, LPARAM, BOOL&) {
    log.push_back("range" + std::to_string(msg - WM_USER));
    return 0;
  }
  LRESULT OnNestOuter(UINT, WPARAM, LPARAM, BOOL&) {
    // The nested `SendMessage` makes the window process a second message before this one is
    // finished. The pointer to the current message must afterwards be the same as before and still
    // describe WM_USER + 4.
    const MSG* before = m_pCurrentMsg;
    SendMessage(WM_USER + 5);
    log.push_back(m_pCurrentMsg == before && before->message == WM_USER + 4 ? "outer-restored" : "outer-broken");
    return 0;
  }
  LRESULT OnNestInner(UINT, WPARAM, LPARAM, BOOL&) {
    // Runs inside `OnNestOuter`; the current message must be the inner one for as long as this
    // handler lasts.
    log.push_back(m_pCurrentMsg->message == WM_USER + 5 ? "inner" : "inner-broken");
    return 0;
  }
  LRESULT OnCmd10Code7(WORD code, WORD id, HWND, BOOL&) {
    // The handler receives the code before the id, while the log writes the id first:
    // MAKEWPARAM(10, 7) becomes "cmd10/7".
    log.push_back("cmd" + std::to_string(id) + "/" + std::to_string(code));
    return 0;
  }
  LRESULT OnCmd10(WORD, WORD, HWND, BOOL&) {
    log.push_back("cmd10");
    return 0;
  }
  LRESULT OnCmdRange(WORD, WORD id, HWND, BOOL&) {
    log.push_back("cmdrange" + std::to_string(id));
    return 0;
  }
  LRESULT OnCode99(WORD, WORD id, HWND, BOOL&) {
    // This entry matches by code alone, so the id is logged to show that it is still passed on, as
    // in "code99:50".
    log.push_back("code99:" + std::to_string(id));
    return 0;
  }
  LRESULT OnNotify5x100(int, LPNMHDR, BOOL&) {
    log.push_back("n5x100");
    return 0;
  }
  LRESULT OnNotify5(int, LPNMHDR, BOOL&) {
    log.push_back("n5");
    return 0;
  }
  LRESULT OnNotifyCode200(int id, LPNMHDR, BOOL&) {
    log.push_back("code200:" + std::to_string(id));
    return 0;
  }
  LRESULT OnNotifyRange(int id, LPNMHDR, BOOL&) {
    log.push_back("nrange" + std::to_string(id));
    return 0;
  }
  LRESULT OnAltChar(UINT, WPARAM w, LPARAM, BOOL& handled) {
    // Consuming 'x' keeps it from the subclassed control. For other characters the flag is
    // cleared, and the control's own procedure then inserts them.
    if (w == 'x') {
      log.push_back("alt-x");
      return 0;
    }
    handled = FALSE;
    return 0;
  }
  void OnFinalMessage(HWND h) override {
    // By now `m_hWnd` is already cleared, which is why the old handle arrives as the parameter.
    // Both are kept so that the test can compare them.
    ++finalCalls;
    finalHandle = h;
    handleAtFinal = m_hWnd;
    innerOuter = m_pCurrentMsg;
  }
};

LRESULT SendNotify(HWND h, UINT_PTR id, UINT code) {
  // The id goes into the header as well as into wParam, as a real control would send it. The
  // header may live on the stack because `SendMessage` returns only after the handlers are done.
  NMHDR n{nullptr, id, code};
  return ::SendMessage(h, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&n));
}

TEST(MessageMap, EntriesAreTestedInOrderAndFallThroughWhenUnhandled) {
  // One message is sent per case and the whole log is compared at the end, so a handler that runs
  // twice, in the wrong order or not at all fails the test.
  MapWindow w;
  ASSERT_NE(w.Create(nullptr, RECT{0, 0, 100, 100}, TEXT("map"), WS_POPUP), nullptr);
  EXPECT_EQ(w.SendMessage(WM_USER + 1, 2, 3), 5);
  w.SendMessage(WM_USER + 2);  // first entry clears handled: the range entry gets it
  w.SendMessage(WM_USER + 3);
  w.SendMessage(WM_COMMAND, MAKEWPARAM(10, 7));
  w.SendMessage(WM_COMMAND, MAKEWPARAM(10, 0));
  w.SendMessage(WM_COMMAND, MAKEWPARAM(25, 0));
  // Id 50 is in no id or range entry, so the command falls to the entry that looks at code 99
  // alone.
  w.SendMessage(WM_COMMAND, MAKEWPARAM(50, 99));
  SendNotify(w, 5, 100);
  SendNotify(w, 5, 1);
  // Id 6 matches no id entry, so code 200 decides; the next call has id 33 and is taken by the
  // range 30 to 39.
  SendNotify(w, 6, 200);
  SendNotify(w, 33, 1);
  EXPECT_EQ(w.SendMessage(WM_USER + 9), 9);
  w.SendMessage(WM_USER + 4);
  std::vector<std::string> want = {"user1", "user2-pass", "range2", "range3", "cmd10/7", "cmd10",
                                   "cmdrange25", "code99:50", "n5x100", "n5", "code200:6",
                                   "nrange33", "chained", "inner", "outer-restored"};
  EXPECT_EQ(w.log, want);
  // Once the outermost message has returned, no current message may be left behind.
  EXPECT_EQ(w.m_pCurrentMsg, nullptr);
  // Copied first, because destroying the window clears the member.
  HWND h = w.m_hWnd;
  EXPECT_TRUE(w.DestroyWindow());
  EXPECT_EQ(w.finalCalls, 1);
  EXPECT_EQ(w.finalHandle, h);
  EXPECT_EQ(w.handleAtFinal, nullptr);
  EXPECT_EQ(w.m_hWnd, nullptr);
}

TEST(MessageMap, FinalMessageWaitsForTheOutermostMessage) {
  struct SelfDestroy : CWindowImpl<SelfDestroy> {
    std::vector<std::string> log;
    BEGIN_MSG_MAP(SelfDestroy)
      MESSAGE_HANDLER(WM_USER, OnUser)
    END_MSG_MAP()
    LRESULT OnUser(UINT, WPARAM, LPARAM, BOOL&) {
      ::DestroyWindow(m_hWnd);
      // `DestroyWindow` has returned, yet WM_USER is still being handled. The object keeps its
      // handle until that outer message unwinds, and "final" is logged after that. Running it
      // earlier would allow a window that deletes itself there to vanish beneath its own handler.
      log.push_back(m_hWnd != nullptr ? "still-attached" : "detached");
      return 0;
    }
    void OnFinalMessage(HWND) override { log.push_back("final"); }
  } w;
  ASSERT_NE(w.Create(nullptr, RECT{0, 0, 10, 10}, nullptr, WS_POPUP), nullptr);
  w.SendMessage(WM_USER);
  EXPECT_EQ(w.log, (std::vector<std::string>{"still-attached", "final"}));
  EXPECT_EQ(w.m_hWnd, nullptr);
}

TEST(MessageMap, ContainedWindowUsesTheAlternateMapOfItsObject) {
  MapWindow owner;
  ASSERT_NE(owner.Create(nullptr, RECT{0, 0, 100, 100}, nullptr, WS_POPUP), nullptr);
  HWND edit = ::CreateWindowEx(0, WC_EDIT, TEXT(""), WS_CHILD, 0, 0, 50, 20, owner, nullptr, nullptr, nullptr);
  // Messages of the edit control are looked up in map 1 of `owner`; the edit gets no map of its
  // own.
  CContainedWindow contained(&owner, 1);
  ASSERT_TRUE(contained.SubclassWindow(edit));
  EXPECT_FALSE(contained.SubclassWindow(edit));  // has a window already
  ::SendMessage(edit, WM_CHAR, 'x', 1);
  ::SendMessage(edit, WM_CHAR, 'y', 1);
  EXPECT_EQ(CWindow(edit).GetWindowText(), "y");  // x consumed by alt map 1, y default
  EXPECT_EQ(owner.log, std::vector<std::string>{"alt-x"});
  // Gives back the handle and the original procedure. The next 'x' is therefore typed like any
  // other character, and the text grows from "y" to "yx".
  EXPECT_EQ(contained.UnsubclassWindow(), edit);
  ::SendMessage(edit, WM_CHAR, 'x', 1);
  EXPECT_EQ(CWindow(edit).GetWindowText(), "yx");
  // Attached again so that the following destruction meets a contained window that is still
  // subclassed.
  ASSERT_TRUE(contained.SubclassWindow(edit));
  owner.DestroyWindow();  // the child goes with it and the contained window lets go
  EXPECT_EQ(contained.m_hWnd, nullptr);
}

// ---- traits and classes ----

TEST(WindowImpl, TraitsAndSuperclass) {
  // Style 0 means "use the default of the trait"; a non-zero style replaces the default
  // completely, as the WS_POPUP case shows.
  EXPECT_EQ(CControlWinTraits::GetWndStyle(0), DWORD(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS));
  EXPECT_EQ(CControlWinTraits::GetWndStyle(WS_POPUP), DWORD(WS_POPUP));
  using Or = CWinTraitsOR<0x223>;
  // This trait adds its bits to the style instead of being replaced by it, so 0 gives the extra
  // bits plus the usual control defaults.
  EXPECT_EQ(Or::GetWndStyle(0), DWORD(0x223 | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS));
  EXPECT_EQ(Or::GetWndExStyle(WS_EX_CLIENTEDGE), DWORD(WS_EX_CLIENTEDGE));

  struct Combo : CWindowImpl<Combo, CComboBox, CWinTraitsOR<CBS_DROPDOWNLIST | CBS_HASSTRINGS>> {
    // Superclassing registers a class built on the system combo box with the object's procedure
    // already in place. That is how WM_CREATE reaches the map; subclassing an existing combo would
    // come too late for it.
    DECLARE_WND_SUPERCLASS(nullptr, CComboBox::GetWndClassName())
    int creates = 0;
    BEGIN_MSG_MAP(Combo)
      MESSAGE_HANDLER(WM_CREATE, OnCreate)
    END_MSG_MAP()
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
      ++creates;
      handled = FALSE;  // the combo's own creation runs too
      return 0;
    }
  };
  MapWindow parent;
  ASSERT_NE(parent.Create(nullptr, RECT{0, 0, 200, 200}, nullptr, WS_POPUP), nullptr);
  Combo c;
  // Window style 0 leaves the choice to the traits, which supply the drop-down list type as well
  // as WS_CHILD.
  ASSERT_NE(c.Create(parent, RECT{0, 0, 100, 100}, nullptr, 0, 0, 77), nullptr);
  EXPECT_EQ(c.creates, 1);
  EXPECT_EQ(c.GetDlgCtrlID(), 77);
  // The mask keeps the low bits that hold the combo type. Comparing for equality also catches a
  // bit too many, which a plain test for a set flag would miss.
  EXPECT_EQ(c.GetStyle() & 0x0F, DWORD(CBS_DROPDOWNLIST));
  EXPECT_TRUE(c.GetStyle() & WS_CHILD);
  EXPECT_EQ(c.AddString(TEXT("a")), 0);  // the combo class's own procedure works
  EXPECT_EQ(c.GetCount(), 1);
  // Destroying the parent destroys the child, and the child's object must drop its handle without
  // being told directly.
  parent.DestroyWindow();
  EXPECT_EQ(c.m_hWnd, nullptr);
}

// ---- dialogs ----

class TestDlg;

// Wraps the edit control: refuses 'x', forwards notifications to the parent.
class EditWrapper : public CWindowImpl<EditWrapper, CEdit> {
 public:
  // The extended map is needed here because the cracked `OnChar` has no `handled` parameter and
  // reports through `SetMsgHandled` instead. Notifications arriving at the edit are passed to its
  // parent.
  BEGIN_MSG_MAP_EX(EditWrapper)
    MSG_WM_CHAR(OnChar)
    FORWARD_NOTIFICATIONS()
  END_MSG_MAP()
  void OnChar(UINT ch, UINT, UINT) {
    // A cracked handler counts as having handled the message unless it says otherwise. So 'x'
    // stops here, and other characters go on to the edit control.
    if (ch != 'x') SetMsgHandled(FALSE);
  }
};

// Wraps the combo: takes the reflected CBN_EDITUPDATE.
class ComboWrapper : public CWindowImpl<ComboWrapper, CComboBox> {
 public:
  // Counts both the notification the test sends by hand and the one the combo produces when typed
  // into.
  int editUpdates = 0;
  BEGIN_MSG_MAP(ComboWrapper)
    REFLECTED_COMMAND_CODE_HANDLER(CBN_EDITUPDATE, OnEditUpdate)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()
  LRESULT OnEditUpdate(WORD, WORD, HWND, BOOL&) {
    ++editUpdates;
    return 0;
  }
};

// Tree with custom draw of its own (reflected NM_CUSTOMDRAW).
class TreeWrapper : public CWindowImpl<TreeWrapper, CTreeViewCtrl>, public CCustomDraw<TreeWrapper> {
 public:
  int prePaints = 0, itemPrePaints = 0;
  // Alternate map 1 is the one for notifications that the parent has reflected. A parent that
  // handles them itself chains to the default map, as the `Parent` window further down does.
  BEGIN_MSG_MAP(TreeWrapper)
    CHAIN_MSG_MAP_ALT(CCustomDraw<TreeWrapper>, 1)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()
  DWORD OnPrePaint(int, LPNMCUSTOMDRAW) {
    ++prePaints;
    // Asks the tree to report each item as well. Without this answer it would send no item stage
    // and `OnItemPrePaint` would not run.
    return CDRF_NOTIFYITEMDRAW;
  }
  DWORD OnItemPrePaint(int, LPNMCUSTOMDRAW cd) {
    ++itemPrePaints;
    // The cast holds because a tree view sends NMTVCUSTOMDRAW, which begins with the general
    // NMCUSTOMDRAW. The tree then does its default drawing with the changed text colour.
    reinterpret_cast<LPNMTVCUSTOMDRAW>(cd)->clrText = RGB(0, 128, 64);
    return CDRF_DODEFAULT;
  }
};

// Owner-drawn combo (reflected WM_DRAWITEM).
class OwnerCombo : public CWindowImpl<OwnerCombo, CComboBox>, public COwnerDraw<OwnerCombo> {
 public:
  int draws = 0;
  // Map 1 again stands for the reflected form: WM_DRAWITEM goes to the combo's parent first, which
  // sends it back to the control.
  BEGIN_MSG_MAP(OwnerCombo)
    CHAIN_MSG_MAP_ALT(COwnerDraw<OwnerCombo>, 1)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()
  void DrawItem(LPDRAWITEMSTRUCT dis) {
    ++draws;
    ::FillRect(dis->hDC, &dis->rcItem, ::GetSysColorBrush(COLOR_WINDOW));
  }
};

class TestDlg : public CDialogImpl<TestDlg>, public CDialogResize<TestDlg> {
 public:
  // Names the dialog template that `Create` and `DoModal` load.
  enum { IDD = IDD_TEST_MAIN };
  std::vector<std::string> log;
  int finals = 0;
  // Belongs to the object and not to the window. It is freed in the destructor, so it is still
  // valid when the same object creates a second window.
  HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
  EditWrapper edit;
  ComboWrapper combo;
  TreeWrapper tree;
  OwnerCombo ownerCombo;
  ~TestDlg() override { ::DeleteObject(brush); }

  // Each entry says which edges follow the dialog's growth: a move flag shifts both opposite
  // edges, a size flag shifts the right or bottom edge alone. IDCANCEL has no entry and therefore
  // keeps its place.
  BEGIN_DLGRESIZE_MAP(TestDlg)
    DLGRESIZE_CONTROL(IDC_T_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_T_EDIT, DLSZ_SIZE_X)
    DLGRESIZE_CONTROL(IDC_T_BUTTON, DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  BEGIN_MSG_MAP(TestDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_USER + 7, OnUser7)
    COMMAND_ID_HANDLER(IDC_T_EDIT, OnEditNotify)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CDialogResize<TestDlg>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM init, BOOL&) {
    // The value given to `Create` or `DoModal` arrives as lParam, so 42 is logged as "init42".
    log.push_back("init" + std::to_string(init));
    // The controls of the template exist by the time WM_INITDIALOG arrives, so this is the first
    // point in the dialog's map where the wrappers can attach to them. A second window for the
    // same object attaches them anew.
    edit.SubclassWindow(GetDlgItem(IDC_T_EDIT));
    combo.SubclassWindow(GetDlgItem(IDC_T_COMBO));
    tree.SubclassWindow(GetDlgItem(IDC_T_TREE));
    ownerCombo.SubclassWindow(GetDlgItem(IDC_T_OWNERCOMBO));
    // Takes the present layout as the base for later resizing. No grip is added, the present size
    // becomes the smallest allowed one, and WS_CLIPCHILDREN is forced on.
    DlgResize_Init(false, true, WS_CLIPCHILDREN);
    return TRUE;
  }
  LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL&) { return reinterpret_cast<LRESULT>(brush); }
  // A distinctive value that the test looks for both as the result of `SendMessage` and in
  // DWLP_MSGRESULT.
  LRESULT OnUser7(UINT, WPARAM, LPARAM, BOOL&) { return 4242; }
  LRESULT OnEditNotify(WORD code, WORD, HWND, BOOL& handled) {
    // Only the made-up code is consumed. Real edit notifications are left unhandled and move on to
    // the reflection entry below in the map.
    if (code == 0x777) {
      log.push_back("edit-forwarded");
      return 0;
    }
    handled = FALSE;
    return 0;
  }
  LRESULT OnOk(WORD, WORD, HWND, BOOL&) {
    // `EndDialog` is meant for modal dialogs; when this dialog is a child window, OK is swallowed
    // and the dialog stays open.
    if (::GetWindowLongPtr(m_hWnd, GWL_STYLE) & WS_CHILD) return 0;
    EndDialog(IDOK);
    return 0;
  }
  void OnFinalMessage(HWND) override { ++finals; }
};

TEST(Dialog, ModelessCreateInitResultsAndFinalMessage) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr, 42), nullptr);
  EXPECT_EQ(dlg.log, std::vector<std::string>{"init42"});
  // The cast to the base class matters: with two base classes, the base pointer that `FromHandle`
  // returns need not have the same type as `&dlg`.
  EXPECT_EQ(CDialogImplBaseT<CWindow>::FromHandle(dlg), static_cast<CDialogImplBaseT<CWindow>*>(&dlg));
  // WM_CTLCOLOR* hand their result back directly, others through DWLP_MSGRESULT.
  HWND label = dlg.GetDlgItem(IDC_T_STATIC);
  // A real device context goes along with the message, as the label would send it.
  HDC dc = ::GetDC(label);
  EXPECT_EQ(dlg.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)),
            reinterpret_cast<LRESULT>(dlg.brush));
  ::ReleaseDC(label, dc);
  EXPECT_EQ(dlg.SendMessage(WM_USER + 7), 4242);
  // A dialog procedure returns whether it handled a message, so the actual result has to travel
  // through this window slot.
  EXPECT_EQ(::GetWindowLongPtr(dlg, DWLP_MSGRESULT), 4242);
  HWND h = dlg;
  dlg.DestroyWindow();
  EXPECT_FALSE(::IsWindow(h));
  // One window, one final message; after the second window of the same object the count must be 2.
  EXPECT_EQ(dlg.finals, 1);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  // The child controls are destroyed with the dialog, and each wrapper has to notice this and
  // clear its handle.
  EXPECT_EQ(dlg.edit.m_hWnd, nullptr);  // the controls let their wrappers go
  EXPECT_EQ(dlg.tree.m_hWnd, nullptr);
  // A second window for the same object.
  ASSERT_NE(dlg.Create(nullptr, 7), nullptr);
  EXPECT_EQ(dlg.log.back(), "init7");
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.finals, 2);
}

TEST(Dialog, MissingTemplateFailsWithoutWindow) {
  struct Missing : CDialogImpl<Missing> {
    // No template has this id, so creation must fail and leave the object without a handle.
    enum { IDD = 4321 };
    BEGIN_MSG_MAP(Missing)
    END_MSG_MAP()
  } dlg;
  EXPECT_EQ(dlg.Create(nullptr), nullptr);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// A heap dialog that deletes itself in OnFinalMessage and destroys its window
// inside its own messages, nested one in the other. What it saw goes to
// g_selfDeletingLog (not a member: the checks read no freed memory).
std::vector<std::string> g_selfDeletingLog;

class SelfDeletingDlg : public CDialogImpl<SelfDeletingDlg> {
 public:
  enum { IDD = IDD_TEST_SIMPLE };
  static constexpr UINT kDestroy = WM_USER + 20;  // destroys the window inside this message
  static constexpr UINT kNested = WM_USER + 21;   // sends kDestroy from inside this one

  BEGIN_MSG_MAP(SelfDeletingDlg)
    MESSAGE_HANDLER(kDestroy, OnDestroyHere)
    MESSAGE_HANDLER(kNested, OnNested)
  END_MSG_MAP()

  LRESULT OnDestroyHere(UINT, WPARAM, LPARAM, BOOL&) {
    ::DestroyWindow(m_hWnd);
    // This check has to precede the read of `m_hWnd` in the next statement, because that read
    // would already touch a freed object.
    kestro::testing::EndIfFreed(kestro::testing::LifetimeCanary::Get(), "a dialog destroyed in its message");
    // Unlike the plain window tested above, the dialog clears its handle at once, even inside its
    // own message. What waits for the outermost message is `OnFinalMessage`.
    g_selfDeletingLog.push_back(m_hWnd == nullptr ? "destroyed, handle cleared" : "destroyed, handle kept");
    return 0;
  }
  LRESULT OnNested(UINT, WPARAM, LPARAM, BOOL&) {
    ::SendMessage(m_hWnd, kDestroy, 0, 0);
    // The inner message has finished here, but the outer one has not. The object must therefore
    // still exist, although its window is gone.
    kestro::testing::EndIfFreed(kestro::testing::LifetimeCanary::Get(), "a dialog destroyed in a nested message");
    g_selfDeletingLog.push_back("outer goes on");
    return 0;
  }
  void OnFinalMessage(HWND) override {
    // Logged before the deletion. After `delete this` nothing may use the object, so the caller of
    // this method must not touch it either; the object has to come from `new`.
    g_selfDeletingLog.push_back("final");
    delete this;
  }
};

TEST(Dialog, DestroyedInsideItsOwnMessagesItIsFreedOnlyAfterTheOutermostReturned) {
  using kestro::testing::Canaried;
  kestro::testing::LifetimeCanary& canary = kestro::testing::LifetimeCanary::Get();
  // Each case pairs a message with the log it must leave. In both, "final" comes last; in the
  // nested one "outer goes on" must stand between the destruction and the end.
  struct Case {
    UINT message;
    std::vector<std::string> log;
  } cases[] = {
      {SelfDeletingDlg::kDestroy, {"destroyed, handle cleared", "final"}},
      {SelfDeletingDlg::kNested, {"destroyed, handle cleared", "outer goes on", "final"}},
  };
  for (const Case& c : cases) {
    // The canary and the log are shared by the cases, so both start afresh for each dialog.
    canary.Reset();
    g_selfDeletingLog.clear();
    auto* dlg = new Canaried<SelfDeletingDlg>();
    ASSERT_NE(dlg->Create(nullptr), nullptr);
    // The handle is copied while the dialog exists; after the message the object has deleted
    // itself and `dlg` dangles.
    HWND h = dlg->m_hWnd;
    ::SendMessage(h, c.message, 0, 0);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(g_selfDeletingLog, c.log) << c.message;
    EXPECT_TRUE(kestro::testing::FreedOnceIntact(canary)) << c.message;
  }
  // Destroyed from outside its messages: at once.
  canary.Reset();
  g_selfDeletingLog.clear();
  auto* dlg = new Canaried<SelfDeletingDlg>();
  ASSERT_NE(dlg->Create(nullptr), nullptr);
  ::DestroyWindow(dlg->m_hWnd);
  // No message of the dialog is being handled when the window is destroyed, so there is nothing to
  // wait for.
  EXPECT_EQ(g_selfDeletingLog, std::vector<std::string>{"final"});
  EXPECT_TRUE(kestro::testing::FreedOnceIntact(canary));
  canary.Reset();
}

TEST(Dialog, SubclassedControlsReflectionAndForwarding) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  HWND edit = dlg.GetDlgItem(IDC_T_EDIT);
  EXPECT_EQ(dlg.edit.m_hWnd, edit);
  EXPECT_FALSE(dlg.edit.SubclassWindow(edit));  // taken already
  ::SendMessage(edit, WM_CHAR, 'a', 1);
  ::SendMessage(edit, WM_CHAR, 'x', 1);
  ::SendMessage(edit, WM_CHAR, 'b', 1);
  // The wrapper swallowed the 'x' between the other two characters.
  EXPECT_EQ(dlg.edit.GetWindowText(), "ab");
  // A notification message sent to the edit goes on to its parent.
  ::SendMessage(edit, WM_COMMAND, MAKEWPARAM(IDC_T_EDIT, 0x777), 0);
  EXPECT_EQ(dlg.log.back(), "edit-forwarded");
  // The parent reflects a combo notification to the combo's wrapper.
  HWND combo = dlg.GetDlgItem(IDC_T_COMBO);
  // lParam must carry the combo's handle, since reflection sends the message back to the window
  // named there. The dialog has no entry of its own for this id, so the message gets as far as the
  // reflection entry.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_T_COMBO, CBN_EDITUPDATE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(dlg.combo.editUpdates, 1);
  // Typing into the combo's edit field produces a real CBN_EDITUPDATE.
  COMBOBOXINFO info{};
  // The call fails unless the structure states its size beforehand.
  info.cbSize = sizeof(info);
  ASSERT_TRUE(dlg.combo.GetComboBoxInfo(&info));
  ::SendMessage(info.hwndItem, WM_CHAR, '5', 1);
  EXPECT_EQ(dlg.combo.editUpdates, 2);
  // Unsubclass gives the control its procedure back.
  EXPECT_EQ(dlg.edit.UnsubclassWindow(), edit);
  ::SendMessage(edit, WM_CHAR, 'x', 1);
  // With the wrapper detached, 'x' is accepted again.
  EXPECT_EQ(CWindow(edit).GetWindowText(), "abx");
  dlg.DestroyWindow();
}

TEST(Dialog, WrapperDestroyedBeforeItsControlLetsGo) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  HWND listHwnd = dlg.GetDlgItem(IDC_T_LIST);
  {
    // The wrapper's scope ends while the list lives on. Its destructor has to restore the
    // control's procedure, or the next message would be sent to an object that no longer exists.
    struct ListWrapper : CWindowImpl<ListWrapper, CListViewCtrl> {
      BEGIN_MSG_MAP(ListWrapper)
      END_MSG_MAP()
    } wrapper;
    ASSERT_TRUE(wrapper.SubclassWindow(listHwnd));
  }
  CListViewCtrl list(listHwnd);
  EXPECT_EQ(list.InsertColumn(0, TEXT("c")), 0);  // still works after the wrapper is gone
  // The property that ties a window to its object must be removed as well, so that nobody finds
  // the dead wrapper through the handle.
  EXPECT_EQ(::GetProp(listHwnd, atlwtl::kWindowObjectProp), nullptr);
  dlg.DestroyWindow();
}

TEST(Dialog, CustomAndOwnerDrawReachTheControlsThroughReflection) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  HTREEITEM a = dlg.tree.InsertItem(TEXT("a"), TVI_ROOT, TVI_LAST);
  dlg.tree.InsertItem(TEXT("b"), a, TVI_LAST);
  // Expanding makes the child visible, so two items are painted and the lower bound of 2 item
  // stages can be met.
  dlg.tree.Expand(a);
  dlg.ownerCombo.AddString(TEXT("one"));
  dlg.ownerCombo.SetCurSel(0);
  dlg.ShowWindow(SW_SHOWNORMAL);
  // RDW_UPDATENOW paints before the call returns. The window had to be shown first, since a hidden
  // one is not painted.
  dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
  Pump();
  // Lower bounds, not exact counts: how often the system repaints a control is not fixed.
  EXPECT_GE(dlg.tree.prePaints, 1);
  EXPECT_GE(dlg.tree.itemPrePaints, 2);
  EXPECT_GE(dlg.ownerCombo.draws, 1);
  dlg.DestroyWindow();
}

TEST(Dialog, CustomDrawStagesFromTheParentMap) {
  // Chains to the default map, so NM_CUSTOMDRAW is handled in the parent without reflection.
  struct Parent : CWindowImpl<Parent>, CCustomDraw<Parent> {
    std::vector<DWORD> stages;
    BEGIN_MSG_MAP(Parent)
      CHAIN_MSG_MAP(CCustomDraw<Parent>)
    END_MSG_MAP()
    DWORD OnPrePaint(int, LPNMCUSTOMDRAW) { stages.push_back(CDDS_PREPAINT); return CDRF_NOTIFYITEMDRAW; }
    DWORD OnItemPrePaint(int, LPNMCUSTOMDRAW) { stages.push_back(CDDS_ITEMPREPAINT); return CDRF_NEWFONT; }
    DWORD OnSubItemPrePaint(int, LPNMCUSTOMDRAW) { stages.push_back(CDDS_SUBITEM); return CDRF_SKIPDEFAULT; }
  } p;
  ASSERT_NE(p.Create(nullptr, RECT{0, 0, 10, 10}, nullptr, WS_POPUP), nullptr);
  auto send = [&](DWORD stage) {
    NMCUSTOMDRAW cd{};
    cd.hdr.code = NM_CUSTOMDRAW;
    cd.hdr.idFrom = 3;
    cd.dwDrawStage = stage;
    return p.SendMessage(WM_NOTIFY, 3, reinterpret_cast<LPARAM>(&cd));
  };
  EXPECT_EQ(send(CDDS_PREPAINT), LRESULT(CDRF_NOTIFYITEMDRAW));
  EXPECT_EQ(send(CDDS_ITEMPREPAINT), LRESULT(CDRF_NEWFONT));
  // The sub-item stage is a combination of two flags. It must reach `OnSubItemPrePaint` and not
  // `OnItemPrePaint`, although the item flag is set in it too.
  EXPECT_EQ(send(CDDS_ITEMPREPAINT | CDDS_SUBITEM), LRESULT(CDRF_SKIPDEFAULT));
  // No method is overridden for this stage, so the default answer comes back and nothing is added
  // to `stages`.
  EXPECT_EQ(send(CDDS_POSTPAINT), LRESULT(CDRF_DODEFAULT));
  EXPECT_EQ(p.stages, (std::vector<DWORD>{CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_SUBITEM}));
  p.DestroyWindow();
}

TEST(Dialog, ResizeMovesAndSizesControlsAsTheMapSays) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  EXPECT_TRUE(dlg.GetStyle() & WS_CLIPCHILDREN);  // forced by DlgResize_Init
  // The order is the same as in `want` below; both arrays are indexed together.
  const int ids[] = {IDC_T_LIST, IDC_T_EDIT, IDC_T_BUTTON, IDOK, IDCANCEL};
  RECT before[5];
  for (int i = 0; i < 5; ++i) before[i] = ChildRect(dlg, ids[i]);
  RECT wr{};
  dlg.GetWindowRect(&wr);
  RECT cr0{};
  dlg.GetClientRect(&cr0);
  // Grows the outer size by 40 and 30. The frame stays as it is, so the client area must grow by
  // the same amounts, which the two assertions confirm before any control is checked.
  dlg.SetWindowPos(nullptr, 0, 0, wr.right - wr.left + 40, wr.bottom - wr.top + 30, SWP_NOMOVE | SWP_NOZORDER);
  RECT cr1{};
  dlg.GetClientRect(&cr1);
  int dx = cr1.right - cr0.right, dy = cr1.bottom - cr0.bottom;
  ASSERT_EQ(dx, 40);
  ASSERT_EQ(dy, 30);
  // Expected shift of the left, top, right and bottom edge against the position before the resize.
  // A moved control has equal shifts on opposite edges, a stretched one has 0 on the left or top.
  struct Want { int l, t, r, b; };
  const Want want[5] = {
      {0, 0, dx, dy},    // list: grows both ways
      {0, 0, dx, 0},     // edit: grows in width
      {0, dy, 0, dy},    // button: moves down
      {dx, dy, dx, dy},  // OK: moves right and down
      {0, 0, 0, 0},      // cancel: not in the map, stays
  };
  for (int i = 0; i < 5; ++i) {
    RECT now = ChildRect(dlg, ids[i]);
    EXPECT_EQ(now.left - before[i].left, want[i].l) << ids[i];
    EXPECT_EQ(now.top - before[i].top, want[i].t) << ids[i];
    EXPECT_EQ(now.right - before[i].right, want[i].r) << ids[i];
    EXPECT_EQ(now.bottom - before[i].bottom, want[i].b) << ids[i];
  }
  // The minimum track size is the size at initialisation.
  MINMAXINFO mmi{};
  dlg.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // Compared with the outer rectangle, because the track size limits the whole window including
  // its frame.
  EXPECT_EQ(mmi.ptMinTrackSize.x, wr.right - wr.left);
  EXPECT_EQ(mmi.ptMinTrackSize.y, wr.bottom - wr.top);
  dlg.DestroyWindow();
}

// Ends a modal dialog found by caption from a timer of the calling thread.
struct ModalCloser {
  // Static because a timer procedure is a plain function and gets no pointer to an object.
  // Constructing another closer overwrites these values, so one dialog at a time can be waited
  // for.
  static std::string caption;
  static WORD command;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    // "#32770" is the system's window class for dialogs. While no such window has the caption the
    // timer simply keeps running and tries again at the next tick.
    HWND dlg = ::FindWindow(TEXT("#32770"), caption.c_str());
    if (dlg == nullptr) return;
    ::KillTimer(nullptr, id);
    ::PostMessage(dlg, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
  }
  // Has to be constructed before `DoModal`, which does not return until the dialog ends. The timer
  // then fires inside the dialog's own message loop, and the posted command acts like a press of
  // the button.
  ModalCloser(const char* cap, WORD cmd) {
    caption = cap;
    command = cmd;
    ::SetTimer(nullptr, 0, 10, Tick);
  }
};
std::string ModalCloser::caption;
WORD ModalCloser::command = 0;

TEST(Dialog, ModalDialogEndsWithItsCode) {
  TestDlg dlg;
  ModalCloser closer("layer test", IDOK);
  // The posted IDOK goes through `OnOk` to `EndDialog`, whose argument comes back as the result.
  EXPECT_EQ(dlg.DoModal(nullptr, 3), IDOK);
  EXPECT_EQ(dlg.log.front(), "init3");
  EXPECT_EQ(dlg.finals, 1);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(Dialog, SimpleDialogEndsWithTheButtonPressed) {
  CSimpleDialog<IDD_TEST_SIMPLE> simple;
  ModalCloser closer("simple", IDNO);
  // The class is used without a map written here; the id of the pressed button is itself the
  // result.
  EXPECT_EQ(simple.DoModal(nullptr), IDNO);
  EXPECT_EQ(simple.m_hWnd, nullptr);
}

TEST(Dialog, AxDialogCreatesItsControlsBeforeInitDialog) {
  struct Ax : CAxDialogImpl<Ax> {
    enum { IDD = IDD_TEST_SIMPLE };
    std::vector<std::string> log;
    BEGIN_MSG_MAP(Ax)
      MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    END_MSG_MAP()
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&) {
      log.push_back("init");
      return TRUE;
    }
    BOOL CreateActiveXControls(UINT id) override {
      // Logged with its id so that the final comparison shows the order: "ax201" must come before
      // "init", which means a handler for WM_INITDIALOG can already use the controls.
      log.push_back("ax" + std::to_string(id));
      return TRUE;
    }
  } dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"ax201", "init"}));
  dlg.DestroyWindow();
}

// ---- message loop and module ----

struct Filter : CMessageFilter {
  // Not owned; several filters write into the same log, which makes their relative order visible.
  std::vector<std::string>* log;
  std::string name;
  BOOL consume;
  // Optional action run in the middle of a filter pass, used to change the loop's filter list
  // while it is being walked.
  std::function<void()> during;
  Filter(std::vector<std::string>* l, std::string n, BOOL c) : log(l), name(std::move(n)), consume(c) {}
  BOOL PreTranslateMessage(MSG*) override {
    log->push_back(name);
    // An empty `std::function` would throw when called, so filters without an action skip this.
    if (during) during();
    return consume;
  }
};

TEST(MessageLoop, FiltersLastAddedFirstUntilOneConsumes) {
  std::vector<std::string> log;
  CMessageLoop loop;
  Filter a(&log, "a", FALSE), b(&log, "b", TRUE), c(&log, "c", FALSE);
  loop.AddMessageFilter(&a);
  loop.AddMessageFilter(&b);
  loop.AddMessageFilter(&c);
  MSG m{};
  // The newest filter, c, is asked first and declines, b consumes, and a is not asked at all.
  EXPECT_TRUE(loop.PreTranslateMessage(&m));
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b"}));
  EXPECT_TRUE(loop.RemoveMessageFilter(&b));
  EXPECT_FALSE(loop.RemoveMessageFilter(&b));
  log.clear();
  // Without b nobody consumes the message, so the pass goes through c and a and reports FALSE.
  EXPECT_FALSE(loop.PreTranslateMessage(&m));
  EXPECT_EQ(log, (std::vector<std::string>{"c", "a"}));
}

TEST(MessageLoop, FilterRemovedWhileTheLoopCallsFiltersIsNotCalled) {
  std::vector<std::string> log;
  CMessageLoop loop;
  Filter a(&log, "a", FALSE), b(&log, "b", FALSE);
  Filter added(&log, "added", FALSE);
  // b is asked first, being the last one added. During its call it removes a, which is still to
  // come, removes itself and adds another filter. The pass already under way must call neither a
  // nor the new one.
  b.during = [&] {
    loop.RemoveMessageFilter(&a);
    loop.RemoveMessageFilter(&b);
    loop.AddMessageFilter(&added);
  };
  loop.AddMessageFilter(&a);
  loop.AddMessageFilter(&b);
  MSG m{};
  loop.PreTranslateMessage(&m);
  EXPECT_EQ(log, std::vector<std::string>{"b"});
  // Two filters were removed and one was added. The second pass below therefore finds just that
  // one, and b's action does not run again.
  EXPECT_EQ(loop.FilterCount(), 1u);
  log.clear();
  loop.PreTranslateMessage(&m);
  EXPECT_EQ(log, std::vector<std::string>{"added"});
}

TEST(MessageLoop, RunCallsIdleHandlersAndReturnsTheQuitCode) {
  struct Idle : CIdleHandler {
    int calls = 0;
    BOOL OnIdle() override {
      // The first idle call posts the quit message, whose code 17 `Run` must return. The FALSE
      // below says that there is no more idle work, so a second call would be an error.
      if (++calls == 1) ::PostQuitMessage(17);
      return FALSE;
    }
  } idle;
  CMessageLoop loop;
  loop.AddIdleHandler(&idle);
  EXPECT_EQ(loop.Run(), 17);
  EXPECT_EQ(idle.calls, 1);
  EXPECT_TRUE(loop.RemoveIdleHandler(&idle));
  EXPECT_FALSE(loop.RemoveIdleHandler(&idle));
}

// Thread procedure: writes the loop registered for the new thread through the pointer it was
// given.
DWORD WINAPI LoopOfOtherThread(LPVOID p) {
  *static_cast<CMessageLoop**>(p) = _Module.GetMessageLoop();
  return 0;
}

TEST(AppModule, OneLoopPerThreadAndTheResourceInstance) {
  CMessageLoop loop;
  EXPECT_EQ(_Module.GetMessageLoop(), nullptr);
  EXPECT_TRUE(_Module.AddMessageLoop(&loop));
  // A thread can have one registered loop, so the second attempt is refused.
  EXPECT_FALSE(_Module.AddMessageLoop(&loop));
  EXPECT_EQ(_Module.GetMessageLoop(), &loop);
  EXPECT_EQ(_Module.GetMessageLoop(::GetCurrentThreadId()), &loop);
  // Starts as a non-null value, so that null afterwards proves both that the thread ran and that
  // it does not see this thread's loop.
  CMessageLoop* other = &loop;
  HANDLE t = ::CreateThread(nullptr, 0, LoopOfOtherThread, &other, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ::WaitForSingleObject(t, 5000);
  ::CloseHandle(t);
  EXPECT_EQ(other, nullptr);
  EXPECT_TRUE(_Module.RemoveMessageLoop());
  EXPECT_EQ(_Module.GetMessageLoop(), nullptr);

  HINSTANCE self = ::GetModuleHandle(nullptr);
  EXPECT_EQ(_Module.GetModuleInstance(), self);
  EXPECT_EQ(_Module.GetResourceInstance(), self);
  HINSTANCE user = ::GetModuleHandle(TEXT("user32.dll"));
  // The setter returns the previous instance, which is what lets a caller put it back.
  EXPECT_EQ(_Module.SetResourceInstance(user), self);
  EXPECT_EQ(_Module.GetResourceInstance(), user);
  // Restores the executable as the source of resources; otherwise later tests would look for their
  // dialog templates in the wrong module.
  EXPECT_EQ(_Module.SetResourceInstance(self), user);
}

// ---- message boxes ----

TEST(MessageBoxSeam, HookSeesOwnerTextCaptionAndButtons) {
  struct Seen { HWND owner; std::string text, caption; UINT type; } seen{};
  MessageBoxHook old = SetMessageBoxHook([&](HWND o, LPCTSTR t, LPCTSTR c, UINT type) {
    // The strings are copied during the call. A null caption is replaced because building a
    // `std::string` from null is undefined.
    seen = {o, t, c ? c : "", type};
    // Stands for the button a user would press; it must come back unchanged from `MessageBox`.
    return IDNO;
  });
  MapWindow w;
  ASSERT_NE(w.Create(nullptr, RECT{0, 0, 10, 10}, nullptr, WS_POPUP), nullptr);
  EXPECT_EQ(w.MessageBox(TEXT("确定吗?"), TEXT("提示"), MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(seen.owner, w.m_hWnd);
  EXPECT_EQ(seen.text, "确定吗?");
  EXPECT_EQ(seen.caption, "提示");
  EXPECT_EQ(seen.type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(ShowMessageBox(nullptr, TEXT("x")), IDNO);
  EXPECT_EQ(seen.owner, nullptr);
  // The lambda refers to the local `seen`, so it must not stay installed after this test ends.
  SetMessageBoxHook(old);
  w.DestroyWindow();
}

// ---- CWindow and the control classes ----

TEST(Window, TextStylesGeometryTimersAndItems) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  // A second, plain wrapper around the same handle; the calls below go through `CWindow` and not
  // through the dialog class.
  CWindow w(dlg);
  EXPECT_TRUE(w.IsWindow());
  EXPECT_TRUE(w.SetWindowText(TEXT("标题")));
  EXPECT_EQ(w.GetWindowText(), "标题");
  EXPECT_EQ(w.GetWindowTextLength(), 4);  // GBK bytes
  // The value is handed over as unsigned but has to be written as signed text, and reading it back
  // must give -12 again.
  EXPECT_TRUE(w.SetDlgItemInt(IDC_T_EDIT, static_cast<UINT>(-12)));
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(w.GetDlgItemInt(IDC_T_EDIT, &ok)), -12);
  EXPECT_TRUE(ok);
  w.SetDlgItemText(IDC_T_EDIT, TEXT("abc"));
  EXPECT_EQ(w.GetDlgItemText(IDC_T_EDIT), "abc");
  EXPECT_EQ(CWindow(w.GetDlgItem(IDC_T_EDIT)).GetDlgCtrlID(), IDC_T_EDIT);
  w.CheckDlgButton(IDC_T_CHECK, BST_CHECKED);
  EXPECT_EQ(w.IsDlgButtonChecked(IDC_T_CHECK), UINT(BST_CHECKED));

  EXPECT_TRUE(w.ModifyStyle(0, WS_MAXIMIZEBOX));
  EXPECT_FALSE(w.ModifyStyle(0, WS_MAXIMIZEBOX));  // no change
  EXPECT_TRUE(w.GetStyle() & WS_MAXIMIZEBOX);
  EXPECT_TRUE(w.ModifyStyleEx(0, WS_EX_TOOLWINDOW));
  EXPECT_TRUE(w.GetExStyle() & WS_EX_TOOLWINDOW);

  HICON icon = ::LoadIcon(nullptr, IDI_APPLICATION);
  w.SetIcon(icon, TRUE);
  EXPECT_EQ(reinterpret_cast<HICON>(w.SendMessage(WM_GETICON, ICON_BIG)), icon);

  w.MoveWindow(0, 0, 300, 200);
  w.CenterWindow(::GetDesktopWindow());
  RECT r{}, work{};
  w.GetWindowRect(&r);
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  RECT desk{};
  ::GetWindowRect(::GetDesktopWindow(), &desk);
  // A tolerance of 1 absorbs the rounding of the two halvings.
  EXPECT_NEAR((r.left + r.right) / 2, (desk.left + desk.right) / 2, 1);

  EXPECT_FALSE(w.IsWindowVisible());
  w.ShowWindow(SW_SHOWNORMAL);
  EXPECT_TRUE(w.IsWindowVisible());
  // `EnableWindow` reports whether the window was disabled before, so FALSE means that it had been
  // enabled.
  EXPECT_TRUE(w.EnableWindow(FALSE) == FALSE);
  EXPECT_FALSE(w.IsWindowEnabled());
  w.EnableWindow(TRUE);

  // A timer reaches the dialog through the message queue.
  struct Timed : CWindowImpl<Timed> {
    int ticks = 0;
    BEGIN_MSG_MAP(Timed)
      MESSAGE_HANDLER(WM_TIMER, OnTimer)
    END_MSG_MAP()
    LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL&) {
      if (id == 5) ++ticks;
      // Stopped in its first tick, which keeps the count at exactly 1 however long the loop below
      // goes on.
      KillTimer(5);
      return 0;
    }
  } timed;
  ASSERT_NE(timed.Create(nullptr, RECT{0, 0, 10, 10}, nullptr, WS_POPUP), nullptr);
  EXPECT_EQ(timed.SetTimer(5, 1), UINT_PTR(5));
  // A deadline of three seconds turns a timer that does not arrive into a failed check and not
  // into an endless wait.
  DWORD until = ::GetTickCount() + 3000;
  while (timed.ticks == 0 && ::GetTickCount() < until) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    Pump();
  }
  EXPECT_EQ(timed.ticks, 1);
  timed.DestroyWindow();
  w.DestroyWindow();
  EXPECT_FALSE(::IsWindow(dlg));
}

TEST(Controls, MembersDriveTheirControls) {
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);

  CEdit edit(dlg.GetDlgItem(IDC_T_EDIT));
  edit.SetWindowText(TEXT("hello"));
  // Selects from position 1 up to but not including 3, the "el" of "hello". Replacing it gives
  // "hELlo".
  edit.SetSel(1, 3);
  int s = 0, e = 0;
  edit.GetSel(s, e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 3);
  edit.ReplaceSel(TEXT("EL"));
  EXPECT_EQ(edit.GetWindowText(), "hELlo");
  edit.AppendText(TEXT("!"));
  EXPECT_EQ(edit.GetWindowText(), "hELlo!");
  edit.SetLimitText(3);
  edit.SetWindowText(TEXT(""));
  // The limit of 3 applies to typed input, so the characters are sent one by one and the fourth is
  // refused.
  for (char c : std::string("abcd")) edit.SendMessage(WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(edit.GetWindowText(), "abc");
  EXPECT_TRUE(edit.SetReadOnly(TRUE));
  EXPECT_TRUE(edit.GetStyle() & ES_READONLY);
  EXPECT_EQ(edit.GetLineCount(), 1);
  std::wstring tipText = L"tip";
  EDITBALLOONTIP tip{sizeof(tip), nullptr, tipText.c_str(), TTI_NONE};
  edit.ShowBalloonTip(&tip);  // result depends on the platform's theme; must not fail hard

  CComboBox combo(dlg.GetDlgItem(IDC_T_COMBO));
  EXPECT_EQ(combo.AddString(TEXT("一")), 0);
  EXPECT_EQ(combo.AddString(TEXT("three")), 1);
  // Inserting at 1 pushes "three" to index 2, which the following checks rely on: its length 5,
  // its item data and the selection.
  EXPECT_EQ(combo.InsertString(1, TEXT("two")), 1);
  EXPECT_EQ(combo.GetCount(), 3);
  EXPECT_EQ(combo.GetLBText(0), "一");
  EXPECT_EQ(combo.GetLBTextLen(2), 5);
  // Starting after index -1 searches the list from its beginning; the same holds for
  // `SelectString`, which is content with the prefix "tw".
  EXPECT_EQ(combo.FindStringExact(-1, TEXT("two")), 1);
  EXPECT_EQ(combo.SetItemData(2, 99), 1);  // CB_SETITEMDATA answers non-error
  EXPECT_EQ(combo.GetItemData(2), DWORD_PTR(99));
  EXPECT_EQ(combo.SetCurSel(2), 2);
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(combo.SelectString(-1, TEXT("tw")), 1);
  // The result is the number of entries left, not the index.
  EXPECT_EQ(combo.DeleteString(0), 2);
  EXPECT_GT(combo.GetItemHeight(0), 0);
  EXPECT_FALSE(combo.GetDroppedState());
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);

  CListViewCtrl list(dlg.GetDlgItem(IDC_T_LIST));
  EXPECT_EQ(list.InsertColumn(0, TEXT("时间"), LVCFMT_LEFT, 80), 0);
  EXPECT_EQ(list.InsertColumn(1, TEXT("内容"), LVCFMT_LEFT, 60), 1);
  EXPECT_EQ(list.GetColumnWidth(0), 80);
  EXPECT_TRUE(list.SetColumnWidth(1, 70));
  EXPECT_EQ(list.GetColumnWidth(1), 70);
  CHeaderCtrl header(list.GetHeader());
  EXPECT_EQ(header.GetItemCount(), 2);
  TCHAR title[32] = {};
  HDITEM hd{};
  hd.mask = HDI_TEXT;
  // The header copies the text into a buffer of the caller, so the buffer and its size have to be
  // set before the call.
  hd.pszText = title;
  hd.cchTextMax = 32;
  EXPECT_TRUE(header.GetItem(1, &hd));
  EXPECT_EQ(std::string(title), "内容");
  EXPECT_EQ(list.InsertItem(0, TEXT("r0")), 0);
  EXPECT_EQ(list.InsertItem(1, TEXT("r1")), 1);
  // Inserted at the front, so the rows are now "top", "r0", "r1" and index 1 stands for "r0" from
  // here on.
  EXPECT_EQ(list.InsertItem(0, TEXT("top")), 0);
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_TRUE(list.SetItemText(1, 1, TEXT("cell")));
  EXPECT_EQ(list.GetItemText(1, 1), "cell");
  // A long cell text checks that reading returns all 700 characters and is not cut off at some
  // buffer size.
  std::string longText(700, 'z');
  list.SetItemText(2, 1, longText.c_str());
  EXPECT_EQ(list.GetItemText(2, 1), longText);
  EXPECT_TRUE(list.SetItemData(1, 1234));
  EXPECT_EQ(list.GetItemData(1), DWORD_PTR(1234));
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 2u);
  // The search begins after the given index: -1 finds the selected row 0, and starting from 0
  // skips the unselected row 1 and finds 2.
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  EXPECT_EQ(list.GetNextItem(0, LVNI_SELECTED), 2);
  EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), UINT(LVIS_SELECTED));
  list.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  EXPECT_EQ(list.GetExtendedListViewStyle() & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
            DWORD(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
  // The second argument is the mask of bits to change, so this clears the grid lines and leaves
  // the full-row selection set.
  list.SetExtendedListViewStyle(0, LVS_EX_GRIDLINES);
  EXPECT_EQ(list.GetExtendedListViewStyle() & LVS_EX_GRIDLINES, 0u);
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
  EXPECT_EQ(images.AddIcon(::LoadIcon(nullptr, IDI_APPLICATION)), 0);
  EXPECT_EQ(images.GetImageCount(), 1);
  list.SetImageList(images, LVSIL_SMALL);
  LVITEM it{};
  it.mask = LVIF_IMAGE;
  it.iItem = 1;
  it.iImage = 0;
  EXPECT_TRUE(list.SetItem(&it));
  // Overwritten with a wrong value so that the 0 read back must have come from the control.
  it.iImage = -5;
  EXPECT_TRUE(list.GetItem(&it));
  EXPECT_EQ(it.iImage, 0);
  EXPECT_TRUE(list.EnsureVisible(2, FALSE));
  EXPECT_EQ(list.GetTopIndex(), 0);
  EXPECT_GT(list.GetCountPerPage(), 0);
  RECT ir{};
  EXPECT_TRUE(list.GetItemRect(1, &ir, LVIR_BOUNDS));
  LVHITTESTINFO hti{};
  // A point two pixels inside the left edge of row 1 and halfway down, so both hit tests must name
  // item 1.
  hti.pt = POINT{ir.left + 2, (ir.top + ir.bottom) / 2};
  EXPECT_EQ(list.HitTest(&hti), 1);
  EXPECT_EQ(list.SubItemHitTest(&hti), 1);
  EXPECT_TRUE(list.RedrawItems(0, 2));
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_TRUE(list.DeleteColumn(1));
  LVCOLUMN col{};
  col.mask = LVCF_WIDTH;
  EXPECT_TRUE(list.GetColumn(0, &col));
  EXPECT_EQ(col.cx, 80);
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
  // Takes the image list away from the control before it is destroyed, so the control is not left
  // with a dead handle.
  list.SetImageList(nullptr, LVSIL_SMALL);
  EXPECT_TRUE(images.Destroy());

  CTreeViewCtrl& tree = dlg.tree;
  HTREEITEM root = tree.InsertItem(TEXT("网通"), TVI_ROOT, TVI_LAST);
  HTREEITEM c1 = tree.InsertItem(TEXT("一区"), root, TVI_LAST);
  HTREEITEM c2 = tree.InsertItem(TEXT("二区"), root, TVI_LAST);
  EXPECT_EQ(tree.GetCount(), 3u);
  EXPECT_EQ(tree.GetRootItem(), root);
  EXPECT_EQ(tree.GetChildItem(root), c1);
  EXPECT_EQ(tree.GetNextSiblingItem(c1), c2);
  EXPECT_EQ(tree.GetNextSiblingItem(c2), nullptr);
  EXPECT_EQ(tree.GetParentItem(c2), root);
  EXPECT_EQ(tree.GetItemText(c2), "二区");
  EXPECT_TRUE(tree.SetItemData(c1, 5));
  EXPECT_EQ(tree.GetItemData(c1), DWORD_PTR(5));
  EXPECT_FALSE(tree.GetCheckState(c1));
  EXPECT_TRUE(tree.SetCheckState(c1, TRUE));
  EXPECT_TRUE(tree.GetCheckState(c1));
  // The rectangle and the hit test for `c2` below need a visible item, and a child is visible only
  // under an expanded parent.
  EXPECT_TRUE(tree.Expand(root));
  EXPECT_TRUE(tree.SelectItem(c2));
  EXPECT_EQ(tree.GetSelectedItem(), c2);
  RECT tr{};
  ASSERT_TRUE(tree.GetItemRect(c2, &tr, TRUE));
  UINT flags = 0;
  // TRUE above asked for the rectangle of the text alone, so a point just inside it must be
  // reported as lying on the label.
  EXPECT_EQ(tree.HitTest(POINT{tr.left + 2, (tr.top + tr.bottom) / 2}, &flags), c2);
  EXPECT_TRUE(flags & TVHT_ONITEMLABEL);
  EXPECT_TRUE(tree.DeleteItem(c2));
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetCount(), 0u);

  CListBox box(dlg.GetDlgItem(IDC_T_LISTBOX));
  EXPECT_EQ(box.AddString(TEXT("a")), 0);
  EXPECT_EQ(box.AddString(TEXT("b")), 1);
  EXPECT_EQ(box.GetCount(), 2);
  EXPECT_EQ(box.SetCurSel(1), 1);
  EXPECT_EQ(box.GetCurSel(), 1);
  EXPECT_EQ(box.GetCaretIndex(), 1);
  EXPECT_EQ(box.GetTopIndex(), 0);
  EXPECT_GT(box.GetItemHeight(0), 0);
  RECT br{};
  EXPECT_NE(box.GetItemRect(1, &br), LB_ERR);
  // Row 0 fills the space above, so row 1 starts exactly one item height down.
  EXPECT_EQ(br.top, box.GetItemHeight(0));

  CTabCtrl tab(dlg.GetDlgItem(IDC_T_TAB));
  EXPECT_EQ(tab.InsertItem(0, TEXT("公告模板")), 0);
  EXPECT_EQ(tab.InsertItem(1, TEXT("聊天模板")), 1);
  EXPECT_EQ(tab.GetItemCount(), 2);
  // Returns the tab selected before, which is 0 because the first tab inserted becomes the current
  // one.
  EXPECT_EQ(tab.SetCurSel(1), 0);
  EXPECT_EQ(tab.GetCurSel(), 1);
  RECT tabRect{0, 0, 200, 100};
  // With FALSE, a window rectangle is turned into the display area below the tabs, hence the top
  // moves down from 0.
  tab.AdjustRect(FALSE, &tabRect);
  EXPECT_GT(tabRect.top, 0);
  RECT ti{};
  EXPECT_TRUE(tab.GetItemRect(0, &ti));
  EXPECT_TRUE(tab.DeleteItem(0));
  EXPECT_TRUE(tab.DeleteAllItems());
  EXPECT_EQ(tab.GetItemCount(), 0);

  CButton check(dlg.GetDlgItem(IDC_T_CHECK));
  check.SetCheck(BST_UNCHECKED);
  check.Click();
  EXPECT_EQ(check.GetCheck(), BST_CHECKED);

  CStatic label(dlg.GetDlgItem(IDC_T_STATIC));
  // A static control accepts an icon only when its type is SS_ICON, so the type bits are exchanged
  // first.
  label.ModifyStyle(SS_TYPEMASK, SS_ICON);
  HICON icon = ::LoadIcon(nullptr, IDI_APPLICATION);
  label.SetIcon(icon);
  EXPECT_EQ(reinterpret_cast<HICON>(label.SendMessage(STM_GETICON)), icon);

  CDateTimePickerCtrl date(dlg.GetDlgItem(IDC_T_DATE));
  EXPECT_TRUE(date.SetFormat(TEXT("yyyy-MM-dd HH:mm:ss")));
  // The third field is the day of the week and the fourth the day of the month: this is 17 May
  // 2024, 08:30:15.
  SYSTEMTIME st{2024, 5, 0, 17, 8, 30, 15, 0};
  EXPECT_TRUE(date.SetSystemTime(GDT_VALID, &st));
  SYSTEMTIME got{};
  EXPECT_EQ(date.GetSystemTime(&got), DWORD(GDT_VALID));
  EXPECT_EQ(got.wYear, 2024);
  EXPECT_EQ(got.wDay, 17);
  EXPECT_EQ(got.wMinute, 30);

  CHotKeyCtrl hot(dlg.GetDlgItem(IDC_T_HOTKEY));
  hot.SetHotKey(VK_F5, HOTKEYF_CONTROL);
  // The key is in the low byte and the modifiers are in the high byte.
  EXPECT_EQ(hot.GetHotKey(), DWORD(MAKEWORD(VK_F5, HOTKEYF_CONTROL)));

  CToolTipCtrl tipCtl;
  ASSERT_NE(tipCtl.Create(dlg, TTS_NOPREFIX | TTS_BALLOON), nullptr);
  // Returns the previous width; -1 means that none had been set.
  EXPECT_EQ(tipCtl.SetMaxTipWidth(100), -1);
  TOOLINFO ti2{};
  ti2.cbSize = sizeof(ti2);
  // With TTF_IDISHWND, `uId` is read as a window handle and not as a number; TTF_SUBCLASS lets the
  // tooltip watch that window's mouse messages itself.
  ti2.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti2.hwnd = dlg;
  ti2.uId = reinterpret_cast<UINT_PTR>(list.m_hWnd);
  ti2.lpszText = const_cast<LPTSTR>(TEXT("tip"));
  EXPECT_TRUE(tipCtl.AddTool(&ti2));
  EXPECT_EQ(tipCtl.GetToolCount(), 1);
  ti2.lpszText = const_cast<LPTSTR>(TEXT("tip2"));
  tipCtl.UpdateTipText(&ti2);
  tipCtl.Activate(TRUE);
  tipCtl.DestroyWindow();

  dlg.DestroyWindow();
}

}  // namespace

namespace {

// ---- simple array, sortable list, hyperlink, colour dialog ----

TEST(SimpleArray, GrowsByDoublingAndFindsRemoves) {
  CSimpleArray<HWND> a;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
  std::vector<int> capacities;
  for (int i = 1; i <= 5; ++i) {
    a.Add(reinterpret_cast<HWND>(static_cast<INT_PTR>(i)));
    capacities.push_back(a.GetAllocSize());
  }
  // Capacity after each of the five additions: it doubles when the array is full, so the fourth
  // element still fits into 4 and the fifth leads to 8.
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
  EXPECT_EQ(a.Find(reinterpret_cast<HWND>(3)), 2);
  EXPECT_EQ(a.Find(reinterpret_cast<HWND>(9)), -1);
  EXPECT_TRUE(a.Remove(reinterpret_cast<HWND>(3)));
  EXPECT_FALSE(a.Remove(reinterpret_cast<HWND>(3)));
  // Removing the value 3 left 1, 2, 4, 5; dropping index 0 leaves 2, 4, 5, which explains the size
  // 3 and the 2 in front.
  EXPECT_TRUE(a.RemoveAt(0));
  EXPECT_FALSE(a.RemoveAt(7));
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[0], reinterpret_cast<HWND>(2));
  EXPECT_TRUE(a.SetAtIndex(0, reinterpret_cast<HWND>(7)));
  EXPECT_EQ(a[0], reinterpret_cast<HWND>(7));
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(SortListView, HeaderClicksSortByColumnTextAndReverse) {
  struct Dlg : CDialogImpl<Dlg> {
    enum { IDD = IDD_TEST_MAIN };
    int columnClicks = 0;
    BEGIN_MSG_MAP(Dlg)
      NOTIFY_CODE_HANDLER(LVN_COLUMNCLICK, OnColumnClick)
    END_MSG_MAP()
    LRESULT OnColumnClick(int, LPNMHDR, BOOL&) {
      ++columnClicks;
      return 0;
    }
  } dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  CSortListViewCtrl list;
  ASSERT_TRUE(list.SubclassWindow(dlg.GetDlgItem(IDC_T_LIST)));
  list.InsertColumn(0, TEXT("name"), LVCFMT_LEFT, 60);
  list.InsertColumn(1, TEXT("zone"), LVCFMT_LEFT, 60);
  const char* rows[][2] = {{"bob", "2"}, {"amy", "3"}, {"cid", "1"}};
  for (int i = 0; i < 3; ++i) {
    list.InsertItem(i, rows[i][0]);
    list.SetItemText(i, 1, rows[i][1]);
    // Marks each row with its original position, so that the test can see whether the data moves
    // along when the rows are sorted.
    list.SetItemData(i, static_cast<DWORD_PTR>(100 + i));
  }
  auto column = [&](int col) {
    std::string s;
    for (int i = 0; i < list.GetItemCount(); ++i) s += list.GetItemText(i, col) + " ";
    return s;
  };
  // Imitates a header click. The message goes to the list because the header is a child of the
  // list and notifies its parent; button 0 is the left one.
  auto click = [&](int col, int button) {
    NMHEADER h{};
    h.hdr.hwndFrom = list.GetHeader();
    h.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(list.GetHeader()));
    h.hdr.code = HDN_ITEMCLICKA;
    h.iItem = col;
    h.iButton = button;
    list.SendMessage(WM_NOTIFY, h.hdr.idFrom, reinterpret_cast<LPARAM>(&h));
  };
  click(0, 0);
  EXPECT_EQ(column(0), "amy bob cid ");
  EXPECT_EQ(list.GetSortColumn(), 0);
  EXPECT_FALSE(list.IsSortDescending());
  EXPECT_EQ(list.GetItemData(0), DWORD_PTR(101));  // the data goes with its row
  click(0, 0);
  EXPECT_EQ(column(0), "cid bob amy ");
  EXPECT_TRUE(list.IsSortDescending());
  // A click on another column starts ascending again, although the last sort was descending.
  click(1, 0);
  EXPECT_EQ(column(1), "1 2 3 ");
  EXPECT_FALSE(list.IsSortDescending());
  click(0, 1);  // right button: no sort
  EXPECT_EQ(column(1), "1 2 3 ");
  EXPECT_EQ(list.GetSortColumn(), 1);
  dlg.DestroyWindow();
  EXPECT_EQ(list.m_hWnd, nullptr);
}

TEST(HyperLink, ClickOpensTheTargetAndTheTextIsTheDefault) {
  struct Link : CHyperLinkImpl<Link> {
    std::vector<std::string> opened;
    BEGIN_MSG_MAP(Link)
      CHAIN_MSG_MAP(CHyperLinkImpl<Link>)
    END_MSG_MAP()
    bool Navigate() override {
      // Records the target in place of opening it, so the test starts no browser.
      opened.push_back(GetHyperLink());
      return true;
    }
  };
  TestDlg dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  dlg.SetDlgItemText(IDC_T_STATIC, TEXT("http://example.invalid/a"));
  Link link;
  ASSERT_TRUE(link.SubclassWindow(dlg.GetDlgItem(IDC_T_STATIC)));
  // A static control without SS_NOTIFY lets mouse messages pass through to the window beneath, so
  // the link could not be clicked.
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);
  // No target has been set yet, so the control's own text serves as the link; the target set next
  // takes precedence when the link is clicked.
  EXPECT_EQ(link.GetHyperLink(), "http://example.invalid/a");
  link.SetHyperLink(TEXT("http://example.invalid/users"));
  dlg.ShowWindow(SW_SHOWNORMAL);
  link.RedrawWindow();
  // A click is a press followed by a release, both at a point inside the link.
  link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(link.opened, std::vector<std::string>{"http://example.invalid/users"});
  EXPECT_TRUE(link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link.m_hWnd), HTCLIENT));
  dlg.DestroyWindow();
}

TEST(ColorDialog, ModalRunWithItsOwnMapAndTheChosenColour) {
  struct Picker : CColorDialogImpl<Picker> {
    using CColorDialogImpl<Picker>::CColorDialogImpl;
    int inits = 0;
    BEGIN_MSG_MAP(Picker)
      MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
    END_MSG_MAP()
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&) {
      ++inits;
      // Gives the system dialog the caption by which `ModalCloser` looks for it.
      SetWindowText(TEXT("colour pick"));
      return TRUE;
    }
  } picker(RGB(10, 20, 30));
  ModalCloser closer("colour pick", IDOK);
  EXPECT_EQ(picker.DoModal(nullptr), IDOK);
  EXPECT_EQ(picker.inits, 1);
  EXPECT_EQ(picker.GetColor(), RGB(10, 20, 30));
  EXPECT_EQ(picker.m_hWnd, nullptr);
  Picker cancelled(RGB(1, 2, 3));
  // The first closer's timer stopped itself when it found its dialog, so the shared caption and
  // command can be set anew.
  ModalCloser closer2("colour pick", IDCANCEL);
  EXPECT_EQ(cancelled.DoModal(nullptr), IDCANCEL);
}

}  // namespace

namespace {

// ---- ActiveX hosting ----

// A page-callable object that only counts its references.
struct External : IDispatch {
  // Starts at 1 for the test itself. The object lives on the stack, so `Release` just counts down
  // and does not delete, and the count can still be read after the host has let go.
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = (iid == IID_IUnknown || iid == IID_IDispatch) ? this : nullptr;
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

class AxHostTest : public ::testing::Test {
 protected:
  // COM is needed by the hosted controls. Every successful initialisation, including one that
  // reports S_FALSE, has to be matched by the call in `TearDown`.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr))); }
  void TearDown() override { ::CoUninitialize(); }
};

TEST_F(AxHostTest, HostWindowCreatesTheNamedControlAndOffersWindowExternal) {
  MapWindow parent;
  ASSERT_NE(parent.Create(nullptr, RECT{0, 0, 300, 200}, nullptr, WS_POPUP), nullptr);
  CAxWindow ax;
  // The window text is the name of the control to create, so the host is already filled when
  // `Create` returns.
  ASSERT_NE(ax.Create(parent, RECT{0, 0, 200, 100}, TEXT("Shell.Explorer.2"), WS_CHILD | WS_VISIBLE, 0, 1002), nullptr);
  EXPECT_EQ(ax.GetDlgCtrlID(), 1002);
  IWebBrowser2* web = nullptr;
  ASSERT_EQ(ax.QueryControl(&web), S_OK);
  ASSERT_NE(web, nullptr);
  web->Release();

  External ext;
  EXPECT_EQ(ax.SetExternalDispatch(&ext), S_OK);
  // The host keeps a reference of its own, which raises the count from 1 to 2.
  EXPECT_EQ(ext.refs, 2u);
  IDocHostUIHandler* ui = nullptr;
  ASSERT_EQ(ax.QueryHost(__uuidof(IDocHostUIHandler), reinterpret_cast<void**>(&ui)), S_OK);
  IDispatch* got = nullptr;
  EXPECT_EQ(ui->GetExternal(&got), S_OK);
  EXPECT_EQ(got, static_cast<IDispatch*>(&ext));
  // `GetExternal` returned a counted pointer; without this release the count could not fall back
  // to 1 at the end.
  got->Release();
  ui->Release();

  // An empty host: a control that does not exist cannot be created.
  CAxWindow empty;
  ASSERT_NE(empty.Create(parent, RECT{0, 100, 200, 200}), nullptr);
  IWebBrowser2* none = nullptr;
  EXPECT_FALSE(SUCCEEDED(empty.QueryControl(&none)));
  // A failed creation must leave the host usable, which the successful attempt after it confirms.
  EXPECT_FALSE(SUCCEEDED(empty.CreateControl(L"Kestro.NoSuchControl")));
  EXPECT_EQ(empty.CreateControl(L"Shell.Explorer.2"), S_OK);
  EXPECT_EQ(empty.QueryControl(&none), S_OK);
  none->Release();

  // Copied before the window is destroyed; the final call uses the old handle and must be answered
  // with E_HANDLE.
  HWND host = ax;
  parent.DestroyWindow();  // the hosts let go of their controls and of `ext`
  EXPECT_EQ(ext.refs, 1u);
  EXPECT_EQ(atlwtl::AxQueryControl(host, IID_IUnknown, reinterpret_cast<void**>(&none)), E_HANDLE);
}

TEST_F(AxHostTest, PageSettingsReachThePageAndForwardedMessagesNeedAControl) {
  MapWindow parent;
  ASSERT_NE(parent.Create(nullptr, RECT{0, 0, 300, 200}, nullptr, WS_POPUP), nullptr);
  CAxWindow ax;
  ASSERT_NE(ax.Create(parent, RECT{0, 0, 200, 100}), nullptr);
  IDocHostUIHandler* ui = nullptr;
  // The host offers this interface even though no control has been created in it, so the settings
  // can be checked without a page.
  ASSERT_EQ(ax.QueryHost(__uuidof(IDocHostUIHandler), reinterpret_cast<void**>(&ui)), S_OK);
  DOCHOSTUIINFO info{};
  ASSERT_EQ(ui->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(ui->ShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);  // the page's own menu
  EXPECT_EQ(ax.SetAllowContextMenu(false), S_OK);
  EXPECT_EQ(ax.SetDocHostFlags(15), S_OK);
  ASSERT_EQ(ui->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 15u);
  EXPECT_EQ(ui->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);  // taken: no menu
  ui->Release();

  MSG key{ax, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_EQ(ax.SendMessage(WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(&key)), 0);  // no control
  // A missing message structure gets the same answer as a host without a control, and must not be
  // dereferenced.
  EXPECT_EQ(ax.SendMessage(WM_FORWARDMSG, 0, 0), 0);
  EXPECT_EQ(CAxWindow(parent).SetDocHostFlags(1), E_HANDLE);  // not a host window
}

TEST_F(AxHostTest, DialogTemplateListsTheControl) {
  struct AxDlg : CAxDialogImpl<AxDlg> {
    enum { IDD = IDD_TEST_AX };
    BEGIN_MSG_MAP(AxDlg)
    END_MSG_MAP()
  } dlg;
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  // Nothing here creates the control: it came with the dialog template, and the test just wraps
  // its handle.
  CAxWindow browser(dlg.GetDlgItem(IDC_T_BROWSER));
  ASSERT_NE(browser.m_hWnd, nullptr);
  IWebBrowser2* web = nullptr;
  ASSERT_EQ(browser.QueryControl(&web), S_OK);
  web->Release();
  dlg.DestroyWindow();
}

}  // namespace

namespace {

// ---- pictures ----

// A 2 x 3 picture as a 24-bit BMP file in memory.
std::vector<BYTE> SmallBmp() {
  // Rows of a BMP are padded to a multiple of four bytes, so 2 pixels of 3 bytes take 8 bytes, and
  // three rows take 24.
  const int w = 2, h = 3, stride = 8;  // 6 bytes of pixels, padded to 4
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof(ih);
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  ih.biSizeImage = stride * h;
  fh.bfType = 0x4D42;
  // The pixels follow both headers: 14 + 40 = 54 bytes, which makes the whole file 54 + 24 = 78
  // bytes long.
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + ih.biSizeImage;
  // Fills the whole file with the pixel value first; the headers are then copied over its
  // beginning.
  std::vector<BYTE> bytes(fh.bfSize, 0x80);
  memcpy(bytes.data(), &fh, sizeof(fh));
  memcpy(bytes.data() + sizeof(fh), &ih, sizeof(ih));
  return bytes;
}

IStream* StreamOf(const std::vector<BYTE>& bytes) {
  // A stream on global memory needs a movable block. Passing TRUE below hands the block to the
  // stream, which frees it on its last release; the caller owns that stream reference.
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(::GlobalLock(mem), bytes.data(), bytes.size());
  ::GlobalUnlock(mem);
  IStream* s = nullptr;
  ::CreateStreamOnHGlobal(mem, TRUE, &s);
  return s;
}

TEST(Image, DecodesAPictureFromAStreamAndHandsTheBitmapOver) {
  CImage image;
  EXPECT_TRUE(image.IsNull());
  IStream* s = StreamOf(SmallBmp());
  ASSERT_EQ(image.Load(s), S_OK);
  s->Release();
  EXPECT_FALSE(image.IsNull());
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetHeight(), 3);
  // The test owns the bitmap from here on and has to delete it, while the image must report itself
  // empty.
  HBITMAP bmp = image.Detach();
  EXPECT_TRUE(image.IsNull());
  BITMAP info{};
  ASSERT_NE(::GetObject(bmp, sizeof(info), &info), 0);
  EXPECT_EQ(info.bmWidth, 2);
  ::DeleteObject(bmp);

  std::vector<BYTE> junk(40, 0x11);
  s = StreamOf(junk);
  // Bytes that are no picture make the decoder fail, and the image must stay empty and not hold a
  // half-made bitmap.
  EXPECT_EQ(image.Load(s), E_FAIL);
  s->Release();
  EXPECT_TRUE(image.IsNull());
  EXPECT_EQ(image.Load(TEXT("C:\\no\\such\\picture.png")), E_FAIL);
}

}  // namespace
