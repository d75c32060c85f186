// The GM's login on one game and the record of the logged-in GM: rights,
// name and id, and the customer-service attributes, kept up to date while
// the relay server reports changes.
//
// Threads: Login and the setters on the user-interface thread; the reply
// handlers, the requests they send and the callbacks on the command
// client's dispatch thread. The record is guarded by the manager's lock;
// GetGmInfo returns a copy. Callbacks run with the lock released.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GmInfo.h"
#include "GmNetClient.h"

class GameContext;

class PrivilegeManager {
 public:
  using AuthHandler = std::function<void(int gameId, unsigned char result)>;
  using ReloadPrivHandler = std::function<void()>;
  using GmAttrHandler = std::function<void(bool)>;

  // The kept authentication command, padded to the memory-protection block.
  static const std::size_t kKeptAuthSize = 80;

  // `game` (not owned; null: no game) outlives the manager.
  PrivilegeManager(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
  PrivilegeManager(const PrivilegeManager&) = delete;
  PrivilegeManager& operator=(const PrivilegeManager&) = delete;
  // Wipes the kept authentication.
  ~PrivilegeManager();

  // Sends the authentication on the command connection, then on the chat
  // connection, and keeps the user name as the GM's name. The command is
  // kept only encrypted for this process (for Relogin); the clear copy is
  // wiped once sent. When it cannot be encrypted nothing is kept.
  void Login(const char* userName, const char* password);
  // Any thread. Sends the kept authentication again on one connection (a
  // rebuilt one); the clear copy lives only during the send. False when
  // none is kept or it could not be sent.
  bool Relogin(int clientId);
  // Any thread. True once Login was called (and not forgotten since).
  bool HasLogin() const;
  // Any thread. Wipes the kept authentication.
  void ForgetLogin();

  // A copy of the record.
  GmInfo GetGmInfo() const;
  bool HasRight(const std::string& key) const;
  std::string GetGmName() const;
  int GetGmId() const;

  void SetAuthHandler(AuthHandler handler);
  void SetReloadPrivHandler(ReloadPrivHandler handler);
  void SetGmAttrHandler(GmAttrHandler handler);

  // Reply handlers (command connection).
  bool OnAuthReply(const CmdPtr& cmd);        // 129/102
  bool OnReloadPrivReply(const CmdPtr& cmd);  // 129/106
  bool OnGmAttrReply(const CmdPtr& cmd);      // 129/149
  bool OnPrivChanged(const CmdPtr& cmd);      // 128/28
  bool OnAttrChanged(const CmdPtr& cmd);      // 128/29
  // Registers the five handlers above on the command client; each holds
  // `self`.
  static void RegisterHandlers(const std::shared_ptr<PrivilegeManager>& self, CGmNetClient& commandClient);

  // 129/148 and 129/105 from the record's id and name.
  bool RequestGmAttr();
  bool RequestReloadPriv();

  // The right keys of a list text: the pieces between "&", empty ones kept,
  // then "servergroup".
  static std::vector<std::string> SplitRights(const std::string& text);

 private:
  CGmNetClient* Client(int clientId) const;

  const int m_gameId;
  GameContext* const m_game;  // not owned
  mutable std::mutex m_lock;  // guards the four below
  GmInfo m_info;
  AuthHandler m_onAuth;
  ReloadPrivHandler m_onReloadPriv;
  GmAttrHandler m_onGmAttr;
  mutable std::mutex m_authLock;  // guards the three below
  bool m_loginSent = false;
  bool m_authKept = false;
  unsigned char m_keptAuth[kKeptAuthSize] = {};  // encrypted with CryptProtectMemory
};
