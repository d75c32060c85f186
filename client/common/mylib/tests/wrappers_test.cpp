// The edit, combo, tree, static and check-combo wrappers and the colour
// dialog, driven on the wrapper test dialog as a user drives them.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "dialogharness.h"
#include "mycolordlg.h"
#include "wrapperdlg.h"
#include "wrappertesting.h"

using namespace kestro::testing;
using namespace wraptest;

namespace {

// The tests send messages straight to the edit and read the text back through the dialog.
// SpyBalloons makes the edit's refusals countable, since each refusal is expected to show one
// balloon.
class WrapperTest : public WrapperDialogTest {
 protected:
  // The balloon texts the edit was asked to show, converted to GBK.
  std::unique_ptr<MessageSpy> SpyBalloons() {
    // The text is converted while the message is being delivered, because lParam points to a
    // structure of the sender that need not outlive the call.
    return std::make_unique<MessageSpy>(dlg.edit.m_hWnd, std::set<UINT>{EM_SHOWBALLOONTIP}, [](MessageSpy::Message& m) {
      auto* tip = reinterpret_cast<PEDITBALLOONTIP>(m.lParam);
      char buf[128] = {};
      ::WideCharToMultiByte(CP_ACP, 0, tip->pszText, -1, buf, sizeof(buf), nullptr, nullptr);
      m.text = buf;
    });
  }
  void SetEditText(const std::string& text) {
    SetText(dlg, IDC_WRAP_EDIT, text);
    int end = dlg.edit.GetWindowTextLength();
    dlg.edit.SetSel(end, end);  // caret at the end, as after typing
  }
  // SendMessage returns after the edit has handled the character, so a test can check the text on
  // its next line without pumping messages. The final 1 is the repeat count.
  void TypeChar(UINT ch) { ::SendMessage(dlg.edit, WM_CHAR, ch, 1); }
  std::string EditText() { return GetText(dlg, IDC_WRAP_EDIT); }

};

// Sets the thread's key state of Ctrl (as the keyboard would) while it lives.
class CtrlHeld {
 public:
  CtrlHeld() { Set(0x80); }
  ~CtrlHeld() { Set(0); }

