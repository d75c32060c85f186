// The queue commands as the plug-in reads and writes them, where its layout
// differs from the shared wire headers: the question object carries the time
// it was asked after the message (337 bytes), so the queue's answer 132/3 is
// 379 bytes and every element of 132/9 is 337 bytes; the refresh 132/8 is a
// type byte and the GM name (39 bytes). 132/21 keeps the shared 44-byte
// layout with its 16-bit type. Packed, little-endian; plain data.
#pragma once

#include <cstddef>

#include "KestroCommand.h"
#include "QueueCommand.h"
#include "zNullCmd.h"

#pragma pack(push, 1)

namespace Cmd {
namespace Queue {

// Element, 337 bytes: the shared question object, then the time it was asked
// (Unix seconds, the queue server's clock).
struct QueueObjEx : QueueObj {
  DWORD ask_time;

  QueueObjEx() : ask_time(0) {}
};

// 132/3 as the plug-in reads it, 379 bytes.
struct t_ReturnQueueEx_Kestro : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  DWORD queue_num;
  QueueObjEx queue_obj[1];

  t_ReturnQueueEx_Kestro() : t_NullCmd(CMD_QUEUE_GM, PARA_RETURN_QUEUE_KESTRO) { zeroFrom(this, sizeof(t_NullCmd)); }
};

// 132/9 as the plug-in reads it: 39 bytes, then `size` objects of 337 bytes.
struct t_Gm_Return100Ex : t_NullCmd {
  char gm_name[MAX_NAMESIZE];
  BYTE size;

  t_Gm_Return100Ex() : t_NullCmd(CMD_QUEUE_GM, PARA_GM_RETURN100) { zeroFrom(this, sizeof(t_NullCmd)); }
  const QueueObjEx* queue_obj() const { return reinterpret_cast<const QueueObjEx*>(this + 1); }
  static std::size_t sizeFor(std::size_t n) { return sizeof(t_Gm_Return100Ex) + n * sizeof(QueueObjEx); }
};

// 132/8, 39 bytes: the refresh of the pre-processing list.
struct t_Gm_Quest100 : t_NullCmd {
  BYTE type;
  char gm_name[MAX_NAMESIZE];

  t_Gm_Quest100() : t_NullCmd(CMD_QUEUE_GM, PARA_GM_QUEST100) { zeroFrom(this, sizeof(t_NullCmd)); }
};

}  // namespace Queue
}  // namespace Cmd

#pragma pack(pop)

static_assert(sizeof(Cmd::Queue::QueueObjEx) == 337, "question object with its time");
static_assert(sizeof(Cmd::Queue::t_ReturnQueueEx_Kestro) == 379, "132/3 of the plug-in");
static_assert(sizeof(Cmd::Queue::t_Gm_Return100Ex) == 39, "132/9 head");
static_assert(sizeof(Cmd::Queue::t_Gm_Quest100) == 39, "132/8");
static_assert(sizeof(Cmd::Queue::t_requestType) == 44, "132/21 keeps the shared layout");
