// What the hot-key manager needs of the window layer, which implements it and
// hands it in: the process's accelerator table and the GM's answer to a
// question. Keys are hot-key values (low byte the virtual key, 0x100 Shift,
// 0x200 Ctrl, 0x400 Alt).
//
// Threads: the table operations are called under KeyCmdManager::AccelLock()
// on the user-interface thread, which owns the table; Confirm there too;
// RunOnUiThread from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class KeyCmdUi {
 public:
  // Enters the key under `command`; false when the table holds the key.
  virtual bool AddAccelerator(uint16_t keyCode, uint16_t command) = 0;
  virtual void RemoveAccelerator(uint16_t keyCode) = 0;
  // Makes the system table from every entry.
  virtual bool RebuildAccelerators() = 0;
  // The key entered under `command`, or -1 when there is none.
  virtual int KeyOfCommand(uint16_t command) = 0;
  // Asks the GM a yes/no question in a box owned by the active window; true
  // for yes.
  virtual bool Confirm(const std::string& question) = 0;
  // Runs `fn` on the user-interface thread: at once when called there,
  // posted to its message loop otherwise; false when it cannot be posted.
  virtual bool RunOnUiThread(std::function<void()> fn) = 0;

 protected:
  ~KeyCmdUi() = default;
};
