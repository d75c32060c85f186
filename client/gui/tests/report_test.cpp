// The report monitor, the blog and avatar report monitor and the report log
// queries under wine64 + Xvfb over the dialog tests' games (noticegame.h):
// reports through the game's managers on a dispatch thread, log replies
// through its query manager, commands to the recording command connection.
#include <winsock2.h>  // before windows.h
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ClientCommand.h"
#include "Exporter.h"
#include "FileSpreadsheet.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "QueryInfoManager.h"
#include "ReportManager.h"
#include "Utility.h"
#include "chatmonitordlg.h"
#include "dialogharness.h"
#include "dialogsetup.h"
#include "lifetimecanary.h"
#include "monitorparts.h"
#include "noticegame.h"
#include "queryreportlogdlg.h"
#include "reportblogdlg.h"
#include "reportmonitordlg.h"
#include "wndkeycmdui.h"

using namespace kestro::testing;
using Cmd::KestroEx::stReportPunishObject;
using Cmd::KestroEx::stSpacePunishQueryReplyObeject;

namespace {

const int kGame = 5;  // "测试区", countries 1 魏国, 2 蜀国, 3 吴国
// The rights that the two rights tables below go through. The fixture logs in with all of them,
// and the rights tests take one away at a time.
const char kRights[] =
    "pausescroll&regionsetting&punish&clearall&onlysense&scrollcount&chatsetting&getblog&shieldblog&deleteblog&"
    "shieldbloguser&shieldtime&confirmblog&getavatar";
const DWORD kReportTime = 1893456000;  // 2030-01-01, local

// `rights` ("a&b&c") without `right`.
std::string Without(const std::string& rights, const std::string& right) {
  std::string out, item;
  std::size_t start = 0;
  // The bound is inclusive so that the last item, which has no '&' behind it, is taken too. For
  // "a&b&c" the items start at 0, 2 and 4; at the last one find gives npos, min turns it into 5,
  // and start becomes 6, which ends the loop. Without "b" the result is "a&c".
  while (start <= rights.size()) {
    const std::size_t end = std::min(rights.find('&', start), rights.size());
    item = rights.substr(start, end - start);
    // Whole items are compared, so taking away "shieldblog" leaves "shieldbloguser" in place.
    if (item != right) out += (out.empty() ? "" : "&") + item;
    start = end + 1;
  }
  return out;
}

// One row of a monitor's rights table: the right, its control, and whether
// the single-row context menu has an item for it.
struct RightRow {
  const char* right;
  // Also the id of the menu item, so one number serves to find both.
  int control;
  bool inMenu;
};

// A blog monitor whose log query dialog counts its life (LifetimeCanary),
// made as the monitor makes it.
class CanariedBlogMonitor : public CReportBlogDlg {
 public:
  using CReportBlogDlg::CReportBlogDlg;
  // The test calls this before it clicks the query button: the canary's counts mean something only
  // if the monitor then shows this dialog.
  void MakeQueryDlg() {
    m_queryDlg.reset(new Canaried<CQueryReportBlogLogDlg>(m_gameId));
    // m_queryDlg owns the dialog, so closing its window must not free the object as well.
    m_queryDlg->m_deleteState = 0;
    m_queryDlg->SetTarget(this);
  }
};

// ---- commands ----

std::string Conditions(const char* condition, std::size_t size) {
  // strnlen, as a full field need not end in a zero. 0x1E parts the conditions and 0x1F the words
  // of one, so type, ne, 1 and punish_type, eq, 0 become "|type ne 1|punish_type eq 0|". The outer
  // bars let the first and last condition be found like the inner ones.
  std::string text(condition, strnlen(condition, size));
  for (char& c : text)
    if (c == 0x1E) c = '|';
    else if (c == 0x1F) c = ' ';
  return "|" + text + "|";
}
// The bar in front keeps "type eq 1" from matching inside "punish_type eq 1", and the bar or space
// behind keeps it from matching "type eq 10".
bool Has(const std::string& conditions, const std::string& item) {
  return conditions.find("|" + item + "|") != std::string::npos || conditions.find("|" + item + " ") != std::string::npos;
}

stReportPunishObject Entry(const std::string& server, const std::string& country, const std::string& informer,
                           const std::string& player, const std::string& content, BYTE punished) {
  stReportPunishObject e;
  CopyTextToField(e.server, sizeof e.server, server);
  CopyTextToField(e.country, sizeof e.country, country);
  CopyTextToField(e.informer, sizeof e.informer, informer);
  CopyTextToField(e.userName, sizeof e.userName, player);
  CopyTextToField(e.chatContent, sizeof e.chatContent, content);
  // A minute before the report, so that a test sees it when the two time columns are mixed up.
  e.chatTime = kReportTime - 60;
  e.informTime = kReportTime;
  e.operation = 1;
  e.delay = 600;
  e.punished = punished;
  return e;
}

// A 129/158 of these entries; `count` claims another number, `cut` drops
// bytes from the end.
CmdPtr ReportReply(const std::vector<stReportPunishObject>& entries, DWORD count = 0xFFFFFFFF, std::size_t cut = 0) {
  // The entries follow a head of ten bytes as raw structures, with their count at offset 6.
  std::string bytes(10, '\0');
  bytes[0] = static_cast<char>(Cmd::KestroEx::CMD_KESTRO_EX);
  bytes[1] = static_cast<char>(Cmd::KestroEx::PARA_REPLY_RPUNISH_KESTRO);
  // The default stands for the true number of entries; a test that wants the count to disagree
  // with the bytes passes its own.
  if (count == 0xFFFFFFFF) count = static_cast<DWORD>(entries.size());
  std::memcpy(&bytes[6], &count, 4);
  for (const auto& e : entries) bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
  // Cutting half an entry's size leaves the last entry incomplete while the head still counts it.
  // `cut` must not exceed the length, or the unsigned difference wraps.
  bytes.resize(bytes.size() - cut);
  return CmdPtr::Copy(bytes.data(), bytes.size());
}

// A reply's element: a fixed head and the data of head.dwSize bytes that goes behind it.
struct BlogElement {
  stSpacePunishQueryReplyObeject head;
  std::string data;
};

// The reporter gets id 1001 and the reported player 2002, so a test can tell from a command which
// of the two it names. `contentId` does the same for rows that are otherwise alike.
BlogElement Blog(int zone, BYTE type, BYTE state, const std::string& reporter, const std::string& data,
                 DWORD contentId = 7) {
  BlogElement e;
  e.head.zone.game = kGame;
  e.head.zone.zone = static_cast<WORD>(zone);
  e.head.dwUserUID = 1001;
  CopyTextToField(e.head.cUserName, sizeof e.head.cUserName, reporter);
  CopyTextToField(e.head.cUserCountry, sizeof e.head.cUserCountry, "魏国");
  e.head.dwPlayerID = 2002;
  CopyTextToField(e.head.cPlayerName, sizeof e.head.cPlayerName, "被举报人");
  CopyTextToField(e.head.cPlayerCountry, sizeof e.head.cPlayerCountry, "蜀国");
  e.head.byType = type;
  e.head.dwForumID = contentId;
  e.head.dwTime = kReportTime;
  e.head.byPunishType = state;
  // An untreated element (state 0) has no GM and no time of handling. From state 3 on, shielded or
  // punished, it also has a duration of 1200 seconds.
  if (state != 0) {
    CopyTextToField(e.head.cGMName, sizeof e.head.cGMName, "gm02");
    e.head.dwDealTime = kReportTime + 3600;
    e.head.dwPunishDealy = state >= 3 ? 1200 : 0;
  }
  // The true size; the test that needs a false one patches the finished bytes.
  e.head.dwSize = static_cast<DWORD>(data.size());
  e.data = data;
  return e;
}

// Returns plain bytes rather than a command, so that a test can change them or place them in
// memory of its own before delivery. Elements have different lengths, so each one is found only
// through the sizes of those before it.
std::string BlogReplyBytes(const std::vector<BlogElement>& elements) {
  std::string bytes(10, '\0');
  bytes[0] = static_cast<char>(Cmd::KestroEx::CMD_KESTRO_EX);
  bytes[1] = static_cast<char>(Cmd::KestroEx::PARA_REPLY_QUERY_SPACE_PUNISH_KESTRO);
  const DWORD count = static_cast<DWORD>(elements.size());
  std::memcpy(&bytes[6], &count, 4);
  for (const auto& e : elements) {
    bytes.append(reinterpret_cast<const char*>(&e.head), sizeof e.head);
    bytes += e.data;
  }
  return bytes;
}

// A 16 x 16 icon file of one 32-bit image, every pixel opaque red: a format
// the platform's decoder reads that avatars never are.
std::string Ico() {
  std::string b;
  // Integers are appended as they lie in memory, low byte first on this platform, which is the
  // order an icon file wants.
  auto put16 = [&b](WORD v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [&b](DWORD v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  // The mask has one bit per pixel: 16 bits are 2 bytes, padded to 4 in each of the 16 rows, so 64
  // bytes in all.
  const DWORD pixels = 16 * 16 * 4, mask = 16 * 4;
  put16(0), put16(1), put16(1);  // icon directory: one image
  // Width and height 16, then two zero bytes. The explicit length keeps the zeros, at which a
  // plain literal would end.
  b += std::string("\x10\x10\x00\x00", 4);
  // The image takes 40 + 1024 + 64 = 1128 bytes and starts at 22, behind the 6-byte directory and
  // its one 16-byte entry.
  put16(1), put16(32), put32(40 + pixels + mask), put32(22);
  BITMAPINFOHEADER i{};
  i.biSize = sizeof i;
  i.biWidth = 16;
  i.biHeight = 32;  // colour and mask
  i.biPlanes = 1;
  i.biBitCount = 32;
  b.append(reinterpret_cast<const char*>(&i), sizeof i);
  // Blue, green, red, alpha: red at full opacity.
  for (DWORD p = 0; p < 16 * 16; ++p) b += std::string("\x00\x00\xFF\xFF", 4);
  b += std::string(mask, '\0');
  return b;
}

// The colour at (x, y) of picture `index` of the list.
COLORREF PicturePixel(HIMAGELIST list, int index, int x, int y) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // Made for the screen, not for the new memory context: that one still holds a one-pixel
  // monochrome bitmap, and a bitmap compatible with it would have no colours. 100 x 100 is the
  // size of the monitor's pictures.
  HBITMAP canvas = ::CreateCompatibleBitmap(screen, 100, 100);
  ::ReleaseDC(nullptr, screen);
  // Kept so that the canvas can be taken out of the context again before it is deleted.
  HGDIOBJ old = ::SelectObject(dc, canvas);
  ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL);
  const COLORREF c = ::GetPixel(dc, x, y);
  ::SelectObject(dc, old);
  ::DeleteObject(canvas);
  ::DeleteDC(dc);
  return c;
}

// A 24-bit picture of w x h pixels, zero-padded to `size` bytes.
std::string Bmp(int w, int h, std::size_t size = 0) {
  // Rows of a bitmap file are padded to a multiple of four bytes: a width of 5 gives 15 bytes,
  // rounded up to 16; a width of 16 gives 48, which stays.
  const int row = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER f{};
  BITMAPINFOHEADER i{};
  f.bfType = 0x4D42;
  f.bfOffBits = sizeof f + sizeof i;
  f.bfSize = f.bfOffBits + static_cast<DWORD>(row * h);
  i.biSize = sizeof i;
  i.biWidth = w;
  i.biHeight = h;
  i.biPlanes = 1;
  i.biBitCount = 24;
  i.biCompression = BI_RGB;
  i.biSizeImage = static_cast<DWORD>(row * h);
  std::string b(reinterpret_cast<const char*>(&f), sizeof f);
  b.append(reinterpret_cast<const char*>(&i), sizeof i);
  for (int y = 0; y < h; ++y) {
    std::string line(static_cast<std::size_t>(row), '\0');
    for (int x = 0; x < w; ++x) {
      // Blue grows with x and, in a picture 60 pixels wide, wraps to 0 at x = 36 (40 + 216 = 256).
      // Green is 120 in each pixel, so none has the placeholder's grey or the icon's red, the two
      // colours the format test compares with.
      line[x * 3] = static_cast<char>(40 + x * 6);
      line[x * 3 + 1] = static_cast<char>(120);
      line[x * 3 + 2] = static_cast<char>(220 - y * 5);
    }
    b += line;
  }
  // Padding only lengthens: a 16 x 16 picture is 54 + 768 = 822 bytes, and a smaller `size` leaves
  // it alone. The length in the file's own head stays that of the picture.
  if (size > b.size()) b.resize(size, '\0');
  return b;
}

// A record as the blog manager hands it out, ready made, so the wire format plays no part. The ids
// 31 and 32 let a test tell the reporter's id column from the reported player's.
BlogRecord LiveDiary(int zone, const std::string& reporter, const std::string& content, DWORD contentId = 9) {
  BlogRecord r;
  r.zone.game = kGame;
  r.zone.zone = static_cast<WORD>(zone);
  r.type = 2;
  r.reporterUid = 31;
  r.reportedUid = 32;
  r.contentId = contentId;
  r.reportTime = FormatTime(kReportTime);
  // Fits the fixture's zones for 11 and 12 only; another zone would need its name added here.
  r.serverName = zone == 11 ? "Alpha" : "Beta";
  r.reporterName = reporter;
  r.reporterCountry = "魏国";
  r.reportedName = "写日记的";
  r.reportedCountry = "吴国";
  r.content = content;
  return r;
}

// Leaves the zone number unset: the report monitor is filtered by server name and country, which
// the callers give. The text was said 30 seconds before it was reported.
ChatRecord LiveReport(const std::string& server, const std::string& country, const std::string& player,
                      const std::string& content) {
  ChatRecord r;
  r.zone.game = kGame;
  r.server = server;
  r.country = country;
  r.userName = player;
  r.content = content;
  r.time = kReportTime - 30;
  r.timeText = FormatTime(r.time);
  r.informer = "热心人";
  r.informTime = kReportTime;
  r.informTimeText = FormatTime(kReportTime);
  return r;
}

// Records the WM_SETREDRAW a list gets, with its row count at that moment.
struct RedrawLog {
  // Static, because a window procedure is a plain function without an object. The log therefore
  // outlives a test and has to be cleared before the list is hooked.
  static std::vector<std::pair<bool, int>>& Calls() {
    static std::vector<std::pair<bool, int>> calls;
    return calls;
  }
  static WNDPROC& Previous() {
    static WNDPROC previous = nullptr;
    return previous;
  }
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The count is taken before the message is passed on, so it is the number of rows present when
    // drawing is switched.
    if (msg == WM_SETREDRAW) Calls().push_back({wParam != 0, ListView_GetItemCount(wnd)});
    return ::CallWindowProc(Previous(), wnd, msg, wParam, lParam);
  }
  // Runs of equal switches: (on, row count at the run's first switch, length).
  static std::vector<std::tuple<bool, int, int>> Runs() {
    // Folds the log so that a test can compare it whole: (off, 0), (off, 1), (on, 2) become {off,
    // 0, 2} and {on, 2, 1}. The row counts of a run's later switches are dropped.
    std::vector<std::tuple<bool, int, int>> runs;
    for (const auto& c : Calls()) {
      if (!runs.empty() && std::get<0>(runs.back()) == c.first)
        ++std::get<2>(runs.back());
      else
        runs.emplace_back(c.first, c.second, 1);
    }
    return runs;
  }
};

class ReportTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    WndKeyCmdUi::Instance();
    // Comes before a monitor is opened, as its controls depend on the rights held. The game is
    // shared by the tests of the process, so this also undoes a login with fewer rights.
    games.Login(kGame, "gm01", kRights);
    // The last zone is not in use: the query dialogs do not list it, and reports from it are not
    // shown.
    games.SetZones(kGame, {Zone(11, "Alpha"), Zone(12, "Beta"), Zone(13, "Gamma"), Zone(14, "Retired", 0, 0)});
    ElementData& data = app()->GetConfigManager()->GetElementObject()->GetData();
    // Unless show-all is on, the report monitor shows just the texts with this word, which is why
    // most reports fed below begin with it.
    data.SetFilterWords("举报词", "report");
    // Drops what the set-up itself may have sent, so that tests can count commands from zero.
    sent().clear();
  }
  void TearDown() override {
    // Handles are kept rather than dialog pointers: a window that a test has closed itself is
    // recognised by IsWindow and skipped. The windows go before the base class takes down what
    // they stand on.
    for (HWND wnd : opened)
      if (::IsWindow(wnd)) ::SendMessage(wnd, WM_CLOSE, 0, 0);
    DialogTest::TearDown();
  }

  GameApp* app() { return games.Game(kGame).app; }
  std::vector<std::string>& sent() { return games.Game(kGame).sender.sent; }
  // A snapshot by value, so a test must call it again after each further command.
  std::vector<std::string> SentOf(BYTE cmd, BYTE para) { return games.Game(kGame).sender.Of(cmd, para); }

  // A shown report monitor watching Alpha (any country) and Beta (魏国).
  CReportMonitorDlg* OpenReports() {
    auto* m = new CReportMonitorDlg(kGame);
    // Each zone's list begins with the server's name; the texts behind it are the countries let
    // through.
    m->SetChosenServers({{11, {"Alpha"}}, {12, {"Beta", "魏国"}}});
    EXPECT_TRUE(m->ShowDlg(true, nullptr));
    opened.push_back(*m);
    return m;
  }
  // A shown blog monitor watching Alpha.
  // For each row, logs in without that row's right, opens a monitor with
  // `open` and right-clicks its list `listId`: every row's control shows and
  // its menu item (when it has one) is enabled exactly when its right is
  // held; `also` checks the rest of the menu.
  template <class Open>
  void ExpectEachRightHidesItsControl(const std::vector<RightRow>& rows, Open open, int listId,
                                      const std::function<void(const std::vector<MenuItemState>&)>& also) {
    for (const RightRow& removed : rows) {
      SCOPED_TRACE(removed.right);
      // Logged in anew before `open`, so each round looks at a fresh window that has never had the
      // right.
      games.Login(kGame, "gm01", Without(kRights, removed.right));
      auto* m = open();
      // Both callers leave the list empty, so what is greyed here depends on the rights and not on
      // a chosen row.
      const std::vector<MenuItemState> items = CaptureContextMenu([&] { RightClickControl(*m, listId); });
      // Ends this helper only: the remaining rights go unchecked, and the calling test goes on
      // behind the call.
      ASSERT_FALSE(items.empty()) << "no menu shown";
      for (const RightRow& row : rows) {
        // Both references point into the same vector, so comparing addresses finds the removed
        // row.
        const bool held = &row != &removed;
        EXPECT_EQ(::IsWindowVisible(Item(*m, row.control)) != FALSE, held) << row.right;
        if (row.inMenu) {
          EXPECT_EQ(FindMenuItem(items, static_cast<UINT>(row.control)).grayed, !held) << row.right;
        }
      }
      also(items);
      ::SendMessage(*m, WM_CLOSE, 0, 0);
    }
  }
  CReportBlogDlg* OpenBlog() {
    auto* m = new CReportBlogDlg(kGame, 0);
    m->SetZones({{11, {"Alpha"}}});
    EXPECT_TRUE(m->ShowDlg(true, nullptr));
    opened.push_back(*m);
    return m;
  }

  // The reports are handed over on the dispatch thread while this one keeps pumping. The rows are
  // added later, so a caller follows up with WaitRows or, where nothing may come, with a pause and
  // a count.
  void FeedReports(const std::vector<ChatRecord>& lines) {
    ReportManager* reports = app()->GetReportManager();
    ASSERT_TRUE(dispatch.RunAndPump(ui, [reports, lines] {
      for (const ChatRecord& line : lines) reports->OnReport(line);
    }, 20000));
  }
  // Goes in at the manager with finished records; the zone filter test also sends reports through
  // the chat connection, to have their wire form read.
  void FeedBlogs(const std::vector<BlogRecord>& records) {
    ReportBlogManager* blogs = app()->GetReportBlogManager();
    ASSERT_TRUE(dispatch.RunAndPump(ui, [blogs, records] {
      for (const BlogRecord& r : records) blogs->Notify(r);
    }, 20000));
  }
  // The query manager passes the reply to the handler set at that moment, a monitor's after its
  // query, or writes it to the log sheet when there is none.
  void DeliverReportReply(const CmdPtr& cmd) {
    QueryInfoManager* q = app()->GetQueryInfoManager();
    ASSERT_TRUE(dispatch.RunAndPump(ui, [q, cmd] { q->OnReportPunishQueryReply(cmd); }, 20000));
  }
  // As for the report log, but for the blog log's reply, whose elements vary in length.
  void DeliverBlogReply(const CmdPtr& cmd) {
    QueryInfoManager* q = app()->GetQueryInfoManager();
    ASSERT_TRUE(dispatch.RunAndPump(ui, [q, cmd] { q->OnSpacePunishQueryReply(cmd); }, 20000));
  }
  // The conditions of the last query of (129, para).
  std::string LastQuery(BYTE para) {
    auto queries = SentOf(129, para);
    EXPECT_FALSE(queries.empty());
    // The expectation above does not end the function, and back() on an empty vector is undefined.
    if (queries.empty()) return std::string();
    // The report log query (157) and the blog log query (159) share this layout; the size is
    // checked before the bytes are read as that structure.
    EXPECT_EQ(queries.back().size(), 270u);
    auto q = RecordingClient::As<Cmd::KestroEx::t_ReportPunish_Query_Kestro>(queries.back());
    return Conditions(q.condition, sizeof q.condition);
  }

  static int Rows(HWND dlg, int list) { return ListRowCount(dlg, list); }
  // Succeeds the moment the count is reached, so it cannot show that no further row follows. Tests
  // for which that matters pump another 200 ms or so and count again.
  bool WaitRows(HWND dlg, int list, int n, DWORD ms = 10000) {
    return ui.PumpUntil([&] { return Rows(dlg, list) == n; }, ms);
  }
  // The image index of a row: in the diary list the state of its handling (2 deleted, 3 shielded),
  // in the avatar list the number of its picture. It stays 0 when the row does not exist.
  static int Image(HWND dlg, int list, int row) {
    LVITEM it{};
    it.mask = LVIF_IMAGE;
    it.iItem = row;
    ListView_GetItem(::GetDlgItem(dlg, list), &it);
    return it.iImage;
  }

  NoticeGames& games = NoticeGames::Get();
  DispatchThread dispatch;
  std::vector<HWND> opened;
};

