/*
 * Binds a customer-service plug-in to one game's command connection and feeds it the data its
 * panel needs. On the first show that finds the plug-in, the plug-in receives a sender for its
 * outgoing frames and the processor receives the plug-in's pointer. Every show of a bound plug-in
 * then passes fresh user texts, registers the processor and opens the panel. Hiding takes the
 * processor off the connection before the panel closes. The connection is looked up through the
 * game at each use, so each step copes with its absence.
 */
#include "QuorvelManager.h"

#include <cstdio>
#include <utility>

#include "ConfigManager.h"
#include "ElementObject.h"
#include "GameContext.h"
#include "GmInfo.h"
#include "Utility.h"

namespace {

// The text with "&", "<" and ">" written as XML escapes.
std::string XmlEscaped(const std::string& text) {
  // A single pass over the source keeps the inserted ampersands from being escaped again. Quotes
  // stay as they are, so the result suits element text but not attribute values.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

int CQuorvelManager::CNetSender::Send(const char* data, int length) {
  CGmNetClient* client = m_game != nullptr ? m_game->GetClient(1) : nullptr;
  if (client == nullptr || data == nullptr || length <= 0) return 0;
  return client->SendRaw(data, static_cast<std::size_t>(length)) ? 1 : 0;
}

bool CQuorvelManager::CProcessor::OnResponse(const CmdPtr& cmd) {
  // Loaded once into a local, so the null test and the call use the same pointer even if the
  // user-interface thread stores one in between.
  CGMFunctionInterface* plugin = m_plugin.load();
  if (plugin != nullptr && cmd) plugin->OnNetCommand(cmd.get(), static_cast<int>(cmd.size()));
  return false;
}

CQuorvelManager::CQuorvelManager(int gameId, GameContext* game, PluginSource source)
    : m_gameId(gameId), m_game(game), m_source(std::move(source)), m_sender(gameId, game) {}

CQuorvelManager::~CQuorvelManager() {
  // The processor is a member of this object, so a connection that still held it would call into
  // freed memory.
  if (m_shown && m_game != nullptr)
    if (CGmNetClient* client = m_game->GetClient(1)) client->RemoveResponse(&m_processor);
}

void CQuorvelManager::Show(bool show) {
  if (!show) {
    if (m_plugin == nullptr) return;
    if (m_game != nullptr)
      if (CGmNetClient* client = m_game->GetClient(1)) client->RemoveResponse(&m_processor);
    m_shown = false;
    m_plugin->CloseMainPanel();
    return;
  }
  if (m_plugin == nullptr) {
    m_plugin = m_source ? m_source() : nullptr;
    if (m_plugin == nullptr) return;  // the next show asks again
    m_plugin->SetNetSender(&m_sender);
    m_processor.SetInterface(m_plugin);
  }
  SendUserInfo();
  if (m_game != nullptr)
    if (CGmNetClient* client = m_game->GetClient(1)) client->AddResponse(&m_processor);
  m_shown = true;
  m_plugin->ShowMainPanel();
}

std::string CQuorvelManager::BuildUserInfo() const {
  PrivilegeManager* priv = m_game != nullptr ? m_game->GetPrivilegeManager() : nullptr;
  const GmInfo info = priv != nullptr ? priv->GetGmInfo() : GmInfo();
  // One byte more than kUserInfoMax, for the terminator. A longer text is cut at 1023 bytes; n is
  // then larger than that but not negative, so the cut text is still returned.
  char text[kUserInfoMax + 1];
  const int n = std::snprintf(text, sizeof(text), "%d %d %d %d %d\t%s\t%s", info.GetGroupId(),
                              static_cast<int>(info.GetWorkState()), static_cast<int>(info.GetAutoAccept()),
                              info.GetMaxAutoWorks(), info.GetId(), info.GetName().c_str(),
                              info.GetGroupName().c_str());
  return n < 0 ? std::string() : std::string(text);
}

std::string CQuorvelManager::BuildRightAndServerMap() const {
  PrivilegeManager* priv = m_game != nullptr ? m_game->GetPrivilegeManager() : nullptr;
  const GmInfo info = priv != nullptr ? priv->GetGmInfo() : GmInfo();
  std::string xml = "<root><right>";
  // Each right is followed by a bar, the last one too: rights A and B give "A|B|".
  for (const std::string& right : info.GetAoRights()) xml += XmlEscaped(right) + "|";
  xml += "</right><ServerMap>";
  ConfigManager* config = m_game != nullptr ? m_game->GetConfigManager() : nullptr;
  if (config != nullptr) {
    for (const ElementObject::Zone& zone : config->GetElementObject()->GetZones()) {
      // A description that fills its field without a zero ends there.
      xml += "<Server id=\"" + std::to_string(static_cast<int>(zone.zone.id)) + "\">" +
             XmlEscaped(TextFromField(zone.desc, sizeof zone.desc)) + "</Server>";
    }
  }
  xml += "</ServerMap></root>";
  return xml;
}

void CQuorvelManager::SendUserInfo() {
  if (m_plugin == nullptr) return;
  m_plugin->SetUserInfo(BuildUserInfo().c_str());
  m_plugin->SetRightAndServerMap(BuildRightAndServerMap().c_str());
}

PrivilegeManager::GmAttrHandler CQuorvelManager::ShowHandlerFor(HWND window) const {
  // Copied to a local so that the lambda does not capture this and stays valid after the manager
  // is gone.
  const int gameId = m_gameId;
  return [window, gameId](bool show) {
    ::PostMessage(window, WM_QUORVEL_SHOW, static_cast<WPARAM>(gameId), show ? 1 : 0);
  };
}
