// Shows one queue-tool window with sample rows so that screenshot.sh can
// photograph it: QUORVEL_SHOW names it (precede, duration, chatlog,
// maxcount, settings).
//   quorvel_queuetools_show.exe <most milliseconds> [<file whose existence ends it>]
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ChatLogDlg.h"
#include "ControlSettingDlg.h"
#include "PluginState.h"
#include "PluginTestSupport.h"
#include "PrecedeDlg.h"
#include "PrecedeOvertimeSetDlg.h"
#include "SetMaxCountDlg.h"
#include "User.h"
#include "resource.h"
#include "windowshow.h"

using namespace quorveltest;

namespace {

// Builds the bytes of a 132/9 list: a 39-byte head whose byte 38 holds the count, then records of
// 337 bytes. The third record starts at 39 + 674 = 713 and ends at 1050, exactly the size asked
// for.
Bytes SampleQuestions() {
  const DWORD now = static_cast<DWORD>(std::time(nullptr));
  const char* roles[] = {"张三", "李四", "王五"};
  const char* texts[] = {"充值后元宝没有到账", "人物卡在地图边缘出不来", "装备被盗请帮忙找回"};
  Bytes b = Command(132, 9, 39 + 337 * 3);
  b[38] = 3;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = 39 + 337 * i;
    PutU32(b, at, 5);
    PutU32(b, at + 4, static_cast<std::uint32_t>(301 + i));
    PutU32(b, at + 8, static_cast<std::uint32_t>(701 + i));
    PutText(b, at + 12, 32, roles[i]);
    PutText(b, at + 44, 32, "魏国");
    b[at + 76] = static_cast<unsigned char>(1 + 2 * i);
    PutText(b, at + 77, 256, texts[i]);
    // Asked 5, 25 and 45 seconds ago, so the rows show different waiting times.
    PutU32(b, at + 333, now - static_cast<DWORD>(5 + 20 * i));
  }
  return b;
}

// Builds a 132/23 reply with a 46-byte head and two records of 381 bytes; serial goes in at byte
// 6, where the dialog looks to match a reply with its query.
Bytes SampleReply(DWORD serial) {
  Bytes b = Command(132, 23, 46 + 381 * 2);
  PutU32(b, 6, serial);
  PutU32(b, 42, 2);
  const char* users[] = {"玩家甲", "玩家乙"};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t at = 46 + 381 * i;
    PutText(b, at + 8, 32, users[i]);
    PutText(b, at + 73, 256, i ? "人物卡住了" : "充值没有到账");
    PutText(b, at + 329, 32, "客服小李");
    PutU32(b, at + 361, static_cast<std::uint32_t>(501 + i));
    PutU32(b, at + 365, 1700000000);
    // The delays come out as 125 and 825 seconds, one below and one above the ten minutes that the
    // statistics count as in time.
    PutU32(b, at + 369, static_cast<std::uint32_t>(1700000000 + 125 + 700 * i));
    PutU32(b, at + 373, static_cast<std::uint32_t>(2 + i));
    PutU32(b, at + 377, 3);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  const char* doneFile = argc > 2 ? argv[2] : nullptr;
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
  ::InitCommonControlsEx(&icc);
  const char* which = std::getenv("QUORVEL_SHOW");
  const std::string name = which ? which : "precede";
  SetGmName("客服小李");
  GetCurrentUser().m_name = "客服小李";
  for (int r = 0; r < 13; ++r) GetCurrentUser().GrantRight(r);
  // Zone 5 is the one SampleQuestions uses; a zone missing from this map shows a "no server name"
  // text instead.
  GetServerMap()[5] = "电信一区";

  std::unique_ptr<CDialog> dlg;
  if (name == "precede") {
    auto* p = new CPrecedeDlg();
    // Ownership passes to dlg before Create, so the object is deleted even when no window comes
    // up.
    dlg.reset(p);
    if (p->Create(IDD_PRECEDE, ::GetDesktopWindow())) {
      const Bytes q = SampleQuestions();
      p->FillQuestions(reinterpret_cast<const Cmd::Queue::t_Gm_Return100Ex*>(q.data()));
      // 702 is the account id of the second sample row (701 + 1), not its queue id 302.
      p->MarkVip(702);
      ::SetWindowPos(p->GetSafeHwnd(), nullptr, 20, 20, 900, 560, SWP_NOZORDER);
    }
  } else if (name == "duration") {
    auto* p = new CPrecedeOvertimeSetDlg();
    p->m_title = "修改预处理的超时显示";
    p->m_value = 10;
    dlg.reset(p);
    p->Create(IDD_PRECEDE_OVERTIME, static_cast<CWnd*>(nullptr));
  } else if (name == "chatlog") {
    auto* p = new CChatLogDlg();
    dlg.reset(p);
    if (p->Create(IDD_CHATLOG, ::GetDesktopWindow())) {
      // A dialog's first query carries serial 1 and replies with another serial are dropped, so
      // serial 0 suits a dialog that has asked nothing yet.
      const Bytes r = SampleReply(0);
      p->OnReply(reinterpret_cast<const Cmd::t_NullCmd*>(r.data()));
    }
  } else if (name == "maxcount") {
    auto* p = new CSetMaxCountDlg();
    p->m_total = "350";
    p->m_tip = 3;
    dlg.reset(p);
    p->Create(IDD_SET_MAX_COUNT, static_cast<CWnd*>(nullptr));
  } else {
    // Any name not matched above also lands here, so a mistyped QUORVEL_SHOW shows the control
    // settings rather than an error.
    auto* p = new CControlSettingDlg();
    dlg.reset(p);
    if (p->Create(IDD_CONTROL_SETTING, ::GetDesktopWindow())) {
      CUser u;
      u.m_id = 12;
      u.m_name = "客服小王";
      u.m_groupId = 3;
      u.m_maxAutoOrders = 5;
      u.m_working = true;
      u.GrantRight(1);
      u.GrantRight(9);
      // Records() is the data and the list is its view: the new record gets its row from
      // RefillList.
      p->Records()[0] = u;
      p->RefillList();
    }
  }
  HWND wnd = dlg ? dlg->GetSafeHwnd() : nullptr;
  if (wnd == nullptr) {
    std::fprintf(stderr, "the %s window is not created\n", name.c_str());
    return 1;
  }
  RECT r{};
  ::GetWindowRect(wnd, &r);
  // The other windows are moved but keep the size of their template; precede got its place and
  // size above.
  if (name != "precede") ::SetWindowPos(wnd, nullptr, 20, 20, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  kestro::testing::ShowUntilDone(wnd, ms, doneFile);
  ::DestroyWindow(wnd);
  return 0;
}
