// The list wrappers, the list data model and the monitor list, driven on the
// wrapper test dialog: rows by title, copying, deleting, inverting, the
// context menu, header sorts, the virtual list fed from another thread,
// the balloon title and the row colours.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "contextmenu.h"
#include "dialogharness.h"
#include "wrapperdlg.h"
#include "wrappertesting.h"

using namespace kestro::testing;
using namespace wraptest;

namespace {

// Helpers shared by the tests. Plain rows go straight into dlg.list; rows for dlg.dataList go into
// the model dlg.data and reach the control only when its refresh timer fires, so the tests fire
// that timer before they look at the control.
class ListTest : public WrapperDialogTest {
 protected:
  // Rows "r<i>c0", "r<i>c1" in the plain list.
  void FillPlain(int rows) {
    // The row number also becomes the row's item data, and the first false appends, so the rows
    // stand in the order 0, 1, 2.
    for (int i = 0; i < rows; ++i)
      dlg.list.AddRow(std::vector<std::string>{"r" + std::to_string(i) + "c0", "r" + std::to_string(i) + "c1"}, i, false,
                      -1, false);
  }
  std::vector<std::string> Column(int id, int column) {
    std::vector<std::string> v;
    for (int i = 0, n = ListRowCount(dlg, id); i < n; ++i) v.push_back(ListCell(dlg, id, i, column));
    return v;
  }
  // Sends a made-up notification to the dialog. SendMessage returns after the handler has run, so
  // callers can check the effect at once; item -1 stands for a click on empty space.
  void Notify(HWND ctl, UINT code, int item = -1) {
    NMITEMACTIVATE act{};
    act.hdr.hwndFrom = ctl;
    act.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(ctl));
    act.hdr.code = code;
    act.iItem = item;
    ::SendMessage(dlg, WM_NOTIFY, act.hdr.idFrom, reinterpret_cast<LPARAM>(&act));
  }
  // Clicks the middle of the header item, away from the dividers at its edges, which start a
  // column resize. A failed ASSERT leaves only this helper, not the test that called it.
  void ClickHeader(CListCtrlWrapper& list, int column) {
    RECT r{};
    ASSERT_TRUE(list.m_header.GetItemRect(column, &r));
    ClickAt(list.m_header, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ui.PumpPending();
  }
  void SelectRows(CListCtrlWrapper& list, std::set<int> rows) {
    // Index -1 addresses all items, so the old selection is cleared first and exactly `rows` is
    // selected afterwards; an empty set selects nothing.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    for (int r : rows) list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
  }
  std::set<int> Selected(CListCtrlWrapper& list) {
    auto v = list.GetSelectedItems();
    return std::set<int>(v.begin(), v.end());
  }
  void FillData(const std::vector<std::string>& servers) {
    // Both cells end in the same text after a fixed prefix, so sorting by column 1 gives the same
    // row order as sorting by column 0.
    for (const auto& s : servers) dlg.data.AddRow({s, "公告" + s});
  }

};

TEST_F(ListTest, RowsAreFilledByTitleAtTheTopOrTheEnd) {
  EXPECT_EQ(dlg.list.GetColumnWidth(0), dlg.list.GetStringWidth("玩家名") + 15) << "title plus 15 pixels";
  EXPECT_EQ(dlg.list.AddRow(CellMap{{"玩家名", "张三"}, {"内容", "你好"}}, 11, false, -1, false), 0);
  EXPECT_EQ(dlg.list.AddRow(CellMap{{"玩家名", "李四"}}, 12, false, -1, false), 1) << "the previous row count";
  // The true inserts at the top: this row gets index 0 and the two earlier ones move to 1 and 2.
  // The title 未知 names no column, so its text is dropped while the rest of the row is kept.
  EXPECT_EQ(dlg.list.AddRow(CellMap{{"玩家名", "王五"}, {"未知", "丢弃"}, {"内容", "顶部"}}, 13, true, -1, false), 0);
  EXPECT_EQ(dlg.list.AddRow(CellMap{{"内容", "没有玩家名"}}, 14, false, -1, true), 3);
  EXPECT_EQ(Column(IDC_WRAP_LIST, 0), (std::vector<std::string>{"王五", "张三", "李四", ""}));
  EXPECT_EQ(Column(IDC_WRAP_LIST, 1), (std::vector<std::string>{"顶部", "你好", "", "没有玩家名"}));
  EXPECT_EQ(dlg.list.GetItemData(0), 13u);
  EXPECT_EQ(dlg.list.GetItemData(3), 0u) << "no text for column 0: the row's data stays 0";
  EXPECT_EQ(dlg.list.GetCellText("内容", 0), "顶部");
  EXPECT_EQ(dlg.list.GetCellText("未知", 0), "");
  const std::string longText = Repeat("很长的聊天内容", 100);  // 1400 bytes
  int row = dlg.list.AddRow(CellMap{{"内容", longText}}, 0, false, -1, false);
  EXPECT_EQ(dlg.list.GetCellText("内容", row), longText);
}

TEST_F(ListTest, CopiesRowsInOrderAndDoubleClickCopiesOneRow) {
  FillPlain(4);
  EXPECT_TRUE(dlg.list.CopyRows({3, 1, -2}));
  // Rows come out in ascending order whatever order they were named in, and -2 is skipped. Three
  // spaces follow each cell, the last one too, and a newline ends each row; the single-row copy
  // below has no newline.
  EXPECT_EQ(ClipboardText(), "r1c0   r1c1   \nr3c0   r3c1   \n");
  DoubleClickListRow(dlg, IDC_WRAP_LIST, 2);
  EXPECT_EQ(ClipboardText(), "r2c0   r2c1   ");
  // A marker text, so that an untouched clipboard can be told from one that was written again.
  SetClipboardText("before");
  Notify(dlg.list, NM_DBLCLK, -1);  // empty space
  EXPECT_EQ(ClipboardText(), "before");
  SelectRows(dlg.list, {});
  Command(dlg.list, ID_LIST_COPY);
  EXPECT_EQ(ClipboardText(), "before") << "nothing selected: clipboard untouched";
  EXPECT_FALSE(dlg.list.CopyRows({}));
  EXPECT_FALSE(dlg.list.CopyRow(-1));
  SelectRows(dlg.list, {0, 2});
  Command(dlg.list, ID_LIST_COPY);
  EXPECT_EQ(ClipboardText(), "r0c0   r0c1   \nr2c0   r2c1   \n");
  {
    // The inner block ends the holder's life before the clipboard is read again below.
    ClipboardHolder held;
    EXPECT_FALSE(dlg.list.CopyRow(1)) << "the clipboard did not take the text";
  }
  EXPECT_EQ(ClipboardText(), "r0c0   r0c1   \nr2c0   r2c1   \n");
}

TEST_F(ListTest, DeletesAllAtOnceOrFromTheHighestIndexDown) {
  FillPlain(5);
  dlg.events.clear();
  // Going down keeps the remaining indexes valid: with row 1 deleted first, r3c0 would move to
  // index 2 and index 3 would hit r4c0.
  dlg.list.DeleteRows({3, 1});
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"del3", "del1"}));
  EXPECT_EQ(Column(IDC_WRAP_LIST, 0), (std::vector<std::string>{"r0c0", "r2c0", "r4c0"}));
  dlg.events.clear();
  SelectRows(dlg.list, {0, 1, 2});
  Command(dlg.list, ID_LIST_DELETE);
  // front() on an empty vector is undefined, hence the ASSERT. Only the first event is compared,
  // so events after "delall" do not matter.
  ASSERT_FALSE(dlg.events.empty());
  EXPECT_EQ(dlg.events.front(), "delall");
  EXPECT_EQ(ListRowCount(dlg, IDC_WRAP_LIST), 0);
}

