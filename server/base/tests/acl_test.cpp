// The server's schema scripts and the zone access list against MariaDB.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "ServerACL.h"
#include "TestDb.h"
#include "zDBConnPool.h"
#include "zTime.h"
#include "ScratchDir.h"

namespace
{
	const std::string sqlDir = KESTRO_SQL_DIR;

	typedef std::unique_ptr<zDBConnPool, void (*)(zDBConnPool*)> PoolPtr;
	PoolPtr newPool()
	{
		return PoolPtr(zDBConnPool::newInstance(nullptr), [](zDBConnPool* p) { zDBConnPool::delInstance(&p); });
	}

	// Every table's definition and contents, to compare two states.
	std::string snapshot(testdb::Database& db)
	{
		MYSQL* m = testdb::connect(db.getName());
		std::string out;
		if (!m) return out;
		std::vector<std::string> tables;
		if (mysql_query(m, "SHOW TABLES") == 0)
		{
			MYSQL_RES* r = mysql_store_result(m);
			while (MYSQL_ROW row = mysql_fetch_row(r)) tables.push_back(row[0]);
			mysql_free_result(r);
		}
		for (const std::string& t : tables)
		{
			for (const std::string& q : {"SHOW CREATE TABLE `" + t + "`", "CHECKSUM TABLE `" + t + "` EXTENDED",
						"SELECT COUNT(*) FROM `" + t + "`"})
			{
				if (mysql_query(m, q.c_str()) != 0) { out += "error " + q; continue; }
				MYSQL_RES* r = mysql_store_result(m);
				while (MYSQL_ROW row = mysql_fetch_row(r))
					for (unsigned i = 0; i < mysql_num_fields(r); ++i) out += std::string(row[i] ? row[i] : "NULL") + "|";
				mysql_free_result(r);
				out += "\n";
			}
		}
		mysql_close(m);
		return out;
	}

	std::set<std::string> tablesOf(testdb::Database& db)
	{
		std::set<std::string> names;
		std::string all = snapshot(db);
		for (std::size_t at = all.find("CREATE TABLE `"); at != std::string::npos; at = all.find("CREATE TABLE `", at + 1))
		{
			std::size_t b = at + 14;
			names.insert(all.substr(b, all.find('`', b) - b));
		}
		return names;
	}
}

