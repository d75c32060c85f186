// The hot-key manager's window side: the process's accelerator table
// (AccelTable), a yes/no message box owned by the active window, and the
// posting of work to the user-interface thread.
// Threads: as KeyCmdUi says. Instance() is first called on the
// user-interface thread (the thread whose loop runs what is posted).
#pragma once

#include "KeyCmdUi.h"
#include "uiposter.h"

class WndKeyCmdUi : public KeyCmdUi {
 public:
  // The one object of the process, created on first use.
  static WndKeyCmdUi& Instance();

  bool AddAccelerator(uint16_t keyCode, uint16_t command) override;
  void RemoveAccelerator(uint16_t keyCode) override;
  bool RebuildAccelerators() override;
  int KeyOfCommand(uint16_t command) override;
  bool Confirm(const std::string& question) override;
  bool RunOnUiThread(std::function<void()> fn) override;

 private:
  UiPoster m_poster;  // on the thread that created the object
};
