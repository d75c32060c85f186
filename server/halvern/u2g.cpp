/*
 * Converts the whole string or nothing: a failed conversion frees the buffer and yields null.
 */
#include "u2g.h"

#include <cstdlib>
#include <cstring>
#include <iconv.h>

char* u2g(const char* text)
{
	if (!text)
		return nullptr;
	size_t inLen = strlen(text);
	size_t outLen = inLen * 2;
	// The extra zeroed byte ends the string, because inLen leaves out the input's terminator.
	char* out = static_cast<char*>(calloc(outLen + 1, 1));
	if (!out)
		return nullptr;
	iconv_t cd = iconv_open("gb2312", "utf-8");
	if (cd == reinterpret_cast<iconv_t>(-1))
	{
		free(out);
		return nullptr;
	}
	char* in = const_cast<char*>(text);
	char* dst = out;
	size_t left = outLen;
	size_t r = iconv(cd, &in, &inLen, &dst, &left);
	iconv_close(cd);
	if (r == static_cast<size_t>(-1))
	{
		free(out);
		return nullptr;
	}
	return out;
}
