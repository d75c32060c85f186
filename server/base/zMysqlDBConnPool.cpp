#include "zMysqlDBConnPool.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <vector>
#include <zlib.h>

#include "Ostrel.h"
#include "zLogger.h"
#include "zRecord.h"
#include "zThread.h"

#define DBLOG(level, ...) do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

namespace
{
	std::atomic<unsigned int> connectTimeout(5);
	std::atomic<unsigned int> readTimeout(60);
	std::atomic<unsigned int> writeTimeout(60);
	std::atomic<unsigned int> pingMillis(0);
	std::atomic<unsigned int> retryMillis(0);

	const char* const sigSelect =
		"unsigned int MysqlClientHandle::exeSelect(const char*, const dbCol*, const char*, const char*, unsigned char**)";
	const char* const sigSelectLimit =
		"unsigned int MysqlClientHandle::exeSelectLimit(const char*, const dbCol*, const char*, const char*, unsigned int, unsigned char*)";
	const char* const sigDelete = "unsigned int MysqlClientHandle::exeDelete(const char*, const char*)";
	const char* const sigRecInsert = "unsigned int MysqlClientHandle::exeInsert(FieldSet*, Record*)";
	const char* const sigRecReplace = "unsigned int MysqlClientHandle::exeReplace(FieldSet*, Record*)";
	const char* const sigRecUpdate = "unsigned int MysqlClientHandle::exeUpdate(FieldSet*, Record*, Record*)";
	const char* const sigRecDelete = "unsigned int MysqlClientHandle::exeDelete(FieldSet*, Record*)";

	const unsigned int failed = zDBConnPool::execFailed;

	// The library's error text without the user name it may quote.
	std::string reasonOf(MYSQL* m, const UrlInfo& url)
	{
		std::string reason = mysql_error(m);
		if (!url.user.empty())
			for (std::size_t at = reason.find(url.user); at != std::string::npos;
					at = reason.find(url.user, at + 3))
				reason.replace(at, url.user.size(), "***");
		return reason;
	}

	template <typename T>
	void storeNumber(unsigned char* p, const char* v)
	{
		T n = v ? static_cast<T>(std::strtoull(v, nullptr, 10)) : 0;
		std::memcpy(p, &n, sizeof n);
	}

	// The ping of a connection made non-blocking, answered within ms: READY
	// when the server answered, BROKEN when the ping failed, HUNG when no
	// answer came in time (the socket is then shut down, so that the ping
	// ends with an error at once, and the connection is of no further use).
	MysqlClientHandle::Readiness pingWithin(MYSQL* m, unsigned int ms)
	{
		using Clock = std::chrono::steady_clock;
		const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
		int ret = 0;
		int status = mysql_ping_start(&ret, m);
		bool hung = false;
		int afterShutdown = 0;
		while (status)
		{
			struct pollfd p;
			p.fd = mysql_get_socket(m);
			p.events = 0;
			p.revents = 0;
			if (status & MYSQL_WAIT_READ) p.events |= POLLIN;
			if (status & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
			if (status & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
			long long left = 1000;
			if (!hung)
			{
				left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
				if (left < 0) left = 0;
			}
			const int r = ::poll(&p, 1, static_cast<int>(left));
			if (r < 0 && errno == EINTR) continue;
			int events = 0;
			if (r == 0 && !hung)
			{
				// No answer in time: the socket shut down ends the ping.
				hung = true;
				::shutdown(p.fd, SHUT_RDWR);
				continue;
			}
			if (r <= 0 || ++afterShutdown > 100)
				events = MYSQL_WAIT_TIMEOUT;
			else
			{
				if (p.revents & POLLIN) events |= MYSQL_WAIT_READ;
				if (p.revents & POLLOUT) events |= MYSQL_WAIT_WRITE;
				if (p.revents & POLLPRI) events |= MYSQL_WAIT_EXCEPT;
				if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
					events |= status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
				if (!hung) afterShutdown = 0;
			}
			status = mysql_ping_cont(&ret, m, events);
		}
		if (hung) return MysqlClientHandle::HUNG;
		return ret == 0 ? MysqlClientHandle::READY : MysqlClientHandle::BROKEN;
	}
}

void zDBConnPool::setTimeouts(unsigned int connectSecs, unsigned int readSecs, unsigned int writeSecs)
{
	connectTimeout = connectSecs;
	readTimeout = readSecs;
	writeTimeout = writeSecs;
}

void zDBConnPool::setOutageHandling(unsigned int pingMs, unsigned int retryMs)
{
	pingMillis = pingMs;
	retryMillis = retryMs;
}

bool connectMysql(MYSQL* m, const UrlInfo& url)
{
	unsigned int ct = connectTimeout, rt = readTimeout, wt = writeTimeout;
	mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin1");
	mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &ct);
	mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &rt);
	mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &wt);
	if (!mysql_real_connect(m, url.host.c_str(), url.user.c_str(), url.passwd.c_str(), url.dbName.c_str(),
				url.port, nullptr, CLIENT_COMPRESS | CLIENT_INTERACTIVE))
	{
		DBLOG(error, "connect mysql://%s:%u/%s failed...", url.host.c_str(), url.port, url.dbName.c_str());
		DBLOG(error, "reason: %s", reasonOf(m, url).c_str());
		return false;
	}
	return true;
}

