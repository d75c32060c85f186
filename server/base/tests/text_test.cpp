// URL coding, radix-64 coding of configuration values, tokenising,
// lower-casing and the regular-expression holder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "zRegex.h"
#include "zString.h"

namespace {

TEST(UrlCoding, EncodeTable) {
  struct { std::string in, out; } cases[] = {
      {"a b", "a+b"},
      {"/", "%2F"},
      {"\xC3\xBC", "%C3%BC"},
      {"~", "%7E"},
      {"Az09-._", "Az09-._"},
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    Ostrel::url_encode(s);
    EXPECT_EQ(s, c.out) << c.in;
    int n = -1;
    char* raw = Ostrel::url_encode(c.in.data(), static_cast<int>(c.in.size()), &n);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(raw), c.out);
    EXPECT_EQ(n, static_cast<int>(c.out.size()));
    free(raw);
  }
}

TEST(UrlCoding, DecodeTable) {
  struct { std::string in, out; } cases[] = {
      {"%4a", "J"},
      {"%4A", "J"},
      {"%zz", "%zz"},
      {"a+b", "a b"},
      {"ab%4", "ab%4"},
      {"ab%", "ab%"},
      {"x%C3%BCy", "x\xC3\xBCy"},
      {"ab%00cd", "ab"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    Ostrel::url_decode(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(UrlCoding, RawDecodeStopsAtLength) {
  // "%4A" lies beyond the given length: the percent sign stays.
  char buf[] = "ab%4A";
  EXPECT_EQ(Ostrel::url_decode(buf, 4), 4);
  EXPECT_STREQ(buf, "ab%4");
  char nul[] = "a%00b";
  EXPECT_EQ(Ostrel::url_decode(nul, 5), 3);
  EXPECT_EQ(nul[2], 'b');
}

TEST(UrlCoding, RoundTripsEveryByte) {
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string s = all;
  Ostrel::url_encode(s);
  Ostrel::url_decode(s);
  EXPECT_EQ(s, all);
}

TEST(UrlCoding, DecodeAllKeepsZeroBytes) {
  std::string s = "ab%00cd%0A%7f+e";
  Ostrel::url_decode_all(s);
  EXPECT_EQ(s, std::string("ab\0cd\n\x7f e", 9));
  EXPECT_TRUE(Ostrel::hasControl(s));
  std::string plain = "kestro%5Fgm";
  Ostrel::url_decode_all(plain);
  EXPECT_EQ(plain, "kestro_gm");
  EXPECT_FALSE(Ostrel::hasControl(plain));
}

TEST(ControlCharacters, EveryOneIsEscapedAndNothingElse) {
  for (int c = 0; c < 256; ++c) {
    const bool control = c < 0x20 || c == 0x7F;
    EXPECT_EQ(Ostrel::isControl(static_cast<unsigned char>(c)), control) << c;
    const std::string one(1, static_cast<char>(c));
    const std::string shown = Ostrel::escapeControl(one);
    if (!control) {
      EXPECT_EQ(shown, one) << c;
      continue;
    }
    EXPECT_EQ(shown[0], '\\') << c;
    for (char k : shown) EXPECT_FALSE(Ostrel::isControl(static_cast<unsigned char>(k))) << c;
  }
  EXPECT_EQ(Ostrel::escapeControl(std::string("a\nb\r\tc\0d\x07\x1b\x7f", 11)), "a\\nb\\r\\tc\\x00d\\x07\\x1b\\x7f");
  // GBK text (every byte from 0x80 up) and a backslash stay as they are.
  const std::string gbk = "\xD0\xC5\xCF\xA2\\n";
  EXPECT_EQ(Ostrel::escapeControl(gbk), gbk);
  EXPECT_FALSE(Ostrel::hasControl(gbk));
  // Into a bounded buffer: whole escapes only.
  char out[6];
  EXPECT_EQ(Ostrel::escapeControl("ab\x01" "cd", 5, out, sizeof(out)), 2u);
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(Ostrel::escapeControl("ab\ncd", 5, out, sizeof(out)), 5u);
  EXPECT_STREQ(out, "ab\\nc");
}

TEST(Radix64, LengthsAndRoundTrips) {
  const std::string inputs[] = {
      "", "a", "hello", "abcd", "mysql://user:secret@127.0.0.1:3306/gm",
      "\xD0\xC5\xCF\xA2\xBC\xAF\xD6\xD0", std::string(200, '\xff'),
  };
  for (const auto& in : inputs) {
    std::string enc, dec;
    Ostrel::base64_encrypt(in, enc);
    EXPECT_EQ(enc.size(), (in.size() + 3) / 4 * 6) << in;
    for (char c : enc) EXPECT_TRUE(c == '.' || c == '/' || isalnum(static_cast<unsigned char>(c)));
    Ostrel::base64_decrypt(enc, dec);
    EXPECT_EQ(dec, in);
  }
  std::string enc;
  Ostrel::base64_encrypt("12345", enc);
  EXPECT_EQ(enc.size(), 12u);
}

// Bytes chosen so that the scrambled 32-bit words are 0 and 1: the
// words print as "......" and "/.....".
TEST(Radix64, DigitsOfScrambledWords) {
  std::string zeroWord, probe;
  Ostrel::base64_decrypt("......", zeroWord);  // the scramble itself, complemented
  ASSERT_EQ(zeroWord.size(), 4u);
  std::string enc;
  Ostrel::base64_encrypt(zeroWord, enc);
  EXPECT_EQ(enc, "......");
  std::string oneWord = zeroWord;
  oneWord[0] = static_cast<char>(oneWord[0] ^ 1);
  Ostrel::base64_encrypt(oneWord, enc);
  EXPECT_EQ(enc, "/.....");
  // "zzzzz1" is the largest 32-bit word: 2^32-1 in radix-64 digits.
  std::string allOnes;
  for (char c : zeroWord) allOnes.push_back(static_cast<char>(~c));
  Ostrel::base64_encrypt(allOnes, enc);
  EXPECT_EQ(enc, "zzzzz1");
}

// Values of this deployment's scramble table: a changed table would make
// every encoded configuration value unreadable.
TEST(Radix64, DeploymentValues) {
  struct { const char* plain; const char* coded; } cases[] = {
      {"hello", "BbJXI.8nHss/"},
      {"root:123456", "LDZXA.Tqko9/Fakps/"},
  };
  for (const auto& c : cases) {
    std::string out;
    Ostrel::base64_encrypt(c.plain, out);
    EXPECT_EQ(out, c.coded);
    Ostrel::base64_decrypt(c.coded, out);
    EXPECT_EQ(out, c.plain);
  }
}

TEST(Radix64, DecodeIsLenient) {
  std::string out = "unchanged";
  Ostrel::base64_decrypt("", out);
  EXPECT_EQ(out, "");
  // Characters outside the alphabet end a group's digits; nothing fails.
  Ostrel::base64_decrypt("!!!!!!@@", out);
  std::string again;
  Ostrel::base64_decrypt("......", again);
  EXPECT_EQ(out.substr(0, 4), again.substr(0, 4));
  // The encoder's zero padding and anything after an early NUL are dropped.
  std::string enc;
  Ostrel::base64_encrypt(std::string("ab\0cd", 5), enc);
  Ostrel::base64_decrypt(enc, out);
  EXPECT_EQ(out, "ab");
}

TEST(StringTok, Table) {
  struct { std::string in; const char* delims; int deep; std::vector<std::string> out; } cases[] = {
      {"a//b/", "/", 0, {"a", "b"}},
      {"&&x=1&y", "&", 0, {"x=1", "y"}},
      {"GET /reg?x HTTP/1.0", " /", 2, {"GET", "reg?x", "HTTP/1.0"}},
      {"NAME=a=b", "=", 1, {"NAME", "a=b"}},
      {"NAME=a=b", "=", 0, {"NAME", "a", "b"}},
      {"", "/", 0, {}},
      {"///", "/", 0, {}},
      {"one", " ", 3, {"one"}},
      {"  a  b  ", " ", 1, {"a", "b  "}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out;
    Ostrel::stringtok(out, c.in, c.delims, c.deep);
    EXPECT_EQ(out, c.out) << c.in << " deep " << c.deep;
  }
  std::list<std::string> appended = {"kept"};
  Ostrel::stringtok(appended, "x y", " ");
  EXPECT_EQ(appended, (std::list<std::string>{"kept", "x", "y"}));
}

TEST(ToLower, OnlyAsciiLetters) {
  std::string s = "ReG\xC4\xE3-Z";
  Ostrel::to_lower(s);
  EXPECT_EQ(s, "reg\xC4\xE3-z");
}

TEST(Regex, ErrorsBeforeUse) {
  zRegex r;
  EXPECT_EQ(r.getErrorCode(), 78325);
  EXPECT_EQ(r.getError(), "unknow error");
  EXPECT_FALSE(r.match("abc"));
  EXPECT_EQ(r.getError(), "uncompiled error");
  EXPECT_FALSE(r.compile("a", 1));
  EXPECT_EQ(r.getErrorCode(), 78326);
  EXPECT_EQ(r.getError(), "flags error");
  EXPECT_FALSE(r.compile("(", zRegex::REG_DEFAULT));
  EXPECT_FALSE(r.getError().empty());
  EXPECT_NE(r.getError(), "unknow error");
  EXPECT_FALSE(r.match(nullptr));
}

TEST(Regex, SubMatches) {
  zRegex r;
  ASSERT_TRUE(r.compile("([a-z]+)=([a-z]+)", zRegex::REG_DEFAULT));
  ASSERT_TRUE(r.match("user=abc"));
  std::string s;
  EXPECT_EQ(r.getSub(s, 0), "user=abc");
  EXPECT_EQ(r.getSub(s, 1), "user");
  EXPECT_EQ(r.getSub(s, 2), "abc");
  s = "x";
  EXPECT_EQ(r.getSub(s, 5), "");
  s = "x";
  EXPECT_EQ(r.getSub(s, 40), "");
  EXPECT_EQ(r.getErrorCode(), 0);
  EXPECT_EQ(r.getError(), std::string(r.getError()));

  EXPECT_FALSE(r.match("123"));
  s = "kept";
  EXPECT_EQ(r.getSub(s, 1), "kept");
  EXPECT_EQ(r.getError(), "unmatched error");
}

TEST(Regex, NewlineHandlingByFlags) {
  struct { int flags; const char* re; const char* text; bool match; } cases[] = {
      {zRegex::REG_DEFAULT, "^b$", "a\nb\nc", true},
      {zRegex::REG_MULTILINE, "^b$", "a\nb\nc", false},
      {zRegex::REG_DEFAULT, "a.b", "a\nb", false},
      {zRegex::REG_MULTILINE, "a.b", "a\nb", true},
      {zRegex::REG_DEFAULT, "^mysql://([^:]+):([^@]*)@", "mysql://u:p@h", true},
  };
  for (const auto& c : cases) {
    zRegex r;
    ASSERT_TRUE(r.compile(c.re, c.flags)) << c.re;
    EXPECT_EQ(r.match(c.text), c.match) << c.re << " flags " << c.flags;
  }
  // A recompile drops the earlier match.
  zRegex r;
  ASSERT_TRUE(r.compile("a", zRegex::REG_DEFAULT));
  ASSERT_TRUE(r.match("a"));
  ASSERT_TRUE(r.compile("b", zRegex::REG_DEFAULT));
  std::string s = "kept";
  EXPECT_EQ(r.getSub(s, 0), "kept");
}

}  // namespace
