// The hot-key manager's window side: the process's accelerator table
// (AccelTable) and a yes/no message box owned by the active window.
// Threads: as KeyCmdUi says.
#pragma once

#include "KeyCmdUi.h"

class WndKeyCmdUi : public KeyCmdUi {
 public:
  // The one object of the process, created on first use.
  static WndKeyCmdUi& Instance();

  bool AddAccelerator(uint16_t keyCode, uint16_t command) override;
  void RemoveAccelerator(uint16_t keyCode) override;
  bool RebuildAccelerators() override;
  int KeyOfCommand(uint16_t command) override;
  bool Confirm(const std::string& question) override;
};