// ---- the query dialogs ----

TEST_F(ReportTest, BlogLogFromTheMenuExcludesAvatarsAndItsStatesFilter) {
  CQueryReportLogDlg* dlg = CQueryReportLogDlg::ShowForMainWindow(kGame, true);
  ASSERT_NE(dlg, nullptr);
  opened.push_back(*dlg);
  EXPECT_EQ(dlg->GetWindowText(), "测试区：查询日记举报日志");
  EXPECT_EQ(ComboItems(*dlg, IDC_QREPORT_SERVER), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(ComboItems(*dlg, IDC_QREPORT_KIND),
            (std::vector<std::string>{"未处理", "审核通过", "删除内容", "屏蔽空间", "处罚举报人", "全部"}));
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(*dlg, IDC_QREPORT_INFORMER));
  // With nothing chosen the first kind counts, the untreated reports, which travel as state 0.
  Click(*dlg, IDOK);
  std::string untreated = LastQuery(159);
  EXPECT_TRUE(Has(untreated, "punish_type eq 0")) << untreated;
  // Type 1 is the avatar; the dialog opened from the menu leaves avatars out whatever kind is
  // chosen, as the second query shows.
  EXPECT_TRUE(Has(untreated, "type ne 1")) << untreated;
  EXPECT_FALSE(::IsWindowVisible(*dlg)) << "OK runs and hides";
  ASSERT_EQ(CQueryReportLogDlg::ShowForMainWindow(kGame, true), dlg) << "one per process";
  SelectCombo(*dlg, IDC_QREPORT_KIND, 5);
  SelectCombo(*dlg, IDC_QREPORT_SERVER, 1);
  SetText(*dlg, IDC_QREPORT_INFORMER, "甲");
  SetText(*dlg, IDC_QREPORT_PLAYER, "乙");
  Click(*dlg, IDOK);
  std::string all = LastQuery(159);
  // Searched without an operator: the kind for all states must leave the condition out, not send
  // some other value.
  EXPECT_EQ(all.find("punish_type"), std::string::npos) << all;
  EXPECT_TRUE(Has(all, "type ne 1")) << all;
  EXPECT_TRUE(Has(all, "user_name eq 甲")) << all;
  EXPECT_TRUE(Has(all, "player_name eq 乙")) << all;
  EXPECT_NE(all.find("zone eq"), std::string::npos) << all;
}

TEST_F(ReportTest, ReportLogKindsCarryTheirCodesAndAnEmptyKindNoItem) {
  CQueryReportLogDlg* dlg = CQueryReportLogDlg::ShowForMainWindow(kGame, false);
  ASSERT_NE(dlg, nullptr);
  opened.push_back(*dlg);
  EXPECT_EQ(ComboItems(*dlg, IDC_QREPORT_KIND), (std::vector<std::string>{"禁言", "踢下线", "警告", "自言自语", "封停",
                                                                         "解除禁言", "解除自言自语", "解除封停"}));
  // Unlike the blog log's list, this one starts without a choice, and then no kind is sent at all.
  EXPECT_EQ(::SendMessage(::GetDlgItem(*dlg, IDC_QREPORT_KIND), CB_GETCURSEL, 0, 0), CB_ERR);
  SetText(*dlg, IDC_QREPORT_INFORMER, "热心人");
  Click(*dlg, IDOK);
  std::string none = LastQuery(157);
  EXPECT_EQ(none.find("operation"), std::string::npos) << none;
  EXPECT_TRUE(Has(none, "informer eq 热心人")) << none;
  // The seventh entry, lifting the self-talk punishment. The query carries its code 1006 and not
  // its place in the list.
  SelectCombo(*dlg, IDC_QREPORT_KIND, 6);
  Click(*dlg, IDOK);
  EXPECT_TRUE(Has(LastQuery(157), "operation eq 1006")) << LastQuery(157);
}

