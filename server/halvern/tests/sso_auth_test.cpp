// The single-sign-on call against the stand-in service: every kind of answer
// mapped to its code, the time limits, and the request as the service sees it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "PeerSocket.h"
#include "SsoAuth.h"
#include "SsoStub.h"
#include "stdsoap2.h"

using sim::SsoStub;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Timed {
  int code;
  double seconds;
};

// ssoAuth is timed as a whole, connecting included. The strings are references, so a missing text
// cannot be expressed here; the tests for null call ssoAuth directly.
Timed timedAuth(const std::string& user, const std::string& pw, const std::string& endpoint,
                const std::string& action = "urn:action") {
  const auto t0 = Clock::now();
  const int code = ssoAuth(user.c_str(), pw.c_str(), endpoint.c_str(), action.c_str());
  return {code, secondsSince(t0)};
}

}  // namespace

TEST(SsoAuth, AnswersMapToCodes) {
  // A marker inside the table: it is never compared with a returned code, it selects the branch
  // that accepts anything but the two definite answers.
  const int kOther = -2;
  struct Case {
    SsoStub::Mode mode;
    const char* user;
    const char* passwd;
    int code;  // SSO_OK, SSO_REJECTED, or kOther for any other code
  };
  const Case cases[] = {
      {SsoStub::Mode::True, "kestro_gm", "whatever", SSO_OK},
      {SsoStub::Mode::False, "kestro_gm", "kestro_pass", SSO_REJECTED},
      {SsoStub::Mode::NoReturn, "kestro_gm", "kestro_pass", SSO_REJECTED},
      {SsoStub::Mode::MultiRef, "kestro_gm", "kestro_pass", SSO_OK},
      {SsoStub::Mode::Check, "kestro_gm", "kestro_pass", SSO_OK},
      {SsoStub::Mode::Check, "kestro_gm", "Kestro_pass", SSO_REJECTED},
      {SsoStub::Mode::Check, "nobody", "kestro_pass", SSO_REJECTED},
      {SsoStub::Mode::Fault, "kestro_gm", "kestro_pass", kOther},
      {SsoStub::Mode::Http500, "kestro_gm", "kestro_pass", kOther},
      {SsoStub::Mode::Huge, "kestro_gm", "kestro_pass", kOther},
  };
  SsoStub stub;
  // The Check rows are judged against this one account. The True row passes with a different
  // password, and the Check row with a capital K shows that the comparison minds case.
  stub.addUser("kestro_gm", "kestro_pass");
  ASSERT_TRUE(stub.start());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SsoStub::modeName(c.mode)) + " " + c.user + "/" + c.passwd);
    stub.setMode(c.mode);
    const Timed r = timedAuth(c.user, c.passwd, stub.endpoint());
    // A service fault must not look like a wrong password, so both definite codes are ruled out
    // and no single number is demanded.
    if (c.code == kOther) {
      EXPECT_NE(r.code, SSO_OK);
      EXPECT_NE(r.code, SSO_REJECTED);
    } else {
      EXPECT_EQ(r.code, c.code);
    }
    EXPECT_LT(r.seconds, 1.0);
  }
  // The runtime's own numbers: a fault read from the answer, and the HTTP
  // status of an answer that is no SOAP message.
  stub.setMode(SsoStub::Mode::Fault);
  EXPECT_EQ(timedAuth("a", "b", stub.endpoint()).code, SOAP_SVR_FAULT);
  stub.setMode(SsoStub::Mode::Http500);
  EXPECT_EQ(timedAuth("a", "b", stub.endpoint()).code, 500);
}

