// The account interface in-process: requests written to a task on a socket
// pair from chosen peer addresses, against gm_account of a test database.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GMService.h"
#include "HttpTask.h"
#include "IPContainer.h"
#include "MD5.h"
#include "Ostrel.h"
#include "TestDb.h"
#include "zDBConnPool.h"
#include "zLogger.h"
#include "ScratchDir.h"

namespace {

// Declared before kLogFile, which is built from its path: objects of one source file are
// initialised in the order they are declared.
testsupport::ScratchDir logDir("halvern_http_test");
const std::string kLogFile = logDir.path() + "/http.log";

class LoggerEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    // A logger that exists already is kept and only redirected. The file target and the debug
    // level are what let logText() see the requests.
    if (!Ostrel::logger) Ostrel::logger = new zLogger("halvern_http");
    Ostrel::logger->removeConsoleLog();
    Ostrel::logger->addLocalFileLog(kLogFile);
    Ostrel::logger->setLevel("debug");
  }
  void TearDown() override {
    // The file target is taken off the logger before the directory that holds the file is removed.
    Ostrel::logger->removeLocalFileLog(kLogFile);
    logDir.remove();
  }
};
// The registration runs while globals are initialised, so SetUp comes before the first test. gtest
// owns the environment and deletes it; the variable is there to make the call happen.
const auto* const env = ::testing::AddGlobalTestEnvironment(new LoggerEnv);

std::string md5(const std::string& s) {
  std::string out;
  MD5_string(s.c_str(), out);
  return out;
}

// Reads the file from its beginning on each call, so the result also holds what earlier tests
// logged. Searches in it need text that no other test sends.
std::string logText() {
  std::ifstream in(kLogFile, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class HttpTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    // gtest builds a new fixture object for each test, so rows written by one test do not reach
    // the next. The tests count on two accounts after loading, one of them kestro_gm with the
    // password kestro_pass.
    db = std::make_unique<testdb::Database>("http");
    ASSERT_EQ(db->load(HALVERN_SQL_DIR "/schema/priv.sql"), "");
    ASSERT_EQ(db->load(HALVERN_SQL_DIR "/fixtures-test/priv.sql"), "");
    // The pool is a static of GMService, through which the tasks reach this database. It has to be
    // in place before the first ask().
    GMService::dbConnPool = zDBConnPool::newInstance(infoHashCode);
    ASSERT_TRUE(GMService::dbConnPool->putURL(2, db->getUrl().c_str()));
    IPContainer::newInstance();
    IPContainer::getInstance().ParseStr("10.0.0.1", "reg,chgpass,info,delete");
    IPContainer::getInstance().ParseStr("10.0.0.2", "info");
  }
  void TearDown() override {
    IPContainer::delInstance();
    // The pointer is still null when SetUp stopped before making the pool.
    if (GMService::dbConnPool) zDBConnPool::delInstance(&GMService::dbConnPool);
  }

  // The reply to request from ip, and whether the task ended the connection.
  static std::string ask(const std::string& ip, const std::string& request, int* result = nullptr) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return "socketpair failed";
    // A Unix socket pair has no IPv4 peer address, so the address the allow-list is to see is
    // handed to the task directly.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(40000);
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    int r = 0;
    {
      // The block ends the task before the reply is read. The read loop below stops at end of
      // file, which comes once the task's end of the pair is closed; with that end still open the
      // loop would block.
      HttpTask task(nullptr, sv[0], &addr);
      // With the peer open but silent the task returns 0 and stays usable; the second call, after
      // the write, handles the request.
      EXPECT_EQ(task.httpCore(), 0) << "nothing sent yet";
      EXPECT_EQ(::write(sv[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
      r = task.httpCore();
    }
    // Callers that care only about the reply leave result null.
    if (result) *result = r;
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(sv[1], buf, sizeof(buf))) > 0) reply.append(buf, static_cast<size_t>(n));
    ::close(sv[1]);
    return reply;
  }

  // The slash is added here, so targets are given without one: get("info") sends "GET /info
  // HTTP/1.1", a Host line and the empty line.
  static std::string get(const std::string& target) { return "GET /" + target + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

  // The account name goes into the statement as it stands, so it must not contain a quote.
  std::string stored(const std::string& account) {
    return db->value("SELECT gm_password FROM gm_account WHERE gm_user_name='" + account + "'");
  }

  // Destroyed with the fixture object, which is after TearDown has released the pool connected to
  // it.
  std::unique_ptr<testdb::Database> db;
};

}  // namespace

