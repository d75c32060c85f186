#include "GmCmdManager.h"

#include <windows.h>

#include "KestroCommand.h"
#include "Utility.h"

void GmCmdManager::LoadTemplates() {
  const std::string path = (m_baseDir.empty() ? GetModuleDir() : m_baseDir) + "\\CmdTemp.ini";
  const UINT count = GetPrivateProfileIntA("TempNum", "Num", 0, path.c_str());
  std::vector<std::string> loaded;
  for (UINT i = 0; i < count && i < 10000; ++i) {
    char key[32];
    char text[256] = {0};
    wsprintfA(key, "Cmd%u", i);
    GetPrivateProfileStringA("TempCmd", key, "", text, sizeof(text), path.c_str());
    loaded.push_back(text);
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_templates.insert(m_templates.end(), loaded.begin(), loaded.end());
}

std::vector<std::string> GmCmdManager::GetTemplates() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_templates;
}

void GmCmdManager::SetReplyHandler(ReplyHandler handler) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_handler = std::move(handler);
}

bool GmCmdManager::OnLogReply(const CmdPtr& cmd) {
  ReplyHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    handler = m_handler;
  }
  if (handler) handler(cmd);
  return true;
}

void GmCmdManager::RegisterHandlers(CGmNetClient& client) {
  client.RegisterHandler(CGmNetClient::KeyOf(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_LOG_KESTRO),
                         sizeof(Cmd::Kestro::t_Log_Kestro), [this](const CmdPtr& cmd) { return OnLogReply(cmd); });
}
