// The information-server links without the rest of the server: the family
// handlers' edge cases, blog reports stored on the test MariaDB, the list
// file, the random choice, and the manager's links to two simulators on the
// moved framework clock (sending to one or all, a broken link, reconnection).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <thread>
#include <unistd.h>

#include "CmdLength.h"
#include "InfoClientManager.h"
#include "InfoRoutes.h"
#include "InfoServerList.h"
#include "InfoServerSim.h"
#include "PeerSocket.h"
#include "KestroCommand.h"
#include "TestDb.h"
#include "WireCommands.h"
#include "InfoTestSupport.h"
#include "zDBConnPool.h"
#include "zMisc.h"
#include "zProperties.h"
#include "zTime.h"
#include "ScratchDir.h"

using infotest::Relayed;
using sim::Bytes;
using sim::putU32;
using sim::putU8;
namespace wire = sim::wire;

namespace {

// Two zones of the same game. The stored report further down shows ZONE_A split into game 5 and
// zone 1.
const std::uint32_t ZONE_A = wire::zoneId(5, 1);
const std::uint32_t ZONE_B = wire::zoneId(5, 2);

// Hands a command straight to the link, without a socket, and returns what the link passed on.
// expectTaken is msgParse's own result, which is a separate matter: a command can count as handled
// and still reach no session. Tests that call this repeatedly rely on take() leaving the sink
// empty.
std::vector<Relayed> parse(infotest::Host& host, InfoClient& link, const Bytes& b, bool expectTaken = true)
{
	EXPECT_EQ(expectTaken, link.msgParse(reinterpret_cast<const Cmd::t_NullCmd*>(b.data()),
				static_cast<unsigned int>(b.size())))
		<< wire::describe(b);
	return host.sink.take();
}

wire::BlogReport blog(std::uint8_t type, std::size_t pictureBytes)
{
	wire::BlogReport r;
	r.zone = ZONE_A;
	r.userUID = 77;
	r.userName = "informer";
	r.userCountry = "country1";
	r.playerID = 4242;
	r.playerName = "player";
	r.playerCountry = "country2";
	r.type = type;
	// Four different bytes, so a swapped byte order would show: 0x01020304 is 16909060, the number
	// expected in the database.
	r.forumID = 0x01020304;
	r.time = 1293796800;  // some time on 31 December 2010 or 1 January 2011, by zone
	// The factor 131 is odd, so any 256 consecutive bytes run through all 256 values: 7, 138, 13
	// and so on. Larger pictures therefore contain zero bytes, quotes and backslashes, which must
	// survive being stored.
	for (std::size_t i = 0; i < pictureBytes; ++i)
		r.picture.push_back(static_cast<unsigned char>((i * 131 + 7) & 0xFF));
	return r;
}

class InfoRouting : public ::testing::Test
{
	protected:
		void SetUp() override { infotest::ensureLogger(); }

