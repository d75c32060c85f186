// The Halvern executable between an information-server simulator and
// scripted GM clients: what a logged-in GM sends reaches the game byte for
// byte, or is refused (empty names, truncated or unknown commands) while the
// session goes on; zones given up stop their chat and reports; a GM port in
// use stops the start.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Bytes.h"
#include "CmdLength.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "InfoServerSim.h"
#include "KestroCommand.h"
#include "RelaySuite.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;
namespace wire = sim::wire;

namespace {

using sim::kWait;
const std::uint32_t ZONE_A = wire::zoneId(5, 1);
// A test numbers its commands MARK plus a small offset, so the simulator's and the sessions'
// records can be searched by ordernum alone. FENCE lies far above the case indexes added to MARK,
// so no case can be mistaken for it.
const std::uint32_t MARK = 0x6B000000;  // ordernums of the commands under test
const std::uint32_t FENCE = MARK + 0xFFFF;

// Copies the object's memory as it stands. A size below sizeof(T) cuts the command short, a larger
// one pads it with zeros; std::min keeps the copy from reading past the object.
template <class T>
Bytes bytesOf(const T& c, std::size_t size = sizeof(T))
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(&c);
	Bytes b(p, p + std::min(size, sizeof(T)));
	b.resize(size, 0);
	return b;
}

// N comes from the array itself, so a caller cannot pass a wrong field length. Text longer than N
// - 1 characters is cut, shorter text is followed by zeros, and the last byte keeps what the
// command's constructor left there.
template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
	std::strncpy(field, text.c_str(), N - 1);
}

// With claimed below zero, data_size matches the bytes that follow. Any other value is written as
// given: data "12345" with claimed 6 makes a command that announces six bytes and carries five.
Bytes chat(const std::string& user, const std::string& data = "", int claimed = -1)
{
	Cmd::Kestro::t_Chat_Kestro c;
	c.zone.id = ZONE_A;
	setText(c.userName, user);
	setText(c.gmName, "kestro_gm");
	c.dwType = 1;
	setText(c.content, "hello from the GM");
	c.data_size = claimed < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(claimed);
	// The data follows directly after the fixed struct, so the length is sizeof(c) plus the data,
	// whatever data_size says.
	Bytes b(sizeof(c) + data.size());
	std::memcpy(b.data(), &c, sizeof(c));
	if (!data.empty())
		std::memcpy(b.data() + sizeof(c), data.data(), data.size());
	return b;
}

Bytes reply(const std::string& user)
{
	Cmd::Kestro::t_Msg_Reply_Kestro c;
	c.zone.id = ZONE_A;
	setText(c.userName, user);
	setText(c.content, "question");
	setText(c.gmName, "kestro_gm");
	setText(c.reply, "the answer");
	c.userID = 77;
	return bytesOf(c);
}

Bytes requestId(const std::string& role)
{
	Cmd::Kestro::t_requestId_Kestro c;
	c.zone.id = ZONE_A;
	setText(c.roleName, role);
	setText(c.gmName, "kestro_gm");
	return bytesOf(c);
}

Bytes userFigure(const std::string& user)
{
	Cmd::Kestro::t_UserFigure_Kestro c;
	c.zone.id = ZONE_A;
	setText(c.userName, user);
	setText(c.gmName, "kestro_gm");
	return bytesOf(c);
}

// n must not exceed the command's length, as the unsigned subtraction would wrap to a huge size.
// The command is taken by value, so the caller's copy stays whole.
Bytes shortBy(Bytes b, std::size_t n)
{
	b.resize(b.size() - n);
	return b;
}

// The ordernum is the four bytes at offset 2, hence the minimum of 6; a shorter command is
// returned unchanged.
Bytes withOrdernum(Bytes b, std::uint32_t n)
{
	if (b.size() >= 6)
		sim::putU32(b, 2, n);
	return b;
}

// The relay and the simulator are started once and shared by the tests, so records outlive a test.
// Each test therefore uses ordernums of its own or clears the recorder first.
class GmSession : public RelaySuite<GmSession>
{
	protected:
		static void SetUpTestSuite()
		{
			RelayOptions o("gmsess");
			o.simOptions.autoAnswer = false;
			o.extraConfig = "<checkGMOnline>0</checkGMOnline>\n";
			startRelay(o);
			if (!stack)
				return;
			// The first time action connects the link; established once the
			// simulator's first keep-alive came back.
			ASSERT_TRUE(infoSim->waitForCount(128, 16, 1, Millis(10000))) << proc->output();
			ASSERT_TRUE(infoSim->waitForCount(0, 0, 1, kWait));
		}

