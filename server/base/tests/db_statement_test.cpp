// Statement texts of the builders, records, values and URLs: no database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zDBConnPool.h"
#include "zDBStatement.h"
#include "zMetaData.h"
#include "zRecord.h"
#include "zType.h"

namespace
{
	// The escaping of a latin1 connection: every byte stands for itself.
	std::string esc(const char* src, std::size_t n)
	{
		// Works by length and does not stop at a NUL, so binary fields keep all their bytes: 0, '
		// and z become \0\'z.
		std::string out;
		for (std::size_t i = 0; i < n; ++i)
		{
			switch (src[i])
			{
				case '\0': out += "\\0"; break;
				case '\n': out += "\\n"; break;
				case '\r': out += "\\r"; break;
				case '\\': out += "\\\\"; break;
				case '\'': out += "\\'"; break;
				case '"': out += "\\\""; break;
				case '\032': out += "\\Z"; break;
				default: out += src[i];
			}
		}
		return out;
	}

#pragma pack(push, 1)
	// Packed so that offsets equal the running sum of the sizes in rowCols: 4 + 8 + 1 + 4 + 2 + 3
	// = 22. Without packing, zone would move from offset 17 to 18 and the builder would read the
	// wrong bytes.
	struct Row
	{
		DWORD id;
		char gm[8];
		BYTE flag;
		char gap[4];
		WORD zone;
		unsigned char bin[3];
	};
#pragma pack(pop)

	// The entry with the empty name writes nothing into the statement but still moves the read
	// position on by 4 bytes. The null name ends the table.
	const dbCol rowCols[] = {
		{"`id`", zDBConnPool::DB_DWORD, 4},
		{"`gm`", zDBConnPool::DB_STR, 8},
		{"`flag`", zDBConnPool::DB_CHAR, 1},
		{"", zDBConnPool::DB_DWORD, 4},
		{"`zone`", zDBConnPool::DB_WORD, 2},
		{"`bin`", zDBConnPool::DB_BIN, 3},
		{nullptr, 0, 0},
	};

	Row sampleRow()
	{
		Row r;
		std::memset(&r, 0, sizeof r);
		r.id = 4000000000u;
		// Only four of the eight bytes are set; the zeros left by memset end the text. The quote
		// and the final backslash both need escaping.
		std::memcpy(r.gm, "a'b\\", 4);
		r.flag = 0xFF;
		// Filled with visible letters so that a builder which wrote the unnamed field would be
		// caught by the exact comparison.
		std::memcpy(r.gap, "XXXX", 4);
		r.zone = 65535;
		r.bin[0] = 0;
		r.bin[1] = '\'';
		r.bin[2] = 'z';
		return r;
	}

	FieldSet& accounts()
	{
		static FieldSet fs("gm_account");
		// The fields are added on the first call only; adding a name again is refused. fs is
		// static, so the lambda can use it without a capture.
		static bool once = [] {
			fs.addField("gm_user_name", 253);
			fs.addField("gm_password", 254);
			fs.addField("regtime", 253);
			fs.addField("lastupdtime", 253);
			return true;
		}();
		(void)once;
		return fs;
	}
}

