// Fixed-width types and field widths shared by every wire structure.
// Compiled unchanged by the Linux tree and the mingw tree.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <minwindef.h>  // BYTE, WORD, DWORD as the platform declares them
#else
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
#endif
typedef std::uint64_t QWORD;

static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(QWORD) == 8,
              "wire integer widths");

// Widths of fixed text fields.
enum : unsigned {
  MAX_NAMESIZE = 32,      // GM, player, server, country and group names
  MAX_ACCNAMESIZE = 48,   // account names
  MAX_CHATINFO = 256,     // messages, notices, chat texts, query conditions
};
