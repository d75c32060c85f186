#include "GmNetClient.h"

#include <cstring>
#include <utility>
#include <vector>

#include "TxtLog.h"
#include "Utility.h"

namespace {

// Keys whose commands the filter examines: the user-online answer.
const int kUserOnlineKey = 128011;
const std::size_t kGmNameOffset = 42;
const std::size_t kGmNameSize = 32;

}  // namespace

CmdPtr CmdPtr::Copy(const void* bytes, std::size_t length) {
  CmdPtr cmd;
  BYTE* buf = new BYTE[length ? length : 1];
  cmd.m_bytes.reset(buf, std::default_delete<BYTE[]>());
  if (length) std::memcpy(buf, bytes, length);
  cmd.m_size = length;
  return cmd;
}

CGmNetClient::CGmNetClient(int gameId) : m_gameId(gameId) {}

CGmNetClient::~CGmNetClient() = default;

bool CGmNetClient::Connect(const std::string&, unsigned short) { return false; }

void CGmNetClient::Close() {}

bool CGmNetClient::SendCmd(const void*, std::size_t) { return false; }

bool CGmNetClient::SendRaw(const void*, std::size_t) { return false; }

void CGmNetClient::SetStateListener(StateListener) {}

bool CGmNetClient::IsFiltered(const CmdPtr& cmd) {
  if (cmd.size() < sizeof(Cmd::t_NullCmd) || KeyOf(cmd->cmd, cmd->para) != kUserOnlineKey) return false;
  // Too short to name a GM: it cannot be ours.
  if (cmd.size() < kGmNameOffset + kGmNameSize) return true;
  std::string name = TextFromField(reinterpret_cast<const char*>(cmd.data() + kGmNameOffset), kGmNameSize);
  if (IsUtf8Game(m_gameId)) name = Utf8ToAnsi(name);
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
    responses.assign(m_responses.begin(), m_responses.end());
  }
  for (CmdResponseInterface* r : responses)
    if (r->OnResponse(cmd)) return true;
  return false;
}

bool CGmNetClient::RegisterHandler(int key, std::size_t minLength, CmdHandler handler) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_handlers[key] = Entry{minLength, std::move(handler)};
  return true;
}

bool CGmNetClient::UnregisterHandler(int key) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_handlers.erase(key) > 0;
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
  return m_responses.insert(response).second;
}

bool CGmNetClient::RemoveResponse(CmdResponseInterface* response) {
  if (!response) return false;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_responses.erase(response) > 0;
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
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      auto it = m_handlers.find(key);
      if (it == m_handlers.end()) return;
      entry = it->second;
    }
    if (cmd.size() < entry.minLength) {
      TxtLogBase::Logf(6, "short cmd %d dropped: %u bytes, needs %u.\n", key, static_cast<unsigned>(cmd.size()),
                       static_cast<unsigned>(entry.minLength));
      return;
    }
    entry.handler(cmd);
  } catch (...) {
    TxtLogBase::Log("get a unregistered cmd.\n", 6);
  }
}