TEST(ColumnTableStatements, ExactTexts)
{
	const Row r = sampleRow();
	const unsigned char* data = reinterpret_cast<const unsigned char*>(&r);
	const std::string values = "4000000000, 'a\\'b\\\\', 255, 65535, '\\0\\'z'";
	struct Case
	{
		zDBStatement::WriteKind kind;
		const char* where;
		std::string text;
	};
	// The last two cases differ only in the condition: null leaves the WHERE part out, while an
	// empty text writes WHERE with nothing after it, which a server rejects instead of updating
	// every row.
	const Case cases[] = {
		{zDBStatement::INSERT, nullptr,
			"INSERT INTO `t` ( `id`, `gm`, `flag`, `zone`, `bin`) VALUES( " + values + ")"},
		{zDBStatement::REPLACE, nullptr,
			"REPLACE INTO `t` ( `id`, `gm`, `flag`, `zone`, `bin`) VALUES( " + values + ")"},
		{zDBStatement::UPDATE, "id = 7",
			"UPDATE `t` SET `id`=4000000000, `gm`='a\\'b\\\\', `flag`=255, `zone`=65535, `bin`='\\0\\'z' WHERE id = 7"},
		{zDBStatement::UPDATE, nullptr,
			"UPDATE `t` SET `id`=4000000000, `gm`='a\\'b\\\\', `flag`=255, `zone`=65535, `bin`='\\0\\'z'"},
		{zDBStatement::UPDATE, "",
			"UPDATE `t` SET `id`=4000000000, `gm`='a\\'b\\\\', `flag`=255, `zone`=65535, `bin`='\\0\\'z' WHERE "},
	};
	for (const Case& c : cases)
	{
		SqlText out;
		ASSERT_TRUE(zDBStatement::writeRow(c.kind, "`t`", rowCols, data, c.where, esc, out));
		EXPECT_EQ(c.text, out.sql);
		// None of these columns is secret, so the text for the log equals the one that is sent.
		EXPECT_EQ(c.text, out.log);
	}

	// Types run from 0 to 9, so 10 is the first unknown one. The builder has to refuse it, because
	// it cannot tell how to read the bytes.
	const dbCol badType[] = {{"`id`", 10, 4}, {nullptr, 0, 0}};
	SqlText out;
	EXPECT_FALSE(zDBStatement::writeRow(zDBStatement::INSERT, "`t`", badType, data, nullptr, esc, out));

	struct SelectCase
	{
		const char* table;
		const char* where;
		const char* order;
		unsigned int limit;
		const char* text;
	};
	// In a select, an empty condition counts as none, unlike in writeRow. A limit of 0 adds no
	// LIMIT, and an empty table name drops the FROM part, which allows selecting a bare expression
	// such as the server's time.
	const SelectCase selects[] = {
		{"`t`", "id > 3", "id desc", 0, "SELECT `id`, `gm`, `flag`, `zone`, `bin` FROM `t` WHERE id > 3 ORDER BY id desc"},
		{"`t`", "", nullptr, 5, "SELECT `id`, `gm`, `flag`, `zone`, `bin` FROM `t` LIMIT 5"},
		{"", nullptr, nullptr, 0, "SELECT `id`, `gm`, `flag`, `zone`, `bin`"},
	};
	for (const SelectCase& s : selects)
		EXPECT_EQ(s.text, zDBStatement::select(s.table, rowCols, s.where, s.order, s.limit));
	const dbCol now[] = {{"unix_timestamp(now())", zDBConnPool::DB_DWORD, 4}, {nullptr, 0, 0}};
	EXPECT_EQ("SELECT unix_timestamp(now())", zDBStatement::select("", now, nullptr, nullptr, 0));

	EXPECT_EQ("DELETE FROM `t` WHERE id = 1", zDBStatement::deleteRows("`t`", "id = 1"));
	EXPECT_EQ("DELETE FROM `t`", zDBStatement::deleteRows("`t`", nullptr));
	EXPECT_EQ("UPDATE `t` SET `c` = NOW()", zDBStatement::updateDatetime("`t`", "`c`"));
}

TEST(ColumnTableStatements, SizesTypesAndSelfSizedEntries)
{
	// The unnamed gap is included, because the result is the size of a row in memory and not of
	// the columns selected.
	EXPECT_EQ(sizeof(Row), zDBConnPool::getColSize(rowCols));
	EXPECT_EQ(0u, zDBConnPool::getColSize(nullptr));
	const dbCol example[] = {{"a", zDBConnPool::DB_DWORD, 4}, {"b", zDBConnPool::DB_STR, 256}, {"", 0, 4}, {nullptr, 0, 0}};
	// 4 + 256 + 4 = 264, again with the unnamed entry counted.
	EXPECT_EQ(264u, zDBConnPool::getColSize(example));
	EXPECT_STREQ("DB_BYTE", zDBConnPool::getTypeString(0));
	EXPECT_STREQ("DB_ZIP2", zDBConnPool::getTypeString(9));
	EXPECT_STREQ("DB_NONE", zDBConnPool::getTypeString(10));
	EXPECT_STREQ("DB_NONE", zDBConnPool::getTypeString(-1));

	// A self-sized field: its length word and bytes are written, and the
	// next field follows them.
	unsigned char buf[4 + 3 + 4] = {};
	const DWORD len = 3;
	std::memcpy(buf, &len, 4);
	std::memcpy(buf + 4, "x'y", 3);
	const DWORD next = 9;
	// The second field starts at 4 + 3 = 7, right behind the length word and the three bytes it
	// announces.
	std::memcpy(buf + 7, &next, 4);
	// Size 0 in the table is right for DB_BIN2, since the real size comes from the length word in
	// the data. A fixed offset for n would therefore be wrong.
	const dbCol self[] = {{"b2", zDBConnPool::DB_BIN2, 0}, {"n", zDBConnPool::DB_DWORD, 4}, {nullptr, 0, 0}};
	SqlText out;
	ASSERT_TRUE(zDBStatement::writeRow(zDBStatement::INSERT, "t", self, buf, nullptr, esc, out));
	// The length word 3 is stored as the bytes 03 00 00 00. The 03 passes through unchanged and
	// each zero becomes \0, then x'y follows with its quote escaped.
	EXPECT_EQ(std::string("INSERT INTO t ( b2, n) VALUES( '\003\\0\\0\\0x\\'y', 9)"), out.sql);
}