std::atomic<unsigned int> MysqlClientHandle::HandleID_generator(0);

MysqlClientHandle::MysqlClientHandle(const UrlInfo& url)
	: id(++HandleID_generator), url(url), getedCount(0), mysql(nullptr), nonblocking(false),
	  state(MYSQLCLIENT_HANDLE_INVALID), getedThread(0), lastError(0)
{
}

MysqlClientHandle::~MysqlClientHandle()
{
	finalHandle();
}

bool MysqlClientHandle::connect()
{
	if (mysql)
	{
		DBLOG(info, "The mysql connect will been closed...");
		mysql_close(mysql);
		mysql = nullptr;
	}
	mysql = mysql_init(nullptr);
	if (!mysql)
	{
		DBLOG(error, "Initiate mysql error...");
		return false;
	}
	// A connection whose ping may be bounded (the blocking calls work on it
	// as on any other).
	nonblocking = pingMillis > 0 && mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr) == 0;
	if (!connectMysql(mysql, url))
		return false;
	DBLOG(info, "connect mysql://%s:%u/%s successful....", url.host.c_str(), url.port, url.dbName.c_str());
	lifeTime.now();
	getedCount = 0;
	return true;
}

void MysqlClientHandle::closeConnection()
{
	if (mysql)
	{
		DBLOG(info, "The mysql connect will been closed...");
		mysql_close(mysql);
		mysql = nullptr;
	}
	getedCount = 0;
}

bool MysqlClientHandle::initMysql()
{
	if (!connect())
		return false;
	state = MYSQLCLIENT_HANDLE_VALID;
	return true;
}

bool MysqlClientHandle::initHandle()
{
	bool ok = initMysql();
	if (!ok) finalHandle();
	return ok;
}

void MysqlClientHandle::finalHandle()
{
	if (mysql)
	{
		DBLOG(info, "The mysql connect will been closed...");
		mysql_close(mysql);
		mysql = nullptr;
	}
	state = MYSQLCLIENT_HANDLE_INVALID;
	getedCount = 0;
	getedThread = 0;
	sql.clear();
}

bool MysqlClientHandle::setHandle()
{
	if (getedCount > 1800 || lifeTime.elapse() > 1800 || !mysql || mysql_ping(mysql) != 0)
	{
		if (!initMysql())
		{
			finalHandle();
			return false;
		}
	}
	state = MYSQLCLIENT_HANDLE_USED;
	++getedCount;
	useTime.now();
	getedThread = pthread_self();
	return true;
}

void MysqlClientHandle::unsetHandle()
{
	state = MYSQLCLIENT_HANDLE_VALID;
	useTime.now();
	getedThread = 0;
}

void MysqlClientHandle::reserve()
{
	state = MYSQLCLIENT_HANDLE_USED;
	useTime.now();
	getedThread = pthread_self();
}

MysqlClientHandle::Readiness MysqlClientHandle::prepare(unsigned int pingMs)
{
	if (mysql && getedCount <= 1800 && lifeTime.elapse() <= 1800)
	{
		if (nonblocking && pingMs > 0)
		{
			const Readiness r = pingWithin(mysql, pingMs);
			if (r == READY)
				return READY;
			if (r == HUNG)
			{
				DBLOG(error, "mysql://%s:%u/%s did not answer a ping within %u ms", url.host.c_str(), url.port,
						url.dbName.c_str(), pingMs);
				closeConnection();
				return HUNG;
			}
		}
		else if (mysql_ping(mysql) == 0)
			return READY;
	}
	if (connect())
		return READY;
	closeConnection();
	return BROKEN;
}

