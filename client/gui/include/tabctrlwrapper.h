// CTabCtrlWrapper: a tab control that hosts existing dialog windows as
// pages. Each page becomes a hidden, disabled child; exactly the page of the
// selected tab is shown and enabled; every page is kept on the control's
// display area. The display area is computed in the tab control's client
// coordinates and mapped into the coordinates of the pages' parent, so the
// control need not sit at its parent's origin.
//
// The parent reflects the control's notifications back to it
// (REFLECT_NOTIFICATIONS) for the selection change. When the control is
// destroyed the tabs are removed from the last to the first.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "atlwtl/controls.h"
#include "atlwtl/simplearray.h"
#include "atlwtl/windowimpl.h"

class CTabCtrlWrapper : public CWindowImpl<CTabCtrlWrapper, CTabCtrlT<CWindow>> {
 public:
  DECLARE_WND_SUPERCLASS(nullptr, WC_TABCONTROL)

  CTabCtrlWrapper() = default;
  ~CTabCtrlWrapper() override;

  BEGIN_MSG_MAP(CTabCtrlWrapper)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_WINDOWPOSCHANGED, OnWindowPosChanged)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    REFLECTED_NOTIFY_CODE_HANDLER(TCN_SELCHANGE, OnSelChange)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  void OnFinalMessage(HWND) override {}
  // Called with the index of a tab that is being removed, before it goes.
  virtual void OnTabRemoved(int /*index*/) {}

  // Appends a tab for `page` (made a hidden, disabled child) and returns the
  // control's index of it; the page is shown when `select` is set or it is
  // the only one. -1 when the control refuses the tab (the page stays listed).
  int AddTab(LPCTSTR title, HWND page, bool select, int image = -1, LPARAM data = 0);
  // Shows the page of `index`; nothing for an index out of range or the
  // active one.
  void SetActiveTab(int index);
  // Removes the tab and returns its page (null for an index out of range).
  HWND RemoveTab(int index);
  int GetPageCount() const { return m_pages.GetSize(); }
  int GetActiveTab() const { return m_activeTab; }
  HWND GetPage(int index) const { return index >= 0 && index < m_pages.GetSize() ? m_pages[index] : nullptr; }
  // The page area in the tab control's client coordinates.
  void CalcPageRect(RECT& r) const;

  int32_t m_margin = 3;    // between the control's client edge and the page
  int32_t m_stripGap = 5;  // added after the tab strip

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnWindowPosChanged(UINT, WPARAM, LPARAM, BOOL& bHandled);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
  LRESULT OnSelChange(int, LPNMHDR, BOOL&);
  // Moves a page onto the page area, in its parent's coordinates.
  void PlacePage(HWND page) const;
  void DeleteFonts();

  CSimpleArray<HWND> m_pages;  // not owned, in tab order
  int32_t m_activeTab = -1;
  HWND m_hWndPage = nullptr;  // not owned: the page shown
  HFONT m_fontHorizontal = nullptr;  // owned, the three
  HFONT m_font90 = nullptr;
  HFONT m_font270 = nullptr;
};
