// The plug-in's text log: one file per process start under "log" in the
// current directory, opened at the first entry. WriteLog may be called from
// any thread; each of an entry's three writes takes the log's lock on its own.
#pragma once

#include <cstdio>
#include <string>

#include "Lock.h"

class iLog {
 public:
  virtual void Write(const char* text) = 0;
  virtual ~iLog() = default;
};

class CFileLog : public iLog {
 public:
  // Opens (creates or empties) the file; a file that cannot be opened leaves
  // the log closed and every write is skipped.
  explicit CFileLog(const std::string& path);
  ~CFileLog() override;  // closes
  CFileLog(const CFileLog&) = delete;
  CFileLog& operator=(const CFileLog&) = delete;

  void Write(const char* text) override;
  void Close();
  bool IsOpen();
  const char* GetPath() const { return m_path; }

 private:
  CLock m_lock;
  char m_path[260];
  FILE* m_file;  // guarded by m_lock; null while closed
};

// The size of the formatting buffer: longer entries are cut to one byte less.
const int kLogEntrySize = 1024;

// One entry: "[%y-%m-%d %H:%M:%S] \n", the formatted text, "\n".
void WriteLog(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The path "log\\<program name> <local time>.log" that the process log uses
// (the program name without folders and extension).
std::string MakeLogPath();
// The process log, null before the first entry. For tests.
CFileLog* GetProcessLog();
// Closes the process log; the next entry opens a new one. At unload and in tests.
void CloseProcessLog();
