// Database access of the relay server: a handle of the server's pool held
// for one operation (given back on every path), the databases by hash data,
// and quoting of text values.
//
// Threads: a DBHandle belongs to the thread that made it.
#pragma once

#include <string>

#include "zDBConnPool.h"
#include "zNoncopyable.h"
#include "zType.h"

class FieldSet;

namespace halvern {

// Hash data of the databases (infoHashCode keeps the low two bits).
enum DBId : DWORD {
  DB_GM = 0,
  DB_SENSE = 1,
  DB_PRIV = 2,
  DB_QUEUE = 3,
};

class DBHandle : private zNoncopyable {
 public:
  explicit DBHandle(DBId db);
  ~DBHandle();

  bool valid() const { return id != zDBConnPool::invalidHandle; }
  connHandleID get() const { return id; }
  zDBConnPool* pool() const { return dbPool; }

  // The text escaped for use between single quotes (no quotes added).
  std::string escape(const std::string& text) const;
  // "'" + escaped text + "'".
  std::string quote(const std::string& text) const { return "'" + escape(text) + "'"; }

 private:
  zDBConnPool* dbPool;  // not owned: the server's pool
  connHandleID id;
};

// The field set of a table of the privilege database, or null.
FieldSet* privTable(const char* name);

}  // namespace halvern
