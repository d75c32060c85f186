/*
 * Hands each received command to the code registered for it, and lets that code withdraw while
 * other threads are still dispatching. Dispatch drops commands that are too short, then OnCommand
 * applies the GM-name filter and offers the command to the responses; if none takes it, the
 * handler of its key runs. Handlers, responses and the list of running calls share one lock, which
 * these methods release before calling outside code. A CallScope enters each call in that list,
 * and UnregisterHandler and RemoveResponse wait until no other thread is inside the one removed.
 */
#include "GmNetClient.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "TxtLog.h"
#include "Utility.h"

namespace {

// Keys whose commands the filter examines: the user-online answer.
const int kUserOnlineKey = 128011;
// The name is read from bytes 42 to 73, so an answer needs at least 74 bytes to be compared.
const std::size_t kGmNameOffset = 42;
const std::size_t kGmNameSize = 32;

}  // namespace

CmdPtr CmdPtr::Share(std::shared_ptr<BYTE> bytes, std::size_t length) {
  CmdPtr cmd;
  cmd.m_bytes = std::move(bytes);
  // A null buffer always gets size 0, whatever length was passed.
  cmd.m_size = cmd.m_bytes ? length : 0;
  return cmd;
}

CmdPtr CmdPtr::Copy(const void* bytes, std::size_t length) {
  CmdPtr cmd;
  // Allocates at least one byte, so an empty command still owns a buffer while its size stays 0.
  BYTE* buf = new BYTE[length ? length : 1];
  cmd.m_bytes.reset(buf, std::default_delete<BYTE[]>());
  if (length) std::memcpy(buf, bytes, length);
  cmd.m_size = length;
  return cmd;
}

// Records a call in progress under the lock; the destructor ends it.
class CGmNetClient::CallScope {
 public:
  // The caller must hold m_lock. Looking up the target and recording the call then form one step,
  // and a thread that removes the target either prevents the call or sees it.
  CallScope(CGmNetClient& client, CmdResponseInterface* response, int key) : m_client(client) {
    m_client.m_calls.push_back(Call{::GetCurrentThreadId(), response, key});
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  ~CallScope() {
    bool waited;
    {
      std::lock_guard<std::recursive_mutex> guard(m_client.m_lock);
      const DWORD self = ::GetCurrentThreadId();
      // Searches from the newest entry because calls nested on one thread end in reverse order.
      // Exactly one entry is removed, so an outer call of the same thread stays recorded.
      for (auto it = m_client.m_calls.end(); it != m_client.m_calls.begin();) {
        --it;
        if (it->thread == self) {
          m_client.m_calls.erase(it);
          break;
        }
      }
      waited = m_client.m_waiters > 0;
    }
    if (waited && m_client.m_callEnded) ::SetEvent(m_client.m_callEnded);
  }

 private:
  CGmNetClient& m_client;
};

CGmNetClient::CGmNetClient(int gameId)
    : m_callEnded(::CreateEventA(nullptr, FALSE, FALSE, nullptr)), m_gameId(gameId) {
  if (m_callEnded == nullptr) TxtLogBase::Logf(1, "call event not created (%lu).\n", ::GetLastError());
}

CGmNetClient::~CGmNetClient() {
  if (m_callEnded) ::CloseHandle(m_callEnded);
}

bool CGmNetClient::InsideLocked(CmdResponseInterface* response, int key) const {
  const DWORD self = ::GetCurrentThreadId();
  // Calls of the asking thread do not count, so a handler can unregister itself without waiting
  // for its own end. For a response the key is ignored; handlers have a null response and are told
  // apart by key.
  for (const Call& c : m_calls)
    if (c.thread != self && c.response == response && (response != nullptr || c.key == key)) return true;
  return false;
}

void CGmNetClient::WaitUntilLeft(CmdResponseInterface* response, int key) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!InsideLocked(response, key)) return;
    // Counted under the same lock as the check, so a call that ends from now on sees a waiter and
    // sets the event.
    ++m_waiters;
  }
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      if (!InsideLocked(response, key)) {
        --m_waiters;
        return;
      }
    }
    // The call may be sending to this thread's windows: handle what it sends.
    // The short time-out covers a wake taken by another waiter.
    DWORD r = m_callEnded ? ::MsgWaitForMultipleObjects(1, &m_callEnded, FALSE, 10, QS_SENDMESSAGE)
                          : ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    // A message is reported one past the last handle: index 1 with the event, index 0 without it.
    // Peeking lets Windows deliver the pending sent messages, without which the call and this
    // thread could wait for each other.
    if (r == (m_callEnded ? WAIT_OBJECT_0 + 1 : WAIT_OBJECT_0)) {
      MSG msg;
      ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
}

// This class has no transport: connecting and sending report failure, and the other calls here do
// nothing.
bool CGmNetClient::Connect(const std::string&, unsigned short) { return false; }

