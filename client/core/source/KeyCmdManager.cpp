/*
 * Keeps a map from key code to punishment in step with the process's accelerator table. Keys
 * arrive singly through AddKey or as a whole set through ApplyServerKeys, which moves the change
 * to the user-interface thread. Execute goes the other way, from command id to key code to
 * punishment, then asks the GM and sends. Where both locks are held, AccelLock is taken before
 * m_lock; another order could deadlock.
 */
#include "KeyCmdManager.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "GameContext.h"
#include "TxtLog.h"

WORD KeyCmdManager::s_nextCommand = KeyCmdManager::kFirstCommandId;

std::mutex& KeyCmdManager::AccelLock() {
  // A local static is built on first use, so the lock is ready even for calls made during static
  // initialisation.
  static std::mutex lock;
  return lock;
}

bool KeyCmdManager::AddKey(int keyCode, const ChatRecord& punishment) {
  std::lock_guard<std::mutex> accel(AccelLock());
  std::lock_guard<std::mutex> lock(m_lock);
  // The table is asked first: when it refuses the key, neither the map nor the id sequence has
  // changed.
  if (m_ui == nullptr || !m_ui->AddAccelerator(static_cast<uint16_t>(keyCode), s_nextCommand)) return false;
  ++s_nextCommand;
  m_keys[keyCode] = punishment;
  return true;
}

bool KeyCmdManager::RemoveKey(int keyCode) {
  std::lock_guard<std::mutex> accel(AccelLock());
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_ui != nullptr) m_ui->RemoveAccelerator(static_cast<uint16_t>(keyCode));
  return m_keys.erase(keyCode) > 0;
}

std::map<int, ChatRecord> KeyCmdManager::GetKeys() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_keys;
}

WORD KeyCmdManager::GetNextCommandId() {
  std::lock_guard<std::mutex> accel(AccelLock());
  return s_nextCommand;
}

bool KeyCmdManager::RebuildAccelerators() {
  std::lock_guard<std::mutex> accel(AccelLock());
  return m_ui != nullptr && m_ui->RebuildAccelerators();
}

void KeyCmdManager::ApplyServerKeys(std::map<int, ChatRecord> keys) {
  if (m_ui == nullptr) return;
  // Copies of the posted function share this one map instead of copying it.
  auto shared = std::make_shared<const std::map<int, ChatRecord>>(std::move(keys));
  std::weak_ptr<int> alive = m_alive;
  if (!m_ui->RunOnUiThread([this, alive, shared] {
        if (alive.lock()) ReplaceKeys(*shared);  // the manager dies on this thread only
      }))
    TxtLogBase::Logf(6, "hot keys of game %d not passed to the user-interface thread.\n", m_gameId);
}

// Drops the keys the server no longer lists, then updates or adds the rest. With keys A and B and
// a server set of B and C, A is removed, B keeps its command id but takes the new punishment, and
// C gets the next id.
void KeyCmdManager::ReplaceKeys(const std::map<int, ChatRecord>& keys) {
  {
    std::lock_guard<std::mutex> accel(AccelLock());
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_keys.begin(); it != m_keys.end();) {
      if (keys.count(it->first) != 0) {
        ++it;
        continue;
      }
      m_ui->RemoveAccelerator(static_cast<uint16_t>(it->first));
      it = m_keys.erase(it);
    }
    for (const auto& key : keys) {
      auto it = m_keys.find(key.first);
      if (it != m_keys.end()) {
        it->second = key.second;
      } else if (m_ui->AddAccelerator(static_cast<uint16_t>(key.first), s_nextCommand)) {
        ++s_nextCommand;
        m_keys[key.first] = key.second;
      }
    }
  }
  // Called after both locks are released, because it takes AccelLock itself and a std::mutex
  // cannot be locked twice by one thread.
  RebuildAccelerators();
}

bool KeyCmdManager::Execute(int commandId, const ChatRecord& line, bool report) {
  if (m_ui == nullptr) return false;
  if (m_asking) return false;  // a box of an earlier key press is still open
  int keyCode;
  {
    std::lock_guard<std::mutex> accel(AccelLock());
    keyCode = m_ui->KeyOfCommand(static_cast<uint16_t>(commandId));
  }
  if (keyCode < 0) return false;
  // The line says whom to punish; the key supplies kind, duration and reason.
  ChatRecord record = line;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_keys.find(keyCode);
    if (it == m_keys.end()) return false;
    record.punishType = it->second.punishType;
    record.duration = it->second.duration;
    record.reason = it->second.reason;
  }
  GameContext* game = m_game;
  if (game == nullptr) return false;

  char question[512];
  // The question shows whole minutes, so 90 seconds reads as 1; the record keeps the seconds.
  std::snprintf(question, sizeof(question), "确定要对%s进行%s 时长:%d分钟吗?", record.userName.c_str(),
                record.GetPunishName(m_gameId).c_str(), record.duration / 60);
  // While the box is open another key press can enter Execute again, and this flag turns it away.
  // No lock is held during the wait.
  m_asking = true;
  bool yes = m_ui->Confirm(question);
  m_asking = false;
  if (!yes) return false;

  bool sent = report ? game->PunishReport(record) : game->Punish(record);
  if (sent) {
    // The kind sits in the low 16 bits and the duration above it: 600 seconds of kind 3 gives 600
    // * 65536 + 3 = 39321603.
    WPARAM wParam = static_cast<WPARAM>(static_cast<DWORD>(record.duration) * 65536u + record.punishType);
    ::SendMessage(::GetActiveWindow(), kPunishedMessage, wParam, 0);
  }
  return sent;
}
