/*
 * Forwards the hot-key manager's requests to the accelerator table, a message box and the poster,
 * keeping no key data of its own.
 */
#include "wndkeycmdui.h"

#include <windows.h>

#include <utility>

#include "atlwtl/messagebox.h"
#include "wndkeylistener.h"

WndKeyCmdUi& WndKeyCmdUi::Instance() {
  static WndKeyCmdUi ui;
  return ui;
}

bool WndKeyCmdUi::AddAccelerator(uint16_t keyCode, uint16_t command) {
  return AccelTable::Instance().Add(keyCode, command);
}

void WndKeyCmdUi::RemoveAccelerator(uint16_t keyCode) { AccelTable::Instance().Remove(keyCode); }

bool WndKeyCmdUi::RebuildAccelerators() { return AccelTable::Instance().Rebuild(); }

int WndKeyCmdUi::KeyOfCommand(uint16_t command) {
  AccelKey entry = AccelTable::Instance().FindByCommand(command);
  // Command 0 marks the all-zero entry of a search without result.
  if (entry.command == 0) return -1;
  // Modifiers 2 (Ctrl) and key 83 ('S') give 2 * 256 + 83 = 595, or 0x0253.
  return entry.modifiers * 256 + entry.key;
}

bool WndKeyCmdUi::Confirm(const std::string& question) {
  return ShowMessageBox(::GetActiveWindow(), question.c_str(), "", MB_YESNO) == IDYES;
}

bool WndKeyCmdUi::RunOnUiThread(std::function<void()> fn) { return m_poster.Run(std::move(fn)); }
