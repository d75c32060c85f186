// The server choice dialog (chat or blog variant) or the server group editor
// with its new-group panel open, on the display for screenshot.sh; which one
// is chosen at build time (KESTRO_SHOW: "chat", "blog" or "groups").
#include "noticegame.h"

#include <cstdlib>
#include <string>

#include "serverchosedlg.h"
#include "servergroupdlg.h"
#include "windowshow.h"

namespace {

// Ticks and unfolds enough of the dialog for the picture to show its states. The nodes under the
// root are expanded first, then the first server below the first of them is ticked together with
// its countries.
void FillChoice(CServerChoseDlg* dlg) {
  CTreeViewCtrl& tree = dlg->ServerTree().Tree();
  HTREEITEM root = tree.GetRootItem();
  for (HTREEITEM n = tree.GetChildItem(root); n != nullptr; n = tree.GetNextSiblingItem(n)) tree.Expand(n);
  HTREEITEM first = tree.GetChildItem(tree.GetChildItem(root));
  // The first node may have no servers, and then nothing is ticked or unfolded below it.
  if (first != nullptr) {
    dlg->ServerTree().Tree().SetCheckRecursive(first, true);
    tree.Expand(first);
  }
  HWND list = ::GetDlgItem(*dlg, IDC_SERVERCHOSE_CHANNELS);
  // Rows follow the channel ids, so rows 0 and 2 are 世界 and 帮派. The blog variant keeps this list
  // hidden, so there the ticks do not show.
  ListView_SetCheckState(list, 0, TRUE);
  ListView_SetCheckState(list, 2, TRUE);
}

void FillGroups(CServerGroupDlg* dlg) {
  ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_SERVERGROUP_PANEL, BN_CLICKED), 0);
  ::SetDlgItemTextA(*dlg, IDC_SERVERGROUP_NEWNAME, "华东大区");
  HWND servers = ::GetDlgItem(*dlg, IDC_SERVERGROUP_SERVERS);
  for (int i = 0; i < 2; ++i) {
    // A moved server leaves this list, so row 0 is a different server on each pass. With the zones
    // set in main the list starts as 12, 10, 7, 1: the loop moves 12 and 10, and 7 stays selected
    // for the picture.
    ListView_SetItemState(servers, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_SERVERGROUP_TONEW, BN_CLICKED), 0);
  }
  ListView_SetItemState(servers, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

}  // namespace

int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  games.Login(5, "gm01", "servergroup");
  games.SetZones(5, {Zone(1, "一区"), Zone(2, "电信二区", 1), Zone(4, "新一区"), Zone(6, "新二区"), Zone(7, "华东七区"),
                     Zone(10, "十区"), Zone(12, "双线十二区")});
  ElementData& data = games.Game(5).app->GetConfigManager()->GetElementObject()->GetData();
  int id = 1;
  for (const char* name : {"世界", "国家", "帮派", "队伍", "私聊", "区域"}) {
    Channel channel;
    channel.id = id++;
    channel.name = name;
    data.SetChannel(channel);
  }
  const std::string what = KESTRO_SHOW;
  using kestro::testing::ShowDialogUntilDone;
  if (what == "groups")
    return ShowDialogUntilDone(new CServerGroupDlg(5), [](CServerGroupDlg& d) { FillGroups(&d); }, argc, argv);
  CServerChoseDlg* choice = what == "blog" ? new CServerChoseForBlogDlg(5) : new CServerChoseDlg(5);
  return ShowDialogUntilDone(choice, [](CServerChoseDlg& d) { FillChoice(&d); }, argc, argv);
}