 private:
  // Changes the key table of the calling thread only, which is what GetKeyState reads there. The
  // table is read first so that the other keys keep their state; both the general and the left
  // Ctrl entries are written.
  static void Set(BYTE state) {
    BYTE keys[256];
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = state;
    ::SetKeyboardState(keys);
  }
};

// Typing is refused when the text already measures the limit, whatever the new character adds. The
// same 80 characters give 160 bytes in GBK, which leaves room below 240, but 240 in UTF-8, which
// does not; 79 give 237 and still take the x.
TEST_F(WrapperTest, EditRefusesTypingAtTheLimitInBytesOrUtf8) {
  struct Case {
    const char* name;
    bool utf8;
    std::string text;
    bool accepted;
  };
  const std::string chinese80 = Repeat("中", 80);  // 160 bytes in GBK, 240 in UTF-8
  const Case cases[] = {
      {"240 bytes", false, std::string(240, 'a'), false},
      {"239 bytes", false, std::string(239, 'a'), true},
      {"80 Chinese, UTF-8", true, chinese80, false},
      {"80 Chinese, bytes", false, chinese80, true},
      {"79 Chinese, UTF-8", true, Repeat("中", 79), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.edit.SetMaxLength(240, c.utf8);
    SetEditText(c.text);
    // A new spy for each case starts with an empty list, so a count of 1 belongs to this case
    // alone.
    auto spy = SpyBalloons();
    TypeChar('x');
    if (c.accepted) {
      EXPECT_EQ(EditText(), c.text + "x");
      EXPECT_TRUE(spy->messages.empty());
    } else {
      EXPECT_EQ(EditText(), c.text);
      // ASSERT rather than EXPECT, because the next line reads element 0.
      ASSERT_EQ(spy->messages.size(), 1u);
      EXPECT_EQ(spy->messages[0].text, "字数超过最大值240");
    }
  }
}

TEST_F(WrapperTest, EditAtTheLimitStillTakesBackspaceAndKeysWithCtrl) {
  dlg.edit.SetMaxLength(240, false);
  SetEditText(std::string(240, 'a'));
  auto spy = SpyBalloons();
  TypeChar(VK_BACK);
  EXPECT_EQ(EditText(), std::string(239, 'a'));
  // Backspace brought the text down to 239, so this letter fits and fills it to 240 again.
  TypeChar('b');
  EXPECT_EQ(EditText(), std::string(239, 'a') + "b");
  EXPECT_TRUE(spy->messages.empty());
  // Ctrl+V at the limit: the paste rule decides, not the typing rule.
  SetClipboardText("12345");
  {
    CtrlHeld ctrl;
    // 0x16 is the control character that Ctrl+V produces. With 240 bytes present and 5 on the
    // clipboard the sum is 245, so the paste is refused with one balloon.
    TypeChar(0x16);
  }
  EXPECT_EQ(EditText(), std::string(239, 'a') + "b");
  ASSERT_EQ(spy->messages.size(), 1u);
  // Replacing the selection would leave 240 bytes, yet the check adds 240 and 5 without
  // subtracting the selected part, so a second balloon is expected.
  dlg.edit.SetSel(0, 5);  // five letters selected: a paste is still measured whole
  {
    CtrlHeld ctrl;
    TypeChar(0x16);
  }
  EXPECT_EQ(spy->messages.size(), 2u);
}

// A paste is refused only when the sum goes over the limit, whereas typing is refused once the
// text has reached it. One spy lives through the whole test, so its counts add up from step to
// step.
TEST_F(WrapperTest, EditPasteIsMeasuredWholeAndNeedsTheClipboard) {
  dlg.edit.SetMaxLength(240, false);
  const std::string start(235, 'a');
  auto spy = SpyBalloons();
  SetEditText(start);
  SetClipboardText("0123456789");
  ::SendMessage(dlg.edit, WM_PASTE, 0, 0);
  EXPECT_EQ(EditText(), start) << "245 > 240 is refused whole";
  EXPECT_EQ(spy->messages.size(), 1u);
  SetClipboardText("01234");
  ::SendMessage(dlg.edit, WM_PASTE, 0, 0);
  EXPECT_EQ(EditText(), start + "01234") << "240 is not over 240";
  // Another program holds the clipboard open: nothing is pasted, no balloon.
  SetEditText("ab");
  {
    // The holder's constructor waits for its thread's attempt to open the clipboard, so the paste
    // below meets a clipboard already in use.
    ClipboardHolder held;
    ::SendMessage(dlg.edit, WM_PASTE, 0, 0);
  }
  EXPECT_EQ(EditText(), "ab");
  EXPECT_EQ(spy->messages.size(), 1u);
  // In UTF-8 mode the clipboard text is measured in UTF-8: 3 bytes a character.
  dlg.edit.SetMaxLength(9, true);
  SetEditText("abc");
  SetClipboardText("中文");
  ::SendMessage(dlg.edit, WM_PASTE, 0, 0);
  // 3 bytes for abc and 6 for the two characters make exactly 9, which passes. One more character
  // would make 12 and is refused below.
  EXPECT_EQ(EditText(), "abc中文");
  SetClipboardText("中");
  ::SendMessage(dlg.edit, WM_PASTE, 0, 0);
  EXPECT_EQ(EditText(), "abc中文");
  // The last message is read because the list still holds the balloon of the first refused paste.
  EXPECT_EQ(spy->messages.back().text, "字数超过最大值9");
}

TEST_F(WrapperTest, NumericComboHoldsTheTypedNumberBetweenZeroAnd5000) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(dlg.number.GetComboBoxInfo(&info));
  // The combo's inner edit receives the keys and pastes, so the messages must go to this window
  // and not to the combo itself.
  HWND field = info.hwndItem;
  struct Case {
    const char* pasted;
    const char* shown;
  };
  // A number outside the range moves to the nearer end: 6000 gives 5000 and -5 gives 0. Text that
  // is no plain number gives 0, and so does one too large for a 32-bit int: 2147483648 is one
  // above the maximum and becomes 0, not 5000. A valid entry keeps its spelling, as +12 shows.
  const Case cases[] = {{"abc", "0"},  {"6000", "5000"}, {"-5", "0"},         {"+12", "+12"},
                        {"99999999999", "0"}, {"12a", "0"}, {"2147483648", "0"}, {"5000", "5000"},
                        {"-", "0"},    {" 7", "0"},     {"0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    SetClipboardText(c.pasted);
    ::SendMessage(field, EM_SETSEL, 0, -1);
    ::SendMessage(field, WM_PASTE, 0, 0);
    // Each paste replaces the whole field, since everything was selected first; the result of one
    // case does not reach the next.
    EXPECT_EQ(GetText(dlg, IDC_WRAP_NUMBER), c.shown);
  }
  // Emptying the field leaves it empty.
  ::SendMessage(field, EM_SETSEL, 0, -1);
  ::SendMessage(field, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(GetText(dlg, IDC_WRAP_NUMBER), "");
  // Typed key by key: 1, 12, 12a -> 0.
  for (char ch : std::string("12")) ::SendMessage(field, WM_CHAR, ch, 1);
  EXPECT_EQ(GetText(dlg, IDC_WRAP_NUMBER), "12");
  ::SendMessage(field, WM_CHAR, 'a', 1);
  // The field is corrected after each key, not when the focus leaves: 12a is no number, so it
  // turns to 0 at once.
  EXPECT_EQ(GetText(dlg, IDC_WRAP_NUMBER), "0");
}

// Builds a tree four levels deep: all holds group and other, group holds zone1 and zone2, and
// zone1 holds line. The data values cover zero, positive, -1 and -2, the cases that the colours
// and the cursor tell apart.
class TreeTest : public WrapperTest {
 protected:
  void SetUp() override {
    WrapperTest::SetUp();
    auto add = [this](const char* text, HTREEITEM parent, int data) {
      HTREEITEM item = dlg.tree.InsertItem(text, parent, TVI_LAST);
      // Going through LONG_PTR extends the sign, so -1 stays -1 in a 64-bit item data field.
      dlg.tree.SetItemData(item, static_cast<DWORD_PTR>(static_cast<LONG_PTR>(data)));
      dlg.tree.SetCheckState(item, FALSE);
      return item;
    };
    all = add("全部", TVI_ROOT, 0);
    group = add("网通", all, 0);
    zone1 = add("一区", group, 5);
    line = add("一线", zone1, 7);
    zone2 = add("二区", group, -1);
    other = add("电信", all, -2);
    // Every parent is opened because GetItemRect gives a rectangle only for items that are not
    // hidden in a closed branch.
    for (HTREEITEM item : {all, group, zone1}) dlg.tree.Expand(item);
    dlg.tree.UpdateWindow();
  }
  // The order of the flags is all, group, zone1, line, zone2, other; the expected vectors in the
  // tests rely on it.
  std::vector<bool> Checks() {
    std::vector<bool> v;
    for (HTREEITEM item : {all, group, zone1, line, zone2, other}) v.push_back(dlg.tree.GetCheckState(item) != FALSE);
    return v;
  }
  POINT LabelPoint(HTREEITEM item) {
    RECT r{};
    // TRUE asks for the rectangle of the text alone, so its centre lies on the label and not on
    // the box or the indent.
    dlg.tree.GetItemRect(item, &r, TRUE);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  HTREEITEM all, group, zone1, line, zone2, other;
};

TEST_F(TreeTest, BoxClickSetsTheWholeSubtreeAndALabelClickOnlySelects) {
  ASSERT_TRUE(ClickTreeCheckBox(dlg, IDC_WRAP_TREE, group));
  EXPECT_EQ(Checks(), (std::vector<bool>{false, true, true, true, true, false}));
  ASSERT_TRUE(ClickTreeCheckBox(dlg, IDC_WRAP_TREE, zone1));
  // Unchecking zone1 clears line with it, while group above and zone2 beside it stay checked.
  EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false, false, true, false})) << "no mixed state upwards";
  ASSERT_TRUE(ClickTreeCheckBox(dlg, IDC_WRAP_TREE, all));
  EXPECT_EQ(Checks(), std::vector<bool>(6, true));
  // The label click must leave the checks alone and still reach the tree control, which does the
  // selecting.
  ClickAt(dlg.tree, LabelPoint(zone2));
  EXPECT_EQ(dlg.tree.GetSelectedItem(), zone2);
  EXPECT_EQ(Checks(), std::vector<bool>(6, true));
  dlg.tree.SetCheckRecursive(nullptr, false);
  EXPECT_EQ(Checks(), std::vector<bool>(6, false));
}

TEST_F(TreeTest, HandCursorOnlyOverItemsWithData) {
  HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW), hand = ::LoadCursor(nullptr, IDC_HAND);
  const std::pair<HTREEITEM, bool> cases[] = {{zone1, true}, {group, false}, {zone2, true}, {other, true}, {all, false}};
  // The arrow is set again in each round; otherwise a hand left by the item before would pass for
  // the result of this one.
  for (const auto& c : cases) {
    ::SetCursor(arrow);
    POINT pt = LabelPoint(c.first);
    ::SendMessage(dlg.tree, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(::GetCursor(), c.second ? hand : arrow) << dlg.tree.GetItemText(c.first);
  }
  // Beside every item: the arrow stays.
  ::SetCursor(arrow);
  // The bottom right corner of the client area, 3 pixels inside, stands for a point that is on no
  // item.
  RECT rc{};
  dlg.tree.GetClientRect(&rc);
  ::SendMessage(dlg.tree, WM_MOUSEMOVE, 0, MAKELPARAM(rc.right - 3, rc.bottom - 3));
  EXPECT_EQ(::GetCursor(), arrow);
}

TEST_F(TreeTest, ItemsAreColouredByDataAndCheck) {
  dlg.tree.SetCheckState(zone2, TRUE);
  // A selected item is drawn in the selection's colours, which would hide the ones checked here.
  dlg.tree.SelectItem(nullptr);
  dlg.tree.RedrawWindow();
  RECT r{};
  dlg.tree.GetItemRect(zone1, &r, TRUE);
  auto zone1Colours = ColoursIn(dlg.tree, r);
  // Smoothed text blends into its background, so the exact text colour may not occur in any pixel;
  // a tolerance of 40 per channel allows for that. The flat background is compared exactly.
  EXPECT_TRUE(HasColour(zone1Colours, RGB(0, 128, 64), 40)) << "data 5: green text";
  EXPECT_FALSE(HasColour(zone1Colours, RGB(255, 150, 150))) << "unchecked: no background";
  dlg.tree.GetItemRect(zone2, &r, TRUE);
  auto zone2Colours = ColoursIn(dlg.tree, r);
  EXPECT_TRUE(HasColour(zone2Colours, RGB(255, 150, 150))) << "checked: pink background";
  EXPECT_TRUE(HasColour(zone2Colours, RGB(128, 0, 128), 40)) << "data -1: purple text";
  dlg.tree.GetItemRect(group, &r, TRUE);
  auto groupColours = ColoursIn(dlg.tree, r);
  // Data 0 sets no text colour, so neither the green nor the purple may appear.
  EXPECT_FALSE(HasColour(groupColours, RGB(0, 128, 64), 40));
  EXPECT_FALSE(HasColour(groupColours, RGB(128, 0, 128), 40));
}

TEST_F(WrapperTest, StaticShowsNewTextAtOnceAndNewColoursAtTheNextPainting) {
  RECT rc{};
  dlg.title.GetClientRect(&rc);
  dlg.title.SetTextColor(RGB(0, 0, 255));
  dlg.title.SetBkColor(RGB(239, 239, 239));
  dlg.title.SetText("单个角色惩罚");
  auto shown = ColoursIn(dlg.title, rc);  // no message pumped in between
  EXPECT_TRUE(HasColour(shown, RGB(239, 239, 239)));
  EXPECT_TRUE(HasColour(shown, RGB(0, 0, 255), 60));
  dlg.title.SetTextColor(RGB(255, 0, 0));
  // ColoursIn copies the pixels already on show and does not ask the control to paint, so a setter
  // that only stores the colour leaves no trace yet.
  EXPECT_FALSE(HasColour(ColoursIn(dlg.title, rc), RGB(255, 0, 0), 60)) << "not before the next painting";
  dlg.title.Invalidate();
  dlg.title.UpdateWindow();
  EXPECT_TRUE(HasColour(ColoursIn(dlg.title, rc), RGB(255, 0, 0), 60));
}

class CheckComboTest : public WrapperTest {
 protected:
  // FormatCheckedText fills the buffer and returns the length, which is used here instead of
  // looking for a terminator.
  std::string ClosedText() {
    TCHAR buf[CCheckComboCtrl::kMaxFieldText];
    int n = dlg.checks.FormatCheckedText(buf);
    return std::string(buf, static_cast<size_t>(n));
  }
  HWND OpenList() {
    dlg.checks.ShowDropDown(TRUE);
    // Pending messages are handled before m_wndList is used, since the list is attached while the
    // combo opens. A null result means that it was not attached, and the tests check for that.
    ui.PumpPending();
    dlg.checks.m_wndList.UpdateWindow();
    return dlg.checks.m_wndList.m_hWnd;
  }
};

TEST_F(CheckComboTest, ClosedFieldJoinsTheCheckedItemsUntilALongOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> items;
    std::string shown;
  };
  const std::string long64(64, 'L'), long63(63, 'M');
  // An item of 64 characters ends the text, and the items after it are left out too: A, the long
  // one and C give just A. In the case with eight items, six fit: 5 times 65 plus 63 is 388
  // characters, and a seventh would make 453.
  const Case cases[] = {
      {"A and C", {{"A", true}, {"B", false}, {"C", true}}, "A, C"},
      {"none", {{"A", false}, {"B", false}}, ""},
      {"64 characters end it", {{"A", true}, {long64, true}, {"C", true}}, "A"},
      {"63 characters pass", {{long63, true}, {"C", true}}, long63 + ", C"},
      {"400 in total end it", std::vector<std::pair<std::string, bool>>(8, {long63, true}),
       Repeat(long63 + ", ", 5) + long63},
      {"Chinese", {{"处罚", true}, {"解封", true}}, "处罚, 解封"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The combo is shared by all the cases, so the items of the one before are removed first.
    dlg.checks.ResetContent();
    for (const auto& item : c.items) EXPECT_GE(dlg.checks.AddString(item.first.c_str(), item.second), 0);
    EXPECT_EQ(ClosedText(), c.shown);
  }
}

TEST_F(CheckComboTest, BoxClickAndSpaceToggleOneItemAndKeepTheListOpen) {
  for (const char* s : {"A", "B", "C"}) dlg.checks.AddString(s, false);
  dlg.checks.SetCheck(0, true);
  // A space in the closed field opens the list.
  ::SendMessage(dlg.checks, WM_CHAR, VK_SPACE, 1);
  ui.PumpPending();
  EXPECT_TRUE(dlg.checks.GetDroppedState());
  HWND list = OpenList();
  ASSERT_NE(list, nullptr) << "the drop-down list was not attached";
  // The box is taken to be as wide as the item is high: x = h / 2 hits it and x = h * 3 lies on
  // the text. Likewise y = h + h / 2 is the middle of the second row.
  int h = static_cast<int>(::SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  ClickAt(list, POINT{h / 2, h + h / 2});  // item 1's box
  ui.PumpPending();
  EXPECT_TRUE(dlg.checks.GetCheck(0));
  EXPECT_TRUE(dlg.checks.GetCheck(1));
  EXPECT_FALSE(dlg.checks.GetCheck(2));
  EXPECT_TRUE(dlg.checks.GetDroppedState()) << "a box click keeps the list open";
  EXPECT_EQ(ClosedText(), "A, B");
  // Space on the caret item.
  ::SendMessage(list, LB_SETCARETINDEX, 2, FALSE);
  ::SendMessage(list, WM_CHAR, VK_SPACE, 1);
  EXPECT_TRUE(dlg.checks.GetCheck(2));
  EXPECT_TRUE(dlg.checks.GetDroppedState());
  // A click on the text passes on: the list closes, no check changes.
  ClickAt(list, POINT{h * 3, h / 2});
  ui.PumpPending();
  EXPECT_FALSE(dlg.checks.GetDroppedState());
  // Item 0 was already checked, so a click on its text that toggled it would have removed A from
  // this result.
  EXPECT_EQ(ClosedText(), "A, B, C");
}

TEST_F(CheckComboTest, LongItemIsDrawnWithoutOverrun) {
  const std::string longText = Repeat("很长的名字", 40);  // 400 bytes
  dlg.checks.AddString(longText.c_str(), true);
  dlg.checks.AddString("B", true);
  HWND list = OpenList();
  ASSERT_NE(list, nullptr);
  ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  dlg.checks.RedrawWindow();
  EXPECT_EQ(ClosedText(), "") << "the long item ends the closed field's list at once";
  EXPECT_EQ(dlg.checks.GetLBText(0), longText) << "the item itself is whole";
  // The list is closed before the fixture destroys the dialog.
  dlg.checks.ShowDropDown(FALSE);
}

// Closes the colour dialog with OK once it shows, after noting its caption and icons.
struct ColourDialogCloser {
  // Static because a timer procedure gets no pointer to an object; the test reads both values
  // after the dialog has closed.
  static std::string caption;
  static bool icons;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = ::FindWindowA("#32770", "聊天颜色");
    // The dialog is not up yet, so the timer keeps running and the next tick looks again.
    if (dlg == nullptr) return;
    ::KillTimer(nullptr, id);
    char buf[64] = {};
    ::GetWindowTextA(dlg, buf, sizeof(buf));
    caption = buf;
    icons = ::SendMessage(dlg, WM_GETICON, ICON_BIG, 0) != 0 && ::SendMessage(dlg, WM_GETICON, ICON_SMALL, 0) != 0;
    ::PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
};
std::string ColourDialogCloser::caption;
bool ColourDialogCloser::icons = false;

TEST_F(WrapperTest, ColourDialogShowsItsTitleAndIconAndGivesTheColour) {
  CMyColorDlg picker(RGB(0, 128, 64));
  picker.SetTitle("聊天颜色");
  ::SetTimer(nullptr, 0, 20, ColourDialogCloser::Tick);
  // DoModal blocks, but its own message loop dispatches the timer started just before. OK is
  // pressed without choosing anything, so the colour given to the constructor must come back.
  EXPECT_EQ(picker.DoModal(dlg), IDOK);
  EXPECT_EQ(ColourDialogCloser::caption, "聊天颜色");
  EXPECT_TRUE(ColourDialogCloser::icons);
  EXPECT_EQ(picker.GetColor(), RGB(0, 128, 64));
}

}  // namespace