		// Declared before the link, which is constructed with it. The link is not connected in
		// these tests; commands go in through parse().
		infotest::Host host;
		InfoClient link{"127.0.0.1", 1, host};
};

// The routes of the game's commands, written out apart from the relay's table.
struct ExpectedRoute
{
	int cmd;
	int para;
	std::string target;  // as infoTargetName gives it
};

std::vector<ExpectedRoute> expectedRoutes()
{
	// 32 routes: these five and the three lists below, with 12, 9 and 6 entries. A change to the
	// relay's table has to be repeated here, or the comparison in the next test fails.
	std::vector<ExpectedRoute> r = {{2, 14, "serverstate"}, {128, 1, "chat"}, {128, 32, "report"},
		{128, 37, "reportblog"}, {133, 2, "all"}};
	for (int para : {7, 11, 13, 18, 23, 24, 25, 28, 29, 34, 36, 40})
		r.push_back({128, para, "all"});
	for (int para : {3, 5, 7, 9, 13, 14, 17, 19, 21})
		r.push_back({132, para, "all"});
	for (int para : {1, 2, 3, 4, 9, 11})
		r.push_back({136, para, "all"});
	return r;
}

TEST_F(InfoRouting, EveryRouteRelaysTheCommandAsItArrived)
{
	const std::vector<ExpectedRoute> routes = expectedRoutes();
	for (std::size_t i = 0; i < routes.size(); ++i)
	{
		const ExpectedRoute& r = routes[i];
		const std::string what = std::to_string(r.cmd) + "/" + std::to_string(r.para);
		// The test command is as long as the game's own length table says, so a route for a
		// command of unknown length stops the test here.
		const Cmd::CmdLength len = Cmd::lengthFromInfo(static_cast<std::uint8_t>(r.cmd), static_cast<std::uint8_t>(r.para));
		ASSERT_TRUE(len.known()) << what << " has no length from the game";
		Bytes b = wire::command(static_cast<std::uint8_t>(r.cmd), static_cast<std::uint8_t>(r.para), len.fixedLen);
		// Bytes 2 to 5 hold a number of their own for each route, 0xA0000000 for the first and
		// 0xA0000001 for the second, so a command mixed up with another would not compare equal.
		putU32(b, 2, 0xA0000000u + static_cast<std::uint32_t>(i));
		// Chat and report commands are passed on by the zone at offset 6, so it is filled in for
		// them and checked on the way out.
		if (r.target != "all" && r.target != "serverstate")
			putU32(b, 6, ZONE_B);
		// Type 2, because reports of type 1 are not relayed.
		if (r.target == "reportblog")
			putU8(b, 150, 2);  // byType
		std::vector<Relayed> got = parse(host, link, b);
		ASSERT_EQ(1u, got.size()) << what;
		// "reportblog" is a route of its own in the table, but its commands end at the same target
		// as "report".
		EXPECT_EQ(r.target == "reportblog" ? "report" : r.target, got[0].target) << what;
		EXPECT_EQ(b, got[0].bytes) << what;
		if (got[0].target == "chat" || got[0].target == "report")
		{
			EXPECT_EQ(ZONE_B, got[0].zone) << what;
		}
	}
	// The relay's table holds these routes and no others.
	std::set<std::tuple<int, int, std::string>> want, table;
	for (const ExpectedRoute& r : routes)
		want.insert(std::make_tuple(r.cmd, r.para, r.target));
	// infoRoutes sets n to the number of rows. Comparing sets makes the order of rows irrelevant
	// and reveals both a missing and an additional route.
	std::size_t n = 0;
	const InfoRoute* rows = infoRoutes(n);
	for (std::size_t i = 0; i < n; ++i)
		table.insert(std::make_tuple(int(rows[i].cmd), int(rows[i].para), std::string(infoTargetName(rows[i].target))));
	EXPECT_EQ(want, table);
}

TEST_F(InfoRouting, ChatOfType5GoesToEveryChatSessionOthersByZone)
{
	wire::ChatLine c;
	// The zone is set for type 5 as well, yet the command goes to the "gmchat" target instead of
	// the zone's chat session.
	c.zone = ZONE_A;
	c.channel = 5;
	c.content = "hello";
	std::vector<Relayed> got = parse(host, link, wire::chat(c));
	ASSERT_EQ(1u, got.size());
	EXPECT_EQ("gmchat", got[0].target);

	c.channel = 1;
	// A tail of 100 bytes makes the command longer than its fixed part; it has to arrive complete.
	c.data = Bytes(100, 0x5A);
	const Bytes withTail = wire::chat(c);
	got = parse(host, link, withTail);
	ASSERT_EQ(1u, got.size());
	EXPECT_EQ("chat", got[0].target);
	EXPECT_EQ(ZONE_A, got[0].zone);
	EXPECT_EQ(withTail, got[0].bytes);
}

TEST_F(InfoRouting, CommandsNoFamilyTakesReachNoSession)
{
	struct Case
	{
		Bytes cmd;
		// What msgParse is to return. None of the cases may relay anything, whichever value this
		// has.
		bool taken;
	};
	const Case cases[] = {
		{wire::command(128, 3, 100), false},  // a para of 128 the links do not take
		{wire::command(133, 1, 100), false},  // 133 takes para 2 only
		{wire::command(132, 2, 100), false},
		{wire::command(136, 5, 100), false},
		{wire::command(130, 1, 100), false},  // a family the links do not take
		{wire::command(1, 1, 10), false},
		{wire::command(2, 5, 10), true},      // family 2: dropped without a line, counted as handled
	};
	for (const Case& c : cases)
		EXPECT_TRUE(parse(host, link, c.cmd, c.taken).empty()) << wire::describe(c.cmd);
}

TEST_F(InfoRouting, ShortCommandsAreDroppedLongOnesRelayedWhole)
{
	// Shorter than its structure.
	Bytes log = wire::command(128, 7, sizeof(Cmd::Kestro::t_Log_Kestro) - 1);
	EXPECT_TRUE(parse(host, link, log).empty());
	// A chat line whose data_size asks for more bytes than arrived.
	wire::ChatLine c;
	c.zone = ZONE_A;
	// data_size announces 10 bytes; with the last one removed only 9 follow.
	c.data = Bytes(10, 1);
	Bytes chat = wire::chat(c);
	chat.pop_back();
	EXPECT_TRUE(parse(host, link, chat).empty());
	// A blog report shorter than 163 + dwSize.
	Bytes b = wire::reportBlog(blog(2, 20));
	// 20 picture bytes call for 163 + 20 = 183 bytes, and the cut leaves 178.
	b.resize(b.size() - 5);
	EXPECT_TRUE(parse(host, link, b).empty());
	// Bytes after a fixed structure travel on with it.
	Bytes longer = wire::command(128, 11, sizeof(Cmd::Kestro::t_userOnline_Kestro) + 9);
	std::vector<Relayed> got = parse(host, link, longer);
	ASSERT_EQ(1u, got.size());
	EXPECT_EQ(longer, got[0].bytes);
}

TEST_F(InfoRouting, BlogReportsOfType1ReachNoSession)
{
	struct Case
	{
		std::uint8_t type;
		std::size_t size;
		bool relayed;
	};
	// The type alone decides about relaying. The size does not matter here: an empty picture is
	// passed on, and so is one of 15360 bytes, which is too big to be stored.
	const Case cases[] = {{1, 9, false}, {1, 10, false}, {2, 0, true}, {3, 15359, true}, {2, 15360, true}};
	for (const Case& c : cases)
	{
		const Bytes b = wire::reportBlog(blog(c.type, c.size));
		std::vector<Relayed> got = parse(host, link, b);
		ASSERT_EQ(c.relayed ? 1u : 0u, got.size()) << int(c.type) << " " << c.size;
		if (c.relayed)
		{
			EXPECT_EQ("report", got[0].target);
			EXPECT_EQ(ZONE_A, got[0].zone);
			EXPECT_EQ(b, got[0].bytes);
		}
	}
}

// ---- Blog reports in the database -------------------------------------------

class BlogStore : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			infotest::ensureLogger();
			REQUIRE_TEST_DB();
			// No schema is loaded: the day tables come into being when a report is stored.
			db.reset(new testdb::Database("info"));
			pool = zDBConnPool::newInstance(nullptr);
			ASSERT_TRUE(pool->putURL(0, db->getUrl().c_str()));
			// The link finds the database through its host, so a test can take it away by clearing
			// host.pool while the fixture's own pointer still serves TearDown.
			host.pool = pool;
		}
		void TearDown() override
		{
			if (pool)
				zDBConnPool::delInstance(&pool);
		}

		std::string count(const std::string& table)
		{
			return db->value("SELECT COUNT(*) FROM `" + table + "`");
		}

		std::unique_ptr<testdb::Database> db;
		zDBConnPool* pool = nullptr;
		infotest::Host host;
		// Declared after host, so it is destroyed before the object it refers to.
		InfoClient link{"127.0.0.1", 1, host};
};

