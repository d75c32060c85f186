/*
 * Joins window handles to C++ objects and routes their messages. A window property holds the
 * object's pointer; AfxWndProc looks it up and calls Dispatch, which runs WindowProc, the message
 * maps and, when no entry handles the message, the previous window procedure. An object gets its
 * window by creation, where the thread's pending object is bound at the first message, or by
 * subclassing an existing window. Dispatch also counts nesting, so an object whose window dies
 * inside its own handler is finished after the outermost message returns.
 */
#include "mfcstyle/wnd.h"

#include <map>
#include <memory>
#include <mutex>

#include "atlwtl/messagebox.h"

namespace {

const TCHAR kObjectProp[] = TEXT("Kestro.MfcObject");
const TCHAR kClassName[] = TEXT("KestroMfcWnd");

thread_local CWnd* t_creating = nullptr;  // the object whose window this thread is creating
thread_local std::map<HWND, std::unique_ptr<CWnd>>* t_temps = nullptr;

std::map<HWND, std::unique_ptr<CWnd>>& Temps() {
  if (t_temps == nullptr) t_temps = new std::map<HWND, std::unique_ptr<CWnd>>();
  return *t_temps;
}

}  // namespace

void AfxCreationAccess::SetCreating(CWnd* w) { t_creating = w; }

// Clears the slot as it reads it, so a pending object is handed out once and later windows do not
// get it.
CWnd* AfxCreationAccess::TakeCreating() {
  CWnd* w = t_creating;
  t_creating = nullptr;
  return w;
}

LPCTSTR AfxDefaultWndClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = ::GetModuleHandle(nullptr);
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    ::RegisterClassEx(&wc);
  });
  return kClassName;
}

CWnd::CWnd() : m_hWnd(nullptr), m_superProc(::DefWindowProc), m_currentMsg{}, m_depth(0), m_ncDestroyed(false),
               m_subclassed(false), m_deleteWhenDone(false) {}

CWnd::CWnd(HWND hwnd) : CWnd() { m_hWnd = hwnd; }

CWnd::~CWnd() {
  // A window that outlives its object gets its own procedure back.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd) && ::GetProp(m_hWnd, kObjectProp) == this) {
    if (m_subclassed) UnsubclassWindow();
    else Unbind();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  return hwnd ? static_cast<CWnd*>(::GetProp(hwnd, kObjectProp)) : nullptr;
}

// Gives the bound object, or else a per-thread wrapper that lives until DeleteTempMap; callers
// must not keep that pointer longer. The wrapper is not bound and gets no messages.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  std::unique_ptr<CWnd>& slot = Temps()[hwnd];
  if (!slot) slot.reset(new CWnd(hwnd));
  return slot.get();
}

void CWnd::DeleteTempMap() {
  delete t_temps;
  t_temps = nullptr;
}

// Stores the handle without setting the property, so messages do not reach the object;
// SubclassWindow is the way to receive them.
BOOL CWnd::Attach(HWND hwnd) {
  if (m_hWnd != nullptr || hwnd == nullptr) return FALSE;
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h != nullptr && ::GetProp(h, kObjectProp) == this) {
    if (m_subclassed) return UnsubclassWindow();
    Unbind();
  }
  m_hWnd = nullptr;
  return h;
}

bool CWnd::Bind(HWND hwnd) {
  // A window holds one object at a time, so a second Bind is refused.
  if (hwnd == nullptr || ::GetProp(hwnd, kObjectProp) != nullptr) return false;
  if (!::SetProp(hwnd, kObjectProp, this)) return false;
  m_hWnd = hwnd;
  return true;
}

