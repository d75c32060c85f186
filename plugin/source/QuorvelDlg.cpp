#include "QuorvelDlg.h"

#include <string>

#include "FileLog.h"
#include "NameTables.h"
#include "PluginState.h"
#include "User.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CQuorvelDlg, CDialog)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CQuorvelDlg::CQuorvelDlg() : CDialog(IDD_QUORVEL_DIALOG), m_quit(false) {}

CQuorvelDlg::~CQuorvelDlg() {
  m_quit = true;
  m_blink.clear();
}

BOOL CQuorvelDlg::OnInitDialog() {
  char about[128] = {0};
  HMENU menu = GetSystemMenu(FALSE);
  if (menu != nullptr && ::LoadStringA(AfxGetResourceHandle(), IDS_ABOUTBOX, about, sizeof(about)) > 0) {
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about);
  }
  HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_QUORVEL));
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  m_list.SubclassDlgItem(IDC_CHAT_LIST, this);
  CBitmap bitmap;
  if (m_images.Create(32, 32, ILC_COLOR24 | ILC_MASK, 1, 1) && bitmap.LoadBitmap(IDB_LIST_ICON)) {
    m_images.Add(&bitmap, RGB(255, 255, 255));
    m_list.SetImageList(&m_images, LVSIL_SMALL);
  }
  SetWindowText(GetWindowText() + "  " + GetGmName());
  ApplyRights();
  WriteLog("主界面初始化成功!");
  return TRUE;
}

void CQuorvelDlg::ApplyRights() {
  const CUser& user = GetCurrentUser();
  const auto enable = [this](int id, bool on) {
    if (HWND item = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(item, on);
  };
  enable(IDC_PRETREAT, user.HasRight(PRIV_PRETREAT));
  if (!user.HasRight(PRIV_REPLY)) enable(IDC_MANUAL_ACCEPT, user.HasRight(PRIV_ADMIN) || user.HasRight(PRIV_LEADER));
  enable(IDC_CONTROL_SETTINGS, user.HasRight(PRIV_CONTROL_SETTINGS));
  enable(IDC_STATISTICS, user.HasRight(PRIV_STATISTIC));
  enable(IDC_TOTAL_LIMIT, user.HasRight(PRIV_CONTROL_MAX_COUNT));
  std::string state = user.m_working ? "当前状态:工作  " : "当前状态:休息  ";
  state += user.m_autoAccept ? "正在自动接入" : "停止自动接入";
  SetDlgItemText(IDC_STATE_LINE, state);
}

void CQuorvelDlg::OnClose() {
  if (!m_quit) {
    ShowWindow(SW_HIDE);
    return;
  }
  ::DestroyWindow(m_hWnd);
}

void CQuorvelDlg::OnDestroy() {
  // Messages of the dispatch are lost from now on instead of reaching a
  // handle that may be reused.
  if (GetPanelWindow() == m_hWnd) SetPanelWindow(nullptr);
  Default();
}

void CQuorvelDlg::OnCancel() {
  if (!m_quit) ShowWindow(SW_HIDE);
}

void CQuorvelDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CDialog about(IDD_ABOUTBOX, this);
    about.DoModal();
    return;
  }
  DefWindowProc(WM_SYSCOMMAND, id, lParam);
}
