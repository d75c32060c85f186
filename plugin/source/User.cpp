/*
 * Keeps GM privileges as bits of one word and holds the logged-in GM's record.
 */
#include "User.h"

#include "NameTables.h"

bool CPriviledge::Test(int index) const {
  // The range is checked first because shifting by a negative count or by 32 is undefined.
  return index >= 0 && index < 32 && (m_bits & (1u << index)) != 0;
}

void CPriviledge::Set(int index) {
  if (index >= 0 && index < 32) m_bits |= 1u << index;
}

const std::string& CPriviledge::Names() {
  m_names.clear();
  for (int i = 0; i < 32; ++i) {
    const char* name = PrivilegeName(i);
    if (Test(i) && name != nullptr) {
      m_names += name;
      m_names += ";  ";
    }
  }
  return m_names;
}

CUser& GetCurrentUser() {
  static CUser user;
  return user;
}
