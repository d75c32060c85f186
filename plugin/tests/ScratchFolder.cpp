// The scratch folder and the log reader of the test support (linked with
// the library's parts, not with the DLL: the log is not exported).
#include "FileLog.h"
#include "PluginTestSupport.h"

namespace quorveltest {

ScratchFolder::ScratchFolder(const std::string& prefix) {
  char tmp[MAX_PATH] = {0};
  ::GetTempPathA(MAX_PATH, tmp);
  m_path = std::string(tmp) + prefix + "_" + std::to_string(::GetCurrentProcessId());
  ::CreateDirectoryA(m_path.c_str(), nullptr);
  ::GetCurrentDirectoryA(MAX_PATH, m_previous);
  m_entered = ::SetCurrentDirectoryA(m_path.c_str()) != 0;
}

ScratchFolder::~ScratchFolder() {
  if (m_entered) ::SetCurrentDirectoryA(m_previous);
}

std::string CloseAndReadProcessLog(const std::string& folder) {
  CFileLog* log = GetProcessLog();
  if (log == nullptr) return std::string();
  const std::string path = folder + "\\" + log->GetPath();
  CloseProcessLog();  // it writes without flushing
  return ReadFile(path);
}

}  // namespace quorveltest
