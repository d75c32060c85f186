// The server state dialog and its view under wine64 + Xvfb over the dialog
// tests' games (noticegame.h): the subscription commands go to the games'
// recording command connections, server records into the games' server
// tables; the view is laid out in a window of a known width and painted into
// a bitmap whose pixels are checked. The pictures lie in res beside the
// test program, which is the current folder.
#include "noticegame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KestroCommand.h"
#include "Utility.h"
#include "dialogharness.h"
#include "lifetimecanary.h"
#include "modlessdlg.h"
#include "serverstatedlg.h"

using namespace kestro::testing;

namespace {

// The dialog tests switch between these two games, so commands and records of one can be told
// apart from those of the other.
const int kGame = 5;   // "测试区"
const int kOther = 7;  // "无国家"
const BYTE kKestro = Cmd::Kestro::CMD_KESTRO;

// A state of 0 is shown as normal and 1 as abnormal. The tooltip tests rely on the fixed port and
// address and on the default type 21, which reads as "场景服务器".
Cmd::Info::t_serverInfo Server(int zone, WORD id, BYTE state, WORD type = 21, const std::string& name = "场景一") {
  Cmd::Info::t_serverInfo s;
  s.zone.id = static_cast<DWORD>(zone);
  s.id = id;
  s.state = state;
  s.type = type;
  s.port = 7001;
  CopyTextToField(s.name, sizeof s.name, name);
  CopyTextToField(s.ip, sizeof s.ip, "10.0.0.7");
  return s;
}

// The description is made from the name, so "二区" gets "二区的描述", which the zone tooltips are
// compared with. An inUse of 0 makes a zone that the view leaves out even when the table holds
// servers for it.
Cmd::KestroEx::stZoneObject ZoneWithDesc(int number, const std::string& name, int inUse = 1) {
  Cmd::KestroEx::stZoneObject z = Zone(number, name, 0, inUse);
  CopyTextToField(z.desc, sizeof z.desc, name + "的描述");
  return z;
}

// A view in a window of its own whose client area is `width` by `height`.
class ViewHost {
 public:
  ViewHost(int width, int height) {
    // A later host registers the same class name again. That call fails, its result is not looked
    // at, and the window is created from the class the first host left registered.
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "KestroServerStateHost";
    ::RegisterClassA(&wc);
    // A popup without border or caption has a client area as large as the window itself, so the
    // width and height passed in are the ones the layout tests count on. The window is created
    // without WS_VISIBLE and stays off the screen.
    m_parent = ::CreateWindowA("KestroServerStateHost", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                               wc.hInstance, nullptr);
    view.reset(new CServerStateView);
    view->Create(m_parent, RECT{0, 0, width, height}, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
  }
  // Destroying the parent destroys the view's window too. The view object is a member and goes
  // after this body, so it is still there for the last messages its window receives.
  ~ViewHost() {
    ::DestroyWindow(m_parent);
  }
  std::unique_ptr<CServerStateView> view;

 private:
  HWND m_parent;
};

// The view's client area painted into a 32-bit bitmap.
class Painted {
 public:
  // Calls DoPaint directly on a memory context instead of waiting for WM_PAINT, so the result does
  // not depend on the window being visible. The pixels are copied out, and the bitmap need not
  // outlive the constructor.
  Painted(CServerStateView& view, int width, int height) : m_width(width), m_height(height) {
    HDC screen = ::GetDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down: row 0 is the top row, and the pixel at (x, y)
    // lies at y * width + x. At 32 bits a pixel the rows have no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(mem, dib);
    // GDI may batch its calls, so the flush after this must come before the bits are read. The
    // copy in turn must come before DeleteObject, which frees the memory that bits points to.
    view.DoPaint(mem, RECT{0, 0, width, height});
    ::GdiFlush();
    m_pixels.assign(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + width * height);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(dib);
    ::ReleaseDC(nullptr, screen);
  }
  // The bitmap holds red in bits 16 to 23, a COLORREF holds it in bits 0 to 7, so the channels are
  // swapped: 0x00FF0000 becomes RGB(255, 0, 0), which is 0x000000FF. The coordinates are not
  // checked and must lie inside the bitmap.
  COLORREF At(int x, int y) const {
    const DWORD p = m_pixels[static_cast<std::size_t>(y * m_width + x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // Whether a pixel of the area is strongly of the colour's main channel
  // (text strokes: red or green well above the other two).
  bool HasText(const RECT& area, COLORREF colour) const {
    // The area is cut off at the bitmap's right and bottom edges, but not at the left and top, so
    // its left and top must not be negative.
    for (int y = area.top; y < area.bottom && y < m_height; ++y)
      for (int x = area.left; x < area.right && x < m_width; ++x) {
        const COLORREF c = At(x, y);
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        // The thresholds let blended edge pixels of a stroke count while grey and white do not.
        // Pure red (255, 0, 0) passes with gaps of 255; white fails because its gaps are 0. A
        // colour other than the view's three constants finds nothing.
        if (colour == CServerStateView::kAbnormalColor && r > 180 && r - g > 110 && r - b > 110) return true;
        if (colour == CServerStateView::kNormalColor && g > 180 && g - r > 110 && g - b > 90) return true;
        if (colour == CServerStateView::kZoneColor && b > 180 && b - r > 110 && b - g > 110) return true;
      }
    return false;
  }

 private:
  int m_width, m_height;
  std::vector<DWORD> m_pixels;
};

// Compares channel by channel, so one channel too far off is enough to fail. With a tolerance of
// 50, red values of 200 and 150 are near and 200 and 149 are not.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A pixel of a picture file as it decodes.
COLORREF PicturePixel(const char* path, int x, int y) {
  // The path is relative to the current folder. If both pictures failed to load, their results
  // would be equal, and the caller's check that the two differ would stop the test.
  CImage image;
  if (FAILED(image.Load(path))) return CLR_INVALID;
  HDC mem = ::CreateCompatibleDC(nullptr);
  // The image keeps ownership of the bitmap, so the bitmap has to be taken out of the context
  // again before the image is destroyed on return.
  HGDIOBJ old = ::SelectObject(mem, static_cast<HBITMAP>(image));
  const COLORREF c = ::GetPixel(mem, x, y);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return c;
}

// The games come from NoticeGames::Get() rather than being built for each test, so tables,
// callbacks and recorded commands would carry over from one test to the next. SetUp resets them,
// and TearDown ensures that no dialog is left open.
class ServerStateTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ::SetCurrentDirectoryA(GetModuleDir().c_str());  // .\res\*.JPG
    // The recorded commands are cleared last, so nothing sent during the login is counted as a
    // subscription. The callback is removed so that a table does not call into a dialog of an
    // earlier test.
    for (int game : {kGame, kOther}) {
      games.Login(game, "gm01", "serverstate");
      Table(game).Clear();
      Table(game).SetOnUpdate(nullptr);
      Sender(game).sent.clear();
    }
    // The two games share no zone number or zone name, so the names in the view tell which game it
    // is showing. Zone 3 is there to be left out.
    games.SetZones(kGame, {ZoneWithDesc(1, "一区"), ZoneWithDesc(2, "二区"), ZoneWithDesc(3, "停用区", 0)});
    games.SetZones(kOther, {ZoneWithDesc(9, "九区")});
  }
  void TearDown() override {
    // Several tests leave their dialog open and rely on this to end it. It happens before the base
    // class's TearDown, while the games and the message pump are still in use by the dialog.
    SendCloseAllToModelessWindows();
    ui.PumpPending();
    EXPECT_EQ(nullptr, CServerStateDlg::Instance());
    DialogTest::TearDown();
  }
  RecordingClient& Sender(int game) { return games.Game(game).sender; }
  ServerTable& Table(int game) { return games.Game(game).app->GetServerManager()->GetServerTable(); }
  // A record as the dispatch thread hands it to the table (its callback runs).
  void Arrive(int game, const Cmd::Info::t_serverInfo& record) {
    Table(game).OnCommand(CmdPtr::Copy(&record, sizeof record));
  }
  ElementObject* Zones(int game) { return games.Game(game).app->GetConfigManager()->GetElementObject(); }
  // The subscription commands sent to a game: 26 or 27, each 10 bytes with a zone of 0.
  std::vector<int> Subscriptions(int game) {
    // The list runs from SetUp on and is not emptied by reading it. Showing, hiding and showing
    // again therefore reads as 26, 27, 26, and a test can check the whole order at any point.
    std::vector<int> paras;
    for (const std::string& s : Sender(game).sent) {
      if (static_cast<BYTE>(s[0]) != kKestro) continue;
      const int para = static_cast<BYTE>(s[1]);
      if (para != Cmd::Kestro::PARA_GET_SERVER_LIST_GM && para != Cmd::Kestro::PARA_CANCEL_SERVER_LIST_GM) continue;
      EXPECT_EQ(10u, s.size());
      // It starts at 1 so that a zone of 0 has to come from the command's own bytes 6 to 9. They
      // are copied because a DWORD at that offset may be unaligned.
      DWORD zone = 1;
      std::memcpy(&zone, s.data() + 6, 4);
      EXPECT_EQ(0u, zone);
      paras.push_back(para);
    }
    return paras;
  }
  // Writes the items in layout order, each followed by a space: zone "一区" with servers 3 and 8
  // gives "一区 3# 8# ". A record with id 0 is not a server here and is written by its zone's name.
  static std::string Names(const std::vector<CServerStateView::CItemRect>& items) {
    std::string names;
    for (const auto& item : items)
      names += item.IsServer() ? std::to_string(item.server.id) + "# " : TextFromField(item.zone.name, 32) + " ";
    return names;
  }
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  NoticeGames& games = NoticeGames::Get();
};

// ---- layout ----

TEST_F(ServerStateTest, ZonesInUseWithTheirServersAndAnEmptyViewKeepsItsScrollRange) {
  ViewHost host(320, 30);  // shorter than the content: a vertical scroll range
  CServerStateView& view = *host.view;
  view.SetSources(Zones(kGame), &Table(kGame));
  // Server 8 is stored before server 3, so the expected "3# 8#" shows that the view lists a zone's
  // servers by id and not by arrival.
  Table(kGame).Store(Server(1, 8, 0));
  Table(kGame).Store(Server(1, 3, 1));
  Table(kGame).Store(Server(3, 5, 0));  // a zone not in use
  view.Refresh();
  EXPECT_EQ("一区 3# 8# 二区 ", Names(view.Items())) << "a zone without servers shows its name alone";
  int low = 0, high = 0;
  ::GetScrollRange(view, SB_VERT, &low, &high);
  // Both ends of a scroll range are included, so the range ends one below the content's height: 75
  // pixels would be 0 to 74.
  EXPECT_EQ(view.ContentSize().cy - 1, high);
  EXPECT_EQ(std::string("区名：二区\n描述：二区的描述\n区号：2"), view.GetTipText(Centre(view.Items()[3].rect)));

  // The table still holds servers 3 and 8 of zone 1, but with that zone gone from the list they
  // are not shown. The view goes by the zones, not by the records.
  games.SetZones(kGame, {ZoneWithDesc(3, "停用区", 0)});
  view.Refresh();
  EXPECT_TRUE(view.Items().empty());
  int low2 = 0, high2 = 0;
  ::GetScrollRange(view, SB_VERT, &low2, &high2);
  EXPECT_EQ(high, high2) << "the scroll range is left as it was";
  EXPECT_EQ("", view.GetTipText(POINT{5, 5}));
}

// Two cells of 150 pixels fit into 320, with 20 to spare. The 20 cells, a zone and a server for
// each of ten zones, fall into 12 for zones 1 to 6 and 8 for zones 7 to 10. The content is thus
// 300 wide and 12 * 15 = 180 high.
TEST_F(ServerStateTest, TenOneServerZonesIn320PixelsGiveTwoColumnsNeverSplittingAZone) {
  std::vector<Cmd::KestroEx::stZoneObject> zones;
  for (int z = 1; z <= 10; ++z) {
    zones.push_back(ZoneWithDesc(z, "区" + std::to_string(z)));
    Table(kGame).Store(Server(z, static_cast<WORD>(100 + z), 0));
  }
  games.SetZones(kGame, zones);
  ViewHost host(320, 400);
  CServerStateView& view = *host.view;
  view.SetSources(Zones(kGame), &Table(kGame));
  view.Refresh();
  const auto items = view.Items();
  ASSERT_EQ(20u, items.size());
  std::set<LONG> columns;
  for (std::size_t i = 0; i < items.size(); ++i) {
    columns.insert(items[i].rect.left);
    EXPECT_EQ(150, items[i].rect.right - items[i].rect.left);
    EXPECT_EQ(15, items[i].rect.bottom - items[i].rect.top);
    // With one server to a zone, the item before a server is its zone. The list starts with a
    // zone, so i - 1 is valid here.
    if (items[i].IsServer()) {
      EXPECT_EQ(items[i - 1].rect.left, items[i].rect.left) << "server " << i << " stays with its zone";
      EXPECT_EQ(items[i - 1].rect.bottom, items[i].rect.top);
    }
  }
  EXPECT_EQ((std::set<LONG>{0, 150}), columns);
  EXPECT_EQ(0, items[12].rect.top) << "the second column starts with zone 7";
  EXPECT_EQ(300, view.ContentSize().cx);
  EXPECT_EQ(12 * 15, view.ContentSize().cy);
}

// ---- drawing and tooltips ----

TEST_F(ServerStateTest, AnAbnormalServerHasTheAbnormalPictureARedIdAndItsDetailsInTheTooltip) {
  Table(kGame).Store(Server(1, 7, 1, 21, "场景七"));
  Table(kGame).Store(Server(2, 8, 0));
  ViewHost host(320, 100);
  CServerStateView& view = *host.view;
  bool normal = false, abnormal = false;
  // The pixel comparisons below mean something just when both pictures were loaded, so a missing
  // one ends the test here.
  ASSERT_TRUE(view.HasPictures(&normal, &abnormal)) << "res\\Server.JPG and res\\ServerBad.JPG beside the test";
  view.SetSources(Zones(kGame), &Table(kGame));
  view.Refresh();
  const auto items = view.Items();
  ASSERT_EQ("一区 7# 二区 8# ", Names(items));
  const Painted painted(view, 320, 100);
  const RECT bad = items[1].rect, good = items[3].rect;
  // Where the pictures differ most: their lamps near the right end.
  const COLORREF badPicture = PicturePixel("res\\ServerBad.JPG", 134, 7);
  // The cell is 150 by 15, so (134, 7) is near its right end in the middle row, clear of the id
  // text at the left. The comparison with the painted view allows 50 a channel, as the drawn
  // picture need not match the file exactly.
  const COLORREF goodPicture = PicturePixel("res\\Server.JPG", 134, 7);
  ASSERT_FALSE(Near(badPicture, goodPicture, 60)) << "the two pictures differ";
  EXPECT_TRUE(Near(painted.At(bad.left + 134, bad.top + 7), badPicture, 50));
  EXPECT_TRUE(Near(painted.At(good.left + 134, good.top + 7), goodPicture, 50));
  // The cell's pixels run from 0 to 149 and 0 to 14, while the picture ends at 148 and 13. The
  // last corner therefore still has the window's background.
  EXPECT_EQ(::GetSysColor(COLOR_WINDOW), painted.At(bad.left + 149, bad.top + 14)) << "a pixel less each way";
  // Just the first 30 pixels are searched, which keeps the coloured lamps near x = 134 from being
  // taken for text.
  const RECT badText{bad.left, bad.top, bad.left + 30, bad.bottom};
  const RECT goodText{good.left, good.top, good.left + 30, good.bottom};
  EXPECT_TRUE(painted.HasText(badText, CServerStateView::kAbnormalColor));
  EXPECT_FALSE(painted.HasText(badText, CServerStateView::kNormalColor));
  EXPECT_TRUE(painted.HasText(goodText, CServerStateView::kNormalColor));
  EXPECT_FALSE(painted.HasText(goodText, CServerStateView::kAbnormalColor));
  EXPECT_TRUE(painted.HasText(items[0].rect, CServerStateView::kZoneColor));
  EXPECT_EQ(std::string("服务器名：场景七\nID：7\n类型：场景服务器\nIP：10.0.0.7\n端口：7001"),
            view.GetTipText(Centre(bad)));
}

TEST_F(ServerStateTest, TooltipTypeNamesIdZeroAndA32ByteNameWithoutTerminator) {
  struct Case {
    WORD type;
    const char* name;
  };
  // Type 0 has a name of its own, different from the one for unknown types. 5 is a gap between
  // known numbers, and 35 is one past 34, the highest type tested that has a name.
  const Case cases[] = {{0, "未知服务器类型"}, {1, "服务器管理器"}, {5, "未知类型"},
                        {22, "网关服务器"},    {34, "OrvaneQuillet会话服务器"}, {35, "未知类型"}};
  for (const Case& c : cases) EXPECT_STREQ(c.name, CServerStateView::TypeName(c.type)) << c.type;

  Cmd::Info::t_serverInfo longName = Server(1, 4, 0, 5);
  std::memset(longName.name, 'x', sizeof longName.name);  // no terminator; the state follows
  longName.state = 0;
  Table(kGame).Store(longName);
  Table(kGame).Store(Server(2, 0, 1));  // id 0: a zone item
  ViewHost host(320, 100);
  CServerStateView& view = *host.view;
  view.SetSources(Zones(kGame), &Table(kGame));
  view.Refresh();
  const auto items = view.Items();
  // The items are zone 1, server 4, zone 2 and the id 0 record, which is laid out in a server's
  // place but answers as zone 2 in tooltip and colour.
  ASSERT_EQ(4u, items.size());
  EXPECT_EQ("服务器名：" + std::string(32, 'x') + "\nID：4\n类型：未知类型\nIP：10.0.0.7\n端口：7001",
            view.GetTipText(Centre(items[1].rect)));
  EXPECT_FALSE(items[3].IsServer());
  EXPECT_EQ(std::string("区名：二区\n描述：二区的描述\n区号：2"), view.GetTipText(Centre(items[3].rect)));
  const Painted painted(view, 320, 100);
  EXPECT_TRUE(painted.HasText(items[3].rect, CServerStateView::kZoneColor)) << "drawn as a zone";
}

TEST_F(ServerStateTest, AMissingPictureLeavesTheCellBare) {
  // The folder has to change before the ViewHost is made, because the view looks for its pictures
  // under the current folder. The next test's SetUp sets the folder back.
  const std::string empty = GetModuleDir() + "\\log";  // no res folder there
  ::CreateDirectoryA(empty.c_str(), nullptr);
  ::SetCurrentDirectoryA(empty.c_str());
  Table(kGame).Store(Server(1, 7, 1));
  ViewHost host(320, 60);
  CServerStateView& view = *host.view;
  // Both start as true, so the false values below must have been written by HasPictures.
  bool normal = true, abnormal = true;
  EXPECT_FALSE(view.HasPictures(&normal, &abnormal));
  EXPECT_FALSE(normal);
  EXPECT_FALSE(abnormal);
  view.SetSources(Zones(kGame), &Table(kGame));
  view.Refresh();
  const Painted painted(view, 320, 60);
  const RECT cell = view.Items()[1].rect;
  // This point is right of the id text and would be covered by the picture if there were one. The
  // id is drawn even without it.
  EXPECT_EQ(::GetSysColor(COLOR_WINDOW), painted.At(cell.left + 100, cell.top + 10));
  EXPECT_TRUE(painted.HasText(RECT{cell.left, cell.top, cell.left + 30, cell.bottom}, CServerStateView::kAbnormalColor));
}

// ---- the dialog ----

TEST_F(ServerStateTest, VisibleSubscribesAfterClearingHiddenCancelsAndTheTableOnlyPostsARefresh) {
  Table(kGame).Store(Server(1, 5, 0));  // an earlier showing's record
  CServerStateDlg* dlg = CServerStateDlg::Open(games.Game(kGame).app);
  ASSERT_NE(nullptr, dlg);
  EXPECT_TRUE(::IsWindowVisible(*dlg));
  EXPECT_EQ("测试区：服务器状态", WindowText(*dlg));
  EXPECT_EQ((std::vector<int>{26}), Subscriptions(kGame));
  EXPECT_EQ("一区 二区 ", Names(dlg->View().Items())) << "the table was cleared before the request";

  // A record calls the table's callback, which only posts the refresh.
  Arrive(kGame, Server(1, 6, 1));
  EXPECT_EQ("一区 二区 ", Names(dlg->View().Items()));
  ui.PumpPending();
  EXPECT_EQ("一区 6# 二区 ", Names(dlg->View().Items()));

  ::SendMessage(*dlg, WM_CLOSE, 0, 0);
  // WM_CLOSE hides the dialog and does not destroy it, which is why the next Open returns the same
  // pointer.
  EXPECT_FALSE(::IsWindowVisible(*dlg));
  EXPECT_EQ((std::vector<int>{26, 27}), Subscriptions(kGame));
  ASSERT_EQ(dlg, CServerStateDlg::Open(games.Game(kGame).app));
  EXPECT_EQ((std::vector<int>{26, 27, 26}), Subscriptions(kGame));
  EXPECT_EQ("一区 二区 ", Names(dlg->View().Items())) << "shown again, it starts empty";
  EXPECT_TRUE(Subscriptions(kOther).empty());
}

// As the network delivers them: records handled on a dispatch thread leave
// the view alone there; the window's thread rebuilds it.
TEST_F(ServerStateTest, RecordsOnADispatchThreadRefreshTheViewOnTheWindowsThread) {
  CServerStateDlg* dlg = CServerStateDlg::Open(games.Game(kGame).app);
  ASSERT_NE(nullptr, dlg);
  DispatchThread dispatch;
  std::promise<void> done;
  dispatch.Post([&] {
    Arrive(kGame, Server(1, 6, 1));
    Arrive(kGame, Server(2, 8, 0));
    done.set_value();
  });
  // Waiting makes sure both records were handled before the view is read, and keeps done alive
  // while the posted function still refers to it. No messages are pumped meanwhile, so a posted
  // refresh stays in the queue.
  done.get_future().wait();
  EXPECT_EQ("一区 二区 ", Names(dlg->View().Items())) << "rebuilt on the dispatch thread";
  ui.PumpPending();
  EXPECT_EQ("一区 6# 二区 8# ", Names(dlg->View().Items()));
}

TEST_F(ServerStateTest, AGameSwitchWhileVisibleMovesTheSubscriptionToTheNewGame) {
  CServerStateDlg* dlg = CServerStateDlg::Open(games.Game(kGame).app);
  ASSERT_NE(nullptr, dlg);
  Table(kOther).Store(Server(9, 1, 0));  // stale
  // Open reuses the one dialog for the other game: the old game gets the cancel, the new one the
  // request, and the window's title and zones change with it.
  ASSERT_EQ(dlg, CServerStateDlg::Open(games.Game(kOther).app));
  EXPECT_EQ((std::vector<int>{26, 27}), Subscriptions(kGame));
  EXPECT_EQ((std::vector<int>{26}), Subscriptions(kOther));
  EXPECT_EQ("无国家：服务器状态", WindowText(*dlg));
  EXPECT_EQ("九区 ", Names(dlg->View().Items())) << "the new game's zones, its table cleared";
  Arrive(kOther, Server(9, 2, 1));
  Arrive(kGame, Server(1, 3, 0));  // the old table no longer calls back
  ui.PumpPending();
  EXPECT_EQ("九区 2# ", Names(dlg->View().Items()));
  // The close-all at quit destroys it and ends the subscription.
  SendCloseAllToModelessWindows();
  ui.PumpPending();
  EXPECT_EQ(nullptr, CServerStateDlg::Instance());
  EXPECT_EQ((std::vector<int>{26, 27}), Subscriptions(kOther));
}

// The close-all message destroys the window inside that message: the dialog
// is freed once, after the message has returned, and nothing is written into
// it afterwards; the next use makes a new dialog.
TEST_F(ServerStateTest, CloseAllFreesTheDialogOnceAfterItsOwnMessageReturned) {
  LifetimeCanary& canary = LifetimeCanary::Get();
  canary.Reset();
  // The type argument makes Open create the dialog as a canaried class, so its construction and
  // freeing are recorded.
  CServerStateDlg* dlg = CServerStateDlg::Open<Canaried<CServerStateDlg>>(games.Game(kGame).app);
  ASSERT_NE(nullptr, dlg);
  // The handle is copied now because dlg must not be used once the close-all has freed the dialog.
  const HWND wnd = *dlg;
  // The message is sent, not posted, and nothing is pumped afterwards. The window must be gone and
  // the dialog freed by the time this call returns.
  SendCloseAllToModelessWindows();
  EXPECT_FALSE(::IsWindow(wnd));
  EXPECT_EQ(nullptr, CServerStateDlg::Instance());
  EXPECT_TRUE(FreedOnceIntact(canary));
  EXPECT_EQ((std::vector<int>{26, 27}), Subscriptions(kGame));
  CServerStateDlg* again = CServerStateDlg::Open(games.Game(kGame).app);
  ASSERT_NE(nullptr, again);
  EXPECT_TRUE(::IsWindowVisible(*again));
  EXPECT_EQ(1, canary.Constructed()) << "the new one is not the freed one";
  canary.Reset();
}

}  // namespace
