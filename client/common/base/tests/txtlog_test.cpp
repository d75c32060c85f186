// The text log: file name, level threshold, append on restart.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TxtLog.h"
#include "Utility.h"

namespace {

// Binary mode keeps "\r\n" as two bytes, so the tests see exactly what is on disk. A file that
// cannot be opened gives an empty string.
std::string Slurp(const std::wstring& path) {
  std::ifstream f(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Builds a name only and creates nothing. The process id, tick count and counter keep runs, and
// calls within one tick, apart.
std::wstring FreshDir(const wchar_t* name) {
  static int counter = 0;
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  return std::wstring(tmp) + L"kestro_" + name + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(GetTickCount()) + L"_" + std::to_wstring(++counter) + L"\\log\\";
}

const time_t k20160307 = 1457354096;  // 2016-03-07 12:34:56 UTC

// The last two times are one second apart across the new year, so a local-time date would fail in
// other zones. Month and day carry no leading zero.
TEST(TxtLog, FileNameIsTheUtcDate) {
  EXPECT_EQ(TxtLogClass::FileNameFor(k20160307), L"2016_3_7.txt");
  EXPECT_EQ(TxtLogClass::FileNameFor(1451606399), L"2015_12_31.txt");  // 23:59:59 UTC
  EXPECT_EQ(TxtLogClass::FileNameFor(1451606400), L"2016_1_1.txt");
}

TEST(TxtLog, MissingFolderIsCreatedAndSecondStartAppends) {
  std::wstring dir = FreshDir(L"append");
  {
    TxtLogClass log(dir, k20160307);
    EXPECT_EQ(log.GetPath(), dir + L"2016_3_7.txt");
    EXPECT_TRUE(log.Write("first\n", 6, 6));
  }
  {
    TxtLogClass log(dir, k20160307 + 3600);  // later the same day
    EXPECT_TRUE(log.Write("second\n", 7, 6));
  }
  // Text mode: line ends as the platform writes them.
  EXPECT_EQ(Slurp(dir + L"2016_3_7.txt"), "first\r\nsecond\r\n");
}

TEST(TxtLog, LevelThreshold) {
  struct Row {
    unsigned dump;
    const char* want;
  } rows[] = {{6, "146"}, {4, "14"}, {0, ""}};
  // A text is kept when its level is not above the threshold: with 4, levels 1 and 4 pass and 6 is
  // dropped, giving "14". Dropped texts still answer true.
  for (const Row& r : rows) {
    std::wstring dir = FreshDir(L"level");
    TxtLogClass log(dir, k20160307);
    EXPECT_EQ(log.GetLevel(), 6u);  // until the configuration sets it
    log.SetLevel(r.dump);
    for (const char* t : {"1", "4", "6"}) EXPECT_TRUE(log.Write(t, 1, static_cast<unsigned>(t[0] - '0')));
    // The log is still open here, so Write must have put its text into the file before returning.
    EXPECT_EQ(Slurp(dir + L"2016_3_7.txt"), r.want) << r.dump;
  }
}

TEST(TxtLog, TextsRunOnWithoutSeparator) {
  std::wstring dir = FreshDir(L"runon");
  TxtLogClass log(dir, k20160307);
  std::string a = "CEvent create failed.", b = "next\n";
  log.Write(a.data(), a.size(), 1);
  log.Write(b.data(), b.size(), 6);
  log.Write("", 0, 6);
  EXPECT_FALSE(log.Write(nullptr, 3, 6));
  EXPECT_EQ(Slurp(dir + L"2016_3_7.txt"), "CEvent create failed.next\r\n");
}

TEST(TxtLog, UnopenableLogReportsFailure) {
  // The log folder is a file: nothing can be opened there.
  std::wstring dir = FreshDir(L"blocked");
  // Cuts the five characters "\log\", so that a plain file can take the folder's name.
  std::wstring parent = dir.substr(0, dir.size() - 5);
  CreateDirectories(parent);
  std::ofstream(std::wstring(parent + L"\\log").c_str()) << "x";
  TxtLogClass log(dir, k20160307);
  EXPECT_FALSE(log.Write("lost\n", 5, 6));
  // Level 7 is above the initial threshold of 6, so the text is dropped and the unopenable file
  // does not count as a failure.
  EXPECT_TRUE(log.Write("filtered\n", 9, 7));
}

TEST(TxtLog, OpenSwitchesFiles) {
  std::wstring dir = FreshDir(L"switch");
  TxtLogBase log;
  EXPECT_FALSE(log.Open(L"nobackslash.txt", std::ios::out | std::ios::app));
  EXPECT_TRUE(log.Open(dir + L"a.txt", std::ios::out | std::ios::app | std::ios::binary));
  log.Write("a\n", 2, 6);
  // Opening the same path again must keep its content: a.txt still holds "a\n" once at the end.
  EXPECT_TRUE(log.Open(dir + L"a.txt", std::ios::out | std::ios::app | std::ios::binary));
  EXPECT_TRUE(log.Open(dir + L"b.txt", std::ios::out | std::ios::app | std::ios::binary));
  log.Write("b\n", 2, 6);
  EXPECT_EQ(Slurp(dir + L"a.txt"), "a\n");  // binary: no line-end translation
  EXPECT_EQ(Slurp(dir + L"b.txt"), "b\n");
}

TEST(TxtLog, ProcessLogLivesInTheProgramFolder) {
  EXPECT_EQ(GetLogDirW(), GetModuleDirW() + L"\\log\\");
  TxtLogBase& log = TxtLogBase::Instance();
  EXPECT_EQ(&log, &TxtLogBase::Instance());
  EXPECT_EQ(log.GetPath(), GetLogDirW() + TxtLogClass::FileNameFor(time(nullptr)));
  // The process log is appended to across runs; the process id tells this run's mark from older
  // ones.
  std::string mark = "txtlog test mark " + std::to_string(GetCurrentProcessId()) + "\n";
  TxtLogBase::Log(mark, 6);
  // The argument "%s" must come out literally, which shows that the text is formatted only once.
  TxtLogBase::Logf(6, "formatted %s %d\n", "%s", 5);
  std::string all = Slurp(log.GetPath());
  // Searched without its line end, so the check does not depend on how that is written.
  EXPECT_NE(all.find(mark.substr(0, mark.size() - 1)), std::string::npos);
  EXPECT_NE(all.find("formatted %s 5"), std::string::npos);
}

}  // namespace
