// Settings of the notices read as numbers: the size of a block of notice ids
// and the days after which expired notice rules are deleted.
// Pure functions over the global settings; any thread.
#pragma once

#include <string>

#include "Ostrel.h"
#include "zType.h"

namespace halvern {

// A whole decimal number of 32 bits; 0 for an empty text, any other
// character (a sign included) or a value that does not fit.
inline DWORD settingNumber(const std::string& text)
{
	if (text.empty() || text.size() > 10)
		return 0;
	unsigned long long n = 0;
	for (char c : text)
	{
		if (c < '0' || c > '9')
			return 0;
		n = n * 10 + static_cast<unsigned long long>(c - '0');
	}
	return n > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(n);
}

// idReqAmount: ids per block; 0 when the setting is no number of at least 1.
inline DWORD noticeIdBlockSize()
{
	return settingNumber(Ostrel::global.get("idReqAmount"));
}

// dataSaveDays: 0 (no purge) when missing or not a number.
inline DWORD noticeSaveDays()
{
	return settingNumber(Ostrel::global.get("dataSaveDays"));
}

}  // namespace halvern
