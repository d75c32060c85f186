// gmclient: a GM client for trying the relay server by hand or from scripts.
// Prints every received command; stdin lines send more.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "GmClient.h"

namespace {

// Lines come from two threads, the main loop and the client's receive thread through the listener.
std::mutex g_out;

// Writes text and newline under one lock so lines do not mix, and flushes so a script reading a
// pipe sees each line at once.
void say(const std::string& s) {
  std::lock_guard<std::mutex> lk(g_out);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

const char kUsage[] =
    "usage: gmclient [options] HOST PORT\n"
    "  --bind ADDR        bind this local address first (e.g. 127.0.0.2)\n"
    "  --user NAME        log in as NAME (129/101); the password comes from --password\n"
    "                     or the environment variable GMCLIENT_PASSWORD\n"
    "  --password PASS\n"
    "  --game N           game type of the login (default 1)\n"
    "  --chat             after the login ask for chat (128/16)\n"
    "  --watch ZONE       after the login watch the chat of ZONE (128/19); repeatable\n"
    "  --reports ZONE     after the login monitor the reports of ZONE (129/154, 129/155); repeatable\n"
    "  --servers          after the login ask for server states (128/26)\n"
    "  --for SEC          end after SEC seconds (default: at quit, end of stdin or a signal)\n"
    "  --hex              print the bytes of every received command\n"
    "  --no-echo          do not echo commands whose para is 0\n"
    "Zones are game:zone or a whole id. Every received command is printed as\n"
    "'<- cmd/para len=N ...' with its chief fields (texts shown as UTF-8).\n"
    "Stdin lines:\n"
    "  send <hex>         one command, framed\n"
    "  raw <hex>          bytes as they are\n"
    "  login <user> <password> <game>\n"
    "  chat | watch <zone> | unwatch <zone> | servers | reports <zone>\n"
    "  gmcmd <zone> <text>  a GM command (128/15)\n"
    "  punish <zone> <player>  a ten-minute mute (128/4)\n"
    "  pause | resume     stop or resume reading the socket\n"
    "  quit\n"
    "Exit status: 0 normal end, 1 connect failure, 3 closed by the server, 4 login refused.\n";

// Turns a zone argument into the number used on the wire. The colon decides the form: "5:1" goes
// through zoneId(5, 1), anything else is read as a whole id. The output is written only on
// success.
bool parseZone(const std::string& t, std::uint32_t& z) {
  char* end = nullptr;
  const std::size_t colon = t.find(':');
  // strtoul sets errno on overflow but does not clear it on success, so an old value would look
  // like an error.
  errno = 0;
  if (colon == std::string::npos) {
    // Base 0 accepts hex and octal too: "0x10001" is 65537 and "010" is 8. The empty string needs
    // its own test, as strtoul stops at its end just as it does after a valid number.
    const unsigned long v = std::strtoul(t.c_str(), &end, 0);
    if (errno || !end || *end || t.empty() || v > 0xFFFFFFFFul) return false;
    z = static_cast<std::uint32_t>(v);
    return true;
  }
  const unsigned long g = std::strtoul(t.substr(0, colon).c_str(), &end, 10);
  if (errno || !end || *end || g > 0xFFFF) return false;
  const std::string zs = t.substr(colon + 1);
  const unsigned long zz = std::strtoul(zs.c_str(), &end, 10);
  if (errno || !end || *end || zs.empty() || zz > 0xFFFF) return false;
  z = sim::wire::zoneId(static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(zz));
  return true;
}

// Splits at runs of blanks and tabs, so "watch  5:1" gives "watch" and "5:1". Empty words are not
// stored, and a blank line gives an empty list, which the main loop skips.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> v;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) v.push_back(line.substr(i, j - i));
    i = j;
  }
  return v;
}

}  // namespace

