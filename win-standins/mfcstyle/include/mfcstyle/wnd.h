// CWnd: a window handle with an object behind it and its message map.
//
// An object takes a window over when it creates it (CreateEx with a class of
// this layer, or a dialog) or subclasses it (SubclassWindow,
// SubclassDlgItem); the window finds its object through a window property.
// After WM_NCDESTROY the object forgets the handle and gets PostNcDestroy,
// which may delete it; when the window is destroyed inside one of its own
// messages, PostNcDestroy waits until the outermost of them has returned.
// An owner that frees a window object calls DestroyAndDelete, never delete:
// the object then goes only once none of its messages is being handled,
// whoever asked for it to go.
//
// Everything here runs on the thread that owns the window; FromHandle's
// temporary wrappers belong to the calling thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "mfcstyle/msgmap.h"

class CWnd {
 public:
  CWnd();
  explicit CWnd(HWND hwnd);  // a plain wrapper: the window is not taken over
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd;

  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object that has taken the window over, or null.
  static CWnd* FromHandlePermanent(HWND hwnd);
  // That object, or a wrapper of this thread kept until the thread's
  // wrappers are dropped (DeleteTempMap). Null for a null handle.
  static CWnd* FromHandle(HWND hwnd);
  static void DeleteTempMap();

  // A plain wrapper around an existing window (no messages go through it).
  BOOL Attach(HWND hwnd);
  HWND Detach();

  // Takes over an existing window: its messages go through this object's
  // map first. False when the window is invalid or already taken.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // Creates a window of this layer's class (a null class name) or of another
  // class (then taken over after its creation).
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU menuOrId, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  // Destroys the window and deletes this object once the outermost of its
  // messages now being handled has returned (at once when none is). The
  // caller gives up ownership. Not for classes whose PostNcDestroy deletes.
  void DestroyAndDelete();

  // Offered every message of the thread for this window or its children
  // before it is dispatched (the thread's message hook); true consumes it.
  virtual BOOL PreTranslateMessage(MSG* msg);

  // --- message processing ---
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Walks the message maps; true when a handler took the message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Default processing of the message being handled.
  LRESULT Default();
  // After the window is gone (m_hWnd null); may delete this.
  virtual void PostNcDestroy() {}
  const MSG* GetCurrentMessage() const { return &m_currentMsg; }

  // Default handlers the message-map macros name.
  void OnClose() { Default(); }
  void OnDestroy() { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnSize(UINT, int, int) { Default(); }
  void OnSizing(UINT, LPRECT) { Default(); }
  void OnSysCommand(UINT, LPARAM) { Default(); }
  void OnPaint() { Default(); }
  void OnActivate(UINT, HWND, BOOL) { Default(); }
  HBRUSH OnCtlColor(HDC, HWND, UINT) { return nullptr; }

  // --- the usual window calls ---
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  void SetWindowText(const std::string& text) { ::SetWindowTextA(m_hWnd, text.c_str()); }
  std::string GetWindowText() const;
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  void SetDlgItemText(int id, const std::string& text) { ::SetDlgItemTextA(m_hWnd, id, text.c_str()); }
  std::string GetDlgItemText(int id) const;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
  }
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  BOOL MoveWindow(const RECT& r, BOOL repaint = TRUE) {
    return MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
  }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ScreenToClient(LPRECT r) const;
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  HWND SetActiveWindow() { return ::SetActiveWindow(m_hWnd); }
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  // A message box owned by this window (through the message-box seam).
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // Binds this object to `hwnd` (property) without changing its procedure.
  bool Bind(HWND hwnd);
  void Unbind();
  // The procedure the default processing calls.
  WNDPROC m_superProc;

 private:
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend struct AfxCreationAccess;
  LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  MSG m_currentMsg;
  int m_depth;          // messages of this window now being handled
  bool m_ncDestroyed;   // WM_NCDESTROY seen while m_depth > 0
  bool m_subclassed;    // the window's procedure is AfxWndProc because of us
  bool m_deleteWhenDone;  // DestroyAndDelete: deleted when m_depth is back to 0
};

// Owns a window object: letting it go is DestroyAndDelete, so an owner never
// frees a window that is inside one of its own messages (a box, a modal loop).
struct CWndDeleter {
  void operator()(CWnd* w) const {
    if (w != nullptr) w->DestroyAndDelete();
  }
};
template <class T>
using CWndPtr = std::unique_ptr<T, CWndDeleter>;

// The object whose window this thread is creating (consumed by the first
// message the new window gets).
struct AfxCreationAccess {
  static void SetCreating(CWnd* w);
  static CWnd* TakeCreating();
};

// The procedure of every window taken over by an object.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The class name of windows created by CreateEx with a null class name.
LPCTSTR AfxDefaultWndClass();