// Both queries take the pickers' local date and time as they hold them,
// seconds included (the format does not show them).
TEST_F(ReportTest, ReportLogQueriesKeepThePickersSeconds) {
  struct Case {
    bool blog;
    BYTE para;
  } cases[] = {{false, 157}, {true, 159}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.para);
    CQueryReportLogDlg* dlg = CQueryReportLogDlg::ShowForMainWindow(kGame, c.blog);
    ASSERT_NE(dlg, nullptr);
    opened.push_back(*dlg);
    // The start lies an hour after the end on purpose: the dialog must send both as they are,
    // neither swapped nor refused. Seconds of 42 and 07 would show a rounding to whole minutes.
    SetPickerTime(::GetDlgItem(*dlg, IDC_QREPORT_START), ParseDateTime("2030-01-01 10:15:42"));
    SetPickerTime(::GetDlgItem(*dlg, IDC_QREPORT_END), ParseDateTime("2030-01-01 09:15:07"));
    Click(*dlg, IDOK);
    ASSERT_FALSE(SentOf(129, c.para).empty());
    auto q = RecordingClient::As<Cmd::KestroEx::t_ReportPunish_Query_Kestro>(SentOf(129, c.para).back());
    EXPECT_EQ(q.startTime, static_cast<DWORD>(ParseDateTime("2030-01-01 10:15:42")));
    EXPECT_EQ(q.endTime, static_cast<DWORD>(ParseDateTime("2030-01-01 09:15:07"))) << "sent unchanged";
  }
}

TEST_F(ReportTest, WithoutTargetTheRepliesFillTheTwoSheets) {
  const char* out = std::getenv("KESTRO_REPORT_OUT");
  const std::string dir = out != nullptr ? out : GetModuleDir() + "\\report_out";
  ::CreateDirectoryA(dir.c_str(), nullptr);
  // The process id gives each run a folder of its own, so the search below does not come upon a
  // workbook of an earlier run.
  const std::string books = dir + "\\books_" + std::to_string(::GetCurrentProcessId());
  ::CreateDirectoryA(books.c_str(), nullptr);
  Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(books), false));
  QueryInfoManager* q = app()->GetQueryInfoManager();
  // The manager is given the address of a local object, so it has to be taken back before the test
  // ends.
  q->SetExporter(&exporter);
  CQueryReportLogDlg* reports = CQueryReportLogDlg::ShowForMainWindow(kGame, false);
  CQueryReportLogDlg* blogs = CQueryReportLogDlg::ShowForMainWindow(kGame, true);
  ASSERT_TRUE(reports != nullptr && blogs != nullptr);
  opened.push_back(*reports);
  opened.push_back(*blogs);
  Click(*reports, IDOK);
  // Neither dialog has a target, so both replies go to the sheets, the punished entry included; a
  // monitor would skip that one.
  DeliverReportReply(ReportReply({Entry("Alpha", "魏国", "热心人", "刷屏者", "举报词 广告", 0),
                                  Entry("Beta", "蜀国", "路人", "骂人的", "难听的话", 1)}));
  Click(*blogs, IDOK);
  std::string bytes = BlogReplyBytes({Blog(11, 2, 0, "甲", "日记里的广告"), Blog(12, 4, 3, "乙", "评论")});
  DeliverBlogReply(CmdPtr::Copy(bytes.data(), bytes.size()));
  // The workbook is looked for only after the flush, which has the waiting rows written.
  exporter.Flush();
  q->SetExporter(nullptr);
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA((books + "\\logresult_*.xml").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  ::FindClose(find);
  // The workbook's name is known just by its pattern, so a copy is left under a fixed one.
  ASSERT_TRUE(::CopyFileA((books + "\\" + found.cFileName).c_str(), (dir + "\\report_sheets.xml").c_str(), FALSE));
}

// ---- the report monitor ----

TEST_F(ReportTest, ReportMonitorShowsItsColumnsAndTheSubscriptionBoxStopsAndResumesReports) {
  CReportMonitorDlg* m = OpenReports();
  EXPECT_EQ(m->GetWindowText(), "测试区：玩家举报监控");
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(*m, IDC_CHATMON_SUBSCRIBE)));
  EXPECT_TRUE(IsChecked(*m, IDC_CHATMON_SUBSCRIBE));
  EXPECT_EQ(GetText(*m, IDC_CHATMON_HIGHLIGHT), "获取未处理举报");
  EXPECT_EQ(m->GetSemaphoreName().rfind("Chat", 0), 0u);
  // The second text lacks the filter word, so one row is expected and not two.
  FeedReports({LiveReport("Alpha", "", "刷屏者", "举报词 一"), LiveReport("Alpha", "", "x", "不相干")});
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 1));
  const std::vector<std::string> row = {FormatTime(kReportTime), "热心人", "刷屏者", "Alpha", "举报词 一",
                                        FormatTime(kReportTime - 30)};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, c), row[c]) << c;
  SetCheck(*m, IDC_CHATMON_SUBSCRIBE, false);
  // Clearing the box withdraws the observer, and 0 means that none is registered.
  EXPECT_EQ(m->GetObserverId(), 0);
  FeedReports({LiveReport("Alpha", "", "刷屏者", "举报词 二")});
  // A row that must not come cannot be waited for, so the loop is given some time before the
  // count.
  ui.PumpFor(200);
  EXPECT_EQ(Rows(*m, IDC_CHATMON_LIST), 1);
  SetCheck(*m, IDC_CHATMON_SUBSCRIBE, true);
  EXPECT_NE(m->GetObserverId(), 0);
  FeedReports({LiveReport("Alpha", "", "刷屏者", "举报词 三")});
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 2));
  // New rows go on top. The report sent while the box was clear is not made up for: the list holds
  // the first and the third.
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, 4), "举报词 三");
}

TEST_F(ReportTest, ReportsAreFilteredByServerNameAndCountry) {
  CReportMonitorDlg* m = OpenReports();
  // A country must be one of the zone's texts; no country: shown.
  FeedReports({LiveReport("Alpha", "", "a", "举报词 Alpha none"), LiveReport("Alpha", "吴国", "a", "举报词 Alpha wu"),
               LiveReport("Beta", "魏国", "b", "举报词 Beta wei"),
               LiveReport("Beta", "吴国", "c", "举报词 Beta wu"), LiveReport("Beta", "", "d", "举报词 Beta none"),
               LiveReport("Gamma", "", "e", "举报词 not chosen"), LiveReport("Nowhere", "", "f", "举报词 unknown"),
               LiveReport("Retired", "", "g", "举报词 not in use")});
  // Three of the eight pass: Alpha without a country, and Beta with 魏国 or without one. 吴国 fails
  // for both, as neither was chosen with it; the other three servers are not chosen.
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 3));
  ui.PumpFor(200);
  ASSERT_EQ(Rows(*m, IDC_CHATMON_LIST), 3);
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, 4), "举报词 Beta none");
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 1, 4), "举报词 Beta wei");
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 2, 4), "举报词 Alpha none");
}

TEST_F(ReportTest, FetchedReportsEmptyTheListFirstSkipThePunishedAndFollowTheFilter) {
  CReportMonitorDlg* m = OpenReports();
  FeedReports({LiveReport("Alpha", "", "live", "举报词 live")});
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 1));
  Click(*m, IDC_CHATMON_HIGHLIGHT);
  CQueryReportLogDlg* query = CReportMonitorDlg::SharedQueryDlg();
  ASSERT_NE(query, nullptr);
  EXPECT_TRUE(::IsWindowVisible(*query));
  // The cast gives the address of the monitor's target part, which is what the dialog stores.
  EXPECT_EQ(query->GetTarget(), static_cast<CReportLogTarget*>(m));
  Click(*query, IDOK);
  EXPECT_EQ(Rows(*m, IDC_CHATMON_LIST), 0) << "emptied before any reply";
  ASSERT_EQ(SentOf(129, 157).size(), 1u);
  // One entry for each outcome: punished, open with the filter word, and open without it. With the
  // filter on, only i2 is left.
  const std::vector<stReportPunishObject> entries = {
      Entry("Alpha", "", "i1", "dealt", "举报词 dealt", 1), Entry("Alpha", "", "i2", "open", "举报词 open", 0),
      Entry("Alpha", "", "i3", "plain", "plain words", 0)};
  DeliverReportReply(ReportReply(entries));
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 1));
  ui.PumpFor(200);
  ASSERT_EQ(Rows(*m, IDC_CHATMON_LIST), 1);
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, 1), "i2");
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, 0), FormatTime(kReportTime));
  // Show-all: every unhandled entry.
  Click(*m, IDC_CHATMON_SHOWALL);
  Click(*m, IDC_CHATMON_HIGHLIGHT);
  Click(*query, IDOK);
  DeliverReportReply(ReportReply(entries));
  // i2 and i3; the punished entry stays out even with show-all on.
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 2));
  // A count beyond what arrived: whole entries only.
  Click(*query, IDOK);
  // The head claims 40 entries and the third is cut in half. The first is punished and the third
  // incomplete, so i2 alone shows, although show-all would let i3 through.
  DeliverReportReply(ReportReply(entries, 40, sizeof(stReportPunishObject) / 2));
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 1));
  ui.PumpFor(200);
  EXPECT_EQ(Rows(*m, IDC_CHATMON_LIST), 1);
  EXPECT_EQ(ListCell(*m, IDC_CHATMON_LIST, 0, 1), "i2");
}

