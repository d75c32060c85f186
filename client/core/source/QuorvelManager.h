// The bridge of one game to the customer-service plug-in (Quorvel.dll,
// bound at load time): hands the plug-in a sender on the game's command
// connection, the logged-in GM's identity, customer-service rights and the
// game's servers, offers it every command of the command connection while
// its panel is shown, and shows and closes the plug-in's main panel.
//
// Threads: Show and SendUserInfo on the user-interface thread only (a show
// that a GM-attribute reply starts on the dispatch thread is posted there
// through ShowHandlerFor). The processor runs on the command connection's
// dispatch thread; the sender on whichever thread the plug-in sends from.
// The plug-in interface pointer is written on the user-interface thread and
// read atomically by the processor.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "GMFunctionInterface.h"
#include "GmNetClient.h"
#include "PrivilegeManager.h"

class GameContext;

class CQuorvelManager {
 public:
  // Where the plug-in's interface object comes from (GetGMQuorvel of the
  // library; tests give their own). May return null.
  using PluginSource = std::function<CGMFunctionInterface*()>;
  // The message with which ShowHandlerFor reaches its window: wParam the
  // game id, lParam the flag of Show.
  static const UINT WM_QUORVEL_SHOW = WM_APP + 120;
  // The longest user-info text in bytes.
  static const std::size_t kUserInfoMax = 1023;

  // Writes the plug-in's frames unchanged to the game's command connection.
  class CNetSender : public CNetSendInterface {
   public:
    CNetSender(int gameId, GameContext* game) : m_gameId(gameId), m_game(game) {}
    // The result of the connection's SendRaw; 0 without a connection.
    int Send(const char* data, int length) override;

   private:
    int m_gameId;
    GameContext* m_game;  // not owned; outlives the sender
  };

  // Offers every received command of the command connection to the plug-in
  // and never consumes it.
  class CProcessor : public CmdResponseInterface {
   public:
    bool OnResponse(const CmdPtr& cmd) override;
    void SetInterface(CGMFunctionInterface* plugin) { m_plugin.store(plugin); }

   private:
    std::atomic<CGMFunctionInterface*> m_plugin{nullptr};  // not owned (the plug-in's)
  };

  // `game` (not owned) outlives the manager.
  CQuorvelManager(int gameId, GameContext* game, PluginSource source = &GetGMQuorvel);
  // Removes the processor from the command connection when it is still there.
  ~CQuorvelManager();
  CQuorvelManager(const CQuorvelManager&) = delete;
  CQuorvelManager& operator=(const CQuorvelManager&) = delete;

  int GetGameId() const { return m_gameId; }

  // true: binds the plug-in on the first call that finds it, hands it the
  // user info and rights, registers the processor and shows the panel.
  // false: unregisters the processor and closes the panel (nothing when
  // unbound).
  void Show(bool show);
  // The user-info text and the rights and server-map document to the plug-in.
  void SendUserInfo();

  // Bound and shown (processor registered) since the last Show.
  bool IsShown() const { return m_shown; }

  // The texts SendUserInfo passes, from the game's current records.
  std::string BuildUserInfo() const;
  std::string BuildRightAndServerMap() const;

  // The GM-attribute handler of the `quorvel` command: posts WM_QUORVEL_SHOW
  // with this game's id to `window` (of the user-interface thread), which
  // answers it with Show. Any thread.
  PrivilegeManager::GmAttrHandler ShowHandlerFor(HWND window) const;

 private:
  const int m_gameId;
  GameContext* const m_game;  // not owned
  PluginSource m_source;
  CNetSender m_sender;
  CProcessor m_processor;
  CGMFunctionInterface* m_plugin = nullptr;  // not owned; null until bound
  bool m_shown = false;
};
