/*
 * Wraps regcomp, regexec and regerror around one pattern at a time. compile must succeed before
 * match, and match before getSub, which cuts groups out of a stored copy of the text. A failed
 * compile or a call out of order leaves a code in errcode that getError turns into words.
 */
#include "zRegex.h"

const int zRegex::REG_UNKNOW = 78325;
const int zRegex::REG_FLAGS = 78326;
const int zRegex::REG_COMP = 78327;
const int zRegex::REG_MATCH = 78328;
const int zRegex::REG_MULTILINE = 4;
const int zRegex::REG_DEFAULT = 0;

zRegex::zRegex() : errcode(REG_UNKNOW), preg(), compiled(false), matched(false), rgm() {}

zRegex::~zRegex()
{
	if (compiled)
		regfree(&preg);
}

bool zRegex::compile(const char* regex, int flags)
{
	if (compiled)
	{
		regfree(&preg);
		compiled = false;
		matched = false;
	}
	if (!regex)
		errcode = REG_BADPAT;
	else if (flags == REG_DEFAULT)
		errcode = regcomp(&preg, regex, REG_EXTENDED | REG_NEWLINE);
	else if (flags == REG_MULTILINE)
		errcode = regcomp(&preg, regex, REG_EXTENDED);
	else
		errcode = REG_FLAGS;
	compiled = errcode == 0;
	return compiled;
}

bool zRegex::match(const char* s)
{
	if (!s)
		return false;
	// rgm holds offsets into the text, so a copy is kept and the caller's string may go away after
	// the call.
	smatch = s;
	if (!compiled)
		errcode = REG_COMP;
	else
		errcode = regexec(&preg, smatch.c_str(), 32, rgm, 0);
	matched = errcode == 0;
	return matched;
}

std::string& zRegex::getSub(std::string& s, int sub)
{
	if (!matched)
	{
		errcode = REG_MATCH;
		return s;
	}
	// With text ab12 and a group at rm_so 2, rm_eo 4, substr(2, 2) gives 12. The bound 32 must
	// match the size of rgm and the count passed to regexec.
	if (sub >= 0 && sub < 32 && rgm[sub].rm_so != -1)
		s = smatch.substr(static_cast<size_t>(rgm[sub].rm_so),
				static_cast<size_t>(rgm[sub].rm_eo - rgm[sub].rm_so));
	else
		s.clear();
	return s;
}

const std::string& zRegex::getError()
{
	if (errcode == REG_UNKNOW)
		errstr = "unknow error";
	else if (errcode == REG_FLAGS)
		errstr = "flags error";
	else if (errcode == REG_COMP)
		errstr = "uncompiled error";
	else if (errcode == REG_MATCH)
		errstr = "unmatched error";
	else
	{
		char buf[1024];
		regerror(errcode, compiled ? &preg : nullptr, buf, sizeof(buf));
		errstr = buf;
	}
	return errstr;
}
