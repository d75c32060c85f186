// Mix-ins that turn custom-draw and owner-draw messages into calls of the
// derived class T. Map 0 handles the messages a window gets for its
// children; alternate map 1 handles the same messages reflected to the
// control itself (chain with CHAIN_MSG_MAP_ALT(CCustomDraw<T>, 1)).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "atlwtl/msgmap.h"

// T overrides any of the stage handlers (each returns CDRF_* flags).
template <class T>
class CCustomDraw {
 public:
  BEGIN_MSG_MAP(CCustomDraw<T>)
    NOTIFY_CODE_HANDLER(NM_CUSTOMDRAW, OnCustomDraw)
  ALT_MSG_MAP(1)
    REFLECTED_NOTIFY_CODE_HANDLER(NM_CUSTOMDRAW, OnCustomDraw)
  END_MSG_MAP()

  LRESULT OnCustomDraw(int, LPNMHDR hdr, BOOL& bHandled) {
    // The stage handlers are not virtual. Calling them through T* picks T's version at compile
    // time, so a misspelled override still compiles and the default here runs instead.
    T* self = static_cast<T*>(this);
    // NMCUSTOMDRAW starts with the NMHDR, so the cast is valid for this notification code only.
    auto* cd = reinterpret_cast<LPNMCUSTOMDRAW>(hdr);
    // Stages are compared whole, not bit by bit: CDDS_ITEMPREPAINT is CDDS_ITEM | CDDS_PREPAINT
    // (0x10001), so it does not land in the CDDS_PREPAINT (0x1) case.
    switch (cd->dwDrawStage) {
      case CDDS_PREPAINT: return self->OnPrePaint(static_cast<int>(hdr->idFrom), cd);
      case CDDS_POSTPAINT: return self->OnPostPaint(static_cast<int>(hdr->idFrom), cd);
      case CDDS_PREERASE: return self->OnPreErase(static_cast<int>(hdr->idFrom), cd);
      case CDDS_POSTERASE: return self->OnPostErase(static_cast<int>(hdr->idFrom), cd);
      case CDDS_ITEMPREPAINT: return self->OnItemPrePaint(static_cast<int>(hdr->idFrom), cd);
      case CDDS_ITEMPOSTPAINT: return self->OnItemPostPaint(static_cast<int>(hdr->idFrom), cd);
      case CDDS_ITEMPREERASE: return self->OnItemPreErase(static_cast<int>(hdr->idFrom), cd);
      case CDDS_ITEMPOSTERASE: return self->OnItemPostErase(static_cast<int>(hdr->idFrom), cd);
      // Only this subitem stage has a handler; CDDS_ITEMPOSTPAINT | CDDS_SUBITEM, for example,
      // goes to the default case.
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        return self->OnSubItemPrePaint(static_cast<int>(hdr->idFrom), cd);
      default:
        // Lets later map entries or default processing see a stage not listed above.
        bHandled = FALSE;
        return CDRF_DODEFAULT;
    }
  }

  // CDRF_DODEFAULT asks for no further notifications, so T must return CDRF_NOTIFYITEMDRAW here
  // before OnItemPrePaint is called.
  DWORD OnPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
  DWORD OnPostPaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
  DWORD OnPreErase(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
  DWORD OnPostErase(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
  // Likewise, CDRF_NOTIFYSUBITEMDRAW from here brings OnSubItemPrePaint, and CDRF_NOTIFYPOSTPAINT
  // brings OnItemPostPaint.
  DWORD OnItemPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
  DWORD OnItemPostPaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
  DWORD OnItemPreErase(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
  DWORD OnItemPostErase(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
  DWORD OnSubItemPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
};

// T overrides DrawItem, MeasureItem, CompareItem and DeleteItem as needed.
template <class T>
class COwnerDraw {
 public:
  BEGIN_MSG_MAP(COwnerDraw<T>)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(WM_COMPAREITEM, OnCompareItem)
    MESSAGE_HANDLER(WM_DELETEITEM, OnDeleteItem)
  ALT_MSG_MAP(1)
    MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
    MESSAGE_HANDLER(OCM_MEASUREITEM, OnMeasureItem)
    MESSAGE_HANDLER(OCM_COMPAREITEM, OnCompareItem)
    MESSAGE_HANDLER(OCM_DELETEITEM, OnDeleteItem)
  END_MSG_MAP()

  LRESULT OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&) {
    static_cast<T*>(this)->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
  }
  LRESULT OnMeasureItem(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // MeasureItem answers by writing itemWidth and itemHeight into the structure, which belongs to
    // the sender and is valid only during the message.
    static_cast<T*>(this)->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    return TRUE;
  }
  LRESULT OnCompareItem(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // The one handler whose result carries data: negative, zero or positive for the order of the
    // two items. CDialogImplBaseT::DialogResult returns it directly for WM_COMPAREITEM.
    return static_cast<T*>(this)->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
  }
  LRESULT OnDeleteItem(UINT, WPARAM, LPARAM lParam, BOOL&) {
    static_cast<T*>(this)->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
    return TRUE;
  }

  void DrawItem(LPDRAWITEMSTRUCT) {}
  void MeasureItem(LPMEASUREITEMSTRUCT) {}
  // Zero calls any two items equal, so a sorted control needs T's own version to get a meaningful
  // order.
  int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
  void DeleteItem(LPDELETEITEMSTRUCT) {}
};
