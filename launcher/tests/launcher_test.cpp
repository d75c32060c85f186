// The launcher's dialog under wine64 + Xvfb, driven through the dialog
// harness, with the stand-in client Kestrod.exe beside it; and login.exe run
// as its own process and driven from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClientStarter.h"
#include "LauncherTesting.h"
#include "MainDlg.h"
#include "dialogharness.h"
#include "libxmlnode.h"

using namespace kestro::testing;
using namespace login::testing;

namespace {

// (name, enabled) of every child element of `games`, in file order; "-" for
// a missing attribute. Names stay UTF-8.
std::vector<std::pair<std::string, std::string>> GamesInFile(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  XNode* doc = XN_LoadFile(path.c_str());
  for (XNode* c = XN_FirstChild(XN_FindChild(doc, "games")); c != nullptr; c = XN_NextSibling(c)) {
    // Comments and text between the games are nodes as well; only elements count as games.
    if (c->kind != XN_ELEMENT) continue;
    const char* name = XN_GetAttr(c, "name");
    const char* enabled = XN_GetAttr(c, "enabled");
    out.emplace_back(name ? name : "-", enabled ? enabled : "-");
  }
  return out;
}

// The control's rectangle comes in screen coordinates; mapping it as two points turns both corners
// into client pixels of the dialog.
RECT ClientRectOf(HWND dlg, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dlg, id), &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

SIZE WindowSize(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The dialog's background as painted on erase, within `area` (client pixels).
int RedPixels(HWND dlg, RECT area) {
  // The shifted origin puts the top left corner of the area at 0,0 of the picture, so the dialog
  // can paint in its usual client coordinates and only the area lands in the bitmap. Sending the
  // erase message directly makes the count independent of what the display shows.
  return login::testing::RedPixels(area.right - area.left, area.bottom - area.top, [&](HDC dc) {
    ::SetViewportOrgEx(dc, -area.left, -area.top, nullptr);
    ::SendMessage(dlg, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ::SetViewportOrgEx(dc, 0, 0, nullptr);
  });
}

// File order differs from box order on purpose: 青岚 is the fourth game here but the seventh box, so
// a test that mixed up the two orders would fail.
const std::string kSevenGames =
    u8"<game id=\"1\" name=\"Dravine\" enabled=\"1\"/>"
    u8"<game id=\"2\" name=\"Dravine(Sovak版)\" enabled=\"0\"/>"
    u8"<game id=\"3\" name=\"Ebon\" enabled=\"0\"/>"
    u8"<game id=\"4\" name=\"青岚\" enabled=\"1\"/>"
    u8"<game id=\"5\" name=\"Quill\" enabled=\"0\"/>"
    u8"<game id=\"6\" name=\"Vey\" enabled=\"0\"/>"
    u8"<game id=\"7\" name=\"晨帆\" enabled=\"0\"/>";
// Their boxes in byte order of the GBK names, and the ticked ones.
const std::vector<std::string> kSevenBoxes = {"Dravine", "Dravine(Sovak版)", "Ebon", "Quill", "Vey", "晨帆", "青岚"};

// Runs one launcher dialog at a time inside the test program, on a folder of its own. SetUp makes
// the folder, Open writes config.xml and creates the dialog, and OpenAsIs creates it on whatever
// the folder holds. Message boxes are announced with boxes.Expect before the click that raises
// them. QuitCode then runs the message loop to see whether the dialog ended, and WaitForClient
// reads the client's record from dir.
class LauncherTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The template and pictures are the launcher's own, linked into this program.
    _Module.SetResourceInstance(::GetModuleHandle(nullptr));
    NewDir("");
  }
  void TearDown() override {
    DialogTest::TearDown();
    dlg.reset();
  }

  void NewDir(const std::string& suffix, bool withClient = true) {
    // The folder is named after the running test plus the suffix, for example
    // HandsTheCredentialsToTheClient_0, so tests and table cases do not see each other's files.
    dir = MakeRunDir(::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix, withClient);
  }
  // Case `n` of a table: a fresh folder, the seven games, the launcher on them.
  HWND OpenCase(int n) {
    // A new folder per case matters: a client record or saved config.xml of the case before would
    // be taken for this one's.
    NewDir("_" + std::to_string(n));
    return Open(kSevenGames);
  }
  std::string ConfigPath() const { return dir + "\\config.xml"; }
  // Writes config.xml with `games` and opens the launcher on it.
  HWND Open(const std::string& games, const std::string& errorText = "") {
    // The file must be there before the dialog is created, because the game boxes already exist
    // when Open returns.
    WriteFileBytes(ConfigPath(), ConfigXml(games));
    return OpenAsIs(errorText);
  }
  HWND OpenAsIs(const std::string& errorText = "") {
    // The old dialog goes first. Assigning the new one alone would construct it while the old one
    // still lived.
    dlg.reset();
    dlg = std::make_unique<CMainDlg>(errorText, dir);
    HWND h = dlg->Create(nullptr);
    EXPECT_NE(h, nullptr);
    // Messages posted during creation are handled here, so tests start from a settled dialog.
    ui.PumpPending();
    return h;
  }
  // The quit code the dialog posted, or -1 when none came within `ms`.
  int QuitCode(DWORD ms = 3000) {
    // The loop also handles input that a test has posted, such as Esc or WM_CLOSE. The queue is
    // emptied before the time is checked, so a quit already waiting is found even with a short
    // limit. Expecting -1 costs the whole wait, which is why such calls pass a small `ms`.
    const DWORD start = ::GetTickCount();
    for (;;) {
      MSG m;
      while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) return static_cast<int>(m.wParam);
        // The message filters come before dispatch, since that is where a key posted to an edit
        // field becomes the dialog's Cancel or OK.
        if (!ui.Loop().PreTranslateMessage(&m)) {
          ::TranslateMessage(&m);
          ::DispatchMessage(&m);
        }
      }
      if (::GetTickCount() - start >= ms) return -1;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  // Boxes are numbered from IDC_GAMEFIRST + 1; IDC_GAMEFIRST itself is the hidden control they are
  // laid out from. An unknown text records a failure and gives 0, so the test runs on.
  int BoxId(const std::string& text) {
    for (int i = 1; i <= dlg->GameCount(); ++i)
      if (GetText(*dlg, IDC_GAMEFIRST + i) == text) return IDC_GAMEFIRST + i;
    ADD_FAILURE() << "no game box " << text;
    return 0;
  }
  void TickOnly(const std::vector<std::string>& names) {
    // Every box is cleared first, so ticks loaded from config.xml do not survive; an empty list
    // leaves nothing ticked.
    for (int i = 1; i <= dlg->GameCount(); ++i) SetCheck(*dlg, IDC_GAMEFIRST + i, false);
    for (const std::string& n : names) SetCheck(*dlg, BoxId(n), true);
  }

  std::string dir;
  std::unique_ptr<CMainDlg> dlg;
};

TEST_F(LauncherTest, SevenGamesMakeRowsOfThree) {
  HWND h = Open(kSevenGames);
  ASSERT_EQ(dlg->GameCount(), 7);
  // The hidden control gives the first box's place and the height of all boxes, so the test holds
  // whatever pixel size the template is scaled to.
  const RECT hidden = ClientRectOf(h, IDC_GAMEFIRST);
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(h, IDC_GAMEFIRST)));
  const LONG height = hidden.bottom - hidden.top;
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE("box " + std::to_string(i));
    const int id = IDC_GAMEFIRST + i;
    const RECT r = ClientRectOf(h, id);
    // Box 5, for example, is in row 1 and column 1: 120 pixels right of the hidden control and one
    // height plus 10 below it.
    const int row = (i - 1) / 3, col = (i - 1) % 3;
    EXPECT_EQ(r.left, hidden.left + col * (100 + 20));
    EXPECT_EQ(r.top, hidden.top + row * (height + 10));
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, height);
    EXPECT_EQ(GetText(h, id), kSevenBoxes[i - 1]);
    EXPECT_EQ(IsChecked(h, id), kSevenBoxes[i - 1] == "Dravine" || kSevenBoxes[i - 1] == "青岚");
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(h, id)));
  }
  EXPECT_EQ(::GetDlgItem(h, IDC_GAMEFIRST + 8), nullptr);
}

