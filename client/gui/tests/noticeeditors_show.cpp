// One of the new notice dialogs on the display for screenshot.sh, chosen by
// KESTRO_SHOW: "important", "shutdown" (game 35, with its end time),
// "fullscreen", "log" or "filter"; the editors with a ticked server, a text
// and plan rows.
#include "noticegame.h"

#include <cstdlib>
#include <string>

#include "Utility.h"
#include "addfullscrnoticedlg.h"
#include "addimpnoticedlg.h"
#include "addshutdownnoticedlg.h"
#include "querynoticedlg.h"
#include "windowshow.h"

namespace {

// Ticks the first server of the tree and expands its networks.
void TickFirstServer(CServerTree& tree) {
  // The tree is read as three levels: the root, the networks below it, and the servers below each
  // network.
  HTREEITEM root = tree.Tree().GetRootItem();
  for (HTREEITEM n = tree.Tree().GetChildItem(root); n != nullptr; n = tree.Tree().GetNextSiblingItem(n))
    tree.Tree().Expand(n);
  // Two steps down from the root: the first network, then its first server. A network without
  // servers gives null and nothing is ticked.
  HTREEITEM first = tree.Tree().GetChildItem(tree.Tree().GetChildItem(root));
  if (first != nullptr) tree.Tree().SetCheckRecursive(first, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  const char* which = std::getenv("KESTRO_SHOW");
  // An unset variable shows the important editor. A value that matches none of the branches below
  // ends in the last one, the filter.
  const std::string show = which ? which : "important";
  NoticeGames& games = NoticeGames::Get();
  // Game 35 is used for the shutdown editor because its dialog shows the end time; game 5's hides
  // it.
  const int game = show == "shutdown" ? 35 : 5;
  games.Login(game, "gm01", "shownoticetmp&getnoticeplan&delnotice&delallnotice&sendnotice");
  games.SetZones(game, {Zone(1, "一区"), Zone(2, "电信二区", 1), Zone(4, "新一区"), Zone(6, "新二区"), Zone(7, "华东七区")});
  // Clears the handler before a dialog opens, so the rows delivered further down can only reach
  // one installed after this point.
  games.Game(game).app->GetQueryInfoManager()->SetNoticePlanHandler(nullptr);
  // The rows start one hour from now and then ten minutes apart, for zones 1, 4 and 6.
  const DWORD t0 = static_cast<DWORD>(GetNow()) + 3600;
  const CmdPtr rows =
      NoticeGames::PlanReply({std::make_tuple(1, 501, t0), std::make_tuple(4, 502, t0 + 600), std::make_tuple(6, 503, t0 + 1200)});
  const char* text = "今晚22:00至23:00停机维护，请各位玩家提前下线。";
  HWND wnd = nullptr;
  if (show == "important") {
    auto* dlg = new CAddImpNoticeDlg(game);
    if (!dlg->ShowDlg(true, nullptr)) return 1;
    TickFirstServer(dlg->ServerTree());
    ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_IMPNOTICE_RUNNING, BN_CLICKED), 0);
    wnd = *dlg;
  } else if (show == "shutdown") {
    auto* dlg = new CAddShutdownNoticeDlg(game);
    if (!dlg->ShowDlg(true, nullptr)) return 1;
    TickFirstServer(dlg->ServerTree());
    wnd = *dlg;
  } else if (show == "fullscreen") {
    auto* dlg = new CAddFullScrNoticeDlg(game);
    if (!dlg->ShowDlg(true, nullptr)) return 1;
    TickFirstServer(dlg->ServerTree());
    ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_NOTICE_WAITING, BN_CLICKED), 0);
    wnd = *dlg;
  } else if (show == "log") {
    auto* dlg = new CQueryNoticeLogDlg(game);
    if (!dlg->ShowDlg(true, nullptr)) return 1;
    ::SetDlgItemTextA(*dlg, IDC_QNOTICE_GM, "gm01");
    wnd = *dlg;
  } else {
    // ShowFor returns only success or failure, so the dialog it showed is looked up by its kind
    // through Of.
    if (!CQueryNoticeFilterDlg::ShowFor(CQueryNoticeFilterDlg::kImportant, game, nullptr)) return 1;
    wnd = *CQueryNoticeFilterDlg::Of(CQueryNoticeFilterDlg::kImportant);
  }
  // The log query and the filter are left out: content and plan rows belong to the three editors.
  if (show == "important" || show == "shutdown" || show == "fullscreen") {
    ::SetDlgItemTextA(wnd, IDC_NOTICE_CONTENT, text);
    // The reply is handled on this thread. The messages it posts are then dispatched by hand, and
    // the list's refresh timer is sent directly, so the rows are drawn before the window is shown
    // for the screenshot.
    games.Game(game).app->GetQueryInfoManager()->OnNoticeQueryReply(rows);
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);  // the full-screen rows
    ::SendMessage(::GetDlgItem(wnd, IDC_NOTICE_PLANS), WM_TIMER, CListCtrlWrapperEx::kRefreshTimer, 0);
  }
  // The first argument is the time on display in milliseconds, 3000 without it. Text that is not a
  // number gives 0.
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  ::SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  CWindow(wnd).CenterWindow(::GetDesktopWindow());
  kestro::testing::ShowUntilDone(wnd, ms, argc > 2 ? argv[2] : nullptr);
  ::DestroyWindow(wnd);
  return 0;
}
