/*
 * Logs a GM in on both connections of a game and keeps the GM's record in step with the server.
 * Login stores the typed name, sends the command and keeps it encrypted, and Relogin later repeats
 * it on one connection. A successful answer fills the record and asks for the attributes, while
 * change notices lead to fresh requests whose replies overwrite the stored values. The record and
 * the callbacks share one lock and the kept login has its own, and sends and callbacks run with
 * both released.
 */
#include "PrivilegeManager.h"

#include <windows.h>
#include <dpapi.h>

#include <cstring>
#include <memory>
#include <utility>

#include "ConfigManager.h"
#include "GameContext.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "TxtLog.h"
#include "Utility.h"
#include "libxmlnode.h"

using namespace Cmd::KestroEx;

namespace {

// Each name serves twice: as the element looked up in the attribute reply and as the right key
// stored in the record.
const char* const kAoRights[] = {"AO_opControlMaxCount", "AO_opQueryQueue", "AO_opStatistic", "AO_opPretreat",
                                  "AO_opReply"};

// A bounded copy of a C text that makes no other copy of it.
void CopyRaw(char* field, std::size_t size, const char* text) {
  // Zeroing first gives an empty field for null text and leaves no old stack bytes to be sent
  // behind a short text.
  std::memset(field, 0, size);
  if (text == nullptr) return;
  // The scan stops at four times the field size, so an overlong text is not read to its end; size
  // - 1 reserves the last byte for the terminator.
  std::size_t n = FitAnsi(text, strnlen(text, size * 4), size - 1);
  std::memcpy(field, text, n);
}

// CryptProtectMemory works on whole blocks, so the buffer must be a multiple of the block size as
// well as large enough for the command. A larger command needs a larger kKeptAuthSize.
static_assert(PrivilegeManager::kKeptAuthSize >= sizeof(t_Damain_Auth_Kestro) &&
                  PrivilegeManager::kKeptAuthSize % CRYPTPROTECTMEMORY_BLOCK_SIZE == 0,
              "kept authentication block");

}  // namespace

PrivilegeManager::~PrivilegeManager() { ForgetLogin(); }

// "a&&b" gives "a", "", "b", "servergroup", and an empty text gives "", "servergroup". The last
// piece has no "&" after it and is added before the loop ends.
std::vector<std::string> PrivilegeManager::SplitRights(const std::string& text) {
  std::vector<std::string> keys;
  std::size_t begin = 0;
  for (;;) {
    std::size_t amp = text.find('&', begin);
    if (amp == std::string::npos) {
      keys.push_back(text.substr(begin));
      break;
    }
    keys.push_back(text.substr(begin, amp - begin));
    begin = amp + 1;
  }
  keys.push_back("servergroup");
  return keys;
}

CGmNetClient* PrivilegeManager::Client(int clientId) const {
  GameContext* game = m_game;
  return game ? game->GetClient(clientId) : nullptr;
}

// A failed send on one connection is logged and the other is still tried. The login is kept
// whatever the sends gave, so Relogin can repeat it on a connection that was down.
void PrivilegeManager::Login(const char* userName, const char* password) {
  t_Damain_Auth_Kestro cmd;
  CopyRaw(cmd.userName, sizeof cmd.userName, userName);
  CopyRaw(cmd.passwd, sizeof cmd.passwd, password);
  cmd.gametype = static_cast<WORD>(m_gameId);
  {
    // Before sending: the answer, on a network thread, replaces it by the GM name.
    std::lock_guard<std::mutex> lock(m_lock);
    m_info.SetName(userName ? userName : "");
  }
  for (int clientId : {1, 2}) {
    CGmNetClient* client = Client(clientId);
    if (client == nullptr || !client->SendCmd(cmd))
      TxtLogBase::Logf(6, "login of game %d not sent on connection %d.\n", m_gameId, clientId);
  }
  {
    std::lock_guard<std::mutex> lock(m_authLock);
    // Clears the bytes behind the command too, since the whole padded buffer is encrypted.
    SecureZeroMemory(m_keptAuth, sizeof m_keptAuth);
    std::memcpy(m_keptAuth, &cmd, sizeof cmd);
    m_authKept = ::CryptProtectMemory(m_keptAuth, sizeof m_keptAuth, CRYPTPROTECTMEMORY_SAME_PROCESS) != FALSE;
    if (!m_authKept) {
      // The error code is read first because later calls may change it. The buffer still holds the
      // clear command after a failed encryption, so it is wiped.
      DWORD error = ::GetLastError();
      SecureZeroMemory(m_keptAuth, sizeof m_keptAuth);
      TxtLogBase::Logf(1, "login of game %d not kept (%lu): no re-login after a reconnect.\n", m_gameId,
                       static_cast<unsigned long>(error));
    }
    // Set even when encryption failed: HasLogin then says true while Relogin returns false,
    // because m_authKept is what Relogin checks.
    m_loginSent = true;
  }
  // SecureZeroMemory is not optimised away, as a plain memset on a dying local could be.
  SecureZeroMemory(&cmd, sizeof cmd);
}

