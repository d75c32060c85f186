#include "relaypeer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "KestroCmdex.h"
#include "Utility.h"

namespace kestro {
namespace testing {

std::string Frame(const void* body, std::size_t length) {
  std::string out(4, '\0');
  std::uint32_t n = static_cast<std::uint32_t>(length);
  std::memcpy(&out[0], &n, 4);
  return out + std::string(static_cast<const char*>(body), length);
}

bool WaitUntil(const std::function<bool()>& done, DWORD ms) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > ms) return false;
    ::Sleep(5);
  }
  return true;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string TempDir() {
  static std::atomic<int> counter{0};
  char tmp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, tmp);
  std::string dir = std::string(tmp) + "kestro_app_" + std::to_string(::GetCurrentProcessId()) + "_" +
                    std::to_string(counter++);
  ::CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

PeerLink::~PeerLink() { ::closesocket(m_s); }

bool PeerLink::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    int n = ::send(m_s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string PeerLink::RecvFrame(DWORD ms) {
  std::string head = Recv(4, ms);
  if (head.size() != 4) return std::string();
  std::uint32_t n;
  std::memcpy(&n, head.data(), 4);
  return Recv(n, ms);
}

std::string PeerLink::RecvCmd(BYTE cmd, BYTE para, DWORD ms) {
  DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < ms) {
    std::string body = RecvFrame(ms);
    if (body.empty()) return body;
    if (body.size() >= 2 && BYTE(body[0]) == cmd && BYTE(body[1]) == para) return body;
  }
  return std::string();
}

std::string PeerLink::Recv(std::size_t n, DWORD ms) {
  std::string out;
  DWORD start = ::GetTickCount();
  while (out.size() < n) {
    DWORD spent = ::GetTickCount() - start;
    if (spent >= ms) break;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_s, &set);
    DWORD left = ms - spent;
    timeval tv{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
    if (::select(0, &set, nullptr, nullptr, &tv) != 1) break;
    char buf[4096];
    int want = static_cast<int>(std::min<std::size_t>(sizeof buf, n - out.size()));
    int got = ::recv(m_s, buf, want, 0);
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

Peer::Peer() {
  // Winsock for the process, started once by the first listener.
  static const struct WinsockStart {
    WinsockStart() {
      WSADATA data;
      ::WSAStartup(MAKEWORD(2, 2), &data);
    }
  } winsock;
  m_listen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
  m_port = ntohs(a.sin_port);
  ::listen(m_listen, 8);
}

Peer::~Peer() { ::closesocket(m_listen); }

std::unique_ptr<PeerLink> Peer::Accept(DWORD ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(m_listen, &set);
  timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  if (::select(0, &set, nullptr, nullptr, &tv) != 1) return nullptr;
  SOCKET s = ::accept(m_listen, nullptr, nullptr);
  if (s == INVALID_SOCKET) return nullptr;
  return std::unique_ptr<PeerLink>(new PeerLink(s));
}

bool GamePeer::AcceptBoth() {
  commLink = comm.Accept();
  chatLink = chat.Accept();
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

ScriptedGame::ScriptedGame(Script script) : m_script(std::move(script)) {
  m_commThread = std::thread(&ScriptedGame::ServeComm, this);
  m_chatThread = std::thread(&ScriptedGame::ServeChat, this);
}

ScriptedGame::~ScriptedGame() {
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
  if (m_script.ret >= 0) {
    Cmd::KestroEx::t_Damain_AuthReply_Kestro reply;
    reply.ret = static_cast<BYTE>(m_script.ret);
    reply.uid = 7;
    CopyTextToField(reply.gmName, sizeof reply.gmName, m_script.gmName);
    CopyTextToField(reply.privlist, sizeof reply.privlist, m_script.rights);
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
