// The player guide or the guide log query form on the display for
// screenshot.sh; KESTRO_SHOW names which ("guide", "query"). Each is filled
// as a GM would have it: templates and a message, a chosen country, server
// and names.
#include "noticegame.h"

#include <cstdlib>
#include <string>

#include "guidedlg.h"
#include "querychatlogdlg.h"
#include "windowshow.h"

namespace {

const int kGame = 5;

}  // namespace

int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  games.Login(kGame, "gm01", "guideplayer&queryguideplayer");
  games.SetZones(kGame, {Zone(1, "一区"), Zone(2, "电信二区"), Zone(4, "新一区")});
  games.Game(kGame).app->GetConfigManager()->GetElementObject()->GetData().SetUsualWords(
      {"您好，这里是GM，请问有什么可以帮您？", "请到主城找传送NPC前往新手村。", "您的问题已记录，稍后会有专人处理。"});
  const char* which = std::getenv("KESTRO_SHOW");
  const std::string show = which ? which : "guide";
  if (show == "guide") {
    return kestro::testing::ShowDialogUntilDone(new CPlayerGuideDlg(kGame), [](CPlayerGuideDlg& dlg) {
      dlg.OpenFor("玩家甲");
      ::SetDlgItemTextA(dlg, IDC_GUIDE_TEXT, "请到主城找传送NPC前往新手村。");
    }, argc, argv);
  }
  if (show == "query") {
    auto* dlg = new CQueryRChatLogDlg(kGame);
    dlg->SetLogKind(CQueryRChatLogDlg::kGuides);
    return kestro::testing::ShowDialogUntilDone(dlg, [](CQueryRChatLogDlg& form) {
      ::SendDlgItemMessageA(form, IDC_QRCHAT_COUNTRY, CB_SETCURSEL, 1, 0);
      ::SendDlgItemMessageA(form, IDC_QRCHAT_SERVER, CB_SETCURSEL, 1, 0);
      ::SetDlgItemTextA(form, IDC_QRCHAT_PLAYER, "玩家甲");
      ::SetDlgItemTextA(form, IDC_QRCHAT_GM, "gm01");
    }, argc, argv);
  }
  return 2;
}
