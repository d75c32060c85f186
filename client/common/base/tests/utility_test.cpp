// Client utilities: conversions, bounded copies, command converters, times,
// showing controls by rights.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "Utility.h"

namespace {

// 中 in UTF-8 and GBK.
const char kZhongUtf8[] = "\xE4\xB8\xAD";
const char kZhongGbk[] = "\xD6\xD0";

TEST(Utility, Utf8Games) {
  // The rejected ids include the direct lower neighbour of each accepted one.
  for (int id : {14, 1026, 10019}) EXPECT_TRUE(IsUtf8Game(id)) << id;
  for (int id : {0, 13, 1025, 10018, 16}) EXPECT_FALSE(IsUtf8Game(id)) << id;
}

TEST(Utility, Conversions) {
  // The narrow texts below are GBK, so the expected values hold only where the system code page is
  // 936.
  EXPECT_EQ(GetACP(), 936u);
  EXPECT_EQ(AnsiToWide(kZhongGbk), L"\x4E2D");
  EXPECT_EQ(WideToAnsi(L"\x4E2D"), kZhongGbk);
  EXPECT_EQ(WideToUtf8(L"\x4E2D"), kZhongUtf8);
  EXPECT_EQ(Utf8ToWide(kZhongUtf8), L"\x4E2D");
  EXPECT_EQ(AnsiToUtf8("GM中文"), "GM\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(Utf8ToAnsi("GM\xE4\xB8\xAD\xE6\x96\x87"), "GM中文");
  EXPECT_EQ(AnsiToWide(""), L"");
  // Conversions stop at the first zero.
  EXPECT_EQ(WideToUtf8(std::wstring(L"a\0b", 3)), "a");
}

TEST(Utility, CutsOnCharacterBoundaries) {
  // GBK: "a中文" cut to 2 and 4 bytes keeps whole characters only.
  std::string gbk = "a中文";
  EXPECT_EQ(FitAnsi(gbk.data(), gbk.size(), 5), 5u);
  // The text takes 1 + 2 + 2 bytes. A limit of 4 falls inside the second Chinese character and
  // gives 3; a limit of 2 falls inside the first and gives 1.
  EXPECT_EQ(FitAnsi(gbk.data(), gbk.size(), 4), 3u);
  EXPECT_EQ(FitAnsi(gbk.data(), gbk.size(), 2), 1u);
  // A GBK trail byte may look like ASCII ('\' here); it stays with its lead.
  std::string trail = "\x81\x5C\x81\x5C";
  EXPECT_EQ(FitAnsi(trail.data(), trail.size(), 3), 2u);
  // UTF-8: 3-byte sequences.
  std::string utf8 = std::string("a") + kZhongUtf8 + kZhongUtf8;
  EXPECT_EQ(FitUtf8(utf8.data(), utf8.size(), 7), 7u);
  // The text takes 1 + 3 + 3 bytes: a limit of 6 leaves room for 1 + 3, a limit of 3 only for the
  // "a".
  EXPECT_EQ(FitUtf8(utf8.data(), utf8.size(), 6), 4u);
  EXPECT_EQ(FitUtf8(utf8.data(), utf8.size(), 3), 1u);

  char field[8];
  // Filled with a non-zero byte first, so the zeros found at 6 and 7 must come from the copy.
  std::memset(field, 'x', sizeof field);
  CopyTextToField(field, sizeof field, "中文中文", false);  // 8 bytes into 7: 3 characters
  EXPECT_EQ(std::string(field), "中文中");
  EXPECT_EQ(field[6], 0);
  EXPECT_EQ(field[7], 0);
  // Nine bytes for seven usable ones: two whole characters, 6 bytes, remain.
  CopyTextToField(field, sizeof field, std::string(kZhongUtf8) + kZhongUtf8 + kZhongUtf8, true);
  EXPECT_EQ(std::string(field), std::string(kZhongUtf8) + kZhongUtf8);
  CopyTextToField(field, sizeof field, "abc", false);
  EXPECT_EQ(std::string(field), "abc");
  // A field filled to its last byte has no terminator, so the size ends the text; otherwise the
  // first zero does.
  EXPECT_EQ(TextFromField("abcdef", 3), "abc");
  EXPECT_EQ(TextFromField("ab\0cd", 5), "ab");
}

TEST(Utility, PunishCommandToUtf8) {
  std::vector<unsigned char> cmd(kPunishCmdSize, 0);
  cmd[0] = 128;
  cmd[1] = 31;
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "中";  // 80 GBK bytes, 120 in UTF-8
  std::memcpy(&cmd[10], "\xD5\xC5\xC8\xFD", 4);  // 张三
  std::memcpy(&cmd[138], forty.data(), 80);
  std::memcpy(&cmd[550], "GM", 2);
  std::vector<unsigned char> same = cmd;

  // With the flag false the command must stay untouched byte for byte.
  ConvertPunishCmdToUtf8(cmd.data(), false);
  EXPECT_EQ(cmd, same);

  ConvertPunishCmdToUtf8(cmd.data(), true);
  // Each of these characters grows from 2 bytes to 3, so a field's text can outgrow its field
  // during conversion.
  EXPECT_STREQ(reinterpret_cast<char*>(&cmd[10]), "\xE5\xBC\xA0\xE4\xB8\x89");
  // 120 UTF-8 bytes into a 128-byte field fit; into 32 bytes only 10 whole characters would.
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(&cmd[138])), 120u);
  EXPECT_STREQ(reinterpret_cast<char*>(&cmd[550]), "GM");
  EXPECT_EQ(cmd[0], 128);

