// The account interface and the single-sign-on login in the Halvern
// executable: requests over its HTTP port from listed and unlisted loopback
// addresses, logins of the scripted GM client after "chgpass" and "reg", the
// allow-list after a reload, and the stand-in service's answers.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "PeerSocket.h"
#include "SsoStub.h"

using namespace halverntest;
using sim::GmClient;
using sim::SsoStub;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kAllow =
    "<set ip=\"127.0.0.1\">reg,chgpass,info</set>\n"
    "<set ip=\"127.0.0.2\">info</set>\n";

// The whole answer to one request sent from bind, up to the server's close.
std::string http(unsigned short port, const std::string& request, const std::string& bind = "127.0.0.1") {
  std::string err;
  sim::Fd fd = sim::connectTcp("127.0.0.1", port, bind, Millis(3000), &err);
  if (!fd.valid()) return "connect: " + err;
  // A failed send is a close by the server: what was read decides.
  (void)::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < end) {
    pollfd p = {fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd.get(), buf, sizeof(buf), 0);
    if (n <= 0) return reply;
    reply.append(buf, static_cast<size_t>(n));
  }
  return reply + "<no close>";
}

std::string get(const std::string& target) { return "GET /" + target + " HTTP/1.1\r\nHost: halvern\r\n\r\n"; }

int loginRet(unsigned short port, const std::string& user, const std::string& pw, double* seconds = nullptr) {
  GmClient::Options o;
  o.port = port;
  GmClient c(o);
  if (!c.connect()) return -1;
  const auto t0 = Clock::now();
  const GmClient::LoginResult r = c.login(user, pw, 5, Millis(8000));
  if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return r.answered ? r.ret : -1;
}

}  // namespace

class HalvernHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    db = std::make_unique<ServerDatabases>("hhttp");
    proc = std::make_unique<HalvernProcess>();
    proc->writeConfig(proc->standardConfig(*db, kAllow + "<checkGMOnline>0</checkGMOnline>\n"));
    ASSERT_TRUE(proc->start());
    ASSERT_TRUE(proc->waitReady()) << proc->output();
  }
  void reload(const std::string& config) {
    const std::string line = sim::utf8ToGbk("重新读取配置文件 configGM.xml");
    std::size_t before = 0;
    for (std::size_t at = 0; (at = proc->output().find(line, at)) != std::string::npos; at += line.size()) ++before;
    proc->writeConfig(config);
    ASSERT_TRUE(proc->signal(SIGHUP));
    ASSERT_TRUE(waitUntil(
        [&] {
          std::size_t n = 0;
          const std::string out = proc->output();
          for (std::size_t at = 0; (at = out.find(line, at)) != std::string::npos; at += line.size()) ++n;
          return n > before;
        },
        Millis(5000)));
  }

  std::unique_ptr<ServerDatabases> db;
  std::unique_ptr<HalvernProcess> proc;
};

