/*
 * Hosts windows as the pages of a tab control and shows one at a time. AddTab turns a window into
 * a hidden, disabled page with a tab, SetActiveTab swaps the shown page, and PlacePage moves a
 * page into the area that CalcPageRect leaves beside the tab strip. Pages in m_pages and tabs in
 * the control are matched by index, while m_activeTab and m_hWndPage name the shown page. Pages
 * are placed again whenever the control's position changes.
 */
#include "tabctrlwrapper.h"

#include <cstddef>

#include "TxtLog.h"

namespace {

// Where tab items are inserted: the control clamps it to the end.
const int kAppendPosition = 32768;

// GDI counts in tenths of a degree, so 900 is a quarter turn. Escapement and orientation are kept
// equal because the default graphics mode does not support different values.
HFONT TurnedFont(const LOGFONTA& base, LONG tenthsOfDegree) {
  LOGFONTA font = base;
  font.lfEscapement = tenthsOfDegree;
  font.lfOrientation = tenthsOfDegree;
  return ::CreateFontIndirectA(&font);
}

}  // namespace

CTabCtrlWrapper::~CTabCtrlWrapper() { DeleteFonts(); }

// Clearing the handles lets OnCreate and the destructor both call this without deleting a font
// twice.
void CTabCtrlWrapper::DeleteFonts() {
  for (HFONT* font : {&m_fontHorizontal, &m_font90, &m_font270}) {
    if (*font != nullptr) ::DeleteObject(*font);
    *font = nullptr;
  }
}

LRESULT CTabCtrlWrapper::OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  const LRESULT result = DefWindowProc(msg, wParam, lParam);
  // The metrics in their form without the padded border (340 bytes).
  NONCLIENTMETRICSA metrics{};
  // The font's offset of 280 plus its 60 bytes gives 340. The call checks cbSize and fails for a
  // size it does not know.
  metrics.cbSize = static_cast<UINT>(offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA));
  if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
    TxtLogBase::Logf(6, "tab control: no message font (%lu)\n", static_cast<unsigned long>(::GetLastError()));
    return result;
  }
  DeleteFonts();
  m_fontHorizontal = ::CreateFontIndirectA(&metrics.lfMessageFont);
  m_font90 = TurnedFont(metrics.lfMessageFont, 900);
  m_font270 = TurnedFont(metrics.lfMessageFont, 2700);
  const DWORD style = GetStyle();
  HFONT font = m_fontHorizontal;
  // TCS_RIGHT has the same bit value as TCS_BOTTOM, so it means "right" only when TCS_VERTICAL is
  // set as well.
  if (style & TCS_VERTICAL) font = (style & TCS_RIGHT) ? m_font270 : m_font90;
  // WM_SETFONT does not hand over the font: the members must keep it alive while the control uses
  // it.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return result;
}

int CTabCtrlWrapper::AddTab(LPCTSTR title, HWND page, bool select, int image, LPARAM data) {
  CWindow wnd(page);
  wnd.ModifyStyle(WS_VISIBLE | WS_CAPTION, 0, SWP_FRAMECHANGED);
  // Only the style changes here; the page keeps the parent it has, and PlacePage allows for that.
  if (wnd.GetStyle() & WS_POPUP) wnd.ModifyStyle(WS_POPUP, WS_CHILD, SWP_FRAMECHANGED);
  wnd.EnableWindow(FALSE);
  wnd.ShowWindow(SW_HIDE);
  m_pages.Add(page);
  TCITEM item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPTSTR>(title);
  if (image != -1) {
    item.mask |= TCIF_IMAGE;
    item.iImage = image;
  }
  if (data != 0) {
    item.mask |= TCIF_PARAM;
    item.lParam = data;
  }
  const int index = static_cast<int>(SendMessage(TCM_INSERTITEM, kAppendPosition, reinterpret_cast<LPARAM>(&item)));
  if (index < 0)
    TxtLogBase::Logf(6, "tab control: tab %s refused (%lu)\n", title, static_cast<unsigned long>(::GetLastError()));
  PlacePage(page);
  // The first page is shown even when the caller did not ask for it.
  if (select || m_pages.GetSize() == 1) SetActiveTab(m_pages.GetSize() - 1);
  return index;
}

