// A punishment dialog on the display for screenshot.sh, chosen at build
// time (PUNISH_SHOW): 1 the punishment dialog in batch mode with rows and
// templates, 2 the hot keys with two bound keys, 3 the recent punishments
// with two rows.
#include "noticegame.h"

#include <cstdlib>
#include <cstring>

#include "Utility.h"
#include "punishdlg.h"
#include "punishkeysetdlg.h"
#include "recenpndlg.h"
#include "windowshow.h"

namespace {

#if PUNISH_SHOW == 3
// Builds the reply as raw bytes, a ten-byte header followed by one stPunishObject, so that it can
// be handed to the query manager as if it had come over a connection.
CmdPtr Reply(const char* player, WORD kind, DWORD delay) {
  using Cmd::KestroEx::stPunishObject;
  // Zero-filled, so the header bytes not set below stay 0.
  std::string bytes(10 + sizeof(stPunishObject), '\0');
  bytes[0] = char(Cmd::KestroEx::CMD_KESTRO_EX);
  bytes[1] = char(Cmd::KestroEx::PARA_REPLY_PUNISH_KESTRO);
  bytes[6] = 1;
  stPunishObject o;
  CopyTextToField(o.userName, sizeof o.userName, player);
  CopyTextToField(o.server, sizeof o.server, "一区");
  CopyTextToField(o.reason, sizeof o.reason, "发布非法信息。");
  CopyTextToField(o.chatContent, sizeof o.chatContent, "低价出售金币");
  o.operation = kind;
  o.delay = delay;
  // Start two hours (7200 s) before now, with the chat line a minute earlier, so the chat precedes
  // its punishment.
  o.startTime = static_cast<DWORD>(GetNow()) - 7200;
  o.chatTime = o.startTime - 60;
  // Copied bytewise because offset 10 in a char buffer need not be aligned for the struct.
  std::memcpy(&bytes[10], &o, sizeof o);
  return CmdPtr::Copy(bytes.data(), bytes.size());
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  games.Login(5, "gm01", "closerole&releaserole&punishplayer");
  games.SetZones(5, {Zone(1, "一区"), Zone(2, "二区")});
  games.Game(5).app->GetConfigManager()->GetElementObject()->GetData().SetPunishWords(
      {"发布非法信息。", "恶意刷屏", "辱骂其他玩家"});
  HWND wnd = nullptr;
#if PUNISH_SHOW == 1
  auto* dlg = new CPunishDlg(5);
  // With 0 the dialog does not delete itself on closing; the delete at the end of main relies on
  // this in each variant.
  dlg->m_deleteState = 0;
  if (!dlg->ShowDlg(true, nullptr)) return 1;
  ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_PUNISH_MUTE, BN_CLICKED), 0);
  ChatRecord line;
  line.server = "一区";
  line.country = "魏国";
  line.content = "低价出售金币";
  line.reason = "发布非法信息。";
  std::vector<ChatRecord> lines = {line, line};
  lines[0].userName = "卖金币的";
  lines[1].userName = "刷屏者";
  dlg->SetPlayerFromChat(lines[0]);
  dlg->AddBatchRecords(lines);
  wnd = *dlg;
#elif PUNISH_SHOW == 2
  ChatRecord mute;
  mute.punishType = 1;
  mute.duration = 5400;
  mute.reason = "恶意刷屏";
  // The low byte is the virtual key and the high byte the HOTKEYF_ modifiers: 0x241 is Ctrl+A, and
  // 0x100 | VK_F2 below is Shift+F2.
  games.Game(5).app->GetKeyCmdManager()->AddKey(0x241, mute);
  mute.duration = 0;
  mute.reason = "解除误禁";
  games.Game(5).app->GetKeyCmdManager()->AddKey(0x100 | VK_F2, mute);
  auto* dlg = new CPunishKeySetDlg(5);
  dlg->m_deleteState = 0;
  if (!dlg->ShowDlg(true, nullptr)) return 1;
  wnd = *dlg;
#else
  auto* dlg = new CRecenPnDlg(5);
  dlg->m_deleteState = 0;
  if (!dlg->ShowDlg(true, nullptr)) return 1;
  // Asked before the replies are fed in by hand; both reply names begin with the queried text.
  dlg->QueryRecent("坏人");
  QueryInfoManager* query = games.Game(5).app->GetQueryInfoManager();
  query->OnPunishQueryReply(Reply("坏人甲", 1, 3600));
  query->OnPunishQueryReply(Reply("坏人乙", 10, 259200));
  wnd = *dlg;
#endif
  // Text that is not a number gives 0 ms, not the default of 3000.
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  CWindow(wnd).CenterWindow(::GetDesktopWindow());
  kestro::testing::ShowUntilDone(wnd, ms, argc > 2 ? argv[2] : nullptr);
  // Each variant declares its own dlg type, so this ending serves all three. Close first, while
  // the object still exists to handle its window's messages.
  dlg->CloseDialog(0);
  delete dlg;
  return 0;
}