TEST_F(LauncherTest, FoldsToHalfTheTemplateAndOpensToTwiceThat) {
  HWND h = Open(kSevenGames);
  // The template's size is in dialog units, which depend on the font, so it is converted to pixels
  // instead of being written as fixed numbers.
  RECT full{0, 0, 263, 363};
  ::MapDialogRect(h, &full);
  RECT start{};
  ::GetWindowRect(h, &start);
  // Integer division comes first: a mapped height of 727 would give 363 - 50 = 313 folded and 626
  // open.
  const LONG folded = full.bottom / 2 - 50;
  EXPECT_EQ(WindowSize(h).cy, folded);
  EXPECT_EQ(WindowSize(h).cx, full.right);
  EXPECT_EQ(GetText(h, IDC_SETTINGS), "设置");

  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  EXPECT_TRUE(dlg->IsExpanded());
  EXPECT_EQ(WindowSize(h).cy, 2 * folded);
  EXPECT_EQ(GetText(h, IDC_SETTINGS), "收起");
  // The settings panel lies inside the open window and outside the folded one.
  const RECT panel = ClientRectOf(h, IDC_GAMEPANEL);
  EXPECT_GT(panel.top, folded);
  EXPECT_LE(panel.bottom, 2 * folded);

  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  EXPECT_FALSE(dlg->IsExpanded());
  EXPECT_EQ(WindowSize(h).cy, folded);
  EXPECT_EQ(GetText(h, IDC_SETTINGS), "设置");
  RECT now{};
  ::GetWindowRect(h, &now);
  // Opening and folding again must bring the window back to where it started, with the same width.
  EXPECT_EQ(now.left, start.left);
  EXPECT_EQ(now.top, start.top);
  EXPECT_EQ(now.right - now.left, start.right - start.left);
  // Folding saved the unchanged choice: the two ticked games stay enabled.
  for (const auto& g : GamesInFile(ConfigPath()))
    EXPECT_EQ(g.second, g.first == "Dravine" || g.first == u8"青岚" ? "1" : "0") << g.first;
}

