// The Halvern executable under faults of its surroundings, on loopback with
// information-server simulators and scripted GM clients: its MariaDB stopped
// and started again while GMs are logged in, an information server killed
// and started again, and reloads (hang-up signals) while chat flows.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mysql.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "PrivateMariadb.h"
#include "RelaySuite.h"
#include "InfoServerSim.h"
#include "ScratchDir.h"
#include "TestPorts.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;
namespace wire = sim::wire;

namespace {

using sim::kWait;
const std::uint32_t ZONE = wire::zoneId(5, 1);

std::unique_ptr<GmClient> connectGm(unsigned short port, GmClient::Options o = GmClient::Options())
{
	o.port = port;
	auto c = std::make_unique<GmClient>(o);
	EXPECT_TRUE(c->connect());
	return c;
}

bool loginOk(GmClient& c)
{
	const GmClient::LoginResult r = c.login("kestro_gm", "kestro_pass", 5);
	return r.answered && r.ret == 1;
}

// A logged-in session that watches ZONE's chat.
std::unique_ptr<GmClient> watcher(unsigned short port, GmClient::Options o = GmClient::Options())
{
	auto c = connectGm(port, o);
	EXPECT_TRUE(loginOk(*c));
	EXPECT_TRUE(c->send(wire::requestChat()));
	EXPECT_TRUE(c->send(wire::watchZone(ZONE, "kestro_gm")));
	return c;
}

Bytes chatLine(std::uint32_t seq, std::size_t tail = 0)
{
	wire::ChatLine l;
	l.zone = ZONE;
	l.userName = "player";
	l.content = "line " + std::to_string(seq);
	l.channel = 1;
	l.data = Bytes(tail, static_cast<unsigned char>(seq));
	Bytes b = wire::chat(l);
	sim::putU32(b, 2, seq);
	return b;
}

// Sends probe lines until every session has one: their subscriptions are in place.
bool probeUntilWatched(sim::InfoServerSim& s, const std::vector<GmClient*>& sessions)
{
	return waitUntil(
			[&] {
				s.send(chatLine(0xFFFF0000u));
				for (GmClient* c : sessions)
					if (c->recorder().count(128, 1) == 0)
						return false;
				return true;
			},
			kWait);
}

// Chat lines of sequence numbers below `lines` received: in all, and distinct.
std::pair<std::size_t, std::size_t> linesBelow(GmClient& c, std::uint32_t lines)
{
	std::vector<bool> seen(lines, false);
	std::size_t all = 0, distinct = 0;
	for (const sim::Received& r : c.recorder().matching(128, 1))
	{
		if (r.ordernum() >= lines)
			continue;
		++all;
		if (!seen[r.ordernum()])
		{
			seen[r.ordernum()] = true;
			++distinct;
		}
	}
	return {all, distinct};
}

bool waitForLines(GmClient& c, std::uint32_t lines, Millis timeout)
{
	return waitUntil([&] { return linesBelow(c, lines).second >= lines; }, timeout);
}

// Whether the relay's end of the link between the two loopback ports is
// still established (state 01 in /proc/net/tcp).
bool relayEndOpen(unsigned short local, unsigned short remote)
{
	std::ifstream f("/proc/net/tcp");
	std::string line;
	char want[32];
	std::snprintf(want, sizeof(want), ":%04X %08X:%04X 01", local, 0x0100007Fu, remote);
	while (std::getline(f, line))
		if (line.find(want) != std::string::npos)
			return true;
	return false;
}

Bytes execCommand(std::uint32_t ordernum)
{
	Bytes b = wire::execCommand(ZONE, "kestro_gm", "cmd " + std::to_string(ordernum));
	sim::putU32(b, 2, ordernum);
	return b;
}

// 129/117 over the last day, no filter.
Bytes noticeQuery()
{
	Bytes b = wire::command(129, 117, 270);
	const std::uint32_t now = static_cast<std::uint32_t>(::time(nullptr));
	sim::putU32(b, 6, now - 86400);
	sim::putU32(b, 10, now + 60);
	return b;
}

// 129/105: the session's own rights again.
Bytes reloadRights(std::uint32_t uid)
{
	Bytes b = wire::command(129, 105, 42);
	sim::putU32(b, 6, uid);
	sim::putText(b, 10, 32, "kestro_gm");
	return b;
}

}  // namespace