// The digit before the bar is the outcome: 0 done, 1 bad request or parameter, 2 refused by the
// allow-list, 3 account exists already (or no database, as tested further down), 4 no such
// account, 5 wrong password. All cases share one database, so they rely on none of them changing a
// row.
TEST_F(HttpTaskTest, RequestsAndAnswers) {
  const std::string gmInfo = "0|account=kestro_gm&regtime=2024-06-12 10:00:00&lastupdtime=2024-06-12 10:00:00";
  const struct {
    const char* ip;
    std::string request;
    // The cases also fix the order of the checks. A request without a command gets 1|, so that is
    // found before the allow-list is asked, while "INFO" is a command like any other and gets 2|.
    // A name that fits the pattern but is not stored, such as abc1, gets 4| and not 1|.
    std::string answer;
  } cases[] = {
      // Found, not found; keys of any letter case; values URL-decoded.
      {"10.0.0.1", get("info?account=kestro_gm"), gmInfo},
      {"10.0.0.1", get("info?account=abc1"), "4|"},
      {"10.0.0.1", get("info?Account=kestro_gm"), gmInfo},
      {"10.0.0.1", get("info?ACCOUNT=kestro%5Fgm"), gmInfo},
      {"10.0.0.1", get("info?account=nosuch1&account=kestro_gm"), gmInfo},  // the last one counts
      {"10.0.0.1", get("info?account==kestro_gm&x"), gmInfo},
      {"10.0.0.1", "GET /info?account=kestro_gm", gmInfo},
      // The allow-list: a command not listed for a listed address, an
      // address not listed, a command in another letter case.
      {"10.0.0.2", get("info?account=kestro_gm"), gmInfo},
      {"10.0.0.2", get("reg?account=abcd&password=secret1"), "2|"},
      {"10.0.0.2", get("chgpass?account=kestro_gm&password=kestro_pass&newpassword=newpass1"), "2|"},
      {"10.0.0.3", get("info?account=kestro_gm"), "2|"},
      {"10.0.0.3", get("reg?account=abcd&password=secret1"), "2|"},
      {"10.0.0.1", get("INFO?account=kestro_gm"), "2|"},
      // Malformed request lines.
      {"10.0.0.1", get("info"), "1|"},
      {"10.0.0.1", get("info?"), "1|"},
      {"10.0.0.1", "GET", "1|"},
      {"10.0.0.1", "   \r\n", "1|"},
      {"10.0.0.1", get("?account=kestro_gm"), "1|"},
      // Parameters that fail their pattern or are missing.
      {"10.0.0.1", get("info?account=ab"), "1|"},
      {"10.0.0.1", get("info?account=Abc1"), "1|"},
      {"10.0.0.1", get("info?account=abc_"), "1|"},
      {"10.0.0.1", get("info?account=a%27%20OR%20%271%27%3D%271"), "1|"},
      {"10.0.0.1", get("info?account=abc1%0Aabc1"), "1|"},
      {"10.0.0.1", get("info?account=_Abcdefg"), "4|"},
      {"10.0.0.1", get("info?account=_Abc%5Fdefg"), "4|"},
      {"10.0.0.1", get("info?account=_Abcde"), "1|"},
      {"10.0.0.1", get("info?x=1"), "1|"},
      {"10.0.0.1", get("reg?account=abcd&password=abc"), "1|"},
      {"10.0.0.1", get("reg?account=abcd&password=secret%0A1"), "1|"},
      {"10.0.0.1", get("reg?account=abcd&password=Secret1"), "1|"},
      {"10.0.0.1", get("reg?account=abcd"), "1|"},
      {"10.0.0.1", get("chgpass?account=kestro_gm&password=kestro_pass"), "1|"},
      {"10.0.0.1", get("chgpass?account=kestro_gm&password=kestro_pass&newpassword=x"), "1|"},
      // Listed but not known to the interface.
      {"10.0.0.1", get("delete?account=kestro_gm"), "1|"},
      // The account exists already; no such account; wrong password.
      {"10.0.0.1", get("reg?account=kestro_gm&password=secret1"), "3|"},
      {"10.0.0.1", get("chgpass?account=nosuch1&password=kestro_pass&newpassword=newpass1"), "4|"},
      {"10.0.0.1", get("chgpass?account=kestro_gm&password=wrong_pass&newpassword=newpass1"), "5|"},
  };
  for (const auto& c : cases) {
    int result = 0;
    EXPECT_EQ(ask(c.ip, c.request, &result), c.answer) << c.ip << " " << c.request;
    // The connection ends after one request, whether it was answered with data or refused.
    EXPECT_EQ(result, -1);
  }
  // Nothing above changed a row.
  EXPECT_EQ(stored("kestro_gm"), md5("kestro_pass"));
  // The two fixture accounts; a reg that slipped through would make it three.
  EXPECT_EQ(db->value("SELECT COUNT(*) FROM gm_account"), "2");
}

