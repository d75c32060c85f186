// The connection pool and its builders against the test run's MariaDB.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "MariadbServer.h"
#include "Ostrel.h"
#include "ScratchDir.h"
#include "TestDb.h"
#include "TestPorts.h"
#include "zDBConnPool.h"
#include "zDBHandle.h"
#include "zLogger.h"
#include "zMetaData.h"
#include "zMysqlDBConnPool.h"
#include "zRecord.h"
#include "zTime.h"
#include "zType.h"

namespace
{
	typedef std::unique_ptr<zDBConnPool, void (*)(zDBConnPool*)> PoolPtr;

	PoolPtr newPool(hashCodeFunc f = nullptr)
	{
		// delInstance takes the address of a pointer and nulls it, so the lambda hands over its
		// own parameter. Having no capture, it converts to the plain function pointer that PoolPtr
		// stores as its deleter.
		return PoolPtr(zDBConnPool::newInstance(f), [](zDBConnPool* p) { zDBConnPool::delInstance(&p); });
	}

	// The log file every test of this program writes to (console off).
	const std::string& logFile()
	{
		static const testsupport::ScratchDir folder("kestro_db_pool_test");
		// Runs once, on the first call. The path depends on folder, so folder has to be declared
		// first. A logger that already exists is kept and only gains this file.
		static const std::string path = [] {
			std::string p = folder.path() + "/test.log";
			if (!Ostrel::logger) Ostrel::logger = new zLogger("dbtest");
			Ostrel::logger->removeConsoleLog();
			Ostrel::logger->addLocalFileLog(p);
			return p;
		}();
		return path;
	}

	DWORD connectionId(zDBConnPool& pool, connHandleID h)
	{
		// With the empty table name passed below, the select has no FROM part and just asks the
		// server for the id of this session. Two equal ids mean the same connection; a different
		// one means that the pool has reconnected.
		static const dbCol col[] = {{"CONNECTION_ID()", zDBConnPool::DB_DWORD, 4}, {nullptr, 0, 0}};
		DWORD id = 0;
		EXPECT_EQ(1u, pool.exeSelectLimit(h, "", col, nullptr, nullptr, 1, reinterpret_cast<unsigned char*>(&id)));
		return id;
	}

	class DbTest : public ::testing::Test
	{
		protected:
			void SetUp() override
			{
				// Comes before the database check so that the logger exists before any pool is
				// made.
				logFile();
				REQUIRE_TEST_DB();
			}
			void TearDown() override
			{
				// The clock offset and both pool settings are static and outlive a test. Without
				// these resets, a clock moved by 11 s or a time-out of 1 would carry over into the
				// next test.
				zClock::reset();
				zDBConnPool::setTimeouts(5, 60, 60);
				zDBConnPool::setOutageHandling(0, 0);
			}
	};

#pragma pack(push, 1)
	// The builders find a field by adding up the sizes before it in the column table, so members
	// must keep the order and widths of rtCols: 4 + 32 + 64 + 100 = 200 bytes.
	struct RtRow
	{
		DWORD id;
		char name[32];
		unsigned char bin[64];
		unsigned char zip[100];
	};
#pragma pack(pop)

	const dbCol rtCols[] = {
		{"`id`", zDBConnPool::DB_DWORD, 4},
		{"`name`", zDBConnPool::DB_STR, 32},
		{"`bin`", zDBConnPool::DB_BIN, 64},
		{"`zip`", zDBConnPool::DB_ZIP, 100},
		{nullptr, 0, 0},
	};

	// 32 bytes of GBK text: 测 ' 誠-like pair with trail byte 0x5C, more
	// pairs, a quote right after a 0x5C trail byte, and a final 0x5C trail byte.
	std::string gbkText()
	{
		// These bytes fill RtRow::name completely and leave no room for a NUL, so the field width
		// has to end the text. 0x5C is also the ASCII backslash, which is why pairs ending in it
		// are a hard case for escaping.
		std::string s = "\xb2\xe2'\xd5\x5c'\xb1\xed\x81\x5c\"\xc4\xe3\xba\xc3\\\xbf\x5c\xb2\xe2\xca\xd4\xd7\xd6\xb7\xfb\xb4\xae\xd2\xbb\xbf\x5c";
		EXPECT_EQ(32u, s.size());
		return s;
	}

