/*
 * Plays the server side of a game's two links over loopback and writes the XML files that name
 * them. ScriptedGame listens first, then runs one thread per link: the command thread takes the
 * opening frame, waits for the authentication, answers it from the script and then records each
 * frame that arrives. The test's thread reads those records under m_lock, and m_changed wakes it
 * when one is added. Sends on the command link, from either side of the class, go through
 * m_sendLock.
 */
#include "relaypeer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "KestroCmdex.h"
#include "Utility.h"
#include "freshtempdir.h"

namespace kestro {
namespace testing {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string TempDir() { return FreshTempDir("kestro_app"); }

// Accepts the command link first, then the chat link, with up to 5 s for each. Both must open with
// a frame of 6 bytes, which is consumed here.
bool GamePeer::AcceptBoth() {
  commLink = comm.Accept(5000);
  chatLink = chat.Accept(5000);
  return commLink && chatLink && commLink->RecvFrame().size() == 6 && chatLink->RecvFrame().size() == 6;
}

std::string GameFile(unsigned short commPort, unsigned short chatPort) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n <comm_server ip=\"127.0.0.1\" port=\"" +
         std::to_string(commPort) + "\"/>\n <chat_server ip=\"127.0.0.1\" port=\"" + std::to_string(chatPort) +
         "\"/>\n <countries>\n  <c id=\"3\" name=\"" + AnsiToUtf8("吴国") + "\"/>\n </countries>\n</game>\n";
}

std::string ConfigXml(const std::vector<std::pair<int, std::string>>& games, const std::string& extra) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n" + extra + " <games>\n";
  for (const auto& g : games)
    xml += "  <game id=\"" + std::to_string(g.first) + "\" name=\"" + AnsiToUtf8(g.second) + "\" enabled=\"1\"/>\n";
  return xml + " </games>\n</config>\n";
}

namespace {
// Winsock for the process, started once by the first scripted game (before
// its listeners are made).
struct WinsockStart {
  WinsockStart() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  }
};
// A function's static is initialised once even when several threads arrive together, so further
// games reuse the same start.
const WinsockStart& StartWinsock() {
  static const WinsockStart started;
  return started;
}
}  // namespace

// m_winsock is declared before m_peer, so Winsock is running before the listeners are constructed.
// The threads start last because they use the listeners and the lock at once.
ScriptedGame::ScriptedGame(Script script) : m_winsock(&StartWinsock()), m_script(std::move(script)) {
  m_peer.comm.Listen();
  m_peer.chat.Listen();
  m_commThread = std::thread(&ScriptedGame::ServeComm, this);
  m_chatThread = std::thread(&ScriptedGame::ServeChat, this);
}

ScriptedGame::~ScriptedGame() {
  // Set before the joins: both threads test it between their 100 ms waits and would otherwise
  // never leave their loops.
  m_stop = true;
  m_commThread.join();
  m_chatThread.join();
}

void ScriptedGame::ServeComm() {
  while (!m_stop && !m_peer.commLink) m_peer.commLink = m_peer.comm.Accept(100);
  if (m_stop || m_peer.commLink->RecvFrame().size() != 6) return;
  std::string auth;
  while (!m_stop && auth.empty())
    auth = m_peer.commLink->RecvCmd(Cmd::KestroEx::CMD_KESTRO_EX, Cmd::KestroEx::PARA_DOMAIN_AUTH_KESTRO, 100);
  if (m_stop) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_auth = auth;
  }
  m_changed.notify_all();
  // With a negative `ret` no reply goes out and m_answered stays false, so SendToClient keeps
  // refusing while the loop below still records.
  if (m_script.ret >= 0) {
    Cmd::KestroEx::t_Damain_AuthReply_Kestro reply;
    reply.ret = static_cast<BYTE>(m_script.ret);
    reply.uid = 7;
    CopyTextToField(reply.gmName, sizeof reply.gmName, m_script.gmName);
    CopyTextToField(reply.privlist, sizeof reply.privlist, m_script.rights);
    // Held until m_answered is set, so the reply is on the link before any command from
    // SendToClient. The order here is m_sendLock, then m_lock; SendToClient lets go of m_lock
    // before it takes m_sendLock, so the two cannot block each other.
    std::lock_guard<std::mutex> sendLock(m_sendLock);
    m_peer.commLink->Send(Frame(&reply, sizeof reply));
    std::lock_guard<std::mutex> lock(m_lock);
    m_answered = true;
  }
  while (!m_stop) {
    std::string body = m_peer.commLink->RecvFrame(100);
    if (body.empty()) continue;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_received.push_back(body);
    }
    m_changed.notify_all();
  }
}

void ScriptedGame::ServeChat() {
  while (!m_stop && !m_peer.chatLink) m_peer.chatLink = m_peer.chat.Accept(100);
  while (!m_stop) m_peer.chatLink->RecvFrame(100);  // the chat link's commands are not looked at
}

std::string ScriptedGame::AuthBody() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_auth;
}

// Searches the records from the start, so a command that came before the call is found at once.
// Nothing is removed: a second wait for the same pair answers the same first body.
std::string ScriptedGame::WaitForCmd(BYTE cmd, BYTE para, DWORD ms) const {
  std::unique_lock<std::mutex> lock(m_lock);
  std::string found;
  m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    for (const std::string& body : m_received)
      if (body.size() >= 2 && BYTE(body[0]) == cmd && BYTE(body[1]) == para) {
        found = body;
        return true;
      }
    return false;
  });
  return found;
}

// With 0 ms the records are checked without waiting for new ones.
bool ScriptedGame::Received(BYTE cmd, BYTE para) const { return !WaitForCmd(cmd, para, 0).empty(); }

bool ScriptedGame::SendToClient(const void* body, std::size_t length) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_answered) return false;
  }
  std::lock_guard<std::mutex> sendLock(m_sendLock);
  return m_peer.commLink->Send(Frame(body, length));
}

}  // namespace testing
}  // namespace kestro
