// The operation log: 512-byte scrambled records per game, kind and day.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "LoggerManager.h"
#include "TxtLog.h"
#include "Utility.h"

namespace {

// Writes operation log entries into a temp folder and reads the files back as raw bytes. The
// LoggerManager under test takes names from FakeContext and the time from the fixture's now, so
// the expected text can be built exactly. Unscramble turns each 512-byte record back into text,
// which is compared with the expected entry padded with spaces. A missing file reads as an empty
// string, so a failed write shows up as a wrong size.
std::string Slurp(const std::wstring& path) {
  std::ifstream f(path.c_str(), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Knows one zone and one country and answers other ids with an empty name, so a name in a record
// proves that its id was looked up.
class FakeContext : public LoggerContext {
 public:
  explicit FakeContext(std::string game) : m_game(std::move(game)) {}
  std::string GetGameName() const override { return m_game; }
  std::string GetZoneName(DWORD zoneId) const override { return zoneId == 0x00070003 ? "双线3区" : ""; }
  std::string GetCountryName(int id) const override { return id == 2 ? "魏国" : ""; }
  std::string GetGmName() const override { return "值班GM"; }

 private:
  std::string m_game;
};

class LoggerManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // Process id and tick count separate runs; the growing counter separates tests that start
    // within the same tick.
    base = std::wstring(tmp) + L"kestro_oplog_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(GetTickCount() + counter++);
  }
  std::unique_ptr<LoggerManager> Make(const std::string& game, int gameId = 7) {
    auto m = std::make_unique<LoggerManager>(gameId, std::make_shared<FakeContext>(game));
    m->SetBaseDir(base);
    // The lambda reads now at each call, so a test can change the day after the manager exists.
    m->SetClock([this] { return now; });
    return m;
  }
  // Uses local time, as the log does, so the expected text holds in whatever time zone the test
  // runs.
  std::string Stamp() const {
    struct tm local = {};
    localtime_s(&local, &now);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
  }
  std::string Date() const { return Stamp().substr(0, 10); }

  static int counter;
  std::wstring base;
  time_t now = 1457354096;
};
int LoggerManagerTest::counter = 0;

// The text must not exceed 512 bytes, since the unsigned subtraction would wrap.
std::string Padded(const std::string& text) { return text + std::string(512 - text.size(), ' '); }

TEST_F(LoggerManagerTest, NoticeRecordsUnscrambleToTheEntryText) {
  auto log = Make("远帆");
  NoticeLogFields n;
  n.gmName = "小李";
  n.zoneId = 0x00070003;
  n.countryId = 2;
  n.startTime = 1457354096;
  n.endTime = 1457357696;
  n.content = "今晚维护";
  ASSERT_TRUE(log->LogNotice(n, 2));
  ASSERT_TRUE(log->LogNotice(n, 3));
  // Kind 9 has no wording of its own: its record goes from the GM name straight to the tail, where
  // 2 and 3 insert publish and delete texts.
  ASSERT_TRUE(log->LogNotice(n, 9));

  std::wstring path = base + L"\\log\\" + AnsiToWide("远帆") + L"\\N_" + AnsiToWide(Date()) + L".lg";
  EXPECT_EQ(log->FilePath(L'N', now), path);
  std::string data = Slurp(path);
  ASSERT_EQ(data.size(), 3 * 512u);
  std::string tail = "   服务：双线3区   国家：魏国   开始时间" + FormatTime(n.startTime) + "   结束时间" +
                     FormatTime(n.endTime) + "   公告内容：今晚维护";
  EXPECT_EQ(LoggerManager::Unscramble(data.substr(0, 512)), Padded(Stamp() + "   小李   发布重要公告" + tail));
  EXPECT_EQ(LoggerManager::Unscramble(data.substr(512, 512)), Padded(Stamp() + "   小李   删除重要公告" + tail));
  EXPECT_EQ(LoggerManager::Unscramble(data.substr(1024)), Padded(Stamp() + "   小李   " + tail));
  // The bytes on disk are not the plain text.
  EXPECT_EQ(data.find("公告"), std::string::npos);
  // The last byte is padding, so this shows that the filling spaces are scrambled along with the
  // text.
  EXPECT_EQ(static_cast<unsigned char>(data[511]), static_cast<unsigned char>(' ' - kOpLogScramble));
}

TEST_F(LoggerManagerTest, PunishAndSensitiveWordEntries) {
  auto log = Make("远帆");
  PunishLogFields p;
  p.punishName = "禁言";
  p.userName = "玩家A";
  p.server = "一区";
  p.country = "蜀国";
  p.duration = 3600;
  p.reason = "刷屏";
  p.content = "买金币";
  ASSERT_TRUE(log->LogPunish(p, 0));  // no GM name: the logged-in GM's
  p.gmName = "小王";
  // The second argument picks the wording: 0 for a punishment given directly, 1 for one after a
  // player's report.
  ASSERT_TRUE(log->LogPunish(p, 1));
  std::string data = Slurp(log->FilePath(L'P', now));
  ASSERT_EQ(data.size(), 1024u);
  std::string rest = "   玩家名：玩家A   服务：一区   国家：蜀国   惩罚时长：3600   处罚原因：刷屏   聊天内容：买金币";
  EXPECT_EQ(LoggerManager::Unscramble(data.substr(0, 512)), Padded(Stamp() + "   值班GM   主动处罚玩家---禁言" + rest));
  EXPECT_EQ(LoggerManager::Unscramble(data.substr(512)), Padded(Stamp() + "   小王   玩家举报处罚---禁言" + rest));

  ChatLogFields c;
  // This entry carries the chat line's own time, so the record starts with this text and not with
  // the clock's stamp.
  c.timeText = "2016-03-07 20:00:00";
  c.gmName = "小王";
  c.channel = "世界";
  c.userName = "玩家B";
  c.server = "一区";
  c.country = "吴国";
  c.content = "外挂";
  ASSERT_TRUE(log->LogAutoPunish(c, true));
  std::string s = Slurp(log->FilePath(L'S', now));
  ASSERT_EQ(s.size(), 512u);
  EXPECT_EQ(LoggerManager::Unscramble(s),
            Padded("2016-03-07 20:00:00   小王_自动   世界   玩家名：玩家B   服务：一区   国家：吴国   聊天内容：外挂"));
}

TEST_F(LoggerManagerTest, LongEntryIsCutOnACharacterBoundary) {
  auto log = Make("g");
  NoticeLogFields n;
  n.gmName = "x";
  // Each character takes two bytes in GBK, so the content alone is 600 bytes and cannot fit a
  // record.
  for (int i = 0; i < 300; ++i) n.content += "中";
  ASSERT_TRUE(log->LogNotice(n, 0));
  std::string text = LoggerManager::Unscramble(Slurp(log->FilePath(L'N', now)));
  ASSERT_EQ(text.size(), 512u);
  // Trailing spaces are only padding; removing them leaves what was kept of the entry.
  size_t end = text.find_last_not_of(' ') + 1;
  // Whatever was kept converts back without a broken last character.
  std::string kept = text.substr(0, end);
  EXPECT_EQ(kept.size(), FitAnsi(kept.data(), kept.size(), 512));
  EXPECT_EQ(kept.substr(kept.size() - 2), "中");
  // Cutting before a character that would be split costs at most one byte, so the text ends at 511
  // or 512.
  EXPECT_GE(end, 511u);
}

TEST_F(LoggerManagerTest, GamesGetTheirOwnSafeFolders) {
  auto a = Make("远帆");
  auto b = Make("青 岚: 2/3?");
  // Replacing characters byte by byte would break this name; the backslash byte has to stay as
  // half of its character.
  auto c = Make("\x81\x5C..");  // a GBK character whose trail byte is '\', then dots
  auto d = Make("con");
  NoticeLogFields n;
  ASSERT_TRUE(a->LogNotice(n, 0));
  ASSERT_TRUE(b->LogNotice(n, 0));
  ASSERT_TRUE(c->LogNotice(n, 0));
  ASSERT_TRUE(d->LogNotice(n, 0));
  // A second entry for the first game: its file grows to 1024 bytes while the others stay at 512,
  // so no two games share a file.
  ASSERT_TRUE(a->LogNotice(n, 1));
  // The colon, slash and question mark cannot stand in a Windows file name and become underscores;
  // the space stays.
  EXPECT_EQ(LoggerManager::FolderName("青 岚: 2/3?"), AnsiToWide("青 岚_ 2_3_"));
  EXPECT_EQ(LoggerManager::FolderName("\x81\x5C.."), AnsiToWide("\x81\x5C") + L"__");
  EXPECT_EQ(LoggerManager::FolderName(""), L"_");
  // Windows reserves con as a device name, so the folder gets a prefix.
  EXPECT_EQ(LoggerManager::FolderName("con"), L"_con");
  EXPECT_EQ(Slurp(a->FilePath(L'N', now)).size(), 1024u);
  EXPECT_EQ(Slurp(b->FilePath(L'N', now)).size(), 512u);
  EXPECT_EQ(Slurp(c->FilePath(L'N', now)).size(), 512u);
  EXPECT_EQ(Slurp(d->FilePath(L'N', now)).size(), 512u);
  // Every file sits one level under the log folder.
  for (auto* m : {a.get(), b.get(), c.get(), d.get()}) {
    // The 5 skips "\log\" after the base, leaving folder and file name; the first backslash must
    // then also be the last.
    std::wstring rel = m->FilePath(L'N', now).substr(base.size() + 5);
    EXPECT_EQ(rel.find(L'\\'), rel.rfind(L'\\')) << WideToAnsi(rel);
  }
}

TEST_F(LoggerManagerTest, NewDayNewFile) {
  auto log = Make("g");
  NoticeLogFields n;
  ASSERT_TRUE(log->LogNotice(n, 0));
  std::wstring first = log->FilePath(L'N', now);
  // 86400 seconds later the date in the file name differs, and the first file must keep its single
  // record.
  now += 86400;
  ASSERT_TRUE(log->LogNotice(n, 0));
  EXPECT_NE(log->FilePath(L'N', now), first);
  EXPECT_EQ(Slurp(first).size(), 512u);
  EXPECT_EQ(Slurp(log->FilePath(L'N', now)).size(), 512u);
}

TEST_F(LoggerManagerTest, FailureIsReportedAndLogged) {
  // A file stands where the game's folder should be.
  CreateDirectories(base + L"\\log");
  // The temporary stream closes at the end of the statement, leaving a plain file that blocks
  // creating a folder of that name.
  std::ofstream(std::wstring(base + L"\\log\\blocked").c_str()) << "x";
  auto log = Make("blocked", 42);
  NoticeLogFields n;
  EXPECT_FALSE(log->LogNotice(n, 0));
  std::string text = Slurp(TxtLogBase::Instance().GetPath());
  // The text log is shared by the process and may hold other lines, so the message is searched
  // for, with the game id and path marking it as this failure.
  EXPECT_NE(text.find("operation log of game 42 cannot be opened: " + WideToAnsi(log->FilePath(L'N', now))),
            std::string::npos);
}

}  // namespace
