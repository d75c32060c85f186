/*
 * Registers window classes, pumps messages, and keeps the module-wide handles and hooks that
 * windows share. A thread hands its loop to CAppModule, which files it under that thread's id so
 * other code can find it, and then calls Run. Run asks the message filters first, dispatches what
 * they leave, and calls the idle handlers once the queue is empty. Class registration, the loop
 * map and the message box hook each have a mutex, while the object being created travels in a
 * thread-local slot.
 */
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "atlwtl/appmodule.h"
#include "atlwtl/messagebox.h"
#include "atlwtl/messageloop.h"
#include "atlwtl/windowimpl.h"

CAppModule _Module;

namespace atlwtl {

const TCHAR kWindowObjectProp[] = TEXT("Kestro.WindowObject");
const TCHAR kContainedObjectProp[] = TEXT("Kestro.ContainedObject");

namespace {
// Per thread, so windows being created on two threads at once cannot pick up each other's object.
thread_local void* t_creating = nullptr;
std::mutex g_classLock;
}  // namespace

void SetCreatingObject(void* object) { t_creating = object; }

// Empties the slot as it reads it, so a second call without a new SetCreatingObject gets null.
void* TakeCreatingObject() {
  void* p = t_creating;
  t_creating = nullptr;
  return p;
}

}  // namespace atlwtl

// ---- window classes ----

ATOM CWndClassInfo::Register(WNDPROC start, WNDPROC* superProc) {
  std::lock_guard<std::mutex> lock(atlwtl::g_classLock);
  // Registration happens once. Later calls ignore start and hand back the stored procedure and
  // atom.
  if (m_atom == 0) {
    HINSTANCE inst = ::GetModuleHandle(nullptr);
    WNDCLASSEX wc = m_wc;
    if (m_lpszOrigName != nullptr) {
      WNDCLASSEX orig{};
      orig.cbSize = sizeof(orig);
      if (!::GetClassInfoEx(nullptr, m_lpszOrigName, &orig) &&
          !::GetClassInfoEx(inst, m_lpszOrigName, &orig))
        return 0;
      pWndProc = orig.lpfnWndProc;
      wc = orig;
      wc.cbSize = sizeof(wc);
      // The copied class is registered for this module alone, even when the original was global.
      wc.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
      wc.lpszClassName = m_wc.lpszClassName;
    } else {
      pWndProc = ::DefWindowProc;
    }
    if (wc.lpszClassName == nullptr) {
      char name[sizeof(m_szAutoName) / sizeof(m_szAutoName[0])];
      // The object's own address keeps generated names distinct between live objects.
      std::snprintf(name, sizeof(name), "Kestro:%p", static_cast<void*>(this));
      for (size_t i = 0; i < sizeof(name); ++i) m_szAutoName[i] = static_cast<TCHAR>(name[i]);
      wc.lpszClassName = m_szAutoName;
    }
    wc.lpfnWndProc = start;
    wc.hInstance = inst;
    if (wc.hCursor == nullptr) wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    m_atom = ::RegisterClassEx(&wc);
    // The atom stays 0 on failure, so the next call tries again; superProc is left unwritten.
    if (m_atom == 0) return 0;
  }
  *superProc = pWndProc;
  return m_atom;
}

// ---- message loop ----

template <class P>
BOOL CMessageLoop::Add(std::vector<P*>& v, P* p) {
  if (p == nullptr) return FALSE;
  v.push_back(p);
  return TRUE;
}

// With {A, B, A} and p = A, the reverse search stops at index 2, and next(it).base() is the
// forward iterator to that same element. During a walk the slot is nulled instead, which keeps the
// walker's indexes valid.
template <class P>
BOOL CMessageLoop::Remove(std::vector<P*>& v, int busy, P* p) {
  // The most recently added entry goes first (an object may be added twice).
  auto it = std::find(v.rbegin(), v.rend(), p);
  if (p == nullptr || it == v.rend()) return FALSE;
  if (busy > 0)
    *it = nullptr;
  else
    v.erase(std::next(it).base());
  return TRUE;
}

// A nested walk leaves the count above zero, so the nulled slots stay until the outermost walk
// ends.
template <class P>
void CMessageLoop::Compact(std::vector<P*>& v, int busy) {
  if (busy == 0) v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
}

BOOL CMessageLoop::AddMessageFilter(CMessageFilter* filter) { return Add(m_filters, filter); }
BOOL CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) {
  return Remove(m_filters, m_filterBusy, filter);
}
BOOL CMessageLoop::AddIdleHandler(CIdleHandler* handler) { return Add(m_idleHandlers, handler); }
BOOL CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) {
  return Remove(m_idleHandlers, m_idleBusy, handler);
}