void CGmNetClient::Close() {}

bool CGmNetClient::SendCmd(const void*, std::size_t) { return false; }

bool CGmNetClient::SendRaw(const void*, std::size_t) { return false; }

void CGmNetClient::SetStateListener(StateListener) {}

// True means the command is swallowed. That happens to a user-online answer that names a GM other
// than ours; commands with another key pass.
bool CGmNetClient::IsFiltered(const CmdPtr& cmd) {
  if (cmd.size() < sizeof(Cmd::t_NullCmd) || KeyOf(cmd->cmd, cmd->para) != kUserOnlineKey) return false;
  // Too short to name a GM: it cannot be ours.
  if (cmd.size() < kGmNameOffset + kGmNameSize) return true;
  std::string name = TextFromField(reinterpret_cast<const char*>(cmd.data() + kGmNameOffset), kGmNameSize);
  if (IsUtf8Game(m_gameId)) name = Utf8ToAnsi(name);
  // The source is copied under the lock and called outside it, since it is outside code that may
  // take locks of its own.
  std::function<std::string()> source;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    source = m_gmName;
  }
  std::string ours = source ? source() : std::string();
  return name != ours;
}

bool CGmNetClient::OnCommand(const CmdPtr& cmd) {
  if (IsFiltered(cmd)) return true;
  std::vector<CmdResponseInterface*> responses;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Works on a copy, so responses may be added or removed while one of them is running.
    responses.assign(m_responses.begin(), m_responses.end());
  }
  for (CmdResponseInterface* r : responses) {
    std::optional<CallScope> call;
    {
      // Removed meanwhile: its owner may have deleted it.
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      if (m_responses.count(r) == 0) continue;
      call.emplace(*this, r, 0);
    }
    // The first response to return true consumes the command; later ones and the key's handler do
    // not see it.
    if (r->OnResponse(cmd)) return true;
  }
  return false;
}

bool CGmNetClient::RegisterHandler(int key, std::size_t minLength, CmdHandler handler) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Replaces an earlier handler of the key. A call already running goes on with its own copy.
  m_handlers[key] = Entry{minLength, std::move(handler)};
  return true;
}

bool CGmNetClient::UnregisterHandler(int key) {
  Entry old{0, nullptr};
  bool erased = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_handlers.find(key);
    if (it != m_handlers.end()) {
      old = std::move(it->second);
      m_handlers.erase(it);
      erased = true;
    }
  }
  // Waits even if the key was not found, because ClearHandlers may have removed the entry while
  // its handler was still running.
  WaitUntilLeft(nullptr, key);
  return erased;  // the handler (and what it holds) is released outside the lock
}

void CGmNetClient::ClearHandlers() {
  std::map<int, Entry> old;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    old.swap(m_handlers);
  }
  // The handlers (and what they hold) are released outside the lock.
}

bool CGmNetClient::HasHandler(int key) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_handlers.count(key) > 0;
}

bool CGmNetClient::AddResponse(CmdResponseInterface* response) {
  if (!response) return false;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // False for a response that is already registered, which stays in the set once.
  return m_responses.insert(response).second;
}

bool CGmNetClient::RemoveResponse(CmdResponseInterface* response) {
  if (!response) return false;
  bool erased;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    erased = m_responses.erase(response) > 0;
  }
  WaitUntilLeft(response, 0);
  return erased;
}

void CGmNetClient::SetGmNameSource(std::function<std::string()> source) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_gmName = std::move(source);
}

void CGmNetClient::Dispatch(const CmdPtr& cmd) {
  if (!cmd) {
    TxtLogBase::Log("get a empty cmd.\n", 6);
    return;
  }
  if (cmd.size() < sizeof(Cmd::t_NullCmd)) {
    TxtLogBase::Logf(6, "short cmd dropped: %u bytes.\n", static_cast<unsigned>(cmd.size()));
    return;
  }
  try {
    if (OnCommand(cmd)) return;
    int key = KeyOf(cmd->cmd, cmd->para);
    Entry entry{0, nullptr};
    std::optional<CallScope> call;
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      auto it = m_handlers.find(key);
      if (it == m_handlers.end()) return;
      // The handler is copied so that it can run without the lock and survive its own removal from
      // the map.
      entry = it->second;
      call.emplace(*this, nullptr, key);
    }
    if (cmd.size() < entry.minLength) {
      TxtLogBase::Logf(6, "short cmd %d dropped: %u bytes, needs %u.\n", key, static_cast<unsigned>(cmd.size()),
                       static_cast<unsigned>(entry.minLength));
      return;
    }
    // If the handler throws, unwinding ends the CallScope too, so a thread waiting for this key is
    // not left waiting.
    entry.handler(cmd);
  } catch (...) {
    TxtLogBase::Log("get a unregistered cmd.\n", 6);
  }
}
