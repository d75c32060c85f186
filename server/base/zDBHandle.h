// A handle of a database pool held for one scope: taken when made, given
// back on every path when the guard goes. Result sets and row buffers come
// out owned (std::unique_ptr).
//
// Threads: a guard belongs to the thread that made it (a taken handle is
// used by one thread until it is given back).
#pragma once

#include <memory>
#include <string>

#include "zDBConnPool.h"
#include "zNoncopyable.h"
#include "zRecord.h"

// The rows of a select over records, owned.
typedef std::unique_ptr<RecordSet> RecordSetPtr;
// The rows of a select over a column table, laid as the table says, owned.
typedef std::unique_ptr<unsigned char[]> RowBuffer;

class zDBHandle : private zNoncopyable
{
	public:
		// A hash code given directly rather than the data it is made from.
		struct HashCode
		{
			unsigned int code;
		};

		// A handle of the database of hashData (getHandle); none when pool is null.
		zDBHandle(zDBConnPool* pool, const void* hashData);
		// A handle of the database registered under code (getSaleHandle).
		zDBHandle(zDBConnPool* pool, HashCode code);
		~zDBHandle();

		bool valid() const { return id != zDBConnPool::invalidHandle; }
		connHandleID get() const { return id; }
		zDBConnPool* pool() const { return dbPool; }

		// The text escaped for use between single quotes (no quotes added);
		// empty without a handle or when escaping fails.
		std::string escape(const std::string& text) const;
		// "'" + escaped text + "'".
		std::string quote(const std::string& text) const { return "'" + escape(text) + "'"; }

		// A select over records: null when no row or on failure (getLastError
		// tells them apart).
		RecordSetPtr select(FieldSet* table, Record* column, Record* where, Record* order = nullptr,
				unsigned int limit = 0) const;
		// A select over a column table: the rows (rows filled in out), or
		// zDBConnPool::execFailed.
		unsigned int selectRows(const char* tableName, const dbCol* column, const char* where, const char* order,
				RowBuffer& out) const;

	private:
		zDBConnPool* dbPool;  // not owned
		connHandleID id;
};
