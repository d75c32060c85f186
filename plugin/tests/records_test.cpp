// The plug-in's small shared helpers: privilege names, the text log, text
// fields cut to their width and the INI reader.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "ChatDlg.h"
#include "FileLog.h"
#include "GbkText.h"
#include "IniFile.h"
#include "NameTables.h"
#include "PluginTestSupport.h"
#include "User.h"

using namespace quorveltest;

// The bits are set out of order (12, 0, 8) and the names come back in the order 0, 8, 12. Each
// name carries its own ";  ", the last one included, so a caller that joins or compares the list
// has to expect the trailing separator.
TEST(Privileges, NamesListInBitOrderWithSeparators) {
  CPriviledge p;
  EXPECT_EQ(p.Names(), "");
  p.Set(12);
  p.Set(0);
  p.Set(8);
  // Names() passes over this bit without leaving a gap or a separator, while Test(20) still
  // reports it as set.
  p.Set(20);  // a bit without a name
  EXPECT_EQ(p.Names(), "管理员权限;  AO_opStatistic;  AO_opReply;  ");
  EXPECT_TRUE(p.Test(20));
  EXPECT_FALSE(p.Test(32));
  p.Set(40);  // outside the set: ignored
  p.Clear();
  EXPECT_EQ(p.Names(), "");
}

TEST(Privileges, FreshUserHasIdMinusOneAndNothingElse) {
  CUser u;
  EXPECT_EQ(u.m_id, -1);
  EXPECT_TRUE(u.m_name.empty());
  EXPECT_FALSE(u.m_working || u.m_autoAccept);
  EXPECT_EQ(u.m_priviledge.Bits(), 0u);
}

// Types 1 and 6 have names, while 0 and 7 just outside them get a text built from the number, so
// an unknown type still shows its value. PrivilegeName has no such fallback: it gives null for bit
// 13, which callers must check before using it as a string.
TEST(NameTables, ProblemTypesAndTheirFallback) {
  EXPECT_EQ(ProblemTypeText(1), "充值问题");
  EXPECT_EQ(ProblemTypeText(6), "装备找回");
  EXPECT_EQ(ProblemTypeText(0), "类型：0");
  EXPECT_EQ(ProblemTypeText(7), "类型：7");
  EXPECT_EQ(PrivilegeName(13), nullptr);
}

// The log path is relative to the current directory, so each test moves into a temporary folder
// and goes back afterwards. The process id in the folder name keeps runs at the same time apart.
class PluginLog : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    ASSERT_GT(::GetTempPathA(MAX_PATH, tmp), 0u);
    // GetTempPathA ends its result with a backslash, so the folder name is appended directly.
    m_dir = std::string(tmp) + "quorvel_log_" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(m_dir.c_str(), nullptr);
    ::GetCurrentDirectoryA(MAX_PATH, m_old);
    // The result of creating the folder is not checked, because it may be left from an earlier
    // test in this process; this step fails if the folder really is missing.
    ASSERT_TRUE(::SetCurrentDirectoryA(m_dir.c_str()));
    // A log left open by earlier code would still belong to the old directory; after this the next
    // WriteLog starts one here.
    CloseProcessLog();
  }
  void TearDown() override {
    CloseProcessLog();
    ::SetCurrentDirectoryA(m_old);
  }
  // Closes the log (it writes without flushing) and reads it.
  std::string CloseAndReadLog() {
    CFileLog* log = GetProcessLog();
    if (log == nullptr) return std::string();
    // The path is copied before the close, so nothing is read through log after it.
    const std::string path = m_dir + "\\" + log->GetPath();
    CloseProcessLog();
    return ReadFile(path);
  }
  std::string m_dir;
  char m_old[MAX_PATH] = {0};
};

TEST_F(PluginLog, EntryIsTimeStampLineThenTextUnderLogFolderNamedAfterTheProgram) {
  WriteLog("返回玩家退出信息%s", "玩家");
  CFileLog* log = GetProcessLog();
  ASSERT_NE(log, nullptr);
  const std::string path = log->GetPath();
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(path.rfind("log\\quorvel_core_test ", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".log");
  CloseProcessLog();
  const std::string text = ReadFile(m_dir + "\\" + path);
  // substr throws when its start lies past the end, so the length is asserted before the fixed
  // offsets are used. The stamp fills bytes 1 to 17, "] \n" bytes 18 to 20, and the text starts at
  // 21.
  ASSERT_GT(text.size(), 22u);
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text.substr(18, 3), "] \n") << text;
  EXPECT_EQ(text.substr(21), "返回玩家退出信息玩家\n");
}