TEST_F(LauncherTest, AtMostOneDravineEdition) {
  struct Case {
    std::vector<std::string> ticked;
    bool refused;
  };
  const Case cases[] = {
      {{"Dravine", "Dravine(Sovak版)"}, true},
      {{"Dravine", "Dravine(Sovak版)", "Ebon"}, true},
      {{"Dravine", "Ebon"}, false},
      {{"Dravine(Sovak版)", "青岚"}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    HWND h = OpenCase(n++);
    const std::string before = ReadFileBytes(ConfigPath());
    ASSERT_TRUE(Click(h, IDC_SETTINGS));
    TickOnly(c.ticked);
    // The box must be announced before the click. A refusal leaves the panel open and the file
    // unchanged byte for byte.
    if (c.refused) boxes.Expect("Dravine和Dravine(Sovak版)只能选择一个!", IDOK, "提示");
    ASSERT_TRUE(Click(h, IDC_SETTINGS));
    boxes.VerifyAndClear();
    EXPECT_EQ(dlg->IsExpanded(), c.refused);
    if (c.refused) {
      // The type also carries the button bits, so the icon is masked out before it is compared.
      EXPECT_EQ(boxes.Records().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
      EXPECT_EQ(ReadFileBytes(ConfigPath()), before);
      continue;
    }
    int enabled = 0;
    // Both accepted cases tick two games. A count of 2 also shows that games enabled before but no
    // longer ticked were switched off, as 青岚 is when Dravine and Ebon are chosen.
    for (const auto& g : GamesInFile(ConfigPath())) enabled += g.second == "1";
    EXPECT_EQ(enabled, 2);
  }
}

TEST_F(LauncherTest, EnabledValuesDuplicatesAndOddChildren) {
  HWND h = Open(u8"<game id=\"1\" name=\"Ebon\" enabled=\"2\"/>"
                u8"<!-- a comment -->text"
                u8"<game id=\"2\" name=\"青岚\" enabled=\"1\"/>"
                u8"<game id=\"3\" name=\"青岚\" enabled=\"0\"/>"
                u8"<game id=\"4\" enabled=\"1\"/>"
                u8"<game id=\"5\" name=\"Quill\"/>"
                u8"<game id=\"6\" name=\"Vey\" enabled=\"abc\"/>"
                u8"<game id=\"7\" name=\"Wren\" enabled=\"1x\"/>");
  // One box per name with both attributes; a later child of a name wins;
  // only exactly 1 ticks ("1x" reads as 1, "2" and "abc" do not).
  ASSERT_EQ(dlg->GameCount(), 4);
  // Seven children give four boxes: the two called 青岚 share one, which shows the later 0, while
  // the child without a name and Quill, which has no enabled attribute, get none.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"Ebon", false}, {"Vey", false}, {"Wren", true}, {"青岚", false}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetText(h, IDC_GAMEFIRST + 1 + i), expected[i].first);
    EXPECT_EQ(IsChecked(h, IDC_GAMEFIRST + 1 + i), expected[i].second) << expected[i].first;
  }
  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  TickOnly({"Ebon", "青岚"});
  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  EXPECT_FALSE(dlg->IsExpanded());
  // Saving goes by name, not by box: both children called 青岚 take the one box's tick, Quill gains
  // an enabled of 0 although it has no box, and the child without a name keeps its 1.
  const std::vector<std::pair<std::string, std::string>> saved = {
      {"Ebon", "1"}, {u8"青岚", "1"}, {u8"青岚", "1"}, {"-", "1"}, {"Quill", "0"}, {"Vey", "0"}, {"Wren", "0"}};
  EXPECT_EQ(GamesInFile(ConfigPath()), saved);
  // Saving must keep what is not a game, such as the operator's comments.
  EXPECT_NE(ReadFileBytes(ConfigPath()).find("<!-- a comment -->"), std::string::npos);
}

TEST_F(LauncherTest, NothingTickedKeepsThePanelOpen) {
  HWND h = Open(u8"<game id=\"1\" name=\"Ebon\" enabled=\"1\"/><game id=\"2\" name=\"Vey\" enabled=\"0\"/>");
  const std::string before = ReadFileBytes(ConfigPath());
  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  const LONG open = WindowSize(h).cy;
  TickOnly({});
  boxes.Expect("至少需要选中一个游戏自动启动!", IDOK, "提示");
  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  boxes.VerifyAndClear();
  EXPECT_EQ(boxes.Records().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(dlg->IsExpanded());
  EXPECT_EQ(GetText(h, IDC_SETTINGS), "收起");
  EXPECT_EQ(WindowSize(h).cy, open);

  // Logging in with the panel open checks the choice first.
  SetText(h, IDC_USERNAME, "gm");
  SetText(h, IDC_PASSWORD, "pw");
  boxes.Expect("至少需要选中一个游戏自动启动!", IDOK, "提示");
  ASSERT_TRUE(Click(h, IDOK));
  // The login was refused, so neither a quit message nor a client may appear; both checks can only
  // wait a short time for nothing to happen.
  EXPECT_EQ(QuitCode(300), -1);
  EXPECT_TRUE(::IsWindow(h));
  EXPECT_FALSE(WaitForClient(dir, 300).started);
  EXPECT_EQ(ReadFileBytes(ConfigPath()), before);
}

TEST_F(LauncherTest, MissingConfigGivesAnEmptyPanel) {
  HWND h = OpenAsIs();
  EXPECT_EQ(dlg->GameCount(), 0);
  EXPECT_EQ(::GetDlgItem(h, IDC_GAMEFIRST + 1), nullptr);
  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  SetText(h, IDC_USERNAME, "gm");
  SetText(h, IDC_PASSWORD, "pw");
  // With no games there is nothing to tick, so logging in with the panel open and folding it are
  // both refused with the same message. Each click needs its own expectation.
  boxes.Expect("至少需要选中一个游戏自动启动!", IDOK, "提示");
  ASSERT_TRUE(Click(h, IDOK));
  EXPECT_EQ(QuitCode(300), -1);
  boxes.Expect("至少需要选中一个游戏自动启动!", IDOK, "提示");
  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  EXPECT_TRUE(dlg->IsExpanded());
  // A refused choice must not create the file either.
  EXPECT_FALSE(FileExists(ConfigPath()));
}

TEST_F(LauncherTest, CloseBoxClosesOnlyOnDownAndUpAtOnePointInIt) {
  struct Case {
    POINT down;  // client point; {-1, -1}: no button down
    POINT up;
    int quit;
  };
  // The second case releases at 366, still inside the box that ends at 370, yet must not close,
  // because the two points differ. The third releases inside the box with no button down before
  // it. HTSYSMENU is 3, the exit code for the close box.
  const Case cases[] = {
      {{364, 12}, {364, 12}, HTSYSMENU},
      {{364, 12}, {366, 12}, -1},
      {{-1, -1}, {364, 12}, -1},
      {{-1, -1}, {0, 0}, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    HWND h = Open(kSevenGames);
    const RECT box = dlg->GetCloseBox();
    EXPECT_EQ(box.left, 360);
    EXPECT_EQ(box.top, 8);
    EXPECT_EQ(box.right, 370);
    EXPECT_EQ(box.bottom, 18);
    // Non-client mouse messages carry screen coordinates, so the client points of the table are
    // converted first.
    auto screen = [&](POINT p) {
      ::ClientToScreen(h, &p);
      return MAKELPARAM(p.x, p.y);
    };
    if (c.down.x >= 0) ::SendMessage(h, WM_NCLBUTTONDOWN, HTSYSMENU, screen(c.down));
    ::SendMessage(h, WM_NCLBUTTONUP, HTSYSMENU, screen(c.up));
    // Cases that must stay open wait only 200 ms; the one that closes gets up to 3 s.
    EXPECT_EQ(QuitCode(c.quit == -1 ? 200 : 3000), c.quit);
    EXPECT_EQ(::IsWindow(h) != FALSE, c.quit == -1);
  }
}

TEST_F(LauncherTest, HitTestGivesCloseBoxCaptionAndClient) {
  HWND h = Open(kSevenGames);
  struct Case {
    POINT at;
    LRESULT hit;
  };
  // The right and bottom edges are exclusive: 369,17 is the last pixel of the close box and 370,12
  // already belongs to the caption. The caption strip ends at y = 34, and 35 is client area.
  const Case cases[] = {{{360, 8}, HTSYSMENU}, {{369, 17}, HTSYSMENU}, {{370, 12}, HTCAPTION},
                        {{100, 34}, HTCAPTION}, {{100, 35}, HTCLIENT}, {{20, 200}, HTCLIENT}};
  for (const Case& c : cases) {
    POINT p = c.at;
    ::ClientToScreen(h, &p);
    EXPECT_EQ(::SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), c.hit) << c.at.x << "," << c.at.y;
  }
}

TEST_F(LauncherTest, CancelEndsWithTwo) {
  enum How { kEsc, kButton, kClose };
  for (How how : {kEsc, kButton, kClose}) {
    SCOPED_TRACE("way " + std::to_string(how));
    // All three ways can share one folder, since cancelling starts no client whose record could
    // mislead the next round.
    HWND h = Open(kSevenGames);
    ::SetFocus(::GetDlgItem(h, IDC_USERNAME));
    if (how == kEsc) {
      ::PostMessage(::GetDlgItem(h, IDC_USERNAME), WM_KEYDOWN, VK_ESCAPE, 0);
    } else if (how == kButton) {
      ASSERT_TRUE(Click(h, IDCANCEL));
    } else {
      ::PostMessage(h, WM_CLOSE, 0, 0);
    }
    // Esc and WM_CLOSE are only posted above, so they take effect inside this call's message loop.
    EXPECT_EQ(QuitCode(), IDCANCEL);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_FALSE(WaitForClient(dir, 0).started);
  }
}

TEST_F(LauncherTest, EmptyNameOrPasswordIsAsked) {
  struct Case {
    std::string name, password;
    bool enter;  // Enter in the password field instead of a click on "登录"
    std::string message;
  };
  // The name is checked before the password: with both empty only the name is asked for.
  const Case cases[] = {
      {"", "", false, "请输入用户名!"},
      {"", "secret", true, "请输入用户名!"},
      {"gm", "", false, "请输入用户密码!"},
      {"gm", "", true, "请输入用户密码!"},
  };
  HWND h = Open(kSevenGames);
  for (const Case& c : cases) {
    SetText(h, IDC_USERNAME, c.name);
    SetText(h, IDC_PASSWORD, c.password);
    boxes.Expect(c.message, IDOK, "提示");
    if (c.enter) {
      ::SetFocus(::GetDlgItem(h, IDC_PASSWORD));
      ::PostMessage(::GetDlgItem(h, IDC_PASSWORD), WM_KEYDOWN, VK_RETURN, 0);
      // The posted Enter needs a running message loop to reach the dialog, whereas Click needs no
      // extra pumping here.
      ui.PumpFor(100);
    } else {
      ASSERT_TRUE(Click(h, IDOK));
    }
    boxes.VerifyAndClear();
    // MB_OK alone is 0, so this compares the whole type: these prompts have no icon, unlike the
    // refusals of the settings panel.
    EXPECT_EQ(boxes.Records().back().type, static_cast<UINT>(MB_OK));
  }
  EXPECT_EQ(QuitCode(200), -1);
  EXPECT_TRUE(::IsWindow(h));
  EXPECT_FALSE(WaitForClient(dir, 0).started);
}

TEST_F(LauncherTest, RefusalTextIsRedUntilLogin) {
  HWND h = Open(kSevenGames, "密码错误...");
  RECT client{};
  ::GetClientRect(h, &client);
  const RECT errorLine = ErrorLine(h);
  EXPECT_GT(RedPixels(h, errorLine), 30);
  // The whole client area holds exactly as many red pixels as the error line, so nothing else in
  // the background is counted as red.
  EXPECT_EQ(RedPixels(h, client) - RedPixels(h, errorLine), 0) << "red only on the error line";

  // Even a login refused for an empty name clears the refusal text. The window is then redrawn
  // before the pixels are counted again.
  boxes.Expect("请输入用户名!", IDOK);
  ASSERT_TRUE(Click(h, IDOK));
  ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(dlg->GetErrorText(), "");
  EXPECT_EQ(RedPixels(h, errorLine), 0);
}

TEST_F(LauncherTest, HandsTheCredentialsToTheClient) {
  struct Case {
    std::string name, password;  // typed
    std::string user, secret;    // what the client must get
  };
  // Name and password are each cut to 19 bytes: 25 letters arrive as a to s. A GBK character here
  // takes two bytes, so nine make 18 and a tenth would need 20. The space and the quote of the
  // third password arrive unchanged, because the password goes through the pipe and not the
  // command line.
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxy", "0123456789abcdefghi", "abcdefghijklmnopqrs", "0123456789abcdefghi"},
      {"gm", "0123456789abcdefghijklmno", "gm", "0123456789abcdefghi"},
      {"a", "p w\"x", "a", "p w\"x"},
      // Cut on a character boundary: nine GBK characters of ten fit.
      {"管理员甲乙丙丁戊己庚", "pw", "管理员甲乙丙丁戊己", "pw"},
  };
  // The client is expected to inherit this program's current directory, not to run in the folder
  // that holds it.
  char cwd[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, cwd);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    HWND h = OpenCase(n++);
    const std::string before = ReadFileBytes(ConfigPath());
    SetText(h, IDC_USERNAME, c.name);
    SetText(h, IDC_PASSWORD, c.password);
    ASSERT_TRUE(Click(h, IDOK));
    EXPECT_EQ(QuitCode(), IDOK);
    const ClientRecord r = WaitForClient(dir, 10000);
    ASSERT_TRUE(r.started);
    // The comparison is literal, with the two forward slashes before the program name. It also
    // shows that only the user name is on the command line; the password must come through
    // standard input alone.
    EXPECT_EQ(r.commandLine, "\"" + dir + "//Kestrod.exe\" " + c.user);
    EXPECT_EQ(r.args, c.user);
    EXPECT_EQ(r.input, c.secret);
    EXPECT_EQ(r.inputType, "pipe");
    EXPECT_TRUE(r.stdinEnded) << "the client holds the pipe's write end";
    EXPECT_EQ(r.cwd, cwd);
    EXPECT_EQ(ReadFileBytes(ConfigPath()), before) << "a folded panel leaves config.xml alone";
  }
}

