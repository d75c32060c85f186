/*
 * Writes time-stamped entries to a file that is opened at the first entry. WriteLog formats on the
 * caller's stack before it takes g_logLock, then passes three pieces to the CFileLog, which takes
 * its own lock for each. The order is always g_logLock first, then the file's lock.
 */
#include "FileLog.h"

#include <direct.h>
#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

CFileLog::CFileLog(const std::string& path) : m_file(nullptr) {
  std::snprintf(m_path, sizeof(m_path), "%s", path.c_str());
  // An existing file of that name is emptied; binary mode keeps "\n" as one byte.
  m_file = std::fopen(m_path, "w+b");
}

CFileLog::~CFileLog() { Close(); }

void CFileLog::Write(const char* text) {
  CLockGuard guard(m_lock);
  if (m_file != nullptr && text != nullptr) std::fwrite(text, 1, std::strlen(text), m_file);
}

void CFileLog::Close() {
  CLockGuard guard(m_lock);
  if (m_file != nullptr) std::fclose(m_file);
  // Null marks the file as closed, so the destructor after an explicit Close does not close it
  // twice.
  m_file = nullptr;
}

bool CFileLog::IsOpen() {
  CLockGuard guard(m_lock);
  return m_file != nullptr;
}

namespace {

std::mutex g_logLock;              // guards g_log (creation and closing)
std::unique_ptr<CFileLog> g_log;

bool LocalTime(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

}  // namespace

std::string MakeLogPath() {
  char exe[MAX_PATH] = {0};
  DWORD n = ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
  // A result of MAX_PATH means the path was cut, so the name is left empty.
  std::string name(exe, n < MAX_PATH ? n : 0);
  const std::size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Folders are already removed, so a dot in a folder name cannot cut the name; "tool.v2.exe"
  // gives "tool.v2".
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);

  char when[64] = {0};
  std::tm tm{};
  if (!LocalTime(std::time(nullptr), tm) || std::strftime(when, sizeof(when), "%y年%m月%d日 %H %M %S", &tm) == 0)
    when[0] = '\0';
  _mkdir("log");  // fails harmlessly when it exists
  char path[260];
  std::snprintf(path, sizeof(path), "log\\%s %s.log", name.c_str(), when);
  return path;
}

CFileLog* GetProcessLog() {
  // The lock covers only fetching the pointer, which is valid until CloseProcessLog.
  std::lock_guard<std::mutex> guard(g_logLock);
  return g_log.get();
}

void CloseProcessLog() {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_log.reset();
}

void WriteLog(const char* format, ...) {
  char text[kLogEntrySize];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';

  char stamp[64] = {0};
  std::tm tm{};
  if (!LocalTime(std::time(nullptr), tm) || std::strftime(stamp, sizeof(stamp), "[%y-%m-%d %H:%M:%S] \n", &tm) == 0)
    stamp[0] = '\0';

  // Held across all three writes, so entries from different threads do not mix.
  std::lock_guard<std::mutex> guard(g_logLock);
  if (!g_log) g_log.reset(new CFileLog(MakeLogPath()));
  g_log->Write(stamp);
  g_log->Write(text);
  g_log->Write("\n");
}