TEST(Schema, CreatesEveryTableAndRunningItTwiceChangesNothing)
{
	REQUIRE_TEST_DB();
	struct Case
	{
		const char* db;
		std::set<std::string> tables;
	};
	const Case cases[] = {
		{"gm", {"BroadCastRule", "BroadCastMaxID", "GuideRLog", "LOGKESTROSETNAME", "kestroReport_template"}},
		{"sense", {}},
		{"priv", {"gm_account", "gm_user", "gm_user_auth", "gm_tool_auth", "gm_logininfo", "gm_group",
				"gm_chat_channel_type", "online_pri_gm_user", "gm_chat_set", "gm_chat_tpl", "gm_punish_tpl",
				"gm_broadcast_tpl", "gm_batchreply_tpl", "gm_sense_set", "gm_bosskey_set"}},
		{"queue", {"QUEUE", "chatinfo_template"}},
		{"zone", {"zoneInfo", "wzoneInfo"}},
	};
	for (const Case& c : cases)
	{
		for (const char* fixtures : {"fixtures-test", "fixtures-demo"})
		{
			testdb::Database db(std::string("schema_") + c.db);
			const std::string schema = sqlDir + "/schema/" + c.db + ".sql";
			const std::string fix = sqlDir + "/" + fixtures + "/" + c.db + ".sql";
			const bool hasFixtures = std::ifstream(fix).good();
			ASSERT_EQ("", db.load(schema)) << schema;
			if (hasFixtures)
			{
				ASSERT_EQ("", db.load(fix)) << fix;
			}
			EXPECT_EQ(c.tables, tablesOf(db)) << c.db;
			const std::string first = snapshot(db);
			ASSERT_EQ("", db.load(schema)) << schema;
			if (hasFixtures)
			{
				ASSERT_EQ("", db.load(fix)) << fix;
			}
			EXPECT_EQ(first, snapshot(db)) << c.db << " " << fixtures;
		}
	}

	// The keys later statements rely on.
	testdb::Database gm("keys_gm");
	ASSERT_EQ("", gm.load(sqlDir + "/schema/gm.sql"));
	ASSERT_EQ("", gm.exec("REPLACE INTO BroadCastRule (id, content) VALUES (7001, 'a');"
				"REPLACE INTO BroadCastRule (id, content) VALUES (7001, 'b')"));
	EXPECT_EQ("1", gm.value("SELECT COUNT(*) FROM BroadCastRule"));
	EXPECT_EQ("1", gm.value("SELECT ABS(unix_timestamp(now()) - unix_timestamp(send_time)) < 5 FROM BroadCastRule"));
	ASSERT_EQ("", gm.exec("INSERT INTO GuideRLog (ZONE, content) VALUES (1, 'x')"));
	EXPECT_EQ("1", gm.value("SELECT ABS(unix_timestamp(now()) - unix_timestamp(rTime)) < 5 FROM GuideRLog"));
	testdb::Database priv("keys_priv");
	ASSERT_EQ("", priv.load(sqlDir + "/schema/priv.sql"));
	ASSERT_EQ("", priv.exec("INSERT INTO gm_account (gm_user_name, gm_password) VALUES ('abcd', 'x')"));
	EXPECT_NE("", priv.exec("INSERT INTO gm_account (gm_user_name, gm_password) VALUES ('abcd', 'y')"));
	// GBK names compare as bytes: these two differ only in a byte that latin1's
	// case-insensitive order would fold.
	ASSERT_EQ("", priv.exec("INSERT INTO gm_account (gm_user_name) VALUES (X'C4E3'), (X'E4E3')"));
}

class AclTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			REQUIRE_TEST_DB();
			db = std::make_unique<testdb::Database>("zone");
			ASSERT_EQ("", db->load(sqlDir + "/schema/zone.sql"));
			ASSERT_EQ("", db->load(sqlDir + "/fixtures-test/zone.sql"));
			Ostrel::global.set("zoneInfo_mysql", db->getUrl());
			Ostrel::global.set("zoneInfo_mysql_hashcode", "");
			Ostrel::global.set("zoneInfo_table", "");
			ServerACL::newInstance();
		}
		void TearDown() override
		{
			ServerACL::delInstance();
			zClock::reset();
		}

		std::unique_ptr<testdb::Database> db;
};

