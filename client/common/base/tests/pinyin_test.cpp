// Pinyin initials of GB2312 zone names.
#include <gtest/gtest.h>

#include "PinyinInitials.h"

namespace {

TEST(PinyinInitials, Table) {
  struct Row {
    const char* text;
    const char* want;
  } rows[] = {
      {"", ""},
      {"abc123", ""},
      {"\xB0\xA1", "A"},              // code 1601, the first level-1 character
      {"\xD7\xF9", "Z"},              // code 5589, the last one
      {"\xD8\xA1", ""},               // code 5601, level 2
      {"\xA3\xB1\xB1\xB1", "B"},      // full-width digit, then a level-1 character
      {"\xB1\xB1\xA3\xB1", "B"},      // and the other way round
      {"\xB1\xB1", "B"},
      {"北京电信一区", "BJDXYQ"},
      {"双线3区", "SXQ"},
      {"\xB1", ""},                   // a lead byte at the very end
      {"\x81\xB0\xA1", "A"},          // 0x81 is no GB2312 lead: the next byte starts anew
      {"\xB0\x41", ""},               // GBK pair outside GB2312
  };
  for (const Row& r : rows) {
    std::string out = "stale";
    GetPinyinInitials(r.text, out);
    EXPECT_EQ(out, r.want) << r.text;
  }
}

TEST(PinyinInitials, EveryRangeBoundary) {
  const char letters[] = "ABCDEFGHJKLMNOPQRSTWXYZ";
  const int from[] = {1601, 1637, 1833, 2078, 2274, 2302, 2433, 2594, 2787, 3106, 3212, 3472,
                      3635, 3722, 3730, 3858, 4027, 4086, 4390, 4558, 4684, 4925, 5249};
  for (size_t i = 0; i < sizeof from / sizeof from[0]; ++i) {
    std::string letter;
    GetPinyinInitial(from[i], letter);
    EXPECT_EQ(letter, std::string(1, letters[i])) << from[i];
    if (i > 0) {
      GetPinyinInitial(from[i] - 1, letter);
      EXPECT_EQ(letter, std::string(1, letters[i - 1])) << from[i] - 1;
    }
  }
  std::string unchanged = "x";
  GetPinyinInitial(1600, unchanged);
  GetPinyinInitial(5590, unchanged);
  EXPECT_EQ(unchanged, "x");
}

}  // namespace
