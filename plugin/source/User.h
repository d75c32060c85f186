// The record of one GM (CUser) and its privilege bits (CPriviledge).
// The logged-in GM's record (GetCurrentUser) is written by the host's calls
// on the user-interface thread and read by the plug-in's windows there.
#pragma once

#include <cstdint>
#include <string>

class CPriviledge {
 public:
  CPriviledge() = default;
  virtual ~CPriviledge() = default;

  void Clear() { m_bits = 0; }
  // Indexes 0 to 31; others are ignored (Test gives false).
  bool Test(int index) const;
  void Set(int index);
  // For every set bit in bit order, the privilege's name and ";  "; kept in
  // this object and returned.
  const std::string& Names();
  std::uint32_t Bits() const { return m_bits; }

 private:
  std::uint32_t m_bits = 0;
  std::string m_names;
};

class CUser {
 public:
  CUser() = default;
  virtual ~CUser() = default;

  bool HasRight(int index) const { return m_priviledge.Test(index); }
  void GrantRight(int index) { m_priviledge.Set(index); }
  void ClearRights() { m_priviledge.Clear(); }
  const std::string& RightNames() { return m_priviledge.Names(); }

  int m_id = -1;
  std::string m_name;
  std::string m_password;  // empty in the logged-in GM's record
  int m_groupId = 0;
  int m_maxAutoOrders = 0;
  bool m_autoAccept = false;
  bool m_working = false;
  CPriviledge m_priviledge;
};

// The logged-in GM.
CUser& GetCurrentUser();