TEST(RecordStatements, ExactTexts)
{
	FieldSet t("tbl");
	t.addField("a", 3);
	t.addField("b", 253);
	t.addField("c", 253);

	// Put in as b, then a, yet the expected text reads A , B: a record is walked in name order
	// with upper-case names, whatever the order of the puts.
	Record cols;
	cols.put("b");
	cols.put("a");
	Record where;
	where.put("a", "a = 5");
	Record two;
	two.put("b", "b = 'x'");
	two.put("a", "a > 1");
	Record withEmpty;
	withEmpty.put("a", "a = 1");
	// b has no condition text and zzz is not a field of tbl, so both are skipped and only a = 1
	// reaches the WHERE part.
	withEmpty.put("b");
	withEmpty.put("zzz", "1 = 1");
	Record order;
	// In an order record the value is the direction and may be missing. The same record also
	// serves as a GROUP BY list below.
	order.put("c", "desc");
	order.put("a");
	Record star;
	star.put("*");
	Record any;
	any.put("COUNT(*)");
	Record alias;
	// A value given for a known field replaces its name in the column list, so the expression is
	// sent exactly as written.
	alias.put("a", "max(a) as m");
	Record unknown;
	unknown.put("nope");

	struct Case
	{
		bool any;
		const Record* column;
		const Record* where;
		const Record* order;
		unsigned int limit;
		const Record* groupby;
		const Record* having;
		const char* text;
	};
	// The first member chooses whether column names are checked. COUNT(*) disappears when they are
	// and stays when they are not, while * is accepted even with the check.
	const Case cases[] = {
		{false, nullptr, nullptr, nullptr, 0, nullptr, nullptr, "SELECT  *   FROM  `tbl` "},
		{false, &cols, &where, nullptr, 0, nullptr, nullptr, "SELECT A , B  FROM  `tbl`  WHERE a = 5"},
		{false, &cols, &two, &order, 10, nullptr, nullptr,
			"SELECT A , B  FROM  `tbl`  WHERE a > 1 AND b = 'x' ORDER BY  A,  C desc LIMIT 10"},
		{false, &cols, &withEmpty, nullptr, 0, nullptr, nullptr, "SELECT A , B  FROM  `tbl`  WHERE a = 1"},
		{false, &cols, nullptr, nullptr, 0, &order, &where, "SELECT A , B  FROM  `tbl`  GROUP BY  A,  C desc HAVING a = 5"},
		{false, &star, nullptr, nullptr, 0, nullptr, nullptr, "SELECT *  FROM  `tbl` "},
		{false, &any, nullptr, nullptr, 0, nullptr, nullptr, "SELECT   FROM  `tbl` "},
		{true, &any, nullptr, nullptr, 0, nullptr, nullptr, "SELECT COUNT(*)  FROM  `tbl` "},
		{false, &alias, nullptr, nullptr, 0, nullptr, nullptr, "SELECT max(a) as m  FROM  `tbl` "},
		{false, &unknown, nullptr, nullptr, 0, nullptr, nullptr, "SELECT   FROM  `tbl` "},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.text, zDBStatement::recordSelect(c.any, t, c.column, c.where, c.order, c.limit, c.groupby, c.having));

	Record rec;
	rec.put("b", "it's");
	rec.put("a", 5u);
	// Not a field of tbl, so it is left out of the statement without making the write fail, as
	// long as a known field remains.
	rec.put("nope", "x");
	SqlText out;
	std::string why;
	ASSERT_TRUE(zDBStatement::recordWrite(false, t, rec, esc, out, why));
	// Record values are written as quoted text, numbers too, so 5 becomes '5'. The column-table
	// builder writes numbers bare.
	EXPECT_EQ("INSERT INTO `tbl` ( A , B) VALUES( '5' , 'it\\'s')", out.sql);
	ASSERT_TRUE(zDBStatement::recordWrite(true, t, rec, esc, out, why));
	EXPECT_EQ("REPLACE INTO `tbl` ( A , B) VALUES( '5' , 'it\\'s')", out.sql);
	ASSERT_TRUE(zDBStatement::recordUpdate(t, rec, &where, esc, out, why));
	EXPECT_EQ("UPDATE `tbl` SET A = '5' ,B = 'it\\'s' WHERE a = 5", out.sql);
	ASSERT_TRUE(zDBStatement::recordUpdate(t, rec, nullptr, esc, out, why));
	EXPECT_EQ("UPDATE `tbl` SET A = '5' ,B = 'it\\'s'", out.sql);
	ASSERT_TRUE(zDBStatement::recordDelete(t, &two, out, why));
	EXPECT_EQ("DELETE FROM  `tbl`  WHERE a > 1 AND b = 'x'", out.sql);
	ASSERT_TRUE(zDBStatement::recordDelete(t, nullptr, out, why));
	EXPECT_EQ("DELETE FROM  `tbl` ", out.sql);
	// A record without entries counts as no condition, just like a null pointer, and the delete
	// covers the whole table. The refusals in the next test apply to records that have entries but
	// yield no condition.
	Record emptyWhere;
	ASSERT_TRUE(zDBStatement::recordDelete(t, &emptyWhere, out, why));
	EXPECT_EQ("DELETE FROM  `tbl` ", out.sql);
}

