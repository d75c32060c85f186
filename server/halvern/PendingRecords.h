// Records that reached the game but could not be written while their
// database was away (punishments, shutdown notices sent at once, tips for
// everybody): kept in this process's memory in the order they came and
// written in that order once the database answers again, each once. Every
// other write that must keep its place behind them (a notice stored while
// records wait) goes through here too.
//
// At most pendingRecords (configGM.xml) records are kept. A record past that
// bound, one that the database refuses, and each one still kept when the
// relay stops are written whole into the log at error level instead, so that
// nothing is lost without trace.
//
// Threads: any. One lock orders the writes: a write waits for a flush in
// progress, and the records kept go first.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "ThreadSafety.h"
#include "zDBConnPool.h"
#include "zMutex.h"

namespace halvern {

// One record to write.
class PendingWrite {
 public:
  enum Outcome {
    WRITTEN,  // in the database
    AWAY,     // the database could not be reached: not written, or not known to be
    REFUSED,  // the database refused it (logged): writing it again would not help
  };
  virtual ~PendingWrite() = default;
  // The whole record as one log text.
  virtual std::string describe() const = 0;
  // Writes the record. maybeWritten: an earlier try may have reached the
  // database before its connection broke; the record is then looked for
  // first. After AWAY, sent tells whether this try's statement may have
  // reached the database.
  virtual Outcome write(bool maybeWritten, bool& sent) = 0;
  // Drops what ties the record to its session before it is kept.
  virtual void detach() {}
};

// True when the last statement on the handle failed for want of a
// connection (a client-side error of the library), not by the server.
bool connectionLost(zDBConnPool* pool, connHandleID handle);

class PendingRecords {
 public:
  enum Result {
    STORED,    // written now
    KEPT,      // kept, written once the database is back
    NOT_KEPT,  // the database is away and the caller did not ask to keep it
    LOST,      // refused by the database, or past the bound (logged whole)
  };

  static PendingRecords& instance();

  // Writes w behind the records kept. When the database is away, keep says
  // whether w is kept (the record reached the game) or left to the caller.
  Result write(std::unique_ptr<PendingWrite> w, bool keep);
  // Writes the records kept, in order, until one cannot be written; the
  // number still kept.
  std::size_t flush();
  std::size_t size();
  // At stop: each record still kept logged whole at error level, and dropped.
  void abandon();

 private:
  struct Entry {
    std::unique_ptr<PendingWrite> w;
    bool maybeWritten;
  };

  void flushLocked() REQUIRES(lock);
  Result keepLocked(std::unique_ptr<PendingWrite> w, bool maybeWritten) REQUIRES(lock);

  zMutex lock;
  std::deque<Entry> entries GUARDED_BY(lock);
};

// pendingRecords: the most records kept.
std::size_t pendingRecordsLimit();

}  // namespace halvern
