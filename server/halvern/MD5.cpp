/*
 * Computes MD5 digests piece by piece: update counts the input and gathers it in a 64-byte buffer,
 * transform folds each full block into the state, and finalize pads, appends the bit count and
 * writes out the digest. The order is any number of updates, one finalize, then the digest
 * readers, which give null before that. MD5_string runs the whole sequence for one text, and
 * MD5_equal compares the hex form it yields.
 */
#include "MD5.h"

#include <cstring>
#include <iostream>

namespace
{
	// The bytes after 0x80 are zero. 64 bytes cover the longest padding finalize asks for, at
	// index 56.
	const unsigned char PADDING[64] = {0x80};

	// n must lie between 1 and 31, since a shift by 32 is undefined; S holds 4 to 23.
	inline std::uint32_t rotl(std::uint32_t x, int n)
	{
		return (x << n) | (x >> (32 - n));
	}

	inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
	inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
	inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
	inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

	// Writes the low byte first whatever the byte order of the host; both the bit count and the
	// digest need this.
	void encode(unsigned char* out, const std::uint32_t* in, unsigned int words)
	{
		for (unsigned int i = 0; i < words; ++i)
		{
			out[4 * i] = static_cast<unsigned char>(in[i] & 0xff);
			out[4 * i + 1] = static_cast<unsigned char>((in[i] >> 8) & 0xff);
			out[4 * i + 2] = static_cast<unsigned char>((in[i] >> 16) & 0xff);
			out[4 * i + 3] = static_cast<unsigned char>((in[i] >> 24) & 0xff);
		}
	}

	// Per-round shift amounts and the sine constants of RFC 1321.
	const int S[64] = {
		7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
		5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
		4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
		6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
	};
	const std::uint32_t T[64] = {
		0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
		0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
		0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
		0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
		0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
		0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
		0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
		0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
	};
}

MD5::MD5()
	: state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, count{0, 0}, buffer{}, digest{}, finalized(0)
{
}

// With a null file nothing is read, but the object is still finalised and gives the digest of no
// input.
MD5::MD5(FILE* file) : MD5()
{
	update(file);
	finalize();
}

void MD5::update(const unsigned char* input, unsigned int length)
{
	if (finalized)
	{
		std::cerr << "MD5::update:  Can't update a finalized digest!" << std::endl;
		return;
	}
	// Bytes waiting in the buffer, taken before count changes: after 70 bytes, 70 mod 64 = 6.
	unsigned int index = (count[0] >> 3) & 0x3f;
	const std::uint32_t bits = static_cast<std::uint32_t>(length) << 3;
	count[0] += bits;
	// A sum below its addend has wrapped: 0xFFFFFFF8 + 16 gives 8, so one is carried.
	if (count[0] < bits)
		++count[1];
	// The three bits lost in the shift by 3 belong to the high word: 0x20000000 bytes add 0 to the
	// low word and 1 here.
	count[1] += static_cast<std::uint32_t>(length) >> 29;

	const unsigned int room = 64 - index;
	unsigned int i = 0;
	// With 60 bytes waiting and 70 new ones, 4 fill the buffer, 64 are compressed straight from
	// the input and the last 2 go to the start of the buffer.
	if (length >= room)
	{
		std::memcpy(buffer + index, input, room);
		transform(buffer);
		for (i = room; i + 63 < length; i += 64)
			transform(input + i);
		index = 0;
	}
	if (length > i)
		std::memcpy(buffer + index, input + i, length - i);
}

void MD5::update(FILE* file)
{
	if (!file)
		return;
	unsigned char block[1024];
	size_t n;
	while ((n = std::fread(block, 1, sizeof(block), file)) > 0)
		update(block, static_cast<unsigned int>(n));
	std::fclose(file);
}

void MD5::finalize()
{
	if (finalized)
	{
		std::cerr << "MD5::finalize:  Already finalized this digest!" << std::endl;
		return;
	}
	unsigned char bits[8];
	// Taken before the padding, because update counts the padding bytes too.
	encode(bits, count, 2);
	const unsigned int index = (count[0] >> 3) & 0x3f;
	// Fills up to 56 mod 64, leaving 8 bytes for the count: index 6 needs 50, index 60 needs 60
	// and runs into a second block.
	const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
	update(PADDING, padLen);
	update(bits, 8);
	encode(digest, state, 4);
	std::memset(buffer, 0, sizeof(buffer));
	// Set last, as update refuses input once this is set.
	finalized = 1;
}

std::unique_ptr<unsigned char[]> MD5::raw_digest() const
{
	if (!finalized)
	{
		std::cerr << "MD5::raw_digest:  Can't get digest if you haven't " << "finalized the digest!" << std::endl;
		return nullptr;
	}
	std::unique_ptr<unsigned char[]> out(new unsigned char[16]);
	std::memcpy(out.get(), digest, 16);
	return out;
}

std::unique_ptr<char[]> MD5::hex_digest() const
{
	if (!finalized)
	{
		std::cerr << "MD5::hex_digest:  Can't get digest if you haven't " << "finalized the digest!" << std::endl;
		return nullptr;
	}
	static const char digits[] = "0123456789abcdef";
	std::unique_ptr<char[]> out(new char[33]);
	for (int i = 0; i < 16; ++i)
	{
		out[2 * i] = digits[digest[i] >> 4];
		out[2 * i + 1] = digits[digest[i] & 0x0f];
	}
	out[32] = '\0';
	return out;
}

std::ostream& operator<<(std::ostream& stream, const MD5& context)
{
	const std::unique_ptr<char[]> hex = context.hex_digest();
	if (hex)
		stream << hex.get();
	return stream;
}

void MD5::transform(const unsigned char block[64])
{
	std::uint32_t x[16];
	for (int i = 0; i < 16; ++i)
		x[i] = static_cast<std::uint32_t>(block[4 * i]) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
			(static_cast<std::uint32_t>(block[4 * i + 2]) << 16) | (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);

	std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
	for (int i = 0; i < 64; ++i)
	{
		// Each group of 16 steps uses every word of the block once, in its own order; steps 16, 17
		// and 18 take words 1, 6 and 11.
		std::uint32_t f;
		int g;
		if (i < 16)
		{
			f = F(b, c, d);
			g = i;
		}
		else if (i < 32)
		{
			f = G(b, c, d);
			g = (5 * i + 1) % 16;
		}
		else if (i < 48)
		{
			f = H(b, c, d);
			g = (3 * i + 5) % 16;
		}
		else
		{
			f = I(b, c, d);
			g = (7 * i) % 16;
		}
		const std::uint32_t next = b + rotl(a + f + T[i] + x[g], S[i]);
		a = d;
		d = c;
		c = b;
		b = next;
	}
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
	std::memset(x, 0, sizeof(x));
}

void MD5_string(const char* text, std::string& md5)
{
	if (!text)
		return;
	MD5 context;
	context.update(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned int>(std::strlen(text)));
	context.finalize();
	const std::unique_ptr<char[]> hex = context.hex_digest();
	if (hex)
		md5.assign(hex.get(), 32);
}

bool MD5_equal(std::string_view digest, std::string_view stored)
{
	// A stored text may be longer than 32; what follows is ignored.
	if (digest.size() != 32 || stored.size() < 32)
		return false;
	// Gathers the differing bits of all 32 pairs without leaving early. Letter case counts: 'a'
	// against 'A' leaves 0x20.
	unsigned char diff = 0;
	for (std::size_t i = 0; i < 32; ++i)
		diff |= static_cast<unsigned char>(digest[i] ^ stored[i]);
	return diff == 0;
}
