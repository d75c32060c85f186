#include "zDBHandle.h"

#include <vector>

zDBHandle::zDBHandle(zDBConnPool* pool, const void* hashData) : dbPool(pool), id(zDBConnPool::invalidHandle)
{
	if (dbPool)
		id = dbPool->getHandle(hashData);
}

zDBHandle::zDBHandle(zDBConnPool* pool, HashCode code) : dbPool(pool), id(zDBConnPool::invalidHandle)
{
	if (dbPool)
		id = dbPool->getSaleHandle(code.code);
}

zDBHandle::~zDBHandle()
{
	if (valid())
		dbPool->putHandle(id);
}

std::string zDBHandle::escape(const std::string& text) const
{
	if (!valid())
		return std::string();
	std::vector<char> buf(text.size() * 2 + 1, '\0');
	if (!dbPool->escapeString(id, text.c_str(), buf.data(), static_cast<unsigned int>(text.size())))
		return std::string();
	return std::string(buf.data());
}

RecordSetPtr zDBHandle::select(FieldSet* table, Record* column, Record* where, Record* order,
		unsigned int limit) const
{
	if (!valid())
		return RecordSetPtr();
	return RecordSetPtr(dbPool->exeSelect(id, table, column, where, order, limit));
}

unsigned int zDBHandle::selectRows(const char* tableName, const dbCol* column, const char* where, const char* order,
		RowBuffer& out) const
{
	out.reset();
	if (!valid())
		return zDBConnPool::execFailed;
	unsigned char* data = nullptr;
	const unsigned int rows = dbPool->exeSelect(id, tableName, column, where, order, &data);
	out.reset(data);
	return rows;
}
