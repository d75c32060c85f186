// Shows the wrapper test dialog filled as the client's dialogs fill their
// controls, so that a script can photograph it (arguments and output as
// windowshow.h says).
// Colours on show: a checked tree item with data 5 (RGB(0, 128, 64) on
// RGB(255, 150, 150)), the static in RGB(0, 0, 255) on RGB(239, 239, 239),
// the check combo "A, C", monitor rows in RGB(160, 0, 0) on RGB(200, 230, 255)
// and RGB(0, 0, 160) on RGB(255, 240, 200) (switch on, left) and the same rows
// in the list's own colours (switch off, right).
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "windowshow.h"
#include "wrapperdlg.h"

namespace {

void Fill(WrapperDlg& dlg) {
  dlg.title.SetTextColor(RGB(0, 0, 255));
  dlg.title.SetBkColor(RGB(239, 239, 239));
  dlg.title.SetText("单个角色惩罚");
  dlg.edit.SetWindowText("系统将于十分钟后维护");
  dlg.number.SetWindowText("60");
  for (const char* s : {"A", "B", "C"}) dlg.checks.AddString(s, s[0] != 'B');

  CTreeViewWrapper& tree = dlg.tree;
  auto add = [&tree](const char* text, HTREEITEM parent, int data, bool checked) {
    HTREEITEM item = tree.InsertItem(text, parent, TVI_LAST);
    tree.SetItemData(item, static_cast<DWORD_PTR>(static_cast<LONG_PTR>(data)));
    tree.SetCheckState(item, checked);
    return item;
  };
  HTREEITEM group = add("网通", TVI_ROOT, 0, false);
  add("一区 (5)", group, 5, true);
  add("二区 (-1)", group, -1, false);
  add("三区 (-2)", group, -2, false);
  add("四区 (0)", group, 0, false);
  tree.Expand(group);
  tree.SelectItem(nullptr);

  dlg.list.AddRow(CellMap{{"玩家名", "张三"}, {"内容", "大家好"}}, 0, false, -1, false);
  dlg.list.AddRow(CellMap{{"玩家名", "李四"}, {"内容", "卖装备"}}, 0, false, -1, false);
  dlg.list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);  // the last column fills the list
  for (const char* s : {"一区", "二区", "三区"}) dlg.data.AddRow({s, std::string(s) + "今晚八点维护"});
  dlg.dataList.StartRefreshTimer(CListCtrlWrapperEx::kRefreshMs);
  ::SendMessage(dlg.dataList, WM_TIMER, CListCtrlWrapperEx::kRefreshTimer, 0);

  for (CMonitorListCtrl* m : {&dlg.monitor, &dlg.monitorOff}) {
    m->AddRow(CellMap{{"时间", "08:30"}, {"频道", "世界"}, {"玩家", "张三"}, {"聊天内容", "大家好"}}, 7, false, -1, false);
    m->AddRow(CellMap{{"时间", "08:31"}, {"频道", "国家"}, {"玩家", "李四"}, {"聊天内容", "组队打副本"}}, 8, false, -1, false);
    m->AddRow(CellMap{{"时间", "08:32"}, {"频道", "私聊"}, {"玩家", "王五"}, {"聊天内容", "你好"}}, 9, false, -1, true);
    m->m_mapTextColor = {{7, RGB(160, 0, 0)}, {8, RGB(0, 0, 160)}};
    m->m_mapBkColor = {{7, RGB(200, 230, 255)}, {8, RGB(255, 240, 200)}};
    m->m_bColorOn = m == &dlg.monitor;
  }
}

}  // namespace

int main(int argc, char** argv) {
  DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  const char* doneFile = argc > 2 ? argv[2] : nullptr;
  if (!kestro::testing::InitShowModule()) return 1;
  WrapperDlg dlg;
  if (dlg.Create(nullptr) == nullptr) {
    std::fprintf(stderr, "cannot create the wrapper dialog: error %lu\n", ::GetLastError());
    return 1;
  }
  Fill(dlg);
  dlg.CenterWindow(::GetDesktopWindow());
  kestro::testing::ShowUntilDone(dlg, ms, doneFile);
  dlg.DestroyWindow();
  return 0;
}
