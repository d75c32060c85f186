// The template dialogs, the notice editors' picker and the template manager
// under wine64 + Xvfb, over the dialog tests' games: the game's command
// connection records the uploads.
#include "noticegame.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KestroCmdex.h"
#include "Utility.h"
#include "addnoticedlg.h"
#include "dialogharness.h"
#include "punishdlg.h"
#include "templatedlg.h"
#include "templatepeers.h"
#include "tempmanagerdlg.h"

using namespace kestro::testing;

namespace {

const int kGame = 5;
// Rights are joined with '&'. The fixture logs in with both, so the add and the delete button are
// there unless a test logs in again with others.
const char kRights[] = "addnoticetemplate&delnoticetemplate";

// One list kind: how the test fills and reads its store, and what it sends.
struct Kind {
  const char* name;
  const TemplateStore* store;
  // The command's parameter byte. Uploads() uses it to pick this kind's messages out of everything
  // the connection recorded.
  BYTE para;
  // Opens this kind's dialog (heap, deletes itself with its window).
  std::function<CWindow(HWND target)> open;
};

// Opens a dialog of class D and hands back only its window. The object belongs to itself and goes
// with that window, so callers end it with DestroyWindow and never delete it.
template <class D>
CWindow OpenDlg(HWND target) {
  auto* dlg = new D(kGame);
  dlg->m_hWndTarget = target;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this function
  // has one to return.
  EXPECT_TRUE(dlg->ShowDlg(true, nullptr));
  return CWindow(dlg->m_hWnd);
}

// The kind tests loop over this table in order. Batch reply has to stay last: the config.ini check
// after the first test's loop reads what the final round left there.
const Kind kKinds[] = {
    {"notice", &kNoticeTemplateStore, Cmd::KestroEx::PARA_BROADCASTTP_SETTING_KESTRO, OpenDlg<CNoticeTmpDlg>},
    {"chat", &kChatTemplateStore, Cmd::KestroEx::PARA_CHATMSG_SETTING_KESTRO, OpenDlg<CChatTmpDlg>},
    {"punish", &kPunishTemplateStore, Cmd::KestroEx::PARA_PUNISHTP_SETTING_KESTRO, OpenDlg<CPunishTmpDlg>},
    {"batch reply", &kBatchReplyTemplateStore, Cmd::KestroEx::PARA_BATCHRPY_SETTING_KESTRO, OpenDlg<CBatReplyTmpDlg>},
};

// Records the balloon texts an edit is asked to show (GBK).
class BalloonSpy {
 public:
  // The subclass keeps this object's address as its reference data, so a spy must not be copied or
  // moved while it is attached. The destructor detaches Proc before that address goes stale.
  explicit BalloonSpy(HWND edit) : m_edit(edit) { ::SetWindowSubclass(edit, Proc, 1, reinterpret_cast<DWORD_PTR>(this)); }
  ~BalloonSpy() { ::RemoveWindowSubclass(m_edit, Proc, 1); }
  std::vector<std::string> texts;

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
    // The message carries its text as UTF-16, so it is converted to the ANSI code page to compare
    // with the literals in this file. It is still passed on below, so the edit behaves as it would
    // without the spy.
    if (m == EM_SHOWBALLOONTIP) {
      char buf[128] = {};
      ::WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<PEDITBALLOONTIP>(lp)->pszText, -1, buf, sizeof buf, nullptr,
                            nullptr);
      reinterpret_cast<BalloonSpy*>(self)->texts.push_back(buf);
    }
    return ::DefSubclassProc(w, m, wp, lp);
  }
  HWND m_edit;
};

// A manager whose deletions are counted.
struct CountedManager : CTempManagerDlg {
  explicit CountedManager(int gameId) : CTempManagerDlg(gameId) {}
  ~CountedManager() override { ++deleted; }
  // Static because the count has to be read after the managers themselves are gone. The closing
  // test sets it back to 0 for each way of closing.
  static int deleted;
};
int CountedManager::deleted = 0;