TEST(HalvernFaults, DatabaseStoppedAndStartedWhileGmsAreLoggedIn)
{
	PrivateMariadb db;
	ASSERT_TRUE(db.install()) << db.logs();
	ASSERT_TRUE(db.start()) << db.logs();
	ASSERT_TRUE(db.load("fault_")) << db.logs();
	HalvernProcess proc;
	proc.writeConfig(db.relayConfig(proc, "fault_", "<checkGMOnline>0</checkGMOnline>\n"));
	ASSERT_TRUE(proc.start());
	ASSERT_TRUE(proc.waitReady()) << proc.output();

	std::vector<std::unique_ptr<GmClient>> gms;
	std::uint32_t uid = 0;
	for (int i = 0; i < 3; ++i)
	{
		gms.push_back(connectGm(proc.kestroPort));
		const GmClient::LoginResult r = gms.back()->login("kestro_gm", "kestro_pass", 5);
		ASSERT_TRUE(r.answered && r.ret == 1);
		uid = r.uid;
	}
	// A notice query answers once the database is there.
	ASSERT_TRUE(gms[1]->send(noticeQuery()));
	ASSERT_TRUE(gms[1]->waitFor(129, 118, kWait));

	db.stop();
	// Logins while the database is away are refused, or not answered; never
	// accepted. The sessions already logged in stay; their commands that need
	// the database (a reload of their rights, a notice query) are taken
	// without a crash.
	for (int i = 0; i < 2; ++i)
	{
		auto c = connectGm(proc.kestroPort);
		const GmClient::LoginResult r = c->login("kestro_gm", "kestro_pass", 5, Millis(3000));
		EXPECT_FALSE(r.answered && r.ret == 1) << "a login without its database succeeded";
	}
	for (auto& g : gms)
	{
		EXPECT_TRUE(g->send(reloadRights(uid)));
		EXPECT_TRUE(g->send(noticeQuery()));
		EXPECT_TRUE(g->send(wire::zoneList(5)));
	}
	// The zone list needs no database: once it is answered, the commands
	// before it were handled.
	for (auto& g : gms)
		EXPECT_TRUE(g->waitFor(129, 104, kWait)) << proc.output();
	ASSERT_TRUE(proc.running()) << proc.output();

	ASSERT_TRUE(db.start()) << db.logs();
	// Logins work again once the database is back: the pool renews its handles.
	EXPECT_TRUE(waitUntil(
			[&] {
				auto c = connectGm(proc.kestroPort);
				return loginOk(*c);
			},
			Millis(20000)))
		<< proc.output();
	for (auto& g : gms)
		EXPECT_TRUE(g->connected());
	// The sessions of before the break query again.
	gms[2]->recorder().clear();
	EXPECT_TRUE(waitUntil(
			[&] {
				gms[2]->send(noticeQuery());
				return gms[2]->waitFor(129, 118, Millis(1000)).has_value();
			},
			Millis(10000)));
	EXPECT_TRUE(loginOk(*gms[0]));
	EXPECT_TRUE(proc.running());
}

TEST(HalvernFaults, InformationServerKilledAndStartedAgain)
{
	REQUIRE_TEST_DB();
	sim::InfoServerSim::Options so;
	so.autoAnswer = false;
	sim::InfoServerSim info(so);
	ASSERT_TRUE(info.start());
	ServerDatabases db("fault_info");
	HalvernProcess proc;
	std::ofstream(proc.dir() + "/infoservers.xml") << infoServerList({info.port()});
	proc.writeConfig(proc.standardConfig(db, "<sendToAllInfo>0</sendToAllInfo>\n<checkGMOnline>0</checkGMOnline>\n"));
	ASSERT_TRUE(proc.start());
	ASSERT_TRUE(proc.waitReady()) << proc.output();
	ASSERT_TRUE(info.waitForCount(128, 16, 1, Millis(10000))) << proc.output();

	auto gm = watcher(proc.kestroPort);
	ASSERT_TRUE(probeUntilWatched(info, {gm.get()}));
	ASSERT_TRUE(gm->send(execCommand(1)));
	ASSERT_TRUE(info.waitForCount(128, 15, 1, kWait));

	// Killed: every link closed, connections refused.
	info.drop();
	ASSERT_TRUE(info.waitForNoConnections(kWait));
	for (std::uint32_t n = 100; n < 110; ++n)
		ASSERT_TRUE(gm->send(execCommand(n)));
	// Answered by the relay itself: the commands before it were handled.
	ASSERT_TRUE(gm->send(wire::zoneList(5)));
	ASSERT_TRUE(gm->waitFor(129, 104, kWait)) << proc.output();
	ASSERT_TRUE(proc.running()) << proc.output();

	// Started again: the relay links anew, asks for chat, and the routes resume.
	info.recorder().clear();
	ASSERT_TRUE(info.restore());
	ASSERT_TRUE(info.waitForCount(128, 16, 1, Millis(25000))) << proc.output();
	gm->recorder().clear();
	ASSERT_TRUE(probeUntilWatched(info, {gm.get()}));
	ASSERT_TRUE(gm->send(execCommand(2)));
	ASSERT_TRUE(info.waitForCount(128, 15, 1, kWait));
	// Nothing handed over while the link was dead comes late over the new one.
	for (const sim::Received& r : info.recorder().matching(128, 15))
		EXPECT_EQ(2u, r.ordernum());
	EXPECT_TRUE(gm->connected());
}