// Reads the options, connects, logs in if a user was given, and then serves signals, the time
// limit and stdin from one loop. Received commands do not pass through that loop; the listener
// prints them from the receive thread.
int main(int argc, char** argv) {
  sim::GmClient::Options opt;
  std::string user, password;
  unsigned long game = 1;
  bool chat = false, servers = false, hex = false;
  // Negative means no time limit. It also decides whether the end of stdin ends the run.
  long seconds = -1;
  std::vector<std::uint32_t> watch, reports;
  std::vector<std::string> pos;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Returns the option's value and moves the loop index past it; a missing value ends the
    // program with status 2.
    auto need = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "gmclient: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    std::uint32_t z = 0;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--bind") {
      opt.bindAddress = need();
    } else if (a == "--user") {
      user = need();
    } else if (a == "--password") {
      password = need();
    } else if (a == "--game") {
      game = std::strtoul(need().c_str(), nullptr, 10);
      // The comma expression prints the message and then yields 2, the status used for bad
      // arguments throughout this function.
      if (game > 0xFFFF) return std::fprintf(stderr, "gmclient: bad game\n"), 2;
    } else if (a == "--chat") {
      chat = true;
    } else if (a == "--watch" || a == "--reports") {
      // Both options share the parsing; the next statement then picks the list the zone goes to.
      if (!parseZone(need(), z)) return std::fprintf(stderr, "gmclient: bad zone\n"), 2;
      (a == "--watch" ? watch : reports).push_back(z);
    } else if (a == "--servers") {
      servers = true;
    } else if (a == "--for") {
      seconds = std::strtol(need().c_str(), nullptr, 10);
    } else if (a == "--hex") {
      hex = true;
    } else if (a == "--no-echo") {
      opt.echoPara0 = false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "gmclient: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() != 2) return std::fprintf(stderr, "%s", kUsage), 2;
  opt.host = pos[0];
  {
    char* end = nullptr;
    const long p = std::strtol(pos[1].c_str(), &end, 10);
    if (!end || *end || p <= 0 || p > 65535) return std::fprintf(stderr, "gmclient: bad port\n"), 2;
    opt.port = static_cast<std::uint16_t>(p);
  }
  // The environment is only asked if the option gave nothing. It keeps the password out of the
  // command line, which other users can often see in process lists.
  if (password.empty()) {
    const char* env = std::getenv("GMCLIENT_PASSWORD");
    if (env) password = env;
  }

  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  // Blocked before connect() starts the receive thread, which inherits the mask. Otherwise a
  // signal could be delivered to that thread and end the process before the loop sees it through
  // the signalfd.
  if (pthread_sigmask(SIG_BLOCK, &mask, nullptr) != 0) return 1;
  sim::Fd sigfd(signalfd(-1, &mask, SFD_CLOEXEC));
  if (!sigfd.valid()) return std::fprintf(stderr, "gmclient: signalfd: %s\n", std::strerror(errno)), 1;
  // Printing into a closed pipe then fails with an error instead of killing the process.
  signal(SIGPIPE, SIG_IGN);

  sim::GmClient client(opt);
  // Set before connect(), so that even the first command from the server is printed. The lambda
  // runs on the receive thread, which is why it copies hex and prints through say().
  client.setListener([hex](const sim::Received& r) {
    std::string s = "<- " + sim::wire::describe(r.bytes);
    if (hex) s += "\n   " + sim::toHex(r.bytes, 4096);
    say(s);
  });
  std::string err;
  if (!client.connect(&err)) {
    std::fprintf(stderr, "gmclient: %s\n", err.c_str());
    return 1;
  }
  say("connected from " + client.localAddress());

  // Sends the requests chosen by the options. Report monitoring is switched on once, ahead of the
  // zones it applies to. Failed sends are not checked here; a lost link shows in the main loop.
  auto subscribe = [&](const std::string& gm) {
    if (chat) client.send(sim::wire::requestChat());
    for (std::uint32_t z : watch) client.send(sim::wire::watchZone(z, gm));
    if (!reports.empty()) client.send(sim::wire::monitorReport(true, gm));
    for (std::uint32_t z : reports) client.send(sim::wire::watchReportZone(z, gm));
    if (servers) client.send(sim::wire::getServerList(0));
  };
  // Without --user there is no login, and the subscription options have no effect.
  if (!user.empty()) {
    const sim::GmClient::LoginResult r = client.login(user, password, static_cast<std::uint16_t>(game));
    if (!r.answered) {
      say("login: no answer");
      // Silence with the link still open counts as a refused login; if the server hung up, the
      // status is 3.
      return client.connected() ? 4 : 3;
    }
    say("login: ret=" + std::to_string(r.ret) + " uid=" + std::to_string(r.uid) +
        " gm=" + sim::gbkToUtf8(r.gmName) + " rights=" + r.privlist +
        (r.gotServerTime ? " server time " + std::to_string(r.serverTime) : ""));
    if (r.ret != 1) return 4;
    // The name from the login reply is passed on in the bytes it came in; the UTF-8 conversion
    // above is for display only.
    subscribe(r.gmName.empty() ? user : r.gmName);
  }

  // Counted from here, so the time spent on connecting and logging in is not part of --for. With
  // no limit the value is not used.
  const sim::Clock::time_point end = sim::Clock::now() + std::chrono::seconds(seconds < 0 ? 0 : seconds);
  std::string buf;
  bool stdinOpen = true;
  int rc = 0;
  for (;;) {
    // Looked at on every round, so a close by the server is noticed within about 200 ms even if
    // stdin is quiet.
    if (!client.connected()) {
      say("-- closed: " + client.closeReason());
      rc = 3;
      break;
    }
    int wait = 200;
    if (seconds >= 0) {
      const auto left = std::chrono::duration_cast<sim::Millis>(end - sim::Clock::now()).count();
      if (left <= 0) break;
      // Shortens the last wait so the run ends on time: with 50 ms left, poll waits 50 and not
      // 200.
      if (left < wait) wait = static_cast<int>(left);
    }
    // poll ignores a negative descriptor. Once stdin has ended it must be left out, or it would be
    // reported ready on every call and the loop would spin.
    pollfd p[2] = {{sigfd.get(), POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
    if (::poll(p, 2, wait) < 0 && errno != EINTR) break;
    // A signal is a normal end with status 0. It need not be read from the descriptor, since the
    // loop is over.
    if (p[0].revents) break;
    if (!(p[1].revents & (POLLIN | POLLHUP))) continue;
    char tmp[4096];
    const ssize_t n = ::read(0, tmp, sizeof tmp);
    if (n <= 0) {
      stdinOpen = false;
      if (seconds < 0) break;  // without --for the end of stdin ends the run
      continue;
    }
    // A read can end in the middle of a line, so the rest stays in buf: "cha" followed by "t\n"
    // runs as "chat". A line is carried out only once its newline has arrived.
    buf.append(tmp, static_cast<std::size_t>(n));
    std::size_t nl;
    bool quit = false;
    // One read may hold several lines. A quit stops here, and the lines after it are not run.
    while (!quit && (nl = buf.find('\n')) != std::string::npos) {
      const std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      const std::vector<std::string> w = words(line);
      if (w.empty()) continue;
      sim::Bytes b;
      std::uint32_t z = 0;
      bool ok = true;
      if (w[0] == "quit") {
        quit = true;
      } else if ((w[0] == "send" || w[0] == "raw") && w.size() >= 2) {
        // Cut from the raw line and not from the word list, so hex digits written in groups with
        // blanks between them are passed on whole.
        const std::string hexText = line.substr(line.find(w[0]) + w[0].size());
        if (!sim::fromHex(hexText, b) || b.empty()) {
          say("bad hex");
          continue;
        }
        ok = w[0] == "send" ? client.send(b) : client.sendRaw(b);
      } else if (w[0] == "login" && w.size() == 4) {
        // Waits for the reply on this thread, so further input, signals and the time limit are
        // served only after the answer or the time-out.
        const sim::GmClient::LoginResult r =
            client.login(w[1], w[2], static_cast<std::uint16_t>(std::strtoul(w[3].c_str(), nullptr, 10)));
        say(r.answered ? "login: ret=" + std::to_string(r.ret) : "login: no answer");
      } else if (w[0] == "chat") {
        ok = client.send(sim::wire::requestChat());
      } else if ((w[0] == "watch" || w[0] == "unwatch" || w[0] == "reports") && w.size() == 2 && parseZone(w[1], z)) {
        // The zone was parsed in the condition above, so a malformed one falls through to the
        // message about an incomplete command.
        if (w[0] == "watch") ok = client.send(sim::wire::watchZone(z, user));
        if (w[0] == "unwatch") ok = client.send(sim::wire::unwatchZone(z, user));
        if (w[0] == "reports")
          ok = client.send(sim::wire::monitorReport(true, user)) && client.send(sim::wire::watchReportZone(z, user));
      } else if (w[0] == "servers") {
        ok = client.send(sim::wire::getServerList(0));
      } else if (w[0] == "gmcmd" && w.size() >= 3 && parseZone(w[1], z)) {
        // Finds where the text begins in the raw line, to keep its inner spacing. In "gmcmd 5:1
        // kick  bob" the zone ends before position 9 and the text starts at 10, giving "kick  bob"
        // with both blanks.
        const std::size_t at = line.find(w[2], line.find(w[1]) + w[1].size());
        ok = client.send(sim::wire::execCommand(z, user, sim::utf8ToGbk(line.substr(at))));
      } else if (w[0] == "punish" && w.size() == 3 && parseZone(w[1], z)) {
        ok = client.send(sim::wire::punish(z, sim::utf8ToGbk(w[2]), user, static_cast<std::uint32_t>(std::time(nullptr))));
      } else if (w[0] == "pause" || w[0] == "resume") {
        // Only reading stops: sends still work, and received commands are printed again after
        // resume.
        client.pauseReading(w[0] == "pause");
      } else {
        say("unknown or incomplete command (see --help)");
        // Skips the check below, which is meant for commands that were really sent.
        continue;
      }
      if (!ok) say("send failed");
    }
    if (quit) break;
  }
  // Joins the receive thread, so the listener prints nothing more once this returns.
  client.close();
  return rc;
}