TEST_F(BlogStore, ReportWithPictureLandsInItsDayTableBytesIntact)
{
	struct tm day {};
	// struct tm counts years from 1900 and months from 0, so 11 is December. With tm_isdst at -1,
	// mktime works out itself whether summer time applies.
	day.tm_year = 2010 - 1900;
	day.tm_mon = 11;
	day.tm_mday = 31;
	day.tm_hour = 23;
	day.tm_min = 59;
	day.tm_isdst = -1;
	// 15359 bytes is the largest picture these tests expect to be stored.
	wire::BlogReport r = blog(2, 15359);
	// One minute before midnight in local time. West of Greenwich the UTC date is already 1
	// January then, so a table name made from UTC would be wrong there.
	r.time = static_cast<std::uint32_t>(mktime(&day));
	ASSERT_EQ("punish_space_20101231", InfoClient::spaceTableName(r.time));
	// The table must not exist yet, which makes the count below proof that storing the report
	// created it.
	ASSERT_EQ("", db->value("SHOW TABLES LIKE 'punish_space_20101231'"));

	parse(host, link, wire::reportBlog(r));
	const std::string t = "punish_space_20101231";
	ASSERT_EQ("1", count(t));
	// CONCAT_WS leaves out NULL columns, so the two bars after country1 show that gm_name is an
	// empty text and not NULL.
	EXPECT_EQ("5|1|16909060|77|informer|country1||4242|player|country2|0|0|2|15359|0|0|" + std::to_string(r.time),
			db->value("SELECT CONCAT_WS('|', game, zone, id_form, user_uid, user_name, user_country, gm_name, "
				"player_uid, player_name, player_country, punish_time, deal_time, type, length, is_deal, "
				"punish_type, report_time) FROM `" + t + "`"));
	const std::string contents = db->value("SELECT contents FROM `" + t + "`");
	// The column holds the full picture field, not just the bytes sent: the picture comes first
	// and zero bytes fill the rest.
	ASSERT_EQ(static_cast<std::size_t>(InfoClient::MAX_BLOG_PICTURE), contents.size());
	EXPECT_EQ(std::string(r.picture.begin(), r.picture.end()), contents.substr(0, r.picture.size()));
	EXPECT_EQ(std::string(contents.size() - r.picture.size(), '\0'), contents.substr(r.picture.size()));
}

