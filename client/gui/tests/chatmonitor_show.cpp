// One monitor window on the display for screenshot.sh, chosen at build time:
// CHATMON_SHOW_region (the region monitor with lines of several channels,
// highlighted, one marked), CHATMON_SHOW_single (the single-player monitor
// with watched players), CHATMON_SHOW_automatic (the automatic monitor, three
// lines punished, the newest selected), CHATMON_SHOW_automenu (the same with
// its context menu open), CHATMON_SHOW_settings, CHATMON_SHOW_player.
#include "noticegame.h"

#include <cstdlib>

#include "ChatManager.h"
#include "PunishManager.h"
#include "Utility.h"
#include "addplayerdlg.h"
#include "chatmonitordlg.h"
#include "chatsetdlg.h"
#include "windowshow.h"

namespace {

// Both zones, the channels and the chosen build's window all belong to this one game, so main logs
// in to it and sets its zones before any window is made.
const int kGame = 5;

// Stamps the line with the present time and fills the channel's number and name separately, so a
// caller must pass a pair that agrees with the channels ShowMonitor stores.
ChatRecord Line(int zone, int channel, const char* channelName, const char* player, const char* country,
                const char* content) {
  ChatRecord r;
  r.zone.game = kGame;
  r.zone.zone = static_cast<WORD>(zone);
  r.channel = static_cast<DWORD>(channel);
  r.channelName = channelName;
  r.userName = player;
  r.gmName = "gm01";
  r.country = country;
  r.content = content;
  // Zone 1 gets the first name and any other number the second, matching the two zones main sets.
  r.server = zone == 1 ? "一区" : "电信二区";
  r.time = static_cast<DWORD>(GetNow());
  r.timeText = FormatTime(r.time);
  return r;
}

// Runs this thread's messages for about ms milliseconds in steps of 10. The elapsed time is an
// unsigned difference, so a wrap of the tick count during the wait does no harm.
void Pump(DWORD ms) {
  const DWORD start = ::GetTickCount();
  MSG msg;
  while (::GetTickCount() - start < ms) {
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    ::Sleep(10);
  }
}

// Returns the window, or null when the dialog could not be shown. The settings and player builds
// never call it, hence the attribute.
[[maybe_unused]] HWND ShowMonitor(std::uint8_t single, std::uint8_t automatic = 0) {
  GameApp* app = NoticeGames::Get().Game(kGame).app;
  if (automatic) {
    // A mute of 10 minutes for every line of 25 bytes or more.
    PunishPolicy::PunishStruct rule;
    // The rule has to be in place before the lines are fed below. At two bytes a Chinese character
    // the five lines have 28, 30, 24, 28 and 18 bytes, so the first, second and fourth reach 25.
    rule.record.punishType = 1;
    rule.record.duration = 600;
    rule.record.reason = "广告";
    rule.minLength = 25;
    rule.window = 60;
    app->GetPunishManager()->AddPolicy(rule);
    app->GetPunishManager()->SetAutoPunish(true);
  }
  ElementData& data = app->GetConfigManager()->GetElementObject()->GetData();
  data.SetChannel(Channel{"世界", 1, RGB(230, 240, 255), RGB(0, 0, 160)});
  data.SetChannel(Channel{"国家", 2, RGB(255, 240, 200), RGB(160, 60, 0)});
  data.SetChannel(Channel{"私聊", 3, RGB(230, 255, 230), RGB(0, 110, 0)});
  auto* m = new CChatMonitorDlg(kGame, 0, automatic, single);
  m->m_deleteState = 0;
  // The choice covers both zones and all three channels used below, so the zone and channel
  // filters drop none of the five lines.
  m->SetChosenChannels({1, 2, 3});
  m->SetChosenServers({{1, {"一区"}}, {2, {"电信二区"}}});
  if (!m->ShowDlg(true, nullptr)) return nullptr;
  const ChatRecord lines[] = {
      Line(1, 1, "世界", "苏晚枫", "魏国", "有人组队打副本吗？来两个输出"),
      Line(2, 2, "国家", "剑舞红尘", "蜀国", "国战今晚八点集合，大家准时上线"),
      Line(1, 3, "私聊", "石小满", "吴国", "收金币，价格好商量，加QQ"),
      Line(2, 1, "世界", "程一帆", "魏国", "出售极品装备一件，有意者私聊"),
      Line(1, 2, "国家", "云间漫步", "吴国", "守城的兄弟们辛苦了"),
  };
  ChatManager* chat = app->GetChatManager();
  // The flag has to agree with the monitor's kind: an automatic monitor takes the lines that are
  // handed over as automatic.
  for (const ChatRecord& line : lines) chat->Monitor(line, automatic != 0);
  // The rows arrive while this thread runs its messages, so the wait pumps instead of sleeping.
  // After 5 seconds it goes on with whatever rows there are.
  const DWORD start = ::GetTickCount();
  while (ListView_GetItemCount(::GetDlgItem(*m, IDC_CHATMON_LIST)) < 5 && ::GetTickCount() - start < 5000) Pump(20);
  ::SendMessage(*m, WM_COMMAND, MAKEWPARAM(IDC_CHATMON_HIGHLIGHT, BN_CLICKED), 0);
  if (!automatic) {
    // The newest line is on top, so with five rows row 2 is the third line fed. An automatic
    // monitor has its selection and marks from the punishments already.
    ListView_SetItemState(::GetDlgItem(*m, IDC_CHATMON_LIST), 2, LVIS_SELECTED, LVIS_SELECTED);
    ::SendMessage(*m, CChatMonitorDlg::WM_MARK_ROWS, MAKEWPARAM(4, 0), 0);
  }
  if (single) {
    // The names go straight into the list control for the picture, without the player name dialog.
    // Each is inserted at row 0, so the second one ends up on top.
    HWND players = ::GetDlgItem(*m, IDC_CHATMON_PLAYERS);
    for (const char* name : {"石小满", "苏晚枫"}) {
      LVITEMA it{};
      it.mask = LVIF_TEXT;
      it.pszText = const_cast<char*>(name);
      ::SendMessageA(players, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
  }
  ::MoveWindow(*m, 0, 0, 900, 420, TRUE);
  return *m;
}

// The automatic monitor's context menu, opened on its second row once the
// window has been announced, and closed when the done file exists.
[[maybe_unused]] const char* g_doneFile = nullptr;
// A timer callback gets no pointer of its own, so the window and the file name reach the two
// callbacks through these globals.
[[maybe_unused]] HWND g_menuOwner = nullptr;

// Keeps polling every 50 ms. The open menu runs its own message loop on this thread, which still
// dispatches timers, so this can end the menu from inside it.
[[maybe_unused]] void CALLBACK CloseMenuWhenDone(HWND, UINT, UINT_PTR, DWORD) {
  if (g_doneFile != nullptr && ::GetFileAttributesA(g_doneFile) != INVALID_FILE_ATTRIBUTES) ::EndMenu();
}

[[maybe_unused]] void CALLBACK OpenMenu(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  HWND list = ::GetDlgItem(g_menuOwner, IDC_CHATMON_LIST);
  // Clears the selection first so that one row alone is selected: with several, the list would
  // open its own menu instead. Row 1 is the fourth line, one of the punished ones.
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
  RECT r{};
  ::GetWindowRect(g_menuOwner, &r);
  ::SetCursorPos(r.left + 360, r.top + 90);  // the menu opens at the cursor, inside the window
  NMHDR hdr{list, static_cast<UINT_PTR>(IDC_CHATMON_LIST), static_cast<UINT>(NM_RCLICK)};
  ::SendMessage(g_menuOwner, WM_NOTIFY, IDC_CHATMON_LIST, reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace

int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  games.Login(kGame, "gm01",
              "guideplayer&highshow&pausescroll&chatsetting&chatwithplayer&regionsetting&punish&clearall&onlysense&"
              "scrollcount");
  games.SetZones(kGame, {Zone(1, "一区"), Zone(2, "电信二区", 1)});
  HWND wnd = nullptr;
#if defined(CHATMON_SHOW_region)
  wnd = ShowMonitor(0);
#elif defined(CHATMON_SHOW_single)
  wnd = ShowMonitor(1);
#elif defined(CHATMON_SHOW_automenu)
  wnd = ShowMonitor(0, 1);
  // Both globals are set before the timers start, as the callbacks read them.
  g_menuOwner = wnd;
  g_doneFile = argc > 2 ? argv[2] : nullptr;
  ::SetTimer(nullptr, 0, 500, OpenMenu);  // after the window is announced (300 ms)
  ::SetTimer(nullptr, 0, 50, CloseMenuWhenDone);
#elif defined(CHATMON_SHOW_automatic)
  wnd = ShowMonitor(0, 1);
#elif defined(CHATMON_SHOW_settings)
  ElementData& data = games.Game(kGame).app->GetConfigManager()->GetElementObject()->GetData();
  data.SetChannel(Channel{"世界", 1, RGB(230, 240, 255), RGB(0, 0, 160)});
  // The background of 0 is deliberate input: the settings dialog shows it as white.
  data.SetChannel(Channel{"国家", 2, 0, RGB(160, 60, 0)});
  data.SetChannel(Channel{"私聊", 3, RGB(200, 255, 200), RGB(0, 110, 0)});
  data.SetFilterWords("外挂|代练|收金币|加QQ", "chat");
  auto* dlg = new CChatSetDlg(kGame);
  dlg->m_deleteState = 0;
  if (dlg->ShowDlg(true, nullptr)) wnd = *dlg;
#else
  // Static, because the window is modeless and needs its object until main ends. The 1 shows the
  // pattern box.
  static CAddPlayerDlg ask(1);
  wnd = ask.Create(nullptr);
  if (wnd != nullptr) ::SetDlgItemTextA(wnd, IDC_ADDPLAYER_NAME, "苏晚枫");
#endif
  if (wnd == nullptr) return 1;
  // The first argument is the time in milliseconds and the second the done file. Text that is not
  // a number gives 0.
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  ::SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  kestro::testing::ShowUntilDone(wnd, ms, argc > 2 ? argv[2] : nullptr);
  ::DestroyWindow(wnd);
  return 0;
}