TEST_F(ReportTest, TwoMonitorsFetchIntoTheirOwnListsAndAReplyAfterCloseReachesNoMonitor) {
  const std::string books = GetModuleDir() + "\\late_" + std::to_string(::GetCurrentProcessId());
  ::CreateDirectoryA(books.c_str(), nullptr);
  Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(books), false));
  QueryInfoManager* q = app()->GetQueryInfoManager();
  q->SetExporter(&exporter);
  CReportMonitorDlg* first = OpenReports();
  CReportMonitorDlg* second = OpenReports();
  // Show-all in both, so that the texts "fetched" and "late", which lack the filter word, could
  // show: a missing row is then not the filter's doing.
  Click(*first, IDC_CHATMON_SHOWALL);
  Click(*second, IDC_CHATMON_SHOWALL);
  FeedReports({LiveReport("Alpha", "", "live", "举报词 live")});
  ASSERT_TRUE(WaitRows(*first, IDC_CHATMON_LIST, 1));
  ASSERT_TRUE(WaitRows(*second, IDC_CHATMON_LIST, 1));
  Click(*first, IDC_CHATMON_HIGHLIGHT);
  CQueryReportLogDlg* query = CReportMonitorDlg::SharedQueryDlg();
  ASSERT_NE(query, nullptr);
  Click(*second, IDC_CHATMON_HIGHLIGHT);
  EXPECT_EQ(CReportMonitorDlg::SharedQueryDlg(), query) << "shared";
  // The one query dialog serves the monitor that asked last, so the first monitor's list must not
  // be emptied by the query that follows.
  EXPECT_EQ(query->GetTarget(), static_cast<CReportLogTarget*>(second));
  Click(*query, IDOK);
  EXPECT_EQ(Rows(*first, IDC_CHATMON_LIST), 1) << "the other monitor's list stays";
  EXPECT_EQ(Rows(*second, IDC_CHATMON_LIST), 0);
  DeliverReportReply(ReportReply({Entry("Beta", "魏国", "i", "p", "fetched", 0)}));
  ASSERT_TRUE(WaitRows(*second, IDC_CHATMON_LIST, 1));
  EXPECT_EQ(ListCell(*second, IDC_CHATMON_LIST, 0, 4), "fetched");
  EXPECT_EQ(Rows(*first, IDC_CHATMON_LIST), 1);
  // A handler copy taken before the close, and the manager's: neither
  // reaches the closed monitor.
  const int rowsBefore = q->GetNextRow(QueryInfoManager::kReportLogSheet);
  // Stands for a reply already on its way: the dispatch thread may hold the handler while the
  // monitor closes. Calling the copy afterwards must not touch the closed monitor.
  CmdHandler late = second->LogReplyHandler();
  ::SendMessage(*second, WM_CLOSE, 0, 0);
  EXPECT_EQ(query->GetTarget(), nullptr);
  const CmdPtr reply = ReportReply({Entry("Beta", "魏国", "i", "p", "late", 0)});
  ASSERT_TRUE(dispatch.RunAndPump(ui, [late, reply] { late(reply); }, 20000));
  DeliverReportReply(reply);
  exporter.Flush();
  q->SetExporter(nullptr);
  // One row more, not two: the copied handler drops the reply, while the manager, whose handler
  // went with the monitor, writes it to the sheet.
  EXPECT_EQ(q->GetNextRow(QueryInfoManager::kReportLogSheet), rowsBefore + 1) << "the late reply went to the sheet";
  EXPECT_EQ(Rows(*first, IDC_CHATMON_LIST), 1);
}

TEST_F(ReportTest, AHotKeySendsTheReportPunishmentWithInformerAndReportTime) {
  KeyCmdManager* keys = app()->GetKeyCmdManager();
  ChatRecord mute;
  mute.punishType = 1;
  mute.duration = 600;
  mute.reason = "举报属实";
  // Asked for before AddKey, since it is the id that the next key added will get.
  const WORD command = KeyCmdManager::GetNextCommandId();
  ASSERT_TRUE(keys->AddKey(0x200 | 'R', mute));
  CReportMonitorDlg* m = OpenReports();
  FeedReports({LiveReport("Beta", "魏国", "坏人", "举报词 坏话")});
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 1));
  SelectListRow(*m, IDC_CHATMON_LIST, 0);
  boxes.Expect("确定要对坏人进行禁言", IDYES);
  // Sends the key's command itself; the key press that leads to it is not part of this test.
  Command(*m, command);
  auto punished = SentOf(128, 31);
  ASSERT_EQ(punished.size(), 1u);
  auto cmd = RecordingClient::As<Cmd::Kestro::t_ReportMsgPunish_FromTool>(punished[0]);
  EXPECT_EQ(std::string(cmd.informer), "热心人");
  EXPECT_EQ(cmd.informTime, kReportTime);
  EXPECT_EQ(Image(*m, IDC_CHATMON_LIST, 0), 1) << "marked";
  // The game outlives the test, so a key left in place would still be there for the next one.
  keys->RemoveKey(0x200 | 'R');
}

// ---- the blog report monitor ----

TEST_F(ReportTest, BlogMonitorOpensWithItsControlsAndANameFromTheMonitorsCounter) {
  // Opened directly before the blog monitor with nothing in between: the two names must carry
  // consecutive numbers.
  auto* chat = new CChatMonitorDlg(kGame, 0, 0, 0);
  chat->SetChosenChannels({1});
  ASSERT_TRUE(chat->ShowDlg(true, nullptr));
  opened.push_back(*chat);
  CReportBlogDlg* m = OpenBlog();
  EXPECT_EQ(m->GetWindowText(), "测试区：日记举报监控");
  EXPECT_EQ(GetText(*m, IDC_RBLOG_MINUTES), "0");
  EXPECT_TRUE(IsChecked(*m, IDC_RBLOG_DIARYVIEW));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(*m, IDC_RBLOG_AVATARLIST)));
  EXPECT_EQ(ComboItems(*m, IDC_RBLOG_BATCH).size(), 5u);
  const std::string a = chat->GetSemaphoreName(), b = m->GetSemaphoreName();
  ASSERT_EQ(b.rfind("Chat", 0), 0u);
  // The number starts behind the four letters of "Chat". A counter for each kind of monitor would
  // not make the second number one higher than the first.
  EXPECT_EQ(std::strtoul(b.c_str() + 4, nullptr, 10), std::strtoul(a.c_str() + 4, nullptr, 10) + 1)
      << "one counter for every monitor";
}

TEST_F(ReportTest, TheZoneFilterHoldsLiveAndLoggedAndLiveAvatarsNeverShow) {
  CReportBlogDlg* m = OpenBlog();
  FeedBlogs({LiveDiary(11, "甲", "广告日记"), LiveDiary(12, "乙", "别的区")});
  // Through the chat connection: a diary and an avatar of a chosen zone.
  Cmd::Kestro::t_ReportBlog_Kestro report;
  report.zone.game = kGame;
  report.zone.zone = 11;
  report.byType = 3;
  CopyTextToField(report.cUserName, sizeof report.cUserName, "丙");
  const std::string post = "帖子内容";
  report.dwSize = static_cast<DWORD>(post.size());
  const std::string picture = Bmp(16, 16);
  CGmNetClient* chat = app()->GetClient(2);
  ASSERT_TRUE(dispatch.RunAndPump(ui, [&] {
    // Goes in as a message of the chat connection, so unlike FeedBlogs it also has the wire form
    // read, with the content behind the fixed part.
    chat->Dispatch(MakeCmd(report, post));
    Cmd::Kestro::t_ReportBlog_Kestro avatar = report;
    // The picture is a valid one from a chosen zone, so nothing but its type keeps it off the
    // lists.
    avatar.byType = 1;
    avatar.dwSize = static_cast<DWORD>(picture.size());
    chat->Dispatch(MakeCmd(avatar, picture));
  }, 20000));
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_DIARYLIST, 2));
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 0, 7), "帖子内容");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 0, 6), "帖子举报");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 1, 7), "广告日记");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 1, 1), "Alpha");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 1, 11), "31");
  EXPECT_EQ(Rows(*m, IDC_RBLOG_AVATARLIST), 0) << "live avatars never show";
  // The log: the same filter.
  Click(*m, IDC_RBLOG_QUERY);
  ASSERT_NE(m->QueryDlg(), nullptr);
  Click(*m->QueryDlg(), IDOK);
  EXPECT_EQ(Rows(*m, IDC_RBLOG_DIARYLIST), 0) << "emptied before any reply";
  // The first element is of a zone that was not chosen. The second has state 2, content deleted,
  // and so brings a GM, a time of handling and image 2.
  const std::string bytes = BlogReplyBytes({Blog(12, 2, 0, "乙", "别的区"), Blog(11, 4, 2, "甲", "评论")});
  DeliverBlogReply(CmdPtr::Copy(bytes.data(), bytes.size()));
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_DIARYLIST, 1));
  ui.PumpFor(200);
  ASSERT_EQ(Rows(*m, IDC_RBLOG_DIARYLIST), 1);
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 0, 8), "gm02");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 0, 9), FormatTime(kReportTime + 3600));
  EXPECT_EQ(Image(*m, IDC_RBLOG_DIARYLIST, 0), 2);
}

