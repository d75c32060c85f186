// infosim: an information-server simulator for trying the relay server by
// hand or from scripts. Control lines come from stdin and, with --control,
// from one TCP client at a time on 127.0.0.1.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "InfoServerSim.h"
#include "SimControl.h"

namespace {

// The callbacks handed to the simulator print through say() as the main loop does, so the lock
// keeps each message in one piece.
std::mutex g_out;

// Adds a newline only where the text lacks one, so an empty answer still prints a blank line. The
// flush matters when stdout is a pipe: it is then block-buffered, and a script waiting for the
// 'listening' line would not see it.
void say(const std::string& s) {
  std::lock_guard<std::mutex> lk(g_out);
  std::fwrite(s.data(), 1, s.size(), stdout);
  if (s.empty() || s.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

const char kUsage[] =
    "usage: infosim [options]\n"
    "  --bind ADDR        listening address (127.0.0.1)\n"
    "  --port N           listening port; repeat for several (default: one free port)\n"
    "  --no-compress      send bodies over 256 bytes uncompressed\n"
    "  --keepalive SEC    keep-alive (0,0) interval (300); an unanswered one closes the link\n"
    "  --no-keepalive     send no (0,0) at all (links of the relay then never become established)\n"
    "  --no-answer        do not answer forwarded requests\n"
    "  --control PORT     also read control lines from a TCP client on 127.0.0.1:PORT\n"
    "  --quiet            do not print received commands\n"
    "  --hex              print the bytes of received commands\n"
    "  --queue            also play the queue server behind the information server\n"
    "It prints 'control <port>' (with --control) and 'listening <port>...' once ready,\n"
    "then one line per received command ('<- link N cmd/para len=...', [z] when it came\n"
    "compressed) and per link event ('-- ...'). It answers the relay's first command with\n"
    "the keep-alive (0,0), echoes (0,1), marks links that sent 128/16 for chat and answers\n"
    "forwarded requests as the game would (a player id request with flag 1 only for the\n"
    "players set with 'player'). It runs until quit, SIGINT or SIGTERM; the end\n"
    "of stdin does not stop it. On the control port every answer ends with a line '.'.\n"
    "Control lines (stdin or the control port):\n";

// The whole text must be a number: for "80x" strtol stops at the 'x' and the port is refused.
// errno is cleared first because strtol sets it on overflow but does not reset it. `p` changes
// only on success; 0 is accepted and means any free port.
bool parsePort(const char* s, std::uint16_t& p) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || !end || *end || v < 0 || v > 65535) return false;
  p = static_cast<std::uint16_t>(v);
  return true;
}

// Reads lines from a descriptor; false at end of stream or error.
struct LineReader {
  // Bytes read but not yet handed out; an unfinished line waits here for the next read.
  std::string buf;
  // Does a single read, so it does not block when called after poll reported the descriptor. An
  // interrupted read returns true so that it is not taken for the end of the stream.
  bool readFrom(int fd) {
    char tmp[4096];
    const ssize_t n = ::read(fd, tmp, sizeof tmp);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    buf.append(tmp, static_cast<std::size_t>(n));
    // The main loop takes out the complete lines after each read, so what piles up here is one
    // unfinished line; the cap of 1 MiB bounds its memory.
    if (buf.size() > (1u << 20)) buf.clear();  // no line is that long
    return true;
  }
  // Takes one line per call, so callers loop until it returns false: "a\r\nb" gives "a" and leaves
  // "b" waiting. An empty line counts as a line and returns true.
  bool line(std::string& out) {
    const std::size_t nl = buf.find('\n');
    if (nl == std::string::npos) return false;
    out = buf.substr(0, nl);
    buf.erase(0, nl + 1);
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  sim::InfoServerSim::Options opt;
  // Starts empty whatever the default is, so that the check after the loop can tell whether --port
  // was given.
  opt.ports.clear();
  bool quiet = false, hex = false, haveControl = false, queueMode = false;
  std::uint16_t controlPort = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Captures `i` by reference and moves it onto the value, so the loop does not read that value
    // as an option. Bad usage exits with 2, failures at run time with 1.
    auto need = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "infosim: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    std::uint16_t p = 0;
    if (a == "-h" || a == "--help") {
      std::printf("%s%s", kUsage, sim::SimControl::help());
      return 0;
    } else if (a == "--bind") {
      opt.bindAddress = need("--bind");
    } else if (a == "--port") {
      if (!parsePort(need("--port"), p)) return std::fprintf(stderr, "infosim: bad port\n"), 2;
      opt.ports.push_back(p);
    } else if (a == "--no-compress") {
      opt.compress = false;
    } else if (a == "--keepalive") {
      const char* v = need("--keepalive");
      char* end = nullptr;
      const long s = std::strtol(v, &end, 10);
      // Accepts 1 second to one day; the seconds then become milliseconds, 300 giving 300000.
      if (!end || *end || s <= 0 || s > 86400) return std::fprintf(stderr, "infosim: bad keep-alive interval\n"), 2;
      opt.keepAliveInterval = sim::Millis(s * 1000);
    } else if (a == "--no-keepalive") {
      opt.sendKeepAlive = false;
    } else if (a == "--no-answer") {
      opt.autoAnswer = false;
    } else if (a == "--control") {
      if (!parsePort(need("--control"), controlPort)) return std::fprintf(stderr, "infosim: bad port\n"), 2;
      haveControl = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--hex") {
      hex = true;
    } else if (a == "--queue") {
      queueMode = true;
    } else {
      std::fprintf(stderr, "infosim: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (opt.ports.empty()) opt.ports.push_back(0);

  // Signals are read from a descriptor by the main loop; every thread
  // started later inherits the blocked mask.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGHUP);
  // The signals must be blocked for signalfd to receive them; otherwise SIGINT would end the
  // process by its default action, skipping the orderly stop below.
  if (pthread_sigmask(SIG_BLOCK, &mask, nullptr) != 0) return std::fprintf(stderr, "infosim: sigmask failed\n"), 1;
  sim::Fd sigfd(signalfd(-1, &mask, SFD_CLOEXEC));
  if (!sigfd.valid()) return std::fprintf(stderr, "infosim: signalfd: %s\n", std::strerror(errno)), 1;
  // Without this, writing to a closed stdout pipe would kill the process; now the write just
  // fails.
  signal(SIGPIPE, SIG_IGN);

  sim::GamePlayers players;  // outlives the simulator's responder
  sim::InfoServerSim simulator(opt);
  // Sink, listener and responder are all in place before start(), so the first link already finds
  // them.
  simulator.setEventSink([](const std::string& e) { say("-- " + e); });
  if (!quiet) {
    simulator.setListener([hex](const sim::Received& r) {
      std::string s = "<- link " + std::to_string(r.conn) + (r.compressed ? " [z] " : " ") + sim::wire::describe(r.bytes);
      if (hex) s += "\n   " + sim::toHex(r.bytes, 4096);
      say(s);
    });
  }
  sim::QueueServer queue;
  // The queue object always exists, but a null pointer here is what turns queue mode off.
  sim::SimControl ctl(simulator, queueMode ? &queue : nullptr, &players);
  simulator.setResponder(ctl.responder());
  std::string err;
  if (!simulator.start(&err)) {
    std::fprintf(stderr, "infosim: cannot listen: %s\n", err.c_str());
    return 1;
  }
  sim::Fd control;
  if (haveControl) {
    // Opened after the simulator has started but announced before the 'listening' line, so a
    // script that waits for 'listening' has already been given both ports. With port 0,
    // localPort() supplies the number the kernel chose.
    control = sim::listenTcp("127.0.0.1", controlPort, &err);
    if (!control.valid()) {
      std::fprintf(stderr, "infosim: control port: %s\n", err.c_str());
      return 1;
    }
    say("control " + std::to_string(sim::localPort(control.get())));
  }
  {
    std::string ports;
    for (std::uint16_t p : simulator.ports()) ports += " " + std::to_string(p);
    say("listening" + ports);
  }

  // One buffer per source, so half a line from stdin cannot join with text from the control
  // client.
  LineReader in, ctlIn;
  sim::Fd client;
  bool stdinOpen = true, quit = false;
  while (!quit) {
    // The set is rebuilt every round, and an index of -1 marks a source not watched. With stdin
    // closed and a client connected, the signals are at 0, the client at 1, and iStdin and iListen
    // are -1.
    pollfd p[4];
    int n = 0;
    p[n++] = pollfd{sigfd.get(), POLLIN, 0};
    const int iStdin = stdinOpen ? n : -1;
    if (stdinOpen) p[n++] = pollfd{0, POLLIN, 0};
    // The listener is polled only while no client is connected; another one waits in the backlog
    // until the first leaves.
    const int iListen = control.valid() && !client.valid() ? n : -1;
    if (iListen >= 0) p[n++] = pollfd{control.get(), POLLIN, 0};
    const int iClient = client.valid() ? n : -1;
    if (iClient >= 0) p[n++] = pollfd{client.get(), POLLIN, 0};
    if (::poll(p, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "infosim: poll: %s\n", std::strerror(errno));
      break;
    }
    if (p[0].revents) {
      signalfd_siginfo si;
      if (::read(sigfd.get(), &si, sizeof si) == static_cast<ssize_t>(sizeof si)) say("-- signal " + std::to_string(si.ssi_signo));
      break;
    }
    std::string line;
    // Tests for any event, not just POLLIN: a hang-up must also lead to a read, which then reports
    // the end of the stream.
    if (iStdin >= 0 && p[iStdin].revents) {
      // At the end of stdin the simulator keeps running until a signal or quit.
      if (!in.readFrom(0)) stdinOpen = false;
      while (!quit && in.line(line)) say(ctl.execute(line, &quit));
    }
    if (iListen >= 0 && p[iListen].revents) {
      // The listening socket is non-blocking, so a connection that vanished since poll gives -1
      // instead of a wait. The new client is first read in the next round, since iClient was fixed
      // before it arrived.
      const int fd = accept4(control.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        client.reset(fd);
        // Drops an unfinished line of the previous client, which would otherwise be put in front
        // of this one's first command.
        ctlIn.buf.clear();
      }
    }
    if (iClient >= 0 && p[iClient].revents) {
      if (!ctlIn.readFrom(client.get())) {
        client.reset();
      } else {
        while (!quit && ctlIn.line(line)) {
          // The "." line marks the end of an answer that may span several lines: "ok" goes out as
          // "ok", then ".". The answer to "quit" is still sent before the loops end.
          const std::string answer = ctl.execute(line, &quit) + "\n.\n";
          if (::send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
            client.reset();
            break;
          }
        }
      }
    }
  }
  // Has to come before the return: `ctl` and `queue` are declared after the simulator and so are
  // destroyed first, while the responder still uses them.
  simulator.stop();
  return 0;
}
