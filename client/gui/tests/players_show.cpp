// The player look-up windows on the display for screenshot.sh; KESTRO_SHOW
// names which: "info" (three roles), "monitor" (two watched players, one
// online), "popup" (the announcement of that player, above a stand-in task
// bar), "query" (an online role with its account) or "serverstate" (two
// zones, one server abnormal). Answers go straight to the game's query
// manager; the player name dialog is answered from a timer.
#include "noticegame.h"  // first: winsock2.h before windows.h

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KestroCommand.h"
#include "Utility.h"
#include "modalscript.h"
#include "playerinfodlg.h"
#include "playeronlinemonitordlg.h"
#include "playeronlinequerydlg.h"
#include "serverstatedlg.h"
#include "windowshow.h"

namespace {

using kestro::testing::ModalScript;
using kestro::testing::Press;

const int kGame = 5;

CmdPtr Online(const std::string& name, int zone) {
  Cmd::Kestro::t_userOnline_Kestro r;
  r.zone.zone = static_cast<WORD>(zone);
  CopyTextToField(r.name, sizeof r.name, name);
  CopyTextToField(r.gmName, sizeof r.gmName, "gm01");
  r.ret = 1;
  return CmdPtr::Copy(&r, sizeof r);
}

CmdPtr Role(const std::string& role, int zone, BYTE ret) {
  Cmd::Kestro::t_requestRole_Kestro r;
  r.zone.zone = static_cast<WORD>(zone);
  CopyTextToField(r.roleName, sizeof r.roleName, role);
  CopyTextToField(r.gmName, sizeof r.gmName, "gm01");
  r.ret = ret;
  return CmdPtr::Copy(&r, sizeof r);
}

Cmd::Info::t_serverInfo Server(int zone, WORD id, BYTE state) {
  Cmd::Info::t_serverInfo s;
  s.zone.id = static_cast<DWORD>(zone);
  s.id = id;
  s.state = state;
  s.type = 21;
  s.port = static_cast<WORD>(7000 + id);
  CopyTextToField(s.name, sizeof s.name, "场景服务器");
  CopyTextToField(s.ip, sizeof s.ip, "10.0.0.7");
  return s;
}

void Pump() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

// A stand-in task bar along the bottom of the screen, so that the pop-ups
// stand above it on the display.
void StandInTaskBar() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "Shell_TrayWnd";
  ::RegisterClassA(&wc);
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  ::CreateWindowA("Shell_TrayWnd", "", WS_POPUP, 0, height - 30, width, 30, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  ::SetCurrentDirectoryA(GetModuleDir().c_str());  // .\res\*.JPG
  NoticeGames& games = NoticeGames::Get();
  games.Login(kGame, "gm01", "playerinfo&playeronlinetip&playerfinder&serverstate");
  games.SetZones(kGame, {Zone(1, "一区"), Zone(2, "二区")});
  QueryInfoManager* query = games.Game(kGame).app->GetQueryInfoManager();
  const char* show = std::getenv("KESTRO_SHOW");
  const std::string which = show != nullptr ? show : "info";
  HWND wnd = nullptr;
  bool centre = true;
  if (which == "info") {
    CPlayerInfoDlg* dlg = CPlayerInfoDlg::Open(kGame);
    if (dlg == nullptr) return 1;
    ::SetDlgItemTextA(*dlg, IDC_PLAYERINFO_ACCOUNT, "游戏帐号");
    ::SendMessage(*dlg, WM_COMMAND, IDC_PLAYERINFO_QUERY, 0);
    query->OnRequestRoleReply(Role("剑客小明", 1, 1));
    query->OnRequestRoleReply(Role("法师小红", 2, 0));
    query->OnRequestRoleReply(Role("弓手小刚", 1, 2));
    wnd = *dlg;
  } else if (which == "monitor" || which == "popup") {
    StandInTaskBar();
    CPlayerOnlineMonitorDlg* dlg = CPlayerOnlineMonitorDlg::Open(kGame);
    if (dlg == nullptr) return 1;
    std::vector<ModalScript::Step> steps;
    for (const char* name : {"剑客小明", "法师小红"})
      steps.push_back({"输入玩家名", [name](HWND d) {
                         ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, name);
                         Press(d, IDOK);
                       }});
    ModalScript::Start(steps);
    for (int i = 0; i < 2; ++i) ::SendMessage(*dlg, WM_COMMAND, IDC_ONLINEMON_ADD, 0);
    ::SendMessage(*dlg, WM_COMMAND, IDOK, 0);
    query->OnUserOnlineReply(Online("剑客小明", 1));
    Pump();
    wnd = which == "monitor" ? dlg->m_hWnd : dlg->Popup(0)->m_hWnd;
    centre = which == "monitor";
  } else if (which == "query") {
    CPlayerOnlineQueryDlg* dlg = CPlayerOnlineQueryDlg::Open(kGame);
    if (dlg == nullptr) return 1;
    ::SetDlgItemTextA(*dlg, IDC_ONLINEQUERY_NAME, "剑客小明");
    ::SendMessage(*dlg, WM_COMMAND, IDOK, 0);
    query->OnUserOnlineReply(Online("剑客小明", 1));
    Cmd::Kestro::t_requestId_Kestro id;
    CopyTextToField(id.roleName, sizeof id.roleName, "剑客小明");
    CopyTextToField(id.gmName, sizeof id.gmName, "gm01");
    CopyTextToField(id.account, sizeof id.account, "xiaoming88");
    id.accid = 1020304;
    query->OnRequestIdReply(CmdPtr::Copy(&id, sizeof id));
    Pump();
    wnd = *dlg;
  } else {
    CServerStateDlg* dlg = CServerStateDlg::Open(games.Game(kGame).app);
    if (dlg == nullptr) return 1;
    ServerTable& table = games.Game(kGame).app->GetServerManager()->GetServerTable();
    for (WORD id = 1; id <= 4; ++id) table.Store(Server(1, id, id == 3 ? 1 : 0));
    for (WORD id = 11; id <= 13; ++id) table.Store(Server(2, id, 0));
    // Away from the pointer in the middle of the display: no tooltip over the view.
    ::SetWindowPos(*dlg, nullptr, 20, 20, 340, 160, SWP_NOZORDER);
    centre = false;
    dlg->Refresh();
    wnd = *dlg;
  }
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  if (centre) CWindow(wnd).CenterWindow(::GetDesktopWindow());
  kestro::testing::ShowUntilDone(wnd, ms, argc > 2 ? argv[2] : nullptr);
  SendCloseAllToModelessWindows();
  return 0;
}