size_t CMessageLoop::FilterCount() const {
  return static_cast<size_t>(std::count_if(m_filters.begin(), m_filters.end(),
                                           [](CMessageFilter* f) { return f != nullptr; }));
}

// Asks the newest filter first and stops at the first that consumes the message. Filters added
// meanwhile land above the index and wait for the next message.
BOOL CMessageLoop::PreTranslateMessage(MSG* pMsg) {
  ++m_filterBusy;
  BOOL consumed = FALSE;
  // Indexes stay valid: removal while busy only nulls a slot, additions append.
  for (size_t i = m_filters.size(); i-- > 0 && !consumed;) {
    CMessageFilter* f = m_filters[i];
    if (f != nullptr && f->PreTranslateMessage(pMsg)) consumed = TRUE;
  }
  --m_filterBusy;
  Compact(m_filters, m_filterBusy);
  return consumed;
}

BOOL CMessageLoop::OnIdle(int /*idleCount*/) {
  ++m_idleBusy;
  BOOL more = FALSE;
  // The size is read again each round, so a handler added during the pass still runs in it.
  for (size_t i = 0; i < m_idleHandlers.size(); ++i) {
    CIdleHandler* h = m_idleHandlers[i];
    if (h != nullptr && h->OnIdle()) more = TRUE;
  }
  --m_idleBusy;
  Compact(m_idleHandlers, m_idleBusy);
  return more;
}

BOOL CMessageLoop::IsIdleMessage(const MSG* pMsg) {
  // These messages do not restart idle work; otherwise a handler that causes a repaint could keep
  // itself running.
  switch (pMsg->message) {
    case WM_MOUSEMOVE: case WM_NCMOUSEMOVE: case WM_PAINT: case 0x0118 /* system timer */:
      return FALSE;
    default:
      return TRUE;
  }
}

int CMessageLoop::Run() {
  bool doIdle = true;
  int idleCount = 0;
  for (;;) {
    // If OnIdle returns TRUE and then FALSE, it sees counts 0 and 1, and the loop then blocks in
    // GetMessage.
    while (doIdle && !::PeekMessage(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) doIdle = false;
    }
    BOOL r = ::GetMessage(&m_msg, nullptr, 0, 0);
    if (r == -1) continue;  // an invalid window handle; nothing to dispatch
    if (r == 0) break;      // WM_QUIT
    if (!PreTranslateMessage(&m_msg)) {
      ::TranslateMessage(&m_msg);
      ::DispatchMessage(&m_msg);
    }
    if (IsIdleMessage(&m_msg)) {
      doIdle = true;
      idleCount = 0;
    }
  }
  return static_cast<int>(m_msg.wParam);
}

// ---- module ----

HRESULT CAppModule::Init(void* /*objMap*/, HINSTANCE instance, const GUID* /*libId*/) {
  if (instance == nullptr) instance = ::GetModuleHandle(nullptr);
  m_instance = instance;
  HINSTANCE expected = nullptr;
  // Keeps a resource instance that was set before Init.
  m_resInstance.compare_exchange_strong(expected, instance);
  m_mainThreadId = ::GetCurrentThreadId();
  return S_OK;
}

void CAppModule::Term() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_loops.clear();
}

HINSTANCE CAppModule::GetResourceInstance() const {
  HINSTANCE h = m_resInstance.load();
  return h != nullptr ? h : ::GetModuleHandle(nullptr);
}

HINSTANCE CAppModule::SetResourceInstance(HINSTANCE instance) { return m_resInstance.exchange(instance); }

BOOL CAppModule::AddMessageLoop(CMessageLoop* loop) {
  if (loop == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(m_lock);
  // emplace does not overwrite, so a second loop on the same thread is refused and the first
  // stays.
  return m_loops.emplace(::GetCurrentThreadId(), loop).second;
}

BOOL CAppModule::RemoveMessageLoop() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_loops.erase(::GetCurrentThreadId()) != 0;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_loops.find(threadId);
  return it == m_loops.end() ? nullptr : it->second;
}

// ---- message boxes ----

namespace {
std::mutex g_boxLock;
MessageBoxHook& BoxHook() {
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

int ShowMessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  // The hook is copied and the lock dropped before the call, so a hook may itself show a box or
  // replace the hook without deadlocking.
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lock(g_boxLock);
    hook = BoxHook();
  }
  if (hook) return hook(owner, text, caption, type);
  return ::MessageBox(owner, text, caption, type);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(g_boxLock);
  MessageBoxHook old = std::move(BoxHook());
  BoxHook() = std::move(hook);
  return old;
}