	std::string binaryBytes()
	{
		std::string b(64, '\0');
		// Since 37 is odd, the 64 values all differ; index 7, for example, gives 270 & 0xFF = 14.
		// The first seven and the last are then overwritten with bytes that are special in SQL
		// text, and the NULs at both ends would reveal any cut or trim.
		for (int i = 0; i < 64; ++i) b[i] = static_cast<char>((i * 37 + 11) & 0xFF);
		b[0] = '\0';
		b[1] = '\'';
		b[2] = '\\';
		b[3] = '\032';
		b[4] = '\r';
		b[5] = '\n';
		b[6] = '"';
		b[63] = '\0';
		return b;
	}
}

TEST_F(DbTest, RowRoundTripsByteForByteThroughBothBuilders)
{
	testdb::Database db("rt");
	ASSERT_EQ("", db.exec("CREATE TABLE rt (id INT UNSIGNED NOT NULL, name VARCHAR(32) NOT NULL, "
				"bin VARBINARY(64) NOT NULL, zip BLOB) DEFAULT CHARSET=latin1 COLLATE=latin1_bin"));
	// Here name is a utf8 column, unlike the one in rt, and the same GBK bytes must still come
	// back unchanged. There is no zip column, so the record used for both tables leaves zip out.
	ASSERT_EQ("", db.exec("CREATE TABLE rt8 (id INT UNSIGNED NOT NULL, name VARCHAR(32) CHARACTER SET utf8 NOT NULL, "
				"bin BLOB NOT NULL) DEFAULT CHARSET=latin1"));
	auto pool = newPool();
	ASSERT_TRUE(pool->putURL(0, db.getUrl().c_str()));
	const connHandleID h = pool->getHandle(nullptr, 0);
	ASSERT_NE(zDBConnPool::invalidHandle, h);

	const std::string text = gbkText();
	const std::string bin = binaryBytes();
	RtRow in;
	std::memset(&in, 0, sizeof in);
	// Above 2147483647, so handling the id as a signed number anywhere on the way would show.
	in.id = 4000000001u;
	std::memcpy(in.name, text.data(), 32);
	std::memcpy(in.bin, bin.data(), 64);
	for (int i = 0; i < 100; ++i) in.zip[i] = static_cast<unsigned char>(i % 7 == 0 ? '\'' : i);
	// The result is the new auto-increment id, not a row count. rt has no such column, so success
	// is 0, while failure is -1 cast to unsigned.
	EXPECT_EQ(0u, pool->exeInsert(h, "`rt`", rtCols, reinterpret_cast<unsigned char*>(&in)));
	EXPECT_EQ(1u, pool->getCount(h, "`rt`", nullptr));

	unsigned char* data = nullptr;
	// exeSelect allocates the row array and the caller frees it with delete[]. It is laid out by
	// rtCols, so one memcmp covers all 200 bytes, the unpacked zip field included.
	ASSERT_EQ(1u, pool->exeSelect(h, "`rt`", rtCols, "id = 4000000001", nullptr, &data));
	ASSERT_NE(nullptr, data);
	EXPECT_EQ(0, std::memcmp(&in, data, sizeof in));
	delete[] data;
	// Stored as the very bytes, not re-encoded.
	EXPECT_EQ(text, db.value("SELECT name FROM rt"));
	EXPECT_EQ(bin, db.value("SELECT bin FROM rt"));

	// Records: the same row over the table's metadata.
	std::unique_ptr<MetaData> md(MetaData::newInstance(""));
	ASSERT_TRUE(md->init(db.getUrl()));
	for (const char* table : {"rt", "rt8"})
	{
		FieldSet* fs = md->getFields(table);
		ASSERT_NE(nullptr, fs);
		Record rec;
		rec.put("id", 4000000002u);
		rec.put("name", text);
		rec.put("bin", bin);
		EXPECT_NE(static_cast<unsigned int>(-1), pool->exeInsert(h, fs, &rec)) << table;
		// A condition record maps a field name to a whole condition text; the name says which
		// field it belongs to and the value goes into the WHERE part. It is needed here because rt
		// still holds the row with id 4000000001.
		Record where;
		where.put("id", "id = 4000000002");
		RecordSet* rs = pool->exeSelect(h, fs, nullptr, &where, nullptr, 0, nullptr, nullptr);
		ASSERT_NE(nullptr, rs) << table;
		ASSERT_EQ(1u, rs->size());
		EXPECT_EQ(4000000002u, static_cast<unsigned int>(rs->get(0)->get("id")));
		EXPECT_EQ(text, rs->get(0)->get("name").str()) << table;
		EXPECT_EQ(bin, rs->get(0)->get("bin").str()) << table;
		delete rs;
	}
	pool->putHandle(h);
}