		static std::unique_ptr<GmClient> gm()
		{
			auto c = proc->loggedInGm("kestro_gm", "kestro_pass");
			return c;
		}

		// A command the relay forwards: once it reached the simulator, every
		// command the session sent before it has been handled.
		static void roundTrip(GmClient& c, std::uint32_t ordernum)
		{
			// The ordernum must be new to the simulator's recorder: the wait looks through
			// everything recorded, and an older match would end it at once. It vouches only for
			// session c, since order holds within one connection.
			ASSERT_TRUE(c.send(withOrdernum(wire::execCommand(ZONE_A, "kestro_gm", "fence"), ordernum)));
			ASSERT_TRUE(infoSim->recorder().waitUntil(
					[&](const std::vector<sim::Received>& got) {
						for (const sim::Received& r : got)
							if (r.ordernum() == ordernum)
								return true;
						return false;
					},
					kWait))
				<< proc->output();
		}

		// What reached the session with these ordernums.
		static std::set<std::uint32_t> ordernums(GmClient& c)
		{
			// A set tells whether an ordernum arrived, not how often; a line delivered twice still
			// counts as 1.
			std::set<std::uint32_t> s;
			for (const sim::Received& r : c.recorder().all())
				s.insert(r.ordernum());
			return s;
		}
};

struct Case
{
	std::string what;
	Bytes cmd;
	// True demands exactly one identical copy at the simulator, false demands none.
	bool forwarded;
};

TEST_F(GmSession, CommandsReachTheGameByteForByteOrAreRefusedWhileTheSessionGoesOn)
{
	const Bytes exec = wire::execCommand(ZONE_A, "kestro_gm", "cmd");
	const std::vector<Case> cases = {
		{"chat to a player", chat("player1"), true},
		{"chat to a player with 5 data bytes", chat("player1", "12345"), true},
		{"reply to a player", reply("player1"), true},
		{"account of a role", requestId("role1"), true},
		{"account of an empty role name", requestId(""), false},
		{"figure of a player", userFigure("player1"), true},
		{"figure of an empty player name", userFigure(""), false},
		{"chat one byte short", shortBy(chat("player1"), 1), false},
		{"chat with fewer data bytes than it claims", chat("player1", "12345", 6), false},
		{"reply one byte short", shortBy(reply("player1"), 1), false},
		{"command one byte short", shortBy(exec, 1), false},
		{"command of its header only", wire::command(128, 15), false},
		{"unknown command of a known family", wire::command(128, 250, 64), false},
		{"unknown family", wire::command(250, 1, 64), false},
	};
	auto c = gm();
	infoSim->recorder().clear();
	// The index becomes the ordernum, so case 3 travels as MARK + 3 and is looked up under that
	// number below. Valid and refused commands share one session, so a refusal that ended it would
	// also stop the fence.
	for (std::size_t i = 0; i < cases.size(); ++i)
		ASSERT_TRUE(c->send(withOrdernum(cases[i].cmd, MARK + static_cast<std::uint32_t>(i)))) << cases[i].what;
	// Without this wait, a refused command could seem absent merely because the relay had not
	// handled it yet.
	roundTrip(*c, FENCE);

	for (std::size_t i = 0; i < cases.size(); ++i)
	{
		const std::uint32_t n = MARK + static_cast<std::uint32_t>(i);
		std::vector<Bytes> got;
		// Matching by ordernum alone also finds a command that was passed on in altered form.
		for (const sim::Received& r : infoSim->recorder().all())
			if (r.ordernum() == n)
				got.push_back(r.bytes);
		if (!cases[i].forwarded)
		{
			EXPECT_TRUE(got.empty()) << cases[i].what << " reached the game";
			continue;
		}
		// Has to stop the test on failure, because got[0] is read next.
		ASSERT_EQ(1u, got.size()) << cases[i].what;
		EXPECT_EQ(withOrdernum(cases[i].cmd, n), got[0]) << cases[i].what;
	}
	EXPECT_TRUE(c->connected());
	EXPECT_TRUE(proc->running()) << proc->output();
}