// Logs one GM in to the game with both template rights and starts each test with four empty stores
// and an empty send record. Tests then change a list through a dialog's controls and compare three
// things: the rows shown, the store behind them and the upload sent.
class TemplatesTest : public DialogTest {
 protected:
  // The order counts: Config() goes through the game's app, so the login comes first, and the base
  // directory is set before the stores are touched because batch replies are also written to
  // config.ini. The record is cleared last, so nothing from the login or the emptying counts as a
  // test's upload.
  void SetUp() override {
    DialogTest::SetUp();
    games = &NoticeGames::Get();
    games->Login(kGame, "gm01", kRights);
    char tmp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, tmp);
    // The process id keeps test processes running side by side out of each other's config.ini. The
    // directory may already exist from an earlier test in this process; the failed create is then
    // ignored.
    iniDir = std::string(tmp) + "kestro_templates_" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(iniDir.c_str(), nullptr);
    Config().SetBaseDir(iniDir);
    for (const Kind& k : kKinds) Fill(*k.store, {});
    Sender().sent.clear();
  }
  void TearDown() override {
    DialogTest::TearDown();  // closes the windows the test left
    // Checked after the base class has closed the windows, since an open template window would
    // still be counted.
    EXPECT_EQ(TemplatePeers::Count(), 0u) << "a template window stayed listed";
  }
  ConfigManager& Config() { return *games->Game(kGame).app->GetConfigManager(); }
  RecordingClient& Sender() { return games->Game(kGame).sender; }
  // Replaces the store's list.
  void Fill(const TemplateStore& store, const std::vector<std::string>& list) {
    while (!store.get(Config()).empty()) store.remove(Config(), 0);
    // Index -1 appends, so the store ends up in the order given; an empty list just clears it.
    // This works on the store directly, so a test that fills while a dialog is open has to send
    // WM_TEMPLATES_CHANGED itself.
    for (const std::string& t : list) store.set(Config(), -1, t);
  }
  std::vector<std::string> Rows(HWND dlg) {
    std::vector<std::string> rows;
    for (int i = 0; i < ListRowCount(dlg, IDC_TEMPLATE_LIST); ++i) rows.push_back(ListCell(dlg, IDC_TEMPLATE_LIST, i, 0));
    return rows;
  }
  std::string ColumnTitle(HWND dlg) {
    char title[64] = {};
    LVCOLUMNA col{};
    // The mask limits the query to the title. The buffer starts zeroed, so a failed query gives an
    // empty string and the comparison fails cleanly.
    col.mask = LVCF_TEXT;
    col.pszText = title;
    col.cchTextMax = sizeof title;
    ::SendMessageA(Item(dlg, IDC_TEMPLATE_LIST), LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    return title;
  }
  // Uploads of the kind: (uid, context) of each.
  std::vector<std::pair<DWORD, std::string>> Uploads(BYTE para) {
    std::vector<std::pair<DWORD, std::string>> out;
    for (const std::string& s : Sender().Of(Cmd::KestroEx::CMD_KESTRO_EX, para)) {
      // 4106 bytes are 6 before the uid, 4 of uid and a text field of 4096. That field is one byte
      // more than the 4095 joined bytes the dialogs accept.
      EXPECT_EQ(s.size(), 4106u);
      DWORD uid = 0;
      // Copied rather than read through a pointer cast, as offset 6 is not aligned for a DWORD.
      std::memcpy(&uid, s.data() + 6, 4);
      out.emplace_back(uid, TextFromField(s.data() + 10, s.size() - 10));
    }
    return out;
  }
  // Adds or changes (the selected row) with this text.
  void Save(HWND dlg, const std::string& text) {
    // Whether this adds or changes depends on the list: with no row selected the text is appended,
    // with one selected it replaces that entry. Callers set the selection first.
    SetText(dlg, IDC_TEMPLATE_TEXT, text);
    ASSERT_TRUE(Click(dlg, IDC_TEMPLATE_SAVE));
  }
  // Looks at the window's own style bit. IsWindowVisible also needs every parent to be visible, so
  // it would say no for each control on a tab page that is hidden.
  static bool StyleVisible(HWND wnd) { return (::GetWindowLongPtrA(wnd, GWL_STYLE) & WS_VISIBLE) != 0; }
  // A click on tab `index` as the user would.
  void ClickTab(HWND tab, int index) {
    RECT r{};
    // The rectangle is in the tab control's client coordinates, the same ones ClickAt is given, so
    // its centre needs no mapping.
    ASSERT_TRUE(TabCtrl_GetItemRect(tab, index, &r));
    ClickAt(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ui.PumpPending();
  }

  NoticeGames* games = nullptr;
  std::string iniDir;
};

// ---- the four kinds ----

TEST_F(TemplatesTest, EachKindListsItsStoreAddsChangesAndDeletesAndSendsTheList) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    // Every other list holds something else, so a dialog on the wrong store shows.
    for (const Kind& other : kKinds) Fill(*other.store, {std::string("其他") + other.name});
    // The loop above also wrote the filler text into this kind's own store, so the real list has
    // to be filled after it.
    Fill(*k.store, {"甲", "乙", "丙"});
    // Cleared after the fills, so that the counts below, 1 and later 3, cover only what the dialog
    // sends.
    Sender().sent.clear();
    CWindow dlg = k.open(nullptr);
    EXPECT_EQ(ColumnTitle(dlg), k.store->title);
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"甲", "乙", "丙"}));

    // Deleting the first of three: one command with the two others.
    SelectListRow(dlg, IDC_TEMPLATE_LIST, 0);
    ASSERT_TRUE(Click(dlg, IDC_TEMPLATE_DELETE));
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"乙", "丙"}));
    EXPECT_EQ(k.store->get(Config()), (std::vector<std::string>{"乙", "丙"}));
    const auto sent = Uploads(k.para);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 42u);
    // An upload is the whole remaining list, not the change, and each entry, the last included,
    // ends in CR LF.
    EXPECT_EQ(sent[0].second, "乙\r\n丙\r\n");
    // Uploads() sees one kind only; the total being 1 as well proves that no other kind's list
    // went out.
    EXPECT_EQ(Sender().sent.size(), 1u) << "another kind was sent";

    // No selection: appended to list and store, the field emptied.
    ListView_SetItemState(Item(dlg, IDC_TEMPLATE_LIST), -1, 0, LVIS_SELECTED);
    // Item index -1 in the line above means every row, so nothing is selected and the save
    // appends.
    Save(dlg, "丁");
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"乙", "丙", "丁"}));
    EXPECT_EQ(k.store->get(Config()), (std::vector<std::string>{"乙", "丙", "丁"}));
    EXPECT_EQ(GetText(dlg, IDC_TEMPLATE_TEXT), "");

    // A click copies the row; add with it selected changes it in place.
    ClickListRow(dlg, IDC_TEMPLATE_LIST, 1);
    EXPECT_EQ(GetText(dlg, IDC_TEMPLATE_TEXT), "丙");
    Save(dlg, "丙二");
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"乙", "丙二", "丁"}));
    EXPECT_EQ(k.store->get(Config()), (std::vector<std::string>{"乙", "丙二", "丁"}));
    // One upload for each action so far: the delete, the add and the change.
    ASSERT_EQ(Uploads(k.para).size(), 3u);
    EXPECT_EQ(Uploads(k.para).back().second, "乙\r\n丙二\r\n丁\r\n");
    // Deleting that row removes exactly that entry.
    ASSERT_TRUE(Click(dlg, IDC_TEMPLATE_DELETE));
    // No row is selected again before this delete: the changed row keeps its selection after the
    // save, and the delete acts on it.
    EXPECT_EQ(k.store->get(Config()), (std::vector<std::string>{"乙", "丁"}));
    ::DestroyWindow(dlg);
  }
  // The batch replies are also in config.ini.
  const std::string ini = Config().GetIniPath();
  // Batch reply was the last kind, so its store still holds 乙 and 丁: the count is 2. The sections
  // are numbered from 1, which puts 丁, the second entry, in text_2.
  EXPECT_EQ(::GetPrivateProfileIntA("text_count", "number", -1, ini.c_str()), 2);
  char text[64] = {};
  ::GetPrivateProfileStringA("text_2", "context", "", text, sizeof text, ini.c_str());
  EXPECT_STREQ(text, "丁");
}

