#ifndef OSTREL_ZDBCONNPOOL_H
#define OSTREL_ZDBCONNPOOL_H

#include <string>

class FieldSet;
class Record;
class RecordSet;

// Id of a pool handle; -1 (all bits set) means none. Ids count up from 1.
typedef unsigned int connHandleID;
// Turns caller data into the hash code under which a database is registered.
typedef unsigned int (*hashCodeFunc)(const void* data);

// Returns 0 for every argument: the hash function of a pool created without one.
unsigned int defaultHashCode(const void* data);

// One entry of a column table. A null name ends the table; an empty name is a
// gap (skipped in the row buffer, no part of any statement). size is the
// field's width in the row buffer; 0 marks a self-sized field (a 32-bit
// length word and that many bytes).
struct dbCol
{
	const char* name;
	int type;
	unsigned int size;
};

// A MySQL URL "mysql://user:password@host:port/database" under a hash code.
struct UrlInfo
{
	unsigned int hashcode;
	std::string url;
	std::string host;
	std::string user;
	std::string passwd;
	unsigned int port;
	std::string dbName;
	// The URL text matched the form above.
	bool parsed;

	UrlInfo();
	UrlInfo(unsigned int hashcode, const std::string& url);
	UrlInfo(const UrlInfo& u);
	UrlInfo& operator=(const UrlInfo& u);

	// Fills host, user, passwd, port (3306 unless given) and dbName; false
	// (and those left empty) when the text does not match.
	bool parseMySQLURLString();
};

// The process-wide database pool: up to 64 open connections (handles) per
// hash code. A caller takes a handle (getHandle/getSaleHandle), runs any
// number of statements with its id on the same thread and gives it back
// (putHandle) on every path. Any thread may call any operation; a taken
// handle is used only by the thread that took it until it is given back.
class zDBConnPool
{
	public:
		// Column types of a column table (dbCol::type).
		enum
		{
			DB_BYTE = 0,
			DB_CHAR = 1,
			DB_WORD = 2,
			DB_DWORD = 3,
			DB_QWORD = 4,
			DB_STR = 5,
			DB_BIN = 6,
			DB_ZIP = 7,
			DB_BIN2 = 8,
			DB_ZIP2 = 9,
		};
		static constexpr connHandleID invalidHandle = static_cast<connHandleID>(-1);
		// The result of a statement over a column table or records that failed.
		static constexpr unsigned int execFailed = static_cast<unsigned int>(-1);

		// A new pool (the caller owns it); a null hashfunc means defaultHashCode.
		static zDBConnPool* newInstance(hashCodeFunc hashfunc);
		// Destroys *p (closing every connection) and sets it to null.
		static void delInstance(zDBConnPool** p);

		// Sum of the sizes before the null name (gaps included); 0 for null.
		static unsigned int getColSize(const dbCol* column);
		// "DB_BYTE" .. "DB_ZIP2", "DB_NONE" for any other code.
		static const char* getTypeString(int type);
		// One info line per entry.
		static void dumpCol(const dbCol* column);

		// Time-outs of every connection made from now on, in seconds (connect,
		// read of a reply, write of a statement). Set before the pool is used.
		static void setTimeouts(unsigned int connectSecs, unsigned int readSecs, unsigned int writeSecs);
		// How takes meet a database that does not answer, for every pool and
		// connection from now on. pingMillis bounds the ping of a handle being
		// taken (0: the read time-out bounds it); a ping left unanswered so long
		// counts as a database that cannot be reached. With retryMillis above
		// 0, a hash code whose database could not be reached is marked away:
		// its takes give no handle at once, without touching the network, and
		// a thread of the pool tries to connect again every retryMillis (with
		// the connect time-out) until a connection is made, which ends the
		// mark. 0 and 0, the default: every take tries anew.
		static void setOutageHandling(unsigned int pingMillis, unsigned int retryMillis);

		virtual ~zDBConnPool() {}

