// CTrayIconImpl<T>: an icon of the window of T in the task bar's
// notification area, with a tooltip, balloon texts and a right-click menu
// (the first popup of the menu whose id is the icon id). T derives from it
// and chains its map: CHAIN_MSG_MAP(CTrayIconImpl<T>).
//
// Threads: the thread that owns the window of T, except ShowBalloon and
// SetTooltipText, which any thread may call: every update of the icon record
// happens under the record's lock, and the shell gets a copy of it, called
// with the lock released (the shell call may run messages or wait for the
// shell).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include "ShellSeam.h"
#include "Utility.h"
#include "atlwtl/appmodule.h"
#include "atlwtl/msgmap.h"

// The icon's callback message (wParam the icon id, low word of lParam the
// mouse message).
#define WM_TRAYICON_NOTIFY 1933

namespace tray {
// The notification record of this platform without the balloon-icon handle.
const DWORD kRecordSize = static_cast<DWORD>(offsetof(NOTIFYICONDATAA, hBalloonIcon));
const std::size_t kMaxTip = 127;      // bytes of tooltip text
const std::size_t kMaxBalloon = 255;  // bytes of balloon text
const UINT kBalloonTimeoutMs = 10000;

// Copies `text` into a field of `fieldSize` bytes, cut to `maxBytes` on a
// character boundary (a GBK character is never split), terminated.
inline void CopyCut(char* field, std::size_t fieldSize, const char* text, std::size_t maxBytes) {
  const std::size_t length = std::strlen(text);
  const std::size_t keep = FitAnsi(text, length, maxBytes < fieldSize ? maxBytes : fieldSize - 1);
  std::memcpy(field, text, keep);
  field[keep] = '\0';
}
}  // namespace tray

template <class T>
class CTrayIconImpl {
 public:
  CTrayIconImpl() {
    std::memset(&m_nid, 0, sizeof(m_nid));
    m_nid.cbSize = tray::kRecordSize;
  }
  virtual ~CTrayIconImpl() { RemoveIcon(); }
  CTrayIconImpl(const CTrayIconImpl&) = delete;
  CTrayIconImpl& operator=(const CTrayIconImpl&) = delete;

  // Adds the icon of the window of T; whether the shell accepted it.
  bool InstallIcon(const char* tooltip, HICON icon, UINT id) {
    NOTIFYICONDATAA record;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_nid.hWnd = static_cast<T*>(this)->m_hWnd;
      m_nid.uID = id;
      m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
      m_nid.uCallbackMessage = WM_TRAYICON_NOTIFY;
      m_nid.hIcon = icon;
      tray::CopyCut(m_nid.szTip, sizeof(m_nid.szTip), tooltip != nullptr ? tooltip : "", tray::kMaxTip);
      record = m_nid;
    }
    const bool installed = GetShellSeam().NotifyIcon(NIM_ADD, &record) != FALSE;
    m_installed = installed;
    return installed;
  }

  // Deletes the icon; false when it was not installed.
  bool RemoveIcon() {
    if (!m_installed) return false;
    NOTIFYICONDATAA record;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_nid.uFlags = 0;
      record = m_nid;
    }
    return GetShellSeam().NotifyIcon(NIM_DELETE, &record) != FALSE;
  }

  bool SetTooltipText(const char* text) {
    if (text == nullptr) return false;
    NOTIFYICONDATAA record;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_nid.uFlags = NIF_TIP;
      tray::CopyCut(m_nid.szTip, sizeof(m_nid.szTip), text, tray::kMaxTip);
      record = m_nid;
    }
    return GetShellSeam().NotifyIcon(NIM_MODIFY, &record) != FALSE;
  }

  bool ShowBalloon(const char* text) {
    if (text == nullptr) return false;
    NOTIFYICONDATAA record;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_nid.uFlags = NIF_INFO;
      tray::CopyCut(m_nid.szInfo, sizeof(m_nid.szInfo), text, tray::kMaxBalloon);
      m_nid.uTimeout = tray::kBalloonTimeoutMs;
      record = m_nid;
    }
    return GetShellSeam().NotifyIcon(NIM_MODIFY, &record) != FALSE;
  }

  // Command made the bold default item of the tray menu; 0: the first item.
  void SetDefaultMenuItem(UINT id) { m_defaultItem = id; }
  bool IsInstalled() const { return m_installed; }

  // Called with the popup before it is shown.
  virtual void PrepareMenu(HMENU /*menu*/) {}

  BEGIN_MSG_MAP(CTrayIconImpl)
    MESSAGE_HANDLER(WM_TRAYICON_NOTIFY, OnTrayIcon)
  END_MSG_MAP()

  // A right-button release on the icon shows the tray menu at the cursor.
  LRESULT OnTrayIcon(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (wParam != m_nid.uID || LOWORD(lParam) != WM_RBUTTONUP) return 0;
    HWND owner = static_cast<T*>(this)->m_hWnd;
    HMENU menu = ::LoadMenuA(_Module.GetResourceInstance(), MAKEINTRESOURCEA(m_nid.uID));
    if (menu == nullptr) return 0;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (popup != nullptr) {
      PrepareMenu(popup);
      POINT pt{0, 0};
      ::GetCursorPos(&pt);
      if (m_defaultItem != 0) ::SetMenuDefaultItem(popup, m_defaultItem, FALSE);
      else ::SetMenuDefaultItem(popup, 0, TRUE);
      ::SetForegroundWindow(owner);
      GetShellSeam().TrackPopupMenu(popup, 0, pt.x, pt.y, owner);
      ::PostMessageA(owner, WM_NULL, 0, 0);
    }
    ::DestroyMenu(menu);
    return 0;
  }

 private:
  std::mutex m_lock;  // guards m_nid
  NOTIFYICONDATAA m_nid;
  std::atomic<bool> m_installed{false};  // set on the window's thread
  UINT m_defaultItem = 0;
};
