// A template dialog (the notice templates, "picker") or the template manager
// ("manager") with Chinese templates on the display for screenshot.sh;
// KESTRO_SHOW names which.
#include "noticegame.h"

#include <cstdlib>
#include <string>

#include "templatedlg.h"
#include "tempmanagerdlg.h"
#include "windowshow.h"

namespace {

const int kGame = 5;

// The manager shot needs nothing set up once its window is open, so this fills the callback slot
// that the picker uses below.
void NoFill(CWindow&) {}

}  // namespace

int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  games.Login(kGame, "gm01", "addnoticetemplate&delnoticetemplate");
  ConfigManager& config = *games.Game(kGame).app->GetConfigManager();
  // Index -1 appends. The order matters: the second text is the one the picker selects as row 1
  // below.
  for (const char* text : {"服务器将于今晚22:00停机维护，预计持续2小时，请各位玩家提前下线。",
                           "新春活动已开启，登录即可领取红包奖励！", "请勿相信任何非官方渠道的充值信息。"})
    config.SetNoticeTemplate(-1, text);
  ElementData& data = config.GetElementObject()->GetData();
  data.SetPunishWords({"刷屏", "辱骂他人", "使用外挂"});
  data.SetFilterWords("外挂|代练|私服", "chat");
  // getenv gives null when the variable is unset, and a std::string must not be built from null.
  // An unset name, or one other than "manager", shows the picker.
  const char* which = std::getenv("KESTRO_SHOW");
  const std::string show = which ? which : "picker";
  if (show == "manager") return kestro::testing::ShowDialogUntilDone(new CTempManagerDlg(kGame), NoFill, argc, argv);
  return kestro::testing::ShowDialogUntilDone(new CNoticeTmpDlg(kGame), [](CNoticeTmpDlg& dlg) {
    // Row 1 is selected by message, not by a click, so the field is given the same text
    // explicitly; keep the two in step.
    ListView_SetItemState(dlg.m_list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ::SetDlgItemTextA(dlg, IDC_TEMPLATE_TEXT, "新春活动已开启，登录即可领取红包奖励！");
  }, argc, argv);
}
