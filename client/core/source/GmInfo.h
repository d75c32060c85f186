// The GM logged in on one game. Plain data: the game's PrivilegeManager holds
// one and serialises every read and write of it under its own lock; getters
// return copies.
#pragma once

#include <string>
#include <vector>

class GmInfo {
 public:
  int GetId() const { return m_id; }
  void SetId(int id) { m_id = id; }

  std::string GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }

  // Right keys in the server's order.
  std::vector<std::string> GetRights() const { return m_rights; }
  void SetRights(const std::vector<std::string>& rights) { m_rights = rights; }
  // Exact, case-sensitive comparison of whole keys.
  bool HasRight(const std::string& key) const;

  // Customer-service rights ("AO_opControlMaxCount", "AO_opQueryQueue",
  // "AO_opStatistic", "AO_opPretreat", "AO_opReply").
  std::vector<std::string> GetAoRights() const { return m_aoRights; }
  void SetAoRights(const std::vector<std::string>& rights) { m_aoRights = rights; }

  // Written by the GM-attribute reply, read by the customer-service bridge.
  int GetGroupId() const { return m_groupId; }
  void SetGroupId(int id) { m_groupId = id; }
  std::string GetGroupName() const { return m_groupName; }
  void SetGroupName(const std::string& name) { m_groupName = name; }
  unsigned char GetWorkState() const { return m_workState; }
  void SetWorkState(unsigned char state) { m_workState = state; }
  unsigned char GetAutoAccept() const { return m_autoAccept; }
  void SetAutoAccept(unsigned char flag) { m_autoAccept = flag; }
  int GetMaxAutoWorks() const { return m_maxAutoWorks; }
  void SetMaxAutoWorks(int count) { m_maxAutoWorks = count; }

 private:
  int m_id = 0;
  std::string m_name;
  std::vector<std::string> m_rights;
  std::vector<std::string> m_aoRights;
  int m_groupId = 0;
  std::string m_groupName;
  unsigned char m_workState = 0;
  unsigned char m_autoAccept = 0;
  int m_maxAutoWorks = 0;
};
