#include "GMDatabase.h"

#include <vector>

#include "GMService.h"
#include "zMetaData.h"

namespace halvern {

DBHandle::DBHandle(DBId db) : dbPool(GMService::dbConnPool), id(zDBConnPool::invalidHandle) {
  if (dbPool) {
    DWORD hashData = db;
    id = dbPool->getHandle(&hashData);
  }
}

DBHandle::~DBHandle() {
  if (valid())
    dbPool->putHandle(id);
}

std::string DBHandle::escape(const std::string& text) const {
  if (!valid())
    return std::string();
  std::vector<char> buf(text.size() * 2 + 1, '\0');
  if (!dbPool->escapeString(id, text.c_str(), buf.data(), static_cast<unsigned int>(text.size())))
    return std::string();
  return std::string(buf.data());
}

FieldSet* privTable(const char* name) {
  return GMService::authMetaData ? GMService::authMetaData->getFields(name) : nullptr;
}

}  // namespace halvern