TEST_F(BlogStore, WhatIsStoredBySizeAndType)
{
	struct Case
	{
		std::uint8_t type;
		std::size_t size;
		bool stored;
	};
	const Case cases[] = {
		{1, 9, false},      // neither stored nor relayed
		{1, 10, true},      // stored, not relayed
		{2, 15360, false},  // relayed, too big to store
		{2, 15359, true},
		{3, 0, true},
	};
	// blog() gives all reports the same time, so one table serves all the cases.
	const std::string t = InfoClient::spaceTableName(blog(1, 0).time);
	int rows = 0;
	for (const Case& c : cases)
	{
		wire::BlogReport r = blog(c.type, c.size);
		// The player number marks the row of each case: 9009, 9010, 24360, 24359 and 9000.
		r.playerID = 9000 + c.size;
		parse(host, link, wire::reportBlog(r));
		rows += c.stored ? 1 : 0;
		// COUNT(*) would return a row with 0 for a report that was not stored. HAVING removes that
		// row, and value() then gives an empty string.
		EXPECT_EQ(c.stored ? "1" : "",
				db->value("SELECT COUNT(*) FROM `" + t + "` WHERE player_uid = " + std::to_string(r.playerID) +
					" HAVING COUNT(*) > 0"))
			<< int(c.type) << " " << c.size;
	}
	// Three of the five cases are stored. The total would also reveal a row written under some
	// other player number.
	EXPECT_EQ(std::to_string(rows), count(t));
}

TEST_F(BlogStore, NamesThatFillTheirFieldsAndQuotesAreStoredAsText)
{
	wire::BlogReport r = blog(2, 12);
	r.userName = std::string(33, 'u');  // no terminating zero: 32 bytes stored
	// The quote would end an SQL string early, and the backslash at the end would swallow its
	// closing quote, unless both are escaped.
	r.playerName = "o'neil\\";
	parse(host, link, wire::reportBlog(r));
	const std::string t = InfoClient::spaceTableName(r.time);
	EXPECT_EQ(std::string(32, 'u'), db->value("SELECT user_name FROM `" + t + "`"));
	EXPECT_EQ("o'neil\\", db->value("SELECT player_name FROM `" + t + "`"));
}

TEST_F(BlogStore, NoDatabaseStoresNothingButStillRelays)
{
	// Only the link loses the database. db still has its own access and can confirm that no day
	// table was created.
	host.pool = nullptr;
	const std::vector<Relayed> got = parse(host, link, wire::reportBlog(blog(2, 50)));
	EXPECT_EQ(1u, got.size());
	EXPECT_EQ("", db->value("SHOW TABLES LIKE 'punish_space_%'"));
}

// ---- List file and random choice -------------------------------------------

std::string writeFile(const std::string& text)
{
	std::string path = testsupport::writeTempFile("infolist", text);
	// An EXPECT because ASSERT macros need a function returning void. The caller deletes the file.
	EXPECT_FALSE(path.empty());
	return path;
}

