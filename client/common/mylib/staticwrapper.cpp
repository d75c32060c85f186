/*
 * Draws m_strText in OnPaint, never the control's own window text; SetText stores the string and
 * has it painted before it returns.
 */
#include "staticwrapper.h"

void CStaticWrapper::SetText(const std::string& text) {
  m_strText = text;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CStaticWrapper::OnPaint(HDC) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (dc == nullptr) return;
  RECT rc{};
  GetClientRect(&rc);
  // A null font leaves the device context's default one selected.
  HFONT font = CWindow(GetParent()).GetFont();
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  ::SetBkColor(dc, m_clrBk);
  ::SetTextColor(dc, m_clrText);
  ::DrawText(dc, m_strText.c_str(), static_cast<int>(m_strText.size()), &rc, 0);
  if (oldFont) ::SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &ps);
}