void MysqlClientHandle::taken()
{
	state = MYSQLCLIENT_HANDLE_USED;
	++getedCount;
	useTime.now();
	getedThread = pthread_self();
}

void MysqlClientHandle::dropped()
{
	state = MYSQLCLIENT_HANDLE_INVALID;
	getedCount = 0;
	getedThread = 0;
	sql.clear();
}

int MysqlClientHandle::execSql(const char* text, unsigned int sqllen)
{
	if (!text || !sqllen) return execSql(text, sqllen, std::string());
	return execSql(text, sqllen, zDBStatement::maskSecrets(std::string(text, sqllen)));
}

int MysqlClientHandle::execSql(const char* text, unsigned int len, const std::string& logText)
{
	if (!text || !len || !mysql)
	{
		DBLOG(error, "invalid mysql handle or sql statement.");
		lastError = failed;
		return -1;
	}
	sql = logText;
	int rc = mysql_real_query(mysql, text, len);
	if (rc != 0)
	{
		lastError = mysql_errno(mysql);
		if (lastError == 0) lastError = failed;
		DBLOG(error, "%s", mysql_error(mysql));
		DBLOG(error, "%s", sql.c_str());
	}
	else
		lastError = 0;
	return rc;
}

bool MysqlClientHandle::startTransaction()
{
	return execSql("START TRANSACTION", 17) == 0;
}

SqlEscape MysqlClientHandle::escaper()
{
	MYSQL* m = mysql;
	return [m](const char* src, std::size_t n) {
		std::string out(2 * n + 1, '\0');
		unsigned long len = mysql_real_escape_string(m, &out[0], src, n);
		out.resize(len);
		return out;
	};
}

void MysqlClientHandle::refuse(const char* sig, const std::string& why)
{
	DBLOG(error, "statement refused: %s ---- %s", why.c_str(), sig);
	lastError = failed;
}

int MysqlClientHandle::fetchSelectSql(const char* tableName, const dbCol* column, const char* where,
		const char* order, unsigned int limit)
{
	const std::string s = zDBStatement::select(tableName, column, where, order, limit);
	if (execSql(s.data(), static_cast<unsigned int>(s.size())) != 0) return -1;
	return static_cast<int>(zDBConnPool::getColSize(column));
}

MYSQL_RES* MysqlClientHandle::storeSelect(const char* tableName, const dbCol* column, const char* where,
		const char* order, unsigned int limit, int& width)
{
	width = fetchSelectSql(tableName, column, where, order, limit);
	if (width == 0)
	{
		if (MYSQL_RES* r = mysql_store_result(mysql)) mysql_free_result(r);
		lastError = failed;
		return nullptr;
	}
	MYSQL_RES* res = width > 0 ? mysql_store_result(mysql) : nullptr;
	if (!res)
	{
		DBLOG(error, "%s", mysql_error(mysql));
		if (lastError == 0) lastError = failed;
	}
	return res;
}

unsigned int MysqlClientHandle::fullSelectDataByRow(MYSQL_ROW row, unsigned long* lengths, const dbCol* temp,
		unsigned char* tempData)
{
	unsigned int offset = 0;
	unsigned int index = 0;
	for (const dbCol* c = temp; c->name; ++c)
	{
		if (c->name[0])
		{
			if (c->type < zDBConnPool::DB_BYTE || c->type > zDBConnPool::DB_ZIP2)
			{
				DBLOG(error, "invalid ostrel mysql type(%d). ->%s)", c->type, c->name);
				return 0;
			}
			unsigned char* p = tempData + offset;
			const char* v = row[index];
			const unsigned long n = lengths[index];
			switch (c->type)
			{
				case zDBConnPool::DB_BYTE:
				case zDBConnPool::DB_CHAR:
					storeNumber<std::uint8_t>(p, v);
					break;
				case zDBConnPool::DB_WORD:
					storeNumber<std::uint16_t>(p, v);
					break;
				case zDBConnPool::DB_DWORD:
					storeNumber<std::uint32_t>(p, v);
					break;
				case zDBConnPool::DB_QWORD:
					storeNumber<std::uint64_t>(p, v);
					break;
				case zDBConnPool::DB_STR:
				case zDBConnPool::DB_BIN:
					std::memset(p, 0, c->size);
					if (v) std::memcpy(p, v, n < c->size ? n : c->size);
					break;
				case zDBConnPool::DB_ZIP:
				case zDBConnPool::DB_ZIP2:
					std::memset(p, 0, c->size);
					if (v)
					{
						uLongf dl = c->size;
						if (uncompress(p, &dl, reinterpret_cast<const Bytef*>(v), n) != Z_OK)
							std::memset(p, 0, c->size);
					}
					break;
				case zDBConnPool::DB_BIN2:
					// A self-sized entry has no room in a row buffer: nothing is laid.
					if (c->size >= 4)
					{
						std::memset(p, 0, 4);
						if (v && n >= 4)
						{
							std::uint32_t l;
							std::memcpy(&l, v, 4);
							unsigned long want = 4ul + l;
							if (want > c->size) want = c->size;
							std::memset(p, 0, want);
							std::memcpy(p, v, n < want ? n : want);
						}
					}
					break;
			}
			++index;
		}
		offset += c->size;
	}
	return offset;
}

