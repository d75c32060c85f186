/*
 * Ties a module to one user-interface thread. EnsureStarted makes the calling thread that thread,
 * hooks its message queue and creates a message-only window, then runs InitInstance. Work from
 * other threads arrives through that window, sent when the caller waits and posted when it does
 * not. The hook offers queued messages to the window objects, or to the application for thread
 * messages, before they are dispatched. Shutdown takes the hook and window down again, and the
 * free functions read the same application pointer.
 */
#include "mfcstyle/winapp.h"

#include <ole2.h>

#include <memory>

#include "atlwtl/messagebox.h"
#include "mfcstyle/wnd.h"

namespace {

CWinApp* g_app = nullptr;           // the module's application object; not owned
HINSTANCE g_resources = nullptr;    // set by AfxSetResourceHandle
const UINT kInvokeMessage = WM_APP + 0x3A7;
const UINT kPostedJobMessage = WM_APP + 0x3A8;  // lParam: a std::function<void()> the handler deletes
const TCHAR kInvokerClass[] = TEXT("KestroMfcInvoker");

// Finds the module holding this code from the function's own address, so in a DLL it gives the DLL
// and not the executable. The reference count stays unchanged, so the handle must not be freed.
HMODULE ThisModule() {
  HMODULE m = nullptr;
  ::GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                      reinterpret_cast<LPCTSTR>(&ThisModule), &m);
  return m;
}

}  // namespace

CWinApp::CWinApp(const char* appName)
    : m_pszAppName(appName), m_hInstance(ThisModule()), m_pMainWnd(nullptr), m_started(false), m_startResult(FALSE),
      m_uiThread(0), m_hook(nullptr), m_invoker(nullptr) {
  g_app = this;
}

CWinApp::~CWinApp() {
  Shutdown();
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  return m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr && m_pMainWnd->PreTranslateMessage(msg);
}

BOOL CWinApp::EnsureStarted() {
  if (m_started) return m_startResult;
  // Set before InitInstance runs, so a nested call returns the stored result, FALSE until then,
  // and does not start again. A failed start is remembered too.
  m_started = true;
  m_uiThread = ::GetCurrentThreadId();
  m_hook = ::SetWindowsHookEx(WH_GETMESSAGE, GetMessageHook, nullptr, m_uiThread);

  WNDCLASSEX wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = InvokerProc;
  wc.hInstance = m_hInstance;
  wc.lpszClassName = kInvokerClass;
  ::RegisterClassEx(&wc);  // fails harmlessly when already registered
  m_invoker = ::CreateWindowEx(0, kInvokerClass, TEXT(""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, m_hInstance, nullptr);

  m_startResult = InitInstance();
  return m_startResult;
}

void CWinApp::Shutdown() {
  if (!m_started) return;
  ExitInstance();
  if (m_hook != nullptr) ::UnhookWindowsHookEx(m_hook);
  m_hook = nullptr;
  // A window can only be destroyed by its own thread; at unload another
  // thread lets it go with the thread.
  if (m_invoker != nullptr && ::GetCurrentThreadId() == m_uiThread) {
    // Jobs still queued are deleted without being run, since the handler that would free them will
    // not see them any more.
    MSG msg;
    while (::PeekMessage(&msg, m_invoker, kPostedJobMessage, kPostedJobMessage, PM_REMOVE))
      delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    ::DestroyWindow(m_invoker);
  }
  m_invoker = nullptr;
  m_started = false;
}

bool CWinApp::InvokeOnUiThread(const std::function<void()>& fn) {
  if (m_invoker == nullptr || !fn) return false;
  if (::GetCurrentThreadId() == m_uiThread) {
    fn();
    return true;
  }
  // SendMessage blocks until the function has run, which keeps the caller's reference valid. The
  // user-interface thread must be handling messages, or the caller waits on.
  return ::SendMessage(m_invoker, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&fn)) == 1;
}

bool CWinApp::PostToUiThread(std::function<void()> fn) {
  if (m_invoker == nullptr || !fn) return false;
  auto* job = new std::function<void()>(std::move(fn));
  // Once posted, the job belongs to the handler; if posting fails it still belongs to this method.
  if (::PostMessage(m_invoker, kPostedJobMessage, 0, reinterpret_cast<LPARAM>(job))) return true;
  delete job;
  return false;
}

LRESULT CALLBACK CWinApp::InvokerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kInvokeMessage) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
  }
  if (message == kPostedJobMessage) {
    std::unique_ptr<std::function<void()>> job(reinterpret_cast<std::function<void()>*>(lParam));
    (*job)();
    return 0;
  }
  return ::DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CWinApp::GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  // PM_REMOVE keeps a message that is first peeked at and later removed from being offered twice.
  if (code == HC_ACTION && wParam == PM_REMOVE && msg != nullptr && msg->message != WM_NULL) {
    BOOL consumed = FALSE;
    if (msg->hwnd == nullptr) {
      if (g_app != nullptr) consumed = g_app->PreTranslateMessage(msg);
    } else {
      // The target and its parents, nearest first.
      for (HWND h = msg->hwnd; h != nullptr && !consumed; h = ::GetAncestor(h, GA_PARENT)) {
        if (CWnd* w = CWnd::FromHandlePermanent(h)) consumed = w->PreTranslateMessage(msg);
        if (h == ::GetDesktopWindow()) break;
      }
    }
    // This hook cannot take a message out of the queue, so a consumed one becomes WM_NULL, which
    // dispatching ignores.
    if (consumed) msg->message = WM_NULL;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetResourceHandle() {
  if (g_resources != nullptr) return g_resources;
  return g_app != nullptr ? g_app->m_hInstance : ::GetModuleHandle(nullptr);
}

void AfxSetResourceHandle(HINSTANCE instance) { g_resources = instance; }

HINSTANCE AfxGetInstanceHandle() { return g_app != nullptr ? g_app->m_hInstance : ::GetModuleHandle(nullptr); }

int AfxMessageBox(LPCTSTR text, UINT type) {
  const char* caption = g_app != nullptr ? g_app->m_pszAppName : nullptr;
  return ShowMessageBox(::GetActiveWindow(), text, caption, type);
}

BOOL AfxInitRichEdit2() {
  static HMODULE richEdit = ::LoadLibrary(TEXT("riched20.dll"));
  return richEdit != nullptr;
}

BOOL AfxOleInit() {
  const HRESULT hr = ::OleInitialize(nullptr);
  // RPC_E_CHANGED_MODE means the thread already uses COM in another apartment mode; that counts as
  // success here.
  return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
}