TEST(HalvernFaults, ReloadsWhileChatFlowsLoseNoLine)
{
	REQUIRE_TEST_DB();
	sim::InfoServerSim::Options so;
	so.autoAnswer = false;
	sim::InfoServerSim info(so);
	ASSERT_TRUE(info.start());
	ServerDatabases db("fault_hup");
	HalvernProcess proc;
	std::ofstream(proc.dir() + "/infoservers.xml") << infoServerList({info.port()});
	proc.writeConfig(proc.standardConfig(db, "<sendToAllInfo>0</sendToAllInfo>\n<checkGMOnline>0</checkGMOnline>\n"));
	ASSERT_TRUE(proc.start());
	ASSERT_TRUE(proc.waitReady()) << proc.output();
	ASSERT_TRUE(info.waitForCount(128, 16, 1, Millis(10000))) << proc.output();

	std::vector<std::unique_ptr<GmClient>> gms;
	std::vector<GmClient*> raw;
	for (int i = 0; i < 10; ++i)
	{
		gms.push_back(watcher(proc.kestroPort));
		raw.push_back(gms.back().get());
	}
	ASSERT_TRUE(probeUntilWatched(info, raw));

	const std::uint32_t lines = 3000;
	std::atomic<bool> sent{false};
	std::thread feeder([&] {
		for (std::uint32_t i = 0; i < lines; ++i)
		{
			info.send(chatLine(i));
			if (i % 100 == 99)
				::usleep(10000);
		}
		sent = true;
	});
	int reloads = 0;
	while (!sent)
	{
		ASSERT_TRUE(proc.signal(SIGHUP));
		++reloads;
		::usleep(50000);
	}
	feeder.join();
	EXPECT_GT(reloads, 1);
	for (GmClient* c : raw)
	{
		EXPECT_TRUE(waitForLines(*c, lines, Millis(15000))) << linesBelow(*c, lines).second;
		EXPECT_EQ(lines, linesBelow(*c, lines).first) << "a line came twice";
	}
	ASSERT_TRUE(proc.running()) << proc.output();
	auto late = connectGm(proc.kestroPort);
	EXPECT_TRUE(loginOk(*late));
}

// A GM client that stops reading while chat flows: the others keep receiving
// every line at once, and the send-queue guard (send_size 1 MiB) closes the
// silent one as its queue grows past the limit, without waiting for the
// guard's pass of once a minute (that pass has its own test).
TEST(HalvernFaults, ClientThatStopsReadingIsClosedWhileOthersReceive)
{
	REQUIRE_TEST_DB();
	sim::InfoServerSim::Options so;
	so.autoAnswer = false;
	sim::InfoServerSim info(so);
	ASSERT_TRUE(info.start());
	ServerDatabases db("fault_slow");
	HalvernProcess proc;
	std::ofstream(proc.dir() + "/infoservers.xml") << infoServerList({info.port()});
	proc.writeConfig(proc.standardConfig(db,
				"<sendToAllInfo>0</sendToAllInfo>\n<checkGMOnline>0</checkGMOnline>\n<send_size>1</send_size>\n"));
	ASSERT_TRUE(proc.start());
	ASSERT_TRUE(proc.waitReady()) << proc.output();
	ASSERT_TRUE(info.waitForCount(128, 16, 1, Millis(10000))) << proc.output();

	auto a = watcher(proc.kestroPort);
	auto b = watcher(proc.kestroPort);
	GmClient::Options slowOpt;
	slowOpt.receiveBufferBytes = 4096;
	auto slow = watcher(proc.kestroPort, slowOpt);
	ASSERT_TRUE(probeUntilWatched(info, {a.get(), b.get(), slow.get()}));
	slow->pauseReading(true);

	// About 4 MiB for every session, paced so that the reading clients keep
	// their queues under the limit, which a queue meets as it grows.
	const std::uint32_t lines = 1200;
	for (std::uint32_t i = 0; i < lines; ++i)
	{
		info.send(chatLine(i, 3000));
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_TRUE(waitForLines(*a, lines, Millis(15000))) << linesBelow(*a, lines).second;
	EXPECT_TRUE(waitForLines(*b, lines, Millis(15000))) << linesBelow(*b, lines).second;

	// The relay's end of the silent link is closed: the kernel still holds its
	// unsent bytes, behind a window that the silent client, reading or not,
	// does not reopen soon.
	const std::string slowAddr = slow->localAddress();
	const unsigned short slowPort =
		static_cast<unsigned short>(std::stoi(slowAddr.substr(slowAddr.rfind(':') + 1)));
	EXPECT_TRUE(waitUntil([&] { return !relayEndOpen(proc.kestroPort, slowPort); }, Millis(20000)))
		<< "the silent client's link was not closed";
	EXPECT_LT(linesBelow(*slow, lines).second, lines);
	EXPECT_TRUE(a->connected());
	EXPECT_TRUE(b->connected());
	ASSERT_TRUE(proc.running()) << proc.output();
	// The others go on receiving.
	info.send(chatLine(lines));
	EXPECT_TRUE(waitForLines(*a, lines + 1, kWait));
	EXPECT_TRUE(waitForLines(*b, lines + 1, kWait));
}