unsigned int MysqlClientHandle::exeSelect(const char* tableName, const dbCol* column, const char* where,
		const char* order, unsigned char** data)
{
	if (data) *data = nullptr;
	if (!tableName || !column || !data || !mysql)
	{
		DBLOG(error, "null pointer error. ---- %s", sigSelect);
		return failed;
	}
	int width = 0;
	MYSQL_RES* res = storeSelect(tableName, column, where, order, 0, width);
	if (!res)
		return failed;
	const unsigned int rows = static_cast<unsigned int>(mysql_num_rows(res));
	if (rows == 0)
	{
		mysql_free_result(res);
		return 0;
	}
	unsigned char* buf = new unsigned char[static_cast<std::size_t>(rows) * width]();
	*data = buf;
	std::size_t at = 0;
	while (MYSQL_ROW row = mysql_fetch_row(res))
	{
		unsigned int n = fullSelectDataByRow(row, mysql_fetch_lengths(res), column, buf + at);
		if (n == 0)
		{
			delete[] buf;
			*data = nullptr;
			mysql_free_result(res);
			lastError = failed;
			return failed;
		}
		at += n;
	}
	mysql_free_result(res);
	return rows;
}

unsigned int MysqlClientHandle::exeSelectLimit(const char* tableName, const dbCol* column, const char* where,
		const char* order, unsigned int limit, unsigned char* data)
{
	if (!tableName || !column || !data || !mysql)
	{
		DBLOG(error, "null pointer error. ---- %s", sigSelectLimit);
		return failed;
	}
	int width = 0;
	MYSQL_RES* res = storeSelect(tableName, column, where, order, limit, width);
	if (!res)
		return failed;
	unsigned int laid = 0;
	std::size_t at = 0;
	while (laid < limit)
	{
		MYSQL_ROW row = mysql_fetch_row(res);
		if (!row) break;
		unsigned int n = fullSelectDataByRow(row, mysql_fetch_lengths(res), column, data + at);
		if (n == 0) break;
		at += n;
		++laid;
	}
	mysql_free_result(res);
	return laid;
}

unsigned int MysqlClientHandle::getCount(const char* tableName, const char* where)
{
	static const dbCol countCol[] = {
		{"COUNT(*)", zDBConnPool::DB_DWORD, 4},
		{nullptr, 0, 0},
	};
	std::uint32_t count = 0;
	unsigned int rows = exeSelectLimit(tableName, countCol, where, nullptr, 1,
			reinterpret_cast<unsigned char*>(&count));
	return rows == 1 ? count : failed;
}

unsigned int MysqlClientHandle::writeRow(zDBStatement::WriteKind kind, const char* tableName,
		const dbCol* column, const unsigned char* data, const char* where)
{
	static const char* const sigs[] = {
		"unsigned int MysqlClientHandle::exeInsert(const char*, const dbCol*, const unsigned char*)",
		"unsigned int MysqlClientHandle::exeReplace(const char*, const dbCol*, const unsigned char*)",
		"unsigned int MysqlClientHandle::exeUpdate(const char*, const dbCol*, const unsigned char*, const char*)",
	};
	if (!tableName || !column || !data || !mysql)
	{
		DBLOG(error, "null pointer error. ---- %s", sigs[kind]);
		return failed;
	}
	SqlText st;
	if (!zDBStatement::writeRow(kind, tableName, column, data, where, escaper(), st))
	{
		lastError = failed;
		return failed;
	}
	if (execSql(st.sql.data(), static_cast<unsigned int>(st.sql.size()), st.log) != 0) return failed;
	if (kind == zDBStatement::UPDATE) return static_cast<unsigned int>(mysql_affected_rows(mysql));
	return static_cast<unsigned int>(mysql_insert_id(mysql));
}

