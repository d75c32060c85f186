/*
 * Paints and runs a window without a system frame: labels and title are drawn while the background
 * is erased, and hit-test answers make parts of the client area act as caption and close box.
 * Start-up loads the pictures, shrinks the window to its folded height and builds the game boxes
 * from the configuration; m_gameCount then tells every later step which control ids exist. Folding
 * the panel and logging in both go through the same check of the ticked games. Each way out ends
 * in CloseDialog, whose code becomes the result of the message loop.
 */
#include "MainDlg.h"

#include <windowsx.h>

#include <cstring>
#include <utility>

#include "ClientStarter.h"
#include "Utility.h"
#include "atlwtl/appmodule.h"

namespace {

constexpr char kTitleText[] = "Teldrin__Kestro";
constexpr COLORREF kLabelColour = RGB(0, 23, 37);
constexpr COLORREF kErrorColour = RGB(255, 0, 0);
constexpr COLORREF kTitleColour = RGB(250, 250, 250);
constexpr int kGameBoxWidth = 100;
constexpr int kGameBoxGapX = 20;
constexpr int kGameRowGap = 10;
constexpr int kGamesPerRow = 3;

// A bitmap selected into a memory DC for the length of a scope.
class MemoryDC {
 public:
  // Without a memory DC nothing is selected and the destructor has nothing to undo. Otherwise the
  // old bitmap goes back before the DC is deleted, which leaves the caller's bitmap free for the
  // next use or for deletion.
  MemoryDC(HDC dc, HBITMAP bitmap) : m_dc(::CreateCompatibleDC(dc)) {
    if (m_dc != nullptr) m_old = ::SelectObject(m_dc, bitmap);
  }
  ~MemoryDC() {
    if (m_dc == nullptr) return;
    ::SelectObject(m_dc, m_old);
    ::DeleteDC(m_dc);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  operator HDC() const { return m_dc; }

 private:
  HDC m_dc;
  HGDIOBJ m_old = nullptr;
};

// An object selected into a DC for the length of a scope.
class Selected {
 public:
  // A null object selects nothing, so the DC keeps its current font and the destructor restores
  // nothing.
  Selected(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(obj != nullptr ? ::SelectObject(dc, obj) : nullptr) {}
  ~Selected() {
    if (m_old != nullptr) ::SelectObject(m_dc, m_old);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

// A null or unreadable bitmap gives 0 x 0.
SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  if (bitmap == nullptr || ::GetObject(bitmap, sizeof(bm), &bm) == 0) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

void DrawText(HDC dc, POINT at, const std::string& text) {
  ::TextOutA(dc, at.x, at.y, text.data(), static_cast<int>(text.size()));
}

}  // namespace

CMainDlg::CMainDlg(std::string errorText, std::string dir) : m_errorText(std::move(errorText)), m_dir(std::move(dir)) {}

CMainDlg::~CMainDlg() {
  // The window goes here, before the members are destroyed, because its game boxes use m_gameFont
  // until they are gone.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BOOL CMainDlg::PreTranslateMessage(MSG* pMsg) {
  // IsDialogMessage supplies the keyboard handling of a modeless dialog: Tab moves between
  // controls, Enter arrives as IDOK in OnLogin and Esc as IDCANCEL in OnCancel.
  return m_hWnd != nullptr && ::IsDialogMessage(m_hWnd, pMsg);
}

BOOL CMainDlg::OnIdle() {
  return FALSE;
}

// DestroyWindow runs OnDestroy before it returns, so the dialog has left the loop's filter and
// idle lists by the time the quit message ends the loop.
void CMainDlg::CloseDialog(int exitCode) {
  ::DestroyWindow(m_hWnd);
  ::PostQuitMessage(exitCode);
}

LRESULT CMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow();
  HINSTANCE res = _Module.GetResourceInstance();
  // LR_SHARED leaves both icons to the system, so no member holds them and nothing here destroys
  // them.
  SetIcon(static_cast<HICON>(::LoadImage(res, MAKEINTRESOURCE(IDI_LOGIN), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                         ::GetSystemMetrics(SM_CYICON), LR_SHARED)),
          TRUE);
  SetIcon(static_cast<HICON>(::LoadImage(res, MAKEINTRESOURCE(IDI_LOGIN), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                         ::GetSystemMetrics(SM_CYSMICON), LR_SHARED)),
          FALSE);
  if (CMessageLoop* loop = _Module.GetMessageLoop()) {
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }
  SetWindowText(kTitleText);

  m_background.reset(static_cast<HBITMAP>(
      ::LoadImage(res, MAKEINTRESOURCE(IDB_BACKGROUND), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  m_closeImage.reset(static_cast<HBITMAP>(
      ::LoadImage(res, MAKEINTRESOURCE(IDB_CLOSEBOX), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));

  // The unfolded size in dialog units, turned into pixels by MapDialogRect to follow the dialog
  // font.
  RECT full{0, 0, 263, 363};
  MapDialogRect(&full);
  GetWindowRect(&m_rcWindow);
  if (m_background) {
    // In client pixels and as large as the 10 x 10 picture. Without the background it stays empty,
    // and PtInRect then finds no point inside.
    m_closeBox = RECT{360, 8, 370, 18};
    // The folded height. A mapped height of 600 gives 600 / 2 - 50 = 250; OnSettings later doubles
    // that to 500 and halves it again.
    m_rcWindow.bottom = m_rcWindow.top + full.bottom / 2 - 50;
    SetWindowPos(nullptr, 0, 0, m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The region covers the open window too; the system owns it afterwards.
  if (HRGN region = ::CreateRoundRectRgn(0, 0, full.right + 1, full.bottom + 1, 9, 9))
    if (!::SetWindowRgn(m_hWnd, region, TRUE)) ::DeleteObject(region);

  m_titleFont.reset(::CreateFontA(20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "宋体"));
  InitGameList();
  return TRUE;
}

void CMainDlg::InitGameList() {
  // A failed load is not reported: ReadGames then gives an empty map, and the dialog goes on
  // without game boxes.
  m_config.Load(m_dir + "\\config.xml");
  const std::map<std::string, int> games = m_config.ReadGames();
  if (games.empty()) return;
  // The names are GBK: a font of that character set shows them.
  m_gameFont.reset(::CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "MS Shell Dlg"));
  RECT first{};
  ::GetWindowRect(GetDlgItem(IDC_GAMEFIRST), &first);
  // Converts both corners, since the child windows below are placed in client coordinates.
  ScreenToClient(&first);
  first.right = first.left + kGameBoxWidth;
  const int height = first.bottom - first.top;
  RECT box = first;
  int i = 0;
  for (const auto& game : games) {
    ++i;
    // Starts a new row at the 4th, 7th, 10th box and so on. With the first box at x = 20 a row
    // stands at 20, 140 and 260; the fourth returns to 20, one box height plus 10 lower.
    if (i > 1 && i % kGamesPerRow == 1) {
      box.top = box.bottom + kGameRowGap;
      box.left = first.left;
    } else if (i > 1) {
      box.left = box.right + kGameBoxGapX;
    }
    box.right = box.left + kGameBoxWidth;
    box.bottom = box.top + height;
    HWND check = ::CreateWindowExA(0, "BUTTON", game.first.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                   box.left, box.top, kGameBoxWidth, height, m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_GAMEFIRST + i)),
                                   _Module.GetModuleInstance(), nullptr);
    // Stopping at the first failure keeps the ids without gaps, so IDC_GAMEFIRST + 1 to
    // IDC_GAMEFIRST + m_gameCount all name existing boxes. SaveGameChoice and IsGameBox rely on
    // that.
    if (check == nullptr) break;
    m_gameCount = i;
    ::SendMessage(check, WM_SETFONT, reinterpret_cast<WPARAM>(m_gameFont.get()), FALSE);
    // Only the value 1 ticks the box; any other number leaves it clear.
    if (game.second == 1) ::SendMessage(check, BM_SETCHECK, BST_CHECKED, 0);
  }
}

LRESULT CMainDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  if (CMessageLoop* loop = _Module.GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
  // Left unhandled so that the default processing of the message still runs.
  bHandled = FALSE;
  return 0;
}

LRESULT CMainDlg::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  RECT client{};
  GetClientRect(&client);
  if (m_background) {
    const SIZE size = BitmapSize(m_background.get());
    MemoryDC picture(dc, m_background.get());
    // With a constant alpha of 255 and no per-pixel alpha the picture is drawn fully opaque.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, 0};
    ::GdiAlphaBlend(dc, 0, 0, size.cx, size.cy, picture, 0, 0, size.cx, size.cy, blend);
    // A window wider than the picture continues its last column.
    if (client.right > size.cx)
      ::StretchBlt(dc, size.cx, 0, client.right - size.cx, size.cy, picture, size.cx - 1, 0, 1, size.cy, SRCCOPY);
  } else {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  }
  ::SetBkMode(dc, TRANSPARENT);
  {
    // The inner scope puts the old font back before the title font is selected.
    Selected font(dc, GetFont());
    ::SetTextColor(dc, kLabelColour);
    DrawText(dc, kUserLabel, "用户名：");
    DrawText(dc, kPasswordLabel, "密码：");
    ::SetTextColor(dc, kErrorColour);
    DrawText(dc, kErrorLine, m_errorText);
  }
  Selected font(dc, m_titleFont.get());
  ::SetTextColor(dc, kTitleColour);
  DrawText(dc, kTitle, kTitleText);
  return 1;
}

// The panel and the game boxes get a white ground; other controls keep their default colours. Both
// messages lead here because check boxes ask for their colours through WM_CTLCOLORSTATIC. The
// stock brush needs no deletion.
LRESULT CMainDlg::OnCtlColor(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
  if (id != IDC_GAMEPANEL && !IsGameBox(id)) {
    bHandled = FALSE;
    return 0;
  }
  ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
  return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
}

POINT CMainDlg::ClientPoint(LPARAM screenPoint) const {
  // These macros keep the sign. On a monitor left of the primary one x may be -10, which LOWORD
  // would turn into 65526.
  POINT pt{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
  ScreenToClient(&pt);
  return pt;
}

void CMainDlg::DrawCloseBox() {
  if (!m_closeImage) return;
  HDC dc = ::GetDC(m_hWnd);
  if (dc == nullptr) return;
  {
    MemoryDC image(dc, m_closeImage.get());
    ::BitBlt(dc, m_closeBox.left, m_closeBox.top, m_closeBox.right - m_closeBox.left,
             m_closeBox.bottom - m_closeBox.top, image, 0, 0, SRCCOPY);
  }
  ::ReleaseDC(m_hWnd, dc);
}

// Also drives the hover effect: over the close box the picture is drawn straight to the window,
// and a hit test elsewhere invalidates the spot so that the background covers it again. Answering
// HTSYSMENU makes clicks there arrive as the non-client button messages handled below.
LRESULT CMainDlg::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  const POINT pt = ClientPoint(lParam);
  if (::PtInRect(&m_closeBox, pt)) {
    DrawCloseBox();
    return HTSYSMENU;
  }
  InvalidateRect(&m_closeBox, TRUE);
  if (pt.y < kDragBand) return HTCAPTION;
  bHandled = FALSE;
  return 0;
}

LRESULT CMainDlg::OnNcLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  const POINT pt = ClientPoint(lParam);
  if (!::PtInRect(&m_closeBox, pt)) {
    bHandled = FALSE;
    return 0;
  }
  // Handled without the default processing, which would treat the press as one on the system menu.
  m_closeDown = pt;
  return 0;
}

LRESULT CMainDlg::OnNcLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  const POINT pt = ClientPoint(lParam);
  // Closes only when the button is released on the very pixel where it went down; a drag of one
  // pixel cancels. The initial point (0, 0) lies outside the box, so a release without an earlier
  // press cannot match.
  if (pt.x != m_closeDown.x || pt.y != m_closeDown.y || !::PtInRect(&m_closeBox, pt)) {
    bHandled = FALSE;
    return 0;
  }
  CloseDialog(HTSYSMENU);
  return 0;
}

LRESULT CMainDlg::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  CloseDialog(IDCANCEL);
  return 0;
}

LRESULT CMainDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(IDCANCEL);
  return 0;
}

// Both checks come before the write, so a refused choice leaves config.xml as it was. With four
// boxes the loop visits ids 1006 to 1009.
bool CMainDlg::SaveGameChoice() {
  std::vector<std::string> chosen;
  int dravine = 0;
  for (int id = IDC_GAMEFIRST + 1; id <= IDC_GAMEFIRST + m_gameCount; ++id) {
    if (IsDlgButtonChecked(id) != BST_CHECKED) continue;
    // The caption is the name ReadGames returned, which SetEnabledGames compares with the file's
    // names.
    chosen.push_back(CWindow(GetDlgItem(id)).GetWindowText());
    if (chosen.back().find("Dravine") != std::string::npos) ++dravine;
  }
  if (chosen.empty()) {
    MessageBox("至少需要选中一个游戏自动启动!", "提示", MB_OK | MB_ICONERROR);
    return false;
  }
  if (dravine > 1) {
    MessageBox("Dravine和Dravine(Sovak版)只能选择一个!", "提示", MB_OK | MB_ICONERROR);
    return false;
  }
  m_config.SetEnabledGames(chosen);  // a file that cannot be written does not stop the login
  return true;
}

LRESULT CMainDlg::OnSettings(WORD, WORD, HWND, BOOL&) {
  // Read afresh because the user may have dragged the window since the last resize.
  GetWindowRect(&m_rcWindow);
  const int height = m_rcWindow.bottom - m_rcWindow.top;
  if (m_expanded) {
    // A refused choice keeps the panel open for correction.
    if (!SaveGameChoice()) return 0;
    m_expanded = 0;
    SetDlgItemText(IDC_SETTINGS, "设置");
    m_rcWindow.bottom -= height / 2;
  } else {
    m_expanded = 1;
    SetDlgItemText(IDC_SETTINGS, "收起");
    m_rcWindow.bottom += height;
  }
  // The old client bits are not copied into the new size (they would stay
  // as stale paint); the whole window with its children is painted again
  // at once, before the next message.
  SetWindowPos(nullptr, 0, 0, m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_FRAMECHANGED);
  RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ::GdiFlush();
  return 0;
}

std::string CMainDlg::ReadCredential(int id) const {
  std::string text = CWindow(GetDlgItem(id)).GetWindowText();
  // The cut keeps whole characters: ten two-byte characters take 20 bytes, one over the limit, so
  // nine of them (18 bytes) remain.
  const size_t keep = FitAnsi(text.data(), text.size(), kMaxCredential);
  // Wiped before the resize, which would leave the cut-off characters of a password in the buffer.
  if (keep < text.size()) ::SecureZeroMemory(&text[keep], text.size() - keep);
  text.resize(keep);
  return text;
}

LRESULT CMainDlg::OnLogin(WORD, WORD, HWND, BOOL&) {
  if (!m_errorText.empty()) {
    m_errorText.clear();
    Invalidate();
  }
  // Needed only while the panel is open: folding it has already saved the choice, and a panel
  // never opened has changed nothing.
  if (m_expanded && !SaveGameChoice()) return 0;
  std::string user = ReadCredential(IDC_USERNAME);
  std::string password = ReadCredential(IDC_PASSWORD);
  if (user.empty()) {
    MessageBox("请输入用户名!", "提示", MB_OK);
    return 0;
  }
  if (password.empty()) {
    MessageBox("请输入用户密码!", "提示", MB_OK);
    return 0;
  }
  login::StartClient(m_dir, user, password);  // the launcher ends whether or not the client started
  ::SecureZeroMemory(&password[0], password.size());
  // Reached only with both fields filled. IDOK makes the exit code 1, even when StartClient
  // returned false.
  CloseDialog(IDOK);
  return 0;
}
