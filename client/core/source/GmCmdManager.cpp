/*
 * Loads numbered command templates from an INI file and passes GM log replies to one replaceable
 * handler. RegisterHandlers routes the reply message to OnLogReply, which calls the handler set at
 * that moment. One lock guards templates and handler, but the file is read and the handler called
 * outside it.
 */
#include "GmCmdManager.h"

#include <windows.h>

#include "KestroCommand.h"
#include "Utility.h"

std::string GmCmdManager::TemplateFile() const {
  return (m_baseDir.empty() ? GetModuleDir() : m_baseDir) + "\\CmdTemp.ini";
}

void GmCmdManager::LoadTemplates() {
  const std::string path = TemplateFile();
  const UINT count = GetPrivateProfileIntA("TempNum", "Num", 0, path.c_str());
  std::vector<std::string> loaded;
  // The count comes from the file, so the cap bounds the loop whatever it says.
  for (UINT i = 0; i < count && i < 10000; ++i) {
    char key[32];
    char text[256] = {0};
    wsprintfA(key, "Cmd%u", i);
    GetPrivateProfileStringA("TempCmd", key, "", text, sizeof(text), path.c_str());
    // A missing key adds an empty text, so the positions within one load still match the key
    // numbers.
    loaded.push_back(text);
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_templates.insert(m_templates.end(), loaded.begin(), loaded.end());
}

std::vector<std::string> GmCmdManager::GetTemplates() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_templates;
}

void GmCmdManager::SetReplyHandler(ReplyHandler handler, const void* owner) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_handler = std::move(handler);
  m_owner = owner;
}

void GmCmdManager::ClearReplyHandler(const void* owner) {
  ReplyHandler old;  // released after the lock
  std::lock_guard<std::mutex> lock(m_lock);
  // An owner that closes late cannot remove a handler that someone else has set since.
  if (owner == nullptr || owner != m_owner) return;
  old = std::move(m_handler);
  m_handler = nullptr;
  m_owner = nullptr;
}

bool GmCmdManager::OnLogReply(const CmdPtr& cmd) {
  ReplyHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Copied so that the handler can replace or clear itself without a deadlock.
    handler = m_handler;
  }
  if (handler) handler(cmd);
  return true;
}

void GmCmdManager::RegisterHandlers(CGmNetClient& client) {
  client.RegisterHandler(CGmNetClient::KeyOf(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_LOG_KESTRO),
                         sizeof(Cmd::Kestro::t_Log_Kestro), [this](const CmdPtr& cmd) { return OnLogReply(cmd); });
}