TEST_F(GmSession, AZoneGivenUpStopsItsChatAndReportsForThatSessionOnly)
{
	auto leaving = gm();
	auto staying = gm();
	// Both sessions subscribe alike, so the staying one serves as the control for what the leaving
	// one no longer gets.
	for (GmClient* c : {leaving.get(), staying.get()})
	{
		ASSERT_TRUE(c->send(wire::requestChat()));
		ASSERT_TRUE(c->send(wire::watchZone(ZONE_A, "kestro_gm")));
		ASSERT_TRUE(c->send(wire::monitorReport(true, "kestro_gm")));
		ASSERT_TRUE(c->send(wire::watchReportZone(ZONE_A, "kestro_gm")));
	}
	// Each session needs its own round trip: the simulator must not send before both sets of
	// subscriptions are in place.
	roundTrip(*leaving, MARK + 0x100);
	roundTrip(*staying, MARK + 0x101);

	wire::ChatLine line;
	line.zone = ZONE_A;
	line.userName = "player";
	line.content = "hello";
	line.channel = 1;
	wire::ReportLine rep;
	rep.zone = ZONE_A;
	rep.informer = "informer";
	rep.content = "reported";
	// Reaches every logged-in session: the last of each batch.
	const Bytes fence = wire::command(128, 7, Cmd::lengthFromInfo(128, 7).fixedLen);
	// Uses three ordernums: inject(MARK + 0x200) sends the chat as 0x200, the report as 0x201 and
	// the fence as 0x202. Once both sessions hold the fence, a missing chat or report was
	// withheld, not late.
	const auto inject = [&](std::uint32_t first) {
		ASSERT_EQ(1u, infoSim->send(withOrdernum(wire::chat(line), first)));
		ASSERT_EQ(1u, infoSim->send(withOrdernum(wire::reportChat(rep), first + 1)));
		ASSERT_EQ(1u, infoSim->send(withOrdernum(fence, first + 2)));
		for (GmClient* c : {leaving.get(), staying.get()})
			ASSERT_TRUE(c->recorder().waitUntil(
					[&](const std::vector<sim::Received>& got) {
						for (const sim::Received& r : got)
							if (r.ordernum() == first + 2)
								return true;
						return false;
					},
					kWait));
	};
	inject(MARK + 0x200);
	ASSERT_TRUE(leaving->send(wire::unwatchZone(ZONE_A, "kestro_gm")));
	ASSERT_TRUE(leaving->send(wire::unwatchReportZone(ZONE_A, "kestro_gm")));
	// Makes sure both give-ups were handled before the second batch; otherwise its lines could
	// still rightly reach this session.
	roundTrip(*leaving, MARK + 0x102);
	inject(MARK + 0x300);

	const std::set<std::uint32_t> left = ordernums(*leaving), stayed = ordernums(*staying);
	for (std::uint32_t n : {MARK + 0x200, MARK + 0x201, MARK + 0x300, MARK + 0x301})
		EXPECT_EQ(1u, stayed.count(n)) << std::hex << n;
	EXPECT_EQ(1u, left.count(MARK + 0x200)) << "chat before giving the zone up";
	EXPECT_EQ(1u, left.count(MARK + 0x201)) << "report before giving the zone up";
	EXPECT_EQ(0u, left.count(MARK + 0x300)) << "chat after giving the zone up";
	EXPECT_EQ(0u, left.count(MARK + 0x301)) << "report after giving the zone up";
}

// Stands outside the shared suite because the port must be taken before its relay starts.
TEST(GmPort, InUseStopsTheStartWithAClearLine)
{
	REQUIRE_TEST_DB();
	ServerDatabases db("gmport");
	HalvernProcess proc;
	// Taken the way the server binds it: every address.
	const int held = ::socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(held, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_ANY);
	a.sin_port = htons(proc.kestroPort);
	ASSERT_EQ(0, ::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
	ASSERT_EQ(0, ::listen(held, 4));
	proc.writeConfig(proc.standardConfig(db));
	ASSERT_TRUE(proc.start());
	// The port stays held until the process has exited; released earlier, the bind could succeed.
	const int status = proc.waitExit();
	::close(held);
	EXPECT_EQ(1, status) << proc.output();
	// The output is searched as GBK bytes, so the expected UTF-8 text is converted first.
	EXPECT_TRUE(proc.outputHas(sim::utf8ToGbk("绑定端口失败: " + std::to_string(proc.kestroPort)))) << proc.output();
	EXPECT_FALSE(proc.outputHas(sim::utf8ToGbk("Halvern 启动完成"))) << proc.output();
}

}  // namespace