TEST_F(TemplatesTest, EmptyTextIsRefusedAndTheFieldTakes240Bytes) {
  Fill(kNoticeTemplateStore, {"甲"});
  CWindow dlg = OpenDlg<CNoticeTmpDlg>(nullptr);
  // Announced before the save because the message box opens while the click is being handled; the
  // script has to know the answer by then.
  boxes.Expect("模板不能为空.", IDOK, "提示");
  Save(dlg, "");
  boxes.VerifyAndClear();
  EXPECT_TRUE(Sender().sent.empty());
  EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"甲"}));

  const std::string full(240, 'a');
  // Exactly 240 bytes still goes through. The add empties the field, so the text is put in again
  // below before the 241st byte is tried.
  Save(dlg, full);
  EXPECT_EQ(kNoticeTemplateStore.get(Config()).back(), full);
  SetText(dlg, IDC_TEMPLATE_TEXT, full);
  HWND edit = Item(dlg, IDC_TEMPLATE_TEXT);
  ::SendMessageA(edit, EM_SETSEL, 240, 240);
  // Attached only now, so it records just the balloon for the extra character. The caret was set
  // to the end, where 'b' would become byte 241.
  BalloonSpy spy(edit);
  ::SendMessageA(edit, WM_CHAR, 'b', 1);
  EXPECT_EQ(GetText(dlg, IDC_TEMPLATE_TEXT), full);
  EXPECT_EQ(spy.texts, (std::vector<std::string>{"字数超过最大值240"}));
}

// A stored entry longer than the field reads: a row click copies its first
// 248 bytes of whole characters.
TEST_F(TemplatesTest, ARowClickCopiesAtMost248BytesOfWholeCharacters) {
  const std::string longAscii(300, 'a');
  Fill(kChatTemplateStore, {"甲", "a" + Repeat("长", 150), Repeat("长", 150), longAscii});
  CWindow dlg = OpenDlg<CChatTmpDlg>(nullptr);
  // 长 takes two bytes. Row 1 is 1 + 123 * 2 = 247 bytes, as a 124th character would end at 249 and
  // must not be split. Row 2 is 124 * 2 = 248 and fits exactly, and row 3 is cut at 248 single
  // bytes. Row 0 comes last to show that a short text fully replaces a long one.
  struct Case {
    int row;
    std::string field;
  } cases[] = {{1, "a" + Repeat("长", 123)}, {2, Repeat("长", 124)}, {3, longAscii.substr(0, 248)}, {0, "甲"}};
  for (const Case& c : cases) {
    ClickListRow(dlg, IDC_TEMPLATE_LIST, c.row);
    EXPECT_EQ(GetText(dlg, IDC_TEMPLATE_TEXT), c.field) << c.row;
  }
}

TEST_F(TemplatesTest, AButtonShowsOnlyWithItsRight) {
  // The four combinations of the two rights, so a button tied to the wrong right, or to both,
  // fails in at least one case.
  const struct {
    const char* rights;
    bool add, del;
  } cases[] = {{"addnoticetemplate", true, false}, {"delnoticetemplate", false, true}, {"", false, false}, {kRights, true, true}};
  for (const auto& c : cases) {
    // Each case logs in again and only then opens its dialogs, so they are built under the rights
    // being tested.
    games->Login(kGame, "gm01", c.rights);
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(std::string(k.name) + " with " + c.rights);
      CWindow dlg = k.open(nullptr);
      // IsWindowVisible returns a BOOL, where true may be any nonzero value; comparing with FALSE
      // makes it a bool that can be matched with the table.
      EXPECT_EQ(::IsWindowVisible(Item(dlg, IDC_TEMPLATE_SAVE)) != FALSE, c.add);
      EXPECT_EQ(::IsWindowVisible(Item(dlg, IDC_TEMPLATE_DELETE)) != FALSE, c.del);
      ::DestroyWindow(dlg);
    }
  }
}

// ---- the picker ----

