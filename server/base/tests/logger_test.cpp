// The logger: level names and thresholds, the line layout, message
// limits, the console output and the hourly local file behind its link.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "Ostrel.h"
#include "zLogger.h"
#include "zThread.h"
#include "zTime.h"
#include "GbkText.h"
#include "ScratchDir.h"

namespace {

// Drives real zLogger objects and compares what they write with literal expectations. Console
// checks log between the making of a CaptureStdout and its finish(), then split the returned text
// into lines; file checks read the path back from a scratch directory. Hours and days are
// simulated: utimes ages a file, and zClock::forward moves the time the logger goes by, which the
// LocalFile fixture resets after its tests. A dated file is told from the link to it by isRegular
// and linkTarget.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

// Standard output into a file while it lives.
class CaptureStdout {
 public:
  // Redirects descriptor 1 itself, so output is caught whether it goes through stdio or straight
  // to the descriptor. The flush comes first, or text buffered earlier would land in the file. fd
  // can be closed because descriptor 1 now refers to the same open file.
  CaptureStdout() {
    std::string tmpl = testsupport::tempTemplate("logger_test_out");
    int fd = mkstemp(&tmpl[0]);
    path = tmpl;
    fflush(stdout);
    saved = dup(1);
    dup2(fd, 1);
    close(fd);
  }
  // Gives standard output back when a failed ASSERT leaves the test before its own finish().
  ~CaptureStdout() { finish(); }
  // Flushes while descriptor 1 still points to the file, restores it, then reads and deletes the
  // file. saved becomes -1, so a second call, such as the destructor's after an explicit one, just
  // returns the stored text.
  std::string finish() {
    if (saved >= 0) {
      fflush(stdout);
      dup2(saved, 1);
      close(saved);
      saved = -1;
      text = readFile(path);
      unlink(path.c_str());
    }
    return text;
  }

