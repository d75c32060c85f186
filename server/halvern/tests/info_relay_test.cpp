// The Halvern executable between two information-server simulators and
// scripted GM clients, on loopback against the test MariaDB: what the game
// sends reaches exactly the sessions that want it, GM commands reach one
// information server or all of them unchanged, and blog reports are stored
// with their pictures.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CmdLength.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "RelaySuite.h"
#include "InfoServerSim.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;
namespace wire = sim::wire;

namespace {

using sim::kWait;
// The subscriptions in the matrix name ZONE_A, so a command for ZONE_B shows whether the server
// filters by zone. The blog test reads zoneId(5, 2) back as game 5 and zone 2.
const std::uint32_t ZONE_A = wire::zoneId(5, 1);
const std::uint32_t ZONE_B = wire::zoneId(5, 2);
// Offsets above this base keep the uses apart: route indexes from 0, the sessions' own commands
// from 0xF000, the closing fence at 0xFFFF. The matrix therefore has to stay shorter than 0xF000
// entries.
const std::uint32_t MARK = 0x5A000000;  // ordernums of the injected commands

// The sessions of the matrix.
enum Session { NONE, PLAIN, CHAT_A, REPORT_A, STATE, SESSIONS };
// Indexed by Session, so the order has to follow the enum.
const char* const kSessionNames[SESSIONS] = {"not logged in", "plain", "chat zone A", "reports zone A",
	"server states"};

// The value goes in as text: "0" sends each GM command to one information server, "1" to both
// simulators.
std::string configExtra(const char* sendToAll)
{
	return std::string("<sendToAllInfo>") + sendToAll + "</sendToAllInfo>\n<checkGMOnline>0</checkGMOnline>\n";
}

// One server and two simulators serve the whole suite through static members. What a test leaves
// behind is seen by the next one, so tests clear the recorders before counting and put changed
// settings back.
class InfoRelay : public RelaySuite<InfoRelay>
{
	protected:
		static void SetUpTestSuite()
		{
			RelayOptions o("irelay");
			o.simulators = 2;
			o.simOptions.autoAnswer = false;
			o.extraConfig = configExtra("0");
			o.readyWithin = Millis(15000);
			startRelay(o);
			// A null stack ends the set-up here, before the simulators and the process are used
			// below.
			if (!stack)
				return;
			for (int i = 0; i < 2; ++i)
				sims[i] = simulator(i);
			// The first time action, 5 s after the start, connects both links.
			for (auto& s : sims)
				ASSERT_TRUE(s->waitForCount(128, 16, 1, Millis(10000))) << proc->output();
			// Established: each simulator's first keep-alive came back.
			for (auto& s : sims)
				ASSERT_TRUE(s->waitForCount(0, 0, 1, kWait));
		}
		static void TearDownTestSuite()
		{
			// The borrowed pointers are dropped before the base class takes down the stack that
			// owns the simulators.
			sims[0] = sims[1] = nullptr;
			RelaySuite<InfoRelay>::TearDownTestSuite();
		}

		// The options are a copy because the port is always replaced by the server's. Failures are
		// reported with EXPECT, since gtest's fatal assertions need a void function, so the caller
		// gets a client even when its login failed.
		static std::unique_ptr<GmClient> client(bool login, GmClient::Options o = GmClient::Options())
		{
			o.port = proc->kestroPort;
			auto c = std::make_unique<GmClient>(o);
			EXPECT_TRUE(c->connect());
			if (login)
			{
				const GmClient::LoginResult r = c->login("kestro_gm", "kestro_pass", 5);
				EXPECT_TRUE(r.answered && r.ret == 1) << int(r.ret);
			}
			return c;
		}

		// 128/15 commands that both simulators received, by ordernum, with
		// the simulator that got each.
		static std::multimap<std::uint32_t, std::pair<int, Bytes>> forwardedSoFar()
		{
			// A multimap, because one ordernum may arrive at both simulators: 30 commands sent to
			// all give 60 entries, two under each key.
			std::multimap<std::uint32_t, std::pair<int, Bytes>> m;
			for (int i = 0; i < 2; ++i)
				for (const sim::Received& r : sims[i]->recorder().matching(128, 15))
					m.emplace(r.ordernum(), std::make_pair(i, r.bytes));
			return m;
		}

