// A stand-in for the game's queue server behind the information servers:
// the players' waiting questions (asked at the time of a settable clock),
// the GM names logged on, and the answers to the GMs' queue commands as the
// relay passes them on (cmd 132 and the envelope 133/1).
//
//   133/1 sub 22 (log-on)    -> 133/2 sub 1: the clock's time, or 0 when the
//                               name is already logged on (it stays logged on
//                               until 132/6 with flag 0 arrives for it)
//   132/2 (request)          -> 132/3 (379 bytes) with the oldest question,
//                               which is taken out of the queue; nothing when
//                               none waits
//   132/8 (refresh)          -> 132/9 with up to 100 waiting questions of 337 bytes
//   132/21 (account type)    -> 132/21 with type 4 for a VIP account, else 0
//   133/1 sub 21 (limit)     -> 133/2 sub 23 with the limit
//   132/11, 132/4            drop the question
// Every queue command is recorded. Any thread; answer() is pure apart from
// the state it guards.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Recorder.h"

namespace sim {

class QueueServer {
 public:
  struct Question {
    std::uint32_t zone = 0;
    std::uint32_t queueId = 0;  // 0: the next free id
    std::uint32_t accid = 0;
    std::string name;           // GBK
    std::string country;
    std::uint8_t type = 1;
    std::string message;
    std::uint32_t askTime = 0;  // 0: the clock's time
  };

  static const std::size_t kObjectSize = 337;
  static const std::size_t kReturnQueueSize = 379;
  static const std::size_t kMaxList = 100;

  // The answers to one command of a GM, sent back on its link; empty for
  // commands that have none.
  std::vector<Bytes> answer(const Received& r);

  // The clock: a fixed time, or the real time when 0.
  void setClock(std::uint32_t unixSeconds);
  std::uint32_t now() const;

  // Queues a question; its queue id.
  std::uint32_t addQuestion(Question q);
  void markVip(std::uint32_t accid);
  std::vector<Question> waiting() const;  // oldest first
  std::set<std::string> loggedOn() const;
  std::vector<Received> traffic() const;  // queue commands received, in order

  // Commands the queue sends on its own.
  static Bytes questionObject(const Question& q);                                   // 337 bytes
  static Bytes returnQueue(const std::string& gm, std::uint32_t waiting, const Question& q);  // 132/3
  static Bytes questionList(const std::string& gm, const std::vector<Question>& qs);  // 132/9
  static Bytes playerLine(std::uint32_t zone, const std::string& gm, const std::string& player,
                          const std::string& text);                                 // 132/7
  static Bytes playerLeft(const std::string& gm, std::uint32_t queueId, const std::string& player);  // 132/5
  static Bytes envelope(std::uint8_t sub, const std::string& gm, const Bytes& data);  // 133/2
  static Bytes stateChanged(const std::string& gm) { return envelope(2, gm, Bytes()); }

 private:
  std::vector<Question>::iterator oldestLocked();

  mutable std::mutex mu_;
  std::uint32_t clock_ = 0;
  std::uint32_t nextId_ = 1;
  std::vector<Question> waiting_;
  std::set<std::uint32_t> vips_;
  std::set<std::string> loggedOn_;
  std::vector<Received> traffic_;
};

}  // namespace sim
