// CHyperLink: a static control of a dialog turned into a link. It paints its
// text underlined in link colour, shows the hand cursor, and opens its
// target with the system's default program (the web browser) when clicked.
// User-interface thread only.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "atlwtl/windowimpl.h"

// What opens a link's target: the shell by default; a test installs its own
// to record the targets. Installed while no link is clicked.
class CHyperLinkOpener {
 public:
  virtual ~CHyperLinkOpener() = default;
  // True when a program was started for `target`.
  virtual bool Open(LPCTSTR target) {
    auto r = reinterpret_cast<INT_PTR>(::ShellExecute(nullptr, TEXT("open"), target, nullptr, nullptr, SW_SHOWNORMAL));
    return r > 32;
  }
  // The opener in use (not owned; user-interface thread only); null: the shell.
  static CHyperLinkOpener*& Current() {
    static CHyperLinkOpener* current = nullptr;
    return current;
  }
};

template <class T>
class CHyperLinkImpl : public CWindowImpl<T> {
 public:
  ~CHyperLinkImpl() override {
    if (m_font != nullptr) ::DeleteObject(m_font);
  }

  // Takes over a static control; it gets SS_NOTIFY so that clicks arrive.
  BOOL SubclassWindow(HWND hWnd) {
    if (!CWindowImpl<T>::SubclassWindow(hWnd)) return FALSE;
    this->ModifyStyle(0, SS_NOTIFY);
    if (m_target.empty()) m_target = this->GetWindowText();
    return TRUE;
  }

  // The address the link opens; the control's text when never set.
  void SetHyperLink(LPCTSTR target) { m_target = target ? target : TEXT(""); }
  const std::basic_string<TCHAR>& GetHyperLink() const { return m_target; }

  // Opens the target; true when the system started a program for it.
  virtual bool Navigate() {
    if (m_target.empty()) return false;
    CHyperLinkOpener shell;
    CHyperLinkOpener* opener = CHyperLinkOpener::Current();
    return (opener != nullptr ? opener : &shell)->Open(m_target.c_str());
  }

  BEGIN_MSG_MAP(CHyperLinkImpl)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  END_MSG_MAP()

  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(this->m_hWnd, &ps);
    RECT rc{};
    this->GetClientRect(&rc);
    HFONT old = static_cast<HFONT>(::SelectObject(dc, LinkFont()));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 255));
    std::basic_string<TCHAR> text = this->GetWindowText();
    ::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::EndPaint(this->m_hWnd, &ps);
    return 0;
  }
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&) {
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return TRUE;
  }
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    Navigate();
    bHandled = FALSE;
    return 0;
  }

 private:
  HFONT LinkFont() {
    if (m_font == nullptr) {
      LOGFONT lf{};
      HFONT base = this->GetFont();
      ::GetObject(base ? base : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), sizeof(lf), &lf);
      lf.lfUnderline = TRUE;
      m_font = ::CreateFontIndirect(&lf);
    }
    return m_font;
  }

  std::basic_string<TCHAR> m_target;
  HFONT m_font = nullptr;  // owned
};

class CHyperLink : public CHyperLinkImpl<CHyperLink> {
 public:
  BEGIN_MSG_MAP(CHyperLink)
    CHAIN_MSG_MAP(CHyperLinkImpl<CHyperLink>)
  END_MSG_MAP()
};
