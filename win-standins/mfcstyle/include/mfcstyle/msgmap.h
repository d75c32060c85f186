// Message maps in the familiar static-table form:
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//     ON_MESSAGE(WM_APP + 1, OnAppMessage)   // LRESULT OnAppMessage(WPARAM, LPARAM)
//     ON_BN_CLICKED(IDC_GO, OnGo)            // void OnGo()
//     ON_WM_TIMER()                          // void OnTimer(UINT_PTR)
//   END_MESSAGE_MAP()
//
// Each entry keeps a small typed thunk instead of a cast member pointer: the
// handler's signature is checked where the entry is written. A window walks
// its class's table, then the base class's, and stops at the first entry
// that matches.
#pragma once

#include <windows.h>
#include <commctrl.h>

// A forward declaration is enough: the casts in the thunks depend on T and are checked only where
// a map entry instantiates them, with the window class complete.
class CWnd;

// Calls one handler; false when the handler leaves the message to the
// default processing.
typedef bool (*AFX_THUNK)(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// One row of a table. Rows for plain window messages leave the code and both ids at 0.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message; WM_COMMAND and WM_NOTIFY match by code and id too
  UINT nCode;     // notification code (WM_COMMAND, WM_NOTIFY)
  UINT nID;       // first control id
  // Inclusive; the single-id macros store the same id here as in nID.
  UINT nLastID;   // last control id
  AFX_THUNK pfn;  // null ends the table
};

// The base map is reached through a function, not a data pointer, so each table is built on first
// use and the order of static initialisation across source files does not matter.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Matches a WM_COMMAND of codes 0 (menu, button) and 1 (accelerator).
const UINT AFX_CODE_COMMAND = 0xFFFFFFFFu;

namespace mfcstyle {

// The handler is a template argument, so each one gets its own plain function that fits AFX_THUNK.
// The static_cast is unchecked: a table may only be walked for an object of its own class T.
template <class T, LRESULT (T::*F)(WPARAM, LPARAM)>
bool MessageThunk(CWnd* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
  *r = (static_cast<T*>(w)->*F)(wp, lp);
  return true;
}
// Serves ON_COMMAND and ON_CONTROL alike. The handler gets neither id nor code, and the message
// counts as handled whatever it does.
template <class T, void (T::*F)()>
bool CommandThunk(CWnd* w, UINT, WPARAM, LPARAM, LRESULT* r) {
  (static_cast<T*>(w)->*F)();
  *r = 0;
  return true;
}
// The low word of wParam is the control or menu id, which tells the handler which member of the
// range fired.
template <class T, void (T::*F)(UINT)>
bool CommandRangeThunk(CWnd* w, UINT, WPARAM wp, LPARAM, LRESULT* r) {
  (static_cast<T*>(w)->*F)(LOWORD(wp));
  *r = 0;
  return true;
}
// The result is cleared before the call, not after, so the handler can store its own answer
// through the second argument.
template <class T, void (T::*F)(NMHDR*, LRESULT*)>
bool NotifyThunk(CWnd* w, UINT, WPARAM, LPARAM lp, LRESULT* r) {
  *r = 0;
  (static_cast<T*>(w)->*F)(reinterpret_cast<NMHDR*>(lp), r);
  return true;
}

// The WM_ handlers under their usual names.
template <class T>
bool OnTimerThunk(CWnd* w, UINT, WPARAM wp, LPARAM, LRESULT* r) {
  static_cast<T*>(w)->OnTimer(static_cast<UINT_PTR>(wp));
  *r = 0;
  return true;
}
// Reports the message as taken, so a handler that neither calls Default nor destroys the window
// keeps it open.
template <class T>
bool OnCloseThunk(CWnd* w, UINT, WPARAM, LPARAM, LRESULT* r) {
  static_cast<T*>(w)->OnClose();
  *r = 0;
  return true;
}
template <class T>
bool OnDestroyThunk(CWnd* w, UINT, WPARAM, LPARAM, LRESULT* r) {
  static_cast<T*>(w)->OnDestroy();
  *r = 0;
  return true;
}
template <class T>
bool OnSizeThunk(CWnd* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
  // The low word is the client width and the high word the height: lParam 0x00C80140 gives 320 by
  // 200.
  static_cast<T*>(w)->OnSize(static_cast<UINT>(wp), static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
  *r = 0;
  return true;
}
// lParam points at the drag rectangle in screen coordinates. The handler may change it in place,
// and TRUE tells the system that the message was processed.
template <class T>
bool OnSizingThunk(CWnd* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
  static_cast<T*>(w)->OnSizing(static_cast<UINT>(wp), reinterpret_cast<LPRECT>(lp));
  *r = TRUE;
  return true;
}
// The low four bits of wParam are used by the system, so a handler compares after masking with
// 0xFFF0: 0xF063 becomes 0xF060, SC_CLOSE. Commands it does not want must go to Default, because
// the thunk always reports them as taken.
template <class T>
bool OnSysCommandThunk(CWnd* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
  static_cast<T*>(w)->OnSysCommand(static_cast<UINT>(wp), lp);
  *r = 0;
  return true;
}
// The handler must validate the update region, through CPaintDC or Default; otherwise WM_PAINT
// keeps coming back.
template <class T>
bool OnPaintThunk(CWnd* w, UINT, WPARAM, LPARAM, LRESULT* r) {
  static_cast<T*>(w)->OnPaint();
  *r = 0;
  return true;
}
template <class T>
bool OnActivateThunk(CWnd* w, UINT, WPARAM wp, LPARAM lp, LRESULT* r) {
  // The low word is the activation state, the high word is nonzero for a minimised window, and the
  // other window's handle may be null.
  static_cast<T*>(w)->OnActivate(LOWORD(wp), reinterpret_cast<HWND>(lp), HIWORD(wp) != 0);
  *r = 0;
  return true;
}
// The message number is passed on so that one handler can tell the kinds of control apart. A null
// brush returns false, which leaves the colours to default processing.
template <class T>
bool OnCtlColorThunk(CWnd* w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
  HBRUSH b = static_cast<T*>(w)->OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), msg);
  *r = reinterpret_cast<LRESULT>(b);
  return b != nullptr;
}

}  // namespace mfcstyle