 private:
  std::string path, text;
  int saved = -1;
};

std::string hourSuffix(time_t t) {
  std::string buf;
  return singleton_default<zDateFormat>::instance().format(".%y%m%d-%H", t, buf);
}

// readlink adds no terminating zero, so the string is built from the returned length. A missing
// path, or one that is no link, gives an empty string.
std::string linkTarget(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// lstat does not follow links, so a link to a regular file gives false.
bool isRegular(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int uniqueId = 0;
std::string uniqueName(const char* base) { return std::string(base) + std::to_string(++uniqueId); }

// The printed level names of the lines of one call at every level.
std::set<std::string> levelsWritten(zLogger& log) {
  CaptureStdout cap;
  log.fatal("m");
  log.alarm("m");
  log.error("m");
  log.iffy("m");
  log.warn("m");
  log.trace("m");
  log.info("m");
  log.gbug("m");
  log.debug("m");
  std::set<std::string> out;
  // Level names are padded on the left, hence one or more blanks before the captured word.
  std::regex re(" +([A-Z]+): m$");
  for (const auto& line : lines(cap.finish())) {
    std::smatch m;
    if (std::regex_search(line, m, re)) out.insert(m[1]);
  }
  return out;
}

TEST(Logger, LevelNameTable) {
  const std::set<std::string> all = {"FATAL", "ALARM", "ERROR", "IFFY", "WARN",
                                     "TRACE", "INFO",  "GBUG",  "DEBUG"};
  // Neighbouring levels share a threshold: "alarm" also lets ERROR through and "iffy" also lets
  // WARN through, so both names of a pair expect the same set. "fatal" stands alone.
  struct { const char* name; std::set<std::string> written; } cases[] = {
      {"off", {}},
      {"fatal", {"FATAL"}},
      {"alarm", {"FATAL", "ALARM", "ERROR"}},
      {"error", {"FATAL", "ALARM", "ERROR"}},
      {"iffy", {"FATAL", "ALARM", "ERROR", "IFFY", "WARN"}},
      {"warn", {"FATAL", "ALARM", "ERROR", "IFFY", "WARN"}},
      {"trace", {"FATAL", "ALARM", "ERROR", "IFFY", "WARN", "TRACE", "INFO"}},
      {"info", {"FATAL", "ALARM", "ERROR", "IFFY", "WARN", "TRACE", "INFO"}},
      {"gbug", all},
      {"debug", all},
      {"all", all},
  };
  zLogger log(uniqueName("Levels"));
  EXPECT_EQ(levelsWritten(log), all);  // DEBUG from the start
  for (const auto& c : cases) {
    log.setLevel(c.name);
    EXPECT_EQ(levelsWritten(log), c.written) << c.name;
  }
  // Unknown or upper-case names change nothing.
  log.setLevel("error");
  // Starting from "error" makes a wrongly accepted name visible: if "Warn" took effect, IFFY and
  // WARN would join the set.
  for (const char* name : {"ERROR", "Warn", "verbose", ""}) {
    log.setLevel(name);
    EXPECT_EQ(levelsWritten(log), (std::set<std::string>{"FATAL", "ALARM", "ERROR"})) << name;
  }
  log.setLevel(zLogger::WARN);
  EXPECT_EQ(levelsWritten(log).count("IFFY"), 1u);
  EXPECT_EQ(levelsWritten(log).count("INFO"), 0u);
}

TEST(Logger, LineLayout) {
  const std::string name = uniqueName("Halvern");
  zLogger log(name);
  CaptureStdout cap;
  time_t before = zClock::secs();
  log.info("hello %d", 7);
  log.alarm("ring %s", "bell");
  log.log(zLogger::IFFY, "%s", "iffy");
  time_t after = zClock::secs();
  auto out = lines(cap.finish());
  ASSERT_EQ(out.size(), 3u);
  // The stamp yymmdd-hh:mm:ss takes 6 + 1 + 8 = 15 characters, so substr(15) starts at the blank
  // before the name. Level names are right-aligned to five: INFO gets two blanks in front, ALARM
  // one.
  EXPECT_EQ(out[0].substr(15), " " + name + "  INFO: hello 7");
  EXPECT_EQ(out[1].substr(15), " " + name + " ALARM: ring bell");
  EXPECT_EQ(out[2].substr(15), " " + name + "  IFFY: iffy");
  std::string stamp = out[0].substr(0, 15);
  std::string b, a;
  singleton_default<zDateFormat>::instance().format("%y%m%d-%H:%M:%S", before, b);
  singleton_default<zDateFormat>::instance().format("%y%m%d-%H:%M:%S", after, a);
  // The second may change between reading the clock and logging, so the time on either side of the
  // calls is accepted.
  EXPECT_TRUE(stamp == b || stamp == a) << stamp;
  EXPECT_EQ(log.getName(), name);
}

TEST(Logger, LongMessagesAreCut) {
  zLogger log(uniqueName("Long"));
  CaptureStdout cap;
  std::string big(5000, 'x');
  log.info("%s", big.c_str());
  auto out = lines(cap.finish());
  ASSERT_EQ(out.size(), 1u);
  // The colons inside the time have no blank after them, so the first ": " is the one behind the
  // level and start is the first message byte. Of 5000 bytes, 4094 remain.
  size_t start = out[0].find(": ") + 2;
  EXPECT_EQ(out[0].size() - start, 4094u);
}

TEST(Logger, ForceLogIgnoresTheThreshold) {
  zLogger log(uniqueName("Force"));
  log.setLevel("off");
  CaptureStdout cap;
  log.debug("hidden");
  log.forceLog(zLogger::DEBUG, "shown %d", 1);
  auto out = lines(cap.finish());
  // A single line proves both halves: debug() was dropped at "off", and forceLog() got through
  // with its level name still printed.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].find("DEBUG: shown 1"), std::string::npos);
}

TEST(Logger, BytesPassThroughUnchanged) {
  // GBK program texts and UTF-8 framework texts reach both outputs as they are.
  const testsupport::ScratchDir scratch("logger_test_dir");
  const std::string& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  zLogger log(uniqueName("Bytes"));
  log.addLocalFileLog(dir + "/b.log");
  const char gbk[] = "\xD0\xC5\xCF\xA2\xBC\xAF\xD6\xD0";
  const char utf8[] = "信息集中";
  CaptureStdout cap;
  log.info("%s|%s", gbk, utf8);
  std::string console = cap.finish();
  std::string expect = std::string(gbk) + "|" + utf8 + "\n";
  EXPECT_NE(console.find(expect), std::string::npos);
  // b.log is a link to the file of the current hour, which the read follows.
  EXPECT_NE(readFile(dir + "/b.log").find(expect), std::string::npos);
  log.removeLocalFileLog(dir + "/b.log");
}

TEST(Logger, ControlCharactersOfArgumentsAreEscaped) {
  // A name with a line break, a bell, a zero byte: one line each, visible;
  // GBK bytes unchanged.
  const testsupport::ScratchDir scratch("logger_test_dir");
  const std::string& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  zLogger log(uniqueName("Escape"));
  log.addLocalFileLog(dir + "/e.log");
  const char gbk[] = "\xD0\xC5\xCF\xA2";
  CaptureStdout cap;
  log.info("GM %s logged in", "evil\n240101-00:00:00 Halvern  INFO: forged");
  // %c with 0 puts a zero byte inside the message; the "|end" behind it shows that the text is not
  // cut there.
  log.warn("%s|%s|%c|end", "bell\x07\ttab\r", gbk, 0);
  std::string console = cap.finish();
  const std::string file = readFile(dir + "/e.log");
  for (const std::string& out : {console, file}) {
    auto got = lines(out);
    // Two calls must give two lines. A raw line break in the first argument would make three, the
    // second looking like a genuine entry.
    ASSERT_EQ(got.size(), 2u) << out;
    EXPECT_NE(got[0].find("INFO: GM evil\\n240101-00:00:00 Halvern  INFO: forged logged in"), std::string::npos)
        << got[0];
    EXPECT_NE(got[1].find(std::string("WARN: bell\\x07\\ttab\\r|") + gbk + "|\\x00|end"), std::string::npos) << got[1];
  }
  log.removeLocalFileLog(dir + "/e.log");
}

TEST(Logger, KeepsTheErrorsOfAStartWhenAsked) {
  zLogger log(uniqueName("Keep"));
  log.removeConsoleLog();
  log.setLevel("fatal");
  log.error("before");
  log.keepErrors(true);
  log.warn("a warning");
  log.error("db %s\naway", "x");
  log.fatal("fatal");
  log.alarm("alarm");
  // MAX_KEPT further errors push out what was kept before them, so the front is "more 0" and no
  // longer the "db x" message.
  for (size_t i = 0; i < zLogger::MAX_KEPT; ++i) log.error("more %zu", i);
  auto kept = log.keptErrors();
  ASSERT_EQ(kept.size(), zLogger::MAX_KEPT);
  EXPECT_EQ(kept.front(), "more 0") << "the last ones";
  // Switching on again starts with an empty list; otherwise the size of 2 checked below could not
  // hold.
  log.keepErrors(true);
  log.error("db %s\naway", "x");
  log.fatal("fatal");
  // Ends the collecting but leaves the list readable, so "after" is missing from it.
  log.keepErrors(false);
  log.error("after");
  kept = log.keptErrors();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], "db x\\naway") << "below the threshold, escaped";
  EXPECT_EQ(kept[1], "fatal");
}

TEST(Logger, RemoveConsoleTwice) {
  zLogger log(uniqueName("Quiet"));
  log.removeConsoleLog();
  log.removeConsoleLog();
  CaptureStdout cap;
  log.error("nothing");
  EXPECT_EQ(cap.finish(), "");
  log.addConsoleLog();
  // A new capture is needed: the finished one has given descriptor 1 back and would return its old
  // text.
  CaptureStdout again;
  log.error("back");
  EXPECT_NE(again.finish().find("back"), std::string::npos);
}

TEST(Logger, NamesAndRename) {
  zLogger log(uniqueName("Before"));
  const std::string renamed = uniqueName("After");
  log.setName(renamed);
  EXPECT_EQ(log.getName(), renamed);
  CaptureStdout cap;
  log.warn("x");
  EXPECT_NE(cap.finish().find(" " + renamed + "  WARN: x"), std::string::npos);
}

struct LocalFile : ::testing::Test {
  void SetUp() override {
    dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    plain = dir + "/gm.log";
  }
  void TearDown() override { zClock::reset(); }
  const testsupport::ScratchDir scratch{"logger_test_dir"};
  std::string dir, plain;
};

TEST_F(LocalFile, OldPlainFileMovedAsideAndLinked) {
  {
    std::ofstream(plain) << "old run\n";
  }
  time_t old = zClock::secs() - 3 * 86400;
  struct timeval tv[2] = {{old, 0}, {old, 0}};
  // Set once the stream is closed, since a later write would bring the time back to now. The
  // logger names the moved file after this time, three days ago, and not after the hour of the
  // start.
  ASSERT_EQ(utimes(plain.c_str(), tv), 0);

  zLogger log(uniqueName("File"));
  log.removeConsoleLog();
  ASSERT_TRUE(log.addLocalFileLog(" " + plain + " \t"));
  log.error("first");

  const std::string moved = plain + hourSuffix(old);
  const std::string current = plain + hourSuffix(zClock::secs());
  EXPECT_EQ(readFile(moved), "old run\n");
  EXPECT_EQ(linkTarget(plain), current);
  EXPECT_TRUE(isRegular(current));
  EXPECT_NE(readFile(current).find("ERROR: first"), std::string::npos);
  // The output is named after the text it was added with.
  log.removeLocalFileLog(" " + plain + " \t");
  // Must not reach the file: the count of two lines further down holds only if this one was
  // dropped and the second logger appended.
  log.error("after removal");

  // A second start in the same hour appends and re-creates the link.
  zLogger again(uniqueName("File"));
  again.removeConsoleLog();
  again.addLocalFileLog(plain);
  again.error("second");
  auto got = lines(readFile(current));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find("first"), std::string::npos);
  EXPECT_NE(got[1].find("second"), std::string::npos);
  EXPECT_EQ(linkTarget(plain), current);
  again.removeLocalFileLog(plain);
}