// Avatar bytes reach the decoder only as JPEG, PNG, GIF or BMP, told by their
// leading bytes; any other format shows the placeholder, a known one that
// does not decode is skipped.
TEST_F(ReportTest, OnlyKnownPictureFormatsAreDecodedOthersShowThePlaceholder) {
  const struct {
    std::string lead;
    bool known;
  } formats[] = {{"\xFF\xD8\xFF\xE0", true}, {"\x89PNG\r\n\x1A\n", true}, {"GIF87a", true}, {"GIF89a", true},
                 {"BM", true},           {"\xFF\xD8\x00", false},    {"\x89PNG\r\n", false}, {"GIF88a", false},
                 {"MB", false},          {"II*", false},           {std::string("\0\0\1\0", 4), false}, {"", false}};
  for (const auto& f : formats) {
    // Filler follows the leading bytes, but the length passed leaves it out. A signature that is
    // not complete within that length, such as a PNG's first six bytes, must be refused.
    const std::string bytes = f.lead + std::string(30, 'x');
    EXPECT_EQ(CReportBlogDlg::IsKnownPicture(bytes.data(), f.lead.size()), f.known) << f.lead;
  }
  const std::string icon = Ico();
  EXPECT_FALSE(CReportBlogDlg::DecodePicture(icon.data(), icon.size())) << "an icon never reaches the decoder";

  CReportBlogDlg* m = OpenBlog();
  Click(*m, IDC_RBLOG_AVATARVIEW);
  Click(*m, IDC_RBLOG_QUERY);
  ASSERT_NE(m->QueryDlg(), nullptr);
  Click(*m->QueryDlg(), IDOK);
  // Three elements, two rows: the icon is of no known format and gets the placeholder, while the
  // last one starts like a bitmap but does not decode and is left out. The later element stands on
  // top.
  const std::string bytes = BlogReplyBytes({Blog(11, 1, 0, "plain", Bmp(16, 16)), Blog(11, 1, 0, "icon", icon),
                                            Blog(11, 1, 0, "broken", "BM" + std::string(100, 'x'))});
  DeliverBlogReply(CmdPtr::Copy(bytes.data(), bytes.size()));
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_AVATARLIST, 2));
  ui.PumpFor(300);
  ASSERT_EQ(Rows(*m, IDC_RBLOG_AVATARLIST), 2);
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_AVATARLIST, 0, 4), "icon");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_AVATARLIST, 1, 4), "plain");
  // The row's image number picks its picture in the list. (5, 5) lies within the 100 x 100
  // picture, and the placeholder is plain grey there.
  const COLORREF placeholder = PicturePixel(m->Pictures(), Image(*m, IDC_RBLOG_AVATARLIST, 0), 5, 5);
  EXPECT_EQ(placeholder, RGB(192, 192, 192)) << std::hex << placeholder;
  const COLORREF plain = PicturePixel(m->Pictures(), Image(*m, IDC_RBLOG_AVATARLIST, 1), 5, 5);
  EXPECT_NE(plain, RGB(192, 192, 192));
  // Red would mean that the icon had been decoded after all and stood in this row.
  EXPECT_NE(plain, RGB(255, 0, 0));
}

TEST_F(ReportTest, AvatarViewQueriesAvatarsOnlyAndShowsPicturesOfTheAllowedSizes) {
  CReportBlogDlg* m = OpenBlog();
  Click(*m, IDC_RBLOG_AVATARVIEW);
  EXPECT_TRUE(m->IsAvatarView());
  EXPECT_EQ(m->GetWindowText(), "头像举报监控") << "no game name after a switch";
  EXPECT_EQ(GetText(*m, IDC_RBLOG_QUERY), "获取头像举报");
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(*m, IDC_RBLOG_AVATARLIST)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(*m, IDC_RBLOG_DIARYLIST)));
  Click(*m, IDC_RBLOG_QUERY);
  CQueryReportLogDlg* query = m->QueryDlg();
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->GetWindowText(), "查询头像举报日志");
  Click(*query, IDOK);
  EXPECT_TRUE(Has(LastQuery(159), "type eq 1")) << LastQuery(159);
  // 15360 bytes are still shown and 15361 are not; 19 bytes are too few although they begin like a
  // bitmap. "wide" is not square, and "garbage" has an allowed size but no known format. That
  // leaves three rows, in reverse order of the reply.
  const std::string bytes =
      BlogReplyBytes({Blog(11, 1, 0, "exact", Bmp(16, 16, 15360)), Blog(11, 1, 0, "over", Bmp(16, 16, 15361)),
                      Blog(11, 1, 0, "short", Bmp(16, 16).substr(0, 19)), Blog(11, 1, 1, "wide", Bmp(60, 20)),
                      Blog(11, 1, 0, "garbage", std::string(400, 'x'))});
  DeliverBlogReply(CmdPtr::Copy(bytes.data(), bytes.size()));
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_AVATARLIST, 3));
  ui.PumpFor(300);
  ASSERT_EQ(Rows(*m, IDC_RBLOG_AVATARLIST), 3);
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_AVATARLIST, 0, 4), "garbage") << "shown with the placeholder";
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_AVATARLIST, 1, 4), "wide");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_AVATARLIST, 1, 1), "审核通过");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_AVATARLIST, 2, 4), "exact");
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_AVATARLIST, 2, 11), "头像举报");
  // The two refused avatars left no picture behind, and the placeholder counts as one of its own.
  EXPECT_EQ(ImageList_GetImageCount(m->Pictures()), 3);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(m->Pictures(), &cx, &cy);
  EXPECT_EQ(cx, 100);
  EXPECT_EQ(cy, 100);
  // Back to the diary view; again: nothing changes.
  Click(*m, IDC_RBLOG_DIARYVIEW);
  EXPECT_EQ(m->GetWindowText(), "日记举报监控");
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(*m, IDC_RBLOG_DIARYLIST)));
  // The same dialog is used again: the button fits its title to the view the monitor is in now.
  Click(*m, IDC_RBLOG_QUERY);
  EXPECT_EQ(query->GetWindowText(), "查询日记举报日志");
  // A second click on the view already shown must not toggle back to the avatars.
  Click(*m, IDC_RBLOG_DIARYVIEW);
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(*m, IDC_RBLOG_DIARYLIST)));
  EXPECT_FALSE(m->IsAvatarView());
}

TEST_F(ReportTest, AReplyWhoseLastSizeRunsPastItsEndShowsTheEarlierElements) {
  CReportBlogDlg* m = OpenBlog();
  Click(*m, IDC_RBLOG_QUERY);
  Click(*m->QueryDlg(), IDOK);
  BlogElement bad = Blog(11, 2, 0, "bad", "abc");
  std::string bytes = BlogReplyBytes({Blog(11, 2, 0, "good", "好内容"), bad});
  // The claimed size runs past the reply, which ends at a page nobody may read.
  const DWORD claimed = 5000;
  // The size is the last field of the head, directly before the three bytes "abc", hence 3 + 4
  // bytes from the end.
  std::memcpy(&bytes[bytes.size() - 3 - 4], &claimed, 4);
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  // Whole pages for the reply and one more behind them: with pages of 4096 bytes, a reply of 1000
  // gives a span of 4096 and an allocation of 8192.
  const std::size_t page = info.dwPageSize, span = ((bytes.size() / page) + 1) * page;
  BYTE* base = static_cast<BYTE*>(::VirtualAlloc(nullptr, span + page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(base, nullptr);
  DWORD old = 0;
  ASSERT_TRUE(::VirtualProtect(base + span, page, PAGE_NOACCESS, &old));
  // The reply is pushed up against the protected page, so reading a single byte past its end
  // faults instead of passing unnoticed.
  BYTE* at = base + span - bytes.size();
  std::memcpy(at, bytes.data(), bytes.size());
  // Releasing needs the start of the allocation, not the address the reply lies at, so the deleter
  // holds `base` and ignores its argument.
  std::shared_ptr<BYTE> shared(at, [base](BYTE*) { ::VirtualFree(base, 0, MEM_RELEASE); });
  // Shared, not copied: a copy would lie in ordinary memory, with no protected page behind it.
  DeliverBlogReply(CmdPtr::Share(shared, bytes.size()));
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_DIARYLIST, 1));
  ui.PumpFor(200);
  EXPECT_EQ(Rows(*m, IDC_RBLOG_DIARYLIST), 1);
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 0, 2), "good");
}

