#ifndef HALVERN_MD5_H
#define HALVERN_MD5_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

// The MD5 digest of RFC 1321, in which gm_account keeps passwords as 32
// lower-case hexadecimal digits. One object digests one input; it belongs to
// the thread that uses it. Misuse is reported on standard error and the call
// then does nothing.
class MD5
{
	public:
		MD5();
		// Digests an open file to its end, closes it and finalises.
		explicit MD5(FILE* file);

		void update(const unsigned char* input, unsigned int length);
		// Reads the open file in blocks of 1024 bytes to its end, digests them
		// and closes the file.
		void update(FILE* file);
		void finalize();

		// The 16 digest bytes; empty before finalize.
		std::unique_ptr<unsigned char[]> raw_digest() const;
		// 32 lower-case hexadecimal digits and a zero; empty before finalize.
		std::unique_ptr<char[]> hex_digest() const;

		friend std::ostream& operator<<(std::ostream& stream, const MD5& context);

	private:
		void transform(const unsigned char block[64]);

		std::uint32_t state[4];
		std::uint32_t count[2];    // input bits, low word first
		unsigned char buffer[64];  // input not yet compressed
		unsigned char digest[16];
		unsigned char finalized;
};

// The hex digest of the bytes of a zero-terminated text into md5; md5 is
// left unchanged when no digest is made.
void MD5_string(const char* text, std::string& md5);

// Whether a hex digest equals the first 32 characters of a stored one, byte
// for byte. The time taken does not depend on where they differ. A digest
// that is not 32 characters, or a stored text shorter than 32, never equals.
bool MD5_equal(std::string_view digest, std::string_view stored);

#endif
