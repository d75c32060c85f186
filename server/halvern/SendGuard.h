// The send-queue guard's rule, shared by the registry's pass over the GM
// sessions and the moment a queue grows (GM sessions and information-server
// links alike). Any thread: reads the setting send_size each time.
#pragma once

#include <cstdlib>
#include <string>

#include "Ostrel.h"

namespace halvern {

// send_size, MiB, in bytes; a missing or non-numeric value is 0, a limit
// beyond 32 bits is held at the largest 32-bit size.
inline unsigned int sendLimit()
{
	const unsigned long long mib = strtoull(Ostrel::global.get("send_size").c_str(), nullptr, 10);
	return mib >= 4096 ? 0xFFFFFFFFu : static_cast<unsigned int>(mib * 1048576ULL);
}

// A queue of left bytes (queued buffers times 65560) ends its link: over
// 1 MiB and at least the limit.
inline bool overSendLimit(unsigned int left)
{
	return left > 0xFFFFF && left >= sendLimit();
}

}  // namespace halvern
