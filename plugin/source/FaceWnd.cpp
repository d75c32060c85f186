/*
 * Runs the emoticon picker from window creation to the insertion of a picture. CreatePicker makes
 * the hidden window, FillEntries lays out the cells from the code table, and ShowAbove places and
 * activates it. Mouse moves set the hovered cell, which both the drawing and the click handler
 * use. A click, a loss of focus or a deactivation hides the window but keeps it and its entries
 * for the next showing. The target must be set before a click can insert anything.
 */
#include "FaceWnd.h"

#include <gdiplus.h>
#include <richedit.h>

#include "FaceCodeTable.h"
#include "FaceManager.h"
#include "FileLog.h"
#include "RichEditPicConvert.h"

namespace {

const char kPickerClass[] = "QuorvelFacePicker";
CFaceWnd* g_picker = nullptr;  // not owned: the panel owns its picker

}  // namespace

BEGIN_MESSAGE_MAP(CFaceWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ACTIVATE()
  ON_MESSAGE(WM_MOUSEMOVE, OnMouseMove)
  ON_MESSAGE(WM_LBUTTONDOWN, OnLeftButtonDown)
  ON_MESSAGE(WM_KILLFOCUS, OnKillFocus)
  ON_MESSAGE(WM_ERASEBKGND, OnEraseBackground)
END_MESSAGE_MAP()

CFaceWnd::CFaceWnd() : m_owner(nullptr), m_target(nullptr), m_table(nullptr), m_hovered(-1) {}

CFaceWnd::~CFaceWnd() {
  // The pointer is cleared only if it is this picker, so a newer one that has replaced it stays
  // registered.
  if (g_picker == this) g_picker = nullptr;
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

CFaceWnd* CFaceWnd::Instance() { return g_picker; }

BOOL CFaceWnd::CreatePicker(HWND owner) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  // The window class outlives a picker, so a later picker in the same process finds it and skips
  // the registration.
  if (!::GetClassInfoExA(instance, kPickerClass, &wc)) {
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof(wc);
    // Windows keeps the pixels under the pop-up, so the windows beneath need not repaint when it
    // is hidden.
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kPickerClass;
    if (!::RegisterClassExA(&wc)) {
      WriteLog("表情窗口类注册失败:%lu", ::GetLastError());
      return FALSE;
    }
  }
  m_owner = owner;
  if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPickerClass, "", WS_POPUP, 500, 500, 180, 80, owner, nullptr)) {
    WriteLog("表情窗口创建失败:%lu", ::GetLastError());
    return FALSE;
  }
  // Set only after the window exists, so a failed creation is not offered through Instance.
  g_picker = this;
  return TRUE;
}

void CFaceWnd::FillEntries(const CFaceCodeTable& table) {
  m_table = &table;
  m_entries.clear();
  for (int i = 0; i < static_cast<int>(table.Faces().size()); ++i) {
    Entry entry;
    if (!table.CodesOfFace(&entry.code, &entry.description, " ", i)) continue;
    if (entry.code.size() > 8) entry.code.resize(8);
    int index = -1;
    int length = 0;
    // The code is looked up again because a click finds its face by the same search; the loop
    // index serves when the search refuses the code.
    entry.index = static_cast<short>(table.Lookup(entry.code.c_str(), entry.code.size(), &index, &length) ? index : i);
    const int n = static_cast<int>(m_entries.size());
    // Cells are placed by the count of entries kept, so a face without a code leaves no gap. Entry
    // 12 stands at x = 5 + 28 * 2 = 61, y = 5 + 28 * 1 = 33.
    const int x = kMargin + kPitch * (n % 10);
    const int y = kMargin + kPitch * (n / 10);
    entry.cell = RECT{x, y, x + kCell, y + kCell};
    m_entries.push_back(entry);
  }
}

void CFaceWnd::ShowAbove(HWND anchor) {
  if (!::IsWindow(m_owner) || !::IsWindow(anchor) || m_hWnd == nullptr) return;
  // Fifty entries make 5 rows and a height of 5 * 28 + 58 = 198, which is also the distance moved
  // up from the anchor's top edge.
  const int height = Rows() * kPitch + 58;
  RECT r{};
  ::GetWindowRect(anchor, &r);
  // The old hover must go, or a click before the first mouse move would insert the face chosen
  // last time.
  m_hovered = -1;
  m_tip.clear();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, r.left, r.top - height, kWidth, height, SWP_SHOWWINDOW);
  ::SetForegroundWindow(m_hWnd);
  ::SetFocus(m_hWnd);
  Invalidate(FALSE);
}

void CFaceWnd::Hide() {
  m_tip.clear();
  m_hovered = -1;
  // Hiding can take away focus and activation, whose handlers call Hide again; that is harmless
  // because it only resets the same state.
  if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
}

