// Keyboard side of the modeless dialogs: the process-wide accelerator table
// (AccelTable), the message-filter base with registration hooks
// (CMyMessageFilter) and the mix-in that runs keys through the table and the
// dialog navigation (CAccelHandler).
// Everything here is used on the user-interface thread only; the one lock
// guards the creation of the AccelTable object. The table belongs to the
// thread that creates it: a change (Load, Add, Remove, Rebuild) asked for on
// another thread is refused and counted (OffThreadChanges), never applied
// while that thread translates keys with the table.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <set>
#include <vector>

#include "atlwtl/messageloop.h"
#include "atlwtl/msgmap.h"

// One accelerator. `modifiers` identifies the key together with `key`: the
// flags byte for entries of a resource table, the HOTKEYF_* byte for keys
// added from a hot-key value.
struct AccelKey {
  uint8_t flags = 0;      // FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL, FALT
  uint16_t key = 0;       // virtual-key code or character
  uint16_t command = 0;   // command id the key sends
  uint16_t modifiers = 0;

  // Position in the table; equal numbers are the same key.
  uint16_t OrderNumber() const {
    return static_cast<uint16_t>(((modifiers & 0xFF) << 8) | (key & 0xFF));
  }
};

// The accelerator flags for a hot-key value (low byte the key, high byte the
// HOTKEYF_* modifiers).
uint8_t HotKeyToAccelFlags(uint16_t hotKey);

class AccelTable {
 public:
  // The one table, created on first use (again after its destruction at exit).
  static AccelTable& Instance();

  AccelTable(const AccelTable&) = delete;
  AccelTable& operator=(const AccelTable&) = delete;

  // Loads table `id` from the module's resource instance and merges its keys
  // into the set (keys already there stay). False when there is no such table;
  // the previous handle is gone either way.
  bool Load(unsigned id);
  // Load with the id of the last load.
  bool Reload();
  HACCEL GetHandle() const { return m_handle; }
  unsigned GetId() const { return m_id; }

  // Adds a key given as a hot-key value; false when the key is in the set.
  // The handle changes only with Rebuild.
  bool Add(uint16_t hotKey, uint16_t command);
  // Removes the entry whose key is the value's low byte and whose identifying
  // modifiers are its high byte; false when there is none.
  bool Remove(uint16_t hotKey);
  // A copy of the first entry with this command, or an all-zero entry.
  AccelKey FindByCommand(uint16_t command) const;
  // Replaces the handle by one built from the set (null for an empty set).
  bool Rebuild();
  // The entries in table order.
  std::vector<AccelKey> Keys() const { return {m_keys.begin(), m_keys.end()}; }

  // The thread the table belongs to (the one that created it).
  DWORD GetOwnerThread() const { return m_owner; }
  // Changes refused so far because they came from another thread.
  static unsigned OffThreadChanges();

 private:
  struct ByOrder {
    bool operator()(const AccelKey& a, const AccelKey& b) const { return a.OrderNumber() < b.OrderNumber(); }
  };

  AccelTable() = default;
  ~AccelTable();
  static void DestroyAtExit();
  void DestroyHandle();
  // False (counted) on any thread but the owner.
  bool OnOwnerThread() const;

  const DWORD m_owner = ::GetCurrentThreadId();
  HACCEL m_handle = nullptr;  // owned
  unsigned m_id = 0;
  std::set<AccelKey, ByOrder> m_keys;
};

// A message filter with hooks for when it joins and leaves a message loop.
template <class T>
class CMyMessageFilter : public CMessageFilter {
 public:
  BOOL PreTranslateMessage(MSG* pMsg) override = 0;
  virtual void OnRegister() {}
  virtual void OnUnregister() {}
};

// Gives a dialog T (which has m_hWnd) the shared accelerator keys as
// WM_COMMAND (high word 1) and its keyboard navigation; turns WM_HOTKEY into
// the same commands.
template <class T>
class CAccelHandler : public CMyMessageFilter<T>, public CMessageMap {
 public:
  BEGIN_MSG_MAP_EX(CAccelHandler<T>)
    MESSAGE_HANDLER_EX(WM_HOTKEY, OnHotKey)
  END_MSG_MAP()

  // Never consumes a translated key: every open dialog gets the command in
  // turn, and the key still goes on to the later filters and the focus.
  BOOL PreTranslateMessage(MSG* pMsg) override {
    HWND wnd = static_cast<T*>(this)->m_hWnd;
    if (wnd == nullptr) return FALSE;
    if (::TranslateAccelerator(wnd, AccelTable::Instance().GetHandle(), pMsg))
      return FALSE;  // this object may be gone now: touch nothing
    return ::IsDialogMessage(wnd, pMsg);
  }

  // Makes sure the table is loaded (the last id again; the result is ignored).
  void OnRegister() override {
    if (AccelTable::Instance().GetHandle() == nullptr) AccelTable::Instance().Reload();
  }
  void OnUnregister() override {}

  LRESULT OnHotKey(UINT, WPARAM wParam, LPARAM) {
    HWND wnd = static_cast<T*>(this)->m_hWnd;
    if (wnd != nullptr) ::SendMessage(wnd, WM_COMMAND, (1u << 16) | (wParam & 0xFFFF), 0);
    return 0;
  }
};
