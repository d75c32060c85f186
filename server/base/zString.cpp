/*
 * Turns bytes into printable text and back in three ways: form-style URL encoding, visible escapes
 * for control characters, and scrambled radix-64. For the first two, a pointer-and-length function
 * does the byte work, and the std::string versions give it a large enough buffer and cut the
 * result to the returned length. The radix-64 pair must stay mirror images: both use xor_map by
 * byte position and put the lowest bits first, so a change to one needs the same change to the
 * other.
 */
#include "zString.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
	const char hexchars[] = "0123456789ABCDEF";

	// The scramble of encoded configuration values; every encoded value of
	// a deployment is made with this table.
	const unsigned char xor_map[4] = {0x5a, 0xc3, 0x1e, 0x87};

	// Radix-64 digits: "." 0, "/" 1, "0"-"9" 2-11, "A"-"Z" 12-37, "a"-"z" 38-63.
	const char radix64[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

	// Returns -1 for a character outside the alphabet, which base64_decrypt takes as the end of a
	// group; "A" gives 12 and "z" gives 63.
	int radix64Value(char c)
	{
		if (c == '.')
			return 0;
		if (c == '/')
			return 1;
		if (c >= '0' && c <= '9')
			return c - '0' + 2;
		if (c >= 'A' && c <= 'Z')
			return c - 'A' + 12;
		if (c >= 'a' && c <= 'z')
			return c - 'a' + 38;
		return -1;
	}

	int hexValue(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		return -1;
	}

	bool isHex(char c) { return hexValue(c) >= 0; }

	// The value of the two hexadecimal digits at s.
	int htoi(const char* s) { return hexValue(s[0]) * 16 + hexValue(s[1]); }
}