TEST_F(LauncherTest, LoginWithThePanelOpenSavesTheChoice) {
  HWND h = Open(kSevenGames);
  ASSERT_TRUE(Click(h, IDC_SETTINGS));
  // Neither of these games is enabled in the file, so the check at the end sees both ticks and
  // both removals written by the login itself, without folding the panel first.
  TickOnly({"Ebon", "晨帆"});
  SetText(h, IDC_USERNAME, "gm");
  SetText(h, IDC_PASSWORD, "pw");
  ASSERT_TRUE(Click(h, IDOK));
  EXPECT_EQ(QuitCode(), IDOK);
  EXPECT_TRUE(WaitForClient(dir, 10000).started);
  for (const auto& g : GamesInFile(ConfigPath()))
    EXPECT_EQ(g.second, g.first == "Ebon" || g.first == u8"晨帆" ? "1" : "0") << g.first;
}

TEST_F(LauncherTest, EndsWithOneWhenTheClientIsMissing) {
  // SetUp has already made a folder with the client in it, so the test moves to another one that
  // lacks it before opening the dialog.
  NewDir("_noclient", false);
  HWND h = Open(kSevenGames);
  SetText(h, IDC_USERNAME, "gm");
  SetText(h, IDC_PASSWORD, "pw");
  ASSERT_TRUE(Click(h, IDOK));
  // A client that cannot be started does not change the result: the dialog still closes and quits
  // with IDOK, which is 1.
  EXPECT_EQ(QuitCode(), IDOK);
  EXPECT_FALSE(::IsWindow(h));
}

