/*
 * Lists directory entries by reading one ahead of the caller, so that FindNextFile can tell, while
 * handing out an entry, whether another follows.
 */
#include "mfcstyle/filefind.h"

#include <cstring>

#include "mfcstyle/gdi.h"
#include "mfcstyle/winapp.h"

BOOL CFileFind::FindFile(const char* pattern) {
  Close();
  const std::string p = pattern ? pattern : "*.*";
  const std::size_t slash = p.find_last_of("\\/");
  m_root = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  m_find = ::FindFirstFileA(p.c_str(), &m_next);
  if (m_find == INVALID_HANDLE_VALUE) return FALSE;
  m_found = true;
  m_pending = true;
  return TRUE;
}

BOOL CFileFind::FindNextFile() {
  if (!m_found || !m_pending) return FALSE;
  // The last entry comes together with FALSE: with two matches the calls return TRUE, then FALSE,
  // and both fill m_data, so callers read the entry before they test the result.
  m_data = m_next;
  m_pending = ::FindNextFileA(m_find, &m_next) != 0;
  return m_pending;
}

BOOL CFileFind::IsDots() const {
  return IsDirectory() && (std::strcmp(m_data.cFileName, ".") == 0 || std::strcmp(m_data.cFileName, "..") == 0);
}

void CFileFind::Close() {
  if (m_find != INVALID_HANDLE_VALUE) ::FindClose(m_find);
  m_find = INVALID_HANDLE_VALUE;
  m_found = false;
  m_pending = false;
}

BOOL CBitmap::LoadBitmap(UINT id) {
  return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id)));
}