void CWnd::Unbind() {
  if (m_hWnd != nullptr && ::GetProp(m_hWnd, kObjectProp) == this) ::RemoveProp(m_hWnd, kObjectProp);
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // Binds before the procedure is changed, so AfxWndProc finds the object from its first message
  // on.
  if (m_hWnd != nullptr || !::IsWindow(hwnd) || !Bind(hwnd)) return FALSE;
  m_superProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  if (m_superProc == nullptr) {
    Unbind();
    m_hWnd = nullptr;
    m_superProc = ::DefWindowProc;
    return FALSE;
  }
  m_subclassed = true;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent != nullptr && SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  HWND h = m_hWnd;
  if (h == nullptr) return nullptr;
  if (m_subclassed) ::SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
  Unbind();
  m_subclassed = false;
  m_superProc = ::DefWindowProc;
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, LPVOID param) {
  if (m_hWnd != nullptr) return FALSE;
  const bool own = className == nullptr;
  if (own) {
    className = AfxDefaultWndClass();
    AfxCreationAccess::SetCreating(this);
  }
  HWND h = ::CreateWindowEx(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId,
                            ::GetModuleHandle(nullptr), param);
  // Empties the slot if no message took it; otherwise the next window of the default class on this
  // thread would be bound to this object.
  AfxCreationAccess::TakeCreating();
  if (h == nullptr) return FALSE;
  // A named class brings its own procedure, so the object takes over after creation and does not
  // see the creation messages.
  if (!own && !SubclassWindow(h)) {
    ::DestroyWindow(h);
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr && ::DestroyWindow(m_hWnd); }

// Works for objects made with new. With no message running the object is gone when DestroyWindow
// returns, so no member may be touched after that success; inside a message, Dispatch deletes it
// later.
void CWnd::DestroyAndDelete() {
  m_deleteWhenDone = true;
  // Its WM_NCDESTROY, or the outermost message now running, deletes.
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this && ::DestroyWindow(m_hWnd)) return;
  if (m_depth == 0) delete this;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT code = 0, id = 0;
  if (message == WM_COMMAND) {
    code = HIWORD(wParam);
    id = LOWORD(wParam);
  } else if (message == WM_NOTIFY) {
    const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
    if (h == nullptr) return FALSE;
    code = h->code;
    id = static_cast<UINT>(h->idFrom);
  }
  // Searches the derived class's map first, then its bases. The first matching entry decides, even
  // when it returns FALSE.
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
      if (e->nMessage != message) continue;
      if (message == WM_COMMAND || message == WM_NOTIFY) {
        // AFX_CODE_COMMAND takes codes 0 and 1, menu and accelerator: wParam 0x000103EB splits
        // into code 1 and id 1003, which fits a range of 1003 to 1004.
        const bool codeMatches =
            e->nCode == code || (e->nCode == AFX_CODE_COMMAND && message == WM_COMMAND && code <= 1);
        if (!codeMatches || id < e->nID || id > e->nLastID) continue;
      }
      if (e->pfn(this, message, wParam, lParam, result)) return TRUE;
      return FALSE;
    }
  }
  return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (OnWndMsg(message, wParam, lParam, &r)) return r;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProc(m_superProc, m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  return m_currentMsg.hwnd ? DefWindowProc(m_currentMsg.message, m_currentMsg.wParam, m_currentMsg.lParam) : 0;
}

LRESULT CWnd::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A handler may cause nested messages; the saved copy lets Default repeat the right one after
  // they return.
  const MSG saved = m_currentMsg;
  m_currentMsg = MSG{hwnd, message, wParam, lParam, 0, {0, 0}};
  ++m_depth;
  const LRESULT r = WindowProc(message, wParam, lParam);
  m_currentMsg = saved;
  // Comes after WindowProc, so the handlers and the old procedure still see WM_NCDESTROY with the
  // handle in place.
  if (message == WM_NCDESTROY) {
    Unbind();
    if (m_subclassed) ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    m_subclassed = false;
    m_superProc = ::DefWindowProc;
    m_hWnd = nullptr;
    m_ncDestroyed = true;
  }
  // If a handler at depth 1 destroys the window, WM_NCDESTROY runs at depth 2 and leaves the depth
  // at 1, so the final steps wait until that handler has returned.
  if (--m_depth == 0 && (m_ncDestroyed || (m_deleteWhenDone && m_hWnd == nullptr))) {
    const bool deleteNow = m_deleteWhenDone;
    const bool ncDestroyed = m_ncDestroyed;
    m_ncDestroyed = false;
    if (ncDestroyed) PostNcDestroy();  // may delete this (then deleteNow is false)
    if (deleteNow) delete this;
  }
  return r;
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandlePermanent(hwnd);
  if (w == nullptr) {
    w = AfxCreationAccess::TakeCreating();
    if (w == nullptr || !w->Bind(hwnd)) return ::DefWindowProc(hwnd, message, wParam, lParam);
  }
  return w->Dispatch(hwnd, message, wParam, lParam);
}

std::string CWnd::GetWindowText() const {
  const int n = ::GetWindowTextLengthA(m_hWnd);
  // The extra character is room for the terminator; the count really copied then trims the string,
  // which is empty on failure.
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  const int got = ::GetWindowTextA(m_hWnd, &s[0], n + 1);
  s.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return s;
}

std::string CWnd::GetDlgItemText(int id) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  // The temporary object is not bound, so its destructor leaves the item's window alone.
  return item ? CWnd(item).GetWindowText() : std::string();
}

void CWnd::ScreenToClient(LPRECT r) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(r), 2); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
  const DWORD style = GetStyle();
  // Removal comes first, so a bit named in both masks ends up set.
  const DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
  return TRUE;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) { return ShowMessageBox(m_hWnd, text, caption, type); }