TEST_F(DbTest, ColumnTableEdgeCases)
{
	testdb::Database db("cols");
	// Each row serves one case: NULL into a number, a negative into an unsigned field, 40
	// characters into 32 bytes, and text that starts with digits. The last two rows are there for
	// the delete counts.
	ASSERT_EQ("", db.exec("CREATE TABLE t (id INT UNSIGNED, n INT, s VARCHAR(64)) DEFAULT CHARSET=latin1;"
				"INSERT INTO t VALUES (1, NULL, 'one'), (2, -1, REPEAT('x', 40)), (3, 5, '12abc'),"
				"(4, 6, 'four'), (5, 7, 'five')"));
	auto pool = newPool();
	ASSERT_TRUE(pool->putURL(3, db.getUrl().c_str()));
	const connHandleID h = pool->getSaleHandle(3);
	ASSERT_NE(zDBConnPool::invalidHandle, h);

#pragma pack(push, 1)
	// The unnamed entry in cols is not selected but still takes its 4 bytes, so gap lies between
	// id and n and each row is 4 + 4 + 4 + 32 = 44 bytes.
	struct R
	{
		DWORD id;
		DWORD gap;
		DWORD n;
		char s[32];
	};
#pragma pack(pop)
	const dbCol cols[] = {
		{"id", zDBConnPool::DB_DWORD, 4},
		{"", zDBConnPool::DB_DWORD, 4},
		{"n", zDBConnPool::DB_DWORD, 4},
		{"s", zDBConnPool::DB_STR, 32},
		{nullptr, 0, 0},
	};
	unsigned char* data = nullptr;
	ASSERT_EQ(5u, pool->exeSelect(h, "t", cols, nullptr, "id", &data));
	const R* rows = reinterpret_cast<const R*>(data);
	// No column fills gap; it reads 0 because the buffer that exeSelect allocates is zeroed.
	// Compare the caller's own buffer further down, where these bytes stay as they were.
	EXPECT_EQ(0u, rows[0].gap);
	EXPECT_EQ(0u, rows[0].n);  // NULL
	// The stored -1 wraps to 4294967295 in the unsigned field.
	EXPECT_EQ(4294967295u, rows[1].n);
	EXPECT_EQ(0, std::memcmp(rows[1].s, std::string(32, 'x').data(), 32));  // cut, no NUL
	delete[] data;

	// Reading the text column as a number takes its leading digits, so '12abc' becomes 12.
	const dbCol num[] = {{"s", zDBConnPool::DB_DWORD, 4}, {nullptr, 0, 0}};
	DWORD v = 0;
	ASSERT_EQ(1u, pool->exeSelectLimit(h, "t", num, "id = 3", nullptr, 1, reinterpret_cast<unsigned char*>(&v)));
	EXPECT_EQ(12u, v);

	R two[2];
	std::memset(two, 0xAB, sizeof two);
	EXPECT_EQ(2u, pool->exeSelectLimit(h, "t", cols, nullptr, "id", 2, reinterpret_cast<unsigned char*>(two)));
	EXPECT_EQ(0xABABABABu, two[1].gap);  // the caller's bytes stay
	EXPECT_EQ(2u, two[1].id);
	// A limit of 0 must give no rows. In the statement text 0 means no LIMIT part at all, which
	// would let five rows run into a buffer for two.
	EXPECT_EQ(0u, pool->exeSelectLimit(h, "t", cols, nullptr, nullptr, 0, reinterpret_cast<unsigned char*>(two)));

	// data still holds the freed address from above. An empty result has to set it to null and
	// leave the last error at 0, which is how a caller tells it from a failure.
	EXPECT_EQ(0u, pool->exeSelect(h, "t", cols, "id > 100", nullptr, &data));
	EXPECT_EQ(nullptr, data);
	EXPECT_EQ(0u, pool->getLastError(h));
	EXPECT_EQ(static_cast<unsigned int>(-1), pool->exeSelect(h, "missing", cols, nullptr, nullptr, &data));
	EXPECT_NE(0u, pool->getLastError(h));
	const dbCol zero[] = {{"id", zDBConnPool::DB_DWORD, 0}, {nullptr, 0, 0}};
	EXPECT_EQ(static_cast<unsigned int>(-1), pool->exeSelect(h, "t", zero, nullptr, nullptr, &data));
	EXPECT_EQ(5u, pool->getCount(h, "t", nullptr));  // the handle is still usable
	EXPECT_EQ(0u, pool->getCount(h, "t", "id > 100"));
	EXPECT_EQ(static_cast<unsigned int>(-1), pool->getCount(h, "missing", nullptr));

	const dbCol set[] = {{"n", zDBConnPool::DB_DWORD, 4}, {nullptr, 0, 0}};
	DWORD nine = 9;
	// An empty condition is not the same as a null one: it leaves a bare WHERE at the end, which
	// the server rejects, so a condition that came out empty by mistake cannot update the whole
	// table.
	EXPECT_EQ(static_cast<unsigned int>(-1), pool->exeUpdate(h, "t", set, reinterpret_cast<unsigned char*>(&nine), ""));
	EXPECT_EQ(1u, pool->exeUpdate(h, "t", set, reinterpret_cast<unsigned char*>(&nine), "id = 1"));
	// Null means every row, but the count is of rows really changed: row 1 already holds 9 from
	// the update before, so 4 of the 5 count.
	EXPECT_EQ(4u, pool->exeUpdate(h, "t", set, reinterpret_cast<unsigned char*>(&nine), nullptr));

	char escaped[16];
	// Length 0 makes escapeString measure the text itself. execSql below does not do so and fails
	// on 0.
	ASSERT_NE(nullptr, pool->escapeString(h, "a'b", escaped, 0));
	EXPECT_STREQ("a\\'b", escaped);
	EXPECT_EQ(-1, pool->execSql(h, "SELECT 1", 0));

	EXPECT_EQ(2u, pool->exeDelete(h, "t", "id > 3"));
	EXPECT_EQ(3u, pool->exeDelete(h, "t", nullptr));
	pool->putHandle(h);
	// A second give-back must not upset the pool's bookkeeping: the next take still returns this
	// same handle.
	pool->putHandle(h);  // twice: stays free
	EXPECT_EQ(h, pool->getSaleHandle(3));
	pool->putHandle(h);
}