		// The ordernum stands both at offset 2 and in the text, as in "cmd 7", so every command
		// has its own bytes. The expected value is made by calling this again with the same
		// number.
		static Bytes execCommand(std::uint32_t ordernum)
		{
			Bytes b = wire::execCommand(ZONE_A, "kestro_gm", "cmd " + std::to_string(ordernum));
			sim::putU32(b, 2, ordernum);
			return b;
		}

		// Sends the commands and waits until every one reached a simulator.
		static void forwardAll(GmClient& c, std::uint32_t first, std::uint32_t n, std::size_t perCommand)
		{
			for (std::uint32_t i = 0; i < n; ++i)
				ASSERT_TRUE(c.send(execCommand(first + i)));
			// Counts all 128/15 commands recorded since the last clear, so the recorders have to
			// be cleared before the call. With n = 30 and perCommand = 2 it waits for 60; surplus
			// copies pass here and are left to the caller's exact count.
			ASSERT_TRUE(waitUntil([&] { return forwardedSoFar().size() >= n * perCommand; }, kWait));
		}

		// The literals here are UTF-8, while the stored names and the server's output are compared
		// as GBK bytes.
		static std::string gbk(const std::string& utf8) { return sim::utf8ToGbk(utf8); }

		static sim::InfoServerSim* sims[2];  // not owned: the stack's
};

sim::InfoServerSim* InfoRelay::sims[2] = {nullptr, nullptr};

// One injected command and the sessions that are to receive it.
struct Route
{
	// Used only as the label in failure messages.
	std::string what;
	// Its ordernum is overwritten with the route's index before sending, so the value set here
	// does not matter.
	Bytes cmd;
	// An empty set means that no session may receive the command.
	std::set<Session> to;
};

// Builds a command of the length the table gives for it, or of 64 bytes where the length is not
// known or not fixed by the table.
Bytes fixedCmd(std::uint8_t cmd, std::uint8_t para, std::uint32_t zone = ZONE_A)
{
	const Cmd::CmdLength len = Cmd::lengthFromInfo(cmd, para);
	Bytes b = wire::command(cmd, para, len.known() ? len.fixedLen : 64);
	// The zone takes four bytes from offset 6, so only a command of at least 6 + 4 = 10 bytes has
	// room for it.
	if (b.size() >= 10)
		sim::putU32(b, 6, zone);
	return b;
}

std::vector<Route> matrix()
{
	// All logged-in sessions; NONE is left out, since a connection without a login is to receive
	// nothing.
	const std::set<Session> all{PLAIN, CHAT_A, REPORT_A, STATE};
	std::vector<Route> r;
	wire::ChatLine chat;
	chat.zone = ZONE_A;
	chat.userName = "player";
	chat.content = "hello";
	chat.channel = 1;
	r.push_back({"chat zone A", wire::chat(chat), {CHAT_A}});
	// The same ChatLine is changed step by step, so zone B and the 300 bytes of data also hold for
	// the type 5 line after this one.
	chat.zone = ZONE_B;
	chat.data = Bytes(300, 0x33);
	r.push_back({"chat zone B", wire::chat(chat), {}});
	chat.channel = 5;
	// Differs from the line before only in its channel: type 5 reaches a chat session whatever
	// zone it watches, but still not a session that never asked for chat.
	r.push_back({"chat of type 5, zone B", wire::chat(chat), {CHAT_A}});
	for (std::uint8_t para : {7, 11, 13, 18, 23, 24, 25, 28, 29, 34, 36, 40})
		r.push_back({"128/" + std::to_string(para), fixedCmd(128, para), all});
	wire::ReportLine rep;
	rep.zone = ZONE_A;
	rep.informer = "informer";
	rep.content = "reported";
	r.push_back({"report zone A", wire::reportChat(rep), {REPORT_A}});
	rep.zone = ZONE_B;
	r.push_back({"report zone B", wire::reportChat(rep), {}});
	wire::BlogReport blog;
	blog.zone = ZONE_A;
	blog.playerID = 31337;
	blog.type = 2;
	blog.time = 1700000000;
	// The i / 256 term shifts the pattern by one in each block of 256, so a lost or repeated block
	// shows: byte 0 is 0, byte 256 is 1792 + 1, which is 1 in eight bits.
	for (int i = 0; i < 3000; ++i)
		blog.picture.push_back(static_cast<unsigned char>(i * 7 + i / 256));
	r.push_back({"blog report of type 2, zone A", wire::reportBlog(blog), {REPORT_A}});
	blog.zone = ZONE_B;
	r.push_back({"blog report of type 2, zone B", wire::reportBlog(blog), {}});
	blog.zone = ZONE_A;
	blog.type = 1;
	// The zone is the watched one again, so it is the type alone that keeps this report from
	// REPORT_A.
	r.push_back({"blog report of type 1", wire::reportBlog(blog), {}});
	for (std::uint8_t para : {3, 5, 7, 9, 13, 14, 17, 19, 21})
		r.push_back({"132/" + std::to_string(para), fixedCmd(132, para), all});
	r.push_back({"133/2", fixedCmd(133, 2), all});
	wire::ServerRecord server;
	server.zone = ZONE_B;
	// STATE asks for its list with ZONE_A and still expects this record of ZONE_B: server states
	// are not filtered by zone.
	r.push_back({"2/14", wire::serverInfo(server), {STATE}});
	for (std::uint8_t para : {1, 2, 3, 4, 9, 11})
		r.push_back({"136/" + std::to_string(para), fixedCmd(136, para), all});
	// Taken by no family, or dropped by its family.
	r.push_back({"128/3", fixedCmd(128, 3), {}});
	r.push_back({"133/1", fixedCmd(133, 1), {}});
	r.push_back({"132/2", fixedCmd(132, 2), {}});
	r.push_back({"136/5", fixedCmd(136, 5), {}});
	r.push_back({"130/1", fixedCmd(130, 1), {}});
	r.push_back({"2/5", fixedCmd(2, 5), {}});
	// At its full length 128/7 goes to all logged-in sessions, as listed above; the missing byte
	// alone is the reason to drop it.
	Bytes shortLog = fixedCmd(128, 7);
	shortLog.pop_back();
	r.push_back({"128/7 one byte short", shortLog, {}});
	return r;
}

TEST_F(InfoRelay, EverySessionReceivesExactlyWhatItAskedFor)
{
	std::unique_ptr<GmClient> s[SESSIONS];
	s[NONE] = client(false);
	for (int i = PLAIN; i < SESSIONS; ++i)
		s[i] = client(true);
	// Chat and reports each take two commands: one to switch the kind on, one to name the zone.
	ASSERT_TRUE(s[CHAT_A]->send(wire::requestChat()));
	ASSERT_TRUE(s[CHAT_A]->send(wire::watchZone(ZONE_A, "kestro_gm")));
	ASSERT_TRUE(s[REPORT_A]->send(wire::monitorReport(true, "kestro_gm")));
	ASSERT_TRUE(s[REPORT_A]->send(wire::watchReportZone(ZONE_A, "kestro_gm")));
	ASSERT_TRUE(s[STATE]->send(wire::getServerList(ZONE_A)));
	// A session handles its commands in order: once its last one has been
	// forwarded, its subscriptions are in place.
	for (auto& sm : sims)
		sm->recorder().clear();
	for (int i = PLAIN; i < SESSIONS; ++i)
		ASSERT_TRUE(s[i]->send(execCommand(MARK + 0xF000 + i)));
	// Four logged-in sessions send one command each, and with sendToAllInfo at "0" each command
	// reaches one simulator.
	ASSERT_TRUE(waitUntil([&] { return forwardedSoFar().size() >= 4; }, kWait));

	const std::vector<Route> routes = matrix();
	// The ordernum carries the index of the route, so a received command leads back to its entry:
	// 0x5A000002 is routes[2]. All go out through the same simulator, since the fence below relies
	// on the order of a single link.
	for (std::size_t i = 0; i < routes.size(); ++i)
	{
		Bytes b = routes[i].cmd;
		sim::putU32(b, 2, MARK + static_cast<std::uint32_t>(i));
		ASSERT_EQ(1u, sims[0]->send(b)) << routes[i].what;
	}
	// A last command to every session: it arrives after all the others.
	Bytes fence = fixedCmd(128, 7);
	sim::putU32(fence, 2, MARK + 0xFFFF);
	ASSERT_EQ(1u, sims[0]->send(fence));
	// NONE is not waited for, because the fence never reaches it; its recorder is read once the
	// others have theirs.
	for (int i = PLAIN; i < SESSIONS; ++i)
		ASSERT_TRUE(s[i]->recorder().waitUntil(
				[&](const std::vector<sim::Received>& got) {
					for (const sim::Received& r : got)
						if (r.ordernum() == MARK + 0xFFFF)
							return true;
					return false;
				},
				kWait))
			<< kSessionNames[i];

	for (int i = NONE; i < SESSIONS; ++i)
	{
		std::map<std::uint32_t, Bytes> got;
		for (const sim::Received& r : s[i]->recorder().all())
			if (r.ordernum() >= MARK && r.ordernum() < MARK + routes.size())
			{
				// Checked before the map is written, as a second copy would otherwise silently
				// replace the first.
				EXPECT_EQ(0u, got.count(r.ordernum())) << kSessionNames[i] << " twice: "
					<< routes[r.ordernum() - MARK].what;
				got[r.ordernum()] = r.bytes;
			}
		for (std::size_t k = 0; k < routes.size(); ++k)
		{
			const bool want = routes[k].to.count(static_cast<Session>(i)) > 0;
			const std::uint32_t n = MARK + static_cast<std::uint32_t>(k);
			// Fails in both directions: for a wanted command that did not come and for an unwanted
			// one that did.
			EXPECT_EQ(want, got.count(n) == 1) << kSessionNames[i] << ": " << routes[k].what;
			if (want && got.count(n))
			{
				// The expected bytes include the ordernum given at sending, so the relay may not
				// renumber or otherwise alter a command.
				Bytes b = routes[k].cmd;
				sim::putU32(b, 2, n);
				EXPECT_EQ(b, got[n]) << kSessionNames[i] << ": " << routes[k].what;
			}
		}
	}
}

TEST_F(InfoRelay, ABlogReportWithItsPictureLandsInTheDayTable)
{
	wire::BlogReport blog;
	blog.zone = ZONE_B;
	blog.userUID = 501;
	blog.userName = gbk("举报人");
	blog.playerID = 502;
	blog.playerName = "player502";
	blog.type = 3;
	blog.forumID = 99;
	blog.time = 1293800000;  // 31 December 2010 or 1 January 2011, by zone
	for (int i = 0; i < 12000; ++i)
		blog.picture.push_back(static_cast<unsigned char>((i * 37) ^ (i >> 8)));
	struct tm tv;
	const time_t t = blog.time;
	// The table follows the local day of the report's own time, not today's. The time is 12:53:20
	// UTC on 31 December 2010, so under UTC the name is punish_space_20101231; the server has to
	// run in the same time zone as the test.
	localtime_r(&t, &tv);
	char table[32];
	strftime(table, sizeof(table), "punish_space_%Y%m%d", &tv);

	ASSERT_EQ(1u, sims[1]->injectBlogReport(blog));
	const std::string where = std::string(" FROM `") + table + "` WHERE player_uid = 502";
	ASSERT_TRUE(waitUntil([&] { return db->gm().value("SELECT COUNT(*)" + where) == "1"; }, kWait))
		<< proc->output();
	// CONCAT_WS leaves out NULL values, so a column that was not filled shortens the text and
	// fails the comparison.
	EXPECT_EQ("5|2|99|501|" + blog.userName + "|3|12000|0",
			db->gm().value("SELECT CONCAT_WS('|', game, zone, id_form, user_uid, user_name, type, length, is_deal)" +
				where));
	const std::string contents = db->gm().value("SELECT contents" + where);
	// The column holds the picture padded to 15 * 1024 = 15360 bytes, here with 3360 zero bytes;
	// only the length column tells where the picture ends.
	ASSERT_EQ(15360u, contents.size());
	EXPECT_EQ(std::string(blog.picture.begin(), blog.picture.end()), contents.substr(0, 12000));
	EXPECT_EQ(std::string(15360 - 12000, '\0'), contents.substr(12000));
}

TEST_F(InfoRelay, GMCommandsReachOneInformationServerOrAllByteForByte)
{
	std::unique_ptr<GmClient> gm = client(true);
	for (auto& sm : sims)
		sm->recorder().clear();

	const std::uint32_t n = 30;
	forwardAll(*gm, 1, n, 1);
	auto got = forwardedSoFar();
	EXPECT_EQ(n, got.size());
	std::set<int> reached;
	for (std::uint32_t k = 1; k <= n; ++k)
	{
		ASSERT_EQ(1u, got.count(k)) << k;
		reached.insert(got.find(k)->second.first);
		EXPECT_EQ(execCommand(k), got.find(k)->second.second);
	}
	// Which server gets a given command is not predicted, only that both are used in the course of
	// 30.
	EXPECT_EQ(2u, reached.size()) << "30 commands all went to one information server";

	// sendToAllInfo "1" by a reload of the configuration.
	proc->writeConfig(proc->standardConfig(*db, configExtra("1")));
	const std::string reloaded = gbk("重新读取配置文件");
	// Counts the server's message about re-reading its configuration so far, because an earlier
	// reload may have left one; the wait below looks for an increase, not for mere presence.
	const std::size_t before = [&] {
		std::size_t c = 0;
		for (std::size_t p = proc->output().find(reloaded); p != std::string::npos;
				p = proc->output().find(reloaded, p + 1))
			++c;
		return c;
	}();
	ASSERT_TRUE(proc->signal(SIGHUP));
	ASSERT_TRUE(waitUntil([&] {
		std::size_t c = 0;
		// One snapshot for each poll, so that all searches run over the same text while the server
		// goes on writing.
		const std::string out = proc->output();
		for (std::size_t p = out.find(reloaded); p != std::string::npos; p = out.find(reloaded, p + 1))
			++c;
		return c > before;
	}, kWait));
	for (auto& sm : sims)
		sm->recorder().clear();
	// The numbers start at 100 to stay clear of 1 to 30 from the first round.
	forwardAll(*gm, 100, n, 2);
	got = forwardedSoFar();
	EXPECT_EQ(2 * n, got.size());
	for (std::uint32_t k = 100; k < 100 + n; ++k)
	{
		ASSERT_EQ(2u, got.count(k)) << k;
		auto range = got.equal_range(k);
		std::set<int> who;
		for (auto it = range.first; it != range.second; ++it)
		{
			who.insert(it->second.first);
			EXPECT_EQ(execCommand(k), it->second.second);
		}
		// Two copies are not enough: they must have come to different simulators, not twice to
		// one.
		EXPECT_EQ(2u, who.size());
	}
	proc->writeConfig(proc->standardConfig(*db, configExtra("0")));
	ASSERT_TRUE(proc->signal(SIGHUP));
}

}  // namespace