TEST_F(HttpTaskTest, RegAndChgpassWriteHexMD5) {
  EXPECT_EQ(ask("10.0.0.1", get("reg?account=newgm01&password=newpass1")), "0|");
  EXPECT_EQ(stored("newgm01"), md5("newpass1"));
  // The time is set while the request is handled, so the test reads it back and uses it as the
  // expected value from here on.
  const std::string reg = db->value("SELECT regtime FROM gm_account WHERE gm_user_name='newgm01'");
  EXPECT_EQ(reg, db->value("SELECT lastupdtime FROM gm_account WHERE gm_user_name='newgm01'"));
  // "2024-06-12 10:00:00" has 10 characters of date, a space and 8 of time: 19.
  EXPECT_EQ(reg.size(), 19u) << reg;
  // STR_TO_DATE gives NULL for text that does not fit the format, so "1" means a real date and
  // time.
  EXPECT_EQ(db->value("SELECT STR_TO_DATE('" + reg + "', '%Y-%m-%d %H:%i:%s') IS NOT NULL"), "1");
  EXPECT_EQ(ask("10.0.0.1", get("info?account=newgm01")),
            "0|account=newgm01&regtime=" + reg + "&lastupdtime=" + reg);

  EXPECT_EQ(ask("10.0.0.1", get("chgpass?account=newgm01&password=newpass1&newpassword=other_pw2")), "0|");
  EXPECT_EQ(stored("newgm01"), md5("other_pw2"));
  // The old password given here is the one just replaced, so the request fails and the stored hash
  // stays that of other_pw2.
  EXPECT_EQ(ask("10.0.0.1", get("chgpass?account=newgm01&password=newpass1&newpassword=third_pw3")), "5|");
  EXPECT_EQ(stored("newgm01"), md5("other_pw2"));
  // The update time is not the change's.
  EXPECT_EQ(db->value("SELECT lastupdtime FROM gm_account WHERE gm_user_name='newgm01'"), reg);
}