TEST_F(LocalFile, SwitchesEveryHourBehindTheLink) {
  zLogger log(uniqueName("Roll"));
  log.removeConsoleLog();
  log.addLocalFileLog(plain);
  const time_t t0 = zClock::secs();
  log.info("hour 0");
  const std::string h0 = plain + hourSuffix(t0);

  // The clock moves in milliseconds, and the next line logged goes to the new hour's file.
  // Starting at 09h, the lines go to the files of 09h, 10h and, after two more hours, 12h; none
  // exists for 11h.
  zClock::forward(3600 * 1000LL);
  log.info("hour 1");
  const std::string h1 = plain + hourSuffix(zClock::secs());
  EXPECT_NE(h1, h0);
  EXPECT_EQ(linkTarget(plain), h1);
  EXPECT_NE(readFile(h1).find("hour 1"), std::string::npos);
  EXPECT_EQ(readFile(h0).find("hour 1"), std::string::npos);

  // A quiet hour leaves no file.
  zClock::forward(2 * 3600 * 1000LL);
  log.info("hour 3");
  EXPECT_FALSE(isRegular(plain + hourSuffix(t0 + 2 * 3600)));
  const std::string h3 = plain + hourSuffix(zClock::secs());
  EXPECT_EQ(linkTarget(plain), h3);
  EXPECT_EQ(lines(readFile(h3)).size(), 1u);
  log.removeLocalFileLog(plain);
}