// ---- login.exe as its own process ----

TEST(LauncherProcessTest, LogsInAsANewUserWould) {
  const std::string dir = MakeRunDir("process_login", true, true);
  WriteFileBytes(dir + "\\config.xml", ConfigXml(kSevenGames));
  LauncherProcess launcher(dir, "密码错误...");
  ASSERT_TRUE(launcher.Started());
  HWND h = launcher.WaitForDialog(15000);
  ASSERT_NE(h, nullptr);
  // The refusal text of its command line, GBK bytes and all, on the display
  // once the other process has painted it.
  int red = 0;
  // The other process paints in its own time, so the display is read up to 100 times with 50 ms
  // between, about 5 s, until more than 30 red pixels show.
  for (int i = 0; i < 100 && (red = RedPixelsOnScreen(h, ErrorLine(h))) <= 30; ++i) ::Sleep(50);
  EXPECT_GT(red, 30);
  ::SendMessageA(::GetDlgItem(h, IDC_USERNAME), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("newgm"));
  ::SendMessageA(::GetDlgItem(h, IDC_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("s3cret"));
  ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS, BN_CLICKED), 0);
  // The ticks are set by message from outside, after the sent settings command has returned with
  // the panel open. The login below is posted instead, so this test does not block while the
  // launcher closes.
  for (int i = 1; i <= 7; ++i)
    ::SendMessage(::GetDlgItem(h, IDC_GAMEFIRST + i), BM_SETCHECK, kSevenBoxes[i - 1] == "Vey" ? BST_CHECKED : 0, 0);
  ::PostMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(launcher.WaitForExit(10000), 1u);
  const ClientRecord r = WaitForClient(dir, 10000);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.args, "newgm");
  EXPECT_EQ(r.input, "s3cret");
  EXPECT_TRUE(r.stdinEnded);
  // The panel was open at login, so the launcher must have saved the choice: Vey alone is enabled.
  for (const auto& g : GamesInFile(dir + "\\config.xml")) EXPECT_EQ(g.second, g.first == "Vey" ? "1" : "0") << g.first;
}

