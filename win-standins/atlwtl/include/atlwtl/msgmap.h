// CMessageMap and the message-map macros.
//
// A class declares its map with BEGIN_MSG_MAP(cls) ... END_MSG_MAP(); the
// entries are tested in order and the first that handles the message ends the
// walk. Handler signatures:
//   MESSAGE_HANDLER:  LRESULT f(UINT msg, WPARAM, LPARAM, BOOL& handled)
//   COMMAND_*:        LRESULT f(WORD code, WORD id, HWND ctl, BOOL& handled)
//   NOTIFY_*:         LRESULT f(int idCtrl, LPNMHDR, BOOL& handled)
// `handled` comes in TRUE; a handler that clears it lets the walk go on.
// ALT_MSG_MAP(n) starts alternate map n (used by contained windows and by the
// reflected part of mix-ins such as CCustomDraw and COwnerDraw).
// BEGIN_MSG_MAP_EX adds the handled flag m_bMsgHandled and the MSG_WM_*
// crackers, whose handlers clear it with SetMsgHandled(FALSE).
#pragma once

#include <windows.h>
#include <commctrl.h>

class CMessageMap {
 public:
  virtual ~CMessageMap() = default;
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& lResult, DWORD dwMsgMapID) = 0;
};

// Messages a parent reflects back to the control that sent them.
#ifndef OCM__BASE  // the system headers of ActiveX controls have it too
#define OCM__BASE (WM_USER + 0x1c00)
#endif
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_CTLCOLORBTN (OCM__BASE + WM_CTLCOLORBTN)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORDLG (OCM__BASE + WM_CTLCOLORDLG)
#define OCM_CTLCOLORLISTBOX (OCM__BASE + WM_CTLCOLORLISTBOX)
#define OCM_CTLCOLORMSGBOX (OCM__BASE + WM_CTLCOLORMSGBOX)
#define OCM_CTLCOLORSCROLLBAR (OCM__BASE + WM_CTLCOLORSCROLLBAR)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#define OCM_MEASUREITEM (OCM__BASE + WM_MEASUREITEM)
#define OCM_DELETEITEM (OCM__BASE + WM_DELETEITEM)
#define OCM_VKEYTOITEM (OCM__BASE + WM_VKEYTOITEM)
#define OCM_CHARTOITEM (OCM__BASE + WM_CHARTOITEM)
#define OCM_COMPAREITEM (OCM__BASE + WM_COMPAREITEM)
#define OCM_HSCROLL (OCM__BASE + WM_HSCROLL)
#define OCM_VSCROLL (OCM__BASE + WM_VSCROLL)
#define OCM_PARENTNOTIFY (OCM__BASE + WM_PARENTNOTIFY)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)

#define KESTRO_MAP_UNUSED_ \
  (void)hWnd; (void)uMsg; (void)wParam; (void)lParam; (void)lResult; (void)bHandled

#define BEGIN_MSG_MAP(theClass)                                                           \
 public:                                                                                  \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,           \
                            LRESULT& lResult, DWORD dwMsgMapID = 0) {                     \
    BOOL bHandled = TRUE;                                                                 \
    KESTRO_MAP_UNUSED_;                                                                   \
    switch (dwMsgMapID) {                                                                 \
      case 0: {

#define ALT_MSG_MAP(msgMapID) \
  } break;                    \
  case msgMapID: {

#define END_MSG_MAP() \
  } break;            \
  default: break;     \
  }                   \
  return FALSE;       \
  }

