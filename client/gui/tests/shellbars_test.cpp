// The tray icon, the app bar and the slide behaviour on a dialog of the
// resource library, with the shell reached through a recording seam; the
// app-bar geometry as tables.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppBarGeometry.h"
#include "AppBarWrapper.h"
#include "ShellSeam.h"
#include "SlideBehavior.h"
#include "TrayIconImpl.h"
#include "atlwtl/dialogimpl.h"
#include "dialogharness.h"
#include "recordingshell.h"
#include "resource.h"

using namespace kestro::testing;

namespace {

// ---- geometry ----

const RECT kDesktop{0, 0, 1000, 800};
const RECT kFloat{100, 100, 500, 180};  // 400 x 80

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The border zone is less than 10 pixels deep: x = 9 is on the left edge, x = 10 floats, and 995
// of 1000 is on the right. The edge is picked first and checked against the allowed set
// afterwards, so {995, 3} with only the top allowed floats instead of falling back to the top.
TEST(AppBarGeometry, HitTestEdgeNearBordersAndCorners) {
  struct Case {
    POINT pt;
    UINT allowed, edge;
  } cases[] = {
      {{500, 400}, appbar::kAllEdges, appbar::kFloat},
      {{9, 400}, appbar::kAllEdges, appbar::kLeft},
      {{10, 400}, appbar::kAllEdges, appbar::kFloat},
      {{500, 5}, appbar::kAllEdges, appbar::kTop},
      {{995, 400}, appbar::kAllEdges, appbar::kRight},
      {{500, 795}, appbar::kAllEdges, appbar::kBottom},
      // Corners: the right edge wins over the others, the bottom over left and top.
      {{995, 3}, appbar::kAllEdges, appbar::kRight},
      {{3, 3}, appbar::kAllEdges, appbar::kLeft},
      {{3, 795}, appbar::kAllEdges, appbar::kBottom},
      {{995, 795}, appbar::kAllEdges, appbar::kRight},
      // An edge that is not allowed gives 0.
      {{500, 5}, appbar::kLeft | appbar::kRight, appbar::kFloat},
      {{995, 3}, appbar::kTop, appbar::kFloat},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appbar::HitTestEdge(kDesktop, c.pt, c.allowed), c.edge) << c.pt.x << "," << c.pt.y;
}

// A docked bar spans the desktop along its edge and keeps its floating size across it: 400 wide at
// the left or right, 80 high at the top or bottom. Centring then gives the long side its floating
// size back, around the cursor. For the odd height 7 and the cursor at 10, the top is 10 - 3 = 7
// and the bottom 14.
TEST(AppBarGeometry, EdgeRectsKeepTheFloatingSizeAndCentreOnTheCursor) {
  struct Case {
    UINT edge, abe;
    RECT edgeRect, centred;
  } cases[] = {
      {appbar::kLeft, ABE_LEFT, {0, 0, 400, 800}, {0, 260, 400, 340}},
      {appbar::kRight, ABE_RIGHT, {600, 0, 1000, 800}, {600, 260, 1000, 340}},
      {appbar::kTop, ABE_TOP, {0, 0, 1000, 80}, {101, 0, 501, 80}},
      {appbar::kBottom, ABE_BOTTOM, {0, 720, 1000, 800}, {101, 720, 501, 800}},
  };
  // With this cursor the left bar's top is 300 - 80 / 2 = 260 and the top bar's left is 301 - 400
  // / 2 = 101.
  const POINT cursor{301, 300};
  for (const Case& c : cases) {
    EXPECT_EQ(appbar::EdgeToAbe(c.edge), c.abe);
    const RECT edgeRect = appbar::GetEdgeRect(kDesktop, kFloat, c.edge);
    EXPECT_TRUE(Same(edgeRect, c.edgeRect)) << c.edge << ": " << Text(edgeRect);
    // The shell gives the whole desktop back: the floating size returns on the inner side.
    EXPECT_TRUE(Same(appbar::KeepFloatSize(kDesktop, kFloat, c.edge), c.edgeRect)) << c.edge;
    const RECT centred = appbar::CentreOnCursor(c.edgeRect, cursor, c.edge, kFloat);
    EXPECT_TRUE(Same(centred, c.centred)) << c.edge << ": " << Text(centred);
  }
  EXPECT_EQ(appbar::EdgeToAbe(0), static_cast<UINT>(ABE_BOTTOM));
  // Odd sizes: halves truncated toward zero.
  EXPECT_TRUE(Same(appbar::CentreOnCursor(RECT{0, 0, 5, 7}, POINT{10, 10}, appbar::kLeft, RECT{0, 0, 5, 7}), RECT{0, 7, 5, 14}));
}

// Hiding moves the bar out by its size across the edge less two pixels: -(400 - 2) = -398 at the
// left, 80 - 2 = 78 at the bottom. A floating bar does not move. The show offset is the exact
// opposite, so a hide and a show add up to no movement.
TEST(AppBarGeometry, SlideLeavesATwoPixelStripAndComesBack) {
  const RECT w{0, 0, 400, 80};
  struct Case {
    UINT edge;
    POINT hide;
  } cases[] = {
      {appbar::kLeft, {-398, 0}}, {appbar::kTop, {0, -78}}, {appbar::kRight, {398, 0}},
      {appbar::kBottom, {0, 78}}, {appbar::kFloat, {0, 0}},
  };
  for (const Case& c : cases) {
    const POINT hide = appbar::SlideOffset(w, c.edge, false), show = appbar::SlideOffset(w, c.edge, true);
    EXPECT_EQ(hide.x, c.hide.x) << c.edge;
    EXPECT_EQ(hide.y, c.hide.y) << c.edge;
    EXPECT_EQ(show.x, -c.hide.x) << c.edge;
    EXPECT_EQ(show.y, -c.hide.y) << c.edge;
  }
}

// Only the border facing the middle of the desktop sizes a docked bar: the right one when docked
// left, the bottom one when docked at the top. Corners size a floating bar alone, since a docked
// one may change in one direction only. Caption and border turn into client area, so Windows
// starts no move of its own and the mouse buttons arrive as client messages. HTSYSMENU passes
// unchanged.
TEST(AppBarGeometry, DockedBarsResizeOnlyAtTheirInnerBorder) {
  const LRESULT C = HTCLIENT;
  struct Case {
    LRESULT code;
    LRESULT floating, left, right, top, bottom;
  } cases[] = {
      {HTCAPTION, C, C, C, C, C},
      {HTBORDER, C, C, C, C, C},
      {HTLEFT, HTLEFT, C, HTLEFT, C, C},
      {HTRIGHT, HTRIGHT, HTRIGHT, C, C, C},
      {HTTOP, HTTOP, C, C, C, HTTOP},
      {HTBOTTOM, HTBOTTOM, C, C, HTBOTTOM, C},
      {HTTOPLEFT, HTTOPLEFT, C, C, C, C},
      {HTBOTTOMRIGHT, HTBOTTOMRIGHT, C, C, C, C},
      {HTSYSMENU, HTSYSMENU, HTSYSMENU, HTSYSMENU, HTSYSMENU, HTSYSMENU},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(appbar::DockedHitCode(c.code, appbar::kFloat), c.floating) << c.code;
    EXPECT_EQ(appbar::DockedHitCode(c.code, appbar::kLeft), c.left) << c.code;
    EXPECT_EQ(appbar::DockedHitCode(c.code, appbar::kRight), c.right) << c.code;
    EXPECT_EQ(appbar::DockedHitCode(c.code, appbar::kTop), c.top) << c.code;
    EXPECT_EQ(appbar::DockedHitCode(c.code, appbar::kBottom), c.bottom) << c.code;
  }
}

// The rectangle is first clipped at 0,0, from {-20, -5, 100, 50} to {0, 0, 100, 50}, then framed
// by bars three pixels thick in the order top, bottom, left, right. The side bars run from 3 to
// 47, between the other two, so no pixel is covered twice.
TEST(AppBarGeometry, TrackerBarsFrameTheRectangleWithinTheScreen) {
  const auto bars = appbar::TrackerBars(RECT{-20, -5, 100, 50});
  const RECT want[4] = {{0, 0, 100, 3}, {0, 47, 100, 50}, {0, 3, 3, 47}, {97, 3, 100, 47}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(bars[i], want[i])) << i << ": " << Text(bars[i]);
}

// The message map offers a message to the tray icon first and to the app bar only if that did not
// handle it. The slide base has no entry, so no message reaches it through this map.
class CBarDlg : public CDialogImpl<CBarDlg>,
                public CTrayIconImpl<CBarDlg>,
                public CAppBarWrapper<CBarDlg>,
                public CSlideBehavior<CBarDlg> {
 public:
  enum { IDD = IDD_SAMPLE };
  BEGIN_MSG_MAP(CBarDlg)
    CHAIN_MSG_MAP(CTrayIconImpl<CBarDlg>)
    CHAIN_MSG_MAP(CAppBarWrapper<CBarDlg>)
  END_MSG_MAP()
};

class ShellBarsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_NE(dlg.Create(nullptr), nullptr);
    dlg.ShowWindow(SW_SHOWNORMAL);
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a failed SetUp too, when there may be no window. The dialog
    // is a member, and its window has to go while the object still lives.
    if (dlg.m_hWnd != nullptr) ::DestroyWindow(dlg.m_hWnd);
    DialogTest::TearDown();
  }
  RECT WindowRect() {
    RECT rc{};
    ::GetWindowRect(dlg.m_hWnd, &rc);
    return rc;
  }
  RECT DesktopRect() {
    RECT rc{};
    ::GetWindowRect(::GetDesktopWindow(), &rc);
    return rc;
  }

  // Declared before the dialog, the recorder is constructed first and destroyed last, so it is
  // there for the dialog's whole life.
  RecordingShell shell;
  CBarDlg dlg;
};

