// The wrapper test dialog of the resource library with one wrapper of each
// kind attached, as an owning dialog attaches them; used by the wrapper
// tests and the screenshot program.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "atlwtl/atlwtl.h"
#include "checkbox.h"
#include "comboboxwrapper.h"
#include "editwrapper.h"
#include "listctrlwrapper.h"
#include "listctrlwrapperex.h"
#include "listviewdata.h"
#include "monitorlistctrl.h"
#include "resource.h"
#include "staticwrapper.h"
#include "treeviewwrapper.h"

class WrapperDlg : public CDialogImpl<WrapperDlg> {
 public:
  enum { IDD = IDD_WRAPPERS };

  CStaticWrapper title;
  CEditWrapper edit;
  CComboBoxWrapper number;
  CCheckComboCtrl checks;
  CTreeViewWrapper tree;
  CListCtrlWrapper list;
  CListCtrlWrapperEx dataList;
  CMonitorListCtrl monitor;
  CMonitorListCtrl monitorOff;  // same columns, its switch left off
  CListViewData data;
  // What reached the dialog: "parentcmd", "delall", "del<row>".
  std::vector<std::string> events;

  BEGIN_MSG_MAP(WrapperDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_LIST_PARENT_CMD, OnParentCmd)
    NOTIFY_CODE_HANDLER(LVN_DELETEALLITEMS, OnDeleteAll)
    NOTIFY_CODE_HANDLER(LVN_DELETEITEM, OnDeleteItem)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    title.SubclassWindow(GetDlgItem(IDC_WRAP_STATIC));
    edit.SubclassWindow(GetDlgItem(IDC_WRAP_EDIT));
    edit.SetMaxLength(240, false);
    number.SubclassWindow(GetDlgItem(IDC_WRAP_NUMBER));
    checks.SubclassWindow(GetDlgItem(IDC_WRAP_CHECKCOMBO));
    tree.SubclassWindow(GetDlgItem(IDC_WRAP_TREE));
    // The check boxes get their images only when the style is set after creation.
    tree.ModifyStyle(TVS_CHECKBOXES, 0);
    tree.ModifyStyle(0, TVS_CHECKBOXES);
    list.SubclassWindow(GetDlgItem(IDC_WRAP_LIST));
    list.SetColumns({"玩家名", "内容"}, false);
    dataList.SubclassWindow(GetDlgItem(IDC_WRAP_DATALIST));
    dataList.SetColumns({"服务器", "公告内容"}, false);
    data.SetColumns({"服务器", "公告内容"});
    dataList.SetDataSource(&data);
    for (CMonitorListCtrl* m : {&monitor, &monitorOff}) {
      m->SubclassWindow(GetDlgItem(m == &monitor ? IDC_WRAP_MONITOR : IDC_WRAP_MONITOR_OFF));
      m->SetColumns({"时间", "频道", "玩家", "聊天内容"}, false);
    }
    return TRUE;
  }
  LRESULT OnParentCmd(UINT, WPARAM, LPARAM, BOOL&) {
    events.push_back("parentcmd");
    return 0;
  }
  LRESULT OnDeleteAll(int, LPNMHDR, BOOL& handled) {
    events.push_back("delall");
    handled = FALSE;
    return 0;
  }
  LRESULT OnDeleteItem(int, LPNMHDR hdr, BOOL& handled) {
    events.push_back("del" + std::to_string(reinterpret_cast<LPNMLISTVIEW>(hdr)->iItem));
    handled = FALSE;
    return 0;
  }
};
