/*
 * Keeps the accelerator keys twice: in an ordered set that can be edited, and in a Windows handle
 * that translates messages. Add and Remove touch the set alone, and Rebuild makes a new handle
 * from it. Load works the other way, taking the handle from a resource and merging its keys into
 * the set, so keys added earlier are not in that handle until a Rebuild.
 */
#include "wndkeylistener.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "atlwtl/appmodule.h"

namespace {
std::atomic<AccelTable*> g_instance{nullptr};
std::mutex g_instanceLock;
bool g_destroyedOnce = false;  // guarded by g_instanceLock
std::atomic<unsigned> g_offThreadChanges{0};
}  // namespace

unsigned AccelTable::OffThreadChanges() { return g_offThreadChanges.load(); }

bool AccelTable::OnOwnerThread() const {
  if (::GetCurrentThreadId() == m_owner) return true;
  g_offThreadChanges.fetch_add(1);
  return false;
}

// 0x0253 (Ctrl+S) has the high byte 2 and gives FVIRTKEY | FCONTROL | FNOINVERT, or 0x0B.
uint8_t HotKeyToAccelFlags(uint16_t hotKey) {
  uint8_t mods = static_cast<uint8_t>(hotKey >> 8);
  uint8_t flags = FVIRTKEY;
  if (mods & HOTKEYF_CONTROL) flags |= FCONTROL;
  if (mods & HOTKEYF_SHIFT) flags |= FSHIFT;
  if (mods & HOTKEYF_ALT) flags |= FALT;
  if (mods & (HOTKEYF_CONTROL | HOTKEYF_SHIFT | HOTKEYF_ALT)) flags |= FNOINVERT;
  return flags;
}

AccelTable& AccelTable::Instance() {
  // The acquire pairs with the release store below, so a thread that sees the pointer also sees
  // the finished table.
  AccelTable* p = g_instance.load(std::memory_order_acquire);
  if (p != nullptr) return *p;
  std::lock_guard<std::mutex> lock(g_instanceLock);
  // Looks again under the lock, as another thread may have created the table since the first load.
  p = g_instance.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new AccelTable;
    g_instance.store(p, std::memory_order_release);
    // After the destruction at exit a late user gets a fresh table that lives on.
    if (!g_destroyedOnce) std::atexit(DestroyAtExit);
  }
  return *p;
}

void AccelTable::DestroyAtExit() {
  std::lock_guard<std::mutex> lock(g_instanceLock);
  delete g_instance.exchange(nullptr);
  g_destroyedOnce = true;
}

AccelTable::~AccelTable() {
  DestroyHandle();
  m_keys.clear();
}

void AccelTable::DestroyHandle() {
  if (m_handle != nullptr) {
    ::DestroyAcceleratorTable(m_handle);
    m_handle = nullptr;
  }
}

bool AccelTable::Load(unsigned id) {
  if (!OnOwnerThread()) return false;
  m_id = id;
  DestroyHandle();
  m_handle = ::LoadAccelerators(_Module.GetResourceInstance(), MAKEINTRESOURCE(id));
  if (m_handle == nullptr) return false;
  // Without a buffer the call only returns the number of entries.
  int count = ::CopyAcceleratorTable(m_handle, nullptr, 0);
  if (count > 0) {
    std::vector<ACCEL> entries(static_cast<size_t>(count), ACCEL{});
    count = ::CopyAcceleratorTable(m_handle, entries.data(), count);
    for (int i = 0; i < count; ++i) {
      const ACCEL& a = entries[static_cast<size_t>(i)];
      AccelKey k;
      k.flags = a.fVirt;
      k.key = a.key;
      k.command = a.cmd;
      // A resource entry for virtual-key Ctrl+S has the flags 0x09 and so the order number 0x0953,
      // while the hot-key value 0x0253 keeps 0x0253: the set holds them as two keys.
      k.modifiers = a.fVirt;
      m_keys.insert(k);  // a key already in the set stays as it is
    }
  }
  return true;
}

bool AccelTable::Reload() { return Load(m_id); }

bool AccelTable::Add(uint16_t hotKey, uint16_t command) {
  if (!OnOwnerThread()) return false;
  AccelKey k;
  k.flags = HotKeyToAccelFlags(hotKey);
  k.key = static_cast<uint16_t>(hotKey & 0xFF);
  k.command = command;
  k.modifiers = static_cast<uint16_t>(hotKey >> 8);
  // The order number leaves the command out, so a key already bound to another command keeps it;
  // Remove it first to bind it anew.
  return m_keys.insert(k).second;
}

bool AccelTable::Remove(uint16_t hotKey) {
  if (!OnOwnerThread()) return false;
  uint16_t key = hotKey & 0xFF, mods = hotKey >> 8;
  for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
    if (it->key == key && it->modifiers == mods) {
      m_keys.erase(it);
      return true;
    }
  }
  return false;
}

AccelKey AccelTable::FindByCommand(uint16_t command) const {
  for (const AccelKey& k : m_keys)
    if (k.command == command) return k;
  return AccelKey{};
}

bool AccelTable::Rebuild() {
  if (!OnOwnerThread()) return false;
  DestroyHandle();
  std::vector<ACCEL> entries;
  entries.reserve(m_keys.size());
  for (const AccelKey& k : m_keys) entries.push_back(ACCEL{k.flags, k.key, k.command});
  if (!entries.empty())
    m_handle = ::CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
  // False stands for an empty set as well as for a failed creation.
  return m_handle != nullptr;
}
