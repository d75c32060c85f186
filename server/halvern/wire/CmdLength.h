// Length check of received commands: for every (cmd, para) that a receiver
// takes in one direction, the smallest length it may have and how its full
// length follows from its count field, so that a receiver drops a short
// command instead of reading past the bytes that arrived.
//
//   Cmd::CmdLength lengthFromGM(cmd, para)    GM client or plug-in -> relay server
//   Cmd::CmdLength lengthToGM(cmd, para)      relay server -> GM client or plug-in
//   Cmd::CmdLength lengthFromInfo(cmd, para)  information server -> relay server
//   Cmd::CmdLength lengthToInfo(cmd, para)    relay server -> information server
//
//   Cmd::checkFromGM(buf, len) etc. read the header from buf and answer
//   LEN_OK, LEN_SHORT (drop it), LEN_LONG (bytes after the full length) or
//   LEN_UNKNOWN (the direction carries no such command).
//
// Entries marked open accept bytes after the declared length: the commands
// that travel in the client's or the game's own layouts and that the relay
// server forwards or relays unchanged with the length that arrived.
// Pure functions over constant tables; any thread.
#pragma once

#include <cstdint>

#include "zType.h"

namespace Cmd {

enum LenRule : BYTE {
  LEN_RULE_NONE = 0,  // not carried in this direction
  LEN_RULE_FIXED,     // fixed size; also accepted from minLen up
  LEN_RULE_COUNT,     // fixedLen + count * elemSize, count at countOffset
  LEN_RULE_CHAIN,     // 129/160: count elements, each 199 bytes + its own dwSize
};

enum LenCheck : BYTE {
  LEN_OK = 0,
  LEN_SHORT,    // shorter than its fixed part or than its counts ask for
  LEN_LONG,     // bytes after the full length in a command that is not open
  LEN_UNKNOWN,  // no such (cmd, para) in this direction
};

struct CmdLength {
  LenRule rule;
  bool open;                 // bytes after the full length are part of an undeclared layout
  BYTE countWidth;           // LEN_RULE_COUNT: 1, 2 or 4 bytes, little-endian
  unsigned int minLen;       // smallest acceptable length
  unsigned int fixedLen;     // the declared structure (its fixed part)
  unsigned int countOffset;  // LEN_RULE_COUNT, LEN_RULE_CHAIN: offset of the count
  unsigned int elemSize;     // LEN_RULE_COUNT: bytes per element (1 for a byte count)

  bool known() const { return rule != LEN_RULE_NONE; }

  // Full length that the command in cmd[0, len) declares through its counts,
  // or its fixed length. 0 when the counts cannot be read within len (the
  // command is short). 64 bits: a count times an element size may not fit 32.
  std::uint64_t fullLength(const void* cmd, unsigned int len) const;

  LenCheck check(const void* cmd, unsigned int len) const;
};

CmdLength lengthFromGM(BYTE cmd, BYTE para);
CmdLength lengthToGM(BYTE cmd, BYTE para);
CmdLength lengthFromInfo(BYTE cmd, BYTE para);
CmdLength lengthToInfo(BYTE cmd, BYTE para);

// The same, reading cmd and para from the command; LEN_SHORT under 6 bytes.
LenCheck checkFromGM(const void* cmd, unsigned int len);
LenCheck checkToGM(const void* cmd, unsigned int len);
LenCheck checkFromInfo(const void* cmd, unsigned int len);
LenCheck checkToInfo(const void* cmd, unsigned int len);

}  // namespace Cmd