TEST_F(ReportTest, ThePassAfterTheLimitEmptiesTheListAndItsPictures) {
  CReportBlogDlg* m = OpenBlog();
  ASSERT_EQ(m->GetMonitorLimit(), 5000);
  SelectCombo(*m, IDC_RBLOG_BATCH, 4);
  std::vector<BlogRecord> many;
  for (int i = 0; i < 5000; ++i) many.push_back(LiveDiary(11, "r" + std::to_string(i), "c"));
  FeedBlogs(many);
  // Exactly at the limit the rows stay. It is the next report that finds the list full and empties
  // it, and that report is then the single row.
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_DIARYLIST, 5000, 60000));
  SelectCombo(*m, IDC_RBLOG_BATCH, 0);
  FeedBlogs({LiveDiary(11, "the 5001st", "c")});
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_DIARYLIST, 1));
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 0, 2), "the 5001st");
  // The avatar list with its pictures, at a smaller limit.
  m->SetMonitorLimit(3);
  Click(*m, IDC_RBLOG_AVATARVIEW);
  Click(*m, IDC_RBLOG_QUERY);
  Click(*m->QueryDlg(), IDOK);
  std::vector<BlogElement> avatars;
  // With the limit at 3, a0 to a2 fill the list, and a3 empties it and stands alone.
  for (int i = 0; i < 4; ++i) avatars.push_back(Blog(11, 1, 0, "a" + std::to_string(i), Bmp(8, 8)));
  const std::string bytes = BlogReplyBytes(avatars);
  DeliverBlogReply(CmdPtr::Copy(bytes.data(), bytes.size()));
  // A count of one would already be true after a0, so the wait is for a3 on top and an empty
  // queue.
  ASSERT_TRUE(ui.PumpUntil([&] { return m->QueuedCount() == 0 && ListCell(*m, IDC_RBLOG_AVATARLIST, 0, 4) == "a3"; },
                           10000));
  EXPECT_EQ(Rows(*m, IDC_RBLOG_AVATARLIST), 1);
  // The pictures went with their rows; otherwise four would be left.
  EXPECT_EQ(ImageList_GetImageCount(m->Pictures()), 1);
}

TEST_F(ReportTest, BatchTwentyWithTwentyFiveReportsRedrawsAtTheTwentyFirstAndAtTheEnd) {
  CReportBlogDlg* m = OpenBlog();
  HWND list = ::GetDlgItem(*m, IDC_RBLOG_DIARYLIST);
  RedrawLog::Calls().clear();
  RedrawLog::Previous() =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RedrawLog::Proc)));
  // Paused first, so that the 25 reports pile up and are taken together once scrolling resumes.
  // Otherwise some could be shown before the batch size is chosen.
  Click(*m, IDC_RBLOG_PAUSE);
  EXPECT_EQ(GetText(*m, IDC_RBLOG_PAUSE), "恢复滚动");
  std::vector<BlogRecord> pass;
  for (int i = 0; i < 25; ++i) pass.push_back(LiveDiary(11, "r" + std::to_string(i), "c"));
  FeedBlogs(pass);
  SelectCombo(*m, IDC_RBLOG_BATCH, 1);
  EXPECT_EQ(m->GetBatchSize(), 20);
  ui.PumpFor(200);
  EXPECT_EQ(Rows(*m, IDC_RBLOG_DIARYLIST), 0) << "paused";
  Click(*m, IDC_RBLOG_PAUSE);
  EXPECT_EQ(GetText(*m, IDC_RBLOG_PAUSE), "暂停滚动");
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_DIARYLIST, 25));
  // The last row is counted before drawing is switched on again. The last switch to off happens at
  // 24 rows, so a count of 25 marks the final switch to on.
  ASSERT_TRUE(ui.PumpUntil([&] { return !RedrawLog::Calls().empty() && RedrawLog::Calls().back().second == 25; },
                           5000));
  ::SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RedrawLog::Previous()));
  // Drawing is switched off before each of the first 20 rows, at counts 0 to 19. The 21st report
  // finds a full batch and is added with drawing on. The last four are added with it off again, at
  // counts 21 to 24, and the end of the pass switches it on at 25.
  const std::vector<std::tuple<bool, int, int>> expected = {
      {false, 0, 20}, {true, 20, 1}, {false, 21, 4}, {true, 25, 1}};
  EXPECT_EQ(RedrawLog::Runs(), expected);
  EXPECT_EQ(ListCell(*m, IDC_RBLOG_DIARYLIST, 0, 2), "r24");
}

TEST_F(ReportTest, HandlingsRefuseAskCheckTheMinutesAndSendTheRightPlayer) {
  CReportBlogDlg* m = OpenBlog();
  Click(*m, IDC_RBLOG_QUERY);
  Click(*m->QueryDlg(), IDOK);
  // Rows top to bottom: punished, shielded, deleted, approved, untreated.
  const std::string bytes = BlogReplyBytes({Blog(11, 3, 0, "untreated", "x", 1), Blog(11, 2, 1, "approved", "x", 2),
                                            Blog(11, 2, 2, "deleted", "x", 3), Blog(11, 2, 3, "shielded", "x", 4),
                                            Blog(11, 2, 4, "punished", "x", 5)});
  DeliverBlogReply(CmdPtr::Copy(bytes.data(), bytes.size()));
  ASSERT_TRUE(WaitRows(*m, IDC_RBLOG_DIARYLIST, 5));
  // Asked anew at each use, so the count follows the commands as they are sent.
  auto sent38 = [&] { return SentOf(128, 38); };
  // No row.
  boxes.Expect(" 未选中任何行!", IDOK, "提示");
  Click(*m, IDC_RBLOG_APPROVE);
  // Refusals: silent, except approving deleted content.
  SelectListRow(*m, IDC_RBLOG_DIARYLIST, 3);  // approved
  Click(*m, IDC_RBLOG_APPROVE);
  SelectListRow(*m, IDC_RBLOG_DIARYLIST, 2);  // deleted
  Click(*m, IDC_RBLOG_DELETE);
  boxes.Expect(" 已删除内容，无法再进行审核通过处理!", IDOK, "提示");
  Click(*m, IDC_RBLOG_APPROVE);
  SelectListRow(*m, IDC_RBLOG_DIARYLIST, 1);  // shielded
  Click(*m, IDC_RBLOG_SHIELD);
  SelectListRow(*m, IDC_RBLOG_DIARYLIST, 0);  // punished
  Click(*m, IDC_RBLOG_PUNISHREPORTER);
  // None of the five refused handlings may have sent a command.
  EXPECT_TRUE(sent38().empty());
  // Bad minutes.
  SelectListRow(*m, IDC_RBLOG_DIARYLIST, 4);  // untreated
  // The text must give more than zero minutes, and its seconds must fit 32 bits: 71582789 * 60 =
  // 4294967340 is above the largest value, 4294967295.
  for (const char* bad : {"0", "-5", "", "abc", "71582789"}) {
    SetText(*m, IDC_RBLOG_MINUTES, bad);
    boxes.Expect("处罚时间不正确", IDOK, "提示");
    Click(*m, IDC_RBLOG_SHIELD);
  }
  EXPECT_TRUE(sent38().empty());
  // 10abc: 600 seconds, the confirmation repeats the text; shielding names the reporter.
  SetText(*m, IDC_RBLOG_MINUTES, "10abc");
  boxes.Expect("您确认要屏蔽被举报者空间10abc分吗？", IDNO, "提示");
  Click(*m, IDC_RBLOG_SHIELD);
  EXPECT_TRUE(sent38().empty());
  boxes.Expect("您确认要屏蔽被举报者空间10abc分吗？", IDYES, "提示");
  Click(*m, IDC_RBLOG_SHIELD);
  ASSERT_EQ(sent38().size(), 1u);
  // The size is checked before the bytes are read as the punishment command.
  ASSERT_EQ(sent38()[0].size(), 127u);
  auto shield = RecordingClient::As<Cmd::Kestro::t_ReportBlog_Punish_Kestro>(sent38()[0]);
  EXPECT_EQ(shield.byPunishType, 3);
  EXPECT_EQ(shield.dwTime, 600u);
  EXPECT_EQ(shield.dwPlayerID, 1001u);
  EXPECT_EQ(std::string(shield.cPlayerName), "untreated");
  EXPECT_EQ(std::string(shield.cPlayerCountry), "魏国");
  EXPECT_EQ(std::string(shield.cGMName), "gm01");
  EXPECT_EQ(shield.dwReportTime, kReportTime);
  EXPECT_EQ(shield.dwForumID, 1u);
  EXPECT_EQ(shield.byType, 3);
  EXPECT_EQ(shield.zone.zone, 11);
  // The row is marked with the punishment type just sent, which is also its new state for later
  // handlings.
  EXPECT_EQ(Image(*m, IDC_RBLOG_DIARYLIST, 4), 3);
  // Punishing the reporter names the reported player.
  SetText(*m, IDC_RBLOG_MINUTES, "71582788");
  boxes.Expect("您确认要处罚举报者71582788分吗？", IDYES, "提示");
  Click(*m, IDC_RBLOG_PUNISHREPORTER);
  ASSERT_EQ(sent38().size(), 2u);
  auto punish = RecordingClient::As<Cmd::Kestro::t_ReportBlog_Punish_Kestro>(sent38()[1]);
  EXPECT_EQ(punish.byPunishType, 4);
  // The largest number of minutes accepted: 4294967280 seconds, 15 below the 32-bit limit.
  EXPECT_EQ(punish.dwTime, 71582788u * 60u);
  EXPECT_EQ(punish.dwPlayerID, 2002u);
  EXPECT_EQ(std::string(punish.cPlayerName), "被举报人");
  // Delete asks; approve does not. Several rows: the top-most is handled.
  SelectListRow(*m, IDC_RBLOG_DIARYLIST, 3);
  ListView_SetItemState(::GetDlgItem(*m, IDC_RBLOG_DIARYLIST), 4, LVIS_SELECTED, LVIS_SELECTED);
  boxes.Expect("您确认要删除该内容吗？", IDYES, "提示");
  Click(*m, IDC_RBLOG_DELETE);
  ASSERT_EQ(sent38().size(), 3u);
  auto removed = RecordingClient::As<Cmd::Kestro::t_ReportBlog_Punish_Kestro>(sent38()[2]);
  EXPECT_EQ(removed.byPunishType, 2);
  // Content 2 is the approved row 3, the upper one of the two selected; the row below it was not
  // handled.
  EXPECT_EQ(removed.dwForumID, 2u);
  EXPECT_EQ(Image(*m, IDC_RBLOG_DIARYLIST, 3), 2);
  SelectListRow(*m, IDC_RBLOG_DIARYLIST, 4);
  // The connection now refuses to send. The row keeps image 4 from the punishment before, which
  // shows that a handling is marked only after its command has gone out.
  games.Game(kGame).sender.fail = true;
  boxes.Expect("您确认要删除该内容吗？", IDYES, "提示");
  Click(*m, IDC_RBLOG_DELETE);
  games.Game(kGame).sender.fail = false;
  EXPECT_EQ(Image(*m, IDC_RBLOG_DIARYLIST, 4), 4) << "not sent: not marked";
  // The mark message takes its first parameter whole.
  ::SendMessage(*m, CReportBlogDlg::WM_MARK_ROWS, 1, 0);
  EXPECT_EQ(Image(*m, IDC_RBLOG_DIARYLIST, 4), 1);
  Click(*m, IDC_RBLOG_APPROVE);
  // Still the three commands from before: the failed delete left none, and approving a row marked
  // as approved is refused without a box.
  EXPECT_EQ(sent38().size(), 3u) << "approved already";
}