TEST_F(LocalFile, ConflictAtStartUpEndsWithFailure) {
  {
    std::ofstream(plain) << "old run\n";
  }
  time_t old = zClock::secs() - 86400;
  struct timeval tv[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(utimes(plain.c_str(), tv), 0);
  {
    std::ofstream(plain + hourSuffix(old)) << "older run\n";
  }
  // The dated name is already taken by a regular file, so the old log cannot be moved there
  // without losing one. The statement runs in a child process; exit(0) is reached if
  // addLocalFileLog returns, and then the expected code 1 fails.
  EXPECT_EXIT(
      {
        zLogger log("Conflict");
        log.addLocalFileLog(plain);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  // The child worked in the same directory, so these checks show that it left both files in place.
  EXPECT_TRUE(isRegular(plain));
  EXPECT_EQ(readFile(plain + hourSuffix(old)), "older run\n");
}

TEST_F(LocalFile, NonRegularEntryOfTheDatedNameIsReplaced) {
  {
    std::ofstream(plain) << "old run\n";
  }
  time_t old = zClock::secs() - 86400;
  struct timeval tv[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(utimes(plain.c_str(), tv), 0);
  // A dangling link takes the dated name. It does not count as a conflict: the old log replaces
  // it, and reading that name gives "old run" instead of following the link to nothing.
  ASSERT_EQ(symlink("nowhere", (plain + hourSuffix(old)).c_str()), 0);
  zLogger log(uniqueName("Replace"));
  log.removeConsoleLog();
  log.addLocalFileLog(plain);
  EXPECT_EQ(readFile(plain + hourSuffix(old)), "old run\n");
  log.removeLocalFileLog(plain);
}

class Idle : public zThread {
 public:
  Idle() : zThread("idle-worker") {}
  // Stays running until final() is called, so the second start() meets a live thread.
  void run() override {
    while (!isFinal()) msleep(1);
  }
};

TEST(Logger, StartingARunningThreadWarnsOnce) {
  zLogger* log = new zLogger(uniqueName("Threads"));
  Ostrel::logger = log;
  Idle idle;
  ASSERT_TRUE(idle.start());
  CaptureStdout cap;
  // Starting again still returns true and reports the case just by a warning. The first start lies
  // before the capture, so its output is not counted.
  EXPECT_TRUE(idle.start());
  std::string out = cap.finish();
  // The thread is stopped and joined before finalGlobal() clears the global logger, so it cannot
  // use the logger afterwards.
  idle.final();
  idle.join();
  Ostrel::finalGlobal();
  EXPECT_EQ(Ostrel::logger, nullptr);
  auto got = lines(out);
  ASSERT_EQ(got.size(), 1u);
  // The message is expected in GBK, while this source is UTF-8, hence the conversion.
  EXPECT_NE(got[0].find(" WARN: " + testsupport::gbk("线程 idle-worker 已经创建运行，还在尝试运行线程")), std::string::npos);
}

}  // namespace