void CFaceWnd::Draw(HDC dc, const SIZE& size) {
  RECT all{0, 0, size.cx, size.cy};
  // The colour comes from the device context, so the caller has to set it first, as OnPaint does
  // for its memory context.
  HBRUSH background = ::CreateSolidBrush(::GetBkColor(dc));
  ::FillRect(dc, &all, background);
  ::DeleteObject(background);
  if (m_hovered >= 0 && m_hovered < static_cast<int>(m_entries.size())) {
    const RECT& c = m_entries[static_cast<std::size_t>(m_hovered)].cell;
    // The frame lies 3 pixels outside the 20-pixel picture: a cell at (61, 33) is framed from (58,
    // 30) to (84, 56).
    RECT frame{c.left - 3, c.top - 3, c.left + 23, c.top + 23};
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FrameRect(dc, &frame, red);
    ::DeleteObject(red);
  }
  const int rows = Rows();
  RECT tip{2, rows * kPitch + 34, 280, rows * kPitch + 62};
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 120, 0));
  HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::DrawTextA(dc, m_tip.c_str(), static_cast<int>(m_tip.size()), &tip, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ::SelectObject(dc, oldFont);
  // Before FillEntries there is no table; background and tip are already drawn by then.
  if (m_table == nullptr) return;
  Gdiplus::Graphics graphics(dc);
  for (const Entry& entry : m_entries) {
    if (entry.index < 0 || entry.index >= static_cast<int>(m_table->Faces().size())) continue;
    const CFace* face = m_table->Faces()[static_cast<std::size_t>(entry.index)].face;
    if (face == nullptr || !face->m_image) continue;
    graphics.DrawImage(face->m_image.get(), static_cast<INT>(entry.cell.left), static_cast<INT>(entry.cell.top),
                       static_cast<INT>(kCell), static_cast<INT>(kCell));
  }
}

void CFaceWnd::OnPaint() {
  PAINTSTRUCT ps{};
  HDC screen = ::BeginPaint(m_hWnd, &ps);
  if (screen == nullptr) return;
  RECT client{};
  GetClientRect(&client);
  const SIZE size{client.right, client.bottom};
  // Everything is drawn off screen and copied in one step; with the background erase suppressed,
  // this avoids flicker on each mouse move.
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size.cx > 0 ? size.cx : 1, size.cy > 0 ? size.cy : 1);
  if (memory != nullptr && bitmap != nullptr) {
    // The previous bitmap is kept to be selected back, since a bitmap still selected into a
    // context cannot be deleted.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::SetBkColor(memory, ::GetBkColor(screen));
    Draw(memory, size);
    ::BitBlt(screen, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
  }
  if (bitmap != nullptr) ::DeleteObject(bitmap);
  if (memory != nullptr) ::DeleteDC(memory);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CFaceWnd::OnMouseMove(WPARAM, LPARAM lParam) {
  // The words are unsigned, so the cast to short restores negative positions: 65533 becomes -3.
  const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  int hovered = -1;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    // Cells are 20 wide at a pitch of 28 and never overlap, so the first hit is the only one; the
    // gaps between them give -1.
    if (::PtInRect(&m_entries[i].cell, p)) {
      hovered = static_cast<int>(i);
      break;
    }
  }
  m_hovered = hovered;
  m_tip = hovered >= 0 ? "( " + m_entries[static_cast<std::size_t>(hovered)].description + " )" : std::string();
  Invalidate(FALSE);
  return 0;
}

LRESULT CFaceWnd::OnLeftButtonDown(WPARAM, LPARAM) {
  // The cell comes from the last mouse move, not from the click's own coordinates.
  if (m_hovered >= 0 && m_hovered < static_cast<int>(m_entries.size()) && ::IsWindow(m_target) && m_table) {
    const Entry& entry = m_entries[static_cast<std::size_t>(m_hovered)];
    int index = -1;
    int length = 0;
    if (m_table->Lookup(entry.code.c_str(), entry.code.size(), &index, &length)) {
      CHARRANGE range{};
      ::SendMessage(m_target, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
      // Collapses the selection to its end, so a selection from 3 to 7 becomes an insertion point
      // at 7 and the selected text is not replaced.
      range.cpMin = range.cpMax;
      ::SendMessage(m_target, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
      CRichEditPicConvert& convert = GetPicConvert();
      convert.InsertFacePicture(m_target, convert.GetFacePath(index), index);
      ::SetFocus(m_target);
    }
  }
  // Runs for every click, so one on a gap simply closes the picker.
  Hide();
  return 0;
}

LRESULT CFaceWnd::OnKillFocus(WPARAM, LPARAM) {
  Hide();
  return 0;
}

void CFaceWnd::OnActivate(UINT state, HWND, BOOL) {
  // The default handling of activation gives the window the keyboard focus, which OnKillFocus
  // relies on to notice its loss.
  Default();
  if (state == WA_INACTIVE) Hide();
}