TEST_F(HttpTaskTest, NoDatabaseGivesThree) {
  // The pool is set aside, not deleted, and put back at the end so that TearDown can release it.
  // The checks between are EXPECTs: an ASSERT that failed would return before the pointer is
  // restored.
  zDBConnPool* pool = GMService::dbConnPool;
  GMService::dbConnPool = nullptr;
  EXPECT_EQ(ask("10.0.0.1", get("info?account=kestro_gm")), "3|");
  EXPECT_EQ(ask("10.0.0.1", get("reg?account=abcd&password=secret1")), "3|");
  EXPECT_EQ(ask("10.0.0.1", get("chgpass?account=kestro_gm&password=kestro_pass&newpassword=newpass1")), "3|");
  GMService::dbConnPool = pool;
}

TEST_F(HttpTaskTest, PeerThatClosesIsDropped) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // The task takes over sv[0], so the test closes only the other end. End of file then gives -1,
  // unlike the 0 for a peer that is merely silent.
  HttpTask task(nullptr, sv[0]);
  ::close(sv[1]);
  EXPECT_EQ(task.httpCore(), -1);
}

// Names are compared after decoding and without regard to case (%77 is w, %50 is P, %70 is p) but
// are printed as they came. The value runs to the next & or space, so "password==secret1=x&y=1"
// becomes "password==******&y=1". An empty value gets the same six stars, so the length does not
// show, and a longer name such as mypassword is left alone.
TEST(HttpTaskMask, PasswordValuesNeverReachTheLog) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"GET /chgpass?account=abcd&password=secret1&newpassword=secret2 HTTP/1.1",
       "GET /chgpass?account=abcd&password=******&newpassword=****** HTTP/1.1"},
      {"GET /reg?PassWord=secret1&account=abcd", "GET /reg?PassWord=******&account=abcd"},
      {"GET /reg?pass%77ord=secret1", "GET /reg?pass%77ord=******"},
      {"GET /reg?%50ASSWORD=secret1&NEW%70assword=secret2", "GET /reg?%50ASSWORD=******&NEW%70assword=******"},
      {"GET /reg?password%00=secret1", "GET /reg?password%00=******"},
      {"GET /reg?password==secret1=x&y=1", "GET /reg?password==******&y=1"},
      {"GET /reg?password=sec/ret1 HTTP/1.1", "GET /reg?password=****** HTTP/1.1"},
      {"GET /reg?password=", "GET /reg?password=******"},
      {"GET /reg?account=abcd&mypassword=visible", "GET /reg?account=abcd&mypassword=visible"},
      {"POST /reg HTTP/1.1\r\n\r\naccount=a&Password=secret1", "POST /reg HTTP/1.1\r\n\r\naccount=a&Password=******"},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpTask::maskPasswords(c.in), c.out) << c.in;
}

