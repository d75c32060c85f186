// The GM's punishment hot keys of one game. Each key (a hot-key control's
// value: low byte the virtual key, 0x100 Shift, 0x200 Ctrl, 0x400 Alt) stands
// for a punishment (kind, duration in seconds, reason) and is entered into
// the process's accelerator table under its own command id (9000 upwards,
// never reused, one sequence for the process so that the keys of two games
// never share an id), so that the key reaches the active monitor as a command.
// The table and the GM's confirmation belong to the window layer, which hands
// them in (KeyCmdUi); without one no key can be entered or executed.
//
// Threads: the accelerator table belongs to the user-interface thread; every
// key is added, removed and rebuilt there (the settings dialog directly; the
// hot-key reply of the command client's dispatch thread through
// ApplyServerKeys, which has KeyCmdUi run the change on that thread). The
// manager is destroyed on that thread. The map is guarded by the manager's
// lock, every use of the shared accelerator table and the command id
// sequence by one process-wide lock. The Execute operations run on the
// user-interface thread.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

#include "ChatRecord.h"
#include "KeyCmdUi.h"

class GameContext;

class KeyCmdManager {
 public:
  // Sent to the active window after a hot-key punishment went out:
  // wParam = duration * 65536 + kind, lParam = 0.
  static const UINT kPunishedMessage = 1525;
  static const WORD kFirstCommandId = 9000;

  // `game` and `ui` (not owned; null: none) outlive the manager.
  KeyCmdManager(int gameId, GameContext* game, KeyCmdUi* ui) : m_gameId(gameId), m_game(game), m_ui(ui) {}
  KeyCmdManager(const KeyCmdManager&) = delete;
  KeyCmdManager& operator=(const KeyCmdManager&) = delete;

  // Enters the key under the next command id; false (nothing changed) when
  // the table holds the same key and modifiers already.
  bool AddKey(int keyCode, const ChatRecord& punishment);
  // Removes the key's accelerator and record; true when a record was erased.
  bool RemoveKey(int keyCode);
  std::map<int, ChatRecord> GetKeys() const;
  // The id the next added key takes (shared by every game).
  static WORD GetNextCommandId();
  // Makes the system accelerator table from every entry.
  bool RebuildAccelerators();
  // Any thread: the server's hot keys (key code -> punishment) replace the
  // game's keys on the user-interface thread (kept keys keep their command
  // id), then the table is rebuilt. Posted when called on another thread.
  void ApplyServerKeys(std::map<int, ChatRecord> keys);

  // A hot-key command on the selected line of a monitor: asks the GM (the
  // box is owned by the active window; while it is open a further key press
  // is ignored) and sends the punishment. True when it was sent.
  bool ExecuteForChat(int commandId, const ChatRecord& line) { return Execute(commandId, line, false); }
  bool ExecuteForReport(int commandId, const ChatRecord& line) { return Execute(commandId, line, true); }

  // The process-wide lock of the accelerator table's entries.
  static std::mutex& AccelLock();

 private:
  bool Execute(int commandId, const ChatRecord& line, bool report);
  // User-interface thread.
  void ReplaceKeys(const std::map<int, ChatRecord>& keys);

  const int m_gameId;
  GameContext* const m_game;  // not owned
  KeyCmdUi* const m_ui;  // not owned
  mutable std::mutex m_lock;  // guards m_keys
  std::map<int, ChatRecord> m_keys;
  static WORD s_nextCommand;  // under AccelLock()
  bool m_asking = false;  // user-interface thread only
  // Expires with the manager: a change still posted then is dropped.
  const std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
