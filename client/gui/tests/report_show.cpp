// One report window on the display for screenshot.sh, chosen by KESTRO_SHOW:
// "report" (the report monitor with reports), "blog_diary" and "blog_avatar"
// (the blog report monitor in each view, with rows and pictures), "query"
// (the blog report log query).
#include "noticegame.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "KestroCmdex.h"
#include "ReportManager.h"
#include "Utility.h"
#include "queryreportlogdlg.h"
#include "reportblogdlg.h"
#include "reportmonitordlg.h"
#include "windowshow.h"

namespace {

const int kGame = 5;

GameApp* App() { return NoticeGames::Get().Game(kGame).app; }

// Feeds three made-up reports straight to the game's report manager, so no relay is needed.
// Returns null when the monitor cannot be shown, which main turns into exit code 1.
HWND ShowReports() {
  auto* m = new CReportMonitorDlg(kGame);
  m->m_deleteState = 0;
  m->SetChosenServers({{1, {"一区"}}, {2, {"电信二区"}}});
  if (!m->ShowDlg(true, nullptr)) return nullptr;
  ::SendMessage(*m, WM_COMMAND, MAKEWPARAM(IDC_CHATMON_SHOWALL, BN_CLICKED), 0);
  const char* lines[][4] = {{"一区", "苏晚枫", "程一帆", "收金币，价格好商量，加QQ"},
                            {"电信二区", "石小满", "剑舞红尘", "出售外挂，包封号"},
                            {"一区", "云间漫步", "路人甲", "骂人的话不堪入目"}};
  const DWORD now = static_cast<DWORD>(GetNow());
  for (const auto& l : lines) {
    ChatRecord r;
    r.server = l[0];
    r.informer = l[1];
    r.userName = l[2];
    r.content = l[3];
    // Said two minutes before it was reported, so that the two time columns differ.
    r.time = now - 120;
    r.timeText = FormatTime(r.time);
    r.informTime = now;
    r.informTimeText = FormatTime(now);
    App()->GetReportManager()->OnReport(r);
  }
  // The result is not looked at: without three rows after 5 s the window is shown as it stands.
  kestro::testing::PumpUntil([m] { return ListView_GetItemCount(::GetDlgItem(*m, IDC_CHATMON_LIST)) >= 3; }, 5000);
  ::MoveWindow(*m, 0, 0, 900, 420, TRUE);
  return *m;
}

// A 48 x 48 picture with a face-like pattern.
std::string Picture(int seed) {
  // 48 * 3 = 144 bytes is a multiple of four, so the rows need no padding; the file is 54 + 144 *
  // 48 = 6966 bytes.
  const int w = 48, h = 48, row = w * 3;
  BITMAPFILEHEADER f{};
  BITMAPINFOHEADER i{};
  f.bfType = 0x4D42;
  f.bfOffBits = sizeof f + sizeof i;
  f.bfSize = f.bfOffBits + row * h;
  i.biSize = sizeof i;
  i.biWidth = w;
  i.biHeight = h;
  i.biPlanes = 1;
  i.biBitCount = 24;
  std::string b(reinterpret_cast<const char*>(&f), sizeof f);
  b.append(reinterpret_cast<const char*>(&i), sizeof i);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - 24, dy = y - 24;
      // A disc of radius 20 (20 * 20 = 400) around the pixel (24, 24).
      const bool face = dx * dx + dy * dy < 400;
      // The bytes go blue, green, red. Seed 0 gives the disc (80, 180, 250) and seed 1 (140, 180,
      // 210), so the two avatars differ.
      b += static_cast<char>(face ? 80 + seed * 60 : 240);
      b += static_cast<char>(face ? 180 : 240);
      b += static_cast<char>(face ? 250 - seed * 40 : 250);
    }
  return b;
}

