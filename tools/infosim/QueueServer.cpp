/*
 * Keeps waiting questions, VIP accounts, logged-on names and received commands in memory, and
 * turns a GM's command into the byte commands to send back. Control enters at answer(), which
 * records the command, reads its fields at fixed offsets, updates the shared state and passes the
 * result to static builders that touch no state. One non-recursive mutex guards all the member
 * state, so a method that needs now() has to call it before taking the lock itself.
 */
#include "QueueServer.h"

#include <algorithm>
#include <ctime>

#include "WireCommands.h"

namespace sim {

namespace {

const std::size_t kName = 32;

// Equal ask times are decided by the lower queue id, so questions asked in the same second keep a
// fixed order.
bool olderThan(const QueueServer::Question& a, const QueueServer::Question& b) {
  return a.askTime != b.askTime ? a.askTime < b.askTime : a.queueId < b.queueId;
}

}  // namespace

void QueueServer::setClock(std::uint32_t unixSeconds) {
  std::lock_guard<std::mutex> lk(mu_);
  clock_ = unixSeconds;
}

std::uint32_t QueueServer::now() const {
  std::lock_guard<std::mutex> lk(mu_);
  return clock_ ? clock_ : static_cast<std::uint32_t>(std::time(nullptr));
}

std::uint32_t QueueServer::addQuestion(Question q) {
  // Read before the lock below, since now() locks mu_ too and one thread may not lock a std::mutex
  // twice.
  const std::uint32_t t = now();
  std::lock_guard<std::mutex> lk(mu_);
  if (q.queueId == 0) q.queueId = nextId_;
  // A given id moves the counter past itself, so later automatic ids do not meet it: id 7 with
  // nextId_ at 1 makes it 8, and id 3 after that leaves it at 8.
  nextId_ = std::max(nextId_, q.queueId + 1);
  if (q.askTime == 0) q.askTime = t;
  waiting_.push_back(q);
  return q.queueId;
}

void QueueServer::markVip(std::uint32_t accid) {
  std::lock_guard<std::mutex> lk(mu_);
  vips_.insert(accid);
}

std::vector<QueueServer::Question> QueueServer::waiting() const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<Question> v = waiting_;
  std::stable_sort(v.begin(), v.end(), olderThan);
  return v;
}

std::set<std::string> QueueServer::loggedOn() const {
  std::lock_guard<std::mutex> lk(mu_);
  return loggedOn_;
}

std::vector<Received> QueueServer::traffic() const {
  std::lock_guard<std::mutex> lk(mu_);
  return traffic_;
}

// The caller must hold mu_. The result is end() on an empty queue and must not be used after
// waiting_ changes.
std::vector<QueueServer::Question>::iterator QueueServer::oldestLocked() {
  return std::min_element(waiting_.begin(), waiting_.end(), olderThan);
}

