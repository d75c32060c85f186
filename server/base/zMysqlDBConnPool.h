#ifndef OSTREL_ZMYSQLDBCONNPOOL_H
#define OSTREL_ZMYSQLDBCONNPOOL_H

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mysql.h>
#include <pthread.h>
#include <string>

#include "zDBConnPool.h"
#include "zDBStatement.h"
#include "zMutex.h"
#include "zNoncopyable.h"
#include "zTime.h"

enum handleState
{
	MYSQLCLIENT_HANDLE_INVALID = 1,  // no usable connection
	MYSQLCLIENT_HANDLE_VALID = 2,    // connected and free
	MYSQLCLIENT_HANDLE_USED = 3,     // taken by a caller
};

// Opens a client-library connection to url with the pool's settings: latin1
// (texts pass as bytes), the time-outs, compress and interactive flags.
// Logs the failure (never the user or password); false leaves m to be closed
// by the caller.
bool connectMysql(MYSQL* m, const UrlInfo& url);

// One connection of the pool. Its state (state, getedThread, useTime) changes
// under the pool's lock: reserve() marks it taken before the network is
// touched, prepare() then checks or makes its connection without the lock on
// the reserving thread, and taken() or dropped() end the take under the lock
// again. The statement operations run without a lock on the one thread that
// took the handle.
class MysqlClientHandle : public zNoncopyable
{
	public:
		// What prepare() found: a usable connection, none (the server refused,
		// closed or failed it), or a server that did not answer in time.
		enum Readiness
		{
			READY,
			BROKEN,
			HUNG,
		};

		explicit MysqlClientHandle(const UrlInfo& url);
		~MysqlClientHandle();

		connHandleID getID() const { return id; }
		unsigned int hashcode() const { return url.hashcode; }
		handleState getState() const { return state; }
		unsigned int getGetedCount() const { return getedCount; }
		const zTime& getUseTime() const { return useTime; }
		pthread_t getGetedThread() const { return getedThread; }
		// The last statement run, as it may be logged.
		const std::string& getSql() const { return sql; }
		unsigned int getLastError() const { return lastError; }

		bool initMysql();
		bool initHandle();
		void finalHandle();
		// Take (renewing the connection when due or when its ping fails).
		bool setHandle();
		void unsetHandle();

		// With the pool's lock: marked taken by the calling thread.
		void reserve();
		// Without the lock, by the reserving thread: the connection renewed
		// when due or when its ping fails, made when there is none. A ping
		// left unanswered for pingMillis (when above 0) gives HUNG and closes
		// the connection; BROKEN and HUNG leave no connection.
		Readiness prepare(unsigned int pingMillis);
		// With the lock: the take counted (after READY), or the handle left
		// without a connection (after BROKEN or HUNG).
		void taken();
		void dropped();

		int execSql(const char* sql, unsigned int sqllen);
		bool startTransaction();

		// Column tables.
		unsigned int exeSelect(const char* tableName, const dbCol* column, const char* where, const char* order,
				unsigned char** data);
		unsigned int exeSelectLimit(const char* tableName, const dbCol* column, const char* where,
				const char* order, unsigned int limit, unsigned char* data);
		unsigned int getCount(const char* tableName, const char* where);
		unsigned int exeInsert(const char* tableName, const dbCol* column, const unsigned char* data);
		unsigned int exeReplace(const char* tableName, const dbCol* column, const unsigned char* data);
		unsigned int exeUpdate(const char* tableName, const dbCol* column, const unsigned char* data,
				const char* where);
		unsigned int exeDelete(const char* tableName, const char* where);
		void updateDatatimeCol(const char* tableName, const char* colName);
		char* escapeString(const char* src, char* dest, unsigned int size);

		// Records.
		RecordSet* exeSelect(FieldSet* table, Record* column, Record* where, Record* order, unsigned int limit,
				Record* groupby, Record* having);
		RecordSet* exeSelectAny(FieldSet* table, Record* colstr, Record* where, Record* order,
				unsigned int limit, Record* groupby, Record* having);
		unsigned int exeInsert(FieldSet* table, Record* rec);
		unsigned int exeReplace(FieldSet* table, Record* rec);
		unsigned int exeUpdate(FieldSet* table, Record* data, Record* where);
		unsigned int exeDelete(FieldSet* table, Record* where);

	private:
		static std::atomic<unsigned int> HandleID_generator;

		// A new connection in place of any held (lifeTime and getedCount
		// begun anew), the state untouched; false leaves mysql to be closed.
		bool connect();
		void closeConnection();

		int execSql(const char* text, unsigned int len, const std::string& logText);
		int fetchSelectSql(const char* tableName, const dbCol* column, const char* where, const char* order,
				unsigned int limit);
		// The select run and its result stored, width set to a row's size;
		// nullptr (logged, lastError set) when it fails.
		MYSQL_RES* storeSelect(const char* tableName, const dbCol* column, const char* where, const char* order,
				unsigned int limit, int& width);
		unsigned int fullSelectDataByRow(MYSQL_ROW row, unsigned long* lengths, const dbCol* temp,
				unsigned char* tempData);
		unsigned int writeRow(zDBStatement::WriteKind kind, const char* tableName, const dbCol* column,
				const unsigned char* data, const char* where);
		unsigned int writeRecord(bool replace, FieldSet* table, Record* rec);
		RecordSet* selectRecords(bool any, FieldSet* table, Record* column, Record* where, Record* order,
				unsigned int limit, Record* groupby, Record* having);
		SqlEscape escaper();
		void refuse(const char* sig, const std::string& why);

