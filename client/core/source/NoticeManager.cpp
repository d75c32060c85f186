/*
 * Hands out notice ids from blocks granted by the server. RequestNoticeIds sends the query when
 * few ids are left, OnBroadcastMaxIdReply appends the answered block, and AllocNoticeId takes from
 * the front block without asking for more itself. The pool and the mark of an open request are
 * shared under one lock.
 */
#include "NoticeManager.h"

#include <climits>

#include "GameContext.h"
#include "KestroCmdex.h"
#include "TxtLog.h"

using namespace Cmd::KestroEx;

std::uint64_t NoticeManager::SizeLocked() const {
  std::uint64_t n = 0;
  // Both ends count, so 100-199 gives 100; the caller holds m_lock, which cannot be taken twice.
  for (const Range& r : m_pool) n += static_cast<std::uint64_t>(static_cast<std::int64_t>(r.last) - r.first + 1);
  return n;
}

std::uint64_t NoticeManager::GetPoolSize() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return SizeLocked();
}

int NoticeManager::AllocNoticeId() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_pool.empty()) return -1;
  Range& front = m_pool.front();
  int id = front.first;
  // A block 5-6 gives 5 and becomes 6-6, then gives 6 and is dropped, so no used-up range stays in
  // front.
  if (front.first == front.last)
    m_pool.pop_front();
  else
    ++front.first;
  return id;
}

bool NoticeManager::RequestNoticeIds() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (SizeLocked() > static_cast<std::uint64_t>(kLowWater)) return true;
    // The unsigned difference stays right when the tick count wraps to 0.
    if (m_requested && Now() - m_requestedAt < kRequestTimeoutMs) return true;
    // Set before the send, or a quick reply's reset would be overwritten.
    m_requested = true;
    m_requestedAt = Now();
  }
  GameContext* game = m_game;
  CGmNetClient* client = game ? game->GetClient(1) : nullptr;
  bool sent = client != nullptr && client->SendCmd(t_BroadCastMaxID_Query_Kestro());
  if (!sent) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_requested = false;
  }
  return sent;
}

bool NoticeManager::OnBroadcastMaxIdReply(const CmdPtr& cmd) {
  const auto* reply = cmd.As<t_BroadCastMaxID_Reply_Kestro>();
  if (reply == nullptr) return false;
  const DWORD begin = reply->beginID, end = reply->endID;
  std::lock_guard<std::mutex> lock(m_lock);
  m_requested = false;
  // Ids are positive ints: 0 means "no block", ids past INT_MAX cannot be handed out.
  if (begin == 0 || end < begin || begin > static_cast<DWORD>(INT_MAX)) {
    TxtLogBase::Logf(6, "notice ids: no usable block %lu-%lu\n", static_cast<unsigned long>(begin),
                     static_cast<unsigned long>(end));
    return true;
  }
  // A block 2147483000-3000000000 is cut to end at 2147483647, leaving 648 ids.
  const DWORD last = end > static_cast<DWORD>(INT_MAX) ? static_cast<DWORD>(INT_MAX) : end;
  m_pool.push_back(Range{static_cast<int>(begin), static_cast<int>(last)});
  return true;
}

void NoticeManager::RegisterHandlers(CGmNetClient& client) {
  client.RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO_EX, PARA_REPLY_BROADCAST_MAXID_KESTRO),
                         sizeof(t_BroadCastMaxID_Reply_Kestro),
                         [this](const CmdPtr& cmd) { return OnBroadcastMaxIdReply(cmd); });
}