TEST_F(AclTest, ZoneListOfAGame)
{
	EXPECT_EQ("zoneInfo", Ostrel::global.get("zoneInfo_table"));
	auto pool = newPool();
	ASSERT_TRUE(pool->putURL(0, testdb::url("mysql").c_str()));  // gm_mysql holds code 0
	ASSERT_TRUE(ServerACL::getInstance().setDBConnPool(pool.get()));

	std::vector<t_gamezone_list> zones;
	ASSERT_TRUE(ServerACL::getInstance().getGameZoneList(zones, 5));
	ASSERT_EQ(3u, zones.size());
	std::vector<unsigned int> inUse;
	for (const t_gamezone_list& z : zones)
	{
		EXPECT_EQ(5u, z.zone.game);
		if (z.isUse) inUse.push_back(z.zone.zone);
	}
	EXPECT_EQ((std::vector<unsigned int>{1, 2}), inUse);
	EXPECT_EQ("\xd2\xbb\xc7\xf8", zones[0].name);
	EXPECT_EQ(2u, zones[1].zoneType);
	EXPECT_EQ(1u, zones[1].type);

	zones.clear();
	ASSERT_TRUE(ServerACL::getInstance().getGameZoneList(zones, 0));
	EXPECT_EQ(5u, zones.size());
	zones.clear();
	ASSERT_TRUE(ServerACL::getInstance().getGameZoneList(zones, 9));
	EXPECT_TRUE(zones.empty());

	ASSERT_EQ("", db->exec("INSERT INTO zoneInfo (game, zone, name, type, destGame, destZone) VALUES "
				"(6, 1, REPEAT('n', 40), 70000, 5, 2)"));
	zones.clear();
	ASSERT_TRUE(ServerACL::getInstance().getGameZoneList(zones, 6));
	ASSERT_EQ(1u, zones.size());
	EXPECT_EQ(4464u, zones[0].type);
	std::vector<t_all_zone> pass;
	ASSERT_TRUE(ServerACL::getInstance().getAllPassZone(pass));
	ASSERT_EQ(3u, pass.size());
	const t_all_zone& six = pass.back();
	EXPECT_EQ(GameZone_t(5, 2).id, six.desZone.id);
	EXPECT_EQ(std::string(33, 'n'), std::string(six.name, 33));

	Ostrel::global.set("zoneInfo_table", "wzoneInfo");
	zones.clear();
	ASSERT_TRUE(ServerACL::getInstance().getGameZoneList(zones, 5));
	ASSERT_EQ(1u, zones.size());
	EXPECT_EQ(0u, zones[0].zoneType);
	Ostrel::global.set("zoneInfo_table", "zoneInfo");

	// A query that fails is reported as failure.
	ASSERT_EQ("", db->exec("ALTER TABLE zoneInfo RENAME TO zoneInfo_gone"));
	zones.clear();
	EXPECT_FALSE(ServerACL::getInstance().getGameZoneList(zones, 5));
	EXPECT_TRUE(zones.empty());
	EXPECT_FALSE(ServerACL::getInstance().getAllPassZone(pass));
}

TEST_F(AclTest, ZoneHashCodeOfItsOwn)
{
	struct Case
	{
		const char* value;
		bool ok;
		unsigned int code;
	};
	const Case cases[] = {
		{"", true, ServerACL::defaultZoneHashCode},
		{"4", true, 4},
		{"100", true, 100},
		{"4294967295", true, 4294967295u},
		{"0", false, 0},
		{"3", false, 0},
		{"-1", false, 0},
		{"4294967296", false, 0},
		{"abc", false, 0},
		{"5x", false, 0},
	};
	for (const Case& c : cases)
	{
		Ostrel::global.set("zoneInfo_mysql_hashcode", c.value);
		unsigned int code = 12345;
		std::string error;
		EXPECT_EQ(c.ok, ServerACL::checkZoneHashCode(code, error)) << c.value;
		if (c.ok)
			EXPECT_EQ(c.code, code) << c.value;
		else
			EXPECT_NE(std::string::npos, error.find("zoneInfo_mysql_hashcode")) << c.value;
	}

	auto pool = newPool();
	Ostrel::global.set("zoneInfo_mysql_hashcode", "0");
	EXPECT_FALSE(ServerACL::getInstance().setDBConnPool(pool.get()));
	EXPECT_EQ(zDBConnPool::invalidHandle, pool->getSaleHandle(0));  // nothing registered
	std::vector<t_gamezone_list> zones;
	EXPECT_FALSE(ServerACL::getInstance().getGameZoneList(zones, 5));

	Ostrel::global.set("zoneInfo_mysql_hashcode", "");
	EXPECT_FALSE(ServerACL::getInstance().setDBConnPool(nullptr));
	Ostrel::global.set("zoneInfo_mysql", "mysql://no-port@host/db");
	EXPECT_FALSE(ServerACL::getInstance().setDBConnPool(pool.get()));
}