// Ends in a private section, so members declared after it are private unless a new access label
// follows.
#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const AFX_MSGMAP* GetThisMessageMap();        \
  const AFX_MSGMAP* GetMessageMap() const override;    \
                                                       \
 private:

// Opens GetThisMessageMap and stops inside its array initialiser, so only entry macros may follow
// until END_MESSAGE_MAP closes it. The two typedefs let entries and the base link be written
// without repeating the class names.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                \
    typedef theClass ThisClass;                                                    \
    typedef baseClass TheBaseClass;                                                \
    static const AFX_MSGMAP_ENTRY entries[] = {
// The row with the null thunk is the end mark for the walk; the map then links to the base class's
// table.
#define END_MESSAGE_MAP()                                                      \
  { 0, 0, 0, 0, nullptr }                                                      \
  }                                                                            \
  ;                                                                            \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &messageMap;                                                          \
  }

#define ON_MESSAGE(message, memberFxn) \
  {message, 0, 0, 0, &mfcstyle::MessageThunk<ThisClass, &ThisClass::memberFxn>},
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, AFX_CODE_COMMAND, (UINT)(id), (UINT)(id), &mfcstyle::CommandThunk<ThisClass, &ThisClass::memberFxn>},
// Both ends are included: with 100 to 103, a command with id 102 calls the handler with 102.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                   \
  {WM_COMMAND, AFX_CODE_COMMAND, (UINT)(id), (UINT)(idLast), \
   &mfcstyle::CommandRangeThunk<ThisClass, &ThisClass::memberFxn>},
#define ON_CONTROL(code, id, memberFxn) \
  {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), &mfcstyle::CommandThunk<ThisClass, &ThisClass::memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
// Notification codes are often negative; the cast stores -2 as 0xFFFFFFFE, the form in which the
// unsigned NMHDR code carries it.
#define ON_NOTIFY(code, id, memberFxn) \
  {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id), &mfcstyle::NotifyThunk<ThisClass, &ThisClass::memberFxn>},

// The ON_WM_ macros take no handler name: the thunk calls the fixed name on ThisClass, which finds
// the class's own function or else the CWnd default. As the call comes from outside the class,
// that function must be accessible there, while handlers named in ON_MESSAGE or ON_COMMAND may be
// private.
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, &mfcstyle::OnTimerThunk<ThisClass>},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, &mfcstyle::OnCloseThunk<ThisClass>},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, &mfcstyle::OnDestroyThunk<ThisClass>},
#define ON_WM_SIZE() {WM_SIZE, 0, 0, 0, &mfcstyle::OnSizeThunk<ThisClass>},
#define ON_WM_SIZING() {WM_SIZING, 0, 0, 0, &mfcstyle::OnSizingThunk<ThisClass>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, 0, &mfcstyle::OnSysCommandThunk<ThisClass>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, &mfcstyle::OnPaintThunk<ThisClass>},
#define ON_WM_ACTIVATE() {WM_ACTIVATE, 0, 0, 0, &mfcstyle::OnActivateThunk<ThisClass>},
// Expands to four rows sharing one handler; list boxes and scroll bars are not among them.
#define ON_WM_CTLCOLOR()                                                  \
  {WM_CTLCOLORDLG, 0, 0, 0, &mfcstyle::OnCtlColorThunk<ThisClass>},      \
      {WM_CTLCOLORSTATIC, 0, 0, 0, &mfcstyle::OnCtlColorThunk<ThisClass>}, \
      {WM_CTLCOLOREDIT, 0, 0, 0, &mfcstyle::OnCtlColorThunk<ThisClass>},   \
      {WM_CTLCOLORBTN, 0, 0, 0, &mfcstyle::OnCtlColorThunk<ThisClass>},