// Extended map: the class gets m_bMsgHandled, saved and restored around
// every message so that nested messages do not disturb an outer handler.
#define BEGIN_MSG_MAP_EX(theClass)                                                        \
 public:                                                                                  \
  BOOL m_bMsgHandled = FALSE;                                                             \
  BOOL IsMsgHandled() const { return m_bMsgHandled; }                                     \
  void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }                           \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,           \
                            LRESULT& lResult, DWORD dwMsgMapID = 0) {                     \
    BOOL outerHandled = m_bMsgHandled;                                                    \
    BOOL ret = ProcessWindowMessageEx(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);   \
    m_bMsgHandled = outerHandled;                                                         \
    return ret;                                                                           \
  }                                                                                       \
  BOOL ProcessWindowMessageEx(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,         \
                              LRESULT& lResult, DWORD dwMsgMapID) {                       \
    BOOL bHandled = TRUE;                                                                 \
    KESTRO_MAP_UNUSED_;                                                                   \
    switch (dwMsgMapID) {                                                                 \
      case 0: {

#define KESTRO_CALL_(expr) \
  {                        \
    bHandled = TRUE;       \
    lResult = (expr);      \
    if (bHandled) return TRUE; \
  }

#define MESSAGE_HANDLER(msg, func) \
  if (uMsg == (msg)) KESTRO_CALL_(func(uMsg, wParam, lParam, bHandled))

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func) \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) KESTRO_CALL_(func(uMsg, wParam, lParam, bHandled))

#define COMMAND_HANDLER(id, code, func)                                          \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) \
  KESTRO_CALL_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled))

#define COMMAND_ID_HANDLER(id, func)                \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) \
  KESTRO_CALL_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled))

#define COMMAND_CODE_HANDLER(code, func)                \
  if (uMsg == WM_COMMAND && HIWORD(wParam) == (code)) \
  KESTRO_CALL_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled))

#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                \
  if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) \
  KESTRO_CALL_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled))

#define NOTIFY_HANDLER(id, cd, func)                                                     \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == UINT_PTR(id) && \
      reinterpret_cast<LPNMHDR>(lParam)->code == UINT(cd))                              \
  KESTRO_CALL_(func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled))

#define NOTIFY_ID_HANDLER(id, func)                                                       \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == UINT_PTR(id)) \
  KESTRO_CALL_(func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled))

#define NOTIFY_CODE_HANDLER(cd, func)                                               \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == UINT(cd)) \
  KESTRO_CALL_(func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled))

#define NOTIFY_RANGE_HANDLER(idFirst, idLast, func)                                       \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom >= UINT_PTR(idFirst) && \
      reinterpret_cast<LPNMHDR>(lParam)->idFrom <= UINT_PTR(idLast))                      \
  KESTRO_CALL_(func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled))

// Variadic so that a template with several arguments can be named directly.
#define CHAIN_MSG_MAP(...) \
  if (__VA_ARGS__::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;

#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID) \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE;

#define CHAIN_MSG_MAP_MEMBER(theChainMember) \
  if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;

#define CHAIN_MSG_MAP_ALT_MEMBER(theChainMember, msgMapID) \
  if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE;

// Reflection: a parent sends the notifications of its controls back to them
// as OCM_* messages; the control handles them with the REFLECTED_* entries and
// gives the rest their default processing with DEFAULT_REFLECTION_HANDLER.
#define REFLECT_NOTIFICATIONS() \
  KESTRO_CALL_(this->ReflectNotifications(uMsg, wParam, lParam, bHandled))

#define DEFAULT_REFLECTION_HANDLER() \
  if (this->DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// A control that passes its notification messages on to its parent.
#define FORWARD_NOTIFICATIONS() \
  KESTRO_CALL_(this->ForwardNotifications(uMsg, wParam, lParam, bHandled))

#define REFLECTED_COMMAND_HANDLER(id, code, func)                                  \
  if (uMsg == OCM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) \
  KESTRO_CALL_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled))

#define REFLECTED_COMMAND_ID_HANDLER(id, func)       \
  if (uMsg == OCM_COMMAND && LOWORD(wParam) == (id)) \
  KESTRO_CALL_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled))

#define REFLECTED_COMMAND_CODE_HANDLER(code, func)       \
  if (uMsg == OCM_COMMAND && HIWORD(wParam) == (code)) \
  KESTRO_CALL_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled))

#define REFLECTED_NOTIFY_HANDLER(id, cd, func)                                           \
  if (uMsg == OCM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == UINT_PTR(id) && \
      reinterpret_cast<LPNMHDR>(lParam)->code == UINT(cd))                               \
  KESTRO_CALL_(func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled))

#define REFLECTED_NOTIFY_ID_HANDLER(id, func)                                             \
  if (uMsg == OCM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == UINT_PTR(id)) \
  KESTRO_CALL_(func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled))

