// Command layouts that only the client uses, beside the shared headers:
// the report punishment as the client sends it (128/31, 582 bytes) and the
// server record that the relay forwards from the information servers
// (2/14, 65 bytes). Packed, little-endian; constructors zero every byte and
// set the header. Plain data: any thread.
#pragma once

#include <cstddef>

#include "InfoCommand.h"
#include "KestroCommand.h"
#include "zNullCmd.h"
#include "zZoneCommand.h"

#pragma pack(push, 1)

namespace Cmd {
namespace Kestro {

// 128/31 as the client sends it: the chat-line punishment with para 31,
// then the report's time and informer. The relay passes the bytes on.
struct t_ReportMsgPunish_FromTool : t_Punish_Kestro_FromTool {
  DWORD informTime;
  char informer[MAX_NAMESIZE];

  t_ReportMsgPunish_FromTool() {
    para = PARA_REPORTMSGPUNISH_KESTRO;
    zeroFrom(this, sizeof(t_NullCmd));
  }
};

}  // namespace Kestro

namespace Info {

// 2/14: one game server's state; the record keeps the command's header.
struct t_serverInfo : t_NullCmd {
  GameZone_t zone;
  WORD id;
  char name[MAX_NAMESIZE];
  BYTE state;  // 0 normal; 1 abnormal with an alert; other values abnormal
  WORD type;
  WORD port;
  char ip[16];

  t_serverInfo() : t_NullCmd(CMD_INFO, PARA_SERVERLIST_INFO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

}  // namespace Info
}  // namespace Cmd

#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(Cmd::Kestro::t_Punish_Kestro_FromTool) == 546, "128/4");
static_assert(sizeof(Cmd::Kestro::t_ReportMsgPunish_FromTool) == 582 &&
                  offsetof(Cmd::Kestro::t_ReportMsgPunish_FromTool, informTime) == 546 &&
                  offsetof(Cmd::Kestro::t_ReportMsgPunish_FromTool, informer) == 550,
              "128/31 as the client sends it");
static_assert(sizeof(Cmd::Info::t_serverInfo) == 65 && offsetof(Cmd::Info::t_serverInfo, state) == 44 &&
                  offsetof(Cmd::Info::t_serverInfo, ip) == 49,
              "2/14");
#pragma GCC diagnostic pop