TEST_F(PluginLog, LongTextIsCutTo1023Bytes) {
  WriteLog("%s", std::string(2000, 'x').c_str());
  const std::string text = CloseAndReadLog();
  // The first line end closes the stamp line. The cut applies to the text alone: of 2000 bytes
  // 1023 remain, and the line end is still added after them.
  const std::size_t start = text.find("\n") + 1;
  EXPECT_EQ(text.substr(start), std::string(1023, 'x') + "\n");
}

TEST_F(PluginLog, SecondStartWithinTheSameSecondEmptiesTheFile) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    WriteLog("first");
    const std::string first = GetProcessLog()->GetPath();
    CloseProcessLog();
    WriteLog("second");
    const std::string second = GetProcessLog()->GetPath();
    const std::string text = CloseAndReadLog();
    // The file name depends on the second. Both logs were opened between the two clock readings,
    // so equal readings mean they had to share one name.
    if (std::time(nullptr) != before) continue;  // the second changed: try again
    EXPECT_EQ(first, second);
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    return;
  }
}

// The width counts the terminator, so a field of 32 holds at most 31 bytes of text. A double-byte
// character that would end at byte 32 is dropped whole, leaving 30.
TEST(GbkText, FieldsNeverSplitADoubleByteCharacter) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string want;
  } cases[] = {
      {"abc", 32, "abc"},
      {std::string(40, 'a'), 32, std::string(31, 'a')},
      // 15 characters of two bytes and "x": 31 bytes fit.
      {std::string("x") + std::string(30, '\xB0'), 32, std::string("x") + std::string(30, '\xB0')},
      // 16 characters of two bytes: the 16th would need bytes 31 and 32.
      {std::string(32, '\xB0'), 32, std::string(30, '\xB0')},
      {"a\xB0", 32, "a\xB0"},  // a lead byte at the end stays a byte
      {"", 32, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutToField(c.text, c.width), c.want) << c.text;
    char field[32];
    // The filler makes a missing terminator visible, since the z's would then follow the copied
    // text.
    std::memset(field, 'z', sizeof(field));
    CopyField(field, c.text);
    EXPECT_EQ(FieldText(field), c.want);
  }
  // The search has to step by whole characters. In the second call a plain byte search would find
  // the pair at offset 1, made of the end of one character and the start of the next.
  EXPECT_TRUE(ContainsMultiByte("惩罚|AO_opReply|", "AO_opReply"));
  // "\xB3\xCD\xB7\xA3" is 惩罚; a match across a character boundary is no match.
  EXPECT_FALSE(ContainsMultiByte("\xA1\xB3\xCD\xB7", "\xB3\xCD"));
}

namespace {

// Parses `text` as a whole file.
CIniFile Ini(const std::string& text) {
  CIniFile ini("", false);
  ini.Parse(text);
  return ini;
}

}  // namespace

// Section and key lookups ignore case. An open quote joins the following lines with "\n", leaving
// out blank and comment lines, but a value that is just one quote is empty and the lines after it
// are read as entries of their own.
TEST(IniFile, EdgeCases) {
  struct Case {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    const char* want;  // null: missing
  } cases[] = {
      {"later key wins", "[a]\nk=1\nk=2\n", "a", "k", "2"},
      {"section continues", "[a]\nk=1\n[b]\nx=0\n[a]\nj=3\n", "a", "j", "3"},
      {"section continues keeps earlier", "[a]\nk=1\n[b]\nx=0\n[a]\nj=3\n", "a", "k", "1"},
      {"capital key with blanks", "[TEXT_1]\n  CONTEXT  =  Hello World  \n", "TEXT_1", "context", "Hello World"},
      {"quoted two words", "[s]\nv=\"two words\"\n", "s", "v", "two words"},
      {"continued quote", "[s]\nv=\"line one\n\n// note\nline two\"\nw=1\n", "s", "v", "line one\nline two"},
      {"line without = joins", "[s]\nv=first\nsecond part\n", "s", "v", "first\nsecond part"},
      {"last line without end", "[s]\nv=abc", "s", "v", "abc"},
      {"comment skipped", "[s]\n// v=no\nv=yes // kept\n", "s", "v", "yes // kept"},
      {"crlf lines", "[s]\r\nv=1\r\nw=2\r\n", "s", "w", "2"},
      {"cr lines", "[s]\rv=1\rw=2", "s", "w", "2"},
      {"lines before a section", "v=1\n[s]\n", "s", "v", nullptr},
      {"blanks inside brackets kept", "[ my sec ]\nv=1\n", " my sec ", "v", "1"},
      {"double-byte blanks trimmed", "[s]\nv=\xA1\xA1value\xA1\xA1\n", "s", "v", "value"},
      {"lone bracket leaves the section after an entry", "[s]\nv=1\n[\nw=2\n", "s", "w", nullptr},
      {"lone bracket keeps a section without entry", "[s]\n[\nw=2\n", "s", "w", "2"},
      {"empty file", "", "s", "v", nullptr},
      {"chinese value", "[link_1]\nname=客服网站\n", "LINK_1", "NAME", "客服网站"},
      {"lone quote closes itself", "[s]\nv=\"\nw=1\nx=2\"\ny=3\n", "s", "v", ""},
      {"entry after a lone quote", "[s]\nv=\"\nw=1\nx=2\"\ny=3\n", "s", "w", "1"},
      {"quote-ended entry after a lone quote", "[s]\nv=\"\nw=1\nx=2\"\ny=3\n", "s", "x", "2"},
      {"last entry after a lone quote", "[s]\nv=\"\nw=1\nx=2\"\ny=3\n", "s", "y", "3"},
  };
  for (const Case& c : cases) {
    const CIniFile ini = Ini(c.text);
    // Null means the key is missing, which differs from a key with an empty value, as in the lone
    // quote case.
    const std::string* v = ini.GetValue(c.section, c.key);
    if (c.want == nullptr) {
      EXPECT_EQ(v, nullptr) << c.what;
    } else {
      ASSERT_NE(v, nullptr) << c.what;
      EXPECT_EQ(*v, c.want) << c.what;
    }
  }
}