bool PrivilegeManager::Relogin(int clientId) {
  unsigned char plain[kKeptAuthSize];
  {
    std::lock_guard<std::mutex> lock(m_authLock);
    if (!m_authKept) {
      TxtLogBase::Logf(1, "re-login of game %d on connection %d not possible: no login kept.\n", m_gameId, clientId);
      return false;
    }
    // Only the encrypted bytes are copied under the lock. Decryption and sending work on this
    // local copy, so a slow send does not block ForgetLogin or a new Login.
    std::memcpy(plain, m_keptAuth, sizeof plain);
  }
  bool sent = false;
  if (::CryptUnprotectMemory(plain, sizeof plain, CRYPTPROTECTMEMORY_SAME_PROCESS)) {
    CGmNetClient* client = Client(clientId);
    // Sends the size of the command, not the 80 bytes of the padded buffer.
    sent = client != nullptr && client->SendCmd(plain, sizeof(t_Damain_Auth_Kestro));
    if (!sent) TxtLogBase::Logf(1, "re-login of game %d not sent on connection %d.\n", m_gameId, clientId);
  } else {
    TxtLogBase::Logf(1, "re-login of game %d on connection %d not possible (%lu).\n", m_gameId, clientId,
                     static_cast<unsigned long>(::GetLastError()));
  }
  // Reached on success and on both kinds of failure, so the clear bytes do not outlive the call.
  SecureZeroMemory(plain, sizeof plain);
  return sent;
}

bool PrivilegeManager::HasLogin() const {
  std::lock_guard<std::mutex> lock(m_authLock);
  return m_loginSent;
}

// Leaves the GM record and the callbacks as they are; just the kept login and its two flags are
// reset.
void PrivilegeManager::ForgetLogin() {
  std::lock_guard<std::mutex> lock(m_authLock);
  SecureZeroMemory(m_keptAuth, sizeof m_keptAuth);
  m_authKept = false;
  m_loginSent = false;
}

// The copy is taken in one piece under the lock. Separate calls of GetGmId and GetGmName may fall
// on either side of a reply and give values from two different records.
GmInfo PrivilegeManager::GetGmInfo() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_info;
}

bool PrivilegeManager::HasRight(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_info.HasRight(key);
}

std::string PrivilegeManager::GetGmName() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_info.GetName();
}

int PrivilegeManager::GetGmId() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_info.GetId();
}

// Replaces the earlier handler, and an empty one turns the callback off. A reply already being
// handled may still call the handler it copied before the change.
void PrivilegeManager::SetAuthHandler(AuthHandler handler) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_onAuth = std::move(handler);
}

void PrivilegeManager::SetReloadPrivHandler(ReloadPrivHandler handler) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_onReloadPriv = std::move(handler);
}

void PrivilegeManager::SetGmAttrHandler(GmAttrHandler handler) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_onGmAttr = std::move(handler);
}

// A result other than 1 leaves the record untouched, but the handler is told of it as well. False
// means that the command could not be read as this reply.
bool PrivilegeManager::OnAuthReply(const CmdPtr& cmd) {
  const t_Damain_AuthReply_Kestro* reply = cmd.As<t_Damain_AuthReply_Kestro>();
  if (reply == nullptr) return false;
  BYTE ret = reply->ret;
  if (ret == 1) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_info.SetRights(SplitRights(TextFromField(reply->privlist, sizeof reply->privlist)));
      m_info.SetId(static_cast<int>(reply->uid));
      m_info.SetName(TextFromField(reply->gmName, sizeof reply->gmName));
    }
    // Outside the block above because RequestGmAttr takes m_lock itself and would deadlock. It
    // also needs the id and name just stored.
    RequestGmAttr();
    GameContext* game = m_game;
    if (game && game->GetConfigManager()) game->GetConfigManager()->RequestChannelsAndTemplates();
  }
  AuthHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Copied so that it runs without the lock; a handler may then call GetGmInfo or set another
    // handler.
    handler = m_onAuth;
  }
  if (handler) handler(m_gameId, ret);
  return true;
}

// Fills the same three values as a login answer, but sends no follow-up requests.
bool PrivilegeManager::OnReloadPrivReply(const CmdPtr& cmd) {
  const t_ReloadPriv_Reply_Kestro* reply = cmd.As<t_ReloadPriv_Reply_Kestro>();
  if (reply == nullptr) return false;
  ReloadPrivHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_info.SetRights(SplitRights(TextFromField(reply->privlist, sizeof reply->privlist)));
    m_info.SetId(static_cast<int>(reply->uid));
    m_info.SetName(TextFromField(reply->gmName, sizeof reply->gmName));
    handler = m_onReloadPriv;
  }
  if (handler) handler();
  return true;
}

