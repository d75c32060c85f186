// The automatic punishment settings or the punishment log query on the
// display for screenshot.sh; KESTRO_SHOW names which ("settings", "query").
// The settings show their words with both switches on; the query has kinds
// checked and a count shown. No HTML engine runs under Wine: the settings'
// page area stays empty (the page is photographed in Chromium).
#include "noticegame.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "KestroCmdex.h"
#include "autopunishsetdlg.h"
#include "querypunishlogdlg.h"
#include "windowshow.h"

namespace {

const int kGame = 5;

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(::OleInitialize(nullptr)) || !kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  games.Login(kGame, "gm01", "startautopunish&startautosense&saveautosense");
  games.SetZones(kGame, {Zone(1, "一区"), Zone(2, "电信二区", 1)});
  GameApp* app = games.Game(kGame).app;
  const char* which = std::getenv("KESTRO_SHOW");
  const std::string show = which ? which : "settings";
  if (show == "query") {
    return kestro::testing::ShowDialogUntilDone(new CQueryPunishLogDlg(kGame), [app](CQueryPunishLogDlg& dlg) {
      dlg.Kinds().SetCheck(0, true);
      dlg.Kinds().SetCheck(4, true);
      ::SetDlgItemTextA(dlg, IDC_QPUNISH_PLAYER, "卖金币的");
      ::SetDlgItemTextA(dlg, IDC_QPUNISH_MINUTES, "3");
      ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_QPUNISH_COUNT, BN_CLICKED), 0);
      std::string answer(10 + 12 * sizeof(Cmd::KestroEx::stPunishObject), '\0');
      answer[0] = char(Cmd::KestroEx::CMD_KESTRO_EX);
      answer[1] = char(Cmd::KestroEx::PARA_REPLY_PUNISH_KESTRO);
      answer[6] = 12;
      app->GetQueryInfoManager()->OnPunishQueryReply(CmdPtr::Copy(answer.data(), answer.size()));
    }, argc, argv);
  }
  app->GetConfigManager()->GetElementObject()->GetData().SetAutoFilterWords("卖金币|代练|外挂|私服", "autoall");
  app->GetChatAutoFilterManager()->SetStarted(true);
  app->GetPunishManager()->SetAutoPunish(true);
  return kestro::testing::ShowDialogUntilDone(new CAutoPunishSetDlg(kGame), [](CAutoPunishSetDlg&) {}, argc, argv);
}