TEST(IniFile, NumbersDefaultsAndTheFile) {
  const CIniFile ini = Ini("[TEXT_COUNT]\nnumber= 12abc\n[link_1]\nindex=-3\nbad=x\n");
  EXPECT_EQ(ini.GetInt("TEXT_COUNT", "number", 0), 12);
  EXPECT_EQ(ini.GetInt("link_1", "index", -1), -3);
  // The default is used only for a missing key. A value without leading digits gives 0, not the 7
  // passed here, while " 12abc" gives 12.
  EXPECT_EQ(ini.GetInt("link_1", "bad", 7), 0);
  EXPECT_EQ(ini.GetInt("link_1", "missing", -1), -1);
  EXPECT_EQ(ini.GetString("link_1", "name", "none"), "none");

  char tmp[MAX_PATH];
  ASSERT_GT(::GetTempPathA(MAX_PATH, tmp), 0u);
  const std::string path = std::string(tmp) + "quorvel_config.ini";
  // Binary mode keeps the "\r\n" pairs as written; text mode would turn each into "\r\r\n".
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("[text_count]\r\nnumber=2\r\n[text_1]\r\ncontext=您好\r\n[text_2]\r\ncontext=\"再见\"", f);
  std::fclose(f);
  const CIniFile file(path, false);
  EXPECT_EQ(file.GetInt("TEXT_COUNT", "number", 0), 2);
  EXPECT_EQ(file.GetString("TEXT_1", "context", ""), "您好");
  EXPECT_EQ(file.GetString("TEXT_2", "context", ""), "再见");
  // A file that cannot be found acts like an empty one, so the default comes back.
  EXPECT_EQ(CIniFile(path + ".missing", false).GetInt("TEXT_COUNT", "number", 5), 5);
  std::remove(path.c_str());
}

TEST(ChatText, TrimKeepsFaceCodesAndDoubleByteCharactersWhole) {
  // A face is the byte 0x0B followed by 0x20 plus its number. The second byte of face 0 is
  // therefore a blank, and trimming byte by byte from the end would cut the code in half.
  const std::string face0("\x0B\x20", 2), face1("\x0B\x21", 2), face5("\x0B\x25", 2);
  const struct {
    const char* what;
    std::string in, want;
  } cases[] = {
      {"face at the start", face5 + "hello", face5 + "hello"},
      {"only a face", face1, face1},
      {"face 0 at the start", face0 + "hi", face0 + "hi"},
      {"face 0 at the end", "hi" + face0, "hi" + face0},
      {"only face 0", face0, face0},
      {"blanks around faces", " \t" + face0 + "x" + face0 + " \r\n", face0 + "x" + face0},
      {"two faces 0", face0 + face0, face0 + face0},
      {"blanks only", " \t\r\n\f", ""},
      {"empty", "", ""},
      {"double-byte text", "  你好  ", "你好"},
      {"lone code byte at the end", std::string("a\x0B", 2), std::string("a\x0B", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimChatText(c.in), c.want) << c.what;
}
