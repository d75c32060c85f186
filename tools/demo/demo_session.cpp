// demo_session: the scripted GM session of the README run command. Against a
// running relay server, two information-server simulators (driven through
// their control ports) and the server's HTTP account port it logs in,
// subscribes to a zone, receives injected chat and a report, publishes a
// notice that the server's notice thread fires, punishes a player, queries
// the punishment log and changes a password, printing each step and its
// result. Exit status 0 when every step succeeded, 1 otherwise.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "PeerSocket.h"
#include "WireCommands.h"

using sim::Bytes;
using sim::GmClient;
using sim::Millis;
namespace wire = sim::wire;

namespace {

// Settings of one run, as parse() fills them. The defaults fit a relay server on this machine,
// while controls starts empty and must be given, since main refuses to run without a control port.
struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 9904;
  std::uint16_t httpPort = 9905;
  // Order matters: the first port gets the chat injection, the second (or again the first, if
  // alone) the report. Counts of received commands are summed over the whole list.
  std::vector<std::uint16_t> controls;
  std::string user = "demo_admin";
  std::string password = "demo_admin1";
  std::uint16_t game = 5;
  std::uint16_t zone = 1;
  // The notice thread passes once a minute and holds back a rule stored
  // less than a minute before the pass.
  int noticeWait = 130;
};

// Shared by say() and main: step numbers the printed lines, failed decides the exit status.
int step = 0;
int failed = 0;

// Reports one finished step and counts it if it failed, without stopping the run. The flush lets a
// reader on a pipe see each step as it happens, which matters before the long wait for the notice.
void say(const std::string& what, bool ok, const std::string& result) {
  std::printf("demo: [%2d] %-46s %s %s\n", ++step, what.c_str(), ok ? "ok:" : "FAILED:", result.c_str());
  std::fflush(stdout);
  if (!ok) ++failed;
}