		const connHandleID id;
		const UrlInfo url;
		unsigned int getedCount;
		zTime lifeTime;
		MYSQL* mysql;
		bool nonblocking;  // the connection was made able to ping within a bound
		handleState state;
		pthread_t getedThread;
		zTime useTime;
		std::string sql;
		unsigned int lastError;
};

// The pool over the MySQL client library (see zDBConnPool).
class zMysqlDBConnPool : public zDBConnPool
{
	public:
		static constexpr unsigned int maxHandleBuf = 64;

		explicit zMysqlDBConnPool(hashCodeFunc hashfunc);
		~zMysqlDBConnPool() override;

		bool putURL(unsigned int hashcode, const char* url) override;
		connHandleID getHandle(const void* hashData, int prefix = 0) override;
		connHandleID getSaleHandle(unsigned int hashcode) override;
		connHandleID getNextHandle(connHandleID handleID) override;
		void putHandle(connHandleID handleID) override;
		int execSql(connHandleID handleID, const char* sql, unsigned int sqllen) override;
		unsigned int exeSelect(connHandleID handleID, const char* tableName, const dbCol* column,
				const char* where, const char* order, unsigned char** data) override;
		RecordSet* exeSelect(connHandleID handleID, FieldSet* table, Record* column, Record* where,
				Record* order = nullptr, unsigned int limit = 0, Record* groupby = nullptr,
				Record* having = nullptr) override;
		unsigned int exeSelectLimit(connHandleID handleID, const char* tableName, const dbCol* column,
				const char* where, const char* order, unsigned int limit, unsigned char* data) override;
		RecordSet* exeSelectAny(connHandleID handleID, FieldSet* table, Record* colstr, Record* where,
				Record* order = nullptr, unsigned int limit = 0, Record* groupby = nullptr,
				Record* having = nullptr) override;
		unsigned int exeInsert(connHandleID handleID, const char* tableName, const dbCol* column,
				const unsigned char* data) override;
		unsigned int exeInsert(connHandleID handleID, FieldSet* table, Record* rec) override;
		unsigned int exeReplace(connHandleID handleID, const char* tableName, const dbCol* column,
				const unsigned char* data) override;
		unsigned int exeReplace(connHandleID handleID, FieldSet* table, Record* rec) override;
		unsigned int exeDelete(connHandleID handleID, const char* tableName, const char* where) override;
		unsigned int exeDelete(connHandleID handleID, FieldSet* table, Record* where) override;
		unsigned int exeUpdate(connHandleID handleID, const char* tableName, const dbCol* column,
				const unsigned char* data, const char* where) override;
		unsigned int exeUpdate(connHandleID handleID, FieldSet* table, Record* data, Record* where) override;
		char* escapeString(connHandleID handleID, const char* src, char* dest, unsigned int size) override;
		unsigned int getCount(connHandleID handleID, const char* tableName, const char* where) override;
		void updateDatatimeCol(connHandleID handleID, const char* tableName, const char* colName) override;
		bool commit(connHandleID handleID) override;
		bool rollback(connHandleID handleID) override;
		bool startTransaction(connHandleID handleID) override;
		unsigned int getLastError(connHandleID handleID) override;

		// Tests: the number of handles under a hash code.
		unsigned int handleCount(unsigned int hashcode);
		// The database of the hash code is marked away (setOutageHandling).
		bool isAway(unsigned int hashcode);

		// One pass of the reconnecting thread: every hash code marked away
		// whose next try is due is tried once (a take that ignores the mark,
		// given back at once); a success ends its mark.
		void retryAway();

	private:
		struct Away
		{
			std::chrono::steady_clock::time_point nextTry;
		};
		class Retrier;

		// A handle of the hash code, taken; null when none could be made
		// usable. ignoreAway: the reconnecting thread's try.
		MysqlClientHandle* getHandleByHashcode(unsigned int hashcode, bool ignoreAway = false);
		MysqlClientHandle* getHandleByID(connHandleID handleID);
		// Adds a handle to handles and idmaps; with mlock held.
		MysqlClientHandle* keep(std::unique_ptr<MysqlClientHandle> h);
		// With mlock held: the hash code marked away (and the reconnecting
		// thread started) when outages are handled.
		void markAway(unsigned int hashcode);

		zMutex mlock;
		std::multimap<unsigned int, std::unique_ptr<MysqlClientHandle>> handles;
		std::map<unsigned int, UrlInfo> urls;
		std::map<connHandleID, MysqlClientHandle*> idmaps;  // not owned: the objects of handles
		std::map<unsigned int, Away> away;                  // under mlock
		std::unique_ptr<Retrier> retrier;                   // started under mlock, stopped by the destructor
		hashCodeFunc hashCode;
};

#endif
