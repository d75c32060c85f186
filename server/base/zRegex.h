#ifndef OSTREL_ZREGEX_H
#define OSTREL_ZREGEX_H

#include <regex.h>
#include <string>

#include "zNoncopyable.h"

// One POSIX extended regular expression with its last match.
// An object belongs to one thread at a time.
class zRegex : public zNoncopyable
{
	public:
		static const int REG_UNKNOW;
		static const int REG_FLAGS;
		static const int REG_COMP;
		static const int REG_MATCH;
		// The text is one line: a newline is an ordinary character.
		static const int REG_MULTILINE;
		// Newline-sensitive matching.
		static const int REG_DEFAULT;

		zRegex();
		~zRegex();

		bool compile(const char* regex, int flags = REG_DEFAULT);
		bool match(const char* s);
		// Sub-match sub of the last match (0 the whole match); empty for a
		// group that took no part; s unchanged without a successful match.
		std::string& getSub(std::string& s, int sub = 0);
		const std::string& getError();
		int getErrorCode() const { return errcode; }

	private:
		std::string errstr;
		int errcode;
		regex_t preg;
		std::string smatch;
		bool compiled;
		bool matched;
		regmatch_t rgm[32];
};

#endif
