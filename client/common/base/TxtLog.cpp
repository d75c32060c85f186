/*
 * Appends log texts to a file under a lock and flushes after each write. The static Log and Logf
 * calls end in Write on one process-wide object, which opens its dated file when it is first used.
 * Both Log functions swallow exceptions from creating that object or writing to it.
 */
#include "TxtLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Singleton.h"
#include "Utility.h"

bool TxtLogBase::Write(const char* text, std::size_t length, unsigned level) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (level > GetLevel()) return true;
  if (!text) return false;
  if (length == 0) return true;
  m_stream.clear();  // one failed write must not silence the log for good
  m_stream.write(text, static_cast<std::streamsize>(length));
  m_stream.flush();
  return m_stream.good();
}

bool TxtLogBase::Open(const std::wstring& path, std::ios_base::openmode mode) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  try {
    // A different path closes the old file first, so the next test sees a closed stream and the
    // new file is opened. The same path keeps the open file, and `mode` is then ignored.
    if (!m_path.empty() && m_path != path && m_stream.is_open()) m_stream.close();
    if (m_stream.is_open()) return true;
    // Stored before the open is tried, so GetPath also tells a path whose open failed.
    m_path = path;
    size_t cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos) return false;
    CreateDirectories(path.substr(0, cut));
    m_stream.clear();
    m_stream.open(path.c_str(), mode);
    return m_stream.is_open() && m_stream.good();
  } catch (...) {
    return false;
  }
}

std::wstring TxtLogBase::GetPath() const {
  std::lock_guard<std::recursive_mutex> guard(const_cast<std::recursive_mutex&>(m_lock));
  return m_path;
}

TxtLogBase& TxtLogBase::Instance() { return SingletonHolder<TxtLogClass>::Instance(); }

void TxtLogBase::Log(const char* text, unsigned level) {
  if (!text || SingletonHolder<TxtLogClass>::IsDestroyed()) return;
  try {
    Instance().Write(text, std::strlen(text), level);
  } catch (...) {
  }
}

void TxtLogBase::Log(const std::string& text, unsigned level) {
  if (SingletonHolder<TxtLogClass>::IsDestroyed()) return;
  try {
    Instance().Write(text.data(), text.size(), level);
  } catch (...) {
  }
}

void TxtLogBase::Logf(unsigned level, const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  // The measuring call uses up its argument list, so it gets a copy and the real formatting gets
  // the original.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    // One byte more for the terminating zero that vsnprintf writes; it is not logged.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    Log(std::string(buf.data(), static_cast<size_t>(n)), level);
  }
  va_end(args);
}

TxtLogClass::TxtLogClass() : TxtLogClass(GetLogDirW(), time(nullptr)) {}

TxtLogClass::TxtLogClass(const std::wstring& logDir, time_t utcTime) {
  // A lone backslash is kept, since cutting it would leave an empty path.
  CreateDirectories(logDir.size() > 1 && logDir.back() == L'\\' ? logDir.substr(0, logDir.size() - 1) : logDir);
  std::wstring dir = logDir;
  if (dir.empty() || dir.back() != L'\\') dir += L'\\';
  Open(dir + FileNameFor(utcTime), std::ios_base::out | std::ios_base::app);
}

std::wstring TxtLogClass::FileNameFor(time_t utcTime) {
  struct tm utc = {};
  // A time that has no UTC date still yields a file name.
  if (gmtime_s(&utc, &utcTime) != 0) return L"0_0_0.txt";
  wchar_t buf[48];
  swprintf(buf, sizeof buf / sizeof buf[0], L"%d_%d_%d.txt", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return buf;
}

std::string GetLogDir() { return GetModuleDir() + "\\log\\"; }
std::wstring GetLogDirW() { return GetModuleDirW() + L"\\log\\"; }