TEST_F(TemplatesTest, PickerOkWritesItsTargetCancelEmptiesAndReshowKeepsEverything) {
  Fill(kNoticeTemplateStore, {"维护公告", "活动公告"});
  // A bare edit stands in for a notice editor's content field. It starts with text, so an unwanted
  // write, even of an empty string, can be seen.
  HWND target = ::CreateWindowA("EDIT", "旧内容", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  auto* picker = new CNoticeTmpDlg(kGame);
  picker->m_hWndTarget = target;
  ASSERT_TRUE(picker->ShowDlg(true, nullptr));
  HWND wnd = picker->m_hWnd;

  // OK with an empty field leaves the target.
  ASSERT_TRUE(Click(wnd, IDOK));
  // OK hides the picker and does not destroy it, which is why wnd stays valid for all the rounds
  // below and has to be destroyed by hand at the end.
  EXPECT_FALSE(::IsWindowVisible(wnd));
  EXPECT_EQ(WindowText(target), "旧内容");

  picker->ShowDlg(true, nullptr);
  ClickListRow(wnd, IDC_TEMPLATE_LIST, 1);
  ASSERT_TRUE(Click(wnd, IDOK));
  EXPECT_EQ(picker->m_text, "活动公告");
  EXPECT_EQ(WindowText(target), "活动公告");

  // Shown again: the same window, list and target.
  picker->ShowDlg(true, nullptr);
  EXPECT_EQ(picker->m_hWnd, wnd);
  EXPECT_EQ(picker->m_hWndTarget, target);
  EXPECT_EQ(Rows(wnd), (std::vector<std::string>{"维护公告", "活动公告"}));
  ASSERT_TRUE(Click(wnd, IDCANCEL));
  EXPECT_EQ(picker->m_text, "");
  EXPECT_FALSE(::IsWindowVisible(wnd));

  // Without target OK only keeps the text.
  picker->m_hWndTarget = nullptr;
  picker->ShowDlg(true, nullptr);
  ClickListRow(wnd, IDC_TEMPLATE_LIST, 0);
  ASSERT_TRUE(Click(wnd, IDOK));
  EXPECT_EQ(picker->m_text, "维护公告");
  // The target still has the text of the earlier round. Row 0 was picked this time, so a write to
  // the remembered target would have changed it.
  EXPECT_EQ(WindowText(target), "活动公告");

  // A target that is gone gets nothing, and nothing fails.
  picker->m_hWndTarget = target;
  ::DestroyWindow(target);
  picker->ShowDlg(true, nullptr);
  ClickListRow(wnd, IDC_TEMPLATE_LIST, 1);
  ASSERT_TRUE(Click(wnd, IDOK));
  EXPECT_EQ(picker->m_text, "活动公告");
  ::DestroyWindow(wnd);
}

TEST_F(TemplatesTest, AHeaderClickKeepsStoreOrderSoADeleteHitsTheRowShown) {
  Fill(kChatTemplateStore, {"乙", "甲", "丙"});  // sorted they would be 丙 甲 乙
  CWindow dlg = OpenDlg<CChatTmpDlg>(nullptr);
  HWND header = ListView_GetHeader(Item(dlg, IDC_TEMPLATE_LIST));
  RECT r{};
  ASSERT_TRUE(Header_GetItemRect(header, 0, &r));
  // The header is a window of its own inside the list, so both the rectangle and the click are in
  // the header's client coordinates.
  ClickAt(header, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  ui.PumpPending();
  EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"乙", "甲", "丙"}));
  SelectListRow(dlg, IDC_TEMPLATE_LIST, 1);
  // A delete removes the store entry that has the row's index. That holds only while rows and
  // store share one order, which is why a header click must not sort.
  ASSERT_TRUE(Click(dlg, IDC_TEMPLATE_DELETE));
  EXPECT_EQ(kChatTemplateStore.get(Config()), (std::vector<std::string>{"乙", "丙"}));
}

TEST_F(TemplatesTest, NoticeEditorOpensOnePickerThatFillsItsContentAndGoesWithIt) {
  Fill(kNoticeTemplateStore, {"维护公告"});
  // The fixture's login lacks shownoticetmp, so the test logs in again with it before the editor
  // is opened and its template button is used.
  games->Login(kGame, "gm01", std::string(kRights) + "&shownoticetmp");
  auto* editor = new CAddNoticeDlg(kGame);
  ASSERT_TRUE(editor->ShowDlg(true, nullptr));
  HWND editorWnd = editor->m_hWnd;
  ASSERT_TRUE(Click(editorWnd, IDC_NOTICE_TEMPLATES));
  HWND picker = FindDialog("模板");
  ASSERT_NE(picker, nullptr);
  ClickListRow(picker, IDC_TEMPLATE_LIST, 0);
  ASSERT_TRUE(Click(picker, IDOK));
  EXPECT_EQ(GetText(editorWnd, IDC_NOTICE_CONTENT), "维护公告");
  ASSERT_TRUE(Click(editorWnd, IDC_NOTICE_TEMPLATES));
  // OK only hid the picker, so the second click has to bring back the same window and not create
  // another.
  EXPECT_EQ(FindDialog("模板"), picker) << "a second picker";
  ::DestroyWindow(editorWnd);
  ui.PumpPending();
  EXPECT_FALSE(::IsWindow(picker)) << "the picker outlived its editor";
}

// ---- lists in step and the upload's size ----