TEST_F(InfoRelay, RedeemMailReachesTheGameByteForByteAndAShortOneNothing)
{
	std::unique_ptr<GmClient> gm = client(true);
	for (auto& sm : sims)
		sm->recorder().clear();
	// The layout filled here is the zone at 6, the name in bytes 10 to 41 and letters from 42 to
	// 1064; the last byte stays as wire::command made it.
	Bytes whole = wire::command(128, 43, 1066);
	sim::putU32(whole, 6, ZONE_B);
	sim::putText(whole, 10, 32, "kestro_gm");
	for (std::size_t i = 42; i < 1065; ++i)
		whole[i] = static_cast<unsigned char>('a' + i % 26);
	Bytes shortOne = whole;
	shortOne.pop_back();
	sim::putU32(shortOne, 2, 77);
	// The short command goes first, so the test also shows that dropping it leaves the session
	// able to pass on the whole one behind it.
	ASSERT_TRUE(gm->send(shortOne));
	ASSERT_TRUE(gm->send(whole));
	// Looks at both simulators, since either may be the one chosen.
	auto arrived = [&] {
		std::vector<Bytes> got;
		for (auto& sm : sims)
			for (const sim::Received& r : sm->recorder().matching(128, 43))
				got.push_back(r.bytes);
		return got;
	};
	ASSERT_TRUE(waitUntil([&] { return !arrived().empty(); }, kWait));
	forwardAll(*gm, 500, 1, 1);  // sent after both: everything before is handled
	const std::vector<Bytes> got = arrived();
	ASSERT_EQ(1u, got.size());
	EXPECT_EQ(whole, got[0]);
}