  // 40 characters into a 32-byte field: 10 whole characters (30 bytes), terminated.
  std::vector<unsigned char> name(kPunishCmdSize, 0);
  // 31 bytes are 15 characters and half of the next. Converted, the 15 would need 45 bytes, but
  // only 31 fit before the terminator, hence 10 characters.
  std::memcpy(&name[42], forty.data(), 31);  // the field holds what fits
  ConvertPunishCmdToUtf8(name.data(), true);
  std::string got(reinterpret_cast<char*>(&name[42]));
  EXPECT_EQ(got.size(), 30u);
  EXPECT_EQ(Utf8ToWide(got), std::wstring(10, L'\x4E2D'));
  EXPECT_EQ(name[42 + 31], 0);
}

TEST(Utility, ReportLogFromUtf8) {
  const size_t kRecord = 563;
  // A 10-byte header, with the record count at offset 6, is followed by records of 563 bytes each.
  std::vector<unsigned char> reply(10 + 2 * kRecord, 0);
  reply[0] = 129;
  reply[1] = 158;
  DWORD count = 2;
  std::memcpy(&reply[6], &count, 4);
  std::memcpy(&reply[10 + 0], "\xE5\xBC\xA0\xE4\xB8\x89", 6);
  // Text in the second record, at offset 270, checks both the step between records and a field
  // other than the first.
  std::memcpy(&reply[10 + kRecord + 270], "\xE4\xB8\xAD", 3);
  std::vector<unsigned char> same = reply;

  ConvertReportLogFromUtf8(reply.data(), reply.size(), false);
  EXPECT_EQ(reply, same);

  // A count larger than what arrived converts only the records present.
  DWORD lie = 1000;
  // 1000 records would need 563010 bytes, while the buffer holds 1136, so the length passed in
  // must limit the loop.
  std::memcpy(&reply[6], &lie, 4);
  ConvertReportLogFromUtf8(reply.data(), reply.size(), true);
  EXPECT_STREQ(reinterpret_cast<char*>(&reply[10]), "张三");
  EXPECT_STREQ(reinterpret_cast<char*>(&reply[10 + kRecord + 270]), "中");

  // A header alone, with a count of 0, is valid input and stays as it is.
  std::vector<unsigned char> empty(10, 0);
  empty[0] = 129;
  std::vector<unsigned char> emptySame = empty;
  ConvertReportLogFromUtf8(empty.data(), empty.size(), true);
  EXPECT_EQ(empty, emptySame);
}