TEST(InfoServerList, EntriesWithoutAddressOrPortAreSkipped)
{
	infotest::ensureLogger();
	struct Case
	{
		const char* text;
		// False only when the file cannot be read or is not XML. A different root element or an
		// empty list is a success with no servers.
		bool ok;
		std::vector<std::pair<std::string, unsigned short>> servers;
	};
	// A port has to be present, but need not be a sensible number, for an entry to be kept: "abc"
	// becomes 0, and 65537 is cut to 16 bits, 65537 - 65536 = 1.
	const Case cases[] = {
		{"<InfoServerList><server ip=\"127.0.0.1\" port=\"7001\"/><server ip=\"127.0.0.2\"/>"
		 "<other ip=\"1.1.1.1\" port=\"1\"/><server ip=\"127.0.0.3\" port=\"7003\" name=\"x\"/></InfoServerList>",
			true, {{"127.0.0.1", 7001}, {"127.0.0.3", 7003}}},
		{"<Servers><server ip=\"127.0.0.1\" port=\"7001\"/></Servers>", true, {}},
		{"<InfoServerList/>", true, {}},
		{"<InfoServerList><server ip=\"127.0.0.1\" port=\"abc\"/><server ip=\"127.0.0.1\" port=\"65537\"/>"
		 "</InfoServerList>",
			true, {{"127.0.0.1", 0}, {"127.0.0.1", 1}}},
		{"not xml <", false, {}},
	};
	for (const Case& c : cases)
	{
		const std::string path = writeFile(c.text);
		std::vector<InfoServerAddr> got;
		EXPECT_EQ(c.ok, readInfoServerList(path, got)) << c.text;
		std::vector<std::pair<std::string, unsigned short>> list;
		for (const InfoServerAddr& a : got)
			list.emplace_back(a.ip, a.port);
		EXPECT_EQ(c.servers, list) << c.text;
		unlink(path.c_str());
	}
	std::vector<InfoServerAddr> got;
	EXPECT_FALSE(readInfoServerList("/nonexistent/list.xml", got));
	// The settings keep the last entry read.
	const std::string path = writeFile(
			"<InfoServerList><server ip=\"127.0.0.1\" port=\"7001\"/><server ip=\"127.0.0.9\"/></InfoServerList>");
	EXPECT_TRUE(readInfoServerList(path, got));
	// The last entry is skipped in the list for want of a port, yet it replaces both settings, so
	// InfoPort turns empty instead of staying at 7001.
	EXPECT_EQ("127.0.0.9", Ostrel::global.get("InfoServer"));
	EXPECT_EQ("", Ostrel::global.get("InfoPort"));
	unlink(path.c_str());
}

TEST(InfoRandom, BetweenBothBoundsInEitherOrder)
{
	EXPECT_EQ(3, zMisc::randBetween(3, 3));
	// Collects the draws of both argument orders. With 4000 draws from three values, the chance
	// that one of them is missing is negligible.
	std::set<int> seen;
	for (int i = 0; i < 2000; ++i)
	{
		const int a = zMisc::randBetween(0, 2);
		const int b = zMisc::randBetween(2, 0);
		ASSERT_TRUE(a >= 0 && a <= 2);
		ASSERT_TRUE(b >= 0 && b <= 2);
		seen.insert(a);
		seen.insert(b);
	}
	EXPECT_EQ((std::set<int>{0, 1, 2}), seen);
	for (int i = 0; i < 100; ++i)
	{
		const int v = zMisc::randBetween(-5, -7);
		ASSERT_TRUE(v >= -7 && v <= -5);
	}
}

// ---- The manager against two simulators on the moved clock -----------------

// Puts the framework clock on whole seconds of the test's own time line.
class TestClock
{
	public:
		// base is the next whole second. With the clock at 12345 ms it is 13000, and at(0) moves
		// the clock on by 1155 ms to 13500.
		TestClock() : base((zClock::msecs() / 1000 + 1) * 1000) { at(0); }
		// The shift applies to the framework clock as a whole, so it is undone for the tests that
		// follow.
		~TestClock() { zClock::reset(); }
		void at(long long sec)
		{
			now = sec;
			// Aims at the middle of the second: real time keeps running on top of the shift, and
			// half a second may pass before the clock shows the next one. The difference is taken
			// from the clock as already shifted, so repeated calls do not add up.
			zClock::forward(base + sec * 1000 + 500 - static_cast<long long>(zClock::msecs()));
		}
		long long now = 0;

	private:
		long long base;
};