TEST(LauncherProcessTest, TwoLaunchersShareTheMutexAndEndByEscAndCloseBox) {
  const std::string dir = MakeRunDir("process_two", true, true);
  WriteFileBytes(dir + "\\config.xml", ConfigXml(kSevenGames));
  // Both are started before either is waited for, so they run side by side on the same folder and
  // config.xml, and neither may keep the other from showing its dialog.
  LauncherProcess first(dir, ""), second(dir, "");
  HWND a = first.WaitForDialog(15000), b = second.WaitForDialog(15000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ::PostMessage(::GetDlgItem(a, IDC_USERNAME), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(first.WaitForExit(10000), 2u);
  // This point lies inside the close box, which spans 360 to 369 across and 8 to 17 down. Button
  // down and up go to the same point, as the close box requires, and the exit code is 3 instead of
  // the 2 that Esc gives.
  POINT p{365, 13};
  ::ClientToScreen(b, &p);
  ::PostMessage(b, WM_NCLBUTTONDOWN, HTSYSMENU, MAKELPARAM(p.x, p.y));
  ::PostMessage(b, WM_NCLBUTTONUP, HTSYSMENU, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(second.WaitForExit(10000), 3u);
  EXPECT_FALSE(WaitForClient(dir, 0).started);
}

}  // namespace
