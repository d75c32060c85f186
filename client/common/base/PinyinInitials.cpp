/*
 * Turns GB2312 text into pinyin initials by arithmetic on its bytes. GetPinyinInitials walks the
 * text, makes a position code of each pair of bytes above 160 and has GetPinyinInitial look it up
 * in one constant table, so calls share no changing state.
 */
#include "PinyinInitials.h"

#include <cstddef>

namespace {

// Level-1 characters are ordered by pinyin: each letter covers [from, to).
struct InitialRange {
  char letter;
  int from;
  int to;
};

const InitialRange kInitials[] = {
    {'A', 1601, 1637}, {'B', 1637, 1833}, {'C', 1833, 2078}, {'D', 2078, 2274}, {'E', 2274, 2302},
    {'F', 2302, 2433}, {'G', 2433, 2594}, {'H', 2594, 2787}, {'J', 2787, 3106}, {'K', 3106, 3212},
    {'L', 3212, 3472}, {'M', 3472, 3635}, {'N', 3635, 3722}, {'O', 3722, 3730}, {'P', 3730, 3858},
    {'Q', 3858, 4027}, {'R', 4027, 4086}, {'S', 4086, 4390}, {'T', 4390, 4558}, {'W', 4558, 4684},
    {'X', 4684, 4925}, {'Y', 4925, 5249}, {'Z', 5249, 5590},
};

}  // namespace

void GetPinyinInitial(int code, std::string& letter) {
  for (const InitialRange& r : kInitials) {
    if (code >= r.from && code < r.to) {
      letter.assign(1, r.letter);
      return;
    }
  }
}

void GetPinyinInitials(std::string text, std::string& result) {
  result.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char first = static_cast<unsigned char>(text[i]);
    if (first & 0x80) {
      // text[size()] is the terminating zero, so a lead byte at the end pairs with 0.
      unsigned char second = static_cast<unsigned char>(text[i + 1]);
      if (first > 160 && second > 160) {
        std::string letter;
        // Both bytes carry an offset of 160, and 160 * 100 + 160 is 16160: bytes 176 and 161 give
        // 1601, the first code under A.
        GetPinyinInitial(first * 100 + second - 16160, letter);
        result += letter;
        i += 2;
        continue;
      }
    }
    // Any other byte is passed alone, so the byte after it is examined afresh.
    ++i;
  }
}