// "All at once" only when the set names every row; indexes out of range
// delete nothing.
struct DeleteCase {
  int rows;
  std::set<int> deleted;
  std::vector<std::string> left;  // column 0 afterwards
};
// The first two cases name as many indexes as there are rows, yet one index is out of range: with
// {1, 3} on two rows, comparing the sizes alone would wrongly delete r0c0 as well. The last case
// leaves a gap, so deleting 0 before 2 would shift the row meant by 2.
const DeleteCase kDeleteCases[] = {
    {2, {1, 3}, {"r0c0"}},
    {2, {-1, 0}, {"r1c0"}},
    {2, {5, 7}, {"r0c0", "r1c0"}},
    {2, {0, 1}, {}},
    {3, {0, 2}, {"r1c0"}},
};

TEST_F(ListTest, DeletesAllAtOnceOnlyWhenTheSetNamesEveryRow) {
  for (const DeleteCase& c : kDeleteCases) {
    SCOPED_TRACE(c.rows * 100 + static_cast<int>(c.deleted.size()));
    dlg.list.DeleteAllItems();
    FillPlain(c.rows);
    dlg.list.DeleteRows(c.deleted);
    EXPECT_EQ(Column(IDC_WRAP_LIST, 0), c.left);
  }
}

// Runs the same table against the model without any window, which holds the control and the model
// to one deletion rule.
TEST(ListViewData, DeletesAllAtOnceOnlyWhenTheSetNamesEveryRow) {
  for (const DeleteCase& c : kDeleteCases) {
    SCOPED_TRACE(c.rows * 100 + static_cast<int>(c.deleted.size()));
    CListViewData data;
    data.SetColumns({"a"});
    for (int i = 0; i < c.rows; ++i) data.AddRow({"r" + std::to_string(i) + "c0"});
    data.DeleteRows(c.deleted);
    std::vector<std::string> left;
    for (int i = 0; i < data.GetRowCount(); ++i) left.push_back(data.GetCell(i, 0));
    EXPECT_EQ(left, c.left);
  }
}