unsigned int MysqlClientHandle::exeInsert(const char* tableName, const dbCol* column, const unsigned char* data)
{
	return writeRow(zDBStatement::INSERT, tableName, column, data, nullptr);
}

unsigned int MysqlClientHandle::exeReplace(const char* tableName, const dbCol* column, const unsigned char* data)
{
	return writeRow(zDBStatement::REPLACE, tableName, column, data, nullptr);
}

unsigned int MysqlClientHandle::exeUpdate(const char* tableName, const dbCol* column, const unsigned char* data,
		const char* where)
{
	return writeRow(zDBStatement::UPDATE, tableName, column, data, where);
}

unsigned int MysqlClientHandle::exeDelete(const char* tableName, const char* where)
{
	if (!tableName || !mysql)
	{
		DBLOG(error, "null pointer error. ---- %s", sigDelete);
		return failed;
	}
	const std::string s = zDBStatement::deleteRows(tableName, where);
	if (execSql(s.data(), static_cast<unsigned int>(s.size())) != 0) return failed;
	return static_cast<unsigned int>(mysql_affected_rows(mysql));
}

void MysqlClientHandle::updateDatatimeCol(const char* tableName, const char* colName)
{
	if (!tableName || !tableName[0] || !colName || !colName[0]) return;
	const std::string s = zDBStatement::updateDatetime(tableName, colName);
	execSql(s.data(), static_cast<unsigned int>(s.size()));
}

char* MysqlClientHandle::escapeString(const char* src, char* dest, unsigned int size)
{
	if (!src || !dest || !mysql) return nullptr;
	const unsigned long n = size ? size : std::strlen(src);
	mysql_real_escape_string(mysql, dest, src, n);
	return dest;
}

RecordSet* MysqlClientHandle::selectRecords(bool any, FieldSet* table, Record* column, Record* where,
		Record* order, unsigned int limit, Record* groupby, Record* having)
{
	if (!table || !mysql) return nullptr;
	const std::string s = zDBStatement::recordSelect(any, *table, column, where, order, limit, groupby, having);
	if (execSql(s.data(), static_cast<unsigned int>(s.size())) != 0) return nullptr;
	MYSQL_RES* res = mysql_store_result(mysql);
	if (!res)
	{
		DBLOG(error, "%s", mysql_error(mysql));
		lastError = failed;
		return nullptr;
	}
	const unsigned int rows = static_cast<unsigned int>(mysql_num_rows(res));
	MYSQL_FIELD* fields = mysql_fetch_fields(res);
	const unsigned int nf = mysql_num_fields(res);
	if (rows == 0 || !fields)
	{
		mysql_free_result(res);
		return nullptr;
	}
	RecordSet* rs = new RecordSet(rows, table);
	for (unsigned int j = 0; j < rows; ++j)
	{
		MYSQL_ROW row = mysql_fetch_row(res);
		if (!row) break;
		unsigned long* lengths = mysql_fetch_lengths(res);
		for (unsigned int i = 0; i < nf; ++i)
			if (row[i]) rs->get(j)->put(fields[i].name, std::string(row[i], lengths[i]));
	}
	mysql_free_result(res);
	return rs;
}

RecordSet* MysqlClientHandle::exeSelect(FieldSet* table, Record* column, Record* where, Record* order,
		unsigned int limit, Record* groupby, Record* having)
{
	return selectRecords(false, table, column, where, order, limit, groupby, having);
}

RecordSet* MysqlClientHandle::exeSelectAny(FieldSet* table, Record* colstr, Record* where, Record* order,
		unsigned int limit, Record* groupby, Record* having)
{
	return selectRecords(true, table, colstr, where, order, limit, groupby, having);
}

unsigned int MysqlClientHandle::writeRecord(bool replace, FieldSet* table, Record* rec)
{
	const char* sig = replace ? sigRecReplace : sigRecInsert;
	if (!table || !rec || !mysql)
	{
		DBLOG(error, "null pointer error. ---- %s", sig);
		return failed;
	}
	SqlText st;
	std::string why;
	if (!zDBStatement::recordWrite(replace, *table, *rec, escaper(), st, why))
	{
		refuse(sig, why);
		return failed;
	}
	if (execSql(st.sql.data(), static_cast<unsigned int>(st.sql.size()), st.log) != 0) return failed;
	return static_cast<unsigned int>(mysql_insert_id(mysql));
}

