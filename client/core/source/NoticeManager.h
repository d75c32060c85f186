// The pool of notice ids reserved for this client. The server hands out ids
// in blocks (129/119 asks, 129/120 answers begin..end); the pool keeps the
// blocks as ranges in arrival order and hands out one id at a time.
//
// One request is outstanding at a time: the editors that open while it is on
// its way do not send another; an answer (even an empty one) or a time-out
// of kRequestTimeoutMs ends it.
//
// Threads: AllocNoticeId and RequestNoticeIds on the user-interface thread,
// OnBroadcastMaxIdReply on the command client's dispatch thread; everything
// is under the manager's lock (the send is made with it released).
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "GmNetClient.h"

class GameContext;

class NoticeManager {
 public:
  static const int kLowWater = 999;  // ask while the pool holds this many or fewer
  static const DWORD kRequestTimeoutMs = 30000;

  // `game` (not owned; null: no game) outlives the manager.
  NoticeManager(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  NoticeManager(const NoticeManager&) = delete;
  NoticeManager& operator=(const NoticeManager&) = delete;

  // The next free id, removed from the pool; -1 when the pool is empty.
  int AllocNoticeId();
  // Asks for a block when the pool is low and no request is outstanding.
  // True when enough ids are held, a request is on its way or was sent now.
  bool RequestNoticeIds();
  // 129/120: appends begin..end; 0-0 (no block) and end < begin add nothing.
  bool OnBroadcastMaxIdReply(const CmdPtr& cmd);
  void RegisterHandlers(CGmNetClient& commandClient);

  // Ids held.
  std::uint64_t GetPoolSize() const;
  // Tests: another millisecond clock.
  void SetClock(std::function<DWORD()> clock) { m_clock = std::move(clock); }

 private:
  struct Range {
    int first;
    int last;  // included
  };
  std::uint64_t SizeLocked() const;
  DWORD Now() const { return m_clock ? m_clock() : ::GetTickCount(); }

  const int m_gameId;
  GameContext* const m_game;  // not owned
  std::function<DWORD()> m_clock;
  mutable std::mutex m_lock;  // guards the three below
  std::deque<Range> m_pool;
  bool m_requested = false;
  DWORD m_requestedAt = 0;
};