// An index out of range does nothing, which RemoveTab uses by passing -1 when no other page has to
// be shown.
void CTabCtrlWrapper::SetActiveTab(int index) {
  if (index < 0 || index >= m_pages.GetSize() || index == m_activeTab) return;
  if (m_hWndPage != nullptr) {
    ::EnableWindow(m_hWndPage, FALSE);
    ::ShowWindow(m_hWndPage, SW_HIDE);
  }
  m_hWndPage = m_pages[index];
  ::EnableWindow(m_hWndPage, TRUE);
  ::ShowWindow(m_hWndPage, SW_SHOW);
  ::SetFocus(m_hWndPage);
  ::InvalidateRect(m_hWndPage, nullptr, TRUE);
  m_activeTab = index;
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not come back through OnSelChange.
  SetCurSel(index);
}

// Hands the page back without hiding or destroying it. Removing the shown page picks its left
// neighbour, or the new first page: of three pages, removing shown page 2 shows 1, and removing
// shown page 0 shows the former page 1. m_activeTab is reset first because SetActiveTab ignores an
// index equal to the current one.
HWND CTabCtrlWrapper::RemoveTab(int index) {
  if (index < 0 || index >= m_pages.GetSize()) return nullptr;
  int next = -1;
  if (index == m_activeTab) {
    m_activeTab = -1;
    m_hWndPage = nullptr;
    if (m_pages.GetSize() > 1) next = index == 0 ? 0 : index - 1;
  } else if (index < m_activeTab) {
    --m_activeTab;  // the shown page moves up one place
  }
  OnTabRemoved(index);
  HWND page = m_pages[index];
  m_pages.RemoveAt(index);
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DeleteItem(index);
  SetActiveTab(next);
  return page;
}

void CTabCtrlWrapper::CalcPageRect(RECT& r) const {
  ::GetClientRect(m_hWnd, &r);
  if (r.bottom - r.top <= 0 || r.right - r.left <= 0) return;
  RECT first{};
  ::SendMessage(m_hWnd, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  const int rows = static_cast<int>(::SendMessage(m_hWnd, TCM_GETROWCOUNT, 0, 0));
  // The strip's thickness is the first tab's size times the number of rows, plus the gap: two rows
  // of tabs 20 high take 40 + m_stripGap. The width counts for vertical tabs, the height for the
  // others.
  const int w = (first.right - first.left) * rows + m_stripGap;
  const int h = (first.bottom - first.top) * rows + m_stripGap;
  const DWORD style = GetStyle();
  if ((style & TCS_BOTTOM) && !(style & TCS_VERTICAL)) {
    r.top += m_margin;
    r.left += m_margin;
    r.right -= m_margin;
    r.bottom -= h;
  } else if ((style & TCS_VERTICAL) && (style & TCS_RIGHT)) {
    r.top += m_margin;
    r.left += m_margin;
    r.right -= w;
    r.bottom -= m_margin;
  } else if (style & TCS_VERTICAL) {
    r.top += m_margin;
    r.left += w;
    r.right -= m_margin;
    r.bottom -= m_margin;
  } else {
    r.top += h;
    r.left += m_margin;
    r.right -= m_margin;
    r.bottom -= m_margin;
  }
}

// The rectangle is in this control's coordinates, but MoveWindow wants those of the page's parent,
// which may be another window.
void CTabCtrlWrapper::PlacePage(HWND page) const {
  RECT r{};
  CalcPageRect(r);
  ::MapWindowPoints(m_hWnd, ::GetParent(page), reinterpret_cast<LPPOINT>(&r), 2);
  ::MoveWindow(page, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

LRESULT CTabCtrlWrapper::OnWindowPosChanged(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Hidden pages are moved too, so SetActiveTab can show one without placing it.
  for (int i = 0; i < m_pages.GetSize(); ++i) PlacePage(m_pages[i]);
  bHandled = FALSE;
  return 0;
}

LRESULT CTabCtrlWrapper::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Going from the end keeps the lower indices valid while entries are removed.
  for (int i = m_pages.GetSize() - 1; i >= 0; --i) RemoveTab(i);
  bHandled = FALSE;
  return 0;
}

LRESULT CTabCtrlWrapper::OnSelChange(int, LPNMHDR, BOOL&) {
  SetActiveTab(GetCurSel());
  return 0;
}