// Builds a log reply by hand and gives it to the dialog's own handler, so no query has to be sent.
HWND ShowBlog(bool avatar) {
  auto* m = new CReportBlogDlg(kGame, 0);
  m->m_deleteState = 0;
  m->SetZones({{1, {"一区"}}, {2, {"电信二区"}}});
  if (!m->ShowDlg(true, nullptr)) return nullptr;
  // A head of ten bytes: command, parameter and, at offset 6, the element count, which is filled
  // in after the loop.
  std::string reply(10, '\0');
  reply[0] = static_cast<char>(Cmd::KestroEx::CMD_KESTRO_EX);
  reply[1] = static_cast<char>(Cmd::KestroEx::PARA_REPLY_QUERY_SPACE_PUNISH_KESTRO);
  const char* names[][4] = {{"苏晚枫", "程一帆", "日记里全是广告，请处理", "魏国"},
                            {"石小满", "剑舞红尘", "帖子辱骂他人", "蜀国"},
                            {"云间漫步", "路人甲", "评论刷屏", "吴国"}};
  DWORD count = 0;
  const DWORD now = static_cast<DWORD>(GetNow());
  for (int k = 0; k < 3; ++k) {
    Cmd::KestroEx::stSpacePunishQueryReplyObeject e;
    e.zone.game = kGame;
    e.zone.zone = static_cast<WORD>(1 + k % 2);
    e.dwUserUID = 1000 + k;
    e.dwPlayerID = 2000 + k;
    CopyTextToField(e.cUserName, sizeof e.cUserName, names[k][0]);
    CopyTextToField(e.cUserCountry, sizeof e.cUserCountry, names[k][3]);
    CopyTextToField(e.cPlayerName, sizeof e.cPlayerName, names[k][1]);
    CopyTextToField(e.cPlayerCountry, sizeof e.cPlayerCountry, "魏国");
    // Type 1 is an avatar; the diary view gets the types 2, 3 and 4, one row of each.
    e.byType = static_cast<BYTE>(avatar ? 1 : 2 + k);
    e.dwTime = now - 600 * k;
    e.byPunishType = static_cast<BYTE>(k);
    // The first row has punishment type 0, still untreated, so it names no GM and no time of
    // handling.
    if (k > 0) {
      CopyTextToField(e.cGMName, sizeof e.cGMName, "gm01");
      e.dwDealTime = now;
    }
    // The third avatar is of no known picture format: the placeholder shows.
    const std::string data = avatar ? (k == 2 ? std::string(400, 'x') : Picture(k)) : std::string(names[k][2]);
    // The data follows its element directly, so this size is what tells where the next element
    // begins.
    e.dwSize = static_cast<DWORD>(data.size());
    reply.append(reinterpret_cast<const char*>(&e), sizeof e);
    reply += data;
    ++count;
  }
  std::memcpy(&reply[6], &count, 4);
  // The view is switched before the reply comes in, as the rows are then awaited in the avatar
  // list.
  if (avatar) ::SendMessage(*m, WM_COMMAND, MAKEWPARAM(IDC_RBLOG_AVATARVIEW, BN_CLICKED), 0);
  m->OnBlogLogReply(CmdPtr::Copy(reply.data(), reply.size()));
  const int list = avatar ? IDC_RBLOG_AVATARLIST : IDC_RBLOG_DIARYLIST;
  kestro::testing::PumpUntil([m, list] { return ListView_GetItemCount(::GetDlgItem(*m, list)) >= 3; }, 5000);
  ::MoveWindow(*m, 0, 0, 960, 480, TRUE);
  return *m;
}

}  // namespace

// The first argument is the time to show the window in milliseconds (3000 without one); the second
// is passed on to ShowUntilDone. Exit code 1 means that the module or the window could not be set
// up.
int main(int argc, char** argv) {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  // The login comes before a window is opened, because a monitor hides the controls whose right
  // the GM lacks.
  games.Login(kGame, "gm01",
              "pausescroll&regionsetting&punish&clearall&onlysense&scrollcount&chatsetting&getblog&shieldblog&"
              "deleteblog&shieldbloguser&shieldtime&confirmblog&getavatar");
  games.SetZones(kGame, {Zone(1, "一区"), Zone(2, "电信二区", 1)});
  const char* show = std::getenv("KESTRO_SHOW");
  const std::string which = show != nullptr ? show : "report";
  HWND wnd = nullptr;
  if (which == "report") {
    wnd = ShowReports();
  } else if (which == "blog_diary" || which == "blog_avatar") {
    wnd = ShowBlog(which == "blog_avatar");
  } else {
    // Reached for "query" and for a value that names none of the other windows; an unset variable
    // gives the report monitor instead.
    CQueryReportLogDlg* dlg = CQueryReportLogDlg::ShowForMainWindow(kGame, true);
    if (dlg != nullptr) {
      wnd = *dlg;
      ::SetDlgItemTextA(wnd, IDC_QREPORT_INFORMER, "苏晚枫");
    }
  }
  if (wnd == nullptr) return 1;
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  ::SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  kestro::testing::ShowUntilDone(wnd, ms, argc > 2 ? argv[2] : nullptr);
  ::DestroyWindow(wnd);
  return 0;
}
