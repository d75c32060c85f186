// The relay server run in this process (so that its clock can be moved)
// between an information-server simulator flooding chat and two GM clients:
// the one that stops reading is terminated by the send-queue guard once its
// queue has grown past 1 MiB, the other keeps receiving.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Bytes.h"
#include "CheckThread.h"
#include "GMConfile.h"
#include "GMContainer.h"
#include "GMService.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "IPContainer.h"
#include "InfoClientManager.h"
#include "InfoServerSim.h"
#include "Ostrel.h"
#include "WireCommands.h"
#include "zLogger.h"
#include "zTime.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;
namespace wire = sim::wire;

namespace {

using sim::kWait;

std::size_t countOrdernums(GmClient& c, std::uint32_t from, std::uint32_t to)
{
	std::size_t n = 0;
	for (const sim::Received& r : c.recorder().matching(128, 1))
		if (r.ordernum() >= from && r.ordernum() < to)
			++n;
	return n;
}

TEST(InfoGuard, AClientThatStopsReadingIsTerminatedTheOthersKeepReceiving)
{
	REQUIRE_TEST_DB();
	if (!Ostrel::logger)
		Ostrel::logger = new zLogger("guardtest");
	sim::InfoServerSim::Options so;
	so.autoAnswer = false;
	sim::InfoServerSim info(so);
	ASSERT_TRUE(info.start());
	ServerDatabases db("iguard");
	HalvernProcess folder;  // its configuration and ports; not started
	const std::string list = folder.dir() + "/infoservers.xml";
	std::ofstream(list) << "<?xml version=\"1.0\"?>\n<InfoServerList>\n<server ip=\"127.0.0.1\" port=\""
		<< info.port() << "\"/>\n</InfoServerList>\n";
	folder.writeConfig(folder.standardConfig(db, "<checkGMOnline>0</checkGMOnline>\n"));

	putHalvernDefaults();
	IPContainer::newInstance();
	{
		GMConfile conf((folder.dir() + "/configGM.xml").c_str());
		ASSERT_TRUE(conf.parse("Halvern"));
	}
	Ostrel::global.set("InfoServerListFile", list);
	Ostrel::global.set("send_size", "");
	Ostrel::logger->setLevel("warn");
	GMService::newInstance();
	std::thread service([] { SingletonBase<GMService>::getInstance().main(); });
	struct Stop
	{
		std::thread& t;
		~Stop()
		{
			SingletonBase<GMService>::getInstance().Terminate();
			t.join();
			GMService::delInstance();
			IPContainer::delInstance();
			zClock::reset();
		}
	} stop{service};
	ASSERT_TRUE(waitUntil([] { return GMService::pCheckThread && GMService::pCheckThread->isAlive(); }, kWait));

	// The link connects at the first time action after 5 s.
	zClock::forward(6000);
	ASSERT_TRUE(info.waitForCount(128, 16, 1, kWait));
	ASSERT_TRUE(info.waitForCount(0, 0, 1, kWait));  // established: its keep-alive came back

	GmClient::Options o;
	o.port = folder.kestroPort;
	GmClient reader(o);
	o.receiveBufferBytes = 4096;
	GmClient stalled(o);
	for (GmClient* c : {&reader, &stalled})
	{
		ASSERT_TRUE(c->connect());
		const GmClient::LoginResult r = c->login("kestro_gm", "kestro_pass", 5);
		ASSERT_TRUE(r.answered && r.ret == 1);
		ASSERT_TRUE(c->send(wire::requestChat()));
		ASSERT_TRUE(c->send(wire::execCommand(wire::zoneId(5, 1), "kestro_gm", "subscribed")));
	}
	ASSERT_TRUE(info.waitForCount(128, 15, 2, kWait));
	ASSERT_EQ(2u, GMContainer::getInstance().size());

	// About 10 MB of chat: more than the kernel's buffers of the stalled link
	// hold, so that its queue in the server passes 1 MiB.
	stalled.pauseReading(true);
	const std::uint32_t flood = 600;
	wire::ChatLine line;
	line.zone = wire::zoneId(5, 1);
	line.userName = "flooder";
	line.content = "flood";
	line.data = Bytes(16000, 0x41);
	// Paced so that the reading client keeps up: its queue stays under the
	// limit, which a queue that grows past it meets at once.
	for (std::uint32_t i = 0; i < flood; ++i)
	{
		Bytes b = wire::chat(line);
		sim::putU32(b, 2, 1000 + i);
		ASSERT_EQ(1u, info.send(b));
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	ASSERT_TRUE(waitUntil([&] { return countOrdernums(reader, 1000, 1000 + flood) == flood; }, Millis(20000)));

	// Terminated as soon as its queue passed the limit, without waiting for
	// the guard's pass once a minute.
	ASSERT_TRUE(waitUntil([] { return GMContainer::getInstance().size() == 1; }, kWait));
	stalled.pauseReading(false);
	EXPECT_TRUE(stalled.waitClosed(Millis(10000)));
	EXPECT_LT(countOrdernums(stalled, 1000, 1000 + flood), flood);

	// The other session goes on receiving.
	for (std::uint32_t i = 0; i < 5; ++i)
	{
		Bytes b = wire::chat(line);
		sim::putU32(b, 2, 5000 + i);
		ASSERT_EQ(1u, info.send(b));
	}
	EXPECT_TRUE(waitUntil([&] { return countOrdernums(reader, 5000, 5005) == 5; }, kWait));
	EXPECT_TRUE(reader.connected());
}

}  // namespace
