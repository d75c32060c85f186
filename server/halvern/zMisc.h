// Small helpers of the relay server. Pure functions; any thread (rand() is
// the C library's shared generator).
#pragma once

#include <cstdlib>

namespace zMisc {

// A whole number from the smaller to the larger bound, both included.
inline int randBetween(int min, int max)
{
	if (min == max)
		return min;
	const int lo = min < max ? min : max;
	const int hi = min < max ? max : min;
	const double span = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
	return lo + static_cast<int>(static_cast<double>(rand()) * span / 2147483648.0);
}

}  // namespace zMisc
