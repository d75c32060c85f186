// CEditWrapper: an edit control of a dialog template that refuses text beyond
// a length limit and says so in a balloon tip ("字数超过最大值%d").
//
// The limit counts bytes of the text as the control holds it (the system
// code page), or with `utf8` bytes of its UTF-8 form. A typed character is
// refused when the text already has the limit (backspace always passes;
// with Ctrl or Alt held the key passes, so that copy, cut, paste and undo by
// key work); a paste is refused whole when the clipboard text would take the
// text past the limit. Text already in the control is never shortened.
//
// The owning dialog attaches it with SubclassWindow in its initialisation and
// calls SetMaxLength once. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "atlwtl/controls.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/windowimpl.h"

class CEditWrapper : public CWindowImpl<CEditWrapper, CEdit> {
 public:
  BEGIN_MSG_MAP_EX(CEditWrapper)
    MSG_WM_CHAR(OnChar)
    MSG_WM_PASTE(OnPaste)
    FORWARD_NOTIFICATIONS()
  END_MSG_MAP()

  bool m_bUtf8 = false;
  UINT32 m_nMaxLen = 255;
  std::wstring m_strTip;
  EDITBALLOONTIP m_balloon;

  CEditWrapper();

  // Sets the unit and the limit, and builds the balloon text.
  void SetMaxLength(int limit, bool utf8);
  // Length of a text of the system code page in the wrapper's unit.
  UINT32 GetTextLength(const std::string& text) const;
  // Length of the control's current text in the wrapper's unit.
  UINT32 GetCurrentLength() const;

  virtual void OnPaste();
  virtual void CheckLength(UINT ch, UINT repeat, UINT flags);
  // Lets the character pass on to the control.
  virtual void CharHook(UINT ch, UINT repeat, UINT flags);

 private:
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void ShowTip();
};