// ---- tray icon ----

TEST_F(ShellBarsTest, TrayIconRecordsAreCutOnCharacterBoundaries) {
  HICON icon = ::LoadIcon(nullptr, IDI_APPLICATION);
  const std::string longTip(200, 't');
  ASSERT_TRUE(dlg.InstallIcon(longTip.c_str(), icon, IDR_TRAY_MENU));
  ASSERT_EQ(shell.icons.size(), 1u);
  // A reference into shell.icons: it is good only until the clear() in the loop below.
  const NOTIFYICONDATAA& add = shell.icons[0].data;
  EXPECT_EQ(shell.icons[0].message, static_cast<DWORD>(NIM_ADD));
  // The record claims the size up to hBalloonIcon, the layout from before that member was added,
  // so a shell that does not know the member can still accept it.
  EXPECT_EQ(add.cbSize, static_cast<DWORD>(offsetof(NOTIFYICONDATAA, hBalloonIcon)));
  EXPECT_EQ(add.hWnd, dlg.m_hWnd);
  // The menu's resource id serves as the icon's id too. The shell sends it back in wParam, and the
  // right-click test relies on that to tell its own icon from another.
  EXPECT_EQ(add.uID, static_cast<UINT>(IDR_TRAY_MENU));
  EXPECT_EQ(add.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(add.uCallbackMessage, static_cast<UINT>(WM_TRAYICON_NOTIFY));
  EXPECT_EQ(add.hIcon, icon);
  EXPECT_EQ(std::string(add.szTip), std::string(127, 't'));

  // The limits are in bytes, 127 for a tooltip and 255 for a balloon, and a Chinese character
  // takes two here: 126 + 2 = 128 does not fit, nor does 254 + 2 = 256, so the text ends before
  // the character instead of with half of it.
  struct Case {
    std::string text;
    bool balloon;
    std::string shown;
  } cases[] = {
      {std::string(300, 'b'), true, std::string(255, 'b')},
      // A double-byte character across the limit is left out whole.
      {std::string(126, 'a') + "中文", false, std::string(126, 'a')},
      {std::string(254, 'a') + "中", true, std::string(254, 'a')},
      {"管理员", false, "管理员"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    shell.icons.clear();
    if (c.balloon) EXPECT_TRUE(dlg.ShowBalloon(c.text.c_str()));
    else EXPECT_TRUE(dlg.SetTooltipText(c.text.c_str()));
    ASSERT_EQ(shell.icons.size(), 1u);
    const NOTIFYICONDATAA& d = shell.icons[0].data;
    EXPECT_EQ(shell.icons[0].message, static_cast<DWORD>(NIM_MODIFY));
    // Only the changed text is flagged. The shell leaves fields without a flag as they are, so a
    // balloon does not wipe the tooltip, nor a tooltip the balloon.
    EXPECT_EQ(d.uFlags, static_cast<UINT>(c.balloon ? NIF_INFO : NIF_TIP));
    EXPECT_EQ(std::string(c.balloon ? d.szInfo : d.szTip), c.shown);
    if (c.balloon) {
      EXPECT_EQ(d.uTimeout, 10000u);
      EXPECT_EQ(d.szInfoTitle[0], '\0');
      EXPECT_EQ(d.dwInfoFlags, 0u);
    }
  }
  // A null text is refused, while the empty one in the table goes through as an update.
  EXPECT_FALSE(dlg.ShowBalloon(nullptr));
  shell.icons.clear();
  EXPECT_TRUE(dlg.RemoveIcon());
  ASSERT_EQ(shell.icons.size(), 1u);
  EXPECT_EQ(shell.icons[0].message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(shell.icons[0].data.uFlags, 0u);
}

// When the shell refuses the icon, the object has to stay in its uninstalled state: RemoveIcon
// then returns false and asks the shell nothing.
TEST_F(ShellBarsTest, RefusedIconIsNotInstalledAndNotRemoved) {
  shell.acceptIcons = FALSE;
  EXPECT_FALSE(dlg.InstallIcon("tip", nullptr, IDR_TRAY_MENU));
  EXPECT_FALSE(dlg.IsInstalled());
  shell.icons.clear();
  EXPECT_FALSE(dlg.RemoveIcon());
  EXPECT_TRUE(shell.icons.empty());
}

TEST_F(ShellBarsTest, BalloonsFromSeveralThreadsNeverMixTheirTexts) {
  ASSERT_TRUE(dlg.InstallIcon("tip", nullptr, IDR_TRAY_MENU));
  std::vector<std::thread> threads;
  for (char letter : {'a', 'b', 'c', 'd'})
    threads.emplace_back([&, letter] {
      // One letter per text: a record overwritten halfway by another thread would carry two
      // different letters.
      const std::string text(200, letter);
      for (int i = 0; i < 100; ++i) dlg.ShowBalloon(text.c_str());
    });
  for (int i = 0; i < 100; ++i) dlg.SetTooltipText(i % 2 ? "甲" : "乙");
  for (auto& t : threads) t.join();
  EXPECT_FALSE(shell.mixed);
  // One add, four threads with 100 balloons each and 100 tooltips from this thread: 501 calls,
  // none lost or merged.
  EXPECT_EQ(shell.icons.size(), 1u + 400u + 100u);
}

// An icon update waits for the shell without the record's lock: a balloon
// from another thread (a network thread's message) goes through while the
// shell is still busy with the tooltip.
TEST_F(ShellBarsTest, ABalloonFromAnotherThreadGoesThroughWhileTheShellHandlesAnUpdate) {
  ASSERT_TRUE(dlg.InstallIcon("tip", nullptr, IDR_TRAY_MENU));
  std::thread other;
  bool wentThrough = false;
  // Runs inside the shell call, on the thread that made it. Only the first tooltip update gets
  // past the condition. The balloon's own call has no NIF_TIP and returns before other.joinable()
  // is evaluated; that order matters, because this call comes from the new thread while the first
  // one may still be assigning it to other.
  shell.duringIconCall = [&](DWORD message, const NOTIFYICONDATAA& data) {
    if (message != NIM_MODIFY || (data.uFlags & NIF_TIP) == 0 || other.joinable()) return;
    // Shared with the thread: if the wait below gives up, this function returns while the thread
    // has yet to call set_value().
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> balloon = done->get_future();
    other = std::thread([this, done] {
      dlg.ShowBalloon("重新连接");
      done->set_value();
    });
    // If the lock were held during the shell call, the balloon could not finish before this
    // function returns; the three seconds turn that standstill into a failed check.
    wentThrough = balloon.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  };
  EXPECT_TRUE(dlg.SetTooltipText("管理员"));
  // Joined before the hook is removed, since the balloon's call may still be running in it.
  if (other.joinable()) other.join();
  shell.duringIconCall = nullptr;
  EXPECT_TRUE(wentThrough) << "the balloon waited for the shell call of the tooltip";
  EXPECT_EQ((std::vector<std::string>{"重新连接"}), shell.Texts(NIF_INFO));
  EXPECT_EQ((std::vector<std::string>{"tip", "管理员"}), shell.Texts(NIF_TIP));
}

TEST_F(ShellBarsTest, RightClickOnTheIconOpensTheFirstPopupAtTheCursor) {
  ASSERT_TRUE(dlg.InstallIcon("tip", nullptr, IDR_TRAY_MENU));
  // The menu opens where the real cursor is, as the message carries no position, so the cursor has
  // to be in place first.
  ASSERT_TRUE(::SetCursorPos(321, 123));
  // A left click, another icon's click and a right click.
  ::SendMessage(dlg.m_hWnd, WM_TRAYICON_NOTIFY, IDR_TRAY_MENU, WM_LBUTTONUP);
  ::SendMessage(dlg.m_hWnd, WM_TRAYICON_NOTIFY, IDR_TRAY_MENU + 1, WM_RBUTTONUP);
  EXPECT_TRUE(shell.menus.empty());
  ::SendMessage(dlg.m_hWnd, WM_TRAYICON_NOTIFY, IDR_TRAY_MENU, WM_RBUTTONUP);
  ASSERT_EQ(shell.menus.size(), 1u);
  const auto& m = shell.menus[0];
  EXPECT_GT(m.items, 5);
  EXPECT_EQ(m.firstId, static_cast<UINT>(ID_TOGGLE_SHOW));
  EXPECT_EQ(m.defaultPosition, 0u);  // the first item in bold
  EXPECT_EQ(m.at.x, 321);
  EXPECT_EQ(m.at.y, 123);
  EXPECT_EQ(m.owner, dlg.m_hWnd);
  // A default command replaces the first item.
  dlg.SetDefaultMenuItem(ID_QUIT_PROMPT);
  ::SendMessage(dlg.m_hWnd, WM_TRAYICON_NOTIFY, IDR_TRAY_MENU, WM_RBUTTONUP);
  ASSERT_EQ(shell.menus.size(), 2u);
  // Positions count from zero: ID_QUIT_PROMPT is the popup's last item, at items - 1.
  EXPECT_EQ(shell.menus[1].defaultPosition, static_cast<UINT>(shell.menus[1].items - 1));
}

// ---- app bar ----

TEST_F(ShellBarsTest, AutoHideBarDocksAtTheTopHidesToAStripAndComesBack) {
  const RECT before = WindowRect();
  const int width = before.right - before.left, height = before.bottom - before.top;
  ASSERT_TRUE(::SetCursorPos(400, 300));
  dlg.Init(appbar::kAllEdges, true, true);
  shell.ClearBars();
  dlg.Dock(appbar::kTop);
  EXPECT_EQ(dlg.GetEdge(), static_cast<UINT>(appbar::kTop));
  const std::vector<DWORD> dock = shell.BarMessages();
  // Auto-hide: registered without ABM_NEW; the bar asks where it may go.
  ASSERT_GE(dock.size(), 4u);
  // Only the start is compared, as more position messages may follow. ABM_QUERYPOS lets the shell
  // adjust the proposed rectangle before ABM_SETPOS claims it.
  EXPECT_EQ(std::vector<DWORD>(dock.begin(), dock.begin() + 4),
            (std::vector<DWORD>{ABM_SETAUTOHIDEBAR, ABM_QUERYPOS, ABM_SETPOS, ABM_QUERYPOS}));
  EXPECT_EQ(std::count(dock.begin(), dock.end(), static_cast<DWORD>(ABM_NEW)), 0);
  ASSERT_FALSE(shell.barRecords.empty());
  EXPECT_EQ(shell.barRecords[0].cbSize, static_cast<DWORD>(sizeof(APPBARDATA)));
  EXPECT_EQ(shell.barRecords[0].uEdge, static_cast<UINT>(ABE_TOP));
  EXPECT_EQ(shell.barRecords[0].lParam, 1);
  EXPECT_EQ(shell.barRecords[0].uCallbackMessage, static_cast<UINT>(WM_APPBAR_NOTIFY));
  RECT docked = WindowRect();
  EXPECT_EQ(docked.top, DesktopRect().top);
  EXPECT_EQ(docked.bottom - docked.top, height);
  EXPECT_EQ(docked.right - docked.left, width);
  EXPECT_EQ(docked.left, 400 - width / 2);  // centred on the cursor

  // The cursor is inside: it stays. Outside with another window in front: it hides.
  ASSERT_TRUE(::SetCursorPos(docked.left + 5, docked.top + 5));
  FireTimer(dlg.m_hWnd, CBarDlg::kHideTimer);
  EXPECT_FALSE(dlg.IsHidden());
  HWND other = ::CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 300, 400, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
  ::SetForegroundWindow(other);
  ASSERT_TRUE(::SetCursorPos(400, 500));
  FireTimer(dlg.m_hWnd, CBarDlg::kHideTimer);
  EXPECT_TRUE(dlg.IsHidden());
  // A hidden bar is moved, not made invisible: its lowest two rows stay on the screen as the
  // strip. The bottom of a RECT is exclusive, so the row to point at below is bottom - 1.
  RECT hidden = WindowRect();
  EXPECT_EQ(hidden.bottom, DesktopRect().top + 2);
  EXPECT_EQ(hidden.left, docked.left);

  // Onto the strip: the show timer brings it back.
  ASSERT_TRUE(::SetCursorPos(hidden.left + 10, hidden.bottom - 1));
  ::SendMessage(dlg.m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(hidden.left + 10, hidden.bottom - 1));
  FireTimer(dlg.m_hWnd, CBarDlg::kShowTimer);
  EXPECT_FALSE(dlg.IsHidden());
  EXPECT_TRUE(Same(WindowRect(), docked)) << Text(WindowRect());
  ::DestroyWindow(other);

  // Back to floating: unregistered, at the floating rectangle.
  shell.ClearBars();
  dlg.Dock(appbar::kFloat);
  EXPECT_EQ(shell.BarMessages().front(), static_cast<DWORD>(ABM_REMOVE));
  EXPECT_FALSE(dlg.IsRegistered());
  EXPECT_TRUE(Same(WindowRect(), before)) << Text(WindowRect());
}

TEST_F(ShellBarsTest, ResizingADockedBarAtItsInnerBorderChangesItsFloatingHeight) {
  dlg.Init(appbar::kAllEdges, false, false);
  shell.ClearBars();
  dlg.Dock(appbar::kTop);
  EXPECT_EQ(shell.BarMessages().front(), static_cast<DWORD>(ABM_NEW));  // not auto-hiding
  const RECT docked = WindowRect();
  ::SetWindowPos(dlg.m_hWnd, nullptr, 0, 0, docked.right - docked.left, 150, SWP_NOMOVE | SWP_NOZORDER);
  // Sizing the docked window changes the remembered floating size, because a docked bar takes its
  // thickness from there: the next docking would otherwise bring the old height back.
  const RECT floating = dlg.GetFloatRect();
  EXPECT_EQ(floating.bottom - floating.top, 150);
  // The shell's adjusted rectangle follows the new height.
  EXPECT_EQ(shell.barRecords.back().rc.bottom - shell.barRecords.back().rc.top, 150);
}

TEST_F(ShellBarsTest, SmallMovesDoNotDragAndADropNearTheTopRightCornerDocksRight) {
  dlg.Init(appbar::kAllEdges, false, false);
  const RECT before = WindowRect();
  // The mouse messages below carry 0 as their position. The drag follows the real cursor, which
  // SetCursorPos therefore has to move before each message that depends on it.
  const POINT down{before.left + 20, before.top + 20};
  ASSERT_TRUE(::SetCursorPos(down.x, down.y));
  ::SendMessage(dlg.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  ::SetCursorPos(down.x + 2, down.y - 2);
  ::SendMessage(dlg.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, 0);
  // Two pixels each way still count as a click; without such a threshold a slightly shaky click
  // would move or dock the bar.
  EXPECT_FALSE(dlg.IsDragging());
  ::SendMessage(dlg.m_hWnd, WM_LBUTTONUP, 0, 0);
  EXPECT_TRUE(Same(WindowRect(), before));
  EXPECT_EQ(dlg.GetEdge(), static_cast<UINT>(appbar::kFloat));

  ::SetCursorPos(down.x, down.y);
  ::SendMessage(dlg.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // Three pixels from both the right and the top border lies in both edge zones, and the right
  // edge wins as in the hit-test table.
  const RECT desk = DesktopRect();
  ::SetCursorPos(desk.right - 3, desk.top + 3);
  ::SendMessage(dlg.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, 0);
  EXPECT_TRUE(dlg.IsDragging());
  ::SendMessage(dlg.m_hWnd, WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(dlg.IsDragging());
  EXPECT_EQ(dlg.GetEdge(), static_cast<UINT>(appbar::kRight));
  const RECT docked = WindowRect();
  EXPECT_EQ(docked.right, desk.right);
  EXPECT_EQ(docked.right - docked.left, before.right - before.left);

  // A drop in the middle of the screen floats it there.
  ::SetCursorPos(down.x, down.y);
  ::SendMessage(dlg.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  ::SetCursorPos(down.x + 50, down.y + 40);
  ::SendMessage(dlg.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, 0);
  ::SendMessage(dlg.m_hWnd, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(dlg.GetEdge(), static_cast<UINT>(appbar::kFloat));
  // The window's corner lands on the cursor itself, with no offset for where it was gripped: the
  // new left is before.left + 20 + 50.
  EXPECT_EQ(WindowRect().left, down.x + 50);
  EXPECT_EQ(WindowRect().top, down.y + 40);
}

TEST_F(ShellBarsTest, ShellNotificationsAskTheStateAndHideOrShow) {
  dlg.Init(appbar::kAllEdges, false, false);
  // The task bar's state decides the z-order (which Wine keeps without a
  // window manager): the bar asks for it.
  shell.state = ABS_ALWAYSONTOP;
  shell.ClearBars();
  ::SendMessage(dlg.m_hWnd, WM_APPBAR_NOTIFY, ABN_STATECHANGE, 0);
  EXPECT_EQ(shell.BarMessages(), std::vector<DWORD>{ABM_GETSTATE});
  EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
  ::SendMessage(dlg.m_hWnd, WM_APPBAR_NOTIFY, ABN_WINDOWARRANGE, 1);
  // The shell sends 1 before it cascades or tiles the windows and 0 afterwards; the bar keeps out
  // of the way in between.
  EXPECT_FALSE(::IsWindowVisible(dlg.m_hWnd));
  ::SendMessage(dlg.m_hWnd, WM_APPBAR_NOTIFY, ABN_WINDOWARRANGE, 0);
  EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
}

// ---- slide ----

TEST_F(ShellBarsTest, ToggleHidesAVisibleWindowAndShowsAHiddenOne) {
  ASSERT_TRUE(::IsWindowVisible(dlg.m_hWnd));
  dlg.Toggle();  // no task bar here: no animation, the window still goes
  EXPECT_FALSE(::IsWindowVisible(dlg.m_hWnd));
  dlg.Toggle();
  EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
}

}  // namespace