TEST_F(DbTest, RecordBuildersAgainstTheServer)
{
	testdb::Database db("rec");
	ASSERT_EQ("", db.exec("CREATE TABLE t (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, a INT, b VARCHAR(16))"
				" DEFAULT CHARSET=latin1 COLLATE=latin1_bin"));
	auto pool = newPool();
	ASSERT_TRUE(pool->putURL(0, db.getUrl().c_str()));
	std::unique_ptr<MetaData> md(MetaData::newInstance(nullptr));
	ASSERT_TRUE(md->init(db.getUrl()));
	FieldSet* t = md->getFields("t");
	ASSERT_NE(nullptr, t);
	const connHandleID h = pool->getHandle(nullptr);

	Record rec;
	rec.put("a", 5u);
	rec.put("b", "it's");
	// id is AUTO_INCREMENT, so the result is the new id: 1 here and 2 for the next insert.
	EXPECT_EQ(1u, pool->exeInsert(h, t, &rec));
	rec.put("a", 6u);
	rec.put("b");  // NULL stays NULL: the column is absent from the result
	Record onlyA;
	onlyA.put("a", 6u);
	EXPECT_EQ(2u, pool->exeInsert(h, t, &onlyA));
	EXPECT_EQ("it's", db.value("SELECT b FROM t WHERE id = 1"));

	RecordSet* none = pool->exeSelect(h, t, nullptr, nullptr);
	ASSERT_NE(nullptr, none);
	EXPECT_EQ(2u, none->size());
	// A NULL column is not put into the result record at all, so find tells NULL apart from empty
	// text.
	EXPECT_FALSE(none->get(1)->find("b"));
	delete none;

	Record missing;
	missing.put("id", "id = 99");
	// Null stands both for no matching row and for a failed select; only getLastError separates
	// the two.
	EXPECT_EQ(nullptr, pool->exeSelect(h, t, nullptr, &missing));
	EXPECT_EQ(0u, pool->getLastError(h));
	Record badCols;
	// An unknown field is dropped from the column list. That leaves a SELECT with no columns,
	// which the server refuses.
	badCols.put("nope");
	EXPECT_EQ(nullptr, pool->exeSelect(h, t, &badCols, nullptr));
	EXPECT_NE(0u, pool->getLastError(h));
	Record count;
	count.put("COUNT(*)");
	// Unlike exeSelect, this variant does not check the names against the table's fields, so an
	// expression such as COUNT(*) gets through and also names the value in the result.
	RecordSet* c = pool->exeSelectAny(h, t, &count, nullptr);
	ASSERT_NE(nullptr, c);
	EXPECT_EQ(2u, static_cast<unsigned int>(c->get(0)->get("COUNT(*)")));
	delete c;

	// Refused: nothing known to write, or a condition record without a condition.
	Record misspelt;
	// aa is not a field of t, so its condition would be dropped. If the write went ahead without
	// it, it would hit every row, hence the refusal.
	misspelt.put("aa", "aa = 1");
	Record unknownOnly;
	unknownOnly.put("zz", 1u);
	const unsigned int fail = static_cast<unsigned int>(-1);
	EXPECT_EQ(fail, pool->exeInsert(h, t, &unknownOnly));
	EXPECT_EQ(fail, pool->exeReplace(h, t, &unknownOnly));
	EXPECT_EQ(fail, pool->exeUpdate(h, t, &onlyA, &misspelt));
	EXPECT_EQ(fail, pool->exeDelete(h, t, &misspelt));
	EXPECT_EQ("2", db.value("SELECT COUNT(*) FROM t WHERE a IS NOT NULL"));

	Record one;
	one.put("id", "id = 1");
	Record upd;
	upd.put("a", 7u);
	EXPECT_EQ(1u, pool->exeUpdate(h, t, &upd, &one));
	EXPECT_EQ("7", db.value("SELECT a FROM t WHERE id = 1"));
	Record upd8;
	upd8.put("a", 8u);
	// The rows hold 7 and 6 at this point, so both change and both count.
	EXPECT_EQ(2u, pool->exeUpdate(h, t, &upd8, nullptr));  // null: every row
	EXPECT_EQ(1u, pool->exeDelete(h, t, &one));
	EXPECT_EQ(1u, pool->exeDelete(h, t, nullptr));
	pool->putHandle(h);
}