TEST_F(AclTest, InMemoryZoneTable)
{
	ServerACL& acl = ServerACL::getInstance();
	QWORD now = 0;
	std::vector<ZoneState> states;
	struct Case
	{
		ZoneCap cap;
		DWORD online;
		QWORD ago;  // seconds since the last report; ~0 for never
		int state;
	};
	const Case cases[] = {
		{ZoneCap_medium, 3000, 0, ZoneState::IDLE},
		{ZoneCap_small, 4000, 0, ZoneState::VERYBUSY},
		{ZoneCap_big, 1999, 0, ZoneState::EMPTY},
		{ZoneCap_big, 3000, 120, ZoneState::VERYIDLE},
		{ZoneCap_big, 0, 121, ZoneState::DOWN},
		{ZoneCap_big, 0, ~0ull, ZoneState::DOWN},
	};
	// Repeated when the second changed in between, so that 120 s stays 120 s.
	for (int attempt = 0; attempt < 3; ++attempt)
	{
		now = static_cast<QWORD>(zClock::secs());
		DWORD id = 1;
		for (const Case& c : cases)
		{
			ACLZone z;
			z.gameZone = GameZone_t(7, static_cast<WORD>(id++));
			z.cap = c.cap;
			z.name = "zone";
			ASSERT_TRUE(acl.add(z));
			acl.setOnlineNum(z.gameZone.id, c.online, c.ago == ~0ull ? 0 : now - c.ago);
		}
		states.clear();
		acl.getZoneState(states);
		if (static_cast<QWORD>(zClock::secs()) == now) break;
	}
	ASSERT_EQ(6u, states.size());
	for (std::size_t i = 0; i < states.size(); ++i)
		EXPECT_EQ(cases[i].state, states[i].state) << i;

	const DWORD first = GameZone_t(7, 1).id;
	acl.setZoneSign(first, 1);
	acl.setZoneLevel(first, 3);
	std::vector<unsigned int> signs;
	acl.getZoneSignTrue(signs);
	EXPECT_EQ(std::vector<unsigned int>{first}, signs);
	EXPECT_EQ(7u, acl.getGameType(first));
	EXPECT_EQ("zone", acl.getZoneName(first));
	EXPECT_EQ("", acl.getZoneName(99));
	EXPECT_EQ(0u, acl.getZoneSign(99));
	EXPECT_EQ(if_CTC, acl.getNetType(99));
	std::vector<t_zone_info> all;
	acl.getAllZone(if_CTC, all);
	EXPECT_EQ(6u, all.size());
	EXPECT_EQ(3u, all[0].level);
	acl.remove(first);
	ACLZone out;
	EXPECT_FALSE(acl.getZoneInfo(first, out));

	// check() reads zoneInfo.xml of the working directory.
	const testsupport::ScratchDir scratch("kestro_acl");
	const std::string& dir = scratch.path();
	ASSERT_FALSE(dir.empty());
	const char* tmpl = dir.c_str();
	char old[4096];
	ASSERT_NE(nullptr, getcwd(old, sizeof old));
	ASSERT_EQ(0, chdir(tmpl));
	std::ofstream(std::string(tmpl) + "/zoneInfo.xml")
		<< "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>"
		   "<zoneinfo ip=\"10.0.0.1\" port=\"7000\" gametype=\"5\" zone=\"2\" name=\"two\"/>"
		   "<zoneinfo ip=\"10.0.0.1\" port=\"7000\" gametype=\"5\" zone=\"3\" name=\"three\"/>"
		   "</Config>";
	GameZone_t zone;
	std::string name;
	EXPECT_TRUE(acl.check("10.0.0.1", 7000, zone, name));
	EXPECT_EQ(GameZone_t(5, 2).id, zone.id);
	EXPECT_EQ("two", name);
	acl.setOnlineNum(zone.id, 50, now);
	EXPECT_TRUE(acl.check("10.0.0.1", 7000, zone, name));
	ASSERT_TRUE(acl.getZoneInfo(zone.id, out));
	EXPECT_EQ(0u, out.onlineNum);
	EXPECT_FALSE(acl.check("10.0.0.1", 7001, zone, name));
	ASSERT_EQ(0, chdir(old));
}