TEST_F(TemplatesTest, TwoDialogsOnOneStoreStayInStep) {
  Fill(kPunishTemplateStore, {"刷屏", "辱骂", "外挂"});
  Fill(kNoticeTemplateStore, {"公告"});
  CWindow first = OpenDlg<CPunishTmpDlg>(nullptr);
  CWindow second = OpenDlg<CPunishTmpDlg>(nullptr);
  // Open on a different store as a control: a change to the punishment list must leave its rows
  // alone.
  CWindow notices = OpenDlg<CNoticeTmpDlg>(nullptr);
  SelectListRow(first, IDC_TEMPLATE_LIST, 0);
  ASSERT_TRUE(Click(first, IDC_TEMPLATE_DELETE));
  ui.PumpPending();
  EXPECT_EQ(Rows(second), (std::vector<std::string>{"辱骂", "外挂"}));
  EXPECT_EQ(Rows(notices), (std::vector<std::string>{"公告"}));
  // The other's next delete removes the entry it shows.
  SelectListRow(second, IDC_TEMPLATE_LIST, 1);
  // Row 1 is now 外挂, at index 1 in the store too. Without the refresh this dialog would still show
  // 辱骂 in row 1, and the delete would take a different entry from the one on screen.
  ASSERT_TRUE(Click(second, IDC_TEMPLATE_DELETE));
  ui.PumpPending();
  EXPECT_EQ(kPunishTemplateStore.get(Config()), (std::vector<std::string>{"辱骂"}));
  EXPECT_EQ(Rows(first), (std::vector<std::string>{"辱骂"}));
  // An add in one is listed in the other.
  Save(second, "广告");
  ui.PumpPending();
  EXPECT_EQ(Rows(first), (std::vector<std::string>{"辱骂", "广告"}));
}

