// A client whose plug-in shows the forced log-off box still ends when its main
// window closes (relay_e2e.sh starts the real relay server with MariaDB and
// the queue server stand-in). Two clients of the test build log in as
// demo_admin and open the plug-in's panel through a page click: the first
// gets the queue's time, so the GM name is logged on at the queue; the second
// is told 0 (the name is taken) and shows the box. IDOK on the second's main
// window, with the box left open, ends it with 1 within seconds; the first
// ends the same way after. Talks to the script through files of its work
// folder ("shot" for the box's picture).
#include <gtest/gtest.h>
#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <memory>
#include <string>

#include "clickinjector.h"
#include "kestrodprocess.h"

using namespace kestro::testing;

namespace {

const char kGame[] = "青岚纪元";
const char kPanelTitle[] = "GM在线答疑控制面板";
const char kForcedLogoff[] = "已经有相同GM登陆了,你被迫下线";
// The panel's queue clock and its text until the queue's time came.
const int kServerTime = 1004;
const char kAwaitingTime[] = "正在更新时间,稍等...";
const DWORD kExitBound = 30000;

std::string TitleOf(HWND h) {
  char text[256] = {};
  ::GetWindowTextA(h, text, sizeof(text));
  return text;
}

std::string ItemText(HWND dlg, int id) {
  char text[256] = {};
  ::GetDlgItemTextA(dlg, id, text, sizeof(text));
  return text;
}

// The first visible top-level window of `client` for which `match` holds,
// waiting up to `ms`; null when none.
template <class Match>
HWND WaitForWindowWhere(const ClientProcess& client, Match match, DWORD ms) {
  HWND found = nullptr;
  WaitUntil([&] {
    for (const auto& w : client.Windows())
      if (match(w.first, w.second)) found = w.second;
    return found != nullptr;
  }, ms);
  return found;
}

HWND WaitForPanel(const ClientProcess& client, DWORD ms) {
  return WaitForWindowWhere(
      client, [](const std::string&, HWND h) { return TitleOf(h).find(kPanelTitle) == 0; }, ms);
}

// The plug-in's forced log-off box (a message box: class #32770, text 0xFFFF).
HWND WaitForForcedLogoffBox(const ClientProcess& client, DWORD ms) {
  return WaitForWindowWhere(
      client, [](const std::string& cls, HWND h) { return cls == "#32770" && ItemText(h, 0xFFFF) == kForcedLogoff; },
      ms);
}

// demo_admin's client at the script's relay with the panel opened by a page
// click; the main window and the panel, null (the test failed) when one
// does not show.
struct PanelClient {
  std::unique_ptr<ClientProcess> process;
  HWND main = nullptr;
  HWND panel = nullptr;

  explicit PanelClient(const std::string& port) {
    process.reset(new ClientProcess(RelayClientDir(port, kGame), "demo_admin", Input::kPipe, "demo_admin1\n"));
    EXPECT_TRUE(process->Started());
    main = process->WaitForWindow(kGame, 60000);
    EXPECT_NE(main, nullptr) << "no main window";
    if (main == nullptr) return;
    EXPECT_TRUE(SendPageClick(main, "quorvel")) << "the click was not delivered";
    panel = WaitForPanel(*process, 30000);
    EXPECT_NE(panel, nullptr) << "no panel";
  }
};

TEST(KestrodForcedLogoff, TheClientEndsOnIdokWhileThePluginShowsTheForcedLogoffBox) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string work = WinePath(Env("KESTRO_E2E_DIR"));
  ASSERT_FALSE(port.empty());

  // The first client's panel logs the GM name on at the queue.
  PanelClient first(port);
  ASSERT_NE(first.panel, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return ItemText(first.panel, kServerTime) != kAwaitingTime; }, 30000))
      << "the queue gave the first panel no time";

  // The second one's log-on is answered with time 0: the box shows and the
  // panel's clock stays unset.
  PanelClient second(port);
  ASSERT_NE(second.panel, nullptr);
  HWND box = WaitForForcedLogoffBox(*second.process, 30000);
  ASSERT_NE(box, nullptr) << "no forced log-off box";
  EXPECT_EQ(TitleOf(box), "Quorvel");
  EXPECT_EQ(ItemText(second.panel, kServerTime), kAwaitingTime);
  EXPECT_GE(Shoot(work, "e2e_quorvel_forced_logoff", box), 8);

  // Closing the main window as IDOK does, with the box still open, ends the
  // client with 1 and leaves none of its windows.
  ASSERT_TRUE(::IsWindow(box) && ::IsWindowVisible(box)) << "the box went before the close";
  ::PostMessageA(second.main, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(second.process->WaitForExit(kExitBound), 1u) << "the client did not end with the box open";
  EXPECT_TRUE(second.process->Windows().empty());

  // The first client, which ignored the time 0 sent to every GM, ends too.
  EXPECT_NE(ItemText(first.panel, kServerTime), kAwaitingTime);
  EXPECT_EQ(WaitForForcedLogoffBox(*first.process, 0), nullptr);
  ::PostMessageA(first.main, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(first.process->WaitForExit(kExitBound), 1u);
  EXPECT_TRUE(first.process->Windows().empty());
}

}  // namespace