TEST_F(DbTest, SixtyFifthTakeWaitsForAGiveBack)
{
	testdb::Database db("full");
	auto pool = newPool();
	ASSERT_TRUE(pool->putURL(0, db.getUrl().c_str()));
	std::vector<connHandleID> held;
	for (int i = 0; i < 64; ++i)
	{
		// 64 is the most the pool opens for one hash code. All are kept, so the next take finds
		// neither a free handle nor room for a new one.
		held.push_back(pool->getHandle(nullptr));
		ASSERT_NE(zDBConnPool::invalidHandle, held.back());
	}
	EXPECT_EQ(64u, static_cast<zMysqlDBConnPool*>(pool.get())->handleCount(0));

	// Held for over 10 s, each handle is warned of at every pass of the
	// waiting take: the second warning of one handle follows a whole pass
	// that found none to give.
	const std::string warning = "The handle(" + std::to_string(held[0]) + ") timeout";
	// The file is shared by the tests of this program and keeps growing, so it is read afresh at
	// each call and only the increase over the count taken beforehand means anything.
	auto warnings = [&] {
		const std::string log = testdb::readFile(logFile());
		int n = 0;
		for (size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) ++n;
		return n;
	};
	const int before = warnings();
	// Moves the pool's clock past the 10 s limit without waiting. It has to happen before the
	// thread starts, so that its first pass already finds the handles overdue.
	zClock::forward(11000);
	std::atomic<connHandleID> got(0);
	std::thread taker([&] { got = pool->getHandle(nullptr); });
	bool passed = false;
	// Waits at most 1000 * 5 ms = 5 s, and stops early if the take returns a handle, which the
	// check after the loop then reports.
	for (int i = 0; i < 1000 && !passed && got.load() == 0; ++i)
	{
		passed = warnings() >= before + 2;
		if (!passed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_TRUE(passed) << "no whole pass of the waiting take";
	EXPECT_EQ(0u, got.load());
	pool->putHandle(held[17]);
	taker.join();
	// The waiting take gets the very handle that was given back, and the count stays at 64, so no
	// further connection was opened.
	EXPECT_EQ(held[17], got.load());
	EXPECT_EQ(64u, static_cast<zMysqlDBConnPool*>(pool.get())->handleCount(0));
	// held[17] is still in the list, so the handle taken by the thread is given back here as well.
	for (connHandleID id : held) pool->putHandle(id);

	// A hash code without a URL gives none at once.
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(77));
}

TEST_F(DbTest, HandleGuardGivesItsHandleBackOnEveryPath)
{
	testdb::Database db("guard");
	auto pool = newPool();
	ASSERT_TRUE(pool->putURL(0, db.getUrl().c_str()));
	ASSERT_EQ("", db.exec("CREATE TABLE g (id INT UNSIGNED, name VARCHAR(32))"));
	ASSERT_EQ("", db.exec("INSERT INTO g VALUES (1, 'a'), (2, 'b')"));
	static const dbCol cols[] = {{"`id`", zDBConnPool::DB_DWORD, 4}, {nullptr, 0, 0}};
	// More guards than the pool has handles: each is given back when it goes,
	// or the 65th would wait for ever.
	for (int i = 0; i < 100; ++i)
	{
		// The guard takes its handle on construction and gives it back on destruction, once per
		// round. Rounds with odd i leave through continue and must give it back too.
		const zDBHandle h(pool.get(), zDBHandle::HashCode{0});
		ASSERT_TRUE(h.valid()) << i;
		RowBuffer rows;
		ASSERT_EQ(2u, h.selectRows("g", cols, nullptr, "id", rows)) << i;
		if (i % 2) continue;  // an early exit of the scope
		// Each row is a single 4-byte id and the rows are sorted, so index 1 is the second row's
		// id.
		EXPECT_EQ(2u, reinterpret_cast<const DWORD*>(rows.get())[1]);
	}
	EXPECT_LE(static_cast<zMysqlDBConnPool*>(pool.get())->handleCount(0), 64u);

	// Declared after pool, so it is destroyed first and gives its handle back while the pool still
	// exists.
	const zDBHandle h(pool.get(), nullptr);
	ASSERT_TRUE(h.valid());
	EXPECT_EQ("'it\\'s'", h.quote("it's"));
	// A missing table: no rows, the failure constant, nothing owned.
	RowBuffer none;
	EXPECT_EQ(zDBConnPool::execFailed, h.selectRows("missing", cols, nullptr, nullptr, none));
	EXPECT_FALSE(none);

	// Without a pool: no handle, nothing to give back.
	const zDBHandle empty(nullptr, nullptr);
	EXPECT_FALSE(empty.valid());
	EXPECT_EQ("", empty.escape("x"));
}

TEST_F(DbTest, KilledOrWornConnectionIsRenewedAtTheNextTake)
{
	testdb::Database db("renew");
	auto pool = newPool();
	ASSERT_TRUE(pool->putURL(0, db.getUrl().c_str()));
	connHandleID h = pool->getHandle(nullptr);
	const DWORD first = connectionId(*pool, h);
	// The connection is checked when a handle is taken, so it must be back in the pool before the
	// KILL for the next take to notice the loss.
	pool->putHandle(h);

	MYSQL* admin = testdb::connect();
	ASSERT_NE(nullptr, admin);
	ASSERT_EQ("", testdb::run(admin, "KILL " + std::to_string(first)));
	mysql_close(admin);

	// The handle id stays the same while the connection behind it is replaced, so only the
	// server's connection id shows the renewal.
	EXPECT_EQ(h, pool->getHandle(nullptr));
	const DWORD second = connectionId(*pool, h);
	EXPECT_NE(first, second);
	pool->putHandle(h);

	// That take was the first of the new connection: takes 2 to 1801 keep it,
	// take 1802 renews it.
	for (int i = 2; i <= 1801; ++i)
	{
		ASSERT_EQ(h, pool->getHandle(nullptr));
		pool->putHandle(h);
	}
	h = pool->getHandle(nullptr);
	const DWORD third = connectionId(*pool, h);
	EXPECT_NE(second, third);
	pool->putHandle(h);

	// 1800 s of age still keeps the connection; one second more, added below, renews it. The age
	// counts from take 1802, which opened it.
	zClock::forward(1800 * 1000LL);
	h = pool->getHandle(nullptr);
	EXPECT_EQ(third, connectionId(*pool, h));
	pool->putHandle(h);
	zClock::forward(1000);
	h = pool->getHandle(nullptr);
	EXPECT_NE(third, connectionId(*pool, h));
	pool->putHandle(h);
}

namespace
{
	unsigned int freePort()
	{
		return testsupport::freePort();
	}

	// A MariaDB of the test's own.
	class PrivateMariadb : public testsupport::MariadbServer
	{
		public:
			bool start() { return install("kestro_privdb") && MariadbServer::start(); }
			// The mysql database exists on a fresh server, so nothing has to be created before
			// connecting.
			std::string url() const { return MariadbServer::url("mysql"); }
	};

	double secondsSince(std::chrono::steady_clock::time_point t0)
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	}
}