namespace Ostrel
{
	char* url_encode(const char* s, int len, int* new_length)
	{
		if (len < 0)
			len = 0;
		// The worst case is three output bytes for one input byte, plus the NUL; the size_t cast
		// keeps the product from overflowing int.
		char* out = static_cast<char*>(malloc(3 * static_cast<size_t>(len) + 1));
		if (!out)
			return nullptr;
		int o = 0;
		for (int i = 0; i < len; ++i)
		{
			// Without the unsigned cast, a byte from 0x80 up could be negative and c >> 4 would
			// index before hexchars. "&" (0x26) becomes "%26".
			unsigned char c = static_cast<unsigned char>(s[i]);
			if (c == ' ')
				out[o++] = '+';
			else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
					|| c == '-' || c == '.' || c == '_')
				out[o++] = static_cast<char>(c);
			else
			{
				out[o++] = '%';
				out[o++] = hexchars[c >> 4];
				out[o++] = hexchars[c & 15];
			}
		}
		out[o] = '\0';
		if (new_length)
			*new_length = o;
		return out;
	}

	void url_encode(std::string& s)
	{
		int n = 0;
		char* out = url_encode(s.data(), static_cast<int>(s.size()), &n);
		// When the allocation fails, s keeps its unencoded text and the caller gets no signal.
		if (!out)
			return;
		s.assign(out, static_cast<size_t>(n));
		free(out);
	}

	// Works in place because a step writes one byte and reads one or three, so dest never passes
	// data. The buffer needs len + 1 bytes: with nothing to shorten, the NUL lands at str[len].
	// "a%41+" with len 5 becomes "aA " and returns 3. A "%" without two hexadecimal digits after
	// it is kept as it is.
	int url_decode(char* str, int len)
	{
		char* dest = str;
		const char* data = str;
		// Inside the loop len already excludes the current byte, so len >= 2 below means that both
		// digits lie within the input.
		while (len-- > 0)
		{
			if (*data == '+')
				*dest = ' ';
			else if (*data == '%' && len >= 2 && isHex(data[1]) && isHex(data[2]))
			{
				*dest = static_cast<char>(htoi(data + 1));
				data += 2;
				len -= 2;
			}
			else
				*dest = *data;
			++data;
			++dest;
		}
		*dest = '\0';
		return static_cast<int>(dest - str);
	}

	void url_decode(std::string& str)
	{
		std::string buf(str);
		// Makes room for the NUL that the in-place decoder writes behind the text.
		buf.push_back('\0');
		int n = url_decode(&buf[0], static_cast<int>(str.size()));
		str.assign(buf.c_str(), strnlen(buf.c_str(), static_cast<size_t>(n)));
	}

	void url_decode_all(std::string& str)
	{
		std::string buf(str);
		buf.push_back('\0');
		int n = url_decode(&buf[0], static_cast<int>(str.size()));
		buf.resize(static_cast<size_t>(n));
		str.swap(buf);
	}

	bool hasControl(const std::string& text)
	{
		for (char c : text)
			if (isControl(static_cast<unsigned char>(c)))
				return true;
		return false;
	}

	size_t escapeControl(const char* text, size_t len, char* out, size_t outSize)
	{
		if (outSize == 0)
			return 0;
		size_t o = 0;
		for (size_t i = 0; i < len; ++i)
		{
			const unsigned char c = static_cast<unsigned char>(text[i]);
			char esc[4];
			size_t n = 0;
			if (!isControl(c))
				esc[n++] = static_cast<char>(c);
			else
			{
				esc[n++] = '\\';
				if (c == '\n')
					esc[n++] = 'n';
				else if (c == '\r')
					esc[n++] = 'r';
				else if (c == '\t')
					esc[n++] = 't';
				else
				{
					esc[n++] = 'x';
					esc[n++] = "0123456789abcdef"[c >> 4];
					esc[n++] = "0123456789abcdef"[c & 15];
				}
			}
			// An escape is written whole or not at all. With outSize 4, "a" and a newline fit
			// exactly as three characters, but "a" and byte 0x07 stop after "a", since 1 + 4
			// exceeds 3.
			if (o + n > outSize - 1)
				break;
			for (size_t k = 0; k < n; ++k)
				out[o++] = esc[k];
		}
		out[o] = '\0';
		return o;
	}

	std::string escapeControl(const std::string& text)
	{
		// Four characters is the longest form of one byte, so nothing is cut here; the extra byte
		// takes the NUL, and the resize drops the unused tail.
		std::string out(text.size() * 4 + 1, '\0');
		out.resize(escapeControl(text.data(), text.size(), &out[0], out.size()));
		return out;
	}

	void base64_encrypt(const std::string& input, std::string& output)
	{
		// Rounds up to whole 4-byte groups, so 5 input bytes become 8 and give 12 characters. The
		// zero padding is scrambled too, and decoding ends at it.
		size_t n = (input.size() + 3) / 4 * 4;
		std::string bytes(input);
		bytes.resize(n, '\0');
		for (size_t i = 0; i < n; ++i)
			bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i])
					^ static_cast<unsigned char>(~xor_map[i % 4]));

		std::string out;
		out.reserve(n / 4 * 6);
		for (size_t g = 0; g < n; g += 4)
		{
			uint32_t v = 0;
			// Loads the group with its first byte lowest, whatever the byte order of the machine.
			for (int k = 3; k >= 0; --k)
				v = (v << 8) | static_cast<unsigned char>(bytes[g + static_cast<size_t>(k)]);
			// Six digits carry 36 bits for a 32-bit value, so the last digit is at most 3.
			for (int d = 0; d < 6; ++d)
			{
				out.push_back(radix64[v & 63]);
				v >>= 6;
			}
		}
		output = out;
	}

	void base64_decrypt(const std::string& input, std::string& output)
	{
		size_t n = (input.size() + 5) / 6 * 6;
		std::string bytes;
		bytes.reserve(n / 6 * 4);
		for (size_t g = 0; g < n; g += 6)
		{
			// Needs 64 bits: the sixth digit is shifted by 30 and can reach bit 35. The cast to 32
			// bits below drops what lies above bit 31.
			uint64_t v = 0;
			for (int d = 0; d < 6; ++d)
			{
				size_t pos = g + static_cast<size_t>(d);
				int digit = pos < input.size() ? radix64Value(input[pos]) : -1;
				// A bad or missing digit ends this group alone: its remaining bits stay zero, it
				// still yields four bytes, and decoding goes on with the next six characters.
				if (digit < 0)
					break;
				v |= static_cast<uint64_t>(digit) << (6 * d);
			}
			uint32_t w = static_cast<uint32_t>(v);
			for (int k = 0; k < 4; ++k)
				bytes.push_back(static_cast<char>((w >> (8 * k)) & 0xff));
		}
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i])
					^ static_cast<unsigned char>(~xor_map[i % 4]));
		output.assign(bytes.c_str(), strnlen(bytes.c_str(), bytes.size()));
	}

	void to_lower(std::string& s) { std::transform(s.begin(), s.end(), s.begin(), ToLower()); }
}
