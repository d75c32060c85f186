#include "GMDatabase.h"

#include "GMService.h"
#include "zMetaData.h"

namespace halvern {

namespace {
// The hash data of each database, as the pool's hash function reads it.
const DWORD kHashData[] = {DB_GM, DB_SENSE, DB_PRIV, DB_QUEUE};
}  // namespace

DBHandle::DBHandle(DBId db) : zDBHandle(GMService::dbConnPool, &kHashData[db & 3]) {}

FieldSet* privTable(const char* name) {
  return GMService::authMetaData ? GMService::authMetaData->getFields(name) : nullptr;
}

}  // namespace halvern