TEST_F(DbTest, StoppedDatabaseMakesTheTakeFailWithinTheTimeouts)
{
	zDBConnPool::setTimeouts(1, 1, 1);
	auto pool = newPool();

	// Nothing listens: refused at once, nothing registered.
	const std::string closed = "mysql://u:p@127.0.0.1:" + std::to_string(freePort()) + "/db";
	auto t0 = std::chrono::steady_clock::now();
	// putURL already tries to connect. When that fails, hash code 5 stays unregistered and the
	// take after it fails without waiting.
	EXPECT_FALSE(pool->putURL(5, closed.c_str()));
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(5));
	EXPECT_LT(secondsSince(t0), 3.0);

	PrivateMariadb server;
	ASSERT_TRUE(server.start()) << "private mariadbd did not start";
	ASSERT_TRUE(pool->putURL(9, server.url().c_str()));
	connHandleID h = pool->getSaleHandle(9);
	ASSERT_NE(zDBConnPool::invalidHandle, h);
	// Given back while the server still answers, so that the pool holds an open connection which
	// the next take has to ping.
	pool->putHandle(h);

	// A hung server: the ping and the reconnect give up by their time-outs.
	server.freeze();
	t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(9));
	EXPECT_LT(secondsSince(t0), 8.0);
	server.thaw();
	// The failed take did not drop the URL: once the server runs again, a take connects anew
	// without another putURL.
	h = pool->getSaleHandle(9);
	EXPECT_NE(zDBConnPool::invalidHandle, h);  // back again
	pool->putHandle(h);

	// A stopped server.
	server.stop();
	t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(9));
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(9));
	EXPECT_LT(secondsSince(t0), 4.0);
}