#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func)                                      \
  if (uMsg == OCM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == UINT(cd)) \
  KESTRO_CALL_(func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled))

// ---- extended map entries (BEGIN_MSG_MAP_EX only) ----
#define KESTRO_CALL_EX_(stmt) \
  {                           \
    this->SetMsgHandled(TRUE); \
    stmt;                     \
    if (this->IsMsgHandled()) return TRUE; \
  }

// LRESULT f(UINT msg, WPARAM, LPARAM)
#define MESSAGE_HANDLER_EX(msg, func) \
  if (uMsg == (msg)) KESTRO_CALL_EX_(lResult = func(uMsg, wParam, lParam))
// void f(UINT code, int id, HWND ctl)
#define COMMAND_ID_HANDLER_EX(id, func)             \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) \
  KESTRO_CALL_EX_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam)); lResult = 0)
// LRESULT f(LPNMHDR)
#define NOTIFY_CODE_HANDLER_EX(cd, func)                                            \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == UINT(cd)) \
  KESTRO_CALL_EX_(lResult = func(reinterpret_cast<LPNMHDR>(lParam)))
// void f(UINT code, int id, HWND ctl), for a reflected WM_COMMAND
#define REFLECTED_COMMAND_CODE_HANDLER_EX(code, func)    \
  if (uMsg == OCM_COMMAND && HIWORD(wParam) == (code)) \
  KESTRO_CALL_EX_(func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam)); lResult = 0)

// BOOL f(HWND focus, LPARAM init)
#define MSG_WM_INITDIALOG(func) \
  if (uMsg == WM_INITDIALOG)    \
  KESTRO_CALL_EX_(lResult = static_cast<LRESULT>(func(reinterpret_cast<HWND>(wParam), lParam)))
// int f(LPCREATESTRUCT)
#define MSG_WM_CREATE(func) \
  if (uMsg == WM_CREATE)    \
  KESTRO_CALL_EX_(lResult = static_cast<LRESULT>(func(reinterpret_cast<LPCREATESTRUCT>(lParam))))
// void f()
#define MSG_WM_CLOSE(func) \
  if (uMsg == WM_CLOSE) KESTRO_CALL_EX_(func(); lResult = 0)
#define MSG_WM_DESTROY(func) \
  if (uMsg == WM_DESTROY) KESTRO_CALL_EX_(func(); lResult = 0)
#define MSG_WM_PAINT(func) \
  if (uMsg == WM_PAINT) KESTRO_CALL_EX_(func(reinterpret_cast<HDC>(wParam)); lResult = 0)
#define MSG_WM_PASTE(func) \
  if (uMsg == WM_PASTE) KESTRO_CALL_EX_(func(); lResult = 0)
// void f(UINT type, SIZE size)
#define MSG_WM_SIZE(func) \
  if (uMsg == WM_SIZE)    \
  KESTRO_CALL_EX_(func(static_cast<UINT>(wParam), SIZE{short(LOWORD(lParam)), short(HIWORD(lParam))}); lResult = 0)
// void f(UINT_PTR id)
#define MSG_WM_TIMER(func) \
  if (uMsg == WM_TIMER) KESTRO_CALL_EX_(func(static_cast<UINT_PTR>(wParam)); lResult = 0)
// void f(UINT ch, UINT repeat, UINT flags)
#define MSG_WM_CHAR(func) \
  if (uMsg == WM_CHAR)    \
  KESTRO_CALL_EX_(func(static_cast<UINT>(wParam), lParam & 0xFFFF, (static_cast<UINT>(lParam) >> 16) & 0xFFFF); lResult = 0)
// void f(UINT keys, POINT pt)
#define MSG_WM_MOUSEMOVE(func) \
  if (uMsg == WM_MOUSEMOVE)    \
  KESTRO_CALL_EX_(func(static_cast<UINT>(wParam), POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}); lResult = 0)
#define MSG_WM_LBUTTONDOWN(func) \
  if (uMsg == WM_LBUTTONDOWN)    \
  KESTRO_CALL_EX_(func(static_cast<UINT>(wParam), POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}); lResult = 0)
