// An in-process relay for tests of the client's network side, over the
// loopback peer of testpeer.h: one game's two listeners (GamePeer), and
// ScriptedGame, a game whose relay answers the login from a script and
// records what the client sends afterwards. Also the files a game needs
// (config.xml, the game's own file).
//
// Threads: a PeerLink belongs to one thread at a time; ScriptedGame runs one
// thread per link and guards what it records with its lock.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testpeer.h"

namespace kestro {
namespace testing {

void WriteText(const std::string& path, const std::string& text);
// A fresh folder under the temporary folder.
std::string TempDir();

// The relay of one game: a command and a chat listener, the accepted links.
struct GamePeer {
  Peer comm;
  Peer chat;
  std::unique_ptr<PeerLink> commLink;
  std::unique_ptr<PeerLink> chatLink;
  // Accepts both links (the client connects them before the script runs).
  bool AcceptBoth();
};

// The game's own file naming both listeners of `p`.
std::string GameFile(unsigned short commPort, unsigned short chatPort);
inline std::string GameFile(const GamePeer& p) { return GameFile(p.comm.Port(), p.chat.Port()); }
// config.xml with the games (id, name in the client's code page) enabled and
// `extra` (XML text) before them.
std::string ConfigXml(const std::vector<std::pair<int, std::string>>& games, const std::string& extra = "");

// A game whose relay answers the login of both links by a script: `ret` 1
// accepts with `gmName` and the right list `rights` ("a&b"), another value
// refuses, -1 leaves the login unanswered. After the login it records every
// command the client sends on the command link and can send commands to it.
class ScriptedGame {
 public:
  struct Script {
    Script(int ret_ = 1, std::string gmName_ = "gm01", std::string rights_ = "")
        : ret(ret_), gmName(std::move(gmName_)), rights(std::move(rights_)) {}
    int ret;
    std::string gmName;
    std::string rights;
  };
  explicit ScriptedGame(Script script);
  ~ScriptedGame();
  ScriptedGame(const ScriptedGame&) = delete;
  ScriptedGame& operator=(const ScriptedGame&) = delete;

  unsigned short CommPort() const { return m_peer.comm.Port(); }
  unsigned short ChatPort() const { return m_peer.chat.Port(); }
  // The authentication received on the command link (empty until then).
  std::string AuthBody() const;
  bool AuthSeen() const { return !AuthBody().empty(); }
  // Waits for a command (cmd, para) received on the command link after the
  // login; its body, or "" after `ms`.
  std::string WaitForCmd(BYTE cmd, BYTE para, DWORD ms) const;
  bool Received(BYTE cmd, BYTE para) const;
  // Sends a command on the command link (false before the login's answer).
  bool SendToClient(const void* body, std::size_t length);

 private:
  void ServeComm();
  void ServeChat();

  const void* m_winsock;  // started before the listeners; not owned
  const Script m_script;
  GamePeer m_peer;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_lock;  // guards the three below
  mutable std::condition_variable m_changed;
  std::string m_auth;
  std::vector<std::string> m_received;
  bool m_answered = false;
  std::mutex m_sendLock;  // one send at a time on the command link
  std::thread m_commThread;
  std::thread m_chatThread;
};

}  // namespace testing
}  // namespace kestro