bool waitFor(const std::function<bool()>& pred, int ms)
{
	// Polls every 5 ms of real time, which the moved clock does not affect: 300 ms makes 60
	// rounds. The check after the loop catches a condition that came true during the last sleep.
	for (int i = 0; i < ms / 5; ++i)
	{
		if (pred())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return pred();
}

// The number stands both at offset 2 and in the text, so no two numbers give the same bytes, and a
// test can rebuild a command to compare it with what arrived.
Bytes forwarded(std::uint32_t ordernum)
{
	Bytes b = wire::execCommand(ZONE_A, "gm", "command " + std::to_string(ordernum));
	putU32(b, 2, ordernum);
	return b;
}

// Runs the manager against two simulators. Each test moves the clock and calls timeAction itself,
// except the one for the tick thread, so connecting and reconnecting happen at known seconds.
class InfoManager : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			infotest::ensureLogger();
			sim::InfoServerSim::Options o;
			o.autoAnswer = false;
			a.reset(new sim::InfoServerSim(o));
			b.reset(new sim::InfoServerSim(o));
			ASSERT_TRUE(a->start());
			ASSERT_TRUE(b->start());
			// Three entries, the middle one without a port. It is skipped, so two established
			// links mean that all are up.
			list = writeFile("<InfoServerList><server ip=\"127.0.0.1\" port=\"" + std::to_string(a->port()) +
					"\"/><server ip=\"127.0.0.1\"/><server ip=\"127.0.0.1\" port=\"" +
					std::to_string(b->port()) + "\"/></InfoServerList>");
			// The list file's name and the relay have to be set before init().
			Ostrel::global.set("InfoServerListFile", list);
			InfoClientManager::newInstance();
			mgr = &InfoClientManager::getInstance();
			mgr->setRelay(&relay);
			ASSERT_TRUE(mgr->init());
		}
		void TearDown() override
		{
			// The manager goes first, while the relay and the simulators it works with still exist
			// as fixture members.
			InfoClientManager::delInstance();
			unlink(list.c_str());
			// A global setting that tests change; it is put back for the next one.
			Ostrel::global.set("sendToAllInfo", "0");
		}

		// Time actions second by second until pred holds; the seconds it took.
		long long stepUntil(const std::function<bool()>& pred, int maxSeconds)
		{
			// The condition is checked after each time action, so the smallest result is 1. Every
			// step allows up to 300 ms of real time for the I/O to catch up.
			for (int s = 1; s <= maxSeconds; ++s)
			{
				clock.at(clock.now + 1);
				mgr->timeAction(zTime());
				if (waitFor(pred, 300))
					return s;
			}
			return -1;
		}

		void connectBoth()
		{
			// Links are due at second 5, so six steps are enough.
			ASSERT_NE(-1, stepUntil([&] { return mgr->established() == 2; }, 6));
			EXPECT_TRUE(a->waitForCount(128, 16, 1, sim::Millis(2000)));
			EXPECT_TRUE(b->waitForCount(128, 16, 1, sim::Millis(2000)));
			// The null command first, then the chat request.
			const std::vector<sim::Received> first = a->recorder().all();
			ASSERT_GE(first.size(), 2u);
			EXPECT_TRUE(first[0].is(0, 0));
			EXPECT_TRUE(first[1].is(128, 16));
			EXPECT_EQ(6u, first[1].bytes.size());
		}

		// The 128/15 commands one simulator received, by ordernum.
		static std::map<std::uint32_t, Bytes> got(sim::InfoServerSim& s)
		{
			// Keyed by number, so a command that arrived twice counts once here; recorder counts
			// are used where repeats matter.
			std::map<std::uint32_t, Bytes> m;
			for (const sim::Received& r : s.recorder().matching(128, 15))
				m[r.ordernum()] = r.bytes;
			return m;
		}

		// Constructed with the fixture, so the clock stands at second 0 before SetUp creates the
		// manager. The tests' seconds count from there.
		TestClock clock;
		std::unique_ptr<sim::InfoServerSim> a, b;
		std::string list;
		infotest::RecordingRelay relay;
		InfoClientManager* mgr = nullptr;
};