// The display request cuts a long Chinese cell a byte short of the buffer;
// reading it back asks again with a larger one.
TEST_F(ListTest, ALongChineseCellOfTheDataListIsReadWhole) {
  // At two bytes a character the cells are 400, 401, 254 and 256 bytes long. The leading "a" moves
  // every character to an odd offset, so a cut at an even length would split one.
  for (const std::string& cell : {Repeat("长", 200), "a" + Repeat("长", 200), Repeat("长", 127), Repeat("长", 128)}) {
    SCOPED_TRACE(cell.size());
    dlg.data.Clear();
    dlg.data.AddRow({"一区", cell});
    FireTimer(dlg.dataList, CListCtrlWrapperEx::kRefreshTimer);
    ASSERT_EQ(dlg.dataList.GetItemCount(), 1);
    EXPECT_EQ(dlg.dataList.GetItemText(0, 1), cell);
    EXPECT_EQ(dlg.dataList.GetCellText("公告内容", 0), cell);
    ASSERT_TRUE(dlg.dataList.CopyRow(0));
    EXPECT_EQ(ClipboardText(), "一区   " + cell + "   ");
    // Each round shows one row. Emptying the control makes its count 0 against the model's 1, so
    // the next refresh has a difference to act on and fetches the new cell.
    dlg.dataList.DeleteAllItems();
  }
}

TEST_F(ListTest, InvertAndTheOwnersCommand) {
  FillPlain(4);
  SelectRows(dlg.list, {0, 2});
  Command(dlg.list, ID_LIST_INVERT);
  EXPECT_EQ(Selected(dlg.list), (std::set<int>{1, 3}));
  // This command neither changes the selection nor reaches the owner's event log, unlike
  // ID_LIST_PARENTCMD below.
  Command(dlg.list, ID_LIST_NONE);
  EXPECT_EQ(Selected(dlg.list), (std::set<int>{1, 3}));
  EXPECT_TRUE(dlg.events.empty());
  Command(dlg.list, ID_LIST_PARENTCMD);
  EXPECT_EQ(dlg.events, std::vector<std::string>{"parentcmd"});
}