// The name is taken over even when the content cannot be parsed; in that case the attributes stay
// as they were and the handler is not called.
bool PrivilegeManager::OnGmAttrReply(const CmdPtr& cmd) {
  const t_Return_Attr_Gm* reply = cmd.As<t_Return_Attr_Gm>();
  if (reply == nullptr) return false;
  std::string content = TextFromField(reply->content, sizeof reply->content);
  GmAttrHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_info.SetName(TextFromField(reply->gmName, sizeof reply->gmName));
    // Freed when the reply is read: one comes with every attribute change.
    std::unique_ptr<XNode, void (*)(XNode*)> parsed(XN_ParseText(content.c_str(), static_cast<int>(content.size())),
                                                    &XN_FreeDocument);
    XNode* doc = parsed.get();
    if (doc == nullptr || XN_GetRoot(doc) == nullptr) return true;
    // The present value is passed as the fallback, here and for the other numbers below, so that a
    // reply lacking an element does not reset it.
    m_info.SetGroupId(XN_TextToInt(XN_GetChildText(doc, "group_id"), m_info.GetGroupId()));
    if (const char* name = XN_GetChildText(doc, "group_name")) m_info.SetGroupName(name);
    m_info.SetWorkState(static_cast<unsigned char>(XN_TextToInt(XN_GetChildText(doc, "work_state"), m_info.GetWorkState())));
    m_info.SetMaxAutoWorks(XN_TextToInt(XN_GetChildText(doc, "max_auto_works"), m_info.GetMaxAutoWorks()));
    m_info.SetAutoAccept(static_cast<unsigned char>(XN_TextToInt(XN_GetChildText(doc, "is_auto_work"), m_info.GetAutoAccept())));
    std::vector<std::string> ao;
    // The presence of the element counts, not its text. When none of the names is found, the
    // stored list stays.
    for (const char* name : kAoRights)
      if (XN_FindChild(doc, name) != nullptr) ao.push_back(name);
    if (!ao.empty()) m_info.SetAoRights(ao);
    handler = m_onGmAttr;
  }
  if (handler) handler(true);
  return true;
}

// The notice itself is not read: it prompts a request, and the new rights arrive later in
// OnReloadPrivReply.
bool PrivilegeManager::OnPrivChanged(const CmdPtr&) { return RequestReloadPriv(); }

bool PrivilegeManager::OnAttrChanged(const CmdPtr&) { return RequestGmAttr(); }

bool PrivilegeManager::RequestGmAttr() {
  t_Load_Attr_Gm cmd;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Undoes the cast made when the id was stored: 3000000000 is held as -1294967296 and goes out
    // as 3000000000 again.
    cmd.uid = static_cast<DWORD>(m_info.GetId());
    CopyTextToField(cmd.gmName, sizeof cmd.gmName, m_info.GetName());
  }
  CGmNetClient* client = Client(1);
  return client != nullptr && client->SendCmd(cmd);
}

bool PrivilegeManager::RequestReloadPriv() {
  t_Reload_Priv cmd;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    cmd.uid = static_cast<DWORD>(m_info.GetId());
    CopyTextToField(cmd.gmName, sizeof cmd.gmName, m_info.GetName());
  }
  CGmNetClient* client = Client(1);
  return client != nullptr && client->SendCmd(cmd);
}

// The handlers share ownership, so the manager, and the login its destructor wipes, lives at least
// as long as the client holds one of them.
void PrivilegeManager::RegisterHandlers(const std::shared_ptr<PrivilegeManager>& self, CGmNetClient& commandClient) {
  using namespace Cmd::Kestro;
  commandClient.RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO_EX, PARA_DOMAIN_AUTH_REPLY_KESTRO),
                                sizeof(t_Damain_AuthReply_Kestro), [self](const CmdPtr& c) { return self->OnAuthReply(c); });
  commandClient.RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO_EX, PARA_RELOAD_PRIV_REPLY),
                                sizeof(t_ReloadPriv_Reply_Kestro), [self](const CmdPtr& c) { return self->OnReloadPrivReply(c); });
  commandClient.RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO_EX, PARA_GMATTR_RETURN), sizeof(t_Return_Attr_Gm),
                                [self](const CmdPtr& c) { return self->OnGmAttrReply(c); });
  commandClient.RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO, PARA_NOTICE_RELOAD_PRIV), sizeof(Cmd::t_NullCmd),
                                [self](const CmdPtr& c) { return self->OnPrivChanged(c); });
  commandClient.RegisterHandler(CGmNetClient::KeyOf(CMD_KESTRO, PARA_NOTICE_RELOAD_ATTR), sizeof(Cmd::t_NullCmd),
                                [self](const CmdPtr& c) { return self->OnAttrChanged(c); });
}
