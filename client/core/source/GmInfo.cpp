/*
 * Finds a right by a linear search of the list.
 */
#include "GmInfo.h"

#include <algorithm>

bool GmInfo::HasRight(const std::string& key) const {
  return std::find(m_rights.begin(), m_rights.end(), key) != m_rights.end();
}