TEST(Utility, Times) {
  // Text that cannot be parsed gives 0, the same value as the epoch itself.
  EXPECT_EQ(ParseDateTime(""), 0);
  EXPECT_EQ(ParseDateTime("not a date"), 0);
  time_t t = 1457354096;  // 2016-03-07 12:34:56 UTC
  std::string text = FormatTime(static_cast<DWORD>(t));
  ASSERT_EQ(text.size(), 19u);
  // FormatTime writes local time, so the round trip holds only if ParseDateTime reads local time
  // too.
  EXPECT_EQ(ParseDateTime(text), t);
  struct tm local = {};
  time_t zero = 0;
  localtime_s(&local, &zero);
  char want[32];
  strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &local);
  EXPECT_EQ(FormatTime(0), want);
  // The clock is read twice, so a small difference is allowed.
  EXPECT_NEAR(static_cast<double>(GetNow()), static_cast<double>(time(nullptr)), 2.0);
}

TEST(Utility, ModuleDirAndErrors) {
  std::string dir = GetModuleDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '\\');
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(std::string(exe).rfind(dir + "\\", 0), 0u);
  EXPECT_FALSE(GetSystemErrorText(ERROR_FILE_NOT_FOUND).empty());
  // A code without a message gives the text of the formatting error instead.
  EXPECT_FALSE(GetSystemErrorText(0x2FFFFFFF).empty());
}

TEST(Utility, CreateDirectoriesMakesParents) {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  std::wstring base = AnsiToWide(tmp) + L"kestro_dirs_" + std::to_wstring(GetCurrentProcessId());
  EXPECT_TRUE(CreateDirectories(base + L"\\a\\b\\c"));
  // Folders that already exist count as success.
  EXPECT_TRUE(CreateDirectories(base + L"\\a\\b\\c"));
  DWORD attrs = GetFileAttributesW((base + L"\\a\\b\\c").c_str());
  EXPECT_TRUE(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY));
}

TEST(Utility, ShowControlsByPrivilege) {
  HWND dlg = CreateWindowExA(0, "STATIC", "dlg", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(dlg, nullptr);
  auto child = [&](int id) {
    return CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dlg,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  };
  HWND send = child(1001), query = child(1002), other = child(1003);
  PrivilegeMap map = {{"sendnotice", 1001}, {"querylog", 1002}};
  // Only game 7 gets rights here. "servergroup" has no entry in the map and must simply be
  // ignored.
  SetRightsSource([](int gameId) {
    return gameId == 7 ? std::vector<std::string>{"servergroup", "sendnotice"} : std::vector<std::string>{};
  });
  ShowControlsByPrivilege(dlg, 7, map);
  // The style bit is tested because the parent is never shown: IsWindowVisible would answer false
  // for every child.
  EXPECT_TRUE(GetWindowLongA(send, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(GetWindowLongA(query, GWL_STYLE) & WS_VISIBLE);
  EXPECT_TRUE(GetWindowLongA(other, GWL_STYLE) & WS_VISIBLE);  // not in the map: left alone
  // A GM without rights sees none; case matters.
  ShowControlsByRights(dlg, {"SendNotice"}, map);
  // The button was visible after the previous call, so this shows that a call also hides what an
  // earlier one left showing.
  EXPECT_FALSE(GetWindowLongA(send, GWL_STYLE) & WS_VISIBLE);
  // The source outlives this test unless it is reset, and later calls would still get these
  // rights.
  SetRightsSource(nullptr);
  DestroyWindow(dlg);
}

}  // namespace

// Quotes let the path contain blanks. Blanks and tabs after the path are skipped, those inside the
// text stay ("gm one"), and an unclosed quote leaves no text.
TEST(UtilityTest, TextAfterTheProgramPath) {
  const std::pair<const char*, std::string> cases[] = {
      {"\"C:\\a b\\login.exe\" 密码错误...", "密码错误..."},
      {"\"C:\\a b\\login.exe\"  \t gm one", "gm one"},
      {"login.exe 用户名", "用户名"},
      {"\"C:\\login.exe\"", ""},
      {"login.exe", ""},
      {"", ""},
      {"\"C:\\unclosed quote", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextAfterProgramPath(c.first), c.second) << c.first;
  EXPECT_EQ(TextAfterProgramPath(nullptr), "");
}