unsigned int MysqlClientHandle::exeInsert(FieldSet* table, Record* rec)
{
	return writeRecord(false, table, rec);
}

unsigned int MysqlClientHandle::exeReplace(FieldSet* table, Record* rec)
{
	return writeRecord(true, table, rec);
}

unsigned int MysqlClientHandle::exeUpdate(FieldSet* table, Record* data, Record* where)
{
	if (!table || !data || !mysql)
	{
		DBLOG(error, "null pointer error. ---- %s", sigRecUpdate);
		return failed;
	}
	SqlText st;
	std::string why;
	if (!zDBStatement::recordUpdate(*table, *data, where, escaper(), st, why))
	{
		refuse(sigRecUpdate, why);
		return failed;
	}
	if (execSql(st.sql.data(), static_cast<unsigned int>(st.sql.size()), st.log) != 0) return failed;
	return static_cast<unsigned int>(mysql_affected_rows(mysql));
}

unsigned int MysqlClientHandle::exeDelete(FieldSet* table, Record* where)
{
	if (!table || !mysql)
	{
		DBLOG(error, "null pointer error. ---- %s", sigRecDelete);
		return failed;
	}
	SqlText st;
	std::string why;
	if (!zDBStatement::recordDelete(*table, where, st, why))
	{
		refuse(sigRecDelete, why);
		return failed;
	}
	if (execSql(st.sql.data(), static_cast<unsigned int>(st.sql.size()), st.log) != 0) return failed;
	return static_cast<unsigned int>(mysql_affected_rows(mysql));
}

// ---------------------------------------------------------------- the pool

zMysqlDBConnPool::zMysqlDBConnPool(hashCodeFunc hashfunc) : hashCode(hashfunc ? hashfunc : defaultHashCode)
{
	mysql_library_init(0, nullptr, nullptr);
	DBLOG(info, "Version of the mysql libs is %s", mysql_get_client_info());
	if (!mysql_thread_safe())
		DBLOG(warn, "The mysql libs is not thread safe...");
}

// The thread that tries the databases marked away again.
class zMysqlDBConnPool::Retrier : public zThread
{
	public:
		explicit Retrier(zMysqlDBConnPool& pool) : zThread("dbRetrier"), pool(pool) {}
		void run() override
		{
			while (!isFinal())
			{
				pool.retryAway();
				zThread::msleep(20);
			}
		}

	private:
		zMysqlDBConnPool& pool;
};

zMysqlDBConnPool::~zMysqlDBConnPool()
{
	std::unique_ptr<Retrier> r;
	{
		zMutex_scope_lock lock(mlock);
		r = std::move(retrier);
	}
	if (r)
	{
		r->final();
		r->join();
	}
	zMutex_scope_lock lock(mlock);
	idmaps.clear();
	handles.clear();
	urls.clear();
	away.clear();
	hashCode = defaultHashCode;
}

MysqlClientHandle* zMysqlDBConnPool::keep(std::unique_ptr<MysqlClientHandle> h)
{
	MysqlClientHandle* raw = h.get();
	idmaps[raw->getID()] = raw;
	handles.emplace(raw->hashcode(), std::move(h));
	return raw;
}

bool zMysqlDBConnPool::putURL(unsigned int hashcode, const char* url)
{
	UrlInfo info(hashcode, url ? url : "");
	if (!info.parsed)
	{
		DBLOG(error, "The database URL of hash code %u is not of the form mysql://user:password@host:port/database",
				hashcode);
		return false;
	}
	auto h = std::make_unique<MysqlClientHandle>(info);
	if (!h->initHandle()) return false;
	zMutex_scope_lock lock(mlock);
	keep(std::move(h));
	urls.emplace(hashcode, info);
	return true;
}

void zMysqlDBConnPool::markAway(unsigned int hashcode)
{
	const unsigned int retry = retryMillis;
	if (retry == 0)
		return;
	const bool fresh = away.find(hashcode) == away.end();
	away[hashcode].nextTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(retry);
	if (fresh)
		DBLOG(error, "The database of hash code %u cannot be reached: no handle is given until it answers again, "
				"tried every %u ms", hashcode, retry);
	if (!retrier)
	{
		retrier = std::make_unique<Retrier>(*this);
		if (!retrier->start())
			DBLOG(error, "The thread that tries the databases again did not start");
	}
}

