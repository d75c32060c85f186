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

// Shows the opened `dlg` until the screenshot is taken.
template <typename Dlg>
int Show(Dlg* dlg, int argc, char** argv) {
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  dlg->CenterWindow(::GetDesktopWindow());
  kestro::testing::ShowUntilDone(*dlg, ms, argc > 2 ? argv[2] : nullptr);
  dlg->CloseDialog(0);
  delete dlg;
  return 0;
}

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
    auto* dlg = new CPlayerGuideDlg(kGame);
    dlg->m_deleteState = 0;
    if (!dlg->OpenFor("玩家甲")) return 1;
    ::SetDlgItemTextA(*dlg, IDC_GUIDE_TEXT, "请到主城找传送NPC前往新手村。");
    return Show(dlg, argc, argv);
  }
  if (show == "query") {
    auto* dlg = new CQueryRChatLogDlg(kGame);
    dlg->m_deleteState = 0;
    dlg->SetLogKind(CQueryRChatLogDlg::kGuides);
    if (!dlg->ShowDlg(true, nullptr)) return 1;
    ::SendDlgItemMessageA(*dlg, IDC_QRCHAT_COUNTRY, CB_SETCURSEL, 1, 0);
    ::SendDlgItemMessageA(*dlg, IDC_QRCHAT_SERVER, CB_SETCURSEL, 1, 0);
    ::SetDlgItemTextA(*dlg, IDC_QRCHAT_PLAYER, "玩家甲");
    ::SetDlgItemTextA(*dlg, IDC_QRCHAT_GM, "gm01");
    return Show(dlg, argc, argv);
  }
  return 2;
}
