/*
 * Gives the wrapper tests a live dialog and the means to watch it from outside. The spy and the
 * clipboard holder do their work between construction and destruction, so a test limits them with
 * a scope. The menu watcher runs from a timer instead, because an open menu keeps the calling code
 * blocked, and it hands over its result through static members. The colour helpers read pixels
 * already painted, so a test must have the control painted first.
 */
#include "wrappertesting.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace wraptest {

void WrapperDialogTest::SetUp() {
  DialogTest::SetUp();
  ASSERT_NE(dlg.Create(nullptr), nullptr);
  dlg.ShowWindow(SW_SHOWNORMAL);
  ui.PumpPending();
}

void WrapperDialogTest::TearDown() {
  // A test may have destroyed the dialog itself.
  if (dlg.IsWindow()) dlg.DestroyWindow();
  DialogTest::TearDown();
}

ClipboardHolder::ClipboardHolder()
    : m_opened(::CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_release(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  // The thread gets copies of the handles and so never reads the object.
  HANDLE opened = m_opened, release = m_release;
  m_thread = std::thread([opened, release] {
    BOOL open = ::OpenClipboard(nullptr);
    ::SetEvent(opened);
    ::WaitForSingleObject(release, 10000);
    if (open) ::CloseClipboard();
  });
  ::WaitForSingleObject(m_opened, 5000);
}

ClipboardHolder::~ClipboardHolder() {
  ::SetEvent(m_release);
  // The thread must have ended before the events are closed, since it waits on one of them.
  m_thread.join();
  ::CloseHandle(m_opened);
  ::CloseHandle(m_release);
}

MessageSpy::MessageSpy(HWND wnd, std::set<UINT> filter, std::function<void(Message&)> record)
    : m_wnd(wnd), m_filter(std::move(filter)), m_record(std::move(record)) {
  EXPECT_TRUE(::SetWindowSubclass(wnd, Proc, 1, reinterpret_cast<DWORD_PTR>(this)));
}

MessageSpy::~MessageSpy() {
  // The control may be gone before the spy, and then there is nothing left to remove.
  if (::IsWindow(m_wnd)) ::RemoveWindowSubclass(m_wnd, Proc, 1);
}

LRESULT CALLBACK MessageSpy::Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  auto* spy = reinterpret_cast<MessageSpy*>(self);
  if (spy->m_filter.empty() || spy->m_filter.count(msg)) {
    Message m{msg, wParam, lParam, {}};
    // Recording comes before the control's own handling, while the pointers in the parameters are
    // still valid.
    if (spy->m_record) spy->m_record(m);
    spy->messages.push_back(m);
  }
  return ::DefSubclassProc(wnd, msg, wParam, lParam);
}

std::set<COLORREF> ColoursIn(HWND wnd, RECT rc) {
  std::set<COLORREF> colours;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return colours;
  HDC wdc = ::GetDC(wnd);
  HDC mem = ::CreateCompatibleDC(wdc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A negative height puts the top row first in memory.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, wdc, rc.left, rc.top, SRCCOPY);
  ::GdiFlush();
  const auto* px = static_cast<const DWORD*>(bits);
  for (int i = 0; i < w * h; ++i) {
    DWORD p = px[i];
    // The bitmap holds red in bits 16 to 23, a COLORREF in bits 0 to 7, so the channels are taken
    // apart and put together again.
    colours.insert(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  }
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(wnd, wdc);
  return colours;
}

bool HasColour(const std::set<COLORREF>& colours, COLORREF colour, int tolerance) {
  for (COLORREF c : colours)
    if (std::abs(GetRValue(c) - GetRValue(colour)) <= tolerance && std::abs(GetGValue(c) - GetGValue(colour)) <= tolerance &&
        std::abs(GetBValue(c) - GetBValue(colour)) <= tolerance)
      return true;
  return false;
}

bool MenuWatcher::s_seen = false;
std::vector<UINT> MenuWatcher::s_items;

MenuWatcher::MenuWatcher() {
  // The results are static and would otherwise carry over from an earlier watcher.
  s_seen = false;
  s_items.clear();
  m_timer = ::SetTimer(nullptr, 0, 20, Tick);
}

MenuWatcher::~MenuWatcher() { ::KillTimer(nullptr, m_timer); }

void CALLBACK MenuWatcher::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (s_seen) return;
  // #32768 is the system's window class for menus.
  HWND popup = ::FindWindowA("#32768", nullptr);
  if (popup == nullptr || !::IsWindowVisible(popup)) return;
  HMENU menu = reinterpret_cast<HMENU>(::SendMessage(popup, MN_GETHMENU, 0, 0));
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) s_items.push_back(::GetMenuItemID(menu, i));
  s_seen = true;
  ::EndMenu();
}

}  // namespace wraptest
