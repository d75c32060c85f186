// Page clicks for a running client, for end-to-end tests only. A test build
// of the client holds a ClickInjector: a hidden window of class
// "KestroClickInjector" on its user-interface thread. A driver process sends
// it WM_COPYDATA (marker kClickInjectorMarker, text "<window> <element id>",
// the window a decimal handle) with SendPageClick; the injector calls the
// `OnClick` of the object that the window's browser control (1002) offers its
// page as window.external, with a page element whose id is the text, exactly
// as the page's script does, so the window's own right check runs.
//
// ClickInjector: the user-interface thread that made it. SendPageClick: any
// thread of another process.
#pragma once

#include <windows.h>

#include <string>

namespace kestro {
namespace testing {

const ULONG_PTR kClickInjectorMarker = 0x4B434C4B;  // "KCLK"

class ClickInjector {
 public:
  // Makes the hidden window; without it (a failure is printed to stderr)
  // no click can be injected.
  ClickInjector();
  ~ClickInjector();
  ClickInjector(const ClickInjector&) = delete;
  ClickInjector& operator=(const ClickInjector&) = delete;

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The click described by the request; true once it was handed to the
  // page object (the driver is answered before the command runs, which may
  // show modal boxes).
  static bool Deliver(const COPYDATASTRUCT& request);

  HWND m_wnd = nullptr;
};

// Delivers a click on the element `id` of the page in `window` (a window of
// another process that holds a ClickInjector); true when the injector
// answered that it handed the click to the page object within `ms`.
bool SendPageClick(HWND window, const std::string& id, DWORD ms = 10000);

}  // namespace testing
}  // namespace kestro