TEST_F(ReportTest, ClosingWhilePausedEndsTheWorkerAndASecondCloseDoesNothing) {
  auto* m = new CReportBlogDlg(kGame, 0);
  m->m_deleteState = 0;  // kept by the test, to close twice
  m->SetZones({{11, {"Alpha"}}});
  ASSERT_TRUE(m->ShowDlg(true, nullptr));
  Click(*m, IDC_RBLOG_QUERY);
  Click(*m, IDC_RBLOG_PAUSE);
  // Fed while paused, so the worker still has records waiting when the monitor closes.
  FeedBlogs({LiveDiary(11, "a", "b"), LiveDiary(11, "c", "d")});
  ASSERT_TRUE(m->IsWorkerRunning());
  const DWORD start = ::GetTickCount();
  m->CloseMonitor();
  // Unsigned ticks, so the difference holds even when the counter wraps. The bound catches a close
  // that has to wait for a worker stuck in its pause.
  EXPECT_LT(::GetTickCount() - start, 3000u) << "the worker ended at once";
  EXPECT_FALSE(m->IsWorkerRunning());
  EXPECT_EQ(m->m_hWnd, nullptr);
  EXPECT_EQ(m->QueryDlg(), nullptr);
  // The window and the worker are gone by now; the second call must find nothing left to do.
  m->CloseMonitor();
  delete m;
  // The observer is gone: reports reach nobody.
  FeedBlogs({LiveDiary(11, "e", "f")});
}

// ---- rights and menus ----

TEST_F(ReportTest, EachRightOfTheReportMonitorHidesItsButtonAndGreysItsMenuItem) {
  // Batch size is the one control here without a menu item, so for it only the button is checked.
  const std::vector<RightRow> rows = {
      {"pausescroll", IDC_CHATMON_PAUSE, true},   {"regionsetting", IDC_CHATMON_ZONES, true},
      {"punish", IDC_CHATMON_PUNISH, true},       {"clearall", IDC_CHATMON_CLEAR, true},
      {"onlysense", IDC_CHATMON_SHOWALL, true},   {"scrollcount", IDC_CHATMON_REFRESH, false},
      {"chatsetting", IDC_CHATMON_SETTINGS, true}};
  ExpectEachRightHidesItsControl(rows, [this] { return OpenReports(); }, IDC_CHATMON_LIST,
                                 [](const std::vector<MenuItemState>& items) {
                                   // What the report monitor never offers, whatever the rights.
                                   EXPECT_TRUE(FindMenuItem(items, IDC_CHATMON_TALK).grayed);
                                   EXPECT_TRUE(FindMenuItem(items, IDC_CHATMON_GUIDE).grayed);
                                   // The report monitor uses the control and menu id of
                                   // highlighting for fetching the unhandled reports, so the
                                   // item's text has to be its own.
                                   EXPECT_EQ(FindMenuItem(items, IDC_CHATMON_HIGHLIGHT).text, "获取未处理举报");
                                 });
}

TEST_F(ReportTest, EachRightOfTheBlogMonitorHidesItsControlAndGreysItsMenuItem) {
  // Several of these controls have no menu item. Minutes and batch size are input fields whose
  // right hides the field itself, while the buttons that use them keep rights of their own.
  const std::vector<RightRow> rows = {
      {"clearall", IDC_RBLOG_CLEAR, true},         {"getblog", IDC_RBLOG_QUERY, false},
      {"regionsetting", IDC_RBLOG_ZONES, false},   {"pausescroll", IDC_RBLOG_PAUSE, false},
      {"scrollcount", IDC_RBLOG_BATCH, false},     {"shieldblog", IDC_RBLOG_SHIELD, true},
      {"deleteblog", IDC_RBLOG_DELETE, true},      {"shieldbloguser", IDC_RBLOG_PUNISHREPORTER, true},
      {"shieldtime", IDC_RBLOG_MINUTES, false},    {"confirmblog", IDC_RBLOG_APPROVE, true},
      {"getavatar", IDC_RBLOG_AVATARVIEW, false}};
  ExpectEachRightHidesItsControl(rows, [this] { return OpenBlog(); }, IDC_RBLOG_DIARYLIST,
                                 [](const std::vector<MenuItemState>&) {});
}

TEST_F(ReportTest, TheReportMonitorOpensNoTalkOrGuideForItsRows) {
  std::vector<std::string> opened_for;
  // The hooks below refer to a local list, so the former ones have to be put back before the test
  // ends.
  MonitorParts saved = GetMonitorParts();
  GetMonitorParts().talk = [&](int, const std::string& player) { opened_for.push_back("talk " + player); };
  GetMonitorParts().guide = [&](int, const std::string& player) { opened_for.push_back("guide " + player); };
  CReportMonitorDlg* m = OpenReports();
  FeedReports({LiveReport("Alpha", "", "刷屏者", "举报词 一")});
  ASSERT_TRUE(WaitRows(*m, IDC_CHATMON_LIST, 1));
  SelectListRow(*m, IDC_CHATMON_LIST, 0);
  // Sent directly, past the greyed menu items: the monitor must refuse the commands themselves and
  // not rely on the menu alone.
  Command(*m, IDC_CHATMON_TALK);
  Command(*m, IDC_CHATMON_GUIDE);
  EXPECT_TRUE(opened_for.empty()) << opened_for.front();
  GetMonitorParts() = saved;
}

TEST_F(ReportTest, ABlogLogQueryShowingItsErrorWhenItsMonitorClosesIsFreedOnceAfterTheBox) {
  LifetimeCanary& canary = LifetimeCanary::Get();
  // The canary is shared by the process, so counts left by another test are cleared first.
  canary.Reset();
  auto* m = new CanariedBlogMonitor(kGame, 0);
  m->SetZones({{11, {"Alpha"}}});
  ASSERT_TRUE(m->ShowDlg(true, nullptr));
  // Handles are copied while the objects exist: after the close, neither dialog may be asked for
  // its window any more.
  HWND monitor = *m;
  opened.push_back(monitor);
  m->MakeQueryDlg();
  Click(monitor, IDC_RBLOG_QUERY);
  HWND query = *m->QueryDlg();
  ASSERT_TRUE(::IsWindowVisible(query));
  // Two long names make a condition that does not fit: the error box.
  SetText(query, IDC_QREPORT_INFORMER, std::string(200, 'a'));
  SetText(query, IDC_QREPORT_PLAYER, std::string(200, 'b'));
  // The box runs inside the query dialog's own OK handler. When the monitor closes now, both
  // windows go at once, but the query object is still in use by that handler; freeing it here
  // would let the handler return into freed memory.
  boxes.ExpectWhileShown("查询条件太长", IDOK, [&](HWND owner) {
    EXPECT_EQ(owner, query);
    ::SendMessage(monitor, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(monitor));
    EXPECT_FALSE(::IsWindow(query)) << "the query goes with its monitor";
    EXPECT_EQ(canary.Destroyed(), 0) << "freed while its box shows";
  });
  // Returns once the box has been answered and the handler has ended, so the object must be gone
  // by the check below.
  Click(query, IDOK);
  boxes.VerifyAndClear();
  EXPECT_TRUE(FreedOnceIntact(canary)) << "freed once the box returned";
  canary.Reset();
}

}  // namespace