// Unix seconds cut to 32 bits, the width of the time fields in the packets built below.
std::uint32_t now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// One exchange with a simulator's control port: the answer up to the line ".".
std::string control(std::uint16_t port, const std::string& line) {
  std::string err;
  // Each exchange opens its own connection. Errors come back as ordinary text, so a caller that
  // searches the answer simply finds no match in them.
  sim::Fd fd = sim::connectTcp("127.0.0.1", port, "", Millis(3000), &err);
  if (!fd.valid()) return "control port " + std::to_string(port) + ": " + err;
  const std::string out = line + "\n";
  // A short count is treated as a failure, since half a line is no command. MSG_NOSIGNAL turns a
  // write to a closed connection into an error instead of a SIGPIPE that would end the demo.
  if (::send(fd.get(), out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
    return "control port: send failed";
  std::string in;
  // Five seconds for the whole answer, however many pieces it arrives in. When they run out,
  // whatever has come so far is returned.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    // The terminator is cut off together with the newline before it: "a\n.\n" gives "a", and ".\n"
    // alone gives an empty string.
    if (in.size() >= 2 && (in == ".\n" || in.compare(in.size() - 3, 3, "\n.\n") == 0))
      return in.substr(0, in.size() >= 3 ? in.size() - 3 : 0);
    pollfd p{fd.get(), POLLIN, 0};
    // Waiting in slices of 200 ms brings the loop back to its deadline check even if the simulator
    // stays silent.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  return in;
}

// How many commands the simulators received whose description starts so.
std::size_t receivedCount(const Options& o, const std::string& prefix) {
  // Matches are counted anywhere in the answers, not per line, so the prefix has to be specific.
  // The trailing space in "128/4 " keeps 128/40 to 128/49 out of the count.
  std::size_t n = 0;
  for (std::uint16_t c : o.controls) {
    const std::string all = control(c, "received 100000");
    for (std::size_t at = all.find(prefix); at != std::string::npos; at = all.find(prefix, at + 1)) ++n;
  }
  return n;
}

// One HTTP request on the account port; the answer as text.
std::string http(const Options& o, const std::string& target) {
  std::string err;
  sim::Fd fd = sim::connectTcp(o.host, o.httpPort, "", Millis(3000), &err);
  if (!fd.valid()) return "connect: " + err;
  // The target goes into the request line as it stands, so the caller must pass text that needs no
  // URL escaping.
  const std::string req = "GET /" + target + " HTTP/1.0\r\n\r\n";
  if (::send(fd.get(), req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return "send failed";
  std::string in;
  char buf[4096];
  pollfd p{fd.get(), POLLIN, 0};
  // Reads until the server closes the connection, which is what marks the end of the answer here.
  // The 5 s limit applies to each wait, not to the whole exchange. Nothing is stripped or added,
  // because main tests the very first bytes of the result.
  while (::poll(&p, 1, 5000) > 0) {
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  return in;
}

// Repeats `inject` every second until the client received (cmd, para).
std::optional<sim::Received> injectUntil(GmClient& c, int cmd, int para, const std::function<void()>& inject) {
  // A send to the relay returns once the kernel has the bytes, so the first injection can overtake
  // the subscription it depends on. Injecting again each round covers that, at the price of up to
  // eight copies. The waits add up to 8 s at most, plus the time the injections take.
  for (int i = 0; i < 8; ++i) {
    inject();
    if (auto r = c.waitFor(cmd, para, Millis(1000))) return r;
  }
  return std::nullopt;
}

// Builds the 128/5 packet that stores a notice rule. The fields follow each other without gaps:
// the text fills 14 to 269, the GM name 278 to 309, and the last time ends at 326, the full
// length. main searches for "128/5 len=326", so a change of size has to be made there too.
Bytes notice(std::uint32_t zone, std::uint32_t id, const std::string& text, const std::string& gm) {
  Bytes b = wire::command(128, 5, 326);
  sim::putU32(b, 6, zone);
  sim::putU32(b, 10, 0);      // every country
  sim::putText(b, 14, 256, text);
  sim::putU32(b, 270, 1);     // shown once
  sim::putU32(b, 274, 1);     // every minute
  sim::putText(b, 278, 32, gm);
  sim::putU32(b, 310, id);
  sim::putU32(b, 314, 0);
  // The start lies two minutes back so the rule is already due when it is stored, and the end ten
  // minutes ahead so it is still valid during the wait in main.
  sim::putU32(b, 318, now() - 120);  // due now
  sim::putU32(b, 322, now() + 600);
  return b;
}

// Asks for one player's punishments from the past day. The upper bound lies 60 s ahead, so an
// entry written a moment ago is still inside the range if the clocks differ slightly.
Bytes punishQuery(const std::string& player) {
  Bytes b = wire::command(129, 115, 270);
  sim::putU32(b, 6, now() - 86400);
  sim::putU32(b, 10, now() + 60);
  // The literal is split on purpose: a hex escape takes every hex digit that follows, so "\x1feq"
  // would swallow the e. The filter reads as field, operator and value with the byte 0x1f between
  // them.
  const std::string filter = std::string("username\x1f" "eq\x1f") + player;
  sim::putText(b, 14, 256, filter);
  return b;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the value after the current option and moves the loop's own index past it, so the
    // value is not read as an option next.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "demo_session: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--host") o.host = next();
    else if (a == "--port") o.port = static_cast<std::uint16_t>(std::stoi(next()));
    else if (a == "--http-port") o.httpPort = static_cast<std::uint16_t>(std::stoi(next()));
    else if (a == "--control") o.controls.push_back(static_cast<std::uint16_t>(std::stoi(next())));
    else if (a == "--user") o.user = next();
    else if (a == "--password") o.password = next();
    else if (a == "--game") o.game = static_cast<std::uint16_t>(std::stoi(next()));
    else if (a == "--zone") o.zone = static_cast<std::uint16_t>(std::stoi(next()));
    else if (a == "--notice-wait") o.noticeWait = std::stoi(next());
    else {
      // Reached by --help as well as by an unknown option; only the exit status, 0 or 2, tells
      // them apart.
      std::printf(
          "usage: demo_session --port GM --http-port HTTP --control P1 [--control P2] [--host H]\n"
          "                    [--user U --password P --game G --zone Z] [--notice-wait SEC]\n");
      std::exit(a == "--help" ? 0 : 2);
    }
  }
  return o;
}

}  // namespace

// Runs the steps in a fixed order, since later ones build on earlier ones: the injections need the
// subscriptions, and the log query needs the punishment. A failed connect or login ends the run at
// once because nothing after it could work; the other failures are counted and the script goes on.
int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  // The steps below use controls[0] without a further check.
  if (o.controls.empty()) {
    std::fprintf(stderr, "demo_session: give the control port of at least one simulator\n");
    return 2;
  }
  // The same zone in two forms: the number goes into the packets, the "game:zone" text into the
  // control lines.
  const std::uint32_t zone = wire::zoneId(o.game, o.zone);
  const std::string zoneText = std::to_string(o.game) + ":" + std::to_string(o.zone);

  GmClient::Options co;
  co.host = o.host;
  co.port = o.port;
  GmClient gm(co);
  std::string err;
  if (!gm.connect(&err)) {
    say("connect to the GM port " + std::to_string(o.port), false, err);
    return 1;
  }
  const GmClient::LoginResult login = gm.login(o.user, o.password, o.game);
  say("log in as " + o.user + " (game " + std::to_string(o.game) + ")", login.answered && login.ret == 1,
      login.answered ? "ret " + std::to_string(login.ret) + ", uid " + std::to_string(login.uid) + ", GM " +
                           sim::gbkToUtf8(login.gmName) + ", rights " + login.privlist.substr(0, 60) + "..."
                     : "no answer");
  if (!login.answered || login.ret != 1) return 1;

  // The && chain stops at the first send that fails. Success means only that the requests were
  // sent; whether they took effect shows when the injected chat and report arrive.
  const bool subscribed = gm.send(wire::requestChat()) && gm.send(wire::watchZone(zone, o.user)) &&
                          gm.send(wire::monitorReport(true, o.user)) && gm.send(wire::watchReportZone(zone, o.user));
  say("subscribe to the chat and reports of zone " + zoneText, subscribed, "128/16, 128/19, 129/154, 129/155 sent");

  // Taken before the notice is published, because the simulators may already hold such commands
  // from an earlier run. The last step looks for a count above this one.
  const std::size_t noticesBefore = receivedCount(o, "128/5 len=326");
  // The id falls between 900000 and 999999 and changes every second, so runs close together get
  // different rules: at time 1700000123 it is 900123.
  const bool noticeSent =
      gm.send(notice(zone, 900000 + now() % 100000, sim::utf8ToGbk("服务器今晚维护"), login.gmName));
  say("publish a notice due now (stored as a rule)", noticeSent, "128/5 sent");

  auto chat = injectUntil(gm, 128, 1, [&] { control(o.controls[0], "chat " + zoneText + " 1 hello from the game"); });
  say("chat injected by information server 1", chat.has_value(),
      chat ? "received 128/1: " + sim::gbkToUtf8(sim::getText(chat->bytes, 10, 32)) + ": " +
                 sim::gbkToUtf8(sim::getText(chat->bytes, 90, 256))
           : "nothing arrived");

  // With two simulators the report comes from the other one, which shows that the relay passes on
  // traffic from both.
  const std::uint16_t reporter = o.controls.size() > 1 ? o.controls[1] : o.controls[0];
  auto report = injectUntil(gm, 128, 32, [&] { control(reporter, "report " + zoneText + " informer demo_player spam"); });
  say("report injected by information server " + std::string(o.controls.size() > 1 ? "2" : "1"), report.has_value(),
      report ? "received 128/32: " + sim::gbkToUtf8(sim::getText(report->bytes, 78, 32)) + " reports " +
                   sim::gbkToUtf8(sim::getText(report->bytes, 114, 32)) + ": " +
                   sim::gbkToUtf8(sim::getText(report->bytes, 150, 256))
             : "nothing arrived");

  // The baseline again precedes the send, so punishments from earlier runs do not count as this
  // one.
  const std::size_t punishBefore = receivedCount(o, "128/4 ");
  const bool punished = gm.send(wire::punish(zone, "demo_player", login.gmName, now()));
  bool forwarded = false;
  // Looks up to 50 times with 100 ms between, about 5 s plus the control exchanges, and not at all
  // if the send failed.
  for (int i = 0; i < 50 && punished && !forwarded; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    forwarded = receivedCount(o, "128/4 ") > punishBefore;
  }
  say("punish demo_player (mute, 600 s)", punished && forwarded,
      forwarded ? "128/4 forwarded to an information server and recorded" : "not forwarded");

  bool found = false;
  // Overwritten by each answer, so a failed step tells silence ("no answer") from an empty log ("0
  // row(s)").
  std::string rows = "no answer";
  for (int i = 0; i < 5 && !found; ++i) {
    gm.send(punishQuery("demo_player"));
    if (auto r = gm.waitFor(129, 116, Millis(3000))) {
      const std::uint32_t n = sim::getU32(r->bytes, 6);
      rows = std::to_string(n) + " row(s)";
      // The first row starts at offset 10 and takes 526 bytes, so the fields below are read only
      // if it is there in full, whatever the row count claims.
      if (n > 0 && r->bytes.size() >= 10 + 526) {
        rows += ", first: " + sim::getText(r->bytes, 10, 32) + " by " + sim::gbkToUtf8(sim::getText(r->bytes, 106, 32)) +
                ", operation " + std::to_string(sim::getU16(r->bytes, 266)) + ", reason " +
                sim::gbkToUtf8(sim::getText(r->bytes, 138, 128));
        found = true;
      }
    }
  }
  say("query the punishment log (129/115)", found, rows);

  // The account must have the password demo_pass1 when the run starts. It is left at demo_pass2,
  // so another run needs the old password restored first.
  const std::string changed = http(o, "chgpass?account=demo_gm&password=demo_pass1&newpassword=demo_pass2");
  // rfind with position 0 is a test for a leading "0|". The error texts of http() begin with
  // letters and so fail it.
  say("change demo_gm's password over HTTP", changed.rfind("0|", 0) == 0, "chgpass answered \"" + changed + "\"");
  // Repeats the request with the password just replaced; a refusal starting with "5|" is the
  // success here.
  const std::string again = http(o, "chgpass?account=demo_gm&password=demo_pass1&newpassword=demo_pass3");
  say("the old password no longer counts", again.rfind("5|", 0) == 0, "chgpass with it answered \"" + again + "\"");
  const std::string info = http(o, "info?account=demo_gm");
  say("account info over HTTP", info.rfind("0|", 0) == 0, "info answered \"" + info + "\"");

  std::printf("demo:     waiting up to %d s for the notice thread (it passes once a minute and fires\n"
              "demo:     rules stored at least a minute before the pass)\n", o.noticeWait);
  std::fflush(stdout);
  bool fired = false;
  // A rule stored right after one pass is still too young at the next, up to 60 s later, and fires
  // at the one after, within about 120 s. The default of 130 leaves 10 s to spare.
  const auto noticeEnd = std::chrono::steady_clock::now() + std::chrono::seconds(o.noticeWait);
  while (!fired && std::chrono::steady_clock::now() < noticeEnd) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Asks the simulators rather than the GM connection, since the broadcast is expected at the
    // information servers.
    fired = receivedCount(o, "128/5 len=326") > noticesBefore;
  }
  say("the notice fires", fired, fired ? "an information server received the broadcast 128/5" : "not fired in time");


  // Joins the receive thread before the summary is printed.
  gm.close();
  std::printf("demo: %s (%d step(s) failed)\n", failed ? "FAILED" : "every step succeeded", failed);
  return failed ? 1 : 0;
}
