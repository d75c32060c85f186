// Database access of the relay server: a handle of the server's pool held
// for one operation (given back on every path) and the databases by hash data.
//
// Threads: a DBHandle belongs to the thread that made it.
#pragma once

#include <string>

#include "zDBConnPool.h"
#include "zDBHandle.h"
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

// A handle of the server's pool for the database db.
class DBHandle : public zDBHandle {
 public:
  explicit DBHandle(DBId db);
};

// The field set of a table of the privilege database, or null.
FieldSet* privTable(const char* name);

}  // namespace halvern