TEST_F(HalvernHttp, RequestsAndAnswersOverThePort) {
  const std::string gmInfo = "0|account=kestro_gm&regtime=2024-06-12 10:00:00&lastupdtime=2024-06-12 10:00:00";
  const struct {
    const char* from;
    std::string request;
    std::string answer;
  } cases[] = {
      {"127.0.0.1", get("info?account=kestro_gm"), gmInfo},
      {"127.0.0.1", get("info?account=abc1"), "4|"},
      {"127.0.0.1", get("info"), "1|"},
      {"127.0.0.1", get("info?account=Abc1"), "1|"},
      {"127.0.0.1", get("reg?account=kestro_gm&password=secret1"), "3|"},
      {"127.0.0.1", get("chgpass?account=kestro_gm&password=wrong_pw1&newpassword=secret2"), "5|"},
      {"127.0.0.1", get("chgpass?account=nosuch1&password=kestro_pass&newpassword=secret2"), "4|"},
      // Listed for info only, and not listed at all (closed at once).
      {"127.0.0.2", get("info?account=kestro_gm"), gmInfo},
      {"127.0.0.2", get("reg?account=other1&password=secret1"), "2|"},
      {"127.0.0.2", get("chgpass?account=kestro_gm&password=kestro_pass&newpassword=secret2"), "2|"},
      {"127.0.0.3", get("info?account=kestro_gm"), ""},
      {"127.0.0.3", get("reg?account=other1&password=secret1"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(http(proc->httpPort, c.request, c.from), c.answer) << c.from << " " << c.request;
  EXPECT_EQ(db->priv().value("SELECT COUNT(*) FROM gm_account"), "2");
}

TEST_F(HalvernHttp, LoginAfterChgpassAndReg) {
  // chgpass: only the new password logs in.
  EXPECT_EQ(http(proc->httpPort, get("chgpass?account=kestro_admin&password=admin_pass1&newpassword=fresh_pw22")), "0|");
  EXPECT_EQ(loginRet(proc->kestroPort, "kestro_admin", "admin_pass1"), 0);
  EXPECT_EQ(loginRet(proc->kestroPort, "kestro_admin", "fresh_pw22"), 1);

  // reg: the password is accepted at once; the GM logs in once the operator
  // has given the account a GM record.
  EXPECT_EQ(http(proc->httpPort, get("reg?account=newgm77&Password=reg_pw777")), "0|");
  EXPECT_EQ(loginRet(proc->kestroPort, "newgm77", "reg_pw778"), 0);
  EXPECT_EQ(loginRet(proc->kestroPort, "newgm77", "reg_pw777"), 2);
  ASSERT_EQ(db->priv().exec("INSERT INTO gm_user (gm_user_id, gm_user_name, gm_user_realname, game_type) "
                            "VALUES (1077, 'newgm77', 'newgm77', 5)"),
            "");
  EXPECT_EQ(loginRet(proc->kestroPort, "newgm77", "reg_pw777"), 1);

  // The requests are logged with their passwords masked, the logins without.
  const std::string out = proc->output();
  EXPECT_NE(out.find("127.0.0.1, GET /reg?account=newgm77&Password=******"), std::string::npos) << out;
  for (const char* secret : {"admin_pass1", "fresh_pw22", "reg_pw777", "reg_pw778"})
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
}

TEST_F(HalvernHttp, ReloadRebuildsTheAllowList) {
  ASSERT_EQ(http(proc->httpPort, get("info?account=kestro_gm"), "127.0.0.2").substr(0, 2), "0|");
  // 127.0.0.2 is gone from the file, 127.0.0.1 keeps info only.
  reload(proc->standardConfig(*db, "<set ip=\"127.0.0.1\">info</set>\n"));
  EXPECT_EQ(http(proc->httpPort, get("info?account=kestro_gm"), "127.0.0.2"), "");
  EXPECT_EQ(http(proc->httpPort, get("reg?account=other1&password=secret1"), "127.0.0.1"), "2|");
  EXPECT_EQ(http(proc->httpPort, get("info?account=kestro_gm"), "127.0.0.1").substr(0, 2), "0|");
  // A faulty section leaves the list as it was.
  reload(proc->standardConfig(*db, "<set>reg</set>\n"));
  EXPECT_EQ(http(proc->httpPort, get("info?account=kestro_gm"), "127.0.0.1").substr(0, 2), "0|");
  // No section at all: no address is listed.
  reload("<?xml version=\"1.0\"?>\n<Ostrel><global/></Ostrel>\n");
  EXPECT_EQ(http(proc->httpPort, get("info?account=kestro_gm"), "127.0.0.1"), "");
  EXPECT_TRUE(proc->running());
}

TEST_F(HalvernHttp, SingleSignOnAnswersDecideTheLogin) {
  const std::string secret = "Sso_Secret_42";
  SsoStub stub;
  ASSERT_TRUE(stub.start());
  const std::string sso = "<checkSSO>1</checkSSO>\n<soap_action>urn:passport/ValidateAdOnlyByPasswd</soap_action>\n";

  // No endpoint: refused, nothing sent.
  reload(proc->standardConfig(*db, kAllow + "<checkGMOnline>0</checkGMOnline>\n" + sso));
  double took = 0;
  EXPECT_EQ(loginRet(proc->kestroPort, "kestro_gm", "kestro_pass", &took), 0);
  EXPECT_LT(took, 1.0);
  EXPECT_EQ(stub.connectionCount(), 0u);

  // Nothing listens there: refused within about a second.
  std::uint16_t closedPort = 0;
  {
    std::string err;
    sim::Fd l = sim::listenTcp("127.0.0.1", 0, &err);
    ASSERT_TRUE(l.valid()) << err;
    closedPort = sim::localPort(l.get());
  }
  reload(proc->standardConfig(*db, kAllow + "<checkGMOnline>0</checkGMOnline>\n" + sso + "<soap_endpoint>http://127.0.0.1:" +
                                       std::to_string(closedPort) + "/passport</soap_endpoint>\n"));
  EXPECT_EQ(loginRet(proc->kestroPort, "kestro_gm", secret, &took), 0);
  EXPECT_LT(took, 1.5);

  reload(proc->standardConfig(*db, kAllow + "<checkGMOnline>0</checkGMOnline>\n" + sso + "<soap_endpoint>" +
                                       stub.endpoint() + "</soap_endpoint>\n"));
  const struct {
    SsoStub::Mode mode;
    int ret;
  } cases[] = {
      {SsoStub::Mode::True, 1},   {SsoStub::Mode::False, 0},   {SsoStub::Mode::NoReturn, 0},
      {SsoStub::Mode::Fault, 0},  {SsoStub::Mode::Http500, 0}, {SsoStub::Mode::Silent, 0},
  };
  for (const auto& c : cases) {
    stub.setMode(c.mode);
    EXPECT_EQ(loginRet(proc->kestroPort, "kestro_gm", secret, &took), c.ret) << SsoStub::modeName(c.mode);
    EXPECT_LT(took, 4.5) << SsoStub::modeName(c.mode);
  }
  // The service, not the local table, decided: it saw the password.
  const SsoStub::Request r = stub.lastRequest();
  EXPECT_EQ(r.userName, "kestro_gm");
  EXPECT_EQ(r.passwd, secret);
  EXPECT_EQ(r.soapAction, "urn:passport/ValidateAdOnlyByPasswd");

  const std::string out = proc->output();
  EXPECT_NE(out.find("webservice return pwd verify error"), std::string::npos);
  EXPECT_NE(out.find("webservice return errcode: "), std::string::npos);
  EXPECT_EQ(out.find(secret), std::string::npos);
  EXPECT_EQ(out.find("kestro_pass"), std::string::npos);
}
