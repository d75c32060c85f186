// The sample dialog of the resource library, filled with a few rows, tree
// items and combo entries; used by the harness tests and the screenshot.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "atlwtl/atlwtl.h"
#include "resource.h"

// Fills its controls with fixed sample data on creation, then records what happens to them as
// short strings in `events`, oldest first, so that a test can drive a control and compare the last
// entry. The message map routes timers, one user message, commands and list notifications to
// handlers that add at most one entry per call. They run on the thread that owns the window, while
// it pumps or sends, so `events` has no lock and is to be read on that thread.
class SampleDlg : public CDialogImpl<SampleDlg> {
 public:
  enum { IDD = IDD_SAMPLE };
  std::vector<std::string> events;
  // Thread that last ran OnFromDispatch, 0 before that; it shows that a message sent from another
  // thread is handled on the window's own.
  DWORD handlerThread = 0;

  BEGIN_MSG_MAP(SampleDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_USER + 1, OnFromDispatch)
    COMMAND_HANDLER(IDC_SAMPLE_DROPLIST, CBN_SELCHANGE, OnSelChange)
    COMMAND_HANDLER(IDC_SAMPLE_CHECK, BN_CLICKED, OnCheck)
    COMMAND_ID_HANDLER(IDC_SAMPLE_APPLY, OnApply)
    NOTIFY_HANDLER(IDC_SAMPLE_LIST, LVN_ITEMCHANGED, OnItemChanged)
    NOTIFY_HANDLER(IDC_SAMPLE_LIST, NM_DBLCLK, OnDblClk)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CListViewCtrl list(GetDlgItem(IDC_SAMPLE_LIST));
    list.InsertColumn(0, TEXT("时间"), LVCFMT_LEFT, 120);
    list.InsertColumn(1, TEXT("玩家名"), LVCFMT_LEFT, 80);
    list.InsertColumn(2, TEXT("聊天内容"), LVCFMT_LEFT, 160);
    const char* rows[][3] = {{"2024-05-17 08:30:15", "张三", "大家好"},
                             {"2024-05-17 08:31:02", "李四", "卖装备"},
                             {"2024-05-17 08:32:40", "王五", "组队打副本"}};
    // InsertItem creates the row and its column 0; the other columns can be set only once the row
    // exists.
    for (int i = 0; i < 3; ++i) {
      list.InsertItem(i, rows[i][0]);
      list.SetItemText(i, 1, rows[i][1]);
      list.SetItemText(i, 2, rows[i][2]);
    }
    CTreeViewCtrl tree(GetDlgItem(IDC_SAMPLE_TREE));
    // The check boxes get their images only when the style is set after creation.
    tree.ModifyStyle(TVS_CHECKBOXES, 0);
    // Cleared just before, so this is a real change even if the dialog template already sets the
    // style.
    tree.ModifyStyle(0, TVS_CHECKBOXES);
    HTREEITEM net = tree.InsertItem(TEXT("网通"), TVI_ROOT, TVI_LAST);
    HTREEITEM items[] = {net, tree.InsertItem(TEXT("一区"), net, TVI_LAST),
                         tree.InsertItem(TEXT("二区"), net, TVI_LAST),
                         tree.InsertItem(TEXT("电信"), TVI_ROOT, TVI_LAST)};
    // Ticks only items[1], the first child of `net`; the harness test needs the second child
    // unticked before it clicks it.
    for (HTREEITEM item : items) tree.SetCheckState(item, item == items[1]);  // boxes shown
    // Comes after the inserts, as a node without children cannot expand.
    tree.Expand(net);
    CComboBox drop(GetDlgItem(IDC_SAMPLE_DROPLIST));
    for (const char* s : {"实时更新", "满20条更新", "满50更新"}) drop.AddString(s);
    // Selecting from code sends no CBN_SELCHANGE, so `events` gets no entry from the setup.
    drop.SetCurSel(0);
    CComboBox combo(GetDlgItem(IDC_SAMPLE_COMBO));
    combo.AddString(TEXT("60"));
    SetDlgItemText(IDC_SAMPLE_EDIT, TEXT("张三"));
    CTabCtrl tab(GetDlgItem(IDC_SAMPLE_TAB));
    tab.InsertItem(0, TEXT("区服"));
    tab.InsertItem(1, TEXT("频道"));
    SetIcon(::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO)), TRUE);
    return TRUE;
  }
  LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL&) {
    events.push_back("timer" + std::to_string(id));
    return 0;
  }
  LRESULT OnFromDispatch(UINT, WPARAM, LPARAM, BOOL&) {
    handlerThread = ::GetCurrentThreadId();
    events.push_back("dispatch");
    return 0;
  }
  LRESULT OnSelChange(WORD, WORD, HWND, BOOL&) {
    // The notification comes after the selection has changed, so this is the new index: picking
    // the third entry gives "sel2".
    events.push_back("sel" + std::to_string(CComboBox(GetDlgItem(IDC_SAMPLE_DROPLIST)).GetCurSel()));
    return 0;
  }
  LRESULT OnCheck(WORD, WORD, HWND, BOOL&) {
    events.push_back(IsDlgButtonChecked(IDC_SAMPLE_CHECK) ? "checked" : "unchecked");
    return 0;
  }
  LRESULT OnApply(WORD, WORD, HWND, BOOL&) {
    // Blocks in the box's own message loop, so the entry is added only after the answer; any
    // answer but IDYES counts as no.
    int r = MessageBox(TEXT("确定要应用吗?"), TEXT("提示"), MB_YESNO | MB_ICONQUESTION);
    events.push_back(r == IDYES ? "apply-yes" : "apply-no");
    return 0;
  }
  LRESULT OnItemChanged(int, LPNMHDR hdr, BOOL&) {
    auto* lv = reinterpret_cast<LPNMLISTVIEW>(hdr);
    // The list also reports focus changes and deselection here. Moving from row 1 to row 2 reports
    // both rows, but only row 2 gains the selected state, so only "row2" is added.
    if ((lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED))
      events.push_back("row" + std::to_string(lv->iItem));
    return 0;
  }
  LRESULT OnDblClk(int, LPNMHDR hdr, BOOL&) {
    // iItem is -1 when the double click hits no row, which gives "dbl-1".
    events.push_back("dbl" + std::to_string(reinterpret_cast<LPNMITEMACTIVATE>(hdr)->iItem));
    return 0;
  }
};