		// Registers the URL under hashcode and opens its first handle. False
		// (nothing registered) when the URL does not parse or cannot be reached.
		virtual bool putURL(unsigned int hashcode, const char* url) = 0;
		// Takes a free handle of hashCode(hashData) + prefix. -1 when no URL is
		// registered there, the database cannot be reached within the
		// time-outs or is marked away (setOutageHandling); waits while every
		// one of the 64 handles is taken.
		virtual connHandleID getHandle(const void* hashData, int prefix = 0) = 0;
		// The same for a hash code given directly.
		virtual connHandleID getSaleHandle(unsigned int hashcode) = 0;
		// Takes a handle of the URL after that of handleID (not used).
		virtual connHandleID getNextHandle(connHandleID handleID) = 0;
		// Gives a taken handle back; an unknown id is ignored.
		virtual void putHandle(connHandleID handleID) = 0;

		// Runs one statement of sqllen bytes: 0 on success; -1 for an unknown id.
		virtual int execSql(connHandleID handleID, const char* sql, unsigned int sqllen) = 0;

		// Statements over column tables: results -1 on failure.
		virtual unsigned int exeSelect(connHandleID handleID, const char* tableName, const dbCol* column,
				const char* where, const char* order, unsigned char** data) = 0;
		// Statements over records: null when no row or on failure.
		virtual RecordSet* exeSelect(connHandleID handleID, FieldSet* table, Record* column, Record* where,
				Record* order = nullptr, unsigned int limit = 0, Record* groupby = nullptr,
				Record* having = nullptr) = 0;
		virtual unsigned int exeSelectLimit(connHandleID handleID, const char* tableName, const dbCol* column,
				const char* where, const char* order, unsigned int limit, unsigned char* data) = 0;
		virtual RecordSet* exeSelectAny(connHandleID handleID, FieldSet* table, Record* colstr, Record* where,
				Record* order = nullptr, unsigned int limit = 0, Record* groupby = nullptr,
				Record* having = nullptr) = 0;
		virtual unsigned int exeInsert(connHandleID handleID, const char* tableName, const dbCol* column,
				const unsigned char* data) = 0;
		virtual unsigned int exeInsert(connHandleID handleID, FieldSet* table, Record* rec) = 0;
		virtual unsigned int exeReplace(connHandleID handleID, const char* tableName, const dbCol* column,
				const unsigned char* data) = 0;
		virtual unsigned int exeReplace(connHandleID handleID, FieldSet* table, Record* rec) = 0;
		virtual unsigned int exeDelete(connHandleID handleID, const char* tableName, const char* where) = 0;
		virtual unsigned int exeDelete(connHandleID handleID, FieldSet* table, Record* where) = 0;
		virtual unsigned int exeUpdate(connHandleID handleID, const char* tableName, const dbCol* column,
				const unsigned char* data, const char* where) = 0;
		virtual unsigned int exeUpdate(connHandleID handleID, FieldSet* table, Record* data, Record* where) = 0;
		// Escapes size bytes of src (up to its NUL when size is 0) into dest,
		// which holds 2 * n + 1 bytes; no quotes are added. Null on failure.
		virtual char* escapeString(connHandleID handleID, const char* src, char* dest, unsigned int size) = 0;
		virtual unsigned int getCount(connHandleID handleID, const char* tableName, const char* where) = 0;
		virtual void updateDatatimeCol(connHandleID handleID, const char* tableName, const char* colName) = 0;
		virtual bool commit(connHandleID handleID) = 0;
		virtual bool rollback(connHandleID handleID) = 0;
		virtual bool startTransaction(connHandleID handleID) = 0;

		// 0 when the last statement on the handle succeeded; otherwise the
		// client library's error number, or -1 for a statement the builders
		// refused or an unknown id. Tells a failed select from an empty one.
		virtual unsigned int getLastError(connHandleID handleID) = 0;
};

#endif
