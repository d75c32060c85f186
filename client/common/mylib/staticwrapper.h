// CStaticWrapper: a static text painted in its own text colour on its own
// background colour, in the parent window's font. SetText redraws at once;
// the colours take effect from the next painting on.
//
// The owning dialog attaches it with SubclassWindow. User-interface thread only.
#pragma once

#include <windows.h>

#include <string>

#include "atlwtl/controls.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/windowimpl.h"

class CStaticWrapper : public CWindowImpl<CStaticWrapper, CStatic> {
 public:
  BEGIN_MSG_MAP_EX(CStaticWrapper)
    MSG_WM_PAINT(OnPaint)
  END_MSG_MAP()

  std::string m_strText;
  COLORREF m_clrBk = RGB(255, 255, 255);
  COLORREF m_clrText = RGB(0, 0, 0);

  void SetText(const std::string& text);
  void SetTextColor(COLORREF color) { m_clrText = color; }
  void SetBkColor(COLORREF color) { m_clrBk = color; }

 private:
  void OnPaint(HDC);
};
