// MD5 against the test suite of RFC 1321, and its misuse and comparison rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "MD5.h"

namespace
{
	struct Vector
	{
		const char* input;
		const char* hex;
	};

	// The last two inputs need a second block: 62 characters leave no room for the padding and the
	// length in the first, and 80 exceed a block by themselves.
	const Vector rfc1321[] = {
		{"", "d41d8cd98f00b204e9800998ecf8427e"},
		{"a", "0cc175b9c0f1b6a831c399e269772661"},
		{"abc", "900150983cd24fb0d6963f7d28e17f72"},
		{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
		{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
		{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
		{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
			"57edf4a22be3c955ac49da2e2107b67a"},
	};

	// A digest that is not finalized gives a null pointer; the placeholder then shows up in the
	// failure message and can equal no digest.
	std::string hexOf(const MD5& md5)
	{
		const std::unique_ptr<char[]> hex = md5.hex_digest();
		return hex ? std::string(hex.get()) : std::string("(none)");
	}
}

TEST(MD5, Rfc1321Vectors)
{
	for (const Vector& v : rfc1321)
	{
		SCOPED_TRACE(v.input);
		std::string out;
		MD5_string(v.input, out);
		EXPECT_EQ(v.hex, out);

		// The same through every way of feeding it: whole, byte by byte, and
		// in pieces that cross the 64-byte blocks.
		const unsigned int len = static_cast<unsigned int>(std::strlen(v.input));
		const unsigned char* in = reinterpret_cast<const unsigned char*>(v.input);
		for (unsigned int step : {1u, 7u, 63u, 64u, 65u})
		{
			MD5 md5;
			// The empty input never enters the loop, so it tests finalize on a fresh object. The
			// last piece is cut to what remains: 80 bytes in steps of 63 go in as 63 and 17, the
			// second crossing the block boundary.
			for (unsigned int at = 0; at < len; at += step)
				md5.update(in + at, std::min(step, len - at));
			md5.finalize();
			EXPECT_EQ(v.hex, hexOf(md5)) << "step " << step;
		}
	}
}

TEST(MD5, PaddingBoundaries)
{
	// Lengths around the 56-byte padding limit and the block size, checked
	// against values computed once with an independent tool.
	const struct { unsigned int length; const char* hex; } cases[] = {
		{55, "ef1772b6dff9a122358552954ad0df65"},
		{56, "3b0c8ac703f828b04c6c197006d17218"},
		{57, "652b906d60af96844ebd21b674f35e93"},
		{63, "b06521f39153d618550606be297466d5"},
		{64, "014842d480b571495a4a0363793f7367"},
		{65, "c743a45e0d2e6a95cb859adae0248435"},
	};
	for (const auto& c : cases)
	{
		// Padding adds at least one byte and an 8-byte length: 55 + 1 + 8 fills one block of 64
		// exactly, while 56 already spills into a second.
		const std::string text(c.length, 'a');
		std::string out;
		MD5_string(text.c_str(), out);
		EXPECT_EQ(c.hex, out) << c.length;
	}
}

TEST(MD5, RawDigestAndStream)
{
	MD5 md5;
	md5.update(reinterpret_cast<const unsigned char*>("abc"), 3);
	md5.finalize();
	// Sixteen raw bytes without a terminator, so they are checked by index: the first and last
	// match the 90 and 72 at the ends of the hex text.
	const std::unique_ptr<unsigned char[]> raw = md5.raw_digest();
	ASSERT_TRUE(raw);
	EXPECT_EQ(0x90, raw[0]);
	EXPECT_EQ(0x72, raw[15]);
	std::ostringstream stream;
	stream << md5;
	EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", stream.str());
}

TEST(MD5, FileIsReadToItsEndAndClosed)
{
	FILE* file = std::tmpfile();
	ASSERT_NE(file, nullptr);
	// The blocks read are 1024, 1024 and 952 bytes.
	const std::string text(3000, 'a');  // three blocks of 1024, the last short
	ASSERT_EQ(text.size(), std::fwrite(text.data(), 1, text.size(), file));
	// The stream stands at its end after writing; without this the digest would be that of no
	// data.
	std::rewind(file);
	MD5 fromFile(file);  // closes the file
	std::string expected;
	MD5_string(text.c_str(), expected);
	EXPECT_EQ(expected, hexOf(fromFile));
}

TEST(MD5, MisuseIsReportedAndChangesNothing)
{
	MD5 md5;
	// Misuse is reported on stderr and by null results, not by exceptions, so the output is
	// captured for the checks below.
	testing::internal::CaptureStderr();
	EXPECT_FALSE(md5.raw_digest());
	EXPECT_FALSE(md5.hex_digest());
	md5.update(reinterpret_cast<const unsigned char*>("abc"), 3);
	md5.finalize();
	// Neither the late "x" nor the second finalize may change the state: the digest at the end is
	// still that of "abc".
	md5.update(reinterpret_cast<const unsigned char*>("x"), 1);
	md5.finalize();
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(std::string::npos, err.find("MD5::raw_digest:  Can't get digest if you haven't finalized the digest!"));
	EXPECT_NE(std::string::npos, err.find("MD5::hex_digest:  Can't get digest if you haven't finalized the digest!"));
	EXPECT_NE(std::string::npos, err.find("MD5::update:  Can't update a finalized digest!"));
	EXPECT_NE(std::string::npos, err.find("MD5::finalize:  Already finalized this digest!"));
	EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", hexOf(md5));
}

TEST(MD5, EqualComparesTheFirst32Characters)
{
	std::string digest;
	MD5_string("secret1", digest);
	ASSERT_EQ(32u, digest.size());
	EXPECT_TRUE(MD5_equal(digest, digest));
	// The length is given because the text starts with a zero byte, at which a plain C string
	// would end.
	EXPECT_TRUE(MD5_equal(digest, digest + std::string("\0junk", 5)));  // a wider column
	std::string other = digest;
	// Index 31 is the last character compared and index 0 the first, so both ends of the range are
	// covered.
	other[31] = other[31] == '0' ? '1' : '0';
	EXPECT_FALSE(MD5_equal(digest, other));
	other = digest;
	other[0] = other[0] == '0' ? '1' : '0';
	EXPECT_FALSE(MD5_equal(digest, other));
	EXPECT_FALSE(MD5_equal(digest, digest.substr(0, 31)));  // stored text too short
	// Equal as text but refused, because both sides are shorter than 32 characters.
	EXPECT_FALSE(MD5_equal("", ""));
	EXPECT_FALSE(MD5_equal(digest.substr(0, 31), digest));
	std::string upper = digest;
	for (char& c : upper)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	// A digest made of decimal digits alone would not change in upper case, and there would be
	// nothing to tell apart.
	if (upper != digest)
	{
		EXPECT_FALSE(MD5_equal(digest, upper));  // byte for byte, case included
	}
}