bool zMysqlDBConnPool::isAway(unsigned int hashcode)
{
	zMutex_scope_lock lock(mlock);
	return away.find(hashcode) != away.end();
}

void zMysqlDBConnPool::retryAway()
{
	std::vector<unsigned int> due;
	{
		zMutex_scope_lock lock(mlock);
		const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
		for (const auto& a : away)
			if (a.second.nextTry <= now)
				due.push_back(a.first);
	}
	for (unsigned int code : due)
	{
		// A failed try marks the hash code again, with the next try.
		MysqlClientHandle* h = getHandleByHashcode(code, true);
		if (!h)
			continue;
		zMutex_scope_lock lock(mlock);
		h->unsetHandle();
		away.erase(code);
		DBLOG(info, "The database of hash code %u answers again", code);
	}
}

MysqlClientHandle* zMysqlDBConnPool::getHandleByHashcode(unsigned int hashcode, bool ignoreAway)
{
	for (;;)
	{
		MysqlClientHandle* chosen = nullptr;
		{
			zMutex_scope_lock lock(mlock);
			if (!ignoreAway && away.find(hashcode) != away.end())
			{
				DBLOG(error, "The database of hash code %u is away: no handle given", hashcode);
				return nullptr;
			}
			MysqlClientHandle* spare = nullptr;
			unsigned int count = 0;
			auto range = handles.equal_range(hashcode);
			for (auto it = range.first; it != range.second && !chosen; ++it)
			{
				MysqlClientHandle* h = it->second.get();
				++count;
				switch (h->getState())
				{
					case MYSQLCLIENT_HANDLE_VALID:
						chosen = h;
						break;
					case MYSQLCLIENT_HANDLE_USED:
						if (h->getUseTime().elapse() > 10)
						{
							DBLOG(warn, "The handle(%u) timeout %lus by thread %u", h->getID(),
									static_cast<unsigned long>(h->getUseTime().elapse()),
									static_cast<unsigned int>(h->getGetedThread()));
							DBLOG(warn, "The handle sql is : %s", h->getSql().c_str());
						}
						break;
					case MYSQLCLIENT_HANDLE_INVALID:
						if (!spare) spare = h;
						break;
				}
			}
			if (!chosen)
			{
				auto u = urls.find(hashcode);
				if (u == urls.end() || u->second.url.empty()) return nullptr;
				if (spare)
					chosen = spare;
				else if (count < maxHandleBuf)
					chosen = keep(std::make_unique<MysqlClientHandle>(u->second));
			}
			// Marked taken: the connection is checked or made without the lock.
			if (chosen) chosen->reserve();
		}
		if (!chosen)
		{
			// Every handle is taken: wait for one to be given back.
			zThread::msleep(10);
			continue;
		}
		const MysqlClientHandle::Readiness ready = chosen->prepare(pingMillis);
		zMutex_scope_lock lock(mlock);
		if (ready == MysqlClientHandle::READY)
		{
			chosen->taken();
			return chosen;
		}
		chosen->dropped();
		DBLOG(error, "No connection to the database of hash code %u: no handle given", hashcode);
		markAway(hashcode);
		return nullptr;
	}
}

MysqlClientHandle* zMysqlDBConnPool::getHandleByID(connHandleID handleID)
{
	zMutex_scope_lock lock(mlock);
	auto it = idmaps.find(handleID);
	return it == idmaps.end() ? nullptr : it->second;
}

connHandleID zMysqlDBConnPool::getHandle(const void* hashData, int prefix)
{
	const unsigned int code = (hashData ? hashCode(hashData) : 0u) + static_cast<unsigned int>(prefix);
	MysqlClientHandle* h = getHandleByHashcode(code);
	return h ? h->getID() : invalidHandle;
}

connHandleID zMysqlDBConnPool::getSaleHandle(unsigned int hashcode)
{
	MysqlClientHandle* h = getHandleByHashcode(hashcode);
	return h ? h->getID() : invalidHandle;
}

connHandleID zMysqlDBConnPool::getNextHandle(connHandleID handleID)
{
	DBLOG(error, "%s 没有实现", "virtual connHandleID zMysqlDBConnPool::getNextHandle(connHandleID)");
	unsigned int next = 0;
	{
		zMutex_scope_lock lock(mlock);
		auto h = idmaps.find(handleID);
		if (h == idmaps.end()) return invalidHandle;
		auto u = urls.find(h->second->hashcode());
		if (u == urls.end() || ++u == urls.end()) return invalidHandle;
		next = u->first;
	}
	MysqlClientHandle* h = getHandleByHashcode(next);
	return h ? h->getID() : invalidHandle;
}