TEST_F(InfoManager, NothingToSendBeforeALinkIsEstablished)
{
	EXPECT_EQ(0u, mgr->established());
	const Bytes c = forwarded(1);
	EXPECT_FALSE(mgr->broadcast(c.data(), static_cast<int>(c.size())));
	// No time action before 5 s: nobody connects. The time action connects
	// on this thread, and the simulator accepts in arrival order: once a
	// probe connected after it is accepted, a link would have been before.
	clock.at(4);
	mgr->timeAction(zTime());
	sim::Fd probe = sim::connectTcp("127.0.0.1", a->port(), "", sim::Millis(2000), nullptr);
	ASSERT_TRUE(probe.valid());
	// The probe's local port tells its connection from any other the simulator has accepted.
	const std::string self = "127.0.0.1:" + std::to_string(sim::localPort(probe.get()));
	ASSERT_TRUE(waitFor([&] {
		for (const sim::InfoServerSim::ConnInfo& conn : a->connections())
			if (conn.peer == self)
				return true;
		return false;
	}, 2000));
	// The one connection accepted is the probe itself.
	EXPECT_EQ(1u, a->acceptedTotal());
}

TEST_F(InfoManager, OneAtRandomOrAllByteForByte)
{
	connectBoth();
	// With an even choice between two links, the chance that all 40 commands go to the same one is
	// 1 in 2 to the power of 39, so both maps can be expected to hold something.
	const int n = 40;
	Ostrel::global.set("sendToAllInfo", "0");
	for (int i = 1; i <= n; ++i)
	{
		const Bytes c = forwarded(i);
		ASSERT_TRUE(mgr->broadcast(c.data(), static_cast<int>(c.size())));
	}
	ASSERT_TRUE(waitFor([&] { return got(*a).size() + got(*b).size() >= n; }, 3000));
	std::map<std::uint32_t, Bytes> ga = got(*a), gb = got(*b);
	EXPECT_EQ(static_cast<std::size_t>(n), ga.size() + gb.size());
	EXPECT_FALSE(ga.empty());
	EXPECT_FALSE(gb.empty());
	for (int i = 1; i <= n; ++i)
	{
		// True when exactly one simulator has the command: neither lost nor sent twice.
		EXPECT_NE(ga.count(i) == 1, gb.count(i) == 1) << i;
		EXPECT_EQ(forwarded(i), ga.count(i) ? ga[i] : gb[i]);
	}

	// The commands below use the number 1000 in both rounds, so leftovers from an earlier round
	// would satisfy the waits too soon.
	a->recorder().clear();
	b->recorder().clear();
	// An empty setting sends to all links just as "1" does; "0" picks one.
	for (const char* all : {"1", ""})
	{
		Ostrel::global.set("sendToAllInfo", all);
		const Bytes c = forwarded(1000);
		ASSERT_TRUE(mgr->broadcast(c.data(), static_cast<int>(c.size())));
		ASSERT_TRUE(a->waitForCount(128, 15, 1, sim::Millis(2000)));
		ASSERT_TRUE(b->waitForCount(128, 15, 1, sim::Millis(2000)));
		EXPECT_EQ(c, got(*a)[1000]);
		EXPECT_EQ(c, got(*b)[1000]);
		a->recorder().clear();
		b->recorder().clear();
	}
}

TEST_F(InfoManager, ABrokenLinkIsSkippedThenReconnectedWithTheChatRequest)
{
	connectBoth();
	b->drop();
	// The manager has to notice the loss first; until then a command could still be given to the
	// broken link.
	ASSERT_TRUE(waitFor([&] { return mgr->established() == 1; }, 2000));
	const long long brokeAt = clock.now;

	// Every command goes to the remaining link, in either mode.
	for (const char* all : {"0", "1"})
	{
		Ostrel::global.set("sendToAllInfo", all);
		for (int i = 0; i < 5; ++i)
		{
			const Bytes c = forwarded(100 + i);
			EXPECT_TRUE(mgr->broadcast(c.data(), static_cast<int>(c.size())));
		}
	}
	// Five commands in each of two modes. The same numbers are used twice, so the recorder's count
	// is checked and not got().
	EXPECT_TRUE(a->waitForCount(128, 15, 10, sim::Millis(2000)));

	ASSERT_TRUE(b->restore());
	// The first connection counts as one, so two means that the link was made again.
	const long long took = stepUntil([&] { return b->acceptedTotal() >= 2; }, 15);
	ASSERT_NE(-1, took) << "not reconnected within 15 s";
	// Counted on the test's clock, which advances one second per time action, not in real seconds.
	EXPECT_GE(clock.now - brokeAt, 9);
	EXPECT_LE(clock.now - brokeAt, 14);
	EXPECT_TRUE(b->waitForCount(128, 16, 2, sim::Millis(2000)));
	EXPECT_TRUE(waitFor([&] { return mgr->established() == 2; }, 2000));

	a->drop();
	b->drop();
	ASSERT_TRUE(waitFor([&] { return mgr->established() == 0; }, 2000));
	const Bytes c = forwarded(7);
	EXPECT_FALSE(mgr->broadcast(c.data(), static_cast<int>(c.size())));
}

