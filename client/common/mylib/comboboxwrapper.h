// CComboBoxWrapper: an editable combo box whose typed number is held between
// m_nMin and m_nMax (0 and 5000 for every numeric combo of the client).
// Anything that is not a whole signed 32-bit number becomes 0; a number
// below or above the bounds becomes the bound; an empty field stays empty.
//
// The owning dialog attaches it with SubclassWindow and reflects its
// notifications (REFLECT_NOTIFICATIONS). User-interface thread only.
#pragma once

#include <windows.h>

#include "atlwtl/controls.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/windowimpl.h"

class CComboBoxWrapper : public CWindowImpl<CComboBoxWrapper, CComboBox> {
 public:
  BEGIN_MSG_MAP_EX(CComboBoxWrapper)
    REFLECTED_COMMAND_CODE_HANDLER_EX(CBN_EDITUPDATE, OnEditUpdate)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  UINT32 m_nMin = 0;
  UINT32 m_nMax = 5000;

 private:
  void OnEditUpdate(UINT code, int id, HWND ctl);
};