TEST_F(ListTest, WithCheckBoxesAClickOnARowTurnsItsCheckOverOnce) {
  FillPlain(3);
  dlg.list.SetExtendedListViewStyle(LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  // The state image index sits in bits 12 to 15: 1 is an empty box, 2 a checked one, so 0x2000 >>
  // 12 gives 2.
  auto checked = [this](int row) { return (dlg.list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) == 2; };
  auto clickRow = [this](int row, UINT part) {
    RECT r{};
    dlg.list.GetItemRect(row, &r, part);
    // The check box lies left of the icon, so 8 pixels before the icon's left edge hits it; for
    // the label the middle is clicked. A check turned over twice by one click would look unchanged
    // and fail the tests below.
    ClickAt(dlg.list, POINT{part == LVIR_ICON ? r.left - 8 : (r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ui.PumpPending();
  };
  clickRow(1, LVIR_LABEL);
  EXPECT_TRUE(checked(1));
  EXPECT_FALSE(checked(0));
  clickRow(1, LVIR_LABEL);
  EXPECT_FALSE(checked(1));
  clickRow(2, LVIR_ICON);  // the box itself: turned over by the control, once
  EXPECT_TRUE(checked(2));
  Notify(dlg.list, NM_CLICK, -1);  // no row: nothing
  EXPECT_TRUE(checked(2));
}

TEST_F(ListTest, RightClickShowsTheListsMenuThenPostsANullMessage) {
  {
    MenuWatcher watcher;
    Notify(dlg.list, NM_RCLICK, 0);
    // Pumps for a while, so that a menu opened by a later message would be noticed too.
    ui.PumpFor(100);
    EXPECT_FALSE(watcher.seen()) << "a list without a menu id shows no menu";
  }
  {
    MenuWatcher watcher;
    MessageSpy spy(dlg.dataList, {WM_NULL});
    Notify(dlg.dataList, NM_RCLICK, 0);
    EXPECT_TRUE(watcher.seen());
    // The 0 is the separator.
    EXPECT_EQ(watcher.items(), (std::vector<UINT>{ID_LIST_COPY, ID_LIST_INVERT, ID_LIST_DELETE, 0, ID_LIST_PARENTCMD}));
    // The null message is posted, not sent, so the spy sees it only once the queue has been
    // pumped.
    ui.PumpPending();
    EXPECT_EQ(spy.messages.size(), 1u);
  }
  {
    MenuWatcher watcher;
    bool adjusted = false;
    // The callback gets the popup before it is shown: the entry deleted here is missing from the
    // items the watcher saw.
    EXPECT_TRUE(PopupContextMenu(IDR_LIST_MENU, dlg, [&adjusted](HMENU popup) {
      adjusted = ::DeleteMenu(popup, ID_LIST_DELETE, MF_BYCOMMAND) != FALSE;
    }));
    EXPECT_TRUE(adjusted);
    EXPECT_EQ(watcher.items(), (std::vector<UINT>{ID_LIST_COPY, ID_LIST_INVERT, 0, ID_LIST_PARENTCMD}));
  }
  EXPECT_FALSE(PopupContextMenu(4711, dlg)) << "no such menu";
}

TEST_F(ListTest, PlainHeaderSortsAscendingFirstDataHeaderDescendingFirst) {
  // In the Chinese code page 张 begins with a byte above 0x7F, so it sorts behind the letters.
  for (const char* s : {"b", "a", "张", "c"})
    dlg.list.AddRow(std::vector<std::string>{s, "x"}, 0, false, -1, false);
  ClickHeader(dlg.list, 0);
  EXPECT_EQ(Column(IDC_WRAP_LIST, 0), (std::vector<std::string>{"a", "b", "c", "张"}));
  ClickHeader(dlg.list, 0);
  EXPECT_EQ(Column(IDC_WRAP_LIST, 0), (std::vector<std::string>{"张", "c", "b", "a"}));

  FillData({"b", "a", "张", "c"});
  dlg.dataList.StartRefreshTimer(800);
  FireTimer(dlg.dataList, CListCtrlWrapperEx::kRefreshTimer);
  const std::vector<std::string> ascending{"a", "b", "c", "张"}, descending{"张", "c", "b", "a"};
  struct Step {
    int column;
    const std::vector<std::string>* order;
  };
  // Repeated clicks on column 0 turn the direction over: descending, ascending, descending. A
  // fourth turn would be ascending, but the click on column 1 starts again with descending.
  const Step steps[] = {{0, &descending}, {0, &ascending}, {0, &descending}, {1, &descending}};
  for (const Step& s : steps) {
    ClickHeader(dlg.dataList, s.column);
    EXPECT_EQ(ListRowCount(dlg, IDC_WRAP_DATALIST), 0) << "the items go until the next refresh";
    FireTimer(dlg.dataList, CListCtrlWrapperEx::kRefreshTimer);
    EXPECT_EQ(Column(IDC_WRAP_DATALIST, 0), *s.order) << "column " << s.column;
  }
}

TEST_F(ListTest, DataListFollowsTheSourceWithinOneRefresh) {
  dlg.dataList.StartRefreshTimer(800);
  ui.PumpFor(100);
  DispatchThread dispatch;
  // The other thread writes only to the model; the control is filled by the user-interface thread
  // in its refresh.
  dispatch.Post([this] { FillData({"1", "2", "3", "4", "5"}); });
  // The refresh timer alone brings the rows (nothing else happens meanwhile);
  // the bound leaves a loaded machine a few periods.
  ASSERT_TRUE(ui.PumpUntil([this] { return ListRowCount(dlg, IDC_WRAP_DATALIST) == 5; }, 4000));
  EXPECT_EQ(Column(IDC_WRAP_DATALIST, 1), (std::vector<std::string>{"公告1", "公告2", "公告3", "公告4", "公告5"}));
  EXPECT_EQ(dlg.dataList.GetColumnWidth(1),
            std::max(dlg.dataList.GetStringWidth("公告1"), dlg.dataList.GetStringWidth("公告内容")) +
                CListCtrlWrapperEx::kCellMargin)
      << "sized to the rows on show, never narrower than the title";
  // Deleting from the menu touches the control only; the next refresh with
  // another count shows the source again.
  SelectRows(dlg.dataList, {1});
  Command(dlg.dataList, ID_LIST_DELETE);
  EXPECT_EQ(ListRowCount(dlg, IDC_WRAP_DATALIST), 4);
  // The menu removed the row from the control alone: 4 items there against 5 rows here, and that
  // difference makes the refresh below restore the list.
  EXPECT_EQ(dlg.data.GetRowCount(), 5);
  FireTimer(dlg.dataList, CListCtrlWrapperEx::kRefreshTimer);
  EXPECT_EQ(ListRowCount(dlg, IDC_WRAP_DATALIST), 5);
  // Copy reads the cells through the source.
  EXPECT_TRUE(dlg.dataList.CopyRow(4));
  EXPECT_EQ(ClipboardText(), "5   公告5   ");
}

TEST_F(ListTest, DisplayTextIsCutToTheBufferOnACharacterBoundary) {
  dlg.data.AddRow({"一二三四五六七八九十", Repeat("长", 400)});
  FireTimer(dlg.dataList, CListCtrlWrapperEx::kRefreshTimer);
  struct Case {
    int column, capacity;
    std::string shown;
  };
  // The capacity includes the terminator. With 8 there are 7 bytes for text: three characters take
  // 6, and the seventh byte would be half a character. With 9, four fit exactly; with 1, only the
  // terminator. Column 2 has no title, so the buffer keeps its tildes.
  const Case cases[] = {{0, 8, "一二三"}, {0, 9, "一二三四"}, {0, 64, "一二三四五六七八九十"}, {1, 1, ""}, {2, 8, "~~~~~~~"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column * 1000 + c.capacity);
    // Longer than the largest capacity, 64, so the byte just behind each buffer can be checked.
    std::string buf(80, '~');
    NMLVDISPINFOA info{};
    info.hdr.hwndFrom = dlg.dataList;
    info.hdr.idFrom = IDC_WRAP_DATALIST;
    info.hdr.code = LVN_GETDISPINFOA;
    info.item.mask = LVIF_TEXT;
    info.item.iSubItem = c.column;
    info.item.pszText = &buf[0];
    info.item.cchTextMax = c.capacity;
    ::SendMessage(dlg, WM_NOTIFY, IDC_WRAP_DATALIST, reinterpret_cast<LPARAM>(&info));
    // In the untouched buffer find gives npos, and the minimum then limits the text to capacity -
    // 1, the seven tildes of the last case.
    EXPECT_EQ(std::string(buf.c_str(), std::min(buf.find('\0'), size_t(c.capacity - 1))), c.shown);
    EXPECT_EQ(buf[static_cast<size_t>(c.capacity)], '~') << "nothing written past the buffer";
  }
  dlg.dataList.RedrawWindow();  // the long cell painted: cut, never overflowing
  EXPECT_EQ(ListCell(dlg, IDC_WRAP_DATALIST, 0, 0), "一二三四五六七八九十");
}

TEST_F(ListTest, BalloonTitleOnlyOverTheLastColumn) {
  dlg.list.AddRow(std::vector<std::string>{"张三", "卖装备了"}, 0, false, -1, false);
  dlg.list.AddRow(std::vector<std::string>{"李四", ""}, 0, false, -1, false);
  ASSERT_NE(dlg.list.m_tip.m_hWnd, nullptr);
  // The title is copied while the message is being handled, because the pointer in lParam need not
  // outlive the call. The record reads "icon:title", where icon 1 is the information icon and 0
  // none.
  MessageSpy spy(dlg.list.m_tip, {TTM_SETTITLEA}, [](MessageSpy::Message& m) {
    m.text = std::to_string(m.wParam) + ":" + reinterpret_cast<const char*>(m.lParam);
  });
  auto moveTo = [this](int row, int column) {
    RECT r{};
    // LVM_GETSUBITEMRECT reads its input from the rectangle it fills: top holds the column and
    // left the part wanted.
    r.top = column;
    r.left = LVIR_LABEL;
    ::SendMessage(dlg.list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    ::SendMessage(dlg.list, WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2));
  };
  moveTo(0, 1);
  moveTo(0, 0);
  moveTo(1, 1);  // an empty cell leaves the title
  std::vector<std::string> titles;
  for (const auto& m : spy.messages) titles.push_back(m.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"1:卖装备了", "0:"}));
}

TEST(ListViewData, CellsDeletionAndSort) {
  CListViewData data;
  data.SetColumns({"a", "b"});
  // The third cell has no title and stays out of reach of GetCell.
  for (const char* s : {"b", "a", "张", "c", "B"}) data.AddRow({s, std::string(s) + "!", "hidden"});
  data.AddRow({"short"});
  EXPECT_EQ(data.GetRowCount(), 6);
  EXPECT_EQ(data.GetColCount(), 2);
  EXPECT_EQ(data.GetCell(0, 1), "b!");
  EXPECT_EQ(data.GetCell(0, 2), "") << "columns are counted by the titles";
  EXPECT_EQ(data.GetCell(5, 1), "") << "a short row";
  EXPECT_EQ(data.GetCell(6, 0), "");
  EXPECT_EQ(data.GetCell(-1, 0), "");
  // The indexes mean the rows before the call: 5 is "short", 1 is "a", and 99 names no row.
  data.DeleteRows({5, 1, 99});
  auto column0 = [&data] {
    std::vector<std::string> v;
    for (int i = 0; i < data.GetRowCount(); ++i) v.push_back(data.GetCell(i, 0));
    return v;
  };
  EXPECT_EQ(column0(), (std::vector<std::string>{"b", "张", "c", "B"}));
  data.Sort(0, true);
  EXPECT_EQ(column0(), (std::vector<std::string>{"B", "b", "c", "张"})) << "case-sensitive, code-page order";
  data.Sort(1, false);
  EXPECT_EQ(column0(), (std::vector<std::string>{"张", "c", "b", "B"}));
  data.DeleteRows({0, 1, 2, 3});
  EXPECT_EQ(data.GetRowCount(), 0);
}

TEST_F(ListTest, DispatchThreadFillsWhileTheUiThreadRefreshesSortsAndPaints) {
  dlg.dataList.StartRefreshTimer(20);
  // Declared before the dispatch thread and so destroyed after it; the posted work refers to this
  // flag.
  std::atomic<bool> done{false};
  DispatchThread dispatch;
  dispatch.Post([this, &done] {
    for (int round = 0; round < 30; ++round) {
      // Fewer than 100 rows a round keep the numbers distinct, and i % 7 varies the second cell
      // from empty to six repeats.
      for (int i = 0; i < 40; ++i) dlg.data.AddRow({std::to_string(round * 100 + i), Repeat("内容", i % 7)});
      if (round % 3 == 1) dlg.data.DeleteRows({0, 2, 5, 7});
      // True in rounds 9, 19 and 29. The last round thus empties the model, and only end1 and end2
      // remain for the final comparison.
      if (round % 10 == 9) dlg.data.Clear();
      ::Sleep(2);
    }
    FillData({"end1", "end2"});
    done = true;
  });
  int clicks = 0;
  while (!done) {
    FireTimer(dlg.dataList, CListCtrlWrapperEx::kRefreshTimer);
    // Every fifth pass sorts, by column 1 and column 0 in turn: pass 5 gives 1, pass 10 gives 0.
    if (++clicks % 5 == 0) ClickHeader(dlg.dataList, clicks % 2);
    dlg.dataList.RedrawWindow();
    ui.PumpFor(5);
  }
  // The last refresh in the loop may have run before the end rows were added, so one more follows
  // once the writer is done.
  FireTimer(dlg.dataList, CListCtrlWrapperEx::kRefreshTimer);
  ASSERT_EQ(ListRowCount(dlg, IDC_WRAP_DATALIST), dlg.data.GetRowCount());
  for (int r = 0; r < dlg.data.GetRowCount(); ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(ListCell(dlg, IDC_WRAP_DATALIST, r, c), dlg.data.GetCell(r, c));
}

TEST_F(ListTest, MonitorRowsTakeTheTableColoursOnlyWithTheSwitchOn) {
  const COLORREF text = RGB(160, 0, 0), back = RGB(200, 230, 255);
  CMonitorListCtrl& m = dlg.monitor;
  m.AddRow(CellMap{{"时间", "08:30"}, {"频道", "世界"}, {"玩家", "张三"}, {"聊天内容", "卖装备"}}, 7, false, -1, false);
  m.AddRow(CellMap{{"时间", "08:31"}, {"频道", "国家"}, {"玩家", "李四"}, {"聊天内容", "组队"}}, 8, false, -1, false);
  // The maps are keyed by the item data given to AddRow, not by the row index: 7 belongs to row 0.
  // Row 1 carries 8, has no entry and stays plain even with the switch on.
  m.m_mapBkColor[7] = back;
  m.m_mapTextColor[7] = text;
  auto rowColours = [&m](int row) {
    // The switch is a plain member whose change repaints nothing, so the list is redrawn before
    // its pixels are read.
    m.RedrawWindow();
    RECT r{};
    m.GetItemRect(row, &r, LVIR_BOUNDS);
    return ColoursIn(m, r);
  };
  struct Step {
    bool on;
    int row;
    bool coloured;
  };
  // The last step leaves the switch on and row 0 painted in colour, which the check of the last
  // column below relies on.
  const Step steps[] = {{false, 0, false}, {true, 0, true}, {true, 1, false}, {false, 0, false}, {true, 0, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.on) + " row " + std::to_string(s.row));
    m.m_bColorOn = s.on;
    auto colours = rowColours(s.row);
    EXPECT_EQ(HasColour(colours, back), s.coloured);
    EXPECT_EQ(HasColour(colours, text, 40), s.coloured);
  }
  // Every column of the row: the background shows in the last column too.
  RECT last{};
  last.top = 3;
  last.left = LVIR_BOUNDS;
  ::SendMessage(m, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&last));
  EXPECT_TRUE(HasColour(ColoursIn(m, last), back));
}

}  // namespace
