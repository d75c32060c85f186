// The command-line parser's option table, and a sample program started
// as a server starts: level from the command line, the hourly file behind
// its link, argp's help, version and usage errors.
#include <gtest/gtest.h>

#include <argp.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "zArg.h"
#include "zTime.h"
#include "GbkText.h"
#include "ScratchDir.h"

namespace {

TEST(Arg, OptionTableGrowsInOrder) {
  zArg* arg = zArg::getArg();
  EXPECT_EQ(arg, zArg::getArg());
  ASSERT_EQ(arg->options().size(), 1u);
  EXPECT_EQ(arg->options().back().name, nullptr);

  const struct argp_option two[] = {
      {"one", '1', nullptr, 0, "one", 0},
      {"two", '2', nullptr, 0, "two", 0},
      {nullptr, 0, nullptr, 0, nullptr, 0},
  };
  // A short key without a long name ends its table.
  const struct argp_option three[] = {
      {"three", '3', nullptr, 0, "three", 0},
      {"four", '4', nullptr, 0, "four", 0},
      {"five", '5', "x", 0, "five", 0},
      {nullptr, 'z', nullptr, 0, "ends the table", 0},
      {"never", 'n', nullptr, 0, "never", 0},
      {nullptr, 0, nullptr, 0, nullptr, 0},
  };
  arg->add(two, nullptr, nullptr, nullptr);
  arg->addOptions(three);
  arg->addOptions(nullptr);
  std::string keys;
  for (const auto& o : arg->options()) keys.push_back(o.name ? static_cast<char>(o.key) : '|');
  EXPECT_EQ(keys, "12345|");
  zArg::removeArg();
  EXPECT_EQ(zArg::getArg()->options().size(), 1u);
  zArg::removeArg();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the sample program in dir with args.
Outcome runSample(const std::string& dir, const std::vector<std::string>& args) {
  Outcome r;
  const std::string out = dir + "/stdout", err = dir + "/stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) _exit(121);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SAMPLE_SERVER));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SAMPLE_SERVER, argv.data());
    _exit(122);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
  r.out = readFile(out);
  r.err = readFile(err);
  return r;
}

void writeConfig(const std::string& dir, const std::string& logName) {
  std::ofstream(dir + "/configGM.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Ostrel>\n  <global>\n    <log>debug</log>\n  </global>\n"
         "  <Sample>\n    <logfilename>" << logName << "</logfilename>\n  </Sample>\n</Ostrel>\n";
}

std::string hourSuffix(time_t t) {
  std::string buf;
  return singleton_default<zDateFormat>::instance().format(".%y%m%d-%H", t, buf);
}

void ageFile(const std::string& path, time_t t) {
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

TEST(SampleProgram, LevelFromCommandLineIntoTheHourlyFile) {
  const testsupport::ScratchDir scratch("arg_test");
  const std::string& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  writeConfig(dir, "sample.log");
  const std::string plain = dir + "/sample.log";
  std::ofstream(plain) << "earlier run\n";
  const time_t old = time(nullptr) - 2 * 86400;
  ageFile(plain, old);

  Outcome r = runSample(dir, {"-l", "error"});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string current = "sample.log" + hourSuffix(time(nullptr));
  char target[512] = {0};
  ASSERT_GT(readlink(plain.c_str(), target, sizeof(target) - 1), 0);
  EXPECT_EQ(std::string(target), current);
  EXPECT_EQ(readFile(plain + hourSuffix(old)), "earlier run\n");

  std::stringstream lines(readFile(dir + "/" + current));
  std::vector<std::string> levels;
  std::string line;
  while (std::getline(lines, line)) levels.push_back(line.substr(line.find(" Sample ") + 8));
  EXPECT_EQ(levels, (std::vector<std::string>{"FATAL: fatal line", "ALARM: alarm line", "ERROR: error line"}));
  // The console got the same lines.
  EXPECT_NE(r.out.find("ALARM: alarm line"), std::string::npos);
  EXPECT_EQ(r.out.find("warn line"), std::string::npos);
}

TEST(SampleProgram, ConflictingLogNameStopsWithFailure) {
  const testsupport::ScratchDir scratch("arg_test");
  const std::string& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  writeConfig(dir, "sample.log");
  const std::string plain = dir + "/sample.log";
  const time_t old = time(nullptr) - 86400;
  std::ofstream(plain) << "earlier run\n";
  ageFile(plain, old);
  std::ofstream(plain + hourSuffix(old)) << "older run\n";

  Outcome r = runSample(dir, {"-l", "error"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(testsupport::gbk("不是符号连接，必须重新命名为")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(testsupport::gbk("程序异常退出。")), std::string::npos) << r.err;
  EXPECT_EQ(readFile(plain), "earlier run\n");
}

TEST(SampleProgram, ArgpTexts) {
  const testsupport::ScratchDir scratch("arg_test");
  const std::string& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  writeConfig(dir, "");

  Outcome version = runSample(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Program version :\t0.0.0\nBuild version   :\t\"build041224.0000\"\n");

  Outcome help = runSample(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"Usage:", "-l, --log=level", "Log level", "-f, --logfilename=filename",
                           "Log file name", "framework start-up test program.", "--version"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;

  Outcome bad = runSample(dir, {"--bogus"});
  EXPECT_EQ(bad.status, 64);  // argp's usage error
  EXPECT_NE(bad.err.find("unrecognized option '--bogus'"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("--help"), std::string::npos) << bad.err;

  Outcome missing = runSample(dir, {"-l"});
  EXPECT_EQ(missing.status, 64);
  EXPECT_NE(missing.err.find("requires an argument"), std::string::npos) << missing.err;
}

TEST(SampleProgram, EmptyFileNameAddsNoFile) {
  const testsupport::ScratchDir scratch("arg_test");
  const std::string& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  writeConfig(dir, "sample.log");
  Outcome r = runSample(dir, {"-f", ""});
  EXPECT_EQ(r.status, 0);
  struct stat st;
  EXPECT_NE(lstat((dir + "/sample.log").c_str(), &st), 0);
  EXPECT_NE(r.out.find("DEBUG: debug line"), std::string::npos);
}

}  // namespace
