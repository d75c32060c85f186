// ssostub: a stand-in single-sign-on service for trying the relay server's
// login with checkSSO on. Prints "listening <port>" once ready and one line
// per request (the user name and the SOAPAction, never the password); runs
// until SIGINT or SIGTERM.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "SsoStub.h"

namespace {

const char kUsage[] =
    "usage: ssostub [options]\n"
    "  --port N        listening port on 127.0.0.1 (default: a free port)\n"
    "  --mode M        check (default), true, false, noreturn, fault, http500,\n"
    "                  silent, trickle, multiref or huge\n"
    "  --user NAME:PW  an account that the check mode accepts; repeatable\n"
    "  --trickle-ms N  pause between the bytes of the trickle mode (100)\n"
    "The endpoint is http://127.0.0.1:<port>/passport; the relay server's\n"
    "soap_endpoint names it, checkSSO 1 turns the check on.\n";

// Accepts a string only when strtol reads it to its end and the value lies in lo..hi, both ends
// included. "80x" fails on the leftover x, and a value too big for long fails on errno, which is
// cleared first because strtol sets it but never resets it. v is written even on failure, so use
// it only after true.
bool number(const char* s, long lo, long hi, long& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtol(s, &end, 10);
  return !errno && end && !*end && v >= lo && v <= hi;
}

}  // namespace

int main(int argc, char** argv) {
  sim::SsoStub stub;
  long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Null after the last argument. An option without its value, or a number out of range such as
    // --port 70000, matches no branch above the final else and exits with 2.
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    long v = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--port" && next && number(next, 0, 65535, v)) {
      port = v;
      ++i;
    } else if (a == "--mode" && next) {
      sim::SsoStub::Mode m;
      if (!sim::SsoStub::parseMode(next, m)) {
        std::fprintf(stderr, "ssostub: unknown mode %s\n%s", next, kUsage);
        return 2;
      }
      stub.setMode(m);
      ++i;
    } else if (a == "--user" && next && std::strchr(next, ':')) {
      const std::string u = next;
      // Splits at the first colon, so a password may hold colons itself: "bob:a:b" gives user bob
      // with password a:b.
      const std::size_t c = u.find(':');
      stub.addUser(u.substr(0, c), u.substr(c + 1));
      ++i;
    } else if (a == "--trickle-ms" && next && number(next, 1, 60000, v)) {
      stub.setTrickleMs(static_cast<int>(v));
      ++i;
    } else {
      std::fprintf(stderr, "ssostub: bad argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Threads inherit this mask, so neither signal can end the process in one of the stub's threads.
  // It stays pending until the sigwait below takes it and stop() can run.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any thread starts

  std::mutex outMu;
  stub.setListener([&outMu](const sim::SsoStub::Request& r) {
    std::lock_guard<std::mutex> lk(outMu);
    std::printf("request %s user=%s action=%s\n", r.operation.c_str(), r.userName.c_str(), r.soapAction.c_str());
    std::fflush(stdout);
  });
  std::string err;
  if (!stub.start(static_cast<std::uint16_t>(port), &err)) {
    std::fprintf(stderr, "ssostub: %s\n", err.c_str());
    return 1;
  }
  {
    // Connections may already be served by now, so this line takes the listener's lock to stay
    // whole. The flush matters when stdout is a pipe: whoever started the program can read the
    // port at once.
    std::lock_guard<std::mutex> lk(outMu);
    std::printf("listening %u mode %s\n", stub.port(), sim::SsoStub::modeName(stub.mode()));
    std::fflush(stdout);
  }
  int sig = 0;
  sigwait(&set, &sig);
  // Joins the connection threads while outMu still exists. The listener holds outMu by reference,
  // and outMu is destroyed before stub.
  stub.stop();
  return 0;
}
