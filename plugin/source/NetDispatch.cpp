/*
 * Checks each command from the host and turns it into a panel message, a change of the shared
 * state or an answer. The entry point takes one copy of the GM name and chooses a handler by the
 * command number; the handler chooses by the parameter number. Each path first makes sure that the
 * bytes it will read have arrived, and where a command is meant for one GM it then compares the
 * name. Commands that fail the length checks are logged and dropped. The forced log-off goes
 * through a replaceable notifier, the one piece of state kept here.
 */
#include "NetDispatch.h"

#include <windows.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "FileLog.h"
#include "GbkText.h"
#include "KestroCommand.h"
#include "PanelMessages.h"
#include "PluginState.h"
#include "QueueViews.h"

using namespace Cmd;
using namespace Cmd::Queue;

namespace {

std::mutex g_notifierLock;
ForcedLogoffNotifier g_notifier;  // guarded by g_notifierLock

// Without a panel the messages are lost (a post to no window would land in
// the dispatch thread's own queue).
void SendToPanel(UINT msg, WPARAM wParam, const void* command) {
  // SendMessage returns after the panel has handled the message. Nothing here keeps the command
  // alive beyond that, so the panel must copy what it wants to keep.
  if (HWND panel = GetPanelWindow()) ::SendMessage(panel, msg, wParam, reinterpret_cast<LPARAM>(command));
}

void PostToPanel(UINT msg) {
  if (HWND panel = GetPanelWindow()) ::PostMessage(panel, msg, 0, 0);
}

// Has to pass before the command is cast to a larger structure. The log line itself reads just the
// two base fields, which DispatchNetCommand has already checked.
bool LongEnough(const t_NullCmd* command, std::size_t length, std::size_t need) {
  if (length >= need) return true;
  WriteLog("丢弃不完整的指令%d/%d:长度%u,至少%u", command->cmd, command->para, static_cast<unsigned>(length),
           static_cast<unsigned>(need));
  return false;
}

// A counted command: its elements fit in the bytes that arrived.
bool CountFits(const t_NullCmd* command, std::size_t length, std::size_t head, std::size_t count, std::size_t element) {
  if (!LongEnough(command, length, head)) return false;
  // Dividing avoids the overflow that count times element could bring, and the head check above
  // keeps the subtraction from wrapping. With 300 bytes, a head of 40 and elements of 100, 260 /
  // 100 is 2, so a count of 3 is refused.
  if (count <= (length - head) / element) return true;
  WriteLog("丢弃不完整的指令%d/%d:%u项超出长度%u", command->cmd, command->para, static_cast<unsigned>(count),
           static_cast<unsigned>(length));
  return false;
}

// A query reply (a count of elements after its head) to the panel, whoever asked.
template <class Reply, class Element>
void SendCountedReply(const t_NullCmd* command, std::size_t length, UINT msg) {
  // Two steps, because the count may be read only once the head is known to be there.
  if (!LongEnough(command, length, sizeof(Reply))) return;
  const auto* c = static_cast<const Reply*>(command);
  if (!CountFits(command, length, sizeof(Reply), c->size, sizeof(Element))) return;
  SendToPanel(msg, 0, c);
}

// Highest bit first: 5 gives 29 zeros followed by 101.
std::string Bits32(std::uint32_t v) {
  std::string s(32, '0');
  for (int i = 0; i < 32; ++i)
    if (v & (1u << (31 - i))) s[static_cast<std::size_t>(i)] = '1';
  return s;
}

// The box, then WM_FORCED_LOGOFF to the panel, in that order; the caller
// does not wait for the box.
void AnnounceForcedLogoff() {
  ForcedLogoffNotifier notifier;
  {
    // The notifier is copied under the lock and called after it is released. It may therefore take
    // its time, or set another notifier, without blocking on this non-recursive mutex.
    std::lock_guard<std::mutex> guard(g_notifierLock);
    notifier = g_notifier;
  }
  // Looks the panel up when it runs, not now, so a panel that was closed in the meantime gets no
  // message.
  std::function<void()> then = [] { PostToPanel(WM_FORCED_LOGOFF); };
  if (notifier) notifier(std::move(then));
  else then();
}

// The first 32 bits of an envelope's data.
DWORD FirstWord(const t_Queue_TO_Kestro* command) {
  DWORD v = 0;
  std::memcpy(&v, command->data(), sizeof(v));
  return v;
}

bool HoldsWord(const t_Queue_TO_Kestro* command) {
  // Relies on the size field, which DispatchQueueCommon has compared with the bytes that arrived;
  // both checks are needed before FirstWord.
  if (command->size >= sizeof(DWORD)) return true;
  WriteLog("丢弃不完整的指令133/2:子类%d数据%u字节", command->cmd, static_cast<unsigned>(command->size));
  return false;
}

void OnQueueTime(const t_Queue_TO_Kestro* command, const std::string& gmName) {
  const DWORD serverTime = FirstWord(command);
  // The first non-zero time settles the offset, and later commands of this kind are ignored, a
  // zero included. A zero that comes before it means the GM is already logged in elsewhere and
  // leads to the forced log-off.
  if (GetClockOffset() != kNoClockOffset) return;
  if (serverTime != 0) {
    WriteLog("接收到排队服务器的时间%d", static_cast<int>(serverTime));
    // Local minus server: with 1000 here and 990 on the server the offset is 10.
    SetClockOffset(static_cast<int>(static_cast<long long>(std::time(nullptr)) - serverTime));
    PostToPanel(WM_SERVER_TIME);
    return;
  }
  WriteLog("已经有相同GM:%s登陆了,你被迫下线", gmName.c_str());
  AnnounceForcedLogoff();
}

int DispatchQueueGm(const t_NullCmd* command, std::size_t length, const std::string& gmName) {
  switch (command->para) {
    case PARA_RETURN_QUEUE_KESTRO: {
      if (!LongEnough(command, length, sizeof(t_ReturnQueueEx_Kestro))) return 0;
      const auto* c = static_cast<const t_ReturnQueueEx_Kestro*>(command);
      // The name decides only whether a chat opens here. The queue id goes to the panel whichever
      // GM took the question, and after the chat message, since both are sent and not posted.
      if (IsForThisGm(c->gm_name, gmName)) {
        WriteLog("返回排队信息%s", FieldText(c->queue_obj[0].name).c_str());
        SendToPanel(WM_OPEN_CHAT, 0, c);
      }
      SendToPanel(WM_QUESTION_TAKEN, c->queue_obj[0].queue_id, nullptr);
      return 0;
    }
    case PARA_GOODBYE_GM_KESTRO: {
      if (!LongEnough(command, length, sizeof(t_GoodByeGm_Kestro))) return 0;
      const auto* c = static_cast<const t_GoodByeGm_Kestro*>(command);
      WriteLog("返回玩家退出信息%s", FieldText(c->userName).c_str());
      SendToPanel(WM_PLAYER_LEFT, 0, c);
      return 0;
    }
    case PARA_PRIVATE_KESTRO: {
      if (!LongEnough(command, length, sizeof(t_Private_Kestro))) return 0;
      const auto* c = static_cast<const t_Private_Kestro*>(command);
      if (!IsForThisGm(c->gmName, gmName)) return 0;
      WriteLog("返回玩家对话内容%s:%s", FieldText(c->userName).c_str(), FieldText(c->content).c_str());
      SendToPanel(WM_PLAYER_TEXT, 0, c);
      return 0;
    }
    case PARA_GM_RETURN100: {
      if (!LongEnough(command, length, sizeof(t_Gm_Return100Ex))) return 0;
      const auto* c = static_cast<const t_Gm_Return100Ex*>(command);
      if (!IsForThisGm(c->gm_name, gmName)) return 0;
      // The name sits in the head, so it is tested before the elements are counted. An empty list
      // is logged but not passed on.
      if (!CountFits(command, length, sizeof(t_Gm_Return100Ex), c->size, sizeof(QueueObjEx))) return 0;
      WriteLog("预处理,获取问题列表成功:%d", c->size);
      if (c->size != 0) SendToPanel(WM_QUESTION_LIST, 0, c);
      return 0;
    }
    case PARA_REQUESTTYPE: {
      if (!LongEnough(command, length, sizeof(t_requestType))) return 0;
      const auto* c = static_cast<const t_requestType*>(command);
      if (!IsForThisGm(c->gm_name, gmName)) return 0;
      WriteLog("返回vip用户:accid %d vip类型%s", static_cast<int>(c->accid), Bits32(c->type).c_str());
      // Tests the third lowest bit: 6 (110) passes, 3 (011) does not.
      if (c->type & 4) SendToPanel(WM_VIP_PLAYER, 0, c);
      return 0;
    }
    case PARA_REPLY_QUESTQUEUE:
      SendCountedReply<t_ReplyQuestQueue, stQuestQueueObject>(command, length, WM_QUEST_QUEUE_REPLY);
      return 0;
    case PARA_REPLY_QUEST_CHATINFO:
      SendCountedReply<t_ReplyQuestChatInfo, stQuestChatInfoObject>(command, length, WM_QUEST_CHAT_REPLY);
      return 0;
    default:
      return 0;
  }
}

int DispatchQueueCommon(const t_NullCmd* command, std::size_t length, const std::string& gmName) {
  if (command->para != PARA_QUEUE_TO_KESTRO) return 0;
  if (!LongEnough(command, length, sizeof(t_Queue_TO_Kestro))) return 0;
  const auto* c = static_cast<const t_Queue_TO_Kestro*>(command);
  // The element size is 1 because the envelope counts its data in bytes.
  if (!CountFits(command, length, sizeof(t_Queue_TO_Kestro), c->size, 1)) return 0;
  // This is the envelope's own sub-command number, not the outer one that led here. Sub-commands 2
  // and 23 are accepted without a look at the GM name.
  switch (c->cmd) {
    case 1:
      if (!IsForThisGm(c->gm_name, gmName)) return 0;
      if (!HoldsWord(c)) return 0;
      OnQueueTime(c, gmName);
      return 0;
    case 2:
      WriteLog("被通知修改当前状态");
      PostToPanel(WM_STATE_CHANGED);
      return 0;
    case 23:
      if (!HoldsWord(c)) return 0;
      SetTotalOrderLimit(static_cast<int>(FirstWord(c)));
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// The field can hold only a cut name, so a longer GM name has to be cut the same way to match.
// Without the test for empty, a command with a blank name would match while no GM name is set yet.
bool IsForThisGm(const char* field, const std::string& gmName) {
  const std::string name = CutToField(gmName, MAX_NAMESIZE);
  return !name.empty() && FieldText(field, MAX_NAMESIZE) == name;
}

void SetForcedLogoffNotifier(ForcedLogoffNotifier notifier) {
  std::lock_guard<std::mutex> guard(g_notifierLock);
  g_notifier = std::move(notifier);
}

int DispatchNetCommand(const t_NullCmd* command, std::size_t length) {
  if (command == nullptr || length < sizeof(t_NullCmd)) {
    if (command != nullptr) WriteLog("丢弃不完整的指令:长度%u", static_cast<unsigned>(length));
    return 0;
  }
  // One copy serves the whole command, so its checks agree even if the user-interface thread
  // changes the name meanwhile.
  const std::string gmName = GetGmName();
  switch (command->cmd) {
    // A null command is answered with another null command, directly from the dispatch thread and
    // without the panel.
    case CMD_NULL: {
      const t_NullCmd answer(CMD_NULL, PARA_NULL);
      SendCommand(answer);
      return 0;
    }
    case Kestro::CMD_KESTRO: {
      if (command->para != Kestro::PARA_REQUESTID_KESTRO) return 0;
      if (!LongEnough(command, length, sizeof(Kestro::t_requestId_Kestro))) return 0;
      const auto* c = static_cast<const Kestro::t_requestId_Kestro*>(command);
      if (!IsForThisGm(c->gmName, gmName)) return 0;
      WriteLog("返回玩家数字帐号:%d 帐号:%s 角色名:%s", static_cast<int>(c->accid), FieldText(c->account).c_str(),
               FieldText(c->roleName).c_str());
      SendToPanel(WM_PLAYER_ACCOUNT, 0, c);
      return 0;
    }
    case CMD_QUEUE_GM:
      return DispatchQueueGm(command, length, gmName);
    case CMD_QUEUE_COMMON:
      return DispatchQueueCommon(command, length, gmName);
    default:
      return 0;
  }
}
