// The GM command console, the system mail, the redeem mail dialog or the GM
// account page on the display for screenshot.sh; KESTRO_SHOW names which
// ("gmcmd", "mail", "redeem", "gmmanage"). Each is filled as a GM would have it: ticked servers, a
// command or text, templates or result lines.
#include "noticegame.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "KestroCommand.h"
#include "Utility.h"
#include "gmcmddlg.h"
#include "gmmanagedlg.h"
#include "mailsystemdlg.h"
#include "redeemmaildlg.h"
#include "windowshow.h"

namespace {

// Login, zones, the command manager and the dialogs below all take this id, so a dialog finds the
// zones and rights set up for its game.
const int kGame = 5;

// Expands each child of the root, then ticks the first item two levels down with whatever lies
// under it; if there is no such item, nothing is ticked.
void TickFirstServers(CServerTree& tree) {
  HTREEITEM root = tree.Tree().GetRootItem();
  for (HTREEITEM n = tree.Tree().GetChildItem(root); n != nullptr; n = tree.Tree().GetNextSiblingItem(n))
    tree.Tree().Expand(n);
  HTREEITEM first = tree.Tree().GetChildItem(tree.Tree().GetChildItem(root));
  if (first != nullptr) tree.Tree().SetCheckRecursive(first, true);
}

// Builds the log reply for one mail: the player's name travels in cmd, while GM holds the sender.
CmdPtr MailResult(const std::string& player, int state) {
  Cmd::Kestro::t_Log_Kestro log;
  CopyTextToField(log.GM, sizeof log.GM, "gm01");
  CopyTextToField(log.cmd, sizeof log.cmd, player);
  log.state = static_cast<BYTE>(state);
  return CmdPtr::Copy(&log, sizeof log);
}

}  // namespace

// Login and zones come before any dialog is made. Returns 1 when the module cannot start and 2 for
// an unknown KESTRO_SHOW; otherwise the shown dialog's result.
int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  games.Login(kGame, "gm01", "rungmop&mailsystem&redeemmail");
  games.SetZones(kGame, {Zone(1, "一区"), Zone(2, "电信二区", 1), Zone(4, "新一区"), Zone(6, "新二区"), Zone(7, "华东七区")});
  const char* which = std::getenv("KESTRO_SHOW");
  const std::string show = which ? which : "gmcmd";
  if (show == "gmcmd") {
    GmCmdManager* m = games.Game(kGame).app->GetGmCmdManager();
    char tmp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, tmp);
    std::string dir = tmp;
    // GetTempPathA ends its path with a backslash, so "C:\Temp\" becomes "C:\Temp".
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    m->SetBaseDir(dir);  // not beside the program
    // The temporary stream closes at the end of this statement, so the templates are on disk
    // before the dialog is made. Binary mode keeps each "\r\n" from becoming "\r\r\n"; Num=3
    // matches Cmd0 to Cmd2.
    std::ofstream(m->TemplateFile(), std::ios::binary)
        << "[TempNum]\r\nNum=3\r\n[TempCmd]\r\nCmd0=kick 玩家甲\r\nCmd1=online\r\nCmd2=sendsysmail name=玩家乙 content=补偿\r\n";
    return kestro::testing::ShowDialogUntilDone(new CGmCmdDlg(kGame), [](CGmCmdDlg& dlg) {
      TickFirstServers(dlg.ServerTree());
      ::SetDlgItemTextA(dlg, IDC_GMCMD_COMMAND, "kick 玩家甲");
    }, argc, argv);
  }
  if (show == "mail") {
    auto* dlg = new CMailSystemDlg(kGame);
    // Swallows player queries, so the replies below are fed in by hand.
    dlg->SetPlayerQuery([](const std::string&) {});
    return kestro::testing::ShowDialogUntilDone(dlg, [](CMailSystemDlg& dlg) {
      ::SetDlgItemTextA(dlg, IDC_MAIL_PLAYERS, "玩家甲;玩家乙;玩家丙");
      ::SetDlgItemTextA(dlg, IDC_MAIL_CONTENT, "亲爱的玩家，感谢您的支持，补偿已发放。");
      // Of the three names entered, the third gets no reply.
      dlg.OnLogReply(MailResult("玩家甲", 1));
      dlg.OnLogReply(MailResult("玩家乙", 0));
    }, argc, argv);
  }
  if (show == "redeem") {
    return kestro::testing::ShowDialogUntilDone(new CRedeemMailDlg(kGame), [](CRedeemMailDlg& dlg) {
      TickFirstServers(dlg.ServerTree());
      ::SetDlgItemTextA(dlg, IDC_REDEEM_TEXT, "停机维护补偿：金币100，经验卡1张。");
    }, argc, argv);
  }
  if (show == "gmmanage")
    return kestro::testing::ShowDialogUntilDone(new CGmManageDlg(kGame), [](CGmManageDlg&) {}, argc, argv);
  return 2;
}