// With outages handled (as the relay does: pings bounded, a database away
// left alone): a frozen server costs the first take one bounded ping and the
// later ones nothing, takes of another database are not held up meanwhile,
// and the pool's own thread finds the server again once it answers.
TEST_F(DbTest, DatabaseAwayIsLeftAloneUntilItAnswersAgain)
{
	zDBConnPool::setOutageHandling(300, 200);
	auto pool = newPool();
	zMysqlDBConnPool* mp = static_cast<zMysqlDBConnPool*>(pool.get());
	testdb::Database other("away_other");
	ASSERT_TRUE(pool->putURL(3, other.getUrl().c_str()));

	PrivateMariadb server;
	ASSERT_TRUE(server.start()) << "private mariadbd did not start";
	ASSERT_TRUE(pool->putURL(9, server.url().c_str()));
	connHandleID h = pool->getSaleHandle(9);
	ASSERT_NE(zDBConnPool::invalidHandle, h);
	pool->putHandle(h);
	EXPECT_FALSE(mp->isAway(9));

	server.freeze();
	// The first take waits for its ping (300 ms); another database's takes
	// go on meanwhile.
	std::atomic<double> frozenTake(-1);
	// The time is measured inside the thread. frozenTake starts at -1, so the lower bound checked
	// after the join also fails if it was never set.
	std::thread taker([&] {
		const auto t = std::chrono::steady_clock::now();
		EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(9));
		frozenTake = secondsSince(t);
	});
	// Gives the thread time to get into its ping. 50 ms plus the 200 ms allowed to the other take
	// is less than the 300 ms ping, so that take must finish while the first is still waiting.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	auto t0 = std::chrono::steady_clock::now();
	h = pool->getSaleHandle(3);
	EXPECT_NE(zDBConnPool::invalidHandle, h);
	pool->putHandle(h);
	EXPECT_LT(secondsSince(t0), 0.2);
	taker.join();
	EXPECT_GE(frozenTake.load(), 0.25);
	EXPECT_LT(frozenTake.load(), 1.0);
	EXPECT_TRUE(mp->isAway(9));
	// Marked away: no network, no wait.
	t0 = std::chrono::steady_clock::now();
	// Together the 20 takes must stay below 0.1 s, less than a single 300 ms ping, so none of them
	// can have tried the network.
	for (int i = 0; i < 20; ++i)
		EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(9));
	EXPECT_LT(secondsSince(t0), 0.1);

	// Answering again: the pool's thread ends the mark.
	server.thaw();
	bool back = false;
	// No handle is taken in this loop, so only the pool's own thread can clear the mark. It gets
	// up to 150 * 20 ms = 3 s.
	for (int i = 0; i < 150 && !back; ++i)
	{
		back = !mp->isAway(9);
		if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	EXPECT_TRUE(back) << "the mark stayed after the server answered again";
	h = pool->getSaleHandle(9);
	EXPECT_NE(zDBConnPool::invalidHandle, h);
	EXPECT_GT(connectionId(*pool, h), 0u);
	pool->putHandle(h);

	// Stopped: refused at once, marked away.
	server.stop();
	t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(9));
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(9));
	EXPECT_LT(secondsSince(t0), 1.0);
	EXPECT_TRUE(mp->isAway(9));
	// The mark belongs to one hash code; the database under 3 is not touched by it.
	EXPECT_FALSE(mp->isAway(3));
}

