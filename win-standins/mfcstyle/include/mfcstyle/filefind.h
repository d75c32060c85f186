// CFileFind: the entries of a folder matching a pattern. One thread.
#pragma once

#include <windows.h>

#include <string>

class CFileFind {
 public:
  CFileFind() : m_find(INVALID_HANDLE_VALUE), m_found(false), m_pending(false), m_data{} {}
  ~CFileFind() { Close(); }
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  // Starts a search ("folder\\*.*" when null); false when nothing matches.
  BOOL FindFile(const char* pattern = nullptr);
  // Moves to the next entry; false when the current one is the last (it is
  // still readable then), as the familiar loop expects:
  //   BOOL more = ff.FindFile(...); while (more) { more = ff.FindNextFile(); use ff; }
  BOOL FindNextFile();
  std::string GetFileName() const { return m_data.cFileName; }
  std::string GetFilePath() const { return m_root + m_data.cFileName; }
  BOOL IsDirectory() const { return (m_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  BOOL IsDots() const;
  void Close();

 private:
  HANDLE m_find;
  bool m_found;     // a search is open
  bool m_pending;   // the next entry is already read into m_next
  std::string m_root;
  WIN32_FIND_DATAA m_data;
  WIN32_FIND_DATAA m_next{};
};
