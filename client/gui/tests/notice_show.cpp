// The ordinary notice editor on the display for screenshot.sh: a filled
// tree with a ticked server, the country boxes and three plan rows.
#include "noticegame.h"

#include <cstdlib>

#include "addnoticedlg.h"
#include "Utility.h"
#include "windowshow.h"

int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  // The rights are in place before the dialog is constructed for this game.
  games.Login(5, "gm01", "shownoticetmp&getnoticeplan&delnotice&delallnotice&sendnotice");
  games.SetZones(5, {Zone(1, "一区"), Zone(2, "电信二区", 1), Zone(4, "新一区"), Zone(6, "新二区"), Zone(7, "华东七区")});
  auto* dlg = new CAddNoticeDlg(5);
  dlg->m_deleteState = 0;
  if (!dlg->ShowDlg(true, nullptr)) return 1;
  CServerTree& tree = dlg->ServerTree();
  HTREEITEM root = tree.Tree().GetRootItem();
  // Opens the direct children of the root only; anything deeper stays folded.
  for (HTREEITEM n = tree.Tree().GetChildItem(root); n != nullptr; n = tree.Tree().GetNextSiblingItem(n))
    tree.Tree().Expand(n);
  // Two levels below the root; the tick is skipped if there is no such item.
  HTREEITEM first = tree.Tree().GetChildItem(tree.Tree().GetChildItem(root));
  if (first != nullptr) tree.Tree().SetCheckRecursive(first, true);
  ::CheckDlgButton(*dlg, IDC_NOTICE_COUNTRY + 2, BST_CHECKED);
  ::SetDlgItemTextA(*dlg, IDC_NOTICE_CONTENT, "今晚22:00至23:00停机维护，请各位玩家提前下线。");
  // The first row starts an hour from now and the others ten and twenty minutes after it, so all
  // three lie in the future whenever the program runs.
  const DWORD t0 = static_cast<DWORD>(GetNow()) + 3600;
  games.Game(5).app->GetQueryInfoManager()->SetNoticePlanHandler(nullptr);
  ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_NOTICE_RUNNING, BN_CLICKED), 0);
  games.Game(5).app->GetQueryInfoManager()->OnNoticeQueryReply(
      NoticeGames::PlanReply({std::make_tuple(1, 501, t0), std::make_tuple(4, 502, t0 + 600), std::make_tuple(6, 503, t0 + 1200)}));
  ::SendMessage(::GetDlgItem(*dlg, IDC_NOTICE_PLANS), WM_TIMER, CListCtrlWrapperEx::kRefreshTimer, 0);
  // The first argument is the display time in milliseconds, 3000 if absent; text without leading
  // digits gives 0. The second goes to ShowUntilDone, or null without one.
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  dlg->CenterWindow(::GetDesktopWindow());
  kestro::testing::ShowUntilDone(*dlg, ms, argc > 2 ? argv[2] : nullptr);
  const int rc = 0;
  // Close first, then delete: m_deleteState was set to zero so that main frees the dialog.
  dlg->CloseDialog(0);
  delete dlg;
  return rc;
}