TEST_F(DbTest, PasswordColumnsNeverReachTheLog)
{
	const std::string hash = "30498e112290d18e84741cf45906147d";
	testdb::Database db("secret");
	ASSERT_EQ("", db.load(std::string(KESTRO_SQL_DIR) + "/schema/priv.sql"));
	auto pool = newPool();
	ASSERT_TRUE(pool->putURL(2, db.getUrl().c_str()));
	std::unique_ptr<MetaData> md(MetaData::newInstance(""));
	ASSERT_TRUE(md->init(db.getUrl()));
	FieldSet* acc = md->getFields("gm_account");
	ASSERT_NE(nullptr, acc);

	const connHandleID h = pool->getSaleHandle(2);
	Record rec;
	rec.put("gm_user_name", "kestro_gm");
	rec.put("gm_password", hash);
	EXPECT_NE(static_cast<unsigned int>(-1), pool->exeInsert(h, acc, &rec));
	// The repeated name makes the server refuse the row, and the pool logs the error with its
	// statement. The check for "Duplicate entry" below proves that this path did write to the log.
	EXPECT_EQ(static_cast<unsigned int>(-1), pool->exeInsert(h, acc, &rec));  // duplicate: logged

	const dbCol cols[] = {{"`gm_user_name`", zDBConnPool::DB_STR, 51}, {"`gm_password`", zDBConnPool::DB_STR, 33},
		{nullptr, 0, 0}};
	char row[84] = {};
	std::strcpy(row, "kestro_gm");
	std::strcpy(row + 51, hash.c_str());
	EXPECT_EQ(static_cast<unsigned int>(-1),
			pool->exeInsert(h, "`gm_account`", cols, reinterpret_cast<unsigned char*>(row)));
	// cols + 1 starts the table at the password column, so the data pointer has to skip the 51
	// bytes of the name as well. The unknown column nope makes the statement fail and be logged.
	EXPECT_EQ(static_cast<unsigned int>(-1),
			pool->exeUpdate(h, "`gm_account`", cols + 1, reinterpret_cast<unsigned char*>(row + 51), "nope = 1"));
	// Raw text reaches the pool without a column table, so the secret can only be found by reading
	// the statement itself.
	const std::string raw = "UPDATE gm_account SET gm_password='" + hash + "' WHERE nope = 1";
	EXPECT_NE(0, pool->execSql(h, raw.data(), static_cast<unsigned int>(raw.size())));

	// Held for 11 s after a statement that sets the password: the warning
	// shows the statement, masked.
	Record where;
	where.put("gm_user_name", "gm_user_name='kestro_gm'");
	// The row already holds these values, so no row changes and the result is 0. The statement is
	// still kept as the handle's latest, and that is what the warning prints.
	EXPECT_EQ(0u, pool->exeUpdate(h, acc, &rec, &where));
	zClock::forward(11000);
	// h is still out and overdue, so this take warns about it and returns a different handle.
	const connHandleID other = pool->getSaleHandle(2);
	EXPECT_NE(h, other);
	pool->putHandle(other);
	pool->putHandle(h);

	const std::string log = testdb::readFile(logFile());
	EXPECT_NE(std::string::npos, log.find("The handle sql is : UPDATE `gm_account` SET GM_PASSWORD = '***'"));
	EXPECT_NE(std::string::npos, log.find("Duplicate entry"));
	EXPECT_EQ(std::string::npos, log.find(hash));
	EXPECT_EQ(std::string::npos, log.find(testdb::env("KESTRO_TEST_DB_PASSWORD")));
}
