// Modal dialogs of the dialog tests answered as a user would: each step runs
// once a visible dialog with its caption is up, in order, from a timer of
// the test's thread (which the modal loop keeps serving).
//
//   ModalScript::Start({{"输入玩家名", [](HWND d) {
//     ::SetDlgItemTextA(d, IDC_ADDPLAYER_NAME, "tom");
//     Press(d, IDOK);
//   }}});
//   Click(*dlg, IDC_OPENS_THE_MODAL_DIALOG);
//
// User-interface thread (the test's) only.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kestro {
namespace testing {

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

// A button press as the dialog's own message loop receives it.
inline void Press(HWND dlg, int id) { ::PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

}  // namespace testing
}  // namespace kestro
