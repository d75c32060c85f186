#ifndef OSTREL_ZSTRING_H
#define OSTREL_ZSTRING_H

#include <cctype>
#include <cstddef>
#include <string>

// Text helpers without state; any thread may call them.
namespace Ostrel
{
	// Form-style URL encoding of len bytes (NUL bytes included): a blank
	// becomes "+", letters, digits, "-", "." and "_" stay, every other byte
	// becomes "%XX". The result is freed by the caller with free(); null
	// when no memory can be had.
	char* url_encode(const char* s, int len, int* new_length);
	// Replaces s by its encoding.
	void url_encode(std::string& s);
	// Decodes len bytes in place ("+" a blank, "%XX" a byte), puts a NUL
	// after the result and returns its length.
	int url_decode(char* str, int len);
	// Replaces str by its decoding, cut at the first decoded NUL byte.
	void url_decode(std::string& str);
	// Replaces str by its decoding, every byte kept (a decoded NUL too), so
	// that a caller can refuse a value that holds one.
	void url_decode_all(std::string& str);

	// A control character: 0x00 to 0x1F and 0x7F. Bytes from 0x80 up (GBK
	// and UTF-8 texts) are not.
	inline bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
	// Whether text holds a control character.
	bool hasControl(const std::string& text);
	// text with every control character in a visible form: \n, \r, \t and
	// \xHH for the others (\x00, \x07, \x7f); every other byte, a
	// backslash too, stays. What the logger does to every message.
	std::string escapeControl(const std::string& text);
	// The same for the len bytes at text, written to out: at most
	// outSize - 1 bytes and a NUL, ending before the first byte whose form
	// does not fit whole. Returns the length written.
	size_t escapeControl(const char* text, size_t len, char* out, size_t outSize);

	// Encoded configuration values: radix-64 digits over a fixed 4-byte
	// scramble; 6 characters per 4 input bytes.
	void base64_encrypt(const std::string& input, std::string& output);
	// The decoded bytes up to the first zero byte; no input is refused.
	void base64_decrypt(const std::string& input, std::string& output);

	// Appends the tokens of in (maximal runs of characters not in
	// delimiters) to container; with deep > 0 at most deep splits are made
	// and the rest, delimiters included, is the last token.
	template <class Container>
	void stringtok(Container& container, const std::string& in, const char* delimiters = " \t\n", int deep = 0)
	{
		const std::string::size_type len = in.length();
		std::string::size_type i = 0;
		int count = 0;
		while (i < len)
		{
			i = in.find_first_not_of(delimiters, i);
			if (i == std::string::npos)
				return;
			std::string::size_type j = in.find_first_of(delimiters, i);
			++count;
			if (j == std::string::npos || (deep > 0 && count > deep))
			{
				container.push_back(in.substr(i));
				return;
			}
			container.push_back(in.substr(i, j - i));
			i = j + 1;
		}
	}

	// Maps one character through the C library's tolower.
	struct ToLower
	{
		char operator()(char c) const
		{
			return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		}
	};

	// Lower-cases A to Z in place; every other byte stays.
	void to_lower(std::string& s);
}

#endif
