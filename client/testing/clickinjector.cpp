/*
 * Carries a simulated page click from a driver process into the process that owns the page.
 * SendPageClick finds the injector's hidden window in the target process and sends it a text such
 * as "65938 ok" (window handle, element id). WindowProc checks the marker, and Deliver parses the
 * text, fetches the page's external object and invokes OnClick on it with a test element. Deliver
 * replies before that call, so a true result for the driver means handed over, not finished.
 */
#include "clickinjector.h"

#include <mshtmhst.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "atlwtl/axhost.h"
#include "atlwtl/comptr.h"
#include "iewrapper.h"
#include "testelement.h"

namespace kestro {
namespace testing {

namespace {

const char kClass[] = "KestroClickInjector";
const int kBrowserControl = 1002;

// The object the page of `window`'s browser control reaches as
// window.external; null when the window is not this thread's or has none.
CComPtr<IDispatch> PageExternal(HWND window) {
  CComPtr<IDispatch> external;
  // The handle came from another process and may be stale. The COM pointers below are used without
  // marshalling, so a window of another thread is refused.
  if (!::IsWindow(window) || ::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId()) return external;
  CComPtr<IDocHostUIHandler> host;
  if (FAILED(atlwtl::AxQueryHost(::GetDlgItem(window, kBrowserControl), __uuidof(IDocHostUIHandler),
                                 reinterpret_cast<void**>(&host))) ||
      host == nullptr)
    return external;
  // S_FALSE would count as success without giving an object, so only S_OK is accepted.
  if (host->GetExternal(&external) != S_OK) external.Release();
  return external;
}

// The top-level windows of process `pid` of class `cls`, hidden ones too.
HWND FindProcessWindow(DWORD pid, const char* cls) {
  struct Search {
    DWORD pid;
    const char* cls;
    HWND found;
  } s{pid, cls, nullptr};
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(h, &owner);
        char name[64] = {};
        ::GetClassNameA(h, name, sizeof(name));
        if (owner == s->pid && std::string(name) == s->cls) s->found = h;
        // FALSE ends the enumeration, so the first match is kept.
        return s->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace

ClickInjector::ClickInjector() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &ClickInjector::WindowProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = kClass;
  // The class stays registered after an injector is gone, so a later one in the same process finds
  // it there.
  if (::RegisterClassA(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    std::fprintf(stderr, "click injector: class not registered (%lu)\n", ::GetLastError());
    return;
  }
  // A popup without WS_VISIBLE stays unseen but is top-level, so the EnumWindows search of
  // FindProcessWindow reaches it; a message-only window would not be enumerated.
  m_wnd = ::CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  if (m_wnd == nullptr) std::fprintf(stderr, "click injector: no window (%lu)\n", ::GetLastError());
}

ClickInjector::~ClickInjector() {
  if (m_wnd != nullptr && ::IsWindow(m_wnd)) ::DestroyWindow(m_wnd);
}

LRESULT CALLBACK ClickInjector::WindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* request = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (request == nullptr || request->dwData != kClickInjectorMarker) return FALSE;
    return Deliver(*request) ? TRUE : FALSE;
  }
  return ::DefWindowProcA(wnd, message, wParam, lParam);
}

bool ClickInjector::Deliver(const COPYDATASTRUCT& request) {
  // The request's bytes are the sender's until the reply: copied first.
  const std::string text(static_cast<const char*>(request.lpData), request.lpData != nullptr ? request.cbData : 0);
  // In "65938 ok" the space is at 5 and the number must end exactly there, so "65x ok" is refused.
  // The id is all that follows the first space and may hold spaces itself.
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || space + 1 >= text.size()) return false;
  char* end = nullptr;
  const unsigned long long handle = std::strtoull(text.c_str(), &end, 10);
  if (end != text.c_str() + space) return false;
  const std::wstring id = ToPageText(text.substr(space + 1));
  CComPtr<IDispatch> external = PageExternal(reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle)));
  if (external == nullptr || id.empty()) return false;
  std::wstring method = L"OnClick";
  LPOLESTR names[] = {&method[0]};
  DISPID dispid = DISPID_UNKNOWN;
  if (FAILED(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid))) return false;
  VARIANT arg;
  ::VariantInit(&arg);
  arg.vt = VT_DISPATCH;
  arg.pdispVal = TestElementCreate(id.c_str());  // the variant's reference
  if (arg.pdispVal == nullptr) return false;
  // The driver goes on now: the command may show a modal box that it answers.
  ::ReplyMessage(TRUE);
  DISPPARAMS params{&arg, nullptr, 1, 0};
  // The result is not looked at: the sender has its TRUE already.
  external->Invoke(dispid, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  ::VariantClear(&arg);
  return true;
}

bool SendPageClick(HWND window, const std::string& id, DWORD ms) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  HWND injector = pid != 0 ? FindProcessWindow(pid, kClass) : nullptr;
  if (injector == nullptr) return false;
  std::string text = std::to_string(reinterpret_cast<UINT_PTR>(window)) + " " + id;
  // The size leaves out the terminating null; the receiver builds its string from cbData.
  COPYDATASTRUCT request{kClickInjectorMarker, static_cast<DWORD>(text.size()), &text[0]};
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutA(injector, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&request), SMTO_ABORTIFHUNG, ms,
                             &answer))
    return false;
  return answer == TRUE;
}

}  // namespace testing
}  // namespace kestro
