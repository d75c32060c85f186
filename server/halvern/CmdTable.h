// Tables of rows keyed by (cmd, para): the lookup, and the order that a
// static_assert checks at compile time (sorted by cmd and para, each once).
// Row is any type with BYTE members cmd and para.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>

#include "zType.h"

template <class Row, std::size_t N>
constexpr bool sortedByCmd(const Row (&rows)[N])
{
	for (std::size_t i = 1; i < N; ++i)
		if (rows[i - 1].cmd * 256 + rows[i - 1].para >= rows[i].cmd * 256 + rows[i].para)
			return false;
	return true;
}

// The row of (cmd, para), or null.
template <class Row, std::size_t N>
const Row* findByCmd(const Row (&rows)[N], BYTE cmd, BYTE para)
{
	for (const Row& r : rows)
		if (r.cmd == cmd && r.para == para)
			return &r;
	return nullptr;
}