TEST_F(TemplatesTest, AChangePast4095JoinedBytesIsRefusedAndNothingIsTouched) {
  // 17 entries of 238 bytes and their line ends: 4080 bytes.
  std::vector<std::string> list(17, std::string(238, 'x'));
  Fill(kBatchReplyTemplateStore, list);
  CWindow dlg = OpenDlg<CBatReplyTmpDlg>(nullptr);
  Sender().sent.clear();
  // The cases build on each other, so their order is fixed. An entry costs its length plus 2: 4080
  // + 14 + 2 = 4096 is refused, 4080 + 13 + 2 = 4095 is taken. The list is then full, so a row
  // that grows from 238 to 239 bytes is refused, while a change of equal length keeps the total at
  // 4095 and passes.
  const struct {
    const char* name;
    int row;  // -1: add
    std::string text;
    bool fits;
  } cases[] = {
      {"add of 14 bytes: 4096", -1, std::string(14, 'y'), false},
      {"add of 13 bytes: 4095", -1, std::string(13, 'y'), true},
      {"change one byte longer", 0, std::string(239, 'x'), false},
      {"change to the same length", 0, std::string(238, 'w'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, since the accepted ones change the list that the next refusal must
    // leave alone.
    const auto before = kBatchReplyTemplateStore.get(Config());
    const std::size_t sentBefore = Sender().sent.size();
    if (c.row >= 0)
      SelectListRow(dlg, IDC_TEMPLATE_LIST, c.row);
    else
      ListView_SetItemState(Item(dlg, IDC_TEMPLATE_LIST), -1, 0, LVIS_SELECTED);
    if (!c.fits) boxes.Expect("4095", IDOK, "提示");
    ::SetWindowTextA(Item(dlg, IDC_TEMPLATE_TEXT), c.text.c_str());
    ASSERT_TRUE(Click(dlg, IDC_TEMPLATE_SAVE));
    boxes.VerifyAndClear();
    if (c.fits) {
      EXPECT_EQ(Sender().sent.size(), sentBefore + 1);
      // The upload is compared with the store's own joined text, so at the full 4095 bytes this
      // also shows that nothing was cut off.
      EXPECT_EQ(JoinLines(kBatchReplyTemplateStore.get(Config())), Uploads(Cmd::KestroEx::PARA_BATCHRPY_SETTING_KESTRO).back().second);
    } else {
      EXPECT_EQ(kBatchReplyTemplateStore.get(Config()), before);
      EXPECT_EQ(Rows(dlg), before);
      EXPECT_EQ(Sender().sent.size(), sentBefore);
      EXPECT_EQ(GetText(dlg, IDC_TEMPLATE_TEXT), c.text) << "the text is kept for the GM to shorten";
    }
  }
}

TEST_F(TemplatesTest, ThePunishmentDialogSharesThePunishmentListAndItsLimit) {
  Fill(kPunishTemplateStore, {"刷屏", "辱骂"});
  auto* punish = new CPunishDlg(kGame);
  ASSERT_TRUE(punish->ShowDlg(true, nullptr));
  HWND punishWnd = punish->m_hWnd;
  CWindow page = OpenDlg<CPunishTmpDlg>(nullptr);
  // A delete in the template dialog: the punishment dialog's rows follow.
  SelectListRow(page, IDC_TEMPLATE_LIST, 0);
  ASSERT_TRUE(Click(page, IDC_TEMPLATE_DELETE));
  ui.PumpPending();
  // An ASSERT, because the next line reads row 0 and needs it to exist.
  ASSERT_EQ(ListRowCount(punishWnd, IDC_PUNISH_TEMPLATES), 1);
  EXPECT_EQ(ListCell(punishWnd, IDC_PUNISH_TEMPLATES, 0, 0), "辱骂");
  // One saved in the punishment dialog shows in the template dialog.
  SetText(punishWnd, IDC_PUNISH_REASON, "外挂");
  ASSERT_TRUE(Click(punishWnd, IDC_PUNISH_SAVETEMPLATE));
  ui.PumpPending();
  EXPECT_EQ(Rows(page), (std::vector<std::string>{"辱骂", "外挂"}));
  // Past 4095 joined bytes the punishment dialog refuses too.
  Fill(kPunishTemplateStore, std::vector<std::string>(17, std::string(238, 'x')));
  // The fill went past the dialogs, so the punishment dialog is told by the message below and
  // lists the 17 entries before the save. Clearing the record here makes the empty check at the
  // end cover the refused save alone.
  Sender().sent.clear();
  ::SendMessageA(punishWnd, WM_TEMPLATES_CHANGED, 0, 0);
  ListView_SetItemState(Item(punishWnd, IDC_PUNISH_TEMPLATES), -1, 0, LVIS_SELECTED);
  ::SetWindowTextA(Item(punishWnd, IDC_PUNISH_REASON), std::string(14, 'y').c_str());
  // As in the batch reply test, 17 * 240 = 4080 and the 14 bytes with their line end make 4096,
  // one too many.
  boxes.Expect("4095", IDOK, "提示");
  ASSERT_TRUE(Click(punishWnd, IDC_PUNISH_SAVETEMPLATE));
  boxes.VerifyAndClear();
  EXPECT_EQ(kPunishTemplateStore.get(Config()).size(), 17u);
  EXPECT_EQ(ListRowCount(punishWnd, IDC_PUNISH_TEMPLATES), 17);
  EXPECT_TRUE(Sender().sent.empty());
}

// ---- the manager ----

TEST_F(TemplatesTest, ManagerOpensOnTheNoticePageAndEachTabShowsItsPage) {
  Fill(kNoticeTemplateStore, {"维护公告"});
  Fill(kBatchReplyTemplateStore, {"您好"});
  auto* manager = new CTempManagerDlg(kGame);
  ASSERT_TRUE(manager->ShowDlg(true, nullptr));
  CTabCtrlWrapper& tabs = manager->Tabs();
  // An ASSERT, because the loops below index six pages and six expected entries.
  ASSERT_EQ(tabs.GetPageCount(), 6);
  const std::vector<std::pair<std::string, HWND>> expected = {
      {"公告模板", manager->NoticePage()},      {"监控模板", manager->MonitorSetPage()},
      {"处罚模板", manager->PunishPage()},      {"聊天模板", manager->ChatPage()},
      {"玩家举报模板", manager->ReportSetPage()}, {"在线答疑模板", manager->BatchReplyPage()}};
  for (int i = 0; i < 6; ++i) {
    char title[64] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = title;
    item.cchTextMax = sizeof title;
    ASSERT_TRUE(::SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(title, expected[i].first);
    EXPECT_EQ(tabs.GetPage(i), expected[i].second);
    // The pages are children of the manager and not of the tab control, so they are siblings of
    // the control they appear to lie in.
    EXPECT_EQ(::GetParent(expected[i].second), manager->m_hWnd);
  }
  // Returns every visible page and not just the first, so a page left showing under the new one
  // fails the comparison. It also checks that hidden pages are disabled and shown ones enabled.
  auto shownPages = [&] {
    std::vector<int> shown;
    for (int i = 0; i < 6; ++i) {
      HWND page = tabs.GetPage(i);
      const bool visible = ::IsWindowVisible(page) != FALSE, enabled = ::IsWindowEnabled(page) != FALSE;
      EXPECT_EQ(visible, enabled) << i;
      if (visible) shown.push_back(i);
    }
    return shown;
  };
  EXPECT_EQ(shownPages(), std::vector<int>{0});
  EXPECT_EQ(Rows(manager->NoticePage()), std::vector<std::string>{"维护公告"});
  // Jumps in both directions and ends on 0, which makes the click after the loop one on the tab
  // already selected.
  for (int i : {2, 5, 1, 3, 4, 0}) {
    SCOPED_TRACE(i);
    ClickTab(tabs, i);
    EXPECT_EQ(shownPages(), std::vector<int>{i});
    EXPECT_EQ(TabCtrl_GetCurSel(tabs), i);
  }
  ClickTab(tabs, 0);  // the selected one again
  EXPECT_EQ(shownPages(), std::vector<int>{0});
  EXPECT_EQ(tabs.GetActiveTab(), 0);
  ClickTab(tabs, 5);
  EXPECT_EQ(Rows(manager->BatchReplyPage()), std::vector<std::string>{"您好"});

  // No page shows OK or Cancel; the settings pages and the punishment page show 1192.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(expected[i].first);
    HWND page = tabs.GetPage(i);
    EXPECT_FALSE(StyleVisible(Item(page, IDOK)));
    EXPECT_FALSE(StyleVisible(Item(page, IDCANCEL)));
    // Five of the six pages are hidden at this point, so only the style bit can tell whether a
    // page would show the button.
    EXPECT_EQ(StyleVisible(Item(page, IDC_CHATSET_APPLY)), i == 1 || i == 2 || i == 4);
  }
  // Escape on a page leaves it shown.
  ::SendMessageA(manager->BatchReplyPage(), WM_COMMAND, IDCANCEL, 0);
  // Escape reaches a dialog as the command IDCANCEL. Tab 5 was clicked above, so this page was
  // visible before the command and its state now shows the effect.
  EXPECT_TRUE(::IsWindowVisible(manager->BatchReplyPage()));
  ::DestroyWindow(*manager);
}

TEST_F(TemplatesTest, MovingTheTabControlMovesThePagesOntoItsDisplayArea) {
  auto* manager = new CTempManagerDlg(kGame);
  ASSERT_TRUE(manager->ShowDlg(true, nullptr));
  CTabCtrlWrapper& tabs = manager->Tabs();
  RECT item{};
  ASSERT_TRUE(TabCtrl_GetItemRect(tabs, 0, &item));
  // Tab height and row count are read once, before the moves; the expected tops below rely on both
  // staying the same at the two sizes.
  const int rows = TabCtrl_GetRowCount(tabs);
  for (const RECT& to : {RECT{20, 30, 420, 330}, RECT{0, 0, 300, 250}}) {
    tabs.SetWindowPos(nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top, SWP_NOZORDER);
    ui.PumpPending();
    for (int i = 0; i < tabs.GetPageCount(); ++i) {
      // The page's rectangle comes in screen coordinates and the tab control's in its own client
      // coordinates. Both are mapped to the manager's client area, as two points each, before they
      // are compared.
      RECT page{};
      ::GetWindowRect(tabs.GetPage(i), &page);
      ::MapWindowPoints(nullptr, *manager, reinterpret_cast<LPPOINT>(&page), 2);
      RECT client{};
      ::GetClientRect(tabs, &client);
      ::MapWindowPoints(tabs, *manager, reinterpret_cast<LPPOINT>(&client), 2);
      EXPECT_EQ(page.left, client.left + 3) << i;
      EXPECT_EQ(page.right, client.right - 3) << i;
      EXPECT_EQ(page.bottom, client.bottom - 3) << i;
      // The tab rows take their height plus 5 at the top; the other three sides keep a margin of
      // 3.
      EXPECT_EQ(page.top, client.top + (item.bottom - item.top) * rows + 5) << i;
    }
  }
  ::DestroyWindow(*manager);
}

// A wrapper that creates its own control: the font fits the tab side, and
// the pages lie on the display area of each side.
TEST_F(TemplatesTest, ATabControlOfItsOwnPicksItsFontAndPlacesPagesForEachSide) {
  // Escapement is in tenths of a degree: 900 turns the text by 90 degrees for tabs on the left,
  // 2700 by 270 for tabs on the right. The value also tells the sides apart in the expected
  // rectangle below.
  const struct {
    const char* name;
    DWORD style;
    LONG escapement;
  } sides[] = {{"top", 0, 0},
               {"bottom", TCS_BOTTOM, 0},
               {"left", TCS_VERTICAL | TCS_MULTILINE, 900},
               {"right", TCS_VERTICAL | TCS_RIGHT | TCS_MULTILINE, 2700}};
  for (const auto& side : sides) {
    SCOPED_TRACE(side.name);
    // The parent has to be visible, or IsWindowVisible would be false for the page however the
    // wrapper treats it.
    HWND parent = ::CreateWindowA("STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    CTabCtrlWrapper tabs;
    ASSERT_NE(tabs.Create(parent, RECT{10, 20, 310, 220}, nullptr, WS_CHILD | WS_VISIBLE | side.style), nullptr);
    LOGFONTA font{};
    ASSERT_NE(::GetObjectA(reinterpret_cast<HFONT>(tabs.SendMessage(WM_GETFONT)), sizeof font, &font), 0);
    EXPECT_EQ(font.lfEscapement, side.escapement);
    HWND page = ::CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    tabs.AddTab("页", page, true);
    EXPECT_TRUE(::IsWindowVisible(page));
    RECT item{}, client{}, placed{};
    TabCtrl_GetItemRect(tabs, 0, &item);
    // The thickness of the tab strip: an item's width when the tabs stand at the side, its height
    // when they are at the top or bottom, plus 5.
    const int strip = side.style & TCS_VERTICAL ? item.right - item.left + 5 : item.bottom - item.top + 5;
    ::GetClientRect(tabs, &client);
    ::GetWindowRect(page, &placed);
    ::MapWindowPoints(nullptr, tabs, reinterpret_cast<LPPOINT>(&placed), 2);
    // The strip goes off the side with the tabs and 3 off each of the others. With a 300 by 200
    // client area and tabs 20 high at the top, the page is left 3, top 25, right 297, bottom 197.
    // TCS_BOTTOM and TCS_RIGHT are the same bit, so the bottom case compares the whole style and
    // does not test the bit.
    const RECT expected = {client.left + (side.escapement == 900 ? strip : 3),
                           client.top + (side.style == 0 ? strip : 3),
                           client.right - (side.escapement == 2700 ? strip : 3),
                           client.bottom - (side.style == TCS_BOTTOM ? strip : 3)};
    EXPECT_EQ(placed.left, expected.left);
    EXPECT_EQ(placed.top, expected.top);
    EXPECT_EQ(placed.right, expected.right);
    EXPECT_EQ(placed.bottom, expected.bottom);
    ::DestroyWindow(parent);
    // The wrapper object outlives its window here, so this reads its own list, which must have
    // been emptied when the control was destroyed.
    EXPECT_EQ(tabs.GetPageCount(), 0) << "the tabs go with the control";
  }
}

TEST_F(TemplatesTest, RemovingATabShowsThePreviousOneAndKeepsTheShownPage) {
  HWND parent = ::CreateWindowA("STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  CTabCtrlWrapper tabs;
  ASSERT_NE(tabs.Create(parent, RECT{0, 0, 300, 200}), nullptr);
  std::vector<HWND> pages;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(::CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr));
    // Only the third page is added as the active one; it sits in the middle, so there are tabs to
    // remove on both sides of it.
    tabs.AddTab("页", pages.back(), i == 2);
  }
  EXPECT_EQ(tabs.GetActiveTab(), 2);
  // An index past the end removes nothing and gives null; the steps below still find all four
  // tabs.
  EXPECT_EQ(tabs.RemoveTab(7), nullptr);
  // A tab before the shown one goes: the same page stays shown.
  EXPECT_EQ(tabs.RemoveTab(0), pages[0]);
  // The list is now pages 1, 2, 3. The shown page has not changed, but its index has moved from 2
  // to 1, and the control's own selection must follow.
  EXPECT_EQ(tabs.GetActiveTab(), 1);
  EXPECT_EQ(tabs.GetPage(tabs.GetActiveTab()), pages[2]);
  EXPECT_EQ(TabCtrl_GetCurSel(tabs), 1);
  // The shown one goes: the one before it is shown.
  EXPECT_EQ(tabs.RemoveTab(1), pages[2]);
  // Pages 1 and 3 are left. The removed page was at index 1, so the one before it, page 1 at index
  // 0, takes over.
  EXPECT_EQ(tabs.GetPage(tabs.GetActiveTab()), pages[1]);
  EXPECT_TRUE(::IsWindowVisible(pages[1]));
  EXPECT_EQ(TabCtrl_GetItemCount(tabs), 2);
  ::DestroyWindow(parent);
}

TEST_F(TemplatesTest, ManagerSettingsPagesEditTheChatAndTheReportWords) {
  ElementData& data = Config().GetElementObject()->GetData();
  data.SetFilterWords("外挂|代练", "chat");
  // The two word lists are separate entries under "chat" and "report". They are given different
  // words before the manager opens, so a page reading the wrong list shows it.
  data.SetFilterWords("举报词", "report");
  auto* manager = new CTempManagerDlg(kGame);
  ASSERT_TRUE(manager->ShowDlg(true, nullptr));
  EXPECT_FALSE(manager->MonitorSetPage().IsReportMode());
  EXPECT_TRUE(manager->ReportSetPage().IsReportMode());
  EXPECT_EQ(GetText(manager->MonitorSetPage(), IDC_CHATSET_TEXT1), "外挂|代练");
  EXPECT_EQ(GetText(manager->ReportSetPage(), IDC_CHATSET_TEXT1), "举报词");
  EXPECT_FALSE(StyleVisible(Item(manager->ReportSetPage(), IDC_CHATSET_CHANNELS)));
  ClickTab(manager->Tabs(), 4);
  SetText(manager->ReportSetPage(), IDC_CHATSET_TEXT1, "新举报词");
  ASSERT_TRUE(Click(manager->ReportSetPage(), IDC_CHATSET_APPLY));
  EXPECT_EQ(data.GetFilterWords("report"), "新举报词");
  // Both settings pages use the same control ids, so this checks that applying on the report page
  // did not write the chat words as well.
  EXPECT_EQ(data.GetFilterWords("chat"), "外挂|代练");
  EXPECT_TRUE(::IsWindowVisible(manager->ReportSetPage()));
  ::DestroyWindow(*manager);
}

TEST_F(TemplatesTest, EveryWayOfClosingLeavesNoWindowAndDeletesTheManagerOnce) {
  const struct {
    const char* name;
    std::function<void(HWND)> close;
  } ways[] = {
      {"OK", [](HWND w) { Click(w, IDOK); }},
      {"Cancel", [](HWND w) { Click(w, IDCANCEL); }},
      {"close box", [](HWND w) { ::SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"close-all", [](HWND) { SendCloseAllToModelessWindows(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    CountedManager::deleted = 0;
    auto* one = new CountedManager(kGame);
    auto* two = new CountedManager(kGame);
    ASSERT_TRUE(one->ShowDlg(true, nullptr));
    ASSERT_TRUE(two->ShowDlg(true, nullptr));
    // Window and page handles are copied out first. Closing deletes the manager object, so one
    // must not be used after way.close, while a stale handle can still be given to IsWindow.
    HWND oneWnd = one->m_hWnd, twoWnd = two->m_hWnd;
    ASSERT_NE(oneWnd, twoWnd);
    std::vector<HWND> pages;
    for (int i = 0; i < 6; ++i) pages.push_back(one->Tabs().GetPage(i));
    way.close(oneWnd);
    // The windows and the deletion count are checked only after the pending messages have been
    // handled.
    ui.PumpPending();
    EXPECT_FALSE(::IsWindow(oneWnd));
    for (HWND p : pages) EXPECT_FALSE(::IsWindow(p));
    if (std::string(way.name) == "close-all") {
      EXPECT_FALSE(::IsWindow(twoWnd));
      EXPECT_EQ(CountedManager::deleted, 2);
      // Both managers are gone here, so the steps with the surviving one must be skipped.
      continue;
    }
    EXPECT_EQ(CountedManager::deleted, 1);
    // The other manager goes on alone.
    ASSERT_TRUE(::IsWindow(twoWnd));
    // The survivor must still react to its tabs and show its own page, which would fail if the two
    // managers shared pages or state.
    ClickTab(two->Tabs(), 3);
    EXPECT_TRUE(::IsWindowVisible(two->ChatPage()));
    ::DestroyWindow(twoWnd);
    // One deletion from the close and one from this destroy: a total of 2 means neither object was
    // deleted twice or left behind.
    EXPECT_EQ(CountedManager::deleted, 2);
  }
}

}  // namespace