TEST_F(InfoManager, ALinkWhoseSocketFailedIsNotReportedAsSent)
{
	// A link the I/O thread has not yet taken out: still listed, state okay,
	// its socket marked failed.
	infotest::Host other;
	// A link the test owns, outside the server list. No time action runs in this test, so it is
	// the manager's only link.
	InfoClient link("127.0.0.1", a->port(), other);
	ASSERT_TRUE(link.connect());
	// Set by hand, since no I/O thread takes this link through its states. The first broadcast
	// then succeeds, which shows that the later refusals come from the failed socket.
	link.setState(zTCPClientTask::okay);
	mgr->add(&link);
	const Bytes c = forwarded(5);
	Ostrel::global.set("sendToAllInfo", "0");
	EXPECT_TRUE(mgr->broadcast(c.data(), static_cast<int>(c.size())));
	link.Terminate(zTCPClientTask::TM_sock_error);
	for (const char* all : {"0", "1"})
	{
		Ostrel::global.set("sendToAllInfo", all);
		EXPECT_FALSE(mgr->broadcast(c.data(), static_cast<int>(c.size()))) << all;
	}
	// The link is a local object, so it must leave the manager's list before it is destroyed.
	mgr->remove(&link);
	link.setState(zTCPClientTask::close);
}

TEST_F(InfoManager, TheTickThreadDrivesTheTimeAction)
{
	InfoTimeTick::newInstance();
	ASSERT_TRUE(InfoTimeTick::getInstance().start());
	// At second 5 connecting is due. The test does not call timeAction, so the links can only come
	// from the tick thread.
	clock.at(5);
	EXPECT_TRUE(waitFor([&] { return mgr->established() == 2; }, 3000));
	// The thread is told to end and waited for before its object is deleted, and before TearDown
	// deletes the manager it drives.
	InfoTimeTick::getInstance().final();
	InfoTimeTick::getInstance().join();
	InfoTimeTick::delInstance();
}

}  // namespace

// A simulator that stops answering the relay's keep-alives is taken as hung:
// at the next interval its link is dropped, and it is connected again like
// a broken one, with the chat request.
TEST_F(InfoManager, AHungServerIsDroppedAndReconnected)
{
	connectBoth();
	// The first keep-alive goes out at the first time action after okay,
	// and is answered.
	clock.at(clock.now + 5);
	mgr->timeAction(zTime());
	ASSERT_TRUE(a->waitForCount(0, 1, 1, sim::Millis(2000)));
	// Real time for the first answer to travel back before the simulator stops answering.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	a->setEchoKeepAlive(false);
	// The next interval's keep-alive goes unanswered; the one after finds it
	// so (at the latest a third, should the first answer have come late).
	bool dropped = false;
	for (int interval = 0; interval < 3 && !dropped; ++interval)
	{
		const std::size_t sent = a->recorder().count(0, 1);
		clock.at(clock.now + 301);
		mgr->timeAction(zTime());
		// The result is ignored on purpose: in the round that drops the link no further keep-alive
		// need arrive.
		a->waitForCount(0, 1, sent + 1, sim::Millis(1000));
		// One link remains, because the other simulator goes on answering.
		dropped = waitFor([&] { return mgr->established() == 1; }, 1000);
	}
	ASSERT_TRUE(dropped) << "the hung link is dropped";
	EXPECT_TRUE(waitFor([&] { return mgr->established() == 1; }, 1000));

	// Answers are switched on again before the link returns, so that the new connection is not
	// taken as hung too.
	a->setEchoKeepAlive(true);
	ASSERT_NE(-1, stepUntil([&] { return a->acceptedTotal() >= 2; }, 15)) << "not reconnected";
	EXPECT_TRUE(a->waitForCount(128, 16, 2, sim::Millis(2000)));
	EXPECT_TRUE(waitFor([&] { return mgr->established() == 2; }, 2000));
}
