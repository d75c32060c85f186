// The client's logs. ILog is the writer interface; TxtLogBase writes bytes to
// one file under its lock; TxtLogClass is the process-wide text log, one file
// per UTC day of its creation under the program's "log" folder.
//
// Threads: every thread may call Write, Open and TxtLogBase::Log; each holds the
// object's lock for its whole length, so texts never interleave.
#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

class ILog {
 public:
  ILog() = default;
  ILog(const ILog&) = delete;
  ILog& operator=(const ILog&) = delete;

  // Writes `length` bytes of `text` when `level` is at most the dump level.
  virtual bool Write(const char* text, std::size_t length, unsigned level) = 0;
  // Opens `path` (switching from another open file); true when open.
  virtual bool Open(const std::wstring& path, std::ios_base::openmode mode) = 0;
  virtual ~ILog() = default;

  unsigned GetLevel() const { return m_level.load(); }
  void SetLevel(unsigned level) { m_level.store(level); }

 private:
  std::atomic<unsigned> m_level{6};
};

class TxtLogBase : public ILog {
 public:
  // Above the dump level: nothing written, true. Otherwise the bytes as they
  // are, flushed; false when the stream is not good (or `text` is null).
  bool Write(const char* text, std::size_t length, unsigned level) override;
  // Closes an open file of another path; true at once when a file is open;
  // otherwise creates the path's folder and opens the path (wide, shared with
  // other processes). A path without a backslash is not opened.
  bool Open(const std::wstring& path, std::ios_base::openmode mode) override;

  std::wstring GetPath() const;
  // The object's lock, for callers that must keep an open and a write together.
  std::recursive_mutex& Mutex() { return m_lock; }

  // The process-wide text log (created on first use).
  static TxtLogBase& Instance();
  // Writes `text` to the text log; does nothing once the log is gone at exit.
  static void Log(const char* text, unsigned level);
  static void Log(const std::string& text, unsigned level);
  // printf-style; texts from outside are arguments, never the format.
  static void Logf(unsigned level, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

 private:
  std::recursive_mutex m_lock;
  std::fstream m_stream;
  std::wstring m_path;
};

class TxtLogClass : public TxtLogBase {
 public:
  // GetLogDir() and the UTC date of now.
  TxtLogClass();
  // The log file of `utcTime`'s date in `logDir` (tests).
  TxtLogClass(const std::wstring& logDir, time_t utcTime);

  // "%d_%d_%d.txt" of the UTC year, month and day of `utcTime`.
  static std::wstring FileNameFor(time_t utcTime);
};

// The program directory followed by "\log\".
std::string GetLogDir();
std::wstring GetLogDirW();