TEST(RecordStatements, RefusesWritesThatWouldMissOrHitEveryRow)
{
	FieldSet t("tbl");
	t.addField("a", 3);
	Record onlyUnknown;
	onlyUnknown.put("misspelt", "1");
	Record data;
	data.put("a", 1u);
	Record misspeltWhere;
	misspeltWhere.put("aa", "aa = 1");
	Record emptyCondition;
	// The field is known but carries no condition text. Dropping it quietly would turn the update
	// or delete into one for every row.
	emptyCondition.put("a");

	SqlText out;
	std::string why;
	EXPECT_FALSE(zDBStatement::recordWrite(false, t, onlyUnknown, esc, out, why));
	EXPECT_FALSE(zDBStatement::recordWrite(true, t, onlyUnknown, esc, out, why));
	EXPECT_FALSE(zDBStatement::recordUpdate(t, onlyUnknown, nullptr, esc, out, why));
	EXPECT_FALSE(zDBStatement::recordUpdate(t, data, &misspeltWhere, esc, out, why));
	EXPECT_FALSE(zDBStatement::recordUpdate(t, data, &emptyCondition, esc, out, why));
	EXPECT_FALSE(zDBStatement::recordDelete(t, &misspeltWhere, out, why));
	EXPECT_FALSE(zDBStatement::recordDelete(t, &emptyCondition, out, why));
	// The refusals also fill in a reason.
	EXPECT_FALSE(why.empty());
	// A select keeps its meaning: no condition selects every row.
	EXPECT_EQ("SELECT  *   FROM  `tbl` ", zDBStatement::recordSelect(false, t, nullptr, &misspeltWhere, nullptr, 0, nullptr, nullptr));
}