TEST_F(HttpTaskTest, LogShowsTheRequestWithoutPasswords) {
  ask("10.0.0.1", get("reg?account=loggm01&PassWord=Hidden_pw1"));
  ask("10.0.0.1", get("reg?account=loggm02&pass%77ord=hidden_pw2"));
  ask("10.0.0.1", get("chgpass?account=loggm02&password=hidden_pw2&NewPassword=hidden_pw3"));
  // The new hash proves that pass%77ord and NewPassword were accepted as parameter names and that
  // the handler worked with the real values; the stars exist in the log only.
  EXPECT_EQ(stored("loggm02"), md5("hidden_pw3"));
  const std::string log = logText();
  EXPECT_NE(log.find("10.0.0.1, GET /chgpass?account=loggm02&password=******&NewPassword=******"), std::string::npos)
      << log;
  for (const char* secret : {"Hidden_pw1", "hidden_pw2", "hidden_pw3"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// A parameter whose name or value holds a control character once decoded
// (%00 and what follows it, a line break, a raw tab or NUL...) is refused as a
// bad parameter in every command and changes nothing: the value is never cut
// at the zero byte and taken for the part before it.
TEST_F(HttpTaskTest, ControlCharactersInAParameterAreRefused) {
  // Folds the whole table into one string, ordered by name so that the comparison at the end does
  // not depend on the order in which rows are returned.
  const std::string before = db->value(
      "SELECT GROUP_CONCAT(CONCAT_WS(',', gm_user_name, gm_password, regtime, lastupdtime) "
      "ORDER BY gm_user_name SEPARATOR ';') FROM gm_account");
  // Held as std::string because one request contains a raw zero byte, at which a plain character
  // pointer would end.
  const std::string requests[] = {
      // The three of the report: an insert, a password change, a look-up.
      get("reg?account=newacct_1%00'+OR+1=1&password=good_pass1"),
      get("chgpass?account=kestro_gm&password=kestro_pass&newpassword=good_pass2%00xyz"),
      get("info?account=kestro_gm%00junk"),
      // A zero byte at the end, in a name, in a parameter no command reads.
      get("info?account=kestro_gm%00"),
      get("info?account%00=kestro_gm"),
      get("info?account=kestro_gm&x=%00"),
      get("info?account=kestro_gm&x%01=1"),
      // Raw bytes as read off the socket.
      std::string("GET /info?account=kestro_gm") + '\0' + "junk HTTP/1.1\r\n\r\n",
      "GET /info?account=kestro_gm\tx HTTP/1.1\r\n\r\n",
      "GET /reg?account=newacct_2&password=good_pass1\x7f HTTP/1.1\r\n\r\n",
  };
  for (const std::string& r : requests) EXPECT_EQ(ask("10.0.0.1", r), "1|") << r;

  // Every control character, escaped, in every parameter of every command.
  std::vector<std::string> controls;
  for (int c = 0; c < 0x20; ++c) {
    // Room for exactly the percent sign, two digits and the terminating zero: 10 becomes "%0A".
    char hex[4];
    std::snprintf(hex, sizeof(hex), "%%%02X", c);
    controls.push_back(hex);
  }
  // 0x7F is a control character outside the range of the loop. Both spellings are tried because
  // hex digits may be of either case, which makes 34 strings in all.
  controls.push_back("%7F");
  controls.push_back("%7f");
  for (const std::string& c : controls) {
    // The character is tried at the end of values, in front of one and inside a name: 8 requests
    // for each of the 34 strings, 272 in total.
    const std::string sets[] = {
        "reg?account=newacct_3" + c + "&password=good_pass1",
        "reg?account=newacct_3&password=good_pass1" + c,
        "reg?account=newacct_3&password=" + c + "good_pass1",
        "chgpass?account=kestro_gm" + c + "&password=kestro_pass&newpassword=good_pass2",
        "chgpass?account=kestro_gm&password=kestro_pass" + c + "&newpassword=good_pass2",
        "chgpass?account=kestro_gm&password=kestro_pass&newpassword=good_pass2" + c,
        "info?account=kestro_gm" + c,
        "info?" + c + "account=kestro_gm",
    };
    for (const std::string& s : sets) EXPECT_EQ(ask("10.0.0.1", get(s)), "1|") << s;
  }
  // The allow-list still answers first.
  EXPECT_EQ(ask("10.0.0.3", get("info?account=kestro_gm%00junk")), "2|");

  const std::string after = db->value(
      "SELECT GROUP_CONCAT(CONCAT_WS(',', gm_user_name, gm_password, regtime, lastupdtime) "
      "ORDER BY gm_user_name SEPARATOR ';') FROM gm_account");
  EXPECT_EQ(after, before) << "no row changed";
  EXPECT_EQ(db->value("SELECT COUNT(*) FROM gm_account"), "2");
  EXPECT_EQ(stored("kestro_gm"), md5("kestro_pass"));
  // The refused requests reach the log on one line each, the zero byte shown.
  EXPECT_NE(logText().find("GET /info?account=kestro_gm\\x00junk HTTP/1.1\\r\\n\\r\\n"), std::string::npos);
}