std::vector<Bytes> QueueServer::answer(const Received& r) {
  if (!r.is(wire::CMD_QUEUE_GM) && !r.is(wire::CMD_QUEUE_COMMON)) return {};
  const std::uint32_t t = now();
  std::lock_guard<std::mutex> lk(mu_);
  traffic_.push_back(r);
  const Bytes& b = r.bytes;
  std::vector<Bytes> out;
  if (r.is(wire::CMD_QUEUE_COMMON, 1)) {
    const std::uint8_t sub = getU8(b, 6);
    const std::string gm = getText(b, 7, kName);
    if (sub == 22) {
      // Looked up before the insert, after which the name would always be found.
      const bool taken = loggedOn_.count(gm) != 0;
      loggedOn_.insert(gm);
      Bytes time(4, 0);
      putU32(time, 0, taken ? 0 : t);
      out.push_back(envelope(1, gm, time));
    } else if (sub == 21 && getU32(b, 39) >= 4) {
      Bytes limit(4, 0);
      putU32(limit, 0, getU32(b, 43));
      out.push_back(envelope(23, gm, limit));
    }
    return out;
  }
  const std::string gm = getText(b, 6, kName);
  switch (r.para()) {
    case 2: {  // request a question
      auto it = oldestLocked();
      if (it == waiting_.end()) break;
      // Copied because erase() invalidates the iterator. The count is taken after the erase, so
      // with three waiting the GM gets the oldest one and the number 2.
      const Question q = *it;
      waiting_.erase(it);
      out.push_back(returnQueue(gm, static_cast<std::uint32_t>(waiting_.size()), q));
      break;
    }
    case 4:   // deleted
    case 11:  // pre-processed
      waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                    [&](const Question& q) { return q.queueId == getU32(b, 38); }),
                     waiting_.end());
      break;
    case 6:
      if (getU8(b, 38) == 0) loggedOn_.erase(gm);
      break;
    case 8: {  // the plug-in's layout: a type byte, then the GM name
      std::vector<Question> list = waiting_;
      std::stable_sort(list.begin(), list.end(), olderThan);
      if (list.size() > kMaxList) list.resize(kMaxList);
      out.push_back(questionList(getText(b, 7, kName), list));
      break;
    }
    case 21: {
      // The answer is the request itself, cut or zero-filled to 44 bytes: the account id at 38
      // stays and the two-byte type follows it at 42.
      Bytes a = b;
      a.resize(44);
      putU16(a, 42, vips_.count(getU32(b, 38)) ? 4 : 0);
      out.push_back(a);
      break;
    }
    default:
      break;
  }
  return out;
}

Bytes QueueServer::questionObject(const Question& q) {
  // Each offset is the previous one plus its field's width: 12 + 32 = 44, 44 + 32 = 76, 76 + 1 =
  // 77, 77 + 256 = 333, 333 + 4 = 337. Changing a width moves everything behind it and
  // kObjectSize.
  Bytes o(kObjectSize, 0);
  putU32(o, 0, q.zone);
  putU32(o, 4, q.queueId);
  putU32(o, 8, q.accid);
  putText(o, 12, kName, q.name);
  putText(o, 44, kName, q.country);
  putU8(o, 76, q.type);
  putText(o, 77, 256, q.message.substr(0, 255));
  putU32(o, 333, q.askTime);
  return o;
}

Bytes QueueServer::returnQueue(const std::string& gm, std::uint32_t waiting, const Question& q) {
  Bytes b = wire::command(wire::CMD_QUEUE_GM, 3, 42);
  putText(b, 6, kName, gm);
  putU32(b, 38, waiting);
  const Bytes o = questionObject(q);
  b.insert(b.end(), o.begin(), o.end());
  return b;
}

Bytes QueueServer::questionList(const std::string& gm, const std::vector<Question>& qs) {
  Bytes b = wire::command(wire::CMD_QUEUE_GM, 9, 39);
  putText(b, 6, kName, gm);
  // The count travels in one byte, hence the limit of 255; answer() has already cut its list to
  // 100.
  const std::size_t n = std::min<std::size_t>(qs.size(), 255);
  putU8(b, 38, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const Bytes o = questionObject(qs[i]);
    b.insert(b.end(), o.begin(), o.end());
  }
  return b;
}

Bytes QueueServer::playerLine(std::uint32_t zone, const std::string& gm, const std::string& player,
                              const std::string& text) {
  Bytes b = wire::command(wire::CMD_QUEUE_GM, 7, 330);
  putU32(b, 6, zone);
  putText(b, 10, kName, player);
  putText(b, 42, kName, gm);
  putText(b, 74, 256, text.substr(0, 255));
  return b;
}

Bytes QueueServer::playerLeft(const std::string& gm, std::uint32_t queueId, const std::string& player) {
  Bytes b = wire::command(wire::CMD_QUEUE_GM, 5, 74);
  putText(b, 6, kName, gm);
  putU32(b, 38, queueId);
  putText(b, 42, kName, player);
  return b;
}

Bytes QueueServer::envelope(std::uint8_t sub, const std::string& gm, const Bytes& data) {
  Bytes b = wire::command(wire::CMD_QUEUE_COMMON, 2, 43);
  putU8(b, 6, sub);
  putText(b, 7, kName, gm);
  putU32(b, 39, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace sim