TEST(SecretColumns, NeverInTheLoggedStatement)
{
	struct Case
	{
		const char* sql;
		const char* logged;
	};
	// The quoted value after a secret column is masked up to its real end, so the escaped quote in
	// 'a\'b%' does not stop it. In an INSERT the values stand apart from their names, so all
	// quoted values are masked. A secret name that is merely selected, or that occurs inside a
	// quoted value, changes nothing.
	const Case cases[] = {
		{"UPDATE gm_account SET gm_password='abc' WHERE gm_user_name='x'",
			"UPDATE gm_account SET gm_password='***' WHERE gm_user_name='x'"},
		{"SELECT * FROM gm_account WHERE `gm_password` = \"abc\" AND x='1'",
			"SELECT * FROM gm_account WHERE `gm_password` = '***' AND x='1'"},
		{"select 1 from t where passwd like 'a\\'b%'", "select 1 from t where passwd like '***'"},
		{"INSERT INTO gm_account (gm_user_name, gm_password) VALUES ('x', 'abc')",
			"INSERT INTO gm_account (gm_user_name, gm_password) VALUES ('***', '***')"},
		{"SELECT gm_password FROM gm_account WHERE gm_user_name='x'",
			"SELECT gm_password FROM gm_account WHERE gm_user_name='x'"},
		{"UPDATE t SET a='password=1'", "UPDATE t SET a='password=1'"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.logged, zDBStatement::maskSecrets(c.sql)) << c.sql;

	Record rec;
	rec.put("gm_user_name", "kestro");
	rec.put("gm_password", "302ec17902e2e709631485e414ab5233");
	SqlText out;
	std::string why;
	ASSERT_TRUE(zDBStatement::recordWrite(false, accounts(), rec, esc, out, why));
	// The statement sent must keep the real value; only the copy for the log is masked.
	EXPECT_NE(std::string::npos, out.sql.find("302ec17902e2e709631485e414ab5233"));
	// The builder knows which value belongs to which column, so the user name stays readable here.
	// maskSecrets sees only finished text and masks both values of such an INSERT.
	EXPECT_EQ("INSERT INTO `gm_account` ( GM_PASSWORD , GM_USER_NAME) VALUES( '***' , 'kestro')", out.log);
	Record where;
	where.put("gm_user_name", "gm_user_name='kestro'");
	ASSERT_TRUE(zDBStatement::recordUpdate(accounts(), rec, &where, esc, out, why));
	EXPECT_EQ("UPDATE `gm_account` SET GM_PASSWORD = '***' ,GM_USER_NAME = 'kestro' WHERE gm_user_name='kestro'", out.log);

	const dbCol account[] = {
		{"`gm_user_name`", zDBConnPool::DB_STR, 51},
		{"`gm_password`", zDBConnPool::DB_STR, 33},
		{nullptr, 0, 0},
	};
	// 51 + 33 = 84 bytes, matching the two column sizes; the password field has room for 32
	// characters and a NUL.
	char row[84] = {};
	std::strcpy(row, "kestro");
	std::strcpy(row + 51, "302ec17902e2e709631485e414ab5233");
	ASSERT_TRUE(zDBStatement::writeRow(zDBStatement::INSERT, "`gm_account`", account,
				reinterpret_cast<unsigned char*>(row), nullptr, esc, out));
	EXPECT_EQ("INSERT INTO `gm_account` ( `gm_user_name`, `gm_password`) VALUES( 'kestro', '***')", out.log);
	ASSERT_TRUE(zDBStatement::writeRow(zDBStatement::UPDATE, "`gm_account`", account + 1,
				reinterpret_cast<unsigned char*>(row + 51), "gm_user_name='kestro'", esc, out));
	EXPECT_EQ("UPDATE `gm_account` SET `gm_password`='***' WHERE gm_user_name='kestro'", out.log);
}

TEST(Records, NamesValuesAndConversions)
{
	Record r;
	r.put("name");
	// Names ignore case, so this sets the value of the existing entry and the size stays 1.
	r.put("NAME", static_cast<unsigned int>(5));
	EXPECT_EQ(1u, r.size());
	EXPECT_EQ("5", r.get("name").str());
	r.put("one", 1u);
	// A put without a value does not clear what is there: one keeps its 1.
	r.put("one");
	EXPECT_EQ("1", r["ONE"].str());
	EXPECT_EQ("", r.get("absent").str());
	EXPECT_EQ(0u, static_cast<unsigned int>(r.get("absent")));
	// A null text is stored as an empty value, and unlike an absent name it is found.
	r.put("null", static_cast<const char*>(nullptr));
	EXPECT_TRUE(r.find("NULL"));
	EXPECT_EQ("", r.get("null").str());
	// The array has no NUL, so put has to stop at its 128 bytes. With a NUL inside, as in
	// shortText, the text ends there.
	char full[128];
	std::memset(full, 'x', sizeof full);
	r.put("full", full);
	EXPECT_EQ(128u, r.get("full").length());
	char shortText[128] = "ab";
	r.put("short", shortText);
	EXPECT_EQ("ab", r.get("short").str());
	r.put("word", static_cast<unsigned short>(7));
	EXPECT_EQ("7", r.get("word").str());
	r.put("\xb2\xe2name", "gbk");  // GBK bytes are not case-folded
	EXPECT_TRUE(r.find("\xb2\xe2NAME"));

	struct Conv
	{
		const char* text;
		unsigned int asUint;
		unsigned short asUshort;
		int asInt;
	};
	// Text is read up to the first character that does not fit a number and then cut to the width
	// of the target: 70000 - 65536 = 4464 as unsigned short, and 4000000000 - 4294967296 =
	// -294967296 as int.
	const Conv convs[] = {
		{"12abc", 12, 12, 12},
		{"abc", 0, 0, 0},
		{"-1", 4294967295u, 65535, -1},
		{"70000", 70000, 4464, 70000},
		{"4000000000", 4000000000u, 10240, -294967296},
		{"  42", 42, 42, 42},
	};
	for (const Conv& c : convs)
	{
		VarType v(std::string(c.text));
		EXPECT_EQ(c.asUint, static_cast<unsigned int>(v)) << c.text;
		EXPECT_EQ(c.asUshort, static_cast<unsigned short>(v)) << c.text;
		EXPECT_EQ(c.asInt, static_cast<int>(v)) << c.text;
	}

	FieldSet fs("t");
	EXPECT_TRUE(fs.addField("col", 3));
	// Differs from col only in case and is refused, so the first type, 3, stays.
	EXPECT_FALSE(fs.addField("COL", 253));
	EXPECT_EQ(3, fs.fieldType("Col"));
	EXPECT_EQ(-1, fs.fieldType("other"));
	EXPECT_FALSE(fs.find("other"));

	RecordSet rs(2, &fs);
	EXPECT_NE(nullptr, rs.get(1));
	EXPECT_EQ(nullptr, rs.get(2));

	// An unknown database type still gives the MySQL implementation instead of null.
	std::unique_ptr<MetaData> md(MetaData::newInstance("ORACLE"));
	ASSERT_NE(nullptr, dynamic_cast<MySQLMetaData*>(md.get()));
	FieldSet* first = md->addFields("zoneInfo");
	ASSERT_NE(nullptr, first);
	// Adding a table twice gives null and leaves the first field set in place. Table names, unlike
	// field names, are case-sensitive, as the last check shows.
	EXPECT_EQ(nullptr, md->addFields("zoneInfo"));
	EXPECT_EQ(first, md->getFields("zoneInfo"));
	EXPECT_EQ(nullptr, md->getFields("ZONEINFO"));
}

TEST(Urls, ParseOrRefuse)
{
	UrlInfo u(7, "mysql://user:pa:ss@db.example:3307/gm");
	EXPECT_TRUE(u.parsed);
	// The user part takes all it can, so the last colon before the @ separates the password:
	// user:pa and ss.
	EXPECT_EQ("user:pa", u.user);  // the expression is greedy
	EXPECT_EQ("ss", u.passwd);
	EXPECT_EQ("db.example", u.host);
	EXPECT_EQ(3307u, u.port);
	EXPECT_EQ("gm", u.dbName);
	UrlInfo copy(u);
	EXPECT_EQ(7u, copy.hashcode);
	EXPECT_EQ("db.example", copy.host);

	// The port is a required part of the URL. Without it nothing matches, the text fields stay
	// empty and port keeps its default of 3306.
	UrlInfo noPort(1, "mysql://user:pw@host/db");
	EXPECT_FALSE(noPort.parsed);
	EXPECT_EQ("", noPort.host);
	EXPECT_EQ(3306u, noPort.port);

	UrlInfo letters(1, "mysql://u:p@h:abc/db");
	EXPECT_TRUE(letters.parsed);
	// Letters pass the pattern but turn into 0, so parsed alone does not mean that the port is
	// usable.
	EXPECT_EQ(0u, letters.port);

	std::unique_ptr<zDBConnPool> pool(zDBConnPool::newInstance(nullptr));
	EXPECT_FALSE(pool->putURL(0, "mysql://user:pw@host/db"));
	EXPECT_FALSE(pool->putURL(0, nullptr));
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getHandle(nullptr, 0));
	// 12345 was never handed out. Calls with an unknown handle must return their failure value,
	// and giving it back must do nothing.
	EXPECT_EQ(-1, pool->execSql(12345, "SELECT 1", 8));
	EXPECT_EQ(nullptr, pool->exeSelect(12345, nullptr, nullptr, nullptr));
	pool->putHandle(12345);

	// Ownership leaves the unique_ptr here, or the pool would be deleted twice. delInstance then
	// nulls the pointer, which lets the second call pass without effect.
	zDBConnPool* p = pool.release();
	zDBConnPool::delInstance(&p);
	EXPECT_EQ(nullptr, p);
	zDBConnPool::delInstance(&p);
}
