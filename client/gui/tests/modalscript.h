// Modal dialogs answered from a timer as a user would: each step waits for a
// visible dialog with its caption, then acts on it (Press posts a button's
// click). The timer runs on the test's thread while a modal loop pumps.
//
// User-interface thread (the test's).
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kestro {
namespace testing {

// Steps run in order, each once a dialog with its caption is up.
struct ModalScript {
  struct Step {
    std::string caption;
    std::function<void(HWND)> act;
  };
  static std::deque<Step>& Steps() {
    static std::deque<Step> steps;
    return steps;
  }
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    if (Steps().empty()) {
      ::KillTimer(nullptr, id);
      return;
    }
    HWND dlg = ::FindWindowA("#32770", Steps().front().caption.c_str());
    if (dlg == nullptr || !::IsWindowVisible(dlg)) return;
    Step step = Steps().front();
    Steps().pop_front();
    Seen().push_back(step.caption);
    step.act(dlg);
  }
  static void Start(std::vector<Step> steps) {
    Steps().assign(steps.begin(), steps.end());
    Seen().clear();
    ::SetTimer(nullptr, 0, 20, Tick);
  }
};

inline void Press(HWND dlg, int id) { ::PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

}  // namespace testing
}  // namespace kestro