TEST(SsoAuth, RequestFollowsTheContract) {
  SsoStub stub(SsoStub::Mode::True);
  ASSERT_TRUE(stub.start());
  // These characters are markup in XML. The stub must read back the same text, so an unescaped <
  // or & would break the request or change the name.
  const std::string user = "gm<&>\"'1";
  const std::string pw = "p&w<x>";
  ASSERT_EQ(timedAuth(user, pw, stub.endpoint(), "http://sso.example/passport/ValidateAdOnlyByPasswd").code, SSO_OK);
  const SsoStub::Request r = stub.lastRequest();
  EXPECT_EQ(r.path, "/passport");
  EXPECT_EQ(r.soapAction, "http://sso.example/passport/ValidateAdOnlyByPasswd");
  EXPECT_EQ(r.operation, "ValidateAdOnlyByPasswd");
  EXPECT_EQ(r.userName, user);
  EXPECT_EQ(r.passwd, pw);
  // SOAP 1.1, encoded, the operation element in no namespace (declared so),
  // the parameters unqualified with underscores kept.
  EXPECT_NE(r.body.find("http://schemas.xmlsoap.org/soap/envelope/"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""), std::string::npos);
  EXPECT_NE(r.body.find("<ValidateAdOnlyByPasswd xmlns=\"\">"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("<user_name>"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find("ns2:"), std::string::npos) << r.body;
}

TEST(SsoAuth, EmptyEndpointOrMissingTextsSendNothing) {
  SsoStub stub(SsoStub::Mode::True);
  ASSERT_TRUE(stub.start());
  const Timed r = timedAuth("kestro_gm", "kestro_pass", "");
  EXPECT_EQ(r.code, SOAP_TCP_ERROR);
  EXPECT_LT(r.seconds, 0.2);
  EXPECT_EQ(ssoAuth(nullptr, "x", stub.endpoint().c_str(), ""), -1);
  EXPECT_EQ(ssoAuth("x", nullptr, stub.endpoint().c_str(), ""), -1);
  EXPECT_EQ(ssoPwdAuth(nullptr, "x", "y", stub.endpoint().c_str(), ""), -1);
  // This count has to be read before the checks below, which do connect; zero shows that none of
  // the four calls above reached the service.
  EXPECT_EQ(stub.connectionCount(), 0u);

  // A context of its own serves several checks.
  struct soap* ctx = initSoapEnv();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ssoPwdAuth(ctx, "a", "b", stub.endpoint().c_str(), ""), SSO_OK);
  // The same context is asked again after the service changed its answer, so a result left over
  // from the first check would show up here.
  stub.setMode(SsoStub::Mode::False);
  EXPECT_EQ(ssoPwdAuth(ctx, "a", "b", stub.endpoint().c_str(), ""), SSO_REJECTED);
  finalSoapEnv(ctx);
  finalSoapEnv(nullptr);
}

TEST(SsoAuth, DeadEndpointsFailWithinASecond) {
  // Nothing listens: refused at once.
  std::uint16_t closedPort = 0;
  {
    std::string err;
    // Port 0 lets the system choose a free port. The number is kept while the listener goes out of
    // scope with the block, which leaves an address with nobody on it.
    sim::Fd l = sim::listenTcp("127.0.0.1", 0, &err);
    ASSERT_TRUE(l.valid()) << err;
    closedPort = sim::localPort(l.get());
  }
  Timed r = timedAuth("a", "b", "http://127.0.0.1:" + std::to_string(closedPort) + "/passport");
  EXPECT_NE(r.code, SSO_OK);
  EXPECT_NE(r.code, SSO_REJECTED);
  EXPECT_LT(r.seconds, 1.0);

  // A listener whose queue is full drops the connection request: the
  // connect time-out ends the wait.
  std::string err;
  sim::Fd full = sim::listenTcp("127.0.0.1", 0, &err);
  ASSERT_TRUE(full.valid()) << err;
  // Calling listen again on the socket shrinks its queue to the minimum, so a few waiting
  // connections are enough to fill it.
  ASSERT_EQ(::listen(full.get(), 0), 0);
  const std::uint16_t port = sim::localPort(full.get());
  std::vector<sim::Fd> fillers;
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, because a connect whose request is dropped would otherwise hang the test. The
    // sockets are kept in fillers so that they hold their places in the queue until the call below
    // is done.
    sim::Fd f(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(f.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
    fillers.push_back(std::move(f));
  }
  ::usleep(100000);
  r = timedAuth("a", "b", "http://127.0.0.1:" + std::to_string(port) + "/passport");
  EXPECT_NE(r.code, SSO_OK);
  EXPECT_NE(r.code, SSO_REJECTED);
  // The lower bound tells a real wait from an instant refusal.
  EXPECT_GT(r.seconds, 0.5);
  EXPECT_LT(r.seconds, 1.8);
}

TEST(SsoAuth, SilenceAndTrickleAreCutOff) {
  // Both at once: every check has its own context.
  SsoStub silent(SsoStub::Mode::Silent);
  SsoStub trickle(SsoStub::Mode::Trickle);
  trickle.setTrickleMs(50);  // the whole answer would take about 50 s
  ASSERT_TRUE(silent.start());
  ASSERT_TRUE(trickle.start());
  // launch::async forces a thread for each check. With the default policy the calls might be
  // deferred until get and then run one after the other.
  auto s = std::async(std::launch::async, [&] { return timedAuth("a", "b", silent.endpoint()); });
  auto t = std::async(std::launch::async, [&] { return timedAuth("a", "b", trickle.endpoint()); });
  const Timed rs = s.get();
  const Timed rt = t.get();
  EXPECT_NE(rs.code, SSO_OK);
  EXPECT_NE(rs.code, SSO_REJECTED);
  EXPECT_GT(rs.seconds, SSO_RECV_TIMEOUT_SEC - 0.5);
  EXPECT_LT(rs.seconds, SSO_RECV_TIMEOUT_SEC + 1.0);
  EXPECT_NE(rt.code, SSO_OK);
  EXPECT_NE(rt.code, SSO_REJECTED);
  // With bytes arriving 50 ms apart the limit on silence does not end this call; the limit on the
  // whole transfer has to.
  EXPECT_LT(rt.seconds, SSO_TRANSFER_TIMEOUT_SEC + 1.5);
  // One request in total: a check that was cut off is not repeated.
  EXPECT_EQ(trickle.requestCount(), 1u);
}