void zMysqlDBConnPool::putHandle(connHandleID handleID)
{
	zMutex_scope_lock lock(mlock);
	auto it = idmaps.find(handleID);
	if (it != idmaps.end()) it->second->unsetHandle();
}

unsigned int zMysqlDBConnPool::handleCount(unsigned int hashcode)
{
	zMutex_scope_lock lock(mlock);
	return static_cast<unsigned int>(handles.count(hashcode));
}

int zMysqlDBConnPool::execSql(connHandleID handleID, const char* sql, unsigned int sqllen)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->execSql(sql, sqllen) : -1;
}

unsigned int zMysqlDBConnPool::exeSelect(connHandleID handleID, const char* tableName, const dbCol* column,
		const char* where, const char* order, unsigned char** data)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeSelect(tableName, column, where, order, data) : failed;
}

RecordSet* zMysqlDBConnPool::exeSelect(connHandleID handleID, FieldSet* table, Record* column, Record* where,
		Record* order, unsigned int limit, Record* groupby, Record* having)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeSelect(table, column, where, order, limit, groupby, having) : nullptr;
}

unsigned int zMysqlDBConnPool::exeSelectLimit(connHandleID handleID, const char* tableName, const dbCol* column,
		const char* where, const char* order, unsigned int limit, unsigned char* data)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeSelectLimit(tableName, column, where, order, limit, data) : failed;
}

RecordSet* zMysqlDBConnPool::exeSelectAny(connHandleID handleID, FieldSet* table, Record* colstr, Record* where,
		Record* order, unsigned int limit, Record* groupby, Record* having)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeSelectAny(table, colstr, where, order, limit, groupby, having) : nullptr;
}

unsigned int zMysqlDBConnPool::exeInsert(connHandleID handleID, const char* tableName, const dbCol* column,
		const unsigned char* data)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeInsert(tableName, column, data) : failed;
}

unsigned int zMysqlDBConnPool::exeInsert(connHandleID handleID, FieldSet* table, Record* rec)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeInsert(table, rec) : failed;
}

unsigned int zMysqlDBConnPool::exeReplace(connHandleID handleID, const char* tableName, const dbCol* column,
		const unsigned char* data)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeReplace(tableName, column, data) : failed;
}

unsigned int zMysqlDBConnPool::exeReplace(connHandleID handleID, FieldSet* table, Record* rec)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeReplace(table, rec) : failed;
}

unsigned int zMysqlDBConnPool::exeDelete(connHandleID handleID, const char* tableName, const char* where)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeDelete(tableName, where) : failed;
}

unsigned int zMysqlDBConnPool::exeDelete(connHandleID handleID, FieldSet* table, Record* where)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeDelete(table, where) : failed;
}

unsigned int zMysqlDBConnPool::exeUpdate(connHandleID handleID, const char* tableName, const dbCol* column,
		const unsigned char* data, const char* where)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeUpdate(tableName, column, data, where) : failed;
}

unsigned int zMysqlDBConnPool::exeUpdate(connHandleID handleID, FieldSet* table, Record* data, Record* where)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->exeUpdate(table, data, where) : failed;
}

char* zMysqlDBConnPool::escapeString(connHandleID handleID, const char* src, char* dest, unsigned int size)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->escapeString(src, dest, size) : nullptr;
}

unsigned int zMysqlDBConnPool::getCount(connHandleID handleID, const char* tableName, const char* where)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->getCount(tableName, where) : failed;
}

void zMysqlDBConnPool::updateDatatimeCol(connHandleID handleID, const char* tableName, const char* colName)
{
	if (MysqlClientHandle* h = getHandleByID(handleID)) h->updateDatatimeCol(tableName, colName);
}

bool zMysqlDBConnPool::commit(connHandleID handleID)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h && h->execSql("COMMIT", 6) == 0;
}

bool zMysqlDBConnPool::rollback(connHandleID handleID)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h && h->execSql("ROLLBACK", 8) == 0;
}

bool zMysqlDBConnPool::startTransaction(connHandleID handleID)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h && h->startTransaction();
}

unsigned int zMysqlDBConnPool::getLastError(connHandleID handleID)
{
	MysqlClientHandle* h = getHandleByID(handleID);
	return h ? h->getLastError() : failed;
}
