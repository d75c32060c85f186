// The 6-byte header of every command and the null commands.
// Plain data: any thread may build and read these.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "zType.h"

#pragma pack(push, 1)

namespace Cmd {

const BYTE CMD_NULL = 0;
const BYTE PARA_NULL = 0;
const BYTE NULL_USERCMD_PARA = 0;
const BYTE SERVER_PARA_NULL = 0;  // keep-alive of the accepting side
const BYTE CLIENT_PARA_NULL = 1;  // keep-alive of the connecting side

struct t_NullCmd {
  BYTE cmd;
  BYTE para;
  DWORD ordernum;  // always 0 when built; carried unchanged when forwarded

  t_NullCmd(BYTE c = CMD_NULL, BYTE p = PARA_NULL) : cmd(c), para(p), ordernum(0) {}
};

// Zeroes the bytes of *obj from byte `from` to its end. Every command's
// constructor calls it with the size of its base, so the header (and any field
// the base set) stays as the base built it.
template <class T>
inline void zeroFrom(T* obj, std::size_t from) {
  std::memset(reinterpret_cast<unsigned char*>(obj) + from, 0, sizeof(T) - from);
}

struct t_ServerNullCmd : t_NullCmd {
  t_ServerNullCmd() : t_NullCmd(CMD_NULL, SERVER_PARA_NULL) {}
};

struct t_ClientNullCmd : t_NullCmd {
  t_ClientNullCmd() : t_NullCmd(CMD_NULL, CLIENT_PARA_NULL) {}
};

}  // namespace Cmd

#pragma pack(pop)

static_assert(sizeof(Cmd::t_NullCmd) == 6, "t_NullCmd is 6 bytes");
static_assert(sizeof(Cmd::t_ServerNullCmd) == 6, "t_ServerNullCmd is 6 bytes");
static_assert(sizeof(Cmd::t_ClientNullCmd) == 6, "t_ClientNullCmd is 6 bytes");
static_assert(std::is_trivially_copyable<Cmd::t_NullCmd>::value, "commands are copied bytewise");
