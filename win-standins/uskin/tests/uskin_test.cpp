// USkin.dll imported by ordinal: start, switch and stop with the shipped skin
// files and with files that are not skins.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "uskin.h"

namespace {

std::string Here() {
  char path[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  // The result has no trailing backslash, so callers add one before the file name.
  return s.substr(0, s.find_last_of('\\'));
}

std::string Current() {
  // The seed text shows up in a failed comparison if the call reports success without writing the
  // buffer.
  char name[64] = "unchanged";
  return USkinGetCurrent(name, sizeof name) ? name : "";
}

std::string WriteSkin(const std::string& name, const std::string& text) {
  std::string path = Here() + "\\" + name;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // library opens it. Binary mode keeps each line end as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

TEST(USkin, StartsSwitchesAndStopsWithTheShippedSkins) {
  const std::string green = Here() + "\\Skin\\skins\\DiyGreen.msstyles";
  const std::string vista = Here() + "\\Skin\\skins\\vista.msstyles";
  EXPECT_EQ(USkinInit(nullptr, nullptr, green.c_str()), 0);
  EXPECT_EQ(Current(), "DiyGreen");
  // Success is non-zero here, but 0 from USkinInit.
  EXPECT_NE(USkinLoadSkin(vista.c_str()), 0);
  EXPECT_EQ(Current(), "vista");
  EXPECT_TRUE(USkinExit());
  EXPECT_EQ(Current(), "");
}

TEST(USkin, FilesThatAreNotSkinsFailAndKeepTheCurrentSkin) {
  const std::string green = Here() + "\\Skin\\skins\\DiyGreen.msstyles";
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", Here() + "\\Skin\\skins\\none.msstyles"},
      {"no header", WriteSkin("noheader.msstyles", "name=x\n")},
      {"empty", WriteSkin("empty.msstyles", "")},
      {"bad colour", WriteSkin("badcolour.msstyles", "USKIN 1\nname=x\nface=12345G\n")},
      {"no name", WriteSkin("noname.msstyles", "USKIN 1\nface=123456\n")},
  };
  for (const Case& c : cases) {
    // Each pass has to start DiyGreen again, because the pass before it ended with the library
    // stopped.
    ASSERT_EQ(USkinInit(nullptr, nullptr, green.c_str()), 0);
    EXPECT_EQ(USkinLoadSkin(c.path.c_str()), 0) << c.what;
    EXPECT_EQ(Current(), "DiyGreen") << c.what;
    // Without this stop DiyGreen would still be current after the failed init, and the empty name
    // expected below would not hold.
    USkinExit();
    EXPECT_NE(USkinInit(nullptr, nullptr, c.path.c_str()), 0) << c.what;
    EXPECT_EQ(Current(), "") << c.what;
  }
  // A valid skin file does not help when a reserved argument is set.
  EXPECT_NE(USkinInit("x", nullptr, green.c_str()), 0);
  EXPECT_EQ(USkinLoadSkin(nullptr), 0);
  // Line ends of either kind.
  EXPECT_EQ(USkinInit(nullptr, nullptr, WriteSkin("crlf.msstyles", "USKIN 1\r\nname=crlf\r\n").c_str()), 0);
  EXPECT_EQ(Current(), "crlf");
  USkinExit();
}
